#pragma once

#include "shell/DictationState.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <vector>

namespace qh {

class Clock;

// The one observable mirror of a dictation for the interface. It follows the controller, but
// holds a processing phase 0.4 s after the controller goes idle (while nothing is delivered yet)
// so the widget does not flash its idle form before the result card, and numbers feedback cards.
// Main thread; created and bound once by the floating widget manager.
class DictationActivity : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DictationActivity)
public:
    explicit DictationActivity(Clock &clock, QObject *parent = nullptr);
    ~DictationActivity() override;

    static constexpr Duration settleDelay = std::chrono::milliseconds(400);

    DictationPhase phase() const { return m_phase; }
    DeliveryState deliveryState() const { return m_deliveryState; }
    std::optional<RecordingNotice> recordingNotice() const { return m_recordingNotice; }
    std::optional<RecordingNotice> processingNotice() const { return m_processingNotice; }
    std::optional<NoticeTimeline> feedbackTimeline() const { return m_feedbackTimeline; }
    bool isRecordingHeldByHotkey() const { return m_heldByHotkey; }
    qint64 feedbackSerial() const { return m_feedbackSerial; }

    bool isProcessing() const;
    bool isDictationActive() const;
    std::optional<InsertionFeedback> currentFeedback() const;

    void bind(DictationStatePublisher *controller, HotkeyGesturePublisher *hotkeys = nullptr);

Q_SIGNALS:
    void phaseChanged();
    void deliveryStateChanged();
    void recordingNoticeChanged();
    void processingNoticeChanged();
    void feedbackTimelineChanged();
    void recordingHeldByHotkeyChanged();
    void feedbackSerialChanged();

private:
    void onPhase(DictationPhase published);
    void onDeliveryState(const DeliveryState &published);
    void startSettleHold();
    void endSettleHold();
    void setPhase(DictationPhase phase);

    Clock &m_clock;
    DictationPhase m_phase = DictationPhase::Idle;
    DeliveryState m_deliveryState;
    std::optional<RecordingNotice> m_recordingNotice;
    std::optional<RecordingNotice> m_processingNotice;
    std::optional<NoticeTimeline> m_feedbackTimeline;
    bool m_heldByHotkey = false;
    qint64 m_feedbackSerial = 0;
    std::vector<QMetaObject::Connection> m_subscriptions;
    std::shared_ptr<void> m_settleTask;
    bool m_heldIdle = false;
};

} // namespace qh
