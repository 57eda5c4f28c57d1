/*
 * Converts between the controller's transcript record and the history store's transcript by way of
 * JSON, and serves the store to the controller and to recovery. Both write paths convert first, so
 * a record that does not convert never reaches the store. The store is held weakly, and once it is
 * gone the adapter's methods answer with false, zero or an empty list.
 */
#include "dictation/adapters/HistoryAdapters.h"

#include "core/Clock.h"
#include "vocabulary/history/HistoryTranscript.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QDateTime>

#include <qcoro/qcorofuture.h>

#include <any>

namespace qh::dictation {

std::optional<HistoryTranscript> toHistoryTranscript(const TranscriptResult &result)
{
    return HistoryTranscript::fromJson(result.toJson());
}

std::optional<TranscriptResult> fromHistoryTranscript(const HistoryTranscript &transcript)
{
    Result<TranscriptResult> record = TranscriptResult::fromJson(transcript.toJson());
    if (!record.ok())
        return std::nullopt;
    return std::move(*record);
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
    // A stored transcript that does not parse as a record is left out, so this list can be shorter
    // than the store's own.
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
    return m_store ? int(m_store->streakDays(m_clock.wallNow())) : 0;
}

bool HistoryStoreAdapter::contains(const QUuid &id) const
{
    return m_store && m_store->contains(id);
}

QCoro::Task<bool> HistoryStoreAdapter::addRecovered(const RecoveredTranscript &transcript)
{
    // The pointer form of any_cast gives null instead of throwing when the value holds another
    // type or nothing, and the call then ends in false.
    const auto *result = std::any_cast<TranscriptResult>(&transcript.transcript);
    if (!m_store || !result)
        co_return false;
    const std::optional<HistoryTranscript> converted = toHistoryTranscript(*result);
    if (!converted)
        co_return false;
    co_return co_await m_store->insertRecovered(*converted);
}

} // namespace qh::dictation
