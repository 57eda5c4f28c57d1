/*
 * Republishes the dictation controller's state to the shell and lets the quit sequence wait for
 * the controller's shutdown. A controller signal leads to a published signal, and the getters read
 * the controller afresh, keeping no copy here. With the controller gone they return idle or empty
 * values.
 */
#include "dictation/adapters/ShellDictationPublisher.h"

#include "dictation/controller/LocalTranscriptionController.h"

namespace qh::dictation {

ShellDictationPublisher::ShellDictationPublisher(LocalTranscriptionController &controller, QObject *parent)
    : DictationControllerService(parent), m_controller(&controller)
{
    // The phase signal is passed straight on. The four below go through lambdas that read the
    // current value with this object's getter and publish it, so listeners receive the value with
    // the signal.
    connect(&controller, &LocalTranscriptionController::phaseChanged, this, &DictationStatePublisher::phasePublished);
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
    return m_controller ? m_controller->phase() : DictationPhase::Idle;
}

qh::DeliveryState ShellDictationPublisher::deliveryState() const
{
    return m_controller ? m_controller->deliveryState() : qh::DeliveryState::idle();
}

std::optional<qh::RecordingNotice> ShellDictationPublisher::recordingNotice() const
{
    return m_controller ? m_controller->recordingNotice() : std::nullopt;
}

std::optional<qh::RecordingNotice> ShellDictationPublisher::processingNotice() const
{
    return m_controller ? m_controller->processingNotice() : std::nullopt;
}

std::optional<qh::NoticeTimeline> ShellDictationPublisher::feedbackTimeline() const
{
    return m_controller ? m_controller->feedbackTimeline() : std::nullopt;
}

void ShellDictationPublisher::prepareForTermination(Done done)
{
    // With no controller there is nothing to shut down, so the callback runs before this method
    // returns and quitting can go on.
    if (!m_controller) {
        if (done)
            done();
        return;
    }
    (void)[](QCoro::Task<void> shutdown, Done done) -> QCoro::Task<void> {
        // The task and callback are passed as parameters, not captured: the lambda is a temporary
        // destroyed after the call, while parameters are kept in the coroutine's frame across the
        // wait.
        co_await std::move(shutdown);
        if (done)
            done();
    }(m_controller->shutdown(), std::move(done));
}

} // namespace qh::dictation
