// Dictation on a Wayland desktop: the real quillhaven executable under the headless sway of
// scripts/test-env (QUILLHAVEN_TEST_WAYLAND=sway), a Wayland-native test editor with the focus, and
// the dictation key bound the way Settings tells a sway user to: a --no-repeat press binding and a
// --release binding running "quillhaven --action dictation-press/-release". The key is typed through
// the compositor's virtual keyboard (wtype), which sway's bindings see; nothing goes through XTest.
// Checked from the outside: the application's answer to the actions in its log, its history file,
// the editor's field over AT-SPI and the Wayland clipboard (wl-paste).

#include "DictationHarness.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include <vector>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kSpeech = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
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

class tst_WaylandEndToEnd : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                 "no sway compositor: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
        for (const char *tool : {"swaymsg", "wtype", "wl-paste"})
            QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        QVERIFY2(QFileInfo::exists(kSpeech), "the speech sample is missing");
        QVERIFY(m_files.isValid());
        m_model = m_files.filePath(QStringLiteral("model.bin"));
        QCOMPARE(writeTestModel(m_model), QString());
    }

    void init()
    {
        m_harness = std::make_unique<DictationHarness>();
        QCOMPARE(m_harness->prepare(m_model), QString());
        QCOMPARE(m_harness->setDictationLanguages({QStringLiteral("en")}), QString());
        // The application decides its Qt platform itself, as on the user's desktop.
        m_harness->setAppEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QString());
        QCOMPARE(m_harness->startApp(kApp), QString());
        const QString action = QStringLiteral("exec env QUILLHAVEN_DATA_DIR='%1' '%2' --action ")
                                   .arg(m_harness->dataDir(), kApp);
        QVERIFY(run(QStringLiteral("swaymsg"),
                    {QStringLiteral("bindsym --no-repeat Control_R ") + action + QStringLiteral("dictation-press")}));
        QVERIFY(run(QStringLiteral("swaymsg"),
                    {QStringLiteral("bindsym --release Control_R ") + action + QStringLiteral("dictation-release")}));
        QString error;
        // A Wayland client, whatever platform this process uses.
        m_editor = m_harness->startEditor(kEditor, {QStringLiteral("-platform"), QStringLiteral("wayland")}, &error);
        QVERIFY2(m_editor > 0, qPrintable(error));
    }

    void cleanup()
    {
        if (m_harness && (QTest::currentTestFailed() || qEnvironmentVariableIsSet("QUILLHAVEN_E2E_SHOW_LOG")))
        {
            // The speech engine's own lines would hide the application's.
            QStringList lines = m_harness->appLog().split(u'\n');
            lines.removeIf([](const QString &line) { return line.startsWith(u"quillhaven.speech.engine"); });
            qWarning().noquote() << lines.mid(std::max<qsizetype>(0, lines.size() - 60)).join(u'\n');
        }
        run(QStringLiteral("swaymsg"), {QStringLiteral("unbindsym --no-repeat Control_R")});
        run(QStringLiteral("swaymsg"), {QStringLiteral("unbindsym --release Control_R")});
        m_harness.reset();
    }

    // The binding pair drives a hold-to-talk dictation; the application runs on XWayland, as it
    // chose for itself, and its transcript is recorded.
    void bindingPairHoldsToTalk()
    {
        // wtype's virtual keyboard holds the key while it sleeps; sway lets go of the keys of a
        // virtual keyboard that goes away, so ending wtype is the release.
        QProcess holder;
        holder.start(QStringLiteral("wtype"), {QStringLiteral("-P"), QStringLiteral("Control_R"), QStringLiteral("-s"),
                                               QStringLiteral("600000")});
        QVERIFY(holder.waitForStarted());
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(u"App Intent dictation-press outcome=key_handled"); },
                           15000),
                 "the press binding did not reach the application");
        QVERIFY(!m_harness->appLog().contains(u"dictation-release"));
        QCOMPARE(m_harness->playIntoMicrophone(kSpeech, 30000), QString());
        holder.terminate();
        QVERIFY(holder.waitForFinished(5000));
        QVERIFY2(waitUntil([&] { return m_harness->appLog().contains(u"App Intent dictation-release outcome=key_handled"); },
                           15000),
                 "the release binding did not reach the application");
        QVERIFY(m_harness->appLog().contains(u"Qt platform=xcb"));

        std::optional<QList<HistoryEntry>> history;
        QVERIFY2(waitUntil([&] { history = m_harness->history(); return history && !history->isEmpty(); },
                           kTranscriptBoundMs),
                 "no transcript was recorded");
        QCOMPARE(history->size(), 1);
        const QString text = history->first().text.trimmed();
        QVERIFY(!text.isEmpty());

        // Delivered and verified in the field, or, where nothing could post into a Wayland
        // client, left on the clipboard: never lost, never claimed.
        const bool landed = waitUntil([&] { return m_harness->editorText(m_editor).value_or(QString()).contains(text); },
                                      15000);
        if (!landed) {
            const std::optional<QByteArray> clipboard = run(QStringLiteral("wl-paste"), {QStringLiteral("--no-newline")});
            QVERIFY2(clipboard && QString::fromUtf8(*clipboard).contains(text),
                     "the transcript is neither in the field nor on the clipboard");
        }
    }

private:
    QTemporaryDir m_files;
    QString m_model;
    std::unique_ptr<DictationHarness> m_harness;
    qint64 m_editor = -1;
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor (as the
// user it creates when run as root) and ends with that run's status.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND")) {
        ::setenv("QUILLHAVEN_TEST_WAYLAND", "sway", 1);
        const QByteArray script = QUILLHAVEN_SOURCE_DIR "/scripts/test-env";
        const QByteArray self = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().toLocal8Bit();
        std::vector<char *> args{const_cast<char *>(script.constData()), const_cast<char *>(self.constData()),
                                 const_cast<char *>("tst_WaylandEndToEnd")};
        for (int i = 1; i < argc; ++i)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        ::execv(script.constData(), args.data());
        qCritical("cannot run %s", script.constData());
        return 1;
    }
    // This process serves the user's clipboard through XWayland; the editor it starts is a Wayland client.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    tst_WaylandEndToEnd test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandEndToEnd.moc"
