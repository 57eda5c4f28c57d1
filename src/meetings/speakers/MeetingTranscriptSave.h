#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingTranscript.h"
#include "meetings/speakers/MeetingSpeakerEvidence.h"

#include <QDateTime>
#include <QSet>
#include <QUuid>

#include <optional>

namespace qh {

class MeetingStore;

inline const QString kSpeakerEvidenceFile = QStringLiteral("speaker-evidence.json");

// Gives the new transcript's voices the labels of the previous transcript's voices they match
// (85 % of both talk times through shared utterance ids) and fresh ordinals above every label in
// use otherwise; "S0" stays the user's. Fails only when the ordinals run out.
Result<MeetingTranscript> relabelSpeakers(const MeetingTranscript &transcript,
                                          const std::optional<MeetingTranscript> &previous,
                                          const QSet<QString> &reservedLabels);

// The save of a processed transcript, with stable labels, pruned evidence, automatic contact
// links and the record made ready. Runs on the store's executor as one request
// (store.run([&](MeetingStore &s) { return saveProcessedTranscript(s, ...); })).
Result<MeetingTranscript> saveProcessedTranscript(MeetingStore &store, const MeetingTranscript &transcript,
                                                  const QUuid &id, quint64 originNanos, const QSet<QUuid> &people,
                                                  std::optional<double> duration, std::optional<QDateTime> endedAt);

// The evidence file of a recording: written when it has spans; removed after processing when it
// is of version 1. Both run on the store's executor and never fail.
void writeSpeakerEvidence(MeetingStore &store, const MeetingSpeakerEvidence &evidence, const QUuid &id);
void discardSpeakerEvidence(MeetingStore &store, const QUuid &id);

} // namespace qh
