// The end of a session as the real quillhaven executable meets it: a logout through an XSMP
// session manager of the test's own (tests/support/xsmp), and the X server ending under the
// application (an Xvfb of the test's own, not the shared desktop's). Either way a line typed
// into the scratchpad moments before, inside its 2-second autosave, is on disk afterwards, the
// orderly quit's steps are in the log, and the process ends by itself, not by a signal.

#include "DictationHarness.h"
#include "TestFiles.h"

#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kSessionManager = QStringLiteral(QUILLHAVEN_TEST_SESSION_MANAGER);
constexpr int kUiBoundMs = 20000;
constexpr int kEndBoundMs = 30000;
const QByteArray kLine = "pick up the parcel";

// The scratchpad's note window, brought up as a desktop's key binding does.
QString toggleScratchpad(DictationHarness &h)
{
    const std::optional<int> status = h.launchAgain(kApp, kUiBoundMs, {QStringLiteral("--action"), QStringLiteral("scratchpad-toggle")});
    return status == 0 ? QString() : QStringLiteral("--action scratchpad-toggle did not run (exit %1)").arg(status.value_or(-1));
}

// What the log lacks of a forced orderly quit: its start, the dictation's and the scratchpad's
// termination steps (they run side by side, in any order) and its end, in that frame.
QString missingQuitSteps(const QString &log)
{
    const qsizetype started = log.indexOf(QLatin1String("quit_started forced=true"));
    if (started < 0)
        return QStringLiteral("quit_started forced=true");
    const qsizetype finished = log.indexOf(QLatin1String("quit_finished forced=true terminate=true"), started);
    if (finished < 0)
        return QStringLiteral("quit_finished forced=true terminate=true");
    QStringList missing;
    for (const QString &step : {QStringLiteral("quit_step step=dictation"), QStringLiteral("quit_step step=scratchpad")}) {
        const qsizetype at = log.indexOf(step, started);
        if (at < 0 || at > finished)
            missing.append(step);
    }
    return missing.join(QStringLiteral(", "));
}

// A client of an X server by name, for what the test does there itself: find a window by its
// title, give it the keyboard and type into it through XTest, as another client posting keys.
class XClient {
public:
    explicit XClient(const QString &display) : m_dpy(XOpenDisplay(display.toLocal8Bit().constData())) {}
    ~XClient()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    XClient(const XClient &) = delete;
    XClient &operator=(const XClient &) = delete;
    bool isOpen() const { return m_dpy; }

    // A viewable top-level window of that title (no window manager: the root's children).
    Window viewableWindow(const QString &title)
    {
        const Atom name = XInternAtom(m_dpy, "_NET_WM_NAME", False);
        const Atom utf8 = XInternAtom(m_dpy, "UTF8_STRING", False);
        Window rootReturn = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree(m_dpy, DefaultRootWindow(m_dpy), &rootReturn, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i) {
                Atom type = 0;
                int format = 0;
                unsigned long items = 0, after = 0;
                unsigned char *value = nullptr;
                XWindowAttributes attributes{};
                if (XGetWindowProperty(m_dpy, children[i], name, 0, 256, False, utf8, &type, &format, &items, &after, &value) == Success
                    && value && QString::fromUtf8(reinterpret_cast<const char *>(value), int(items)) == title
                    && XGetWindowAttributes(m_dpy, children[i], &attributes) && attributes.map_state == IsViewable)
                    found = children[i];
                if (value)
                    XFree(value);
            }
            if (children)
                XFree(children);
        }
        return found;
    }

    void focus(Window window)
    {
        XSetInputFocus(m_dpy, window, RevertToParent, CurrentTime);
        XSync(m_dpy, False);
    }

    bool holdsFocus(Window window)
    {
        Window focused = 0;
        int revert = 0;
        XGetInputFocus(m_dpy, &focused, &revert);
        return focused == window;
    }

    // Lower-case letters and spaces, each pressed and released.
    void type(const QByteArray &text)
    {
        for (const char c : text) {
            const char name[2] = {c, 0};
            const KeySym sym = c == ' ' ? XK_space : XStringToKeysym(name);
            const KeyCode code = XKeysymToKeycode(m_dpy, sym);
            XTestFakeKeyEvent(m_dpy, code, True, CurrentTime);
            XTestFakeKeyEvent(m_dpy, code, False, CurrentTime);
        }
        XSync(m_dpy, False);
    }

