#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingNotesDocument.h"
#include "meetings/notes/MeetingUserNote.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingTranscript.h"

#include <QByteArray>
#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// The body of one "meetings/v1/notes" request: the transcript as the user edited it, the user's
// notes and a short vocabulary, under request-local labels (S0…S31, u1…, n1…) instead of stored
// identifiers, within the service's limits; with the mapping of the labels back.
struct MeetingNotesRequestBody {
    enum class Contract { M1, M2 };
    enum class BuildError { TooShort, TooLarge };

    struct Input {
        QUuid operationID;
        QString safetyIdentifier;
        QString notesLanguage = QStringLiteral("auto");
        QStringList languageHints;
        QDateTime startedAt;
        QTimeZone timeZone = QTimeZone::systemTimeZone();
        double durationSeconds = 0;
        std::optional<QString> calendarTitle;
        MeetingTranscript transcript;
        MeetingEdits edits;
        std::vector<MeetingUserNote> userNotes;
        QStringList vocabulary;
        Contract contract = Contract::M2;
        QString customInstructions;
    };

    QByteArray data;
    MeetingNotesMapping mapping;
    qint64 utteranceCount = 0;

    static Result<MeetingNotesRequestBody, BuildError> build(const Input &input);
    static QStringList relevantVocabulary(const QStringList &terms, const MeetingTranscript &transcript);

    static QString normalizedText(const QString &text);
    static QString clipped(const QString &text, qsizetype maxUTF16);
    static QString localDate(const QDateTime &date, const QTimeZone &zone);
    static bool isLanguageTag(const QString &text);
    static QString contractName(Contract contract);
};

// The speaker a merge chain ends at; a cycle stops before it repeats.
QString resolvedSpeaker(const MeetingEdits &edits, const QString &speaker);

} // namespace qh
