/*
 * Drives the hotkey manager with fakes in place of the dictation controller, the Fn service, the
 * Escape and Space interceptor and the mouse monitor. Events enter by handleSourceEvent,
 * handleExternalKey or the Fn service's handler, pass the choice of the owning source and the
 * gesture state machine, and come out as toggles, cancels, notices and hints that the fake
 * controller counts. Two times are at work: an event carries its own time, which decides tap or
 * hold, while timers run on a manual clock that moves only when a test advances it. A Fixture
 * holds one manager with all it depends on, so each test starts fresh.
 */
#include "HotkeyFakes.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "input/ExternalKeyTriggers.h"
#include "input/HotkeyManager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;
using P = HotkeyGestureStateMachine::Physical;

namespace {

// Keeps the handlers the manager installs, so a test delivers Fn events and status changes by
// calling onEvent and onStatus itself. start, stop and retry only flip a flag.
class FakeFnService final : public FnHotkeyServing {
public:
    std::function<void(FnHotkeyInputEvent)> onEvent;
    std::function<void(FnHotkeyMonitoringStatus)> onStatus;
    bool running = false;
    // Counts how often the manager gives the system action back, which it must do when Fn is not
    // the chosen key.
    int releases = 0;
    void setEventHandler(std::function<void(FnHotkeyInputEvent)> h) override { onEvent = std::move(h); }
    void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> h) override { onStatus = std::move(h); }
    FnHotkeyMonitoringStatus status() const override { return {}; }
    bool isRunning() const override { return running; }
    bool systemActionIsReady() const override { return running; }
    void start() override { running = true; }
    void stop() override { running = false; }
    void retry() override { running = true; }
    void authorizeSystemAction() override {}
    void releaseSystemAction() override { ++releases; }
    void releaseForTermination() override { running = false; }
};

} // namespace

class tst_HotkeyManager : public QObject {
    Q_OBJECT

    struct Fixture {
        QTemporaryDir dir;
        AppDefaults defaults{dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Test")};
        ManualClock clock;
        FakeDictationController controller;
        FakeFnService fn;
        InertEscapeKeyInterceptor escape;
        InertMouseButtonMonitor mouse;
        // Declared last so that it is destroyed first: the manager is built on the objects above
        // and must not outlive them.
        std::unique_ptr<HotkeyManager> manager;

        explicit Fixture(std::function<void(AppDefaults &)> seed = {}, bool intercepting = true)
        {
            // Runs before the manager exists, because stored choices have to be in place when it
            // is constructed.
            if (seed)
                seed(defaults);
            HotkeyManager::Listeners listeners;
            listeners.fnHotkeyService = &fn;
            // Without this the listener keeps its default, which plays a session where no
            // interceptor can be had.
            if (intercepting)
                listeners.escapeInterceptor = &escape;
            listeners.mouseMonitor = &mouse;
            manager = std::make_unique<HotkeyManager>(controller, defaults, clock, true, listeners);
            settle();
        }
        // t is only the event's own time and does not move the clock. A test that needs a timer to
        // fire has to advance the clock as well.
        void key(bool down, double t)
        {
            manager->handleSourceEvent(down, HotkeySource::Key, t);
            settle();
        }
        void mouseButton(bool down, double t)
        {
            manager->handleSourceEvent(down, HotkeySource::Mouse, t);
            settle();
        }
    };

private Q_SLOTS:
    void storedChoices_data()
    {
        QTest::addColumn<QVariant>("storedKey");
        QTest::addColumn<QVariant>("storedButton");
        QTest::addColumn<HotkeyOption>("expectedKey");
        QTest::addColumn<qint64>("expectedButton"); // 0: none
        QTest::newRow("nothing stored") << QVariant() << QVariant() << HotkeyOption::RightControl << qint64(0);
        // An unknown key name falls back to the default key, and button 1 is turned down.
        QTest::newRow("unknown key") << QVariant(QStringLiteral("capsLock")) << QVariant(qint64(1)) << HotkeyOption::RightControl << qint64(0);
        // Button 32 is turned down like button 1, while the middle button, 2, in the next row is
        // kept.
        QTest::newRow("fn, button 32") << QVariant(QStringLiteral("fn")) << QVariant(qint64(32)) << HotkeyOption::Fn << qint64(0);
        QTest::newRow("right shift, middle") << QVariant(QStringLiteral("rightShift")) << QVariant(qint64(2)) << HotkeyOption::RightShift << qint64(2);
    }

