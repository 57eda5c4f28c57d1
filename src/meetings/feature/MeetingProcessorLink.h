#pragma once

#include "meetings/coordinator/MeetingProcessorPort.h"

#include <QPointer>

namespace qh {

class MeetingProcessor;

// The coordinator's hand-over of finished recordings, served by the meeting processor: a stopped
// meeting is processed at once, with the live queue it already has. Main thread.
class MeetingProcessorLink final : public MeetingProcessorPort {
public:
    explicit MeetingProcessorLink(MeetingProcessor *processor);

    void enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue> queue) override;
    QCoro::Task<void> cancel(QUuid id) override;
    QCoro::Task<void> cancelAll() override;
    // The processor pauses its own transcription queue: none is handed out to pause twice.
    void setPausedForDictation(bool paused) override;

private:
    QPointer<MeetingProcessor> m_processor;
};

} // namespace qh
