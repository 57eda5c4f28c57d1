#pragma once

#include "meetings/library/MeetingLibraryRecords.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

class MeetingStore;

// One edit of one or more tasks.
struct MeetingTaskChange {
    enum class Kind { Done, Archived, Text, Owner, Day, Deleted, Restored, InferredOwner, InferredDay };
    Kind kind = Kind::Done;
    bool flag = false;            // Done, Archived
    std::optional<QString> value; // Text; Owner's token or Day's day (absent: cleared)

    static MeetingTaskChange done(bool v) { return {Kind::Done, v, {}}; }
    static MeetingTaskChange archived(bool v) { return {Kind::Archived, v, {}}; }
    static MeetingTaskChange text(const QString &t) { return {Kind::Text, false, t}; }
    static MeetingTaskChange owner(std::optional<QString> token) { return {Kind::Owner, false, std::move(token)}; }
    static MeetingTaskChange day(std::optional<QString> day) { return {Kind::Day, false, std::move(day)}; }
    static MeetingTaskChange of(Kind kind) { return {kind, false, {}}; }
};

// Runs on the store's executor: writes the change into each affected meeting's edits (and, for
// to-do lines, the user's notes). True when every meeting was written; a read-only meeting fails.
bool applyTaskChange(MeetingStore &store, const MeetingTaskChange &change, const std::vector<library::TaskItem> &items,
                     const QDateTime &now);
// Adds a task of the user's own; none when the text is blank or the write failed.
std::optional<MeetingUserTask> addUserTask(MeetingStore &store, const QString &text, const QUuid &meeting, const QDateTime &now);

} // namespace qh