private:
    Display *m_dpy;
};

// Brings the scratchpad up on `display`, gives it the keyboard and types kLine into its note.
QString typeIntoScratchpad(DictationHarness &h, const QString &display)
{
    if (const QString toggled = toggleScratchpad(h); !toggled.isEmpty())
        return toggled;
    XClient x(display);
    if (!x.isOpen())
        return QStringLiteral("cannot connect to %1").arg(display);
    Window panel = 0;
    if (!waitUntil([&] { return (panel = x.viewableWindow(QStringLiteral("Scratchpad"))) != 0; }, kUiBoundMs))
        return QStringLiteral("the scratchpad panel did not come up\n") + h.appLogTail();
    x.focus(panel);
    if (!waitUntil([&] { return x.holdsFocus(panel); }, kUiBoundMs))
        return QStringLiteral("the scratchpad panel did not take the keyboard");
    // A moment for the toolkit to make the note's editor the focused widget.
    waitUntil([] { return false; }, 500);
    x.type(kLine);
    return {};
}

// An X server of the test's own, which it ends under the application.
class OwnXServer {
public:
    ~OwnXServer() { stop(); }

    QString start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        // The display number is written to standard output once the server accepts clients.
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                               QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x800x24")});
        m_server.start();
        QByteArray out;
        if (!waitUntil(
                [&] {
                    out += m_server.readAllStandardOutput();
                    return out.contains('\n') || m_server.state() == QProcess::NotRunning;
                },
                kUiBoundMs)
            || !out.contains('\n'))
            return QStringLiteral("Xvfb did not start: %1").arg(QString::fromLocal8Bit(m_server.readAllStandardError()));
        m_display = QLatin1Char(':') + QString::fromLatin1(out.trimmed());
        return {};
    }

    QString display() const { return m_display; }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        m_server.terminate();
        m_server.waitForFinished(10000);
    }

private:
    QProcess m_server;
    QString m_display;
};

} // namespace

class tst_SessionEndEndToEnd : public QObject {
    Q_OBJECT

    static void prepare(DictationHarness &h, TestFiles &files)
    {
        QCOMPARE(files.prepare(), QString());
        const QString prepared = h.prepare(files.model());
        QVERIFY2(prepared.isEmpty(), qPrintable(prepared));
        // The note window's key action answers once the scratchpad has a shortcut (Alt+S).
        QCOMPARE(h.setSetting(QStringLiteral("Quillhaven.Scratchpad.Shortcut"), QStringLiteral("115:2048")), QString());
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString environment = DictationHarness::checkEnvironment();
        QVERIFY2(environment.isEmpty(), qPrintable(environment));
    }

