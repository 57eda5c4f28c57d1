// Paused applications that are Wayland clients, under the headless sway of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=sway): XWayland's active window is none while one has the focus, so
// the pause asks the compositor, as the paste does, and notices a switch between two of them. The
// editor is paused by its desktop id, which is not its app id: its desktop entry's program is.
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "insertion/context/ApplicationAliases.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "platform/wayland/CompositorDesktop.h"
#include "platform/wayland/SwayWindows.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrontmostApplication.h"
#include "platform/x11/XWindowSystem.h"
#include "shell/PausedApps.h"
#include "testenv/TestEnvRelaunch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

class tst_WaylandPausedApps : public QObject {
    Q_OBJECT

    std::vector<std::unique_ptr<QProcess>> m_clients;

    // A GTK window as a Wayland client, focused as sway focuses a new window; sway names it by
    // its program, the script's file name.
    bool startNative(const QString &script, const QString &appId)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("GDK_BACKEND"), QStringLiteral("wayland"));
        process->setProcessEnvironment(environment);
        process->start(QStringLiteral("/usr/bin/python3"), {script});
        m_clients.push_back(std::move(process));
        return QTest::qWaitFor([&] { return focusedAppId() == appId; }, 20000);
    }

    static std::optional<QString> focusedAppId()
    {
        const auto socket = wayland::SwayWindows::socketPath(QProcessEnvironment::systemEnvironment());
        const auto focused = socket ? wayland::SwayWindows(*socket).focusedWindow(1000) : std::nullopt;
        return focused ? focused->appId : std::nullopt;
    }

    static bool focus(const QString &appId)
    {
        QProcess swaymsg;
        swaymsg.start(QStringLiteral("swaymsg"), {QStringLiteral("[app_id=\"%1\"] focus").arg(appId)});
        return swaymsg.waitForFinished(10000) && swaymsg.exitCode() == 0
            && QTest::qWaitFor([&] { return focusedAppId() == appId; }, 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                 "no sway compositor: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
    }

    void cleanupTestCase()
    {
        for (auto &client : m_clients) {
            client->kill();
            client->waitForFinished(5000);
        }
    }

    void pausedWaylandClientIsPausedAndSwitchesAreNoticed()
    {
        const QString editor = QStringLiteral("quillhaven-gtk-editor.py");
        const QString other = QStringLiteral("quillhaven-gtk-states.py");
        QVERIFY(startNative(QStringLiteral(QUILLHAVEN_GTK_EDITOR), editor));
        QVERIFY(startNative(QStringLiteral(QUILLHAVEN_GTK_STATES), other));

        auto connection = x11::X11Connection::open();
        QVERIFY2(connection, "XWayland's display cannot be opened");
        X11FrontmostApplication frontmost(connection);
        frontmost.startObserving();
        XWindowSystem windows(connection, SystemClock::monotonic());
        const auto socket = wayland::SwayWindows::socketPath(QProcessEnvironment::systemEnvironment());
        QVERIFY(socket);
        // The compositor's answer as the paste has it.
        FallbackWorkspace workspace(
            windows,
            [sway = wayland::SwayWindows(*socket)]() -> std::optional<TargetApplication> {
                const auto focused = sway.focusedWindow();
                return focused ? std::optional(TargetApplication{focused->pid, focused->appId, std::nullopt}) : std::nullopt;
            },
            {});
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("test"));
        // As "Add App…" stores it: the desktop id of an entry that starts the editor.
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("applications")));
        QFile entry(dir.filePath(QStringLiteral("applications/org.example.GtkEditor.desktop")));
        QVERIFY(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=GTK Editor\nExec=" QUILLHAVEN_GTK_EDITOR " %F\n");
        entry.close();
        PausedApps paused(defaults, &frontmost, true);
        paused.setAliases([apps = QStringList{dir.filePath(QStringLiteral("applications"))}](const QStringList &ids) {
            return ApplicationAliases::of(ids, apps);
        });
        frontmost.setFallback([&] { return FallbackWorkspace::namesOf(workspace.frontmostApplicationKnown()); },
                              [&] { return !paused.applicationIds().isEmpty(); });
        paused.add(QStringLiteral("org.example.GtkEditor"));

        QVERIFY(focus(editor));
        QTRY_COMPARE_WITH_TIMEOUT(frontmost.frontmostApplicationId(), std::optional(editor), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(paused.isFrontmostPaused(), 10000);
        // From one Wayland client to another: X11 tells nothing, the pause still follows.
        QVERIFY(focus(other));
        QTRY_VERIFY_WITH_TIMEOUT(!paused.isFrontmostPaused(), 10000);
        QVERIFY(focus(editor));
        QTRY_VERIFY_WITH_TIMEOUT(paused.isFrontmostPaused(), 10000);
    }

    // Nothing paused, so nothing is looked at each second: a switch between two Wayland clients is
    // told at once from sway's watch, as the application wires it (the call scan runs then).
    void aSwitchBetweenWaylandClientsIsToldAtOnce()
    {
        const QString editor = QStringLiteral("quillhaven-gtk-editor.py");
        const QString other = QStringLiteral("quillhaven-gtk-states.py");
        if (m_clients.size() < 2) {
            QVERIFY(startNative(QStringLiteral(QUILLHAVEN_GTK_EDITOR), editor));
            QVERIFY(startNative(QStringLiteral(QUILLHAVEN_GTK_STATES), other));
        }
        QVERIFY(focus(editor));

        auto connection = x11::X11Connection::open();
        QVERIFY2(connection, "XWayland's display cannot be opened");
        X11FrontmostApplication frontmost(connection);
        frontmost.startObserving();
        const std::unique_ptr<wayland::CompositorDesktopWatch> watch =
            wayland::CompositorDesktopWatch::forSession(QProcessEnvironment::systemEnvironment());
        QVERIFY(watch);
        connect(watch.get(), &wayland::CompositorDesktopWatch::desktopChanged, &frontmost, [&](const QString &reason) {
            if (reason == u"app activation")
                frontmost.compositorActivated();
        });
        QSignalSpy activated(&frontmost, &X11FrontmostApplication::applicationActivated);
        for (const QString &next : {other, editor}) {
            activated.clear();
            QVERIFY(focus(next));
            QTRY_VERIFY_WITH_TIMEOUT(!activated.isEmpty(), 5000);
        }
    }

    // A paste that must bring a Wayland client back in front (its target, left for another
    // window) asks sway to focus the client's process; a process with no window is refused.
    void aWaylandClientIsBroughtBackInFront()
    {
        const QString editor = QStringLiteral("quillhaven-gtk-editor.py");
        const QString other = QStringLiteral("quillhaven-gtk-states.py");
        if (m_clients.size() < 2) {
            QVERIFY(startNative(QStringLiteral(QUILLHAVEN_GTK_EDITOR), editor));
            QVERIFY(startNative(QStringLiteral(QUILLHAVEN_GTK_STATES), other));
        }
        const auto editorPid = qint32(m_clients.front()->processId());
        QVERIFY(focus(other));

        auto connection = x11::X11Connection::open();
        QVERIFY2(connection, "XWayland's display cannot be opened");
        XWindowSystem windows(connection, SystemClock::monotonic());
        const auto socket = wayland::SwayWindows::socketPath(QProcessEnvironment::systemEnvironment());
        QVERIFY(socket);
        const wayland::SwayWindows sway(*socket);
        FallbackWorkspace workspace(
            windows,
            [sway]() -> std::optional<TargetApplication> {
                const auto focused = sway.focusedWindow();
                return focused ? std::optional(TargetApplication{focused->pid, focused->appId, std::nullopt}) : std::nullopt;
            },
            {});
        workspace.setCompositorActivation([sway](qint32 pid) { return sway.focusProcess(pid, 1000); },
                                          SystemClock::monotonic());
        QVERIFY(QCoro::waitFor(workspace.activate(editorPid, std::chrono::seconds(5))));
        QCOMPARE(focusedAppId(), std::optional(editor));
        QVERIFY(!QCoro::waitFor(workspace.activate(qint32(QCoreApplication::applicationPid()), std::chrono::milliseconds(300))));
        QCOMPARE(focusedAppId(), std::optional(editor));
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor.
int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandPausedApps", argc, argv);
    QCoreApplication app(argc, argv);
    tst_WaylandPausedApps test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandPausedApps.moc"
