#pragma once

#include "dictation/controller/DictationPorts.h"
#include "dictation/recovery/RecoveryServices.h"

#include <QPointer>

namespace qh {

class Clock;
class TranscriptHistoryStore;
struct HistoryTranscript;

namespace dictation {

// The history keeps a dictation as its stored JSON; the controller's result is the transcript
// record, whose JSON form is the history's file format.
std::optional<HistoryTranscript> toHistoryTranscript(const TranscriptResult &result);
std::optional<TranscriptResult> fromHistoryTranscript(const HistoryTranscript &transcript);

// The transcript history behind the controller's history port and the recovery center's.
// Recovered transcripts arrive as the controller's TranscriptResult inside the recovery value.
// The streak is counted to today on `clock`, which must outlive the adapter.
class HistoryStoreAdapter final : public HistorySink, public RecoveryHistory {
public:
    HistoryStoreAdapter(TranscriptHistoryStore &store, const Clock &clock);

    QCoro::Task<bool> add(TranscriptResult result, QUuid operationId) override;
    QList<TranscriptResult> transcripts() const override;
    qint64 totalWordCount() const override;
    int streakDays() const override;

    bool contains(const QUuid &id) const override;
    QCoro::Task<bool> addRecovered(const RecoveredTranscript &transcript) override;

private:
    QPointer<TranscriptHistoryStore> m_store;
    const Clock &m_clock;
};

} // namespace dictation
} // namespace qh
