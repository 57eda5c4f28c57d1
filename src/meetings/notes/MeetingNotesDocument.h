#pragma once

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

// The notes proper, as the AI service writes them and as "notes.json" keeps them. Decoding is
// as tolerant as the format allows: required fields fail their record, optional ones may be
// missing, lenient ones fall back to a default when missing or malformed; a list decodes whole.
struct MeetingNotesPayload {
    struct Item {
        QString text;
        QStringList sources;
        QStringList details;
        bool operator==(const Item &) const = default;
    };
    struct Section {
        QString heading;
        std::vector<Item> bullets;
        std::optional<QString> firstSource;
        std::optional<QString> lastSource;
        bool operator==(const Section &) const = default;
    };
    struct ActionItem {
        std::optional<QString> id;
        QString text;
        std::optional<QString> owner;
        std::optional<QString> due;
        std::optional<QString> dueDate;
        QStringList sources;
        bool operator==(const ActionItem &) const = default;
        // "year-month-day" at the start of that day in the zone; none for anything else.
        static std::optional<QDateTime> parseDueDate(const QString &text, const QTimeZone &zone);
    };
    struct KeyFact {
        QString label;
        QString value;
        QStringList sources;
        bool operator==(const KeyFact &) const = default;
    };
    struct Quote {
        QString speaker;
        QString text;
        QString source;
        bool operator==(const Quote &) const = default;
    };
    struct Participant {
        QString speaker;
        QString summary;
        QStringList sources;
        bool operator==(const Participant &) const = default;
    };
    struct UserNote {
        QString lineID;
        QString addition;
        QStringList sources;
        bool operator==(const UserNote &) const = default;
    };
    struct NameHint {
        QString speaker;
        QString name;
        QStringList sources;
        bool operator==(const NameHint &) const = default;
    };

    QString language;
    std::optional<QString> meetingType;
    QString title;
    std::optional<QString> gist;
    QString overview;
    std::vector<Section> sections;
    std::vector<Item> decisions;
    std::vector<ActionItem> actionItems;
    std::vector<KeyFact> keyFacts;
    std::vector<Quote> quotes;
    std::vector<Participant> participants;
    std::vector<Item> openQuestions;
    std::vector<Item> risks;
    std::vector<UserNote> userNotes;
    std::vector<NameHint> nameHints;

    static Result<MeetingNotesPayload> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingNotesPayload &) const = default;
};

// What the service says about how it wrote the notes; kept as sent.
struct MeetingNotesMetadata {
    std::optional<QString> model;
    std::optional<bool> servedByFallback;
    std::optional<QString> stopReason;
    std::optional<QString> promptPolicyVersion;
    std::optional<QString> schemaVersion;
    std::optional<QString> policy;
    std::optional<qint64> inputTokens;
    std::optional<qint64> cacheReadTokens;
    std::optional<qint64> cacheWriteTokens;
    std::optional<qint64> outputTokens;
    std::optional<qint64> thinkingTokens;
    std::optional<double> providerTTFTMs;
    std::optional<double> providerTotalMs;
    std::optional<double> workerTotalMs;
    std::optional<qint64> retryCount;
    std::optional<QString> requestID;

    static Result<MeetingNotesMetadata> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingNotesMetadata &) const = default;
};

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
    bool operator==(const MeetingNotesDocument &) const = default;

    // A reply turned into a stored document: labels mapped back, unmapped citations dropped,
    // a new generation.
    static MeetingNotesDocument fromReply(const MeetingNotesPayload &payload, const std::optional<MeetingNotesMetadata> &metadata,
                                          const MeetingNotesMapping &mapping, qint64 transcriptRevision,
                                          const QDateTime &generatedAt, const std::optional<QString> &editsFingerprint);

    // "<generation>/<item id>" or "<generation>/a<index + 1>".
    QString actionItemKey(qsizetype index) const;
    bool isActionItemDone(qsizetype index, const QMap<QString, bool> &done) const;
    void setActionItemDone(qsizetype index, bool done, MeetingEdits &edits) const;
};

// "{{label}}" inner texts rewritten through the speaker map.
QString remapSpeakerTokens(const QString &text, const QHash<QString, QString> &speakers);
QStringList remapSources(const QStringList &labels, const QHash<QString, QString> &utterances);

} // namespace qh
