/*
 * Passes the coordinator's calls on to the meeting processor through a QPointer, so after the
 * processor is destroyed they have no effect beyond the log entry in enqueue().
 */
#include "meetings/feature/MeetingProcessorLink.h"

#include "core/Logging.h"
#include "core/StoredJson.h"
#include "meetings/coordinator/CoordinatorLogging.h"
#include "meetings/processing/MeetingProcessor.h"

namespace qh {

MeetingProcessorLink::MeetingProcessorLink(MeetingProcessor *processor) : m_processor(processor) {}

void MeetingProcessorLink::enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue> queue)
{
    qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("meeting_handed_over"))
                                                  .add(QStringLiteral("meeting"), json::uuidText(id));
    // Without a processor the queue is not moved on, and this call's reference to it ends on
    // return.
    if (m_processor)
        m_processor->enqueue(id, std::move(queue));
}

QCoro::Task<void> MeetingProcessorLink::cancel(QUuid id)
{
    // The coroutine works on its own copy of the pointer and does not read the member after
    // suspending.
    QPointer<MeetingProcessor> processor = m_processor;
    if (!processor)
        co_return;
    auto cancelling = processor->cancel(id);
    co_await std::move(cancelling);
}

QCoro::Task<void> MeetingProcessorLink::cancelAll()
{
    QPointer<MeetingProcessor> processor = m_processor;
    if (!processor)
        co_return;
    auto cancelling = processor->cancelAll();
    co_await std::move(cancelling);
}

void MeetingProcessorLink::setPausedForDictation(bool paused)
{
    if (m_processor)
        (void)m_processor->setPausedForDictation(paused);
}

} // namespace qh
