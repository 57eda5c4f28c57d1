// An application that stops answering on the accessibility bus (hung, or stopped as here) holds
// each walk of the bus for its time-out. What the paused applications ask about the frontmost
// application, each second and at each dictation key press, comes back at once meanwhile: the
// walk runs on the workspace's lookup thread.
#include "core/EventWait.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrontmostApplication.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <csignal>

using namespace qh;

namespace {

// No window in front that X11 names, as in a Wayland session while a Wayland client has the focus.
class NoWindows final : public InsertionWorkspace {
public:
    std::optional<TargetApplication> frontmostApplication() override { return std::nullopt; }
    QCoro::Task<bool> activate(qint32, Duration) override { co_return false; }
};

} // namespace

class tst_AtspiHungApplication : public QObject {
    Q_OBJECT

    QProcess m_hung;

private Q_SLOTS:
    void cleanup()
    {
        if (m_hung.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_hung.processId()), SIGCONT);
            m_hung.kill();
            m_hung.waitForFinished(5000);
        }
    }

    void askingNeverWaitsOnAStoppedApplication()
    {
        QVERIFY(AtspiAXClient::isAvailable());
        m_hung.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(QUILLHAVEN_GTK_STATES)});
        QVERIFY(m_hung.waitForStarted(10000));
        const auto pid = qint32(m_hung.processId());
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                     const auto apps = AtspiAXClient::applicationsWithWindows([] { return std::optional(1.0); });
                                     return std::any_of(apps.cbegin(), apps.cend(), [&](const auto &app) { return app.pid == pid; });
                                 }()),
                                 20000);
        QCOMPARE(::kill(pid_t(pid), SIGSTOP), 0);

        auto connection = x11::X11Connection::open();
        QVERIFY2(connection, "the X display cannot be opened");
        X11FrontmostApplication frontmost(connection);
        frontmost.startObserving();
        NoWindows windows;
        std::atomic<int> walksBegun = 0;
        std::atomic<int> walksEnded = 0;
        // The accessibility bus as the paste reads it where the compositor names nothing (GNOME).
        FallbackWorkspace workspace(windows, {}, [&]() -> std::optional<TargetApplication> {
            ++walksBegun;
            const auto active = AtspiAXClient::activeApplication(2.0);
            ++walksEnded;
            return active ? std::optional(TargetApplication{active->pid, active->name}) : std::nullopt;
        });
        frontmost.setFallback([&] { return FallbackWorkspace::namesOf(workspace.frontmostApplicationKnown()); },
                              [] { return true; });
        workspace.setLookedUpHandler([&] { frontmost.fallbackChanged(); });

        // Asks start a walk and come back; one made while the walk waits out the stopped
        // application's time-out comes back before it ends.
        // (A wait bounded in real time: an ask that waited on the walk would take seconds a turn.)
        QVERIFY(processEventsUntil(
            [&] {
                (void)frontmost.frontmostApplicationNames();
                return walksBegun.load() > walksEnded.load();
            },
            20000));
        const int ended = walksEnded.load();
        (void)frontmost.frontmostApplicationNames();
        QCOMPARE(walksEnded.load(), ended);
        QCOMPARE(walksBegun.load(), ended + 1); // one walk at a time
        QTRY_COMPARE_WITH_TIMEOUT(walksEnded.load(), ended + 1, 20000);
    }
};

QTEST_GUILESS_MAIN(tst_AtspiHungApplication)
#include "tst_AtspiHungApplication.moc"
