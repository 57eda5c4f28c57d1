/*
 * Keeps the IDs of meetings handed over, without processing them or using the queue it is given;
 * cancelling merely removes IDs from that list.
 */
#include "meetings/coordinator/MeetingProcessorPort.h"

#include "core/Logging.h"
#include "core/StoredJson.h"
#include "meetings/coordinator/CoordinatorLogging.h"

namespace qh {

void DeferredMeetingProcessor::enqueue(const QUuid &id, std::shared_ptr<MeetingTranscriptionQueue>)
{
    // A repeated hand-over is neither listed nor logged twice.
    if (m_handedOver.contains(id))
        return;
    m_handedOver.append(id);
    qCInfo(lcMeetingCoordinator).noquote() << LogEvent(QStringLiteral("meeting_handed_over"))
                                                  .add(QStringLiteral("meeting"), json::uuidText(id));
}

QCoro::Task<void> DeferredMeetingProcessor::cancel(QUuid id)
{
    m_handedOver.removeAll(id);
    co_return;
}

QCoro::Task<void> DeferredMeetingProcessor::cancelAll()
{
    m_handedOver.clear();
    co_return;
}

} // namespace qh