    // Plasma, GNOME and Xfce log out through XSMP: SaveYourself (shutdown), then Die.
    void logoutThroughTheSessionManagerSavesFirst()
    {
        QProcess manager;
        manager.setProcessChannelMode(QProcess::MergedChannels);
        manager.start(kSessionManager, {});
        QByteArray said;
        const auto managerSaid = [&](const QByteArray &line) {
            said += manager.readAll();
            return said.contains(line);
        };
        QVERIFY2(waitUntil([&] { return managerSaid("\n"); }, kUiBoundMs), "the session manager did not start");
        const QRegularExpressionMatch listening =
            QRegularExpression(QStringLiteral("^listening (\\S+)$"), QRegularExpression::MultilineOption).match(QString::fromUtf8(said));
        QVERIFY2(listening.hasMatch(), said.constData());

        DictationHarness h;
        TestFiles files;
        prepare(h, files);
        if (QTest::currentTestFailed())
            return;
        h.setAppEnvironment(QStringLiteral("SESSION_MANAGER"), listening.captured(1));
        const QString started = h.startApp(kApp);
        QVERIFY2(started.isEmpty(), qPrintable(started));
        QVERIFY2(waitUntil([&] { return managerSaid("registered "); }, kUiBoundMs),
                 qPrintable(QStringLiteral("the application did not register with the session manager\n") + h.appLogTail()));

        const QString typed = typeIntoScratchpad(h, qEnvironmentVariable("DISPLAY"));
        QVERIFY2(typed.isEmpty(), qPrintable(typed));
        // The keys are on their way; the autosave is still 2 seconds off.
        waitUntil([] { return false; }, 300);
        QCOMPARE(manager.write("logout\n"), qint64(7));

        const std::optional<int> status = h.waitForAppEnd(kEndBoundMs);
        managerSaid({});
        QVERIFY2(status, qPrintable(QStringLiteral("the application still runs after the logout\n%1\n%2")
                                        .arg(QString::fromUtf8(said), h.appLogTail(40))));
        QCOMPARE(*status, 0);
        QVERIFY2(said.contains("save-yourself-done") && said.contains("success=1") && said.contains("die "), said.constData());
        // A session restore would start a second copy beside the autostart entry's.
        QVERIFY2(said.contains("property RestartStyleHint 3"), said.constData());
        QVERIFY2(scratchpadNotesHold(h.dataDir(), kLine), qPrintable(QStringLiteral("the typed line was not saved\n") + h.appLogTail(40)));
        const QString log = h.appLog();
        QVERIFY2(log.contains(QLatin1String("session_save_requested")), qPrintable(h.appLogTail(40)));
        const QString missing = missingQuitSteps(log);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing from the log: %1\n%2").arg(missing, h.appLogTail(40))));
        manager.closeWriteChannel();
        manager.waitForFinished(5000);
    }

    // The X server ends under the application (as at the end of a session): the line typed a
    // second before is kept, and the process ends by itself, without a crash.
    void displayGoneSavesAndEndsWithoutACrash()
    {
        OwnXServer server;
        const QString serverStarted = server.start();
        QVERIFY2(serverStarted.isEmpty(), qPrintable(serverStarted));

        DictationHarness h;
        TestFiles files;
        prepare(h, files);
        if (QTest::currentTestFailed())
            return;
        h.setAppEnvironment(QStringLiteral("DISPLAY"), server.display());
        const QString started = h.startApp(kApp);
        QVERIFY2(started.isEmpty(), qPrintable(started));

        const QString typed = typeIntoScratchpad(h, server.display());
        QVERIFY2(typed.isEmpty(), qPrintable(typed));
        waitUntil([] { return false; }, 1000);
        QVERIFY2(!scratchpadNotesHold(h.dataDir(), kLine), "the line was saved before the X server ended: nothing is shown");
        server.stop();

        const std::optional<int> status = h.waitForAppEnd(kEndBoundMs);
        QVERIFY2(status, qPrintable(QStringLiteral("the application still runs without its X server\n") + h.appLogTail(40)));
        QVERIFY2(*status >= 0, qPrintable(QStringLiteral("a signal ended the application\n") + h.appLogTail(40)));
        QVERIFY2(scratchpadNotesHold(h.dataDir(), kLine), qPrintable(QStringLiteral("the typed line was lost\n") + h.appLogTail(40)));
        const QString log = h.appLog();
        QVERIFY2(log.contains(QLatin1String("display_lost")), qPrintable(h.appLogTail(40)));
        const QString missing = missingQuitSteps(log);
        QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("missing from the log: %1\n%2").arg(missing, h.appLogTail(40))));
    }
};

QTEST_MAIN(tst_SessionEndEndToEnd)
#include "tst_SessionEndEndToEnd.moc"
