#pragma once

#include "core/Result.h"
#include "meetings/records/MeetingJson.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingSummaryField.h"

#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

// A user's correction of one piece of a meeting's AI summary. Edits and user tasks store,
// compare and hand it on; the summary corrections (meetings/summary) give it meaning.
struct MeetingSummaryCorrection {
    QUuid id;
    QString generation;
    MeetingSummaryField field;
    QString text;
    QString originalText;
    std::optional<QString> sectionHeading;
    QStringList sources;
    std::optional<QString> subject;
    bool uniqueInOriginal = false;
    std::optional<std::vector<MeetingMentionSpan>> mentions;

    static Result<MeetingSummaryCorrection> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingSummaryCorrection &other) const;
};

// A task the user keeps for one meeting, stored in the edits' "userTasks". Read strictly.
struct MeetingUserTask {
    QUuid id;
    QString text;
    QDateTime createdAt;
    bool done = false;
    std::optional<QDateTime> archivedAt;
    std::optional<QString> source;
    std::optional<QString> owner;  // present: set by the user; empty: set to nobody
    std::optional<QString> dueDay; // "yyyy-MM-dd"
    std::optional<MeetingSummaryCorrection> summaryCorrection;

    // A new task from typed text, or none when the text is only white space.
    static std::optional<MeetingUserTask> make(const QString &text, const QDateTime &now);
    // "user/" and the identifier in upper-case text: the task's key in the edits' task maps.
    QString key() const;
    static Result<MeetingUserTask> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    bool operator==(const MeetingUserTask &other) const;
};

// The user's changes to a meeting, laid over its transcript and notes ("edits.json"). Read
// leniently, except for the contact links and summary corrections, whose damage makes the
// whole file unreadable.
struct MeetingEdits {
    qint64 version = 1;
    QMap<QString, QString> speakerNames;
    QMap<QString, QUuid> speakerContacts;
    QMap<QString, QUuid> automaticSpeakerContacts;
    QSet<QString> suppressedAutomaticSpeakers;
    QMap<QString, QString> merges;
    std::optional<QString> selfSpeaker;
    QMap<QString, QString> utteranceText;
    QMap<QString, bool> completedActions;
    QMap<QString, QString> utteranceSpeakers;
    QSet<QString> removedUtterances;
    QMap<QString, QDateTime> archivedActions;
    QSet<QString> deletedActions;
    QMap<QString, QString> actionText;
    QMap<QString, QString> actionOwner;
    QMap<QString, QString> actionDue;
    std::vector<MeetingSummaryCorrection> summaryCorrections;
    QMap<QString, MeetingSummaryCorrection> summaryActionOrigins;
    std::vector<MeetingUserTask> userTasks;
    std::optional<QDateTime> userNotesEditedAt;

    static Result<MeetingEdits> fromJson(const meetingjson::Json &value);
    meetingjson::Json toJson() const;
    // SHA-256 of the part of the edits the notes are made from, as 64 lower-case hex digits.
    QString fingerprint() const;
    bool operator==(const MeetingEdits &other) const;
};

} // namespace qh
