// Windows that come back to a saved place, and screens that change under them, as a user meets
// them: the real quillhaven executable on the bare display of scripts/test-env, where nothing but
// the application places its windows. The screens are RandR monitors of the X server: the one
// screen is split in two, and one half is unplugged while the windows stand on it. Checked from
// the outside, on the X server's windows.

#include "DictationHarness.h"
#include "TestFiles.h"
#include "TestStep.h"
#include "../input/X11TestInput.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include <limits>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
constexpr int kUiBoundMs = 15000;
// Detection of the taps, the recorder's start and the notepad coming up, on a loaded machine.
constexpr int kNotesBoundMs = 60000;
// The notepad's own top strip: its close button, the title and the timer.
constexpr int kNotepadHeader = 52;
const QString kNotepad = QStringLiteral("Notepad");
const QString kWidget = QStringLiteral("Quillhaven Widget");

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QStringLiteral("%1 %2 failed: %3").arg(program, arguments.join(u' '), QString::fromLocal8Bit(p.readAll()));
    return {};
}

QString describe(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Whether the window's top strip stands inside the screen's area: it can be seen, clicked and
// dragged.
bool headerIn(const QRect &window, int header, const QRect &screen)
{
    return screen.contains(QRect(window.topLeft(), QSize(window.width(), header)));
}

} // namespace

class tst_ScreenChangesEndToEnd : public QObject {
    Q_OBJECT

    TestFiles m_files;
    QString m_silence;
    std::unique_ptr<DictationHarness> m_harness;
    std::unique_ptr<QProcess> m_speakers;
    bool m_split = false;

    // The application with a generated model in a language the meeting pack does not cover, so
    // that notes start without a download; the notepad shows when they do.
    void prepare()
    {
        m_harness = std::make_unique<DictationHarness>();
        QVERIFY2(m_harness->input().isValid(), "XTest or XInput 2 is missing: cannot post keys as the user");
        QCOMPARE(m_harness->prepare(m_files.model()), QString());
        QCOMPARE(m_harness->setDictationLanguages({QStringLiteral("tr")}), QString());
        // Taken out of its dock before: it comes back to its saved frame.
        QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.Meetings.NotepadDocked"), false), QString());
        // Something plays into the speakers, as on a desktop, so the system track starts at once.
        m_speakers = std::make_unique<QProcess>();
        m_speakers->start(QStringLiteral("paplay"), {QStringLiteral("--device=speakers"), m_silence});
        QVERIFY2(m_speakers->waitForStarted(5000), "paplay did not start");
    }

    // Three taps of the dictation key take meeting notes by hand; the notepad comes up with them.
    std::optional<DictationHarness::XWindowInfo> takeNotes()
    {
        m_harness->tripleTapDictationKey();
        std::optional<DictationHarness::XWindowInfo> notepad;
        waitUntil([&] { return (notepad = m_harness->topLevelWindow(kNotepad)) && notepad->viewable; }, kNotesBoundMs);
        return notepad && notepad->viewable ? notepad : std::nullopt;
    }

