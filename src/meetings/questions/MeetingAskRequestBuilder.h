#pragma once

#include "core/Result.h"
#include "meetings/library/MeetingAskRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// One question as the AI service's "meetings/v1/ask" receives it, and the way back from the short
// identifiers inside it ("u1", "m1", "S1") to transcript lines, meetings and speakers.
struct MeetingAskRequest {
    enum class Scope { Meeting, Library };
    struct Turn {
        QString question;
        std::optional<QString> skillInstructions;
        QString answer;
    };
    struct Input {
        QUuid operationID;
        QString safetyIdentifier;
        Scope scope = Scope::Library;
        QDateTime today;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        QString question;
        std::optional<QString> skillInstructions;
        QStringList languageHints;
        std::vector<MeetingAskRequestBody::Meeting> meetings;
        std::vector<Turn> history;
    };
    struct Mapping {
        QHash<QString, MeetingAskRequestBody::LineRef> lines;
        QHash<QString, MeetingAskRequestBody::SpeakerRef> speakers;
        QHash<QString, QUuid> sources;
        bool operator==(const Mapping &) const = default;
    };
    enum class BuildError { Empty, TooLarge };

    QByteArray data;
    Mapping mapping;

    static Error buildError(BuildError which);
    static bool is(const Error &error, BuildError which);
    static Result<MeetingAskRequest> build(const Input &input);
    static QString scopeName(Scope scope);
};

bool containsHiddenCharacters(const QString &text);
bool isValidSkillInstructions(const QString &text);
// "yyyy-MM-dd" of a moment in a time zone.
QString askLocalDate(const QDateTime &date, const QTimeZone &zone);

} // namespace qh
