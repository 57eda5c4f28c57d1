/*
 * Mirrors the controller's published values and emits a change signal when a value differs from
 * the stored one. bind() copies the current values, connects the slots and then replays the values
 * through them. Phases and delivery states meet in the settle hold: onPhase() may delay an idle
 * phase, and a later phase, a delivery state or the timer ends the delay.
 */
#include "shell/DictationActivity.h"

#include "core/Clock.h"
#include "core/PerformanceSignposts.h"

namespace qh {

DictationActivity::DictationActivity(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock) {}

DictationActivity::~DictationActivity()
{
    // The QObject base would also drop these connections, but only after this class's members are
    // destroyed.
    for (const auto &c : m_subscriptions)
        disconnect(c);
}

bool DictationActivity::isProcessing() const
{
    return m_phase == DictationPhase::Transcribing || m_phase == DictationPhase::Enhancing;
}

bool DictationActivity::isDictationActive() const
{
    // During a settle hold m_phase is still the processing phase, so this stays true without a
    // gap.
    return m_phase != DictationPhase::Idle || m_deliveryState.kind != DeliveryState::Kind::Idle;
}

std::optional<InsertionFeedback> DictationActivity::currentFeedback() const
{
    if (m_deliveryState.kind == DeliveryState::Kind::Feedback)
        return m_deliveryState.feedback;
    return std::nullopt;
}

// May be called again: old connections go first, so no signal arrives twice. A null controller
// only unbinds, keeping the last values and ignoring hotkeys.
void DictationActivity::bind(DictationStatePublisher *controller, HotkeyGesturePublisher *hotkeys)
{
    for (const auto &c : m_subscriptions)
        disconnect(c);
    m_subscriptions.clear();
    if (!controller)
        return;

    // Unconditional copy of the current values first.
    m_phase = controller->phase();
    m_deliveryState = controller->deliveryState();
    m_recordingNotice = controller->recordingNotice();
    m_processingNotice = controller->processingNotice();
    m_feedbackTimeline = controller->feedbackTimeline();

    // Takes the field and its signal as arguments, so both notices share one comparison. The slots
    // below capture it by value because they outlive this call.
    auto noticeUpdate = [this](std::optional<RecordingNotice> &field, const std::optional<RecordingNotice> &value,
                               void (DictationActivity::*changed)()) {
        if (field != value) {
            field = value;
            Q_EMIT(this->*changed)();
        }
    };
    auto onRecordingNotice = [this, noticeUpdate](const std::optional<RecordingNotice> &n) {
        noticeUpdate(m_recordingNotice, n, &DictationActivity::recordingNoticeChanged);
    };
    auto onProcessingNotice = [this, noticeUpdate](const std::optional<RecordingNotice> &n) {
        noticeUpdate(m_processingNotice, n, &DictationActivity::processingNoticeChanged);
    };
    auto onTimeline = [this](const std::optional<NoticeTimeline> &t) {
        if (m_feedbackTimeline != t) {
            m_feedbackTimeline = t;
            Q_EMIT feedbackTimelineChanged();
        }
    };

    m_subscriptions.push_back(connect(controller, &DictationStatePublisher::phasePublished, this, &DictationActivity::onPhase));
    m_subscriptions.push_back(
        connect(controller, &DictationStatePublisher::deliveryStatePublished, this, &DictationActivity::onDeliveryState));
    m_subscriptions.push_back(connect(controller, &DictationStatePublisher::recordingNoticePublished, this, onRecordingNotice));
    m_subscriptions.push_back(connect(controller, &DictationStatePublisher::processingNoticePublished, this, onProcessingNotice));
    m_subscriptions.push_back(connect(controller, &DictationStatePublisher::feedbackTimelinePublished, this, onTimeline));

    // A subscription delivers the current value at once.
    onPhase(controller->phase());
    // The state is already copied, so deliveryStateChanged stays silent, but a feedback card
    // present at binding still gets its serial number.
    onDeliveryState(controller->deliveryState());
    onRecordingNotice(controller->recordingNotice());
    onProcessingNotice(controller->processingNotice());
    onTimeline(controller->feedbackTimeline());

    if (hotkeys) {
        auto onGesture = [this](bool pressed) {
            if (m_heldByHotkey != pressed) {
                m_heldByHotkey = pressed;
                Q_EMIT recordingHeldByHotkeyChanged();
            }
        };
        onGesture(hotkeys->isDictationKeyPressed());
        m_subscriptions.push_back(connect(hotkeys, &HotkeyGesturePublisher::gestureStatePublished, this, onGesture));
    }
}

void DictationActivity::setPhase(DictationPhase phase)
{
    if (m_phase != phase) {
        m_phase = phase;
        Q_EMIT phaseChanged();
    }
}

void DictationActivity::onPhase(DictationPhase published)
{
    PerformanceSignposts::event("Dictation phase"); // every published phase, also an unchanged one
    // Only the step from processing to idle with no delivery under way is held. For example,
    // Enhancing to Idle keeps Enhancing visible for up to 400 ms; if Recording comes after 200 ms,
    // the phase goes straight there and Idle is never announced.
    if (isProcessing() && published == DictationPhase::Idle && m_deliveryState.kind == DeliveryState::Kind::Idle) {
        startSettleHold();
        return;
    }
    endSettleHold();
    setPhase(published);
}

void DictationActivity::startSettleHold()
{
    m_heldIdle = true;
    // A repeated idle during the hold lands here again, because m_phase is still processing, and
    // the wait starts over.
    m_settleTask = m_clock.callAfter(settleDelay, this, [this] {
        m_settleTask.reset();
        // The flag is the hold's real state; once endSettleHold() has cleared it, this callback
        // changes no phase.
        if (m_heldIdle) {
            m_heldIdle = false;
            setPhase(DictationPhase::Idle);
        }
    });
}

void DictationActivity::endSettleHold()
{
    m_heldIdle = false;
    m_settleTask.reset();
}

void DictationActivity::onDeliveryState(const DeliveryState &published)
{
    // The held idle is announced before the new delivery state, so listeners see the phase end
    // first and the timer has nothing left to do.
    if (m_heldIdle) {
        endSettleHold();
        setPhase(DictationPhase::Idle);
    }
    // Counted on each publication, even of an equal card: the same card sent twice gives serials 1
    // and 2 but one deliveryStateChanged. The serial moves first, so listeners to
    // deliveryStateChanged already read the new one.
    if (published.kind == DeliveryState::Kind::Feedback) {
        ++m_feedbackSerial;
        Q_EMIT feedbackSerialChanged();
    }
    if (m_deliveryState != published) {
        m_deliveryState = published;
        Q_EMIT deliveryStateChanged();
    }
}

} // namespace qh

#include "moc_DictationActivity.cpp"
