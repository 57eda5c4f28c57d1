/*
 * Drives a DictationActivity through a fake controller and fake hotkeys, and checks the phase,
 * feedback, notice and hotkey state it reports. Time comes from a ManualClock that moves only when
 * a test calls advance, so the hold of a processing phase is checked to the millisecond without
 * sleeping. Tests bind before they publish, because an activity that is not yet bound has no link
 * to the fake's signals. Spies are created late on purpose, so that they count only the changes
 * under test.
 */
#include "shell/DictationActivity.h"
#include "core/Clock.h"

#include <QLoggingCategory>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

// The getters answer from public fields, so a test can also set a state without a signal, as
// unchangedNoticeSignalsNothing does before it binds.
class FakeController final : public DictationStatePublisher {
public:
    DictationPhase phaseValue = DictationPhase::Idle;
    DeliveryState delivery;
    std::optional<RecordingNotice> recording;
    std::optional<NoticeTimeline> timeline;

    DictationPhase phase() const override { return phaseValue; }
    DeliveryState deliveryState() const override { return delivery; }
    std::optional<RecordingNotice> recordingNotice() const override { return recording; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return timeline; }

    // Stores before emitting, so a slot that reads phase() back during the signal sees the new
    // value. It emits for an unchanged phase too, which the repeated idle and the marking tests
    // rely on.
    void publishPhase(DictationPhase p)
    {
        phaseValue = p;
        Q_EMIT phasePublished(p);
    }
    void publishDelivery(DeliveryState d)
    {
        delivery = d;
        Q_EMIT deliveryStatePublished(d);
    }
};

// The getter keeps saying pressed even after a gesture signal says released, so
// hotkeyHeldFollowsGesture passes only if the activity goes by the signal's value.
class FakeHotkeys final : public HotkeyGesturePublisher {
public:
    bool isDictationKeyPressed() const override { return true; }
};

} // namespace

