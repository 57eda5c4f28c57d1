/*
 * Drives an FnHotkeyCoordinator through a fake tap, a fake system action, a scripted verifier and
 * a hand-moved clock, and checks the status it settles on. The path followed is the lease on the
 * system setting, its read-back, then the start of the tap, and later the rechecks, wakes and
 * failures that can pause it. A test plays the tap's part by calling the handlers that FakeTap has
 * stored, and plays the setting's part by changing the verifier's script. Expected log lines have
 * to be announced before the step that writes them, because QTest fails a test whose ignored
 * message never arrives.
 */
#include "FnCoordinatorFakes.h"
#include "HotkeyFakes.h"

#include "core/Clock.h"
#include "input/FnHotkeyCoordinator.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using Status = FnHotkeyMonitoringStatus;
using Kind = FnHotkeyMonitoringStatus::Kind;
using Value = FnSystemActionPreferenceValue;
using Read = FnSystemSettingFreshRead;
using Outcome = FnSystemActionOutcome;

// The test tables below carry these two types as columns, which go through QVariant. The macro has
// to stand at global scope, so it comes before the unnamed namespace.
Q_DECLARE_METATYPE(qh::FnSystemActionOutcome)
Q_DECLARE_METATYPE(qh::FnHotkeyMonitoringStatus)

namespace {

// Stands in for the event tap by keeping the coordinator's handlers so that a test can call them.
// Starting it reports nothing by itself: the coordinator stays at Installing until the test sends
// Active through onStatus.
class FakeTap final : public FnHotkeyEventTapServing {
public:
    std::function<void(FnHotkeyInputEvent)> onEvent;
    std::function<void(Status)> onStatus;
    int starts = 0;
    int stops = 0;
    bool running = false;
    void setEventHandler(std::function<void(FnHotkeyInputEvent)> h) override { onEvent = std::move(h); }
    void setStatusHandler(std::function<void(Status)> h) override { onStatus = std::move(h); }
    void start() override { ++starts; running = true; }
    void stop() override { ++stops; running = false; }
    // Not counted in starts, so the start counts below cover calls of start() alone.
    void retry() override { running = true; }
};

} // namespace

class tst_FnHotkeyCoordinator : public QObject {
    Q_OBJECT

    struct Fixture {
        ManualClock clock;
        FakeTap tap;
        FakeSystemAction action;
        ScriptedVerifier verifier;
        QList<Status> statuses;
        QList<FnHotkeyInputEvent> events;
        // Declared last so that it is destroyed first, while the clock and the fakes it was given
        // still exist.
        std::unique_ptr<FnHotkeyCoordinator> coordinator;

