#include "meetings/detection/MeetingCallClosure.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/x11/ActiveWindow.h"

#include "CallAppSupport.h"
#include "core/Clock.h"

#include <QElapsedTimer>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

MeetingCandidate ringCentral(qint32 pid)
{
    return test::callCandidate(QStringLiteral("ringcentral"), MeetingCatalog::Service::RingCentral, pid);
}

} // namespace

// The call observation against a real application over AT-SPI: the stand-in call application's
// buttons must read as the call states through the role table, and its closed call window must
// be seen as gone.
class tst_MeetingCallObserver : public QObject {
    Q_OBJECT

    SystemClock clock{SystemClock::Kind::Monotonic};
    std::shared_ptr<ActiveWindow> windows;
    std::unique_ptr<MeetingCallObserver> observer;

    MeetingCallObservation observe(const MeetingCandidate &candidate)
    {
        // Generous for a loaded machine; the coordinator gives a pass one second.
        return QCoro::waitFor(observer->observe(candidate, AXReadBudget::within(clock, 5.0, 1.0f)));
    }

    // The application registers on the accessibility bus a moment after it shows its windows.
    MeetingCallObservation observeUntilKnown(const MeetingCandidate &candidate)
    {
        MeetingCallObservation o;
        for (QElapsedTimer t; !t.isValid() || t.elapsed() < 20000;) {
            if (!t.isValid())
                t.start();
            o = observe(candidate);
            if (o.state != MeetingCallState::Unknown)
                break;
            QTest::qWait(200);
        }
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY") || !AtspiAXClient::isAvailable())
            QFAIL("No display or accessibility bus: run the test under scripts/test-env");
        windows = std::shared_ptr<ActiveWindow>(ActiveWindow::open());
        QVERIFY(windows);
        auto owners = windows;
        observer = std::make_unique<MeetingCallObserver>(std::make_shared<AtspiAXClient>(QStringLiteral(".ax.meetings")), [owners] {
            QList<RunningApplication> running;
            for (const auto &w : owners->clientWindows())
                if (w.pid)
                    running << RunningApplication{w.applicationId, *w.pid};
            return running;
        });
    }

    void active_call_then_closed_window()
    {
        auto app = test::CallApp::start({QStringLiteral("--no-audio")});
        QVERIFY(app.running());
        const MeetingCallObservation seen = observeUntilKnown(ringCentral(app.pid()));
        QCOMPARE(callStateName(seen.state), QStringLiteral("active"));
        QVERIFY(seen.isComplete);
        QVERIFY(seen.candidate.confirmedActive);
        QCOMPARE(seen.mainPID, app.pid());
        QVERIFY(seen.candidate.surface && seen.candidate.surface->complete);
        QCOMPARE(seen.candidate.surface->windows.size(), 2); // home and call

        // The same call observed again, by its remembered context.
        const MeetingCandidate recorded = seen.candidate;
        QCOMPARE(observe(recorded).contextID, seen.contextID);

        QVERIFY(app.command("close-call"));
        MeetingCallClosure closure;
        QElapsedTimer sinceFirstMissing;
        bool ended = false;
        for (QElapsedTimer t; !ended && (!t.isValid() || t.elapsed() < 20000);) {
            if (!t.isValid())
                t.start();
            const MeetingCallObservation o = observe(recorded);
            if (o.surfaceMissing && !sinceFirstMissing.isValid())
                sinceFirstMissing.start();
            ended = closure.update(o, std::chrono::duration<double>(clock.now()).count());
            if (!ended)
                QTest::qWait(250);
        }
        QVERIFY2(ended, "the closed call window was never reported gone");
        QVERIFY(sinceFirstMissing.elapsed() >= 1000);
    }

    void pre_join_screen()
    {
        auto app = test::CallApp::start({QStringLiteral("--no-audio"), QStringLiteral("--variant"), QStringLiteral("notJoined")});
        QVERIFY(app.running());
        const MeetingCallObservation seen = observeUntilKnown(ringCentral(app.pid()));
        QCOMPARE(callStateName(seen.state), QStringLiteral("notJoined"));
        QVERIFY(!seen.candidate.confirmedActive);
    }
};

QTEST_MAIN(tst_MeetingCallObserver)
#include "tst_MeetingCallObserver.moc"
