#include "dictation/adapters/ShellDictationPublisher.h"

#include "dictation/adapters/ShellAdapters.h"
#include "dictation/controller/LocalTranscriptionController.h"

namespace qh::dictation {

ShellDictationPublisher::ShellDictationPublisher(LocalTranscriptionController &controller, QObject *parent)
    : DictationControllerService(parent), m_controller(&controller)
{
    connect(&controller, &LocalTranscriptionController::phaseChanged, this,
            [this](Phase phase) { Q_EMIT phasePublished(toShellPhase(phase)); });
    connect(&controller, &LocalTranscriptionController::deliveryStateChanged, this,
            [this] { Q_EMIT deliveryStatePublished(deliveryState()); });
    connect(&controller, &LocalTranscriptionController::recordingNoticeChanged, this,
            [this] { Q_EMIT recordingNoticePublished(recordingNotice()); });
    connect(&controller, &LocalTranscriptionController::processingNoticeChanged, this,
            [this] { Q_EMIT processingNoticePublished(processingNotice()); });
    connect(&controller, &LocalTranscriptionController::feedbackTimelineChanged, this,
            [this] { Q_EMIT feedbackTimelinePublished(feedbackTimeline()); });
}

qh::DictationPhase ShellDictationPublisher::phase() const
{
    return m_controller ? toShellPhase(m_controller->phase()) : DictationPhase::Idle;
}

qh::DeliveryState ShellDictationPublisher::deliveryState() const
{
    return m_controller ? toShellDeliveryState(m_controller->deliveryState()) : qh::DeliveryState::idle();
}

std::optional<qh::RecordingNotice> ShellDictationPublisher::recordingNotice() const
{
    if (m_controller) {
        if (const auto notice = m_controller->recordingNotice())
            return toShellNotice(*notice);
    }
    return std::nullopt;
}

std::optional<qh::RecordingNotice> ShellDictationPublisher::processingNotice() const
{
    if (m_controller) {
        if (const auto notice = m_controller->processingNotice())
            return toShellNotice(*notice);
    }
    return std::nullopt;
}

std::optional<qh::NoticeTimeline> ShellDictationPublisher::feedbackTimeline() const
{
    if (m_controller) {
        if (const auto timeline = m_controller->feedbackTimeline())
            return toShellTimeline(*timeline);
    }
    return std::nullopt;
}

void ShellDictationPublisher::prepareForTermination(Done done)
{
    if (!m_controller) {
        if (done)
            done();
        return;
    }
    (void)[](QCoro::Task<void> shutdown, Done done) -> QCoro::Task<void> {
        co_await std::move(shutdown);
        if (done)
            done();
    }(m_controller->shutdown(), std::move(done));
}

} // namespace qh::dictation
