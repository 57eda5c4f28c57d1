#pragma once

#include "shell/DictationState.h"

namespace qh {

// A dictation fixed at one moment: it reports what it is given and never changes by itself; a
// test moves it to another phase with publish().
class FixedDictation final : public DictationStatePublisher {
public:
    DictationPhase phaseValue = DictationPhase::Idle;
    DeliveryState delivery;
    std::optional<RecordingNotice> notice;
    DictationPhase phase() const override { return phaseValue; }
    DeliveryState deliveryState() const override { return delivery; }
    std::optional<RecordingNotice> recordingNotice() const override { return notice; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    void publish(DictationPhase phase)
    {
        phaseValue = phase;
        Q_EMIT phasePublished(phase);
    }
};

} // namespace qh
