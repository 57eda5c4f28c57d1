#include "dictation/adapters/HistoryAdapters.h"

#include "app/shared/TranscriptResult.h"
#include "core/Clock.h"
#include "vocabulary/history/HistoryTranscript.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QDateTime>

#include <qcoro/qcorofuture.h>

#include <any>

namespace qh::dictation {

namespace {

// The fields the two result types name alike, in either direction.
template <typename From, typename To>
void copyCommonFields(const From &from, To &to)
{
    to.id = from.id;
    to.rawText = from.rawText;
    to.enhancedText = from.enhancedText;
    to.localCleanText = from.localCleanText;
    to.enhancementFailed = from.enhancementFailed;
    to.enhancementDuration = from.enhancementDuration;
    to.modelDisplayName = from.modelDisplayName;
    to.enhancementPromptProfile = from.enhancementPromptProfile;
    to.capturedAt = from.capturedAt;
    to.audioDuration = from.audioDuration;
    to.transcriptionDuration = from.transcriptionDuration;
    to.dismissed = from.dismissed;
    to.pinned = from.pinned;
    to.recoveredAt = from.recoveredAt;
}

qh::TranscriptResult toRecord(const TranscriptResult &result)
{
    qh::TranscriptResult out;
    copyCommonFields(result, out);
    // The reason and route enums list the same cases in the same order.
    if (result.degradedReason)
        out.degradedReason = TranscriptDegradedReason(int(*result.degradedReason));
    if (result.finalizationRoute)
        out.finalizationRoute = TranscriptFinalizationRoute(int(*result.finalizationRoute));
    out.enhancementModelID = result.enhancementModelId;
    return out;
}

TranscriptResult fromRecord(const qh::TranscriptResult &record)
{
    TranscriptResult out;
    copyCommonFields(record, out);
    if (record.degradedReason)
        out.degradedReason = DegradedReason(int(*record.degradedReason));
    if (record.finalizationRoute)
        out.finalizationRoute = FinalizationRoute(int(*record.finalizationRoute));
    out.enhancementModelId = record.enhancementModelID;
    return out;
}

} // namespace

std::optional<HistoryTranscript> toHistoryTranscript(const TranscriptResult &result)
{
    return HistoryTranscript::fromJson(toRecord(result).toJson());
}

std::optional<TranscriptResult> fromHistoryTranscript(const HistoryTranscript &transcript)
{
    const Result<qh::TranscriptResult> record = qh::TranscriptResult::fromJson(transcript.toJson());
    if (!record.ok())
        return std::nullopt;
    return fromRecord(*record);
}

HistoryStoreAdapter::HistoryStoreAdapter(TranscriptHistoryStore &store, const Clock &clock) : m_store(&store), m_clock(clock) {}

QCoro::Task<bool> HistoryStoreAdapter::add(TranscriptResult result, QUuid operationId)
{
    const std::optional<HistoryTranscript> transcript = toHistoryTranscript(result);
    if (!m_store || !transcript)
        co_return false;
    co_return co_await m_store->add(*transcript, operationId);
}

QList<TranscriptResult> HistoryStoreAdapter::transcripts() const
{
    QList<TranscriptResult> out;
    if (!m_store)
        return out;
    for (const HistoryTranscript &transcript : m_store->transcripts()) {
        if (auto result = fromHistoryTranscript(transcript))
            out.append(std::move(*result));
    }
    return out;
}

qint64 HistoryStoreAdapter::totalWordCount() const
{
    return m_store ? m_store->overallMetrics().totalWordCount : 0;
}

int HistoryStoreAdapter::streakDays() const
{
    return m_store ? int(m_store->derivedViews(m_clock.wallNow()).streakDays) : 0;
}

bool HistoryStoreAdapter::contains(const QUuid &id) const
{
    return m_store && m_store->contains(id);
}

QCoro::Task<bool> HistoryStoreAdapter::addRecovered(const RecoveredTranscript &transcript)
{
    const auto *result = std::any_cast<TranscriptResult>(&transcript.transcript);
    if (!m_store || !result)
        co_return false;
    const std::optional<HistoryTranscript> converted = toHistoryTranscript(*result);
    if (!converted)
        co_return false;
    co_return co_await m_store->insertRecovered(*converted);
}

} // namespace qh::dictation