    void storedChoices()
    {
        QFETCH(QVariant, storedKey);
        QFETCH(QVariant, storedButton);
        QFETCH(HotkeyOption, expectedKey);
        QFETCH(qint64, expectedButton);
        Fixture f([&](AppDefaults &d) {
            // An invalid QVariant means the setting is absent, which is not the same as storing an
            // empty one.
            if (storedKey.isValid())
                d.setValue(QLatin1String(HotkeyManager::selectedHotkeyKey), storedKey);
            if (storedButton.isValid())
                d.setValue(QLatin1String(HotkeyManager::mouseButtonKey), storedButton);
        });
        QCOMPARE(f.manager->selectedHotkey(), expectedKey);
        // The 0 stands for no button, so that both cases fit one integer column.
        QCOMPARE(f.manager->mouseButton().value_or(MouseButton{0}).number, expectedButton);
        // Fn not chosen: a lease left by an earlier run is given back at once.
        QCOMPARE(f.fn.releases, expectedKey == HotkeyOption::Fn ? 0 : 1);
        // Falling back to the default key must not write it to the settings: only a choice made
        // through the setter is stored.
        if (!storedKey.isValid())
            QVERIFY(!f.defaults.storedString(QLatin1String(HotkeyManager::selectedHotkeyKey), f.defaults.domain()));
        f.manager->setSelectedHotkey(HotkeyOption::LeftControl);
        QCOMPARE(f.defaults.storedString(QLatin1String(HotkeyManager::selectedHotkeyKey), f.defaults.domain()),
                 std::optional<QString>(QStringLiteral("leftControl")));
    }

    void holdToTalkAndTapForHandsFree()
    {
        Fixture f;
        f.key(true, 10.0);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Recording);
        // Held for 0.6 s, so the release toggles too: one toggle to start and one to stop.
        f.key(false, 10.6);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Idle);
        QCOMPARE(f.controller.toggles, 2);

