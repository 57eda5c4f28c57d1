#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "core/Result.h"
#include "core/StoredJsonFwd.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <optional>
#include <variant>
#include <vector>

// The "meetings/v1/notes" contract: the request, the notes the service writes and the events of
// its stream ("progress", "result", "error"). The application's notes client and the service both
// read and write these, so each shape has one definition.
namespace qh {

inline constexpr char kMeetingNotesPath[] = "meetings/v1/notes";

// The progress stages the service reports while it writes notes.
enum class MeetingNotesStage { Waiting, Thinking, Writing, Checking, Retrying };
std::optional<MeetingNotesStage> meetingNotesStageFromName(const QString &name);
QString meetingNotesStageName(MeetingNotesStage stage);

// The body of one notes request, under request-local labels: speakers "S0"…"S31" (S0 the user),
// utterances "u1"…, the user's notes "n1"…. Times in seconds, to hundredths.
struct MeetingNotesRequest {
    struct Meeting {
        QString localDate; // yyyy-MM-dd
        qint64 durationSeconds = 1;
        std::optional<QString> calendarTitle;
        bool operator==(const Meeting &) const = default;
    };
    struct Speaker {
        QString id;
        bool isUser = false;
        bool operator==(const Speaker &) const = default;
    };
    struct Utterance {
        QString id;
        QString speaker;
        double start = 0;
        double end = 0;
        QString text;
        bool operator==(const Utterance &) const = default;
    };
    struct UserNote {
        QString id;
        double at = 0;
        QString text;
        bool operator==(const UserNote &) const = default;
    };
    // Only in "m2" requests.
    struct Context {
        QString mode;
        bool voicesSeparated = false;
        bool operator==(const Context &) const = default;
    };

    QString requestVersion = QStringLiteral("m2");
    QString operationID; // lower-case UUID
    QString safetyIdentifier;
    QString notesLanguage = QStringLiteral("auto");
    QStringList languageHints;
    Meeting meeting;
    std::vector<Speaker> speakers;
    std::vector<Utterance> utterances;
    std::vector<UserNote> userNotes;
    QStringList vocabulary;
    std::optional<QString> customInstructions; // "m2"
    std::optional<Context> meetingContext;      // "m2"

    // Compact, keys sorted, "/" as is. Fails only for a non-finite time.
    Result<QByteArray> toJson() const;
    static Result<MeetingNotesRequest> fromJson(const QByteArray &body);
    bool operator==(const MeetingNotesRequest &) const = default;
};

// The notes proper, as the AI service writes them and as "notes.json" keeps them. Decoding is
// as tolerant as the format allows: required fields fail their record, optional ones may be
// missing, lenient ones fall back to a default when missing or malformed; a list decodes whole.
// Equal field by field, texts when canonically equivalent (a text composed and decomposed is the
// same text).
struct MeetingNotesPayload {
    struct Item {
        QString text;
        QStringList sources;
        QStringList details;
        bool operator==(const Item &) const;
    };
    struct Section {
        QString heading;
        std::vector<Item> bullets;
        std::optional<QString> firstSource;
        std::optional<QString> lastSource;
        bool operator==(const Section &) const;
    };
    struct ActionItem {
        std::optional<QString> id;
        QString text;
        std::optional<QString> owner;
        std::optional<QString> due;
        std::optional<QString> dueDate;
        QStringList sources;
        bool operator==(const ActionItem &) const;
        // "year-month-day" at the start of that day in the zone; none for anything else.
        static std::optional<QDateTime> parseDueDate(const QString &text, const QTimeZone &zone);
    };
    struct KeyFact {
        QString label;
        QString value;
        QStringList sources;
        bool operator==(const KeyFact &) const;
    };
    struct Quote {
        QString speaker;
        QString text;
        QString source;
        bool operator==(const Quote &) const;
    };
    struct Participant {
        QString speaker;
        QString summary;
        QStringList sources;
        bool operator==(const Participant &) const;
    };
    struct UserNote {
        QString lineID;
        QString addition;
        QStringList sources;
        bool operator==(const UserNote &) const;
    };
    struct NameHint {
        QString speaker;
        QString name;
        QStringList sources;
        bool operator==(const NameHint &) const;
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

    static Result<MeetingNotesPayload> fromJson(const json::Json &value);
    json::Json toJson() const;
    bool operator==(const MeetingNotesPayload &) const;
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

    static Result<MeetingNotesMetadata> fromJson(const json::Json &value);
    json::Json toJson() const;
    bool operator==(const MeetingNotesMetadata &) const;
};

// One event of the notes stream.
struct MeetingNotesStreamEvent {
    struct Progress {
        MeetingNotesStage stage = MeetingNotesStage::Waiting;
        bool operator==(const Progress &) const = default;
    };
    struct Notes {
        MeetingNotesPayload notes;
        std::optional<MeetingNotesMetadata> metadata;
        bool operator==(const Notes &) const = default;
    };
    // A "failure" ends the stream like a result does; a malformed result or error event is read
    // as the failure "invalid_response".
    std::variant<Progress, Notes, AiServiceFailure> value;

    // None for events to pass over: other names, and progress with an unknown stage.
    static std::optional<MeetingNotesStreamEvent> decode(const QString &name, const QByteArray &data);
    // The event as the service writes it: its name and its data line.
    QString name() const;
    QByteArray data() const;
    bool operator==(const MeetingNotesStreamEvent &) const = default;
};

} // namespace qh
