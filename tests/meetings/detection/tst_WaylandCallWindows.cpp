// A call application that is a Wayland client, under the headless sway of scripts/test-env
// (QUILLHAVEN_TEST_WAYLAND=sway): its windows are on no X11 list, so detection finds its process
// through the accessibility bus and reads its call window there.
#include "meetings/detection/CallWindowOwners.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/x11/ActiveWindow.h"

#include "CallAppSupport.h"
#include "core/Clock.h"
#include "testenv/TestEnvRelaunch.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

// The test works in two stages: it waits until the application's process is found, then lets a
// MeetingCallObserver read the call window of that process. Both stages poll, because a freshly
// started client shows up on the accessibility bus only after a while.
class tst_WaylandCallWindows : public QObject {
    Q_OBJECT

    SystemClock clock{SystemClock::Kind::Monotonic};
    // Null until initTestCase() opens it. x11Owners() then gives an empty list.
    std::shared_ptr<ActiveWindow> windows;

    // Windows without a process id are left out, since an owner is matched by its pid further
    // down.
    QList<RunningApplication> x11Owners() const
    {
        QList<RunningApplication> owners;
        if (windows)
            for (const auto &w : windows->clientWindows())
                if (w.pid)
                    owners << RunningApplication{w.applicationId, *w.pid};
        return owners;
    }
    // Both lists are read again on each call, so a window that appeared since the last call is
    // found.
    QList<RunningApplication> owners() const
    {
        QList<AccessibleWindowOwner> accessible;
        // The callback answers 1.0 each time and so never returns an empty optional.
        for (const auto &app : AtspiAXClient::applicationsWithWindows([] { return std::optional(1.0); }))
            accessible << AccessibleWindowOwner{app.pid, app.name, {}};
        return callWindowOwners(x11Owners(), accessible);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") && !qEnvironmentVariableIsEmpty("SWAYSOCK"),
                 "no sway compositor: run under QUILLHAVEN_TEST_WAYLAND=sway scripts/test-env");
        QVERIFY2(AtspiAXClient::isAvailable(), "no accessibility bus");
        // XWayland's window list, which must not know the call application.
        windows = std::shared_ptr<ActiveWindow>(ActiveWindow::open());
        // Without an open display x11Owners() would be empty, and the later check that the
        // application has no X11 window would pass without proving anything.
        QVERIFY2(windows, "XWayland's display cannot be opened");
    }

    void waylandCallWindowIsRead()
    {
        // Only the call application is a Wayland client; this process never opens a window.
        qputenv("QT_QPA_PLATFORM", "wayland");
        // A child process gets its environment when it starts, so the platform has to be set
        // before this line and can be dropped right after it.
        auto app = test::CallApp::start({QStringLiteral("--no-audio")});
        qunsetenv("QT_QPA_PLATFORM");
        QVERIFY(app.running());
        const RunningApplication expected{QStringLiteral("ringcentral"), app.pid()};
        QList<RunningApplication> seen;
        // The timer is invalid on the first pass, so the body runs at least once. After that it is
        // tried about every 200 ms for up to 20 s, and qWait() keeps the event loop running in
        // between.
        for (QElapsedTimer t; !t.isValid() || t.elapsed() < 20000; QTest::qWait(200)) {
            if (!t.isValid())
                t.start();
            if ((seen = owners()).contains(expected))
                break;
        }
        QVERIFY2(seen.contains(expected), "the call application's process was not found on the accessibility bus");
        // Checked only after the process was found, so an empty answer cannot come from an
        // application that has not started yet.
        for (const RunningApplication &owner : x11Owners())
            QVERIFY2(owner.pid != app.pid(), "the call application has an X11 window: it is not a Wayland client here");

        MeetingCallObserver observer(std::make_shared<AtspiAXClient>(QStringLiteral(".ax.meetings")), [this] { return owners(); });
        // Filled in by hand: the application runs with --no-audio, so the running input is simply
        // stated here.
        MeetingCandidate candidate;
        candidate.bundleID = expected.bundleID;
        candidate.kind = MeetingCatalog::Kind::Conferencing;
        candidate.service = MeetingCatalog::Service::RingCentral;
        candidate.mainPID = app.pid();
        candidate.isRunningInput = true;
        candidate.episode = 1;
        MeetingCallObservation observation;
        for (QElapsedTimer t; !t.isValid() || t.elapsed() < 20000; QTest::qWait(200)) {
            if (!t.isValid())
                t.start();
            // The budget is made anew for each attempt, so a slow read does not take time from the
            // next one.
            observation = QCoro::waitFor(observer.observe(candidate, AXReadBudget::within(clock, 5.0, 1.0f)));
            // Only Unknown is tried again. Any other state ends the loop, so a wrong one fails at
            // the comparison at once and not after 20 s.
            if (observation.state != MeetingCallState::Unknown)
                break;
        }
        QCOMPARE(callStateName(observation.state), QStringLiteral("active"));
        QCOMPARE(observation.mainPID, app.pid());
    }
};

// Outside sway the test hands itself to a run of scripts/test-env with its own compositor.
int main(int argc, char *argv[])
{
    // Both variables have to be empty. If QUILLHAVEN_TEST_WAYLAND is set but no compositor came
    // up, the test goes on and initTestCase() reports it, where another relaunch could repeat
    // without end.
    if (qEnvironmentVariableIsEmpty("SWAYSOCK") && qEnvironmentVariableIsEmpty("QUILLHAVEN_TEST_WAYLAND"))
        return qh::test::relaunchInTestEnv("sway", "tst_WaylandCallWindows", argc, argv);
    QCoreApplication app(argc, argv);
    tst_WaylandCallWindows test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_WaylandCallWindows.moc"