        f.key(true, 20.0);
        // A tap of 0.2 s, whose release gives no toggle and leaves the recording on.
        f.key(false, 20.2);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Recording);
        QVERIFY(f.manager->gestureState().isHandsFreeMode);
        f.key(true, 22.0);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Idle);
        // The press at 22.0 already stopped the dictation, as toggle 4. Its release must not add a
        // fifth.
        f.key(false, 22.1);
        QCOMPARE(f.controller.toggles, 4);
        QCOMPARE(f.manager->gestureState().physical, P::Idle);
    }

    void oneSourceOwnsTheGesture()
    {
        Fixture f;
        f.key(true, 1.0);
        // The key owns the gesture from 1.0 on, so the mouse press and release inside that hold
        // must neither toggle nor end it.
        f.mouseButton(true, 1.1);
        f.mouseButton(false, 1.2);
        QCOMPARE(f.controller.toggles, 1);
        f.key(false, 2.0);
        QCOMPARE(f.controller.toggles, 2);
        // The release frees the ownership, and only then can the mouse start a gesture of its own.
        QVERIFY(!f.manager->sourceArbiter().owner);
        f.mouseButton(true, 3.0);
        QCOMPARE(f.controller.toggles, 3);
        f.key(false, 3.1); // a release from a source that never pressed
        QCOMPARE(f.manager->sourceArbiter().owner, std::optional(HotkeySource::Mouse));
    }

    // Counted from the toggle at 10.0. A press very soon after it gets no notice, one at 10.6
    // does.
    void busyPressesAskForTheNoticeOnlyAfterAPause_data()
    {
        QTest::addColumn<double>("delay");
        QTest::addColumn<int>("notices");
        QTest::newRow("0.3 s after the toggle") << 0.3 << 0;
        QTest::newRow("0.6 s after the toggle") << 0.6 << 1;
    }

    void busyPressesAskForTheNoticeOnlyAfterAPause()
    {
        QFETCH(double, delay);
        QFETCH(int, notices);
        Fixture f;
        f.key(true, 10.0);
        f.key(false, 10.1); // hands-free
        f.controller.setPhase(DictationPhase::Transcribing);
        settle();
        // Either way the press is swallowed: the toggle count stays at 1, and only the notice
        // differs between the rows.
        f.key(true, 10.0 + delay);
        QCOMPARE(f.controller.busyNotices, notices);
        QCOMPARE(f.controller.toggles, 1);
        f.key(false, 12.0);
        QCOMPARE(f.controller.toggles, 1);
    }

    void rejectedToggleIgnoresTheRestOfThePress()
    {
        Fixture f;
        f.controller.acceptToggles = false;
        // An error in the log, not a warning: the press was lost.
        QTest::ignoreMessage(QtCriticalMsg, "Hotkey action was rejected by the transcription controller");
        f.key(true, 1.0);
        QCOMPARE(f.manager->gestureState().physical, P::IgnoredUntilRelease);
        f.key(false, 2.0);
        // The one toggle is the refused attempt. The key was held for 1 s, which would normally
        // stop a dictation, but here none was started.
        QCOMPARE(f.controller.toggles, 1);
        QVERIFY(!f.manager->gestureState().isHandsFreeMode);
    }

    void eventsWaitForTheToggleInFlightAndResetDropsThem()
    {
        Fixture f;
        // The fake now keeps each toggle's completion callback instead of finishing at once, so
        // the test decides when a toggle ends.
        f.controller.deferToggles = true;
        f.key(true, 1.0);
        f.key(false, 2.0);
        QCOMPARE(f.controller.toggles, 1); // the release waits for the press's toggle
        // The slot is emptied before the callback is called, since finishing this toggle lets the
        // waiting release start the next one, which fills the slot again.
        auto done = std::exchange(f.controller.pendingToggleDone, {});
        done();
        settle();
        QCOMPARE(f.controller.toggles, 2);
        std::exchange(f.controller.pendingToggleDone, {})();
        settle();

        f.key(true, 5.0);
        f.key(false, 6.0);
        // The press at 5.0 is toggle 3 and still open, with the release at 6.0 waiting behind it.
        // The reset must drop that release, so that completing the toggle afterwards starts
        // nothing.
        f.manager->resetGesture();
        std::exchange(f.controller.pendingToggleDone, {})();
        settle();
        QCOMPARE(f.controller.toggles, 3); // the queued release never ran
        QVERIFY(!f.manager->sourceArbiter().owner);
    }

    void pressesDuringTheRunAfterAStopMeetTheBusyController_data()
    {
        QTest::addColumn<double>("releaseAt"); // the second press's release: a tap or a hold
        // The second press comes at 12.0, so these releases make it 0.2 s and 1.5 s long.
        QTest::newRow("tap") << 12.2;
        QTest::newRow("hold") << 13.5;
    }

    // The stop's toggle returns only when its run has ended; a press meanwhile is the busy
    // controller's (swallowed, with the notice), not a dictation that starts after the run.
    void pressesDuringTheRunAfterAStopMeetTheBusyController()
    {
        QFETCH(double, releaseAt);
        Fixture f;
        f.controller.stopPhase = DictationPhase::Transcribing;
        f.key(true, 10.0);
        // Switched on only after the first press, so that the start completes normally and just
        // the stop's toggle stays open.
        f.controller.deferToggles = true;
        f.key(false, 11.0); // held: the release stops, and the run goes on
        QCOMPARE(f.controller.currentPhase, DictationPhase::Transcribing);
        f.key(true, 12.0);
        // Unlike the release waiting behind a start in the test above, this press is not queued.
        // The notice must come while the stop's toggle is still open.
        QCOMPARE(f.controller.busyNotices, 1);
        f.key(false, releaseAt);
        QCOMPARE(f.controller.toggles, 2);

        f.controller.setPhase(DictationPhase::Idle); // the run ends, then its toggle returns
        std::exchange(f.controller.pendingToggleDone, {})();
        settle();
        // Had the press been held back, it would run now and start a dictation nobody asked for,
        // as toggle 3.
        QCOMPARE(f.controller.toggles, 2);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Idle);
        QCOMPARE(f.manager->gestureState().physical, P::Idle);
        QVERIFY(!f.manager->gestureState().isHandsFreeMode);
        QVERIFY(!f.manager->sourceArbiter().owner);
    }

    void keyTestCountsPresses()
    {
        Fixture f;
        f.controller.setPhase(DictationPhase::Recording);
        // Refused while recording: a key test takes the presses for itself, and the dictation
        // could then not be stopped with the key.
        QVERIFY(!f.manager->beginKeyTest());
        f.controller.setPhase(DictationPhase::Idle);
        QVERIFY(f.manager->beginKeyTest());
        f.mouseButton(true, 1.0);
        // Only the key is under test, so the mouse button does not count.
        QCOMPARE(f.manager->keyTest().pressCount(), 0);
        f.key(true, 2.0);
        QVERIFY(f.manager->keyTest().isPressed());
        f.key(false, 2.1);
        // This press is never released, so isPressed can be false at the end only because
        // endKeyTest clears it.
        f.key(true, 3.0);
        QCOMPARE(f.manager->keyTest().pressCount(), 2);
        // Two presses and no toggle: during a test the key does not dictate.
        QCOMPARE(f.controller.toggles, 0);
        f.manager->endKeyTest();
        QVERIFY(!f.manager->keyTest().isPressed());
    }

    // Three taps with 0.25 s between them. The first cannot be told from an ordinary tap and
    // starts a hands-free dictation, so the second has to take that back.
    void tripleTapTogglesMeetingNotes()
    {
        Fixture f;
        int meetingToggles = 0;
        f.manager->setTripleTapEnabled([] { return true; });
        f.manager->setOnTripleTap([&] { ++meetingToggles; });
        f.key(true, 0.00);
        f.key(false, 0.10);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Recording);
        f.key(true, 0.35);
        // The second press cancels the recording instead of stopping it with a toggle, so the
        // start remains the single toggle. The false differs from the true that Escape passes in
        // the test below.
        QCOMPARE(f.controller.cancels, QList<bool>{false});
        QCOMPARE(f.controller.currentPhase, DictationPhase::Idle);
        f.key(false, 0.45);
        f.key(true, 0.70);
        f.key(false, 0.80);
        QCOMPARE(meetingToggles, 1);
        QCOMPARE(f.controller.toggles, 1);
    }

    void escapeCancelsAndWidgetDragComesFirst()
    {
        Fixture f;
        f.controller.setPhase(DictationPhase::Recording);
        settle();
        QVERIFY(f.escape.isArmed);
        f.controller.setInsertion(true);
        // While text is being inserted Escape is left alone, although the phase is still
        // Recording.
        settle();
        QVERIFY(!f.escape.isArmed);
        f.controller.setInsertion(false);
        settle();
        int dragEnds = 0;
        f.manager->setOnEscapeDuringDrag([&] { ++dragEnds; });
        // Arming is kept per reason. Recording and the drag now both hold Escape, and the drag
        // gets the key first.
        f.manager->armEscape(true, HotkeyManager::EscapeArmReason::WidgetDrag);
        f.escape.onEscape();
        QCOMPARE(dragEnds, 1);
        QVERIFY(f.controller.cancels.isEmpty());
        // Dropping the drag leaves the recording's reason in force, so Escape stays armed and now
        // cancels the dictation.
        f.manager->armEscape(false, HotkeyManager::EscapeArmReason::WidgetDrag);
        QVERIFY(f.escape.isArmed);
        f.escape.onEscape();
        QCOMPARE(f.controller.cancels, QList<bool>{true});
        settle();
        QVERIFY(!f.escape.isArmed);
    }

    // While one of these keys is held, Space arrives together with its modifier, so the
    // interceptor must be told which modifier to expect. Some keys offer no lock.
    void spaceLocksAHeldDictation_data()
    {
        QTest::addColumn<HotkeyOption>("option");
        QTest::addColumn<bool>("available");
        QTest::addColumn<quint32>("modifiers");
        QTest::newRow("right shift") << HotkeyOption::RightShift << true << ModifierFlag::Shift;
        QTest::newRow("right alt") << HotkeyOption::RightOption << true << ModifierFlag::Option;
        QTest::newRow("right ctrl, the default") << HotkeyOption::RightControl << true << ModifierFlag::Control;
        // The 0 is never compared, because the test returns as soon as it has found no lock.
        QTest::newRow("left ctrl") << HotkeyOption::LeftControl << false << quint32(0);
        QTest::newRow("right super") << HotkeyOption::RightCommand << false << quint32(0);
    }

    void spaceLocksAHeldDictation()
    {
        QFETCH(HotkeyOption, option);
        QFETCH(bool, available);
        QFETCH(quint32, modifiers);
        Fixture f;
        QStringList sounds;
        f.manager->setPlaySystemSound([&](const QString &name) { sounds << name; });
        f.manager->setSelectedHotkey(option);
        f.key(true, 1.0);
        settle();
        QCOMPARE(f.escape.spaceLock.has_value(), available);
        if (!available)
            return;
        QCOMPARE(*f.escape.spaceLock, modifiers);
        // Space during the hold turns it into hands-free. The release at 5.0 comes after 4 s and
        // would otherwise stop the recording.
        f.escape.onSpaceLock();
        QVERIFY(f.manager->gestureState().isHandsFreeMode);
        QCOMPARE(sounds, QStringList{QStringLiteral("Morse")});
        f.key(false, 5.0);
        QCOMPARE(f.controller.currentPhase, DictationPhase::Recording);
        settle();
        QVERIFY(!f.escape.spaceLock); // not held any more
    }

    void mouseOwnerLocksWithPlainSpace()
    {
        Fixture f;
        f.mouseButton(true, 1.0);
        settle();
        // A mouse button adds no modifier, so Space is expected with mask 0. That is a lock on
        // plain Space, not the absence of a lock.
        QCOMPARE(f.escape.spaceLock, std::optional<quint32>(0));
    }

    void lockHintIsShownAtMostThreeTimes_data()
    {
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("after");
        // Two hints shown so far allow a third, which brings the counter to 3. From 3 on no task
        // is even scheduled.
        QTest::newRow("counter 2") << 2 << 3;
        QTest::newRow("counter 3") << 3 << 3;
    }

    void lockHintIsShownAtMostThreeTimes()
    {
        QFETCH(int, counter);
        QFETCH(int, after);
        Fixture f([&](AppDefaults &d) { d.setValue(QLatin1String(HotkeyManager::lockHintsKey), counter); });
        f.manager->setSelectedHotkey(HotkeyOption::RightShift);
        f.key(true, 1.0);
        settle();
        QCOMPARE(f.manager->hasLockHintTask(), counter <= 2);
        // The hint is due 15 s into the hold, and the counter goes up only when it is shown.
        f.clock.advance(std::chrono::seconds(15));
        settle();
        QCOMPARE(f.defaults.intValue(QLatin1String(HotkeyManager::lockHintsKey)), after);
    }

    // The hint promises that Space locks, which holds only while the interceptor sees the keys
    // (in a Wayland session, only while an X11 window has the focus). It asks at the 15 s mark,
    // whatever it said at the press; a hint not shown is not counted, and a later dictation may
    // show it. `seen` is the interceptor's answer at the mark of each dictation.
    void lockHintOnlyWhereSpaceIsSeen_data()
    {
        QTest::addColumn<QList<bool>>("seen");
        QTest::addColumn<QList<int>>("countAfter"); // the stored count after each dictation
        QTest::newRow("seen") << QList<bool>{true} << QList<int>{1};
        QTest::newRow("a Wayland-native window in front") << QList<bool>{false} << QList<int>{0};
        QTest::newRow("not seen, then seen") << QList<bool>{false, true} << QList<int>{0, 1};
        QTest::newRow("seen, then not seen") << QList<bool>{true, false} << QList<int>{1, 1};
    }
    void lockHintOnlyWhereSpaceIsSeen()
    {
        QFETCH(QList<bool>, seen);
        QFETCH(QList<int>, countAfter);
        Fixture f;
        f.manager->setSelectedHotkey(HotkeyOption::RightShift);
        double t = 1.0;
        for (int i = 0; i < seen.size(); ++i) {
            // The interceptor gives the opposite answer at the press, so a manager that asked then
            // and kept the result would fail each row.
            f.escape.seesKeys = !seen[i];
            f.key(true, t);
            // The task is scheduled even when the keys are not seen at the press, since that can
            // change before the mark.
            QVERIFY(f.manager->hasLockHintTask());
            f.escape.seesKeys = seen[i]; // the focus moved during the hold
            f.clock.advance(std::chrono::seconds(15));
            settle();
            QCOMPARE(f.controller.hintRequests, countAfter[i]);
            QCOMPARE(f.defaults.intValue(QLatin1String(HotkeyManager::lockHintsKey)), countAfter[i]);
            f.key(false, t + 16.0);
            f.controller.setPhase(DictationPhase::Idle);
            settle();
            // The next press comes 14 s after this release, far enough for the two dictations not
            // to run into each other.
            t += 30.0;
        }
    }

    // No interceptor at all (a Wayland session without XWayland): Space would only be typed.
    void lockHintNeedsAnInterceptor()
    {
        Fixture f({}, false);
        f.manager->setSelectedHotkey(HotkeyOption::RightShift);
        f.key(true, 1.0);
        f.clock.advance(std::chrono::seconds(15));
        settle();
        QCOMPARE(f.controller.hintRequests, 0);
        QCOMPARE(f.defaults.intValue(QLatin1String(HotkeyManager::lockHintsKey)), 0);
    }

    void releasingBeforeTheHintCancelsIt()
    {
        Fixture f;
        f.manager->setSelectedHotkey(HotkeyOption::RightShift);
        f.key(true, 1.0);
        // One second short of the mark. The further 2 s below pass it, so a task that was not
        // cancelled would show its hint then.
        f.clock.advance(std::chrono::seconds(14));
        f.key(false, 15.0);
        QVERIFY(!f.manager->hasLockHintTask());
        f.clock.advance(std::chrono::seconds(2));
        QCOMPARE(f.controller.hintRequests, 0);
    }

    // The hint promises the Space lock: a lock the interceptor could not take (another
    // application holds Space with the key's modifier) must not be offered. Each dictation asks
    // again; `answers` are the interceptor's answers to the first and the second dictation.
    void lockHintFollowsTheSpaceLockAnswer_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QList<int>>("hintsAfter"); // hints requested after each dictation
        QTest::newRow("given, given") << QList<bool>{true, true} << QList<int>{1, 2};
        QTest::newRow("refused, refused") << QList<bool>{false, false} << QList<int>{0, 0};
        QTest::newRow("refused, then given") << QList<bool>{false, true} << QList<int>{0, 1};
        // An answer holds for its own dictation only: the hint of the first remains counted, and
        // the refusal in the second adds none.
        QTest::newRow("given, then refused") << QList<bool>{true, false} << QList<int>{1, 1};
    }
    void lockHintFollowsTheSpaceLockAnswer()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(QList<int>, hintsAfter);
        Fixture f;
        double t = 1.0;
        for (int i = 0; i < answers.size(); ++i) {
            f.key(true, t);
            QVERIFY(f.escape.spaceLock);
            QVERIFY(f.escape.onSpaceLockAvailable);
            // Plays the interceptor's reply to the lock requested at the press. A hint task may
            // exist afterwards only if the reply was yes.
            f.escape.onSpaceLockAvailable(answers[i]);
            settle();
            QCOMPARE(f.manager->hasLockHintTask(), answers[i]);
            f.clock.advance(std::chrono::seconds(15));
            settle();
            QCOMPARE(f.controller.hintRequests, hintsAfter[i]);
            f.key(false, t + 16.0);
            f.controller.setPhase(DictationPhase::Idle);
            settle();
            t += 30.0;
        }
    }

    // A refusal that comes while the hint shows (the grab asked again and lost) takes it down.
    void refusedSpaceLockDismissesAShownHint()
    {
        Fixture f;
        f.key(true, 1.0);
        QVERIFY(f.escape.onSpaceLockAvailable);
        f.escape.onSpaceLockAvailable(true);
        f.clock.advance(std::chrono::seconds(15));
        settle();
        QCOMPARE(f.controller.hintRequests, 1);
        // Earlier steps may already have dismissed a hint, so only the difference is checked.
        const int dismissals = f.controller.hintDismissals;
        f.escape.onSpaceLockAvailable(false);
        settle();
        QCOMPARE(f.controller.hintDismissals, dismissals + 1);
    }

    // Presses and releases from a compositor binding, taken as they arrive: p press, r release,
    // w 1.5 s pass. The dictation ends where the key was let go, whatever order the two
    // processes of the binding pair reached us in.
    void externalKeyEndsTheGesture_data()
    {
        QTest::addColumn<QString>("events");
        QTest::addColumn<int>("toggles");
        QTest::addColumn<DictationPhase>("phase");
        QTest::newRow("held, then let go") << "pwr" << 2 << DictationPhase::Idle;
        QTest::newRow("brief press locks hands-free") << "pr" << 1 << DictationPhase::Recording;
        // The release finds no press to end, and the press after it must not wait for a release
        // that has already come. It counts as a tap: one toggle, recording, key not held.
        QTest::newRow("release overtook its press: hands-free, not held") << "rp" << 1 << DictationPhase::Recording;
        // The overtaken pair starts the dictation hands-free, and the ordinary tap 1.5 s later
        // stops it with toggle 2.
        QTest::newRow("overtaken tap, then a tap ends it") << "rpwpr" << 2 << DictationPhase::Idle;
    }
    void externalKeyEndsTheGesture()
    {
        QFETCH(QString, events);
        QFETCH(int, toggles);
        QFETCH(DictationPhase, phase);
        Fixture f;
        // Takes its times from the fixture's clock, so advancing that clock is what makes a press
        // long.
        ExternalKeyTriggers external(f.clock);
        external.setHandler(ExternalTrigger::Dictation,
                            [&](bool isDown, double time) { f.manager->handleExternalKey(isDown, time); });
        for (QChar e : events) {
            if (e == u'w')
                f.clock.advance(std::chrono::milliseconds(1500));
            else if (e == u'p')
                external.press(ExternalTrigger::Dictation, ExternalKeySource::CompositorBinding);
            else
                external.release(ExternalTrigger::Dictation, ExternalKeySource::CompositorBinding);
            // Each event is dealt with before the next one arrives, as when the two processes
            // reach the application one after the other.
            settle();
        }
        QCOMPARE(f.controller.toggles, toggles);
        QCOMPARE(f.controller.currentPhase, phase);
        // Whatever the order, no key may be left held and no source left as owner, or later
        // presses would be ignored.
        QVERIFY(!f.manager->gestureState().isKeyHeld());
        QVERIFY(!f.manager->sourceArbiter().owner);
    }

    void pausedApplicationGetsItsKeyBack()
    {
        Fixture f;
        FakePausedApps paused;
        paused.ids = {QStringLiteral("org.example.Game")};
        f.manager->bindPausedApps(&paused);
        paused.setFrontmost(QStringLiteral("org.example.Game"));
        settle();
        QVERIFY(f.manager->isPassingKeysThrough());
        // The mouse button goes back to the application as well, not just the key.
        QVERIFY(f.mouse.isSuspended);
        f.key(true, 1.0);
        f.key(false, 2.0);
        // A press and release 1 s apart would normally give two toggles; here both pass through.
        QCOMPARE(f.controller.toggles, 0);
        paused.setFrontmost(QStringLiteral("org.example.Editor"));
        settle();
        QVERIFY(!f.mouse.isSuspended);
        f.key(true, 3.0);
        QCOMPARE(f.controller.toggles, 1);
    }

    void fnChordGrace()
    {
        Fixture f([](AppDefaults &d) { d.setValue(QLatin1String(HotkeyManager::selectedHotkeyKey), QStringLiteral("fn")); });
        using K = FnHotkeyInputEvent::Kind;
        // Not active yet: dropped.
        f.fn.onEvent({K::KeyDown, 1.0});
        f.fn.onEvent({K::KeyUp, 1.04});
        settle();
        QCOMPARE(f.controller.toggles, 0);
        // From here on the manager takes Fn events; the pair before it must not have left anything
        // to act on.
        f.fn.onStatus(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));

        // A quick tap: press and release delivered at the release.
        f.fn.onEvent({K::KeyDown, 5.0});
        f.fn.onEvent({K::KeyUp, 5.04});
        settle();
        QCOMPARE(f.controller.toggles, 1);
        QVERIFY(f.manager->gestureState().isHandsFreeMode);

        // Fn used as a modifier within the grace interval: nothing.
        f.fn.onEvent({K::KeyDown, 7.0});
        f.fn.onEvent({K::Chord, 7.05});
        f.fn.onEvent({K::KeyUp, 7.3});
        settle();
        // The hands-free dictation from the tap is still running: using Fn as a modifier must not
        // stop it.
        QCOMPARE(f.controller.toggles, 1);

        // Held past the grace interval: the press is committed by the timer.
        f.fn.onEvent({K::KeyDown, 9.0});
        // The interval ends somewhere after 0.05 s, where the chord above still cancelled the
        // press, and no later than 0.08 s.
        f.clock.advance(std::chrono::milliseconds(80));
        settle();
        QCOMPARE(f.controller.toggles, 2);
        f.fn.onEvent({K::KeyUp, 9.2});
        settle();
        QCOMPARE(f.controller.toggles, 2); // that press stopped the hands-free dictation; its release does nothing
    }

    // What a chord does depends on when it comes: inside the grace interval Fn was a modifier;
    // after it, the press is a press (its own time, not the chord's) even before the timer ran.
    void fnChordTiming_data()
    {
        QTest::addColumn<double>("chordAfter");
        QTest::addColumn<int>("togglesAtChord");
        QTest::addColumn<int>("togglesAtRelease");
        // The release at 5.15 does nothing either, since the chord has already dropped the press.
        QTest::newRow("inside the grace: a modifier") << 0.05 << 0 << 0;
        // The chord commits the press at 5.0, and the release at 5.18 makes it a tap of 0.18 s, so
        // the toggle count stays at 1.
        QTest::newRow("past the grace, timer not run yet: the press") << 0.08 << 1 << 1;
        // The release at 5.7 ends a hold of 0.7 s counted from 5.0, which gives the second toggle.
        QTest::newRow("long after, timer not run yet: the press") << 0.6 << 1 << 2;
    }
    void fnChordTiming()
    {
        QFETCH(double, chordAfter);
        QFETCH(int, togglesAtChord);
        QFETCH(int, togglesAtRelease);
        Fixture f([](AppDefaults &d) { d.setValue(QLatin1String(HotkeyManager::selectedHotkeyKey), QStringLiteral("fn")); });
        using K = FnHotkeyInputEvent::Kind;
        f.clock.advance(std::chrono::milliseconds(200)); // past the listeners' start-up refresh
        settle();
        f.fn.onStatus(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));
        f.fn.onEvent({K::KeyDown, 5.0});
        // The event times move on but the clock stands still, so the grace timer cannot have run
        // when the chord arrives.
        f.fn.onEvent({K::Chord, 5.0 + chordAfter});
        settle();
        QCOMPARE(f.controller.toggles, togglesAtChord);
        if (togglesAtChord)
            QCOMPARE(f.manager->gestureState().pressTime, 5.0);
        // The grace timer finds nothing left to commit.
        f.clock.advance(std::chrono::milliseconds(100));
        settle();
        QCOMPARE(f.controller.toggles, togglesAtChord);
        f.fn.onEvent({K::KeyUp, 5.0 + chordAfter + 0.1});
        settle();
        QCOMPARE(f.controller.toggles, togglesAtRelease);
    }

    // A second key-down while a committed press still owes its release (a lost release, a
    // repeat) starts nothing: the release that comes ends the one gesture.
    void fnDownWhileCommittedIsDropped()
    {
        Fixture f([](AppDefaults &d) { d.setValue(QLatin1String(HotkeyManager::selectedHotkeyKey), QStringLiteral("fn")); });
        using K = FnHotkeyInputEvent::Kind;
        f.clock.advance(std::chrono::milliseconds(200)); // past the listeners' start-up refresh
        settle();
        f.fn.onStatus(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Active));
        f.fn.onEvent({K::KeyDown, 5.0});
        f.clock.advance(std::chrono::milliseconds(80));
        settle();
        QCOMPARE(f.controller.toggles, 1);
        f.fn.onEvent({K::KeyDown, 5.3});
        // Passes the grace interval once more: had the second key-down started a timer, it would
        // commit another press here.
        f.clock.advance(std::chrono::milliseconds(80));
        settle();
        QCOMPARE(f.controller.toggles, 1);
        // The press time stays that of the first key-down, so the hold is measured from 5.0 and
        // not from 5.3.
        QCOMPARE(f.manager->gestureState().pressTime, 5.0);
        f.fn.onEvent({K::KeyUp, 6.0});
        settle();
        QCOMPARE(f.controller.toggles, 2); // held a second: the release stops it
        QCOMPARE(f.manager->gestureState().physical, P::Idle);
    }
};

// The manager needs an event loop but no display, so the tests run without a graphical session.
QTEST_GUILESS_MAIN(tst_HotkeyManager)
#include "tst_HotkeyManager.moc"