    std::optional<QRect> geometryOf(const QString &title) const
    {
        const auto window = m_harness->topLevelWindow(title);
        return window && window->viewable ? std::optional(window->geometry) : std::nullopt;
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        if (!qEnvironmentVariable("QUILLHAVEN_TEST_WM").isEmpty())
            QSKIP("runs on the bare display, where only the application places its windows");
        for (const char *tool : {"xrandr", "xdotool"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed (run scripts/bootstrap)").arg(QString::fromLatin1(tool))));
        QCOMPARE(m_files.prepare(), QString());
        QCOMPARE(m_files.writeSilence(300, &m_silence), QString());
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
            qWarning().noquote() << m_harness->appLogTail(qEnvironmentVariableIntValue("QUILLHAVEN_E2E_SHOW_LOG") > 1
                                                              ? std::numeric_limits<int>::max() : 60);
        if (m_harness)
            m_harness->killApp(10000);
        m_harness.reset();
        if (m_speakers) {
            m_speakers->kill();
            m_speakers->waitForFinished(5000);
            m_speakers.reset();
        }
        // The display is shared with the tests after this one: its one screen comes back.
        if (m_split) {
            run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("QH-RIGHT")});
            run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("QH-LEFT")});
            m_split = false;
        }
    }

    // The notepad's frame was saved above the top of the screen: it comes up with its header on
    // the screen, where its close button and the strip it is dragged by can be reached.
    void notepadSavedAboveTheTopComesUpInReach()
    {
        STEP(prepare());
        QCOMPARE(m_harness->setSetting(QStringLiteral("QuillhavenMeetingNotepad"), QStringLiteral("726 -112 500 831")), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        const auto notepad = takeNotes();
        QVERIFY2(notepad, qPrintable(QStringLiteral("the notepad did not come up with the notes\n") + m_harness->diagnoseNoRecording()));
        const QRect screen(QPoint(0, 0), m_harness->screenSize());
        QVERIFY2(waitUntil([&] { return geometryOf(kNotepad) == QRect(726, 0, 500, 831); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the notepad stands at %1 on the screen %2")
                                .arg(describe(geometryOf(kNotepad).value_or(QRect())), describe(screen))));
    }

    // Two screens side by side; the main window, a note and the notepad stand on the right one
    // when it is unplugged: each comes onto the screen that stays, its header in reach.
    void windowsLeaveAnUnpluggedScreen()
    {
        STEP(prepare());
        const QSize size = m_harness->screenSize();
        const int half = size.width() / 2;
        const QRect left(0, 0, half, size.height());
        const QRect right(half, 0, half, size.height());
        // The display's one output carries the left screen; the right one is a second monitor.
        const auto monitor = [](const QRect &r) {
            return QStringLiteral("%1/169x%2/271+%3+%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
        };
        QCOMPARE(run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("QH-LEFT"), monitor(left), QStringLiteral("screen")}),
                 QString());
        m_split = true;
        QCOMPARE(run(QStringLiteral("xrandr"), {QStringLiteral("--setmonitor"), QStringLiteral("QH-RIGHT"), monitor(right), QStringLiteral("none")}),
                 QString());

        // The notepad saved on the right screen; a note shortcut (Alt+S).
        QCOMPARE(m_harness->setSetting(QStringLiteral("QuillhavenMeetingNotepad"), QStringLiteral("700 100 500 831")), QString());
        QCOMPARE(m_harness->setSetting(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048")), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());

        // The main window moved onto the right screen, as a user drags it there.
        std::optional<DictationHarness::XWindowInfo> main;
        QVERIFY2(waitUntil([&] { return (main = m_harness->topLevelWindow(QStringLiteral("Quillhaven"))) && main->viewable; }, kUiBoundMs),
                 "the main window did not come up");
        QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QString::number(main->id), QString::number(half + 10),
                                                 QStringLiteral("30")}),
                 QString());
        QVERIFY2(waitUntil([&] { return right.contains(geometryOf(QStringLiteral("Quillhaven")).value_or(QRect()).topLeft()); }, kUiBoundMs),
                 "the main window did not move onto the right screen");

        // The notes' notepad where it was saved, then a note at the pointer on the right screen,
        // where the floating widget follows the pointer too.
        const auto notepad = takeNotes();
        QVERIFY2(notepad, qPrintable(QStringLiteral("the notepad did not come up with the notes\n") + m_harness->diagnoseNoRecording()));
        QCOMPARE(notepad->geometry, QRect(700, 100, 500, 831));
        // The desktop's own pointer, which the application reads (the harness clicks with one of
        // its own).
        QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(half + 200), QStringLiteral("200")}),
                 QString());
        m_harness->typeChord("Alt_L", "s");
        QVERIFY2(waitUntil([&] { return right.contains(geometryOf(QStringLiteral("Scratchpad")).value_or(QRect())); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the note did not come up on the right screen: %1")
                                .arg(describe(geometryOf(QStringLiteral("Scratchpad")).value_or(QRect())))));
        QVERIFY2(waitUntil([&] { return right.contains(geometryOf(kWidget).value_or(QRect())); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the widget did not follow the pointer: %1").arg(describe(geometryOf(kWidget).value_or(QRect())))));

        // The right screen is unplugged.
        QCOMPARE(run(QStringLiteral("xrandr"), {QStringLiteral("--delmonitor"), QStringLiteral("QH-RIGHT")}), QString());
        const struct {
            QString title;
            int header;
        } windows[] = {{kNotepad, kNotepadHeader}, {QStringLiteral("Scratchpad"), 44}, {QStringLiteral("Quillhaven"), 44}};
        for (const auto &window : windows) {
            QVERIFY2(waitUntil([&] { return headerIn(geometryOf(window.title).value_or(QRect()), window.header, left); }, kUiBoundMs),
                     qPrintable(QStringLiteral("\"%1\" stands at %2 with the screen %3 left")
                                    .arg(window.title, describe(geometryOf(window.title).value_or(QRect())), describe(left))));
        }
        QVERIFY2(waitUntil([&] { return left.contains(geometryOf(kWidget).value_or(QRect())); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the widget stands at %1").arg(describe(geometryOf(kWidget).value_or(QRect())))));
        QCOMPARE(geometryOf(kNotepad), QRect(half - 500, 100, 500, 831));
    }
};

QTEST_MAIN(tst_ScreenChangesEndToEnd)
#include "tst_ScreenChangesEndToEnd.moc"