        // Without a verifier the coordinator gets a null pointer and start() leads straight to
        // Installing, which suits tests that are not about the read-back.
        explicit Fixture(bool withVerifier = true)
        {
            coordinator = std::make_unique<FnHotkeyCoordinator>(tap, action, withVerifier ? &verifier : nullptr,
                                                                 FnSettingVerificationTiming{},
                                                                 [] { return FnEventPermissions{true, true}; }, clock);
            coordinator->setStatusHandler([this](Status s) { statuses << s; });
            coordinator->setEventHandler([this](FnHotkeyInputEvent e) { events << e; });
        }
        void advance(int ms)
        {
            // The clock moves first and the work it made due is then settled. That is why
            // advance(0) is useful: no time passes, but a read that was just requested gets done
            // before it is counted.
            clock.advance(std::chrono::milliseconds(ms));
            settle();
        }
        // Starts with every read-back answering `read`, through all five read-backs, expecting
        // `verdict` logged at their end.
        void startThroughTheReadBacks(const Read &read, const char *verdict)
        {
            verifier.script = {read};
            QTest::ignoreMessage(QtCriticalMsg, verdict);
            coordinator->start();
            // One step for each read-back delay. Together they make 3850 ms, which the verdict
            // line reports as the range >=3000.
            for (int ms : {100, 250, 500, 1000, 2000})
                advance(ms);
        }
    };

private Q_SLOTS:
    void readBackConfirmsTheLeaseOnTheThirdAttempt()
    {
        Fixture f;
        // The first two answers are not the wanted 0 and the third is. The reads fall at 100, 350
        // and 850 ms, hence attempts=3 and the range 250-1000 in the log line.
        f.verifier.script = {Read::of(Value::absent()), Read::of(Value::absent()), Read::of(Value::integer(0))};
        QTest::ignoreMessage(QtInfoMsg, "Fn setting verification result=persisted attempts=3 ms=250-1000");
        f.coordinator->start();
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Preparing));
        f.advance(100);
        f.advance(250);
        // The tap must stay untouched until a read has shown 0, so two unconfirmed reads leave the
        // count at zero.
        QCOMPARE(f.tap.starts, 0);
        f.advance(500);
        QCOMPARE(f.action.verified, 1);
        QCOMPARE(f.tap.starts, 1);
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Installing));
        f.tap.onStatus(Status::of(Kind::Active));
        // Comparing the whole list also catches a status that is reported twice or out of order,
        // which the single comparisons above would miss.
        QCOMPARE(f.statuses, (QList<Status>{Status::of(Kind::Preparing), Status::of(Kind::Installing), Status::of(Kind::Active)}));
    }

    // A setting that can be read but stays absent is logged as not_saved, yet it ends in the same
    // failed status as an unreadable one. The lease is abandoned once and the tap never starts.
    void readBackThatNeverShowsZeroPausesFn()
    {
        Fixture f;
        f.startThroughTheReadBacks(Read::of(Value::absent()), "Fn setting verification result=not_saved attempts=5 ms=>=3000");
        QCOMPARE(f.verifier.reads, 5);
        QCOMPARE(f.action.abandoned, 1);
        QCOMPARE(f.tap.starts, 0);
        QCOMPARE(f.coordinator->status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
        // Recovery reads again 30 s later and prepares once the setting is readable.
        f.verifier.script = {Read::of(Value::integer(0))};
        // With no verification needed, the new lease skips the read-back, so the status is already
        // Installing after this one step instead of Preparing.
        f.action.needsVerification = false;
        f.advance(30'000);
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Installing));
    }

    // A read-back that never gets the setting at all is an error of its own kind; so is a
    // timing that leaves no attempt to make.
    void unreadableReadBackIsAnError()
    {
        Fixture f;
        f.startThroughTheReadBacks(Read::unreadable(), "Fn setting verification result=unreadable attempts=5 ms=>=3000");
        QCOMPARE(f.verifier.reads, 5);
        QCOMPARE(f.coordinator->status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));

        // Built by hand because Fixture always passes the default timing.
        ManualClock clock;
        FakeTap tap;
        FakeSystemAction action;
        ScriptedVerifier verifier;
        FnSettingVerificationTiming noAttempts;
        // With no delays there is nothing to wait for: start() itself ends in the failure, with no
        // read made and the clock never moved.
        noAttempts.leaseVerificationDelays.clear();
        FnHotkeyCoordinator coordinator(tap, action, &verifier, noAttempts, [] { return FnEventPermissions{true, true}; }, clock);
        QTest::ignoreMessage(QtCriticalMsg, "Fn setting verification result=unreadable attempts=0 ms=<250");
        coordinator.start();
        QCOMPARE(verifier.reads, 0);
        QCOMPARE(action.abandoned, 1);
        QCOMPARE(coordinator.status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
    }

    // While the setting stays unreadable, recovery reads it every 30 s for ten minutes and every
    // 5 minutes after that; a wake does not wait for the next of those reads.
    void recoveryReadsFastThenSlowAndAWakeCutsItShort()
    {
        Fixture f;
        f.startThroughTheReadBacks(Read::unreadable(), "Fn setting verification result=unreadable attempts=5 ms=>=3000");
        QCOMPARE(f.coordinator->status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
        const int afterReadBack = f.verifier.reads;
        // Twenty steps of 30 s make the ten minutes of fast reading, one read per step.
        for (int i = 0; i < 20; ++i)
            f.advance(30'000);
        QCOMPARE(f.verifier.reads, afterReadBack + 20);
        // The first slow read is due 300 s after the last fast one: at 299 s the count is
        // unchanged, and one second more adds a read.
        f.advance(299'000);
        QCOMPARE(f.verifier.reads, afterReadBack + 20);
        f.advance(1000);
        QCOMPARE(f.verifier.reads, afterReadBack + 21);

        // Readable again just after a wake: 3 s later the lease is taken and read back.
        f.verifier.script = {Read::of(Value::integer(0))};
        f.coordinator->handleWake();
        f.advance(3000);
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Preparing));
        // The first read-back comes 100 ms after the lease is taken and answers 0, so a single
        // attempt is enough here.
        f.advance(100);
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Installing));
        QCOMPARE(f.tap.starts, 1);
    }

    // The wake's check comes 3 s later and acts only while Fn is still wanted: leaving Fn
    // meanwhile, with the setting still unreadable so that giving it back failed, takes nothing
    // up again.
    void wakeCheckAfterFnWasLeftDoesNothing()
    {
        Fixture f;
        f.startThroughTheReadBacks(Read::unreadable(), "Fn setting verification result=unreadable attempts=5 ms=>=3000");
        f.coordinator->handleWake();
        // Because giving the setting back fails, stop() ends in the failed status and not in
        // Inactive. That is the same status recovery starts from, so the status alone cannot tell
        // whether Fn is still wanted.
        f.action.restoreOutcome = Outcome::failed(FnHotkeyFailureReason::SystemSettingsUnavailable);
        f.coordinator->stop();
        QCOMPARE(f.coordinator->status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
        const int reads = f.verifier.reads;
        // The setting now reads 0, so a check that still ran would find what it needs to take Fn
        // up again. An unchanged read count therefore shows that neither the wake check at 3 s nor
        // the 30 s recovery read took place.
        f.verifier.script = {Read::of(Value::integer(0))};
        f.advance(3000);
        f.advance(30'000);
        QVERIFY(!f.coordinator->isRunning());
        QCOMPARE(f.verifier.reads, reads);
        QCOMPARE(f.tap.starts, 0);
        QCOMPARE(f.coordinator->status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
    }

    // A recheck that finds a wrong value is followed by a second read 3 s later, and Fn is paused
    // only if that one is wrong too.
    void aSingleBadRecheckIsNotEnough()
    {
        Fixture g;
        g.action.needsVerification = false;
        g.coordinator->start();
        g.tap.onStatus(Status::of(Kind::Active));
        // The recheck at 300 s sees 2 and the one 3 s later sees 0, so the status stays Active.
        // The next script holds only 2, so both reads disagree and the tap is stopped.
        g.verifier.script = {Read::of(Value::integer(2)), Read::of(Value::integer(0))};
        g.advance(300'000);
        g.advance(3000);
        QCOMPARE(g.coordinator->status(), Status::of(Kind::Active));
        g.verifier.script = {Read::of(Value::integer(2))};
        QTest::ignoreMessage(QtCriticalMsg, "Fn setting check failed (changed); pausing Fn");
        g.advance(300'000);
        g.advance(3000);
        QCOMPARE(g.coordinator->status(), Status::failed(FnHotkeyFailureReason::SystemSettingsUnavailable));
        QVERIFY(!g.tap.running);
    }

    // While Fn is in use the setting is read again after a key-up only when the last read is a
    // minute old, and on activation only when it is half a minute old; a burst of triggers
    // starts one read.
    void keyUpsAndActivationReadTheSettingOnlyWhenStale()
    {
        Fixture f;
        f.coordinator->start();
        f.advance(100); // the read-back confirms the lease
        f.tap.onStatus(Status::of(Kind::Active));
        QCOMPARE(f.verifier.reads, 1);
        const auto keyUp = [&f](double at) {
            f.tap.onEvent({FnHotkeyInputEvent::Kind::KeyDown, at});
            f.tap.onEvent({FnHotkeyInputEvent::Kind::KeyUp, at});
        };
        // The last read was at 0.1 s. At 59.1 s it is 59 s old and a key-up starts nothing; at
        // 60.2 s it is 60.1 s old, and three key-ups in a row start one read between them.
        f.advance(59'000);
        keyUp(59);
        f.advance(0);
        QCOMPARE(f.verifier.reads, 1);
        f.advance(1'100);
        for (double at : {60.2, 60.3, 60.4})
            keyUp(at);
        f.advance(0);
        QCOMPARE(f.verifier.reads, 2);
        QCOMPARE(f.events.size(), 8); // every event still reaches the owner

        // Counted from the read at 60.2 s: 29 s is too fresh for activation to read again, while
        // 30.1 s is old enough, and the two activations share one read.
        f.advance(29'000);
        f.coordinator->handleApplicationActivated();
        f.advance(0);
        QCOMPARE(f.verifier.reads, 2);
        f.advance(1'100);
        f.coordinator->handleApplicationActivated();
        f.coordinator->handleApplicationActivated();
        f.advance(0);
        QCOMPARE(f.verifier.reads, 3);
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Active));
    }

    // A conflict is sticky: retry() leaves it in place, and it takes a stop() followed by a
    // start() to acquire the setting again.
    void externalChangePausesUntilRestarted()
    {
        Fixture f(false);
        f.coordinator->start();
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Installing));
        f.tap.onStatus(Status::of(Kind::Active));
        f.action.externalChange();
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Conflict));
        QVERIFY(!f.tap.running);
        f.coordinator->retry();
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Conflict));
        f.coordinator->stop();
        f.coordinator->start();
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Installing));
    }

    void stopDuringReadBackNeverActivates()
    {
        Fixture f;
        f.coordinator->start();
        f.coordinator->stop();
        // Longer than the 3850 ms of all five read-back delays, so a read-back that outlived
        // stop() would show up here.
        f.advance(5000);
        QCOMPARE(f.tap.starts, 0);
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Inactive));
        // The lease was not confirmed yet, but it is still given back, exactly once.
        QCOMPARE(f.action.restores, 1);
    }

    void eventsPassOnlyWhileTheTapIsActive()
    {
        Fixture f(false);
        f.coordinator->start();
        f.tap.onEvent({FnHotkeyInputEvent::Kind::KeyDown, 1.0});
        QVERIFY(f.events.isEmpty());
        f.tap.onStatus(Status::of(Kind::Active));
        f.tap.onEvent({FnHotkeyInputEvent::Kind::KeyDown, 2.0});
        // Exactly one event: the key down sent during Installing was dropped, not held back for
        // delivery after activation.
        QCOMPARE(f.events.size(), 1);
        // Inactive from the tap while the coordinator is running means the listener was lost, so
        // it is shown as Recovering and events are blocked again.
        f.tap.onStatus(Status::of(Kind::Inactive));
        QCOMPARE(f.coordinator->status(), Status::of(Kind::Recovering));
        f.tap.onEvent({FnHotkeyInputEvent::Kind::KeyUp, 3.0});
        QCOMPARE(f.events.size(), 1);
        QTest::ignoreMessage(QtCriticalMsg, "Event-tap layer emitted an invalid coordinator-only status");
        // Conflict is for the coordinator to decide. Coming from the tap it is logged and turned
        // into an event-tap failure instead of being passed on.
        f.tap.onStatus(Status::of(Kind::Conflict));
        QCOMPARE(f.coordinator->status(), Status::failed(FnHotkeyFailureReason::EventTapUnavailable));
    }

    void consentAndFailuresHaltTheTap_data()
    {
        QTest::addColumn<Outcome>("outcome");
        QTest::addColumn<Status>("status");
        QTest::newRow("consent") << Outcome::of(Outcome::Kind::ConsentRequired) << Status::of(Kind::SystemActionRequired);
        QTest::newRow("external") << Outcome::of(Outcome::Kind::ExternalChangePreserved) << Status::of(Kind::Conflict);
        QTest::newRow("journal") << Outcome::failed(FnHotkeyFailureReason::JournalUnavailable)
                                 << Status::failed(FnHotkeyFailureReason::JournalUnavailable);
    }

    // When acquiring fails, start() ends at once in the matching status: the comparison follows
    // without any move of the clock, and the tap is not started.
    void consentAndFailuresHaltTheTap()
    {
        QFETCH(Outcome, outcome);
        QFETCH(Status, status);
        Fixture f;
        f.action.acquireOutcome = outcome;
        f.coordinator->start();
        QCOMPARE(f.coordinator->status(), status);
        QCOMPARE(f.tap.starts, 0);
    }
};


// Supplies main() with a QCoreApplication, so Qt's event handling works without a display. The moc
// file has to be included after it because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_FnHotkeyCoordinator)
#include "tst_FnHotkeyCoordinator.moc"
