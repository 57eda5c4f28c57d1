/*
 * Plain value types that carry what is known of a meeting from the index to its readers. A Digest
 * holds its meeting's tasks and voices by value, so a copy stays usable after the index has moved
 * on. A TaskItem also goes back the other way: the task change code takes it as a snapshot and
 * uses its key, origin and stored mentions to find the record to change.
 */
#pragma once

#include "meetings/library/MeetingAskRecords.h"
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingFolders.h"
#include "meetings/records/MeetingMentions.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

// What the library index keeps of every indexed meeting, and the task record every task list
// shows. Plain values; nothing stores them on disk.
namespace qh::library {

// One task as it was read. Later edits do not reach a copy, which is why undo can take the earlier
// state from it.
struct TaskItem {
    struct Origin {
        enum class Kind { Notes, User, UserNote };
        Kind kind = Kind::Notes;
        // Counted from 0, whereas the legacy done keys count from 1: index 2 goes with "a3".
        qint64 index = 0; // Notes: position in the notes' action items
        QUuid id;         // User, UserNote
        bool operator==(const Origin &) const = default;
    };

    QUuid meetingID;
    Origin origin;
    // The name under which the meeting's edits hold overrides for this task, such as its owner,
    // day or deletion.
    QString key;
    std::optional<QString> meetingTitle;
    QDateTime meetingStartedAt;
    QDateTime createdAt;
    QString text;
    std::optional<QString> owner;
    std::optional<QString> ownerToken;
    bool isMine = false;
    bool ownerSetByUser = false;
    std::optional<QString> due;
    std::optional<QString> dueDay;
    bool dueSetByUser = false;
    bool isDone = false;
    bool isArchived = false;
    std::optional<QString> source;
    std::optional<double> sourceStart;
    std::optional<MeetingSummaryCorrection> notesAnchor;
    // Positions within `text` as shown; they are refitted when the text is edited.
    std::vector<MeetingMentionSpan> mentions;
    // The mentions as stored at the time of reading. A text change compares them with the current
    // ones and is refused if they differ.
    std::vector<MeetingMentionSpan> storedMentions;

    // "<MEETING-UUID>/<key>": unique across the library.
    QString identity() const;
    bool operator==(const TaskItem &) const = default;

    static QString noteKey(const QUuid &note);
    static QString userKey(const QUuid &task);
};

struct Voice {
    QString token;
    QString label;
    bool isUser = false;
    bool operator==(const Voice &) const = default;
};

struct Lines {
    QHash<QString, MeetingAskRequestBody::Line> byID;
    QStringList order;
    QHash<QString, QString> names;
    bool operator==(const Lines &) const = default;
};

struct Digest {
    QUuid id;
    QDateTime startedAt;
    std::optional<QString> title;
    std::optional<QString> titleForAsk;
    std::optional<QString> calendarEventID;
    std::optional<QString> calendarTitle;
    MeetingSeriesKey series;
    std::optional<bool> recurring;
    std::vector<TaskItem> tasks;
    std::vector<Voice> voices;
    QSet<QString> deletedKeys;
    QStringList openQuestions;
    std::optional<QString> gist;
    std::optional<QString> overview;
    std::vector<MeetingMentionRun> overviewRuns;
    QStringList notedLines;
    bool canWriteNotes = false;
    bool operator==(const Digest &) const = default;
};

} // namespace qh::library
