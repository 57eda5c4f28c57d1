#pragma once

#include "ai/contracts/MeetingNotesContract.h"
#include "core/Result.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingSummaryPresentation.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// The labels of a notes request mapped back to the meeting's own identifiers.
struct MeetingNotesMapping {
    QHash<QString, QString> utterances;
    QHash<QString, QUuid> notes;
    QHash<QString, QString> speakers;
    bool operator==(const MeetingNotesMapping &) const = default;
};

// "notes.json": one answer of the AI service for a meeting with the facts about it.
struct MeetingNotesDocument {
    static constexpr qint64 kVersion = 2;
    static inline const QString fileName = QStringLiteral("notes.json");

    qint64 version = kVersion;
    QString generation;
    QDateTime generatedAt;
    qint64 transcriptRevision = 0;
    MeetingNotesPayload notes;
    std::optional<MeetingNotesMetadata> metadata;
    std::optional<QString> editsFingerprint;
    // Filled by applying the meeting's summary corrections; never stored.
    MeetingSummaryPresentation summaryPresentation;

    static Result<MeetingNotesDocument> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    // Field by field, texts when canonically equivalent.
    bool operator==(const MeetingNotesDocument &) const;

    // A reply turned into a stored document: labels mapped back, unmapped citations dropped,
    // a new generation.
    static MeetingNotesDocument fromReply(const MeetingNotesPayload &payload, const std::optional<MeetingNotesMetadata> &metadata,
                                          const MeetingNotesMapping &mapping, qint64 transcriptRevision,
                                          const QDateTime &generatedAt, const std::optional<QString> &editsFingerprint);

    // "<generation>/<item id>" or "<generation>/a<index + 1>".
    QString actionItemKey(qsizetype index) const;
    bool isActionItemDone(qsizetype index, const QMap<QString, bool> &done) const;
    void setActionItemDone(qsizetype index, bool done, MeetingEdits &edits) const;

    // What the user's summary corrections did to one field, as applying them recorded in
    // `summaryPresentation` (a document read from disk has none).
    bool isCorrected(const MeetingSummaryField &field) const;
    // Whether the field's text shows as written rather than as prose with speaker names: quotes,
    // action items the user corrected, and detached corrections of either.
    bool isVerbatim(const MeetingSummaryField &field) const;
    // The mention spans of the field's corrected text, or none.
    std::optional<std::vector<MeetingMentionSpan>> mentions(const MeetingSummaryField &field) const;
};

// "{{label}}" inner texts rewritten through the speaker map.
QString remapSpeakerTokens(const QString &text, const QHash<QString, QString> &speakers);
QStringList remapSources(const QStringList &labels, const QHash<QString, QString> &utterances);

} // namespace qh