class tst_DictationActivity : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void processingPhaseSettlesAfterDelay()
    {
        ManualClock clock;
        FakeController controller;
        DictationActivity activity(clock);
        activity.bind(&controller);
        controller.publishPhase(DictationPhase::Transcribing);
        controller.publishPhase(DictationPhase::Idle);
        QCOMPARE(activity.phase(), DictationPhase::Transcribing);
        // The hold lasts 400 ms with the end included: at 399 the old phase still shows, and the
        // next millisecond settles it.
        clock.advance(399ms);
        QCOMPARE(activity.phase(), DictationPhase::Transcribing);
        clock.advance(1ms);
        QCOMPARE(activity.phase(), DictationPhase::Idle);
    }

    // A second idle while the processing phase is held starts the hold over: the phase stays
    // 0.4 s from that idle, not from the first one.
    void repeatedIdleRestartsTheHold()
    {
        ManualClock clock;
        FakeController controller;
        DictationActivity activity(clock);
        activity.bind(&controller);
        controller.publishPhase(DictationPhase::Transcribing);
        controller.publishPhase(DictationPhase::Idle);
        clock.advance(300ms);
        controller.publishPhase(DictationPhase::Idle);
        QSignalSpy phaseSpy(&activity, &DictationActivity::phaseChanged);
        // The second idle came at 300 ms, so this reaches 699 ms, well past the 400 at which the
        // first hold would have ended. The phase changes at 700.
        clock.advance(399ms);
        QCOMPARE(activity.phase(), DictationPhase::Transcribing);
        QCOMPARE(phaseSpy.count(), 0);
        clock.advance(1ms);
        QCOMPARE(activity.phase(), DictationPhase::Idle);
        // Gives a timer left over from either hold time to fire; the count of one shows that the
        // phase settled only once.
        clock.advance(1s);
        QCOMPARE(phaseSpy.count(), 1);
    }

    // Every phase the controller publishes is marked for the performance tools, an unchanged
    // one too, and so is the current phase taken at binding.
    void publishedPhasesAreMarked()
    {
        ManualClock clock;
        FakeController controller;
        DictationActivity activity(clock);
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.core.signposts.debug=true"));
        // One message for the Idle taken at binding and two for the Recording phases. The test
        // fails if fewer arrive, and the rule has to be on before bind for the first to be heard.
        for (int i = 0; i < 3; ++i)
            QTest::ignoreMessage(QtDebugMsg, "event name=\"Dictation phase\"");
        activity.bind(&controller);
        controller.publishPhase(DictationPhase::Recording);
        controller.publishPhase(DictationPhase::Recording);
        // Filter rules apply to the whole process, so they are reset before the next test runs.
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(activity.phase(), DictationPhase::Recording);
    }

    void deliveryEndsHoldAtOnce()
    {
        ManualClock clock;
        FakeController controller;
        DictationActivity activity(clock);
        activity.bind(&controller);
        controller.publishPhase(DictationPhase::Enhancing);
        controller.publishPhase(DictationPhase::Idle);
        clock.advance(100ms);
        QSignalSpy phaseSpy(&activity, &DictationActivity::phaseChanged);
        // Comes 100 ms into the 400 ms hold, so Idle on the next line can only be due to the
        // delivery.
        controller.publishDelivery(DeliveryState::inserting());
        QCOMPARE(activity.phase(), DictationPhase::Idle);
        clock.advance(1s); // the cancelled hold changes nothing later
        QCOMPARE(phaseSpy.count(), 1);
    }

    void noHoldWhen_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<bool>("feedbackShowing");
        QTest::newRow("recording goes idle") << int(DictationPhase::Recording) << false;
        // Enhancing is held in deliveryEndsHoldAtOnce; here the feedback already on show is what
        // prevents it.
        QTest::newRow("feedback already showing") << int(DictationPhase::Enhancing) << true;
    }

    void noHoldWhen()
    {
        QFETCH(int, from);
        QFETCH(bool, feedbackShowing);
        ManualClock clock;
        FakeController controller;
        DictationActivity activity(clock);
        activity.bind(&controller);
        if (feedbackShowing)
            controller.publishDelivery(DeliveryState::showing({InsertionFeedback::Kind::Inserted, {}}));
        controller.publishPhase(DictationPhase(from));
        controller.publishPhase(DictationPhase::Idle);
        QCOMPARE(activity.phase(), DictationPhase::Idle);
        // With the phase idle in both rows, the feedback alone keeps dictation active.
        QCOMPARE(activity.isDictationActive(), feedbackShowing);
    }

    void feedbackSerialCountsRepeats()
    {
        ManualClock clock;
        FakeController controller;
        DictationActivity activity(clock);
        activity.bind(&controller);
        QSignalSpy deliverySpy(&activity, &DictationActivity::deliveryStateChanged);
        const auto card = DeliveryState::showing({InsertionFeedback::Kind::NoSpeech, {}});
        controller.publishDelivery(card);
        controller.publishDelivery(card);
        // An equal card raises the serial but sends no second signal, so the serial is what tells
        // a repeat from the first showing.
        QCOMPARE(activity.feedbackSerial(), 2);
        QCOMPARE(deliverySpy.count(), 1);
        QCOMPARE(activity.currentFeedback()->kind, InsertionFeedback::Kind::NoSpeech);
    }

    void unchangedNoticeSignalsNothing()
    {
        ManualClock clock;
        FakeController controller;
        controller.recording = RecordingNotice{RecordingNotice::Kind::NoAudio, QStringLiteral("No audio")};
        DictationActivity activity(clock);
        activity.bind(&controller);
        QSignalSpy spy(&activity, &DictationActivity::recordingNoticeChanged);
        // Emitted directly with the value already taken at binding, so kind and text are both
        // equal and nothing has changed.
        Q_EMIT controller.recordingNoticePublished(controller.recording);
        QCOMPARE(spy.count(), 0);
    }

    void hotkeyHeldFollowsGesture()
    {
        ManualClock clock;
        FakeController controller;
        DictationActivity withKeys(clock);
        FakeHotkeys keys;
        withKeys.bind(&controller, &keys);
        QVERIFY(withKeys.isRecordingHeldByHotkey());
        Q_EMIT keys.gestureStatePublished(false);
        QVERIFY(!withKeys.isRecordingHeldByHotkey());
        // Bound without a hotkey publisher, the activity reports the recording as not held.
        DictationActivity without(clock);
        without.bind(&controller);
        QVERIFY(!without.isRecordingHeldByHotkey());
    }
};

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_DictationActivity)
#include "tst_DictationActivity.moc"
