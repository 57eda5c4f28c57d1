#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"
#include "meetings/library/MeetingAskRecords.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// The stored forms of a question's context and coverage, as chat files and turns hold them.
json::Json askContextToJson(const MeetingAskContext &context);
Result<MeetingAskContext> askContextFromJson(const json::Json &value);
json::Json askCoverageToJson(const MeetingAskCoverage &coverage);
Result<MeetingAskCoverage> askCoverageFromJson(const json::Json &value);

// The skill a question was asked with, as it was at that moment.
struct MeetingAskSkillSnapshot {
    QString id; // a personal skill's lower-case UUID, or a built-in skill's command
    qint64 version = 1;
    QString instructions;
    bool operator==(const MeetingAskSkillSnapshot &) const = default;
};

// One question of a chat and the answer that streamed back for it, with a copy of every line and
// speaker the answer can mention; meetings are referred to by identifier only.
struct MeetingAskTurn {
    struct State {
        enum class Kind { Answering, Done, Incomplete, Failed };
        Kind kind = Kind::Answering;
        QString code; // only for Failed
        static State failed(const QString &code) { return {Kind::Failed, code}; }
        bool operator==(const State &other) const
        {
            return kind == other.kind && (kind != Kind::Failed || code == other.code);
        }
    };
    struct Segment {
        QString text;
        std::vector<MeetingAskRequestBody::LineRef> lines;
        bool operator==(const Segment &) const = default;
    };
    struct CitedLine {
        QString speaker;
        double start = 0; // a NaN start is never equal, as floating-point comparison has it
        QString text;
        bool operator==(const CitedLine &) const = default;
    };

    QUuid id = QUuid::createUuid();
    QDateTime askedAt;
    QString question;
    std::vector<Segment> segments;
    State state;
    QHash<QString, MeetingAskRequestBody::SpeakerRef> speakers;
    QHash<QString, QString> names;
    QHash<QString, CitedLine> cited;
    std::optional<bool> stoppedByUser;
    std::optional<QString> skillName;
    std::optional<QString> skillNote;
    std::optional<MeetingAskSkillSnapshot> skillSnapshot;
    std::optional<MeetingAskContext> skillContext;
    std::optional<QDateTime> skillReferenceDate;
    std::optional<MeetingAskCoverage> coverage;

    bool operator==(const MeetingAskTurn &) const = default;

    // The key of `cited`: "<UPPER-CASE MEETING UUID>/<utterance id>".
    static QString citedKey(const MeetingAskRequestBody::LineRef &line);
    // The meeting a cited key starts with; none when its first 36 characters are not a UUID.
    static std::optional<QUuid> citedMeeting(const QString &key);

    QString answerText() const;
    QSet<QUuid> sourceMeetings() const;
    // Strips the line references, cited lines and speakers of these meetings; texts and names
    // stay. Tells whether anything changed.
    bool removeReferences(const QSet<QUuid> &meetings);

    json::Json toJson() const;
    // Fails (code "json_decode") for a missing required key or a value of the wrong type.
    static Result<MeetingAskTurn> fromJson(const json::Json &value);
};

json::Json askTurnsToJson(const std::vector<MeetingAskTurn> &turns);
Result<std::vector<MeetingAskTurn>> askTurnsFromJson(const json::Json &value);

} // namespace qh
