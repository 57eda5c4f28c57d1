// Dictation on a Wayland desktop: the real quillhaven executable under the headless sway of
// scripts/test-env (QUILLHAVEN_TEST_WAYLAND=sway), a Wayland-native test editor with the focus, and
// the dictation key bound the way Settings tells a sway user to: a --no-repeat press binding and a
// --release binding running "quillhaven --action dictation-press/-release". The key is typed through
// the compositor's virtual keyboard (wtype), which sway's bindings see; nothing goes through XTest.
// Checked from the outside: the application's answer to the actions in its log, its history file,
// its kept recordings, the editor's field over AT-SPI and the Wayland clipboard (wl-paste).
// Under QUILLHAVEN_TEST_WAYLAND=kwin with QUILLHAVEN_TEST_XWAYLAND=1 (e2e/tst_WaylandEndToEnd_kwin)
// only the kwin cases run: our windows on KWin's own XWayland, the key as Plasma's bindings run it.

#include "DictationHarness.h"
#include "TestFiles.h"

#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "testenv/TestEnvRelaunch.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <functional>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kGtkEditor = QStringLiteral(QUILLHAVEN_GTK_EDITOR);
constexpr int kTranscriptBoundMs = 90000;

// Runs a tool of the desktop; its output, or none when it failed.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments, int timeoutMs = 10000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace

// The user's clipboard before each dictation: text, HTML and an image, as fixed bytes.
const QByteArray kUserText = QByteArrayLiteral("the user's own clipboard \xe2\x80\x94 kept");
const QByteArray kUserHtml = QByteArrayLiteral("<p>the user's <b>own</b> clipboard</p>");
QByteArray userPng()
{
    QImage image(7, 5, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 220, 200));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class tst_WaylandEndToEnd : public QObject {
    Q_OBJECT

    // Starts the application (with the compositor's virtual keyboard or without any way to post
    // into a Wayland client), binds the dictation key through sway, opens the GTK editor as a
    // Wayland client and puts the user's clipboard.
    // FootNamed runs foot under an application id of its own, as window rules want it.
    enum class Focus { GtkEditor, Foot, FootNamed, XTerm };
    QString start(bool canPost, Focus focus = Focus::GtkEditor)
    {
        m_harness = std::make_unique<DictationHarness>();
        if (QString e = m_harness->prepare(m_model); !e.isEmpty())
            return e;
        if (QString e = m_harness->setDictationLanguages({QStringLiteral("en")}); !e.isEmpty())
            return e;
        // The application decides its Qt platform itself, as on the user's desktop.
        m_harness->setAppEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QString());
        // The log's times are on the clock of QElapsedTimer::msecsSinceReference: where a press
        // spent its time.
        m_harness->setAppEnvironment(QStringLiteral("QT_MESSAGE_PATTERN"),
                                     QStringLiteral("%{time boot} %{category}: %{message}"));
        // Without the compositor's socket nothing can type into a Wayland client; the session
        // still says Wayland.
        if (!canPost)
            m_harness->setAppEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QString());
        if (QString e = m_harness->startApp(kApp); !e.isEmpty())
            return e;
        const QString action = QStringLiteral("exec env QUILLHAVEN_DATA_DIR='%1' '%2' --action ")
                                   .arg(m_harness->dataDir(), kApp);
        if (!run(QStringLiteral("swaymsg"), {QStringLiteral("bindsym --no-repeat Control_R ") + action + QStringLiteral("dictation-press")})
            || !run(QStringLiteral("swaymsg"), {QStringLiteral("bindsym --release Control_R ") + action + QStringLiteral("dictation-release")}))
            return QStringLiteral("swaymsg refused the bindings");
        // The headless seat has no keyboard of its own: without one, no window gets the keyboard
        // focus. A virtual keyboard that only sleeps stands in for the user's.
        m_seatKeyboard = std::make_unique<QProcess>();
        m_seatKeyboard->start(QStringLiteral("wtype"), {QStringLiteral("-s"), QStringLiteral("600000")});
        if (!m_seatKeyboard->waitForStarted())
            return QStringLiteral("wtype did not start");
        if (focus == Focus::Foot || focus == Focus::FootNamed || focus == Focus::XTerm) {
            // Neither terminal speaks AT-SPI: what it received is what its shell writes down.
            m_terminalOutput = m_files.filePath(QStringLiteral("terminal.txt"));
            QFile::remove(m_terminalOutput);
            const QStringList shell{QStringLiteral("sh"), QStringLiteral("-c"),
                                    QStringLiteral("stty -icanon -echo; cat > '%1'").arg(m_terminalOutput)};
            // Stock xterm is an X11 client on XWayland, known by its window class.
            const bool xterm = focus == Focus::XTerm;
            const QString name = xterm ? QStringLiteral("xterm") : QStringLiteral("foot");
            m_terminal = std::make_unique<QProcess>();
            const bool named = focus == Focus::FootNamed;
            const QStringList options = xterm ? QStringList{QStringLiteral("-e")}
                : named                       ? QStringList{QStringLiteral("-a"), QStringLiteral("notes-term")}
                                              : QStringList{};
            m_terminal->start(name, options + shell);
            if (!m_terminal->waitForStarted())
                return QStringLiteral("%1 did not start").arg(name);
            const QString shown = xterm ? QStringLiteral("XTerm") : named ? QStringLiteral("notes-term") : name;
            if (!waitUntil([&] { return focusedAppId() == shown; }, 15000))
                return QStringLiteral("%1 never had the focus (%2 has it)").arg(name, focusedAppId());
        } else {
            QString error;
            m_editor = m_harness->startEditor(
                QStringLiteral("/usr/bin/env"),
                {QStringLiteral("GDK_BACKEND=wayland"), QStringLiteral("/usr/bin/python3"), kGtkEditor}, &error);
            if (m_editor <= 0) {
                const QByteArray tree =
                    run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")})
                        .value_or(QByteArray());
                qWarning().noquote() << "sway's tree:" << QString::fromUtf8(tree).simplified();
                return error;
            }
        }
        // The user's clipboard, served by this process as a Wayland client: XWayland's CLIPBOARD
        // reaches Wayland clients only while an X11 window has the focus.
        m_userClipboard = std::make_unique<qh::wayland::WaylandDataControlPasteboard>();
        if (!m_userClipboard->isAvailable())
            return QStringLiteral("the compositor offers no data-control");
        m_userClipboard->writeItems({{{QStringLiteral("text/plain;charset=utf-8"), kUserText},
                                      {QStringLiteral("text/html"), kUserHtml},
                                      {QStringLiteral("image/png"), userPng()}}});
        if (!waitUntil([] { return waylandClipboard(QStringLiteral("image/png")) == userPng(); }, 10000))
            return QStringLiteral("the user's clipboard never reached the Wayland side");
        return {};
    }

    static void unbindDictationKey()
    {
        run(QStringLiteral("swaymsg"), {QStringLiteral("unbindsym --no-repeat Control_R")});
        run(QStringLiteral("swaymsg"), {QStringLiteral("unbindsym --release Control_R")});
    }

    // The application id of the window sway gives the focus to (an X11 window's class), empty
    // when none.
    static QString focusedAppId()
    {
        const QByteArray tree = run(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")}).value_or(QByteArray());
        std::function<QString(const QJsonObject &)> find = [&find](const QJsonObject &node) -> QString {
            if (node.value(u"focused").toBool()) {
                const QString appId = node.value(u"app_id").toString();
                return appId.isEmpty() ? node.value(u"window_properties").toObject().value(u"class").toString() : appId;
            }
            for (const char *children : {"nodes", "floating_nodes"})
                for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
                    if (const QString found = find(child.toObject()); !found.isEmpty())
                        return found;
            return {};
        };
        return find(QJsonDocument::fromJson(tree).object());
    }

    // The user's clipboard (or PRIMARY selection) as a Wayland client reads it, or what differs.
    static std::optional<QByteArray> waylandClipboard(const QString &type, bool primary = false)
    {
        // The event loop keeps running: this process may be the one serving the clipboard.
        QProcess paste;
        QStringList arguments{QStringLiteral("--no-newline"), QStringLiteral("--type"), type};
        if (primary)
            arguments << QStringLiteral("--primary");
        paste.start(QStringLiteral("wl-paste"), arguments);
        if (!waitUntil([&] { return paste.state() == QProcess::NotRunning; }, 10000) || paste.exitCode() != 0)
            return std::nullopt;
        return paste.readAllStandardOutput();
    }
    static QString userClipboardDifference()
    {
        const std::pair<QString, QByteArray> expected[] = {
            {QStringLiteral("text/plain;charset=utf-8"), kUserText},
            {QStringLiteral("text/html"), kUserHtml},
            {QStringLiteral("image/png"), userPng()},
        };
        for (const auto &[type, bytes] : expected) {
            const auto seen = waylandClipboard(type);
            if (seen != bytes)
                return QStringLiteral("%1 is %2 bytes, not the user's %3").arg(type).arg(seen ? seen->size() : -1).arg(bytes.size());
        }
        return {};
    }

    // Holds the dictation key while jfk.wav plays: wtype's virtual keyboard keeps the key down
    // while it sleeps, and sway lets go of a virtual keyboard's keys when it goes away, so ending
    // wtype is the release. The transcript, or none.
    std::optional<QString> dictate()
    {
        QProcess holder;
        holder.start(QStringLiteral("wtype"), {QStringLiteral("-P"), QStringLiteral("Control_R"), QStringLiteral("-s"),
                                               QStringLiteral("600000")});
        if (!holder.waitForStarted()
            || !waitUntil([&] { return m_harness->appLog().contains(u"App Intent dictation-press outcome=key_handled"); }, 15000)) {
            m_why = QStringLiteral("the press binding did not reach the application");
            return std::nullopt;
        }
        if (m_harness->appLog().contains(u"dictation-release")) {
            m_why = QStringLiteral("the key was let go before the speech");
            return std::nullopt;
        }
        // The press comes before the recording runs on the sound server; speech played in between
        // is lost.
        if (!m_harness->waitForDictationStream(15000)) {
            m_why = QStringLiteral("the recording did not run on the sound server: ") + m_harness->diagnoseNoRecording();
            return std::nullopt;
        }
        if (const QString e = m_harness->playIntoMicrophone(TestFiles::speechSample(), 30000); !e.isEmpty()) {
            m_why = e;
            return std::nullopt;
        }
        holder.terminate();
        holder.waitForFinished(5000);
        // XTest into an X11 window goes through XWayland's keymap, which follows the seat's last
        // keyboard: wtype's holds only the keys it typed, a user's keyboard every key. The user's
        // layout comes back before the paste, which waits for the transcription.
        if (m_terminal && focusedAppId() == u"XTerm" && QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")}) != 0) {
            m_why = QStringLiteral("setxkbmap could not give XWayland a keyboard layout");
            return std::nullopt;
        }
        if (!waitUntil([&] { return m_harness->appLog().contains(u"App Intent dictation-release outcome=key_handled"); }, 15000)) {
            m_why = QStringLiteral("the release binding did not reach the application");
            return std::nullopt;
        }
        std::optional<QList<HistoryEntry>> history;
        if (!waitUntil([&] { history = m_harness->history(); return history && !history->isEmpty(); }, kTranscriptBoundMs)) {
            m_why = QStringLiteral("no transcript was recorded");
            return std::nullopt;
        }
        const QString text = history->first().text.trimmed();
        if (history->size() != 1 || text.isEmpty()) {
            m_why = QStringLiteral("%1 transcripts, the first \"%2\"").arg(history->size()).arg(text);
            return std::nullopt;
        }
        return text;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (onKWin()) {
            QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && qgetenv("QUILLHAVEN_TEST_XWAYLAND") == "1",
                     "no kwin with its own XWayland: run under QUILLHAVEN_TEST_WAYLAND=kwin QUILLHAVEN_TEST_XWAYLAND=1 scripts/test-env");
            QVERIFY2(qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_ENV_FAILED"), qPrintable(qEnvironmentVariable("QUILLHAVEN_TEST_ENV_FAILED")));
            QCOMPARE(m_files.prepare(), QString());
            m_model = m_files.model();
            return;
        }
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                 "no sway compositor: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        for (const char *tool : {"swaymsg", "wtype", "wl-paste", "wl-copy", "xterm", "setxkbmap"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        QVERIFY2(QProcess::execute(QStringLiteral("/usr/bin/python3"),
                                   {QStringLiteral("-c"), QStringLiteral("import gi; gi.require_version('Gtk', '3.0')")}) == 0,
                 "GTK 3 for Python is not installed (gir1.2-gtk-3.0, python3-gi)");
        QCOMPARE(m_files.prepare(), QString());
        m_model = m_files.model();
        // A microphone that hears in real time. The environment's own renders up to two seconds
        // of what plays into it at once, before anyone listens, and rewinds for a recorder that
        // joins: a recorder opened late heard the phrase from 1.96 s in, or from its very start,
        // never from the moment it opened. Without rewinds the sink plays in step with the clock.
        for (const QStringList &command :
             {QStringList{QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                          QStringLiteral("sink_name=live_feed"), QStringLiteral("norewinds=1")},
              QStringList{QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                          QStringLiteral("master=live_feed.monitor"), QStringLiteral("source_name=live_mic")},
              QStringList{QStringLiteral("set-default-source"), QStringLiteral("live_mic")}})
            QVERIFY2(run(QStringLiteral("pactl"), command), qPrintable(command.join(u' ')));
        qputenv("QUILLHAVEN_TEST_MIC_SINK", "live_feed");
    }

    // Each desktop runs its own functions: sway's bind keys through swaymsg and type through wtype.
    void init()
    {
        const bool kwinCase = QByteArray(QTest::currentTestFunction()).startsWith("kwin");
        if (kwinCase != onKWin())
            QSKIP(kwinCase ? "a KWin case: run under QUILLHAVEN_TEST_WAYLAND=kwin QUILLHAVEN_TEST_XWAYLAND=1"
                           : "a sway case");
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(60);
        if (!onKWin())
            unbindDictationKey();
        if (m_keyHolder) {
            m_keyHolder->terminate();
            m_keyHolder->waitForFinished(5000);
            m_keyHolder.reset();
        }
        m_harness.reset();
        m_userClipboard.reset();
        if (m_terminal) {
            m_terminal->terminate();
            m_terminal->waitForFinished(5000);
            m_terminal.reset();
        }
        if (m_seatKeyboard) {
            m_seatKeyboard->terminate();
            m_seatKeyboard->waitForFinished(5000);
            m_seatKeyboard.reset();
        }
        m_why.clear();
    }

    // Hold to talk through the binding pair; the transcript lands in the Wayland-native editor,
    // read back over AT-SPI, and the user's clipboard comes back byte for byte in every type.
    void dictationLandsInAWaylandEditor()
    {
        QCOMPARE(start(true), QString());
        const std::optional<QString> text = dictate();
        QVERIFY2(text, qPrintable(m_why));
        QVERIFY(m_harness->appLog().contains(u"Qt platform=xcb"));
        QVERIFY2(waitUntil([&] { return m_harness->editorText(m_editor).value_or(QString()).contains(*text); }, 15000),
                 qPrintable(QStringLiteral("the editor holds \"%1\", not \"%2\"")
                                .arg(m_harness->editorText(m_editor).value_or(QString()), *text)));
        QVERIFY(m_harness->appLog().contains(u"paste_chord_route route=virtual_keyboard"));
        std::optional<DictationHarness::InsertionOutcome> outcome;
        QVERIFY(waitUntil([&] { return bool(outcome = m_harness->lastInsertionOutcome()); }, 15000));
        // Landing is not enough: the application itself must have seen the field change, as it
        // does on X11. A paste merely sent, or a transcript left on the clipboard, fails here.
        QCOMPARE(outcome->outcome, QStringLiteral("confirmed_insertion"));
        QVERIFY2(m_harness->appLog().contains(u"phase=insertion_verify detail=result=inserted"),
                 "the application's trace does not say the delivery was verified");
        QVERIFY2(waitUntil([] { return userClipboardDifference().isEmpty(); }, 15000), qPrintable(userClipboardDifference()));
    }

    // A terminal that speaks no AT-SPI, known by the compositor's application id, or under an id
    // of its own by its program (sway names the window's process): it gets the terminal's chord,
    // Ctrl+Shift+V, not a literal ^V, and its shell receives the transcript.
    void terminalGetsItsChord_data()
    {
        QTest::addColumn<int>("focus");
        QTest::newRow("foot") << int(Focus::Foot);
        QTest::newRow("foot under an id of its own") << int(Focus::FootNamed);
    }
    void terminalGetsItsChord()
    {
        QFETCH(int, focus);
        QCOMPARE(start(true, Focus(focus)), QString());
        const std::optional<QString> text = dictate();
        QVERIFY2(text, qPrintable(m_why));
        QVERIFY2(waitUntil([&] {
                     QFile file(m_terminalOutput);
                     return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(*text);
                 }, 15000),
                 "foot's shell never received the transcript");
        QVERIFY(m_harness->appLog().contains(u"paste_chord_route route=virtual_keyboard"));
        QVERIFY(m_harness->appLog().contains(u"chord=ctrl_shift_v"));
        QVERIFY2(waitUntil([] { return userClipboardDifference().isEmpty(); }, 15000), qPrintable(userClipboardDifference()));
    }

    // Stock xterm on XWayland pastes PRIMARY with Shift+Insert: the transcript is lent there
    // through data-control as well as on the clipboard, the chord goes through XTest, the shell
    // receives the transcript, and the user's clipboard and selection both come back.
    void xtermOnXWaylandGetsTheTranscript()
    {
        QCOMPARE(start(true, Focus::XTerm), QString());
        const QByteArray selection = QByteArrayLiteral("the user's selected words");
        QVERIFY(run(QStringLiteral("wl-copy"), {QStringLiteral("--primary"), QString::fromUtf8(selection)}));
        QVERIFY(waitUntil([&] { return waylandClipboard(QStringLiteral("text/plain;charset=utf-8"), true) == selection; }, 10000));
        const std::optional<QString> text = dictate();
        QVERIFY2(text, qPrintable(m_why));
        const auto received = [&] {
            QFile file(m_terminalOutput);
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        QVERIFY2(waitUntil([&] { return received().contains(*text); }, 15000),
                 qPrintable(QStringLiteral("xterm's shell received \"%1\", not \"%2\"").arg(received(), *text)));
        QVERIFY(!received().contains(QString::fromUtf8(selection)));
        QVERIFY(m_harness->appLog().contains(u"paste_chord_route route=xtest"));
        QVERIFY(m_harness->appLog().contains(u"chord=shift_insert"));
        QVERIFY2(waitUntil([] { return userClipboardDifference().isEmpty(); }, 15000), qPrintable(userClipboardDifference()));
        QVERIFY2(waitUntil([&] { return waylandClipboard(QStringLiteral("text/plain;charset=utf-8"), true) == selection; }, 15000),
                 qPrintable(QStringLiteral("PRIMARY holds \"%1\"")
                                .arg(QString::fromUtf8(waylandClipboard(QStringLiteral("text/plain;charset=utf-8"), true)
                                                           .value_or("nothing")))));
    }

    // The microphone records from the press, whatever has the focus: a phrase played into it as
    // the key goes down is in the kept recording from its first word (the application is killed
    // before the release, so the recording stays as it was). The generated model makes up its
    // words, so the recording is judged by its sound, lined up against the clip. A Wayland-native
    // window in front took a walk over the accessibility bus before the microphone opened.
    void phraseFromThePressIsRecordedWhole_data()
    {
        QTest::addColumn<int>("focus");
        QTest::newRow("wayland-native editor") << int(Focus::GtkEditor);
        QTest::newRow("xwayland terminal") << int(Focus::XTerm);
    }
    void phraseFromThePressIsRecordedWhole()
    {
        QFETCH(int, focus);
        QCOMPARE(start(true, Focus(focus)), QString());
        QString clip;
        QCOMPARE(m_files.writeSpeechClip(4.0, &clip), QString());
        QElapsedTimer pressed;
        pressed.start();
        m_keyHolder = std::make_unique<QProcess>();
        m_keyHolder->start(
            QStringLiteral("wtype"),
            {QStringLiteral("-P"), QStringLiteral("Control_R"), QStringLiteral("-s"), QStringLiteral("600000")});
        QVERIFY(m_keyHolder->waitForStarted());
        QCOMPARE(m_harness->startPlaying(clip), QString());
        QCOMPARE(m_harness->finishPlaying(30000), QString());
        QVERIFY2(
            waitUntil([&] { return m_harness->appLog().contains(u"App Intent dictation-press outcome=key_handled"); },
                      15000),
            "the press binding did not reach the application");
        waitUntil([] { return false; }, 600); // the last samples reach the file
        QVERIFY(m_harness->killApp(10000));
        unbindDictationKey(); // the release would start the application again
        m_keyHolder->terminate();
        m_keyHolder->waitForFinished(5000);
        const QFileInfoList recorded =
            QDir(m_harness->recordingsDir()).entryInfoList({QStringLiteral("*.wav")}, QDir::Files);
        QCOMPARE(recorded.size(), 1);
        QString error;
        const std::optional<double> start = recordingStartInClip(recorded.first().absoluteFilePath(), clip, &error);
        QVERIFY2(start, qPrintable(error));
        qInfo().noquote() << QStringLiteral("the recording begins %1 s into the phrase").arg(*start);
        // The phrase's first word begins 0.30 s into the clip.
        QStringList steps;
        for (const QString &line : m_harness->appLog().split(u'\n'))
            if (line.contains(u"instance_action") || line.contains(u"Processing accepted")
                || line.contains(u"recording_started"))
                steps << line.trimmed();
        QVERIFY2(
            *start < 0.30,
            qPrintable(QStringLiteral("the recording begins %1 s into the phrase; the key went down at %2, then:\n%3")
                           .arg(*start)
                           .arg(double(pressed.msecsSinceReference()) / 1000.0, 0, 'f', 3)
                           .arg(steps.join(u'\n'))));
    }

    // Nothing can post into a Wayland client: the transcript stays on the clipboard, and the
    // application says it was copied, not pasted.
    void withoutPostingTheTextStaysOnTheClipboard()
    {
        QCOMPARE(start(false), QString());
        const std::optional<QString> text = dictate();
        QVERIFY2(text, qPrintable(m_why));
        std::optional<DictationHarness::InsertionOutcome> outcome;
        QVERIFY(waitUntil([&] { return bool(outcome = m_harness->lastInsertionOutcome()); }, 15000));
        QCOMPARE(outcome->outcome, QStringLiteral("copied_to_clipboard"));
        // The card says pasting did not work and to press Ctrl+V, not to grant a permission.
        QCOMPARE(outcome->fallbackReason, QStringLiteral("command_v_post_failed"));
        QVERIFY(m_harness->appLog().contains(u"paste_chord_route route=none"));
        QCOMPARE(m_harness->editorText(m_editor), std::optional<QString>(QString()));
        // Without the compositor's socket the application borrows XWayland's CLIPBOARD, where the
        // transcript stays (and reaches Wayland clients once an X11 window has the focus).
        QVERIFY2(waitUntil([&] { return m_harness->clipboardText() == *text; }, 15000),
                 qPrintable(QStringLiteral("the clipboard holds \"%1\"").arg(m_harness->clipboardText())));
    }

    // Plasma's Wayland as its user has it: our windows on KWin's own XWayland, a Qt editor native
    // on Wayland in front, the key bound by the desktop to "--action dictation-press/-release".
    // KWin leaves XWayland's focus on a window of its own then: the chord must go through the
    // RemoteDesktop portal, not into that window through XTest, and the text land in the editor.
    void kwinDictationLandsInAWaylandEditor()
    {
        m_harness = std::make_unique<DictationHarness>();
        QCOMPARE(m_harness->prepare(m_model), QString());
        QCOMPARE(m_harness->setDictationLanguages({QStringLiteral("en")}), QString());
        m_harness->setAppEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        QString error;
        m_editor = m_harness->startEditor(QStringLiteral("/usr/bin/env"),
                                          {QStringLiteral("QT_QPA_PLATFORM=wayland"), QStringLiteral(QUILLHAVEN_TEST_EDITOR)}, &error);
        QVERIFY2(m_editor > 0, qPrintable(error));
        QCOMPARE(m_harness->launchAgain(kApp, 15000, {QStringLiteral("--action"), QStringLiteral("dictation-press")}),
                 std::optional<int>(0));
        QVERIFY2(m_harness->waitForDictationStream(15000), qPrintable(m_harness->diagnoseNoRecording()));
        QCOMPARE(m_harness->playIntoMicrophone(TestFiles::speechSample(), 30000), QString());
        QCOMPARE(m_harness->launchAgain(kApp, 15000, {QStringLiteral("--action"), QStringLiteral("dictation-release")}),
                 std::optional<int>(0));
        std::optional<DictationHarness::InsertionOutcome> outcome;
        QVERIFY(waitUntil([&] { return bool(outcome = m_harness->lastInsertionOutcome()); }, kTranscriptBoundMs));
        QVERIFY2(m_harness->appLog().contains(u"paste_chord_route route=remote_desktop"),
                 "the chord did not go through the RemoteDesktop portal");
        QCOMPARE(outcome->outcome, QStringLiteral("confirmed_insertion"));
        std::optional<QList<HistoryEntry>> history;
        QVERIFY(waitUntil([&] { history = m_harness->history(); return history && !history->isEmpty(); }, 15000));
        QCOMPARE(history->size(), 1);
        QVERIFY2(waitUntil([&] { return m_harness->editorText(m_editor).value_or(QString()).contains(history->first().text.trimmed()); }, 15000),
                 qPrintable(QStringLiteral("the editor holds \"%1\"").arg(m_harness->editorText(m_editor).value_or(QString()))));
    }

private:
    static bool onKWin() { return qgetenv("QUILLHAVEN_TEST_WAYLAND") == "kwin"; }

    TestFiles m_files;
    QString m_model;
    std::unique_ptr<DictationHarness> m_harness;
    qint64 m_editor = -1;
    QString m_why;
    std::unique_ptr<qh::wayland::WaylandDataControlPasteboard> m_userClipboard;
    std::unique_ptr<QProcess> m_seatKeyboard;
    std::unique_ptr<QProcess> m_terminal;
    std::unique_ptr<QProcess> m_keyHolder; // the dictation key, down while it runs
    QString m_terminalOutput;
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor (as the
// user it creates when run as root) and ends with that run's status.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandEndToEnd", argc, argv);
    // This process serves the user's clipboard through XWayland; the editor it starts is a Wayland client.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    tst_WaylandEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandEndToEnd.moc"
