#pragma once

#include "core/Result.h"
#include "meetings/library/MeetingLibraryRecords.h"
#include "meetings/records/MeetingJson.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <functional>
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
    bool operator==(const MeetingTaskChange &) const = default;
};

// One change with the tasks it applies to; a batch of edits is a list of them.
using MeetingTaskChangeGroup = std::pair<MeetingTaskChange, std::vector<library::TaskItem>>;

// What puts the tasks back as they are now, computed before `change` is applied: the tasks
// grouped by the change that restores each one's present value (an owner or day the user set
// comes back as set, an inferred one as inferred), groups in the order first met.
std::vector<MeetingTaskChangeGroup> taskUndoGroups(const MeetingTaskChange &change, const std::vector<library::TaskItem> &tasks);

// Finds where a task item lives now that its notes may have been written again: the item the
// change applies to, none when nothing more is to do for it; fails when it cannot be found.
using TaskReanchor = std::function<Result<std::optional<library::TaskItem>>(
    const library::TaskItem &, const std::optional<meetingjson::Json> &notes, MeetingEdits &, MeetingTaskChange::Kind,
    const QDateTime &now)>;

// A correction of the action item at `index` of `notes` (stored notes) that now reads `text`;
// none when the notes hold no such item.
using TaskCorrection =
    std::function<std::optional<MeetingSummaryCorrection>(const meetingjson::Json &notes, qsizetype index, const QString &text)>;

// Runs on the store's executor: writes the change into each affected meeting's edits, then (for
// to-do lines) its user notes. A meeting's edits are saved whole or not at all. True when every
// meeting was written or needed no change; a read-only meeting fails. Without `reanchor` items
// are taken as they were read. A new text with mentions for an action item that has no
// correction yet is recorded through `correction`; without one the meeting fails.
bool applyTaskChange(MeetingStore &store, MeetingTaskChange change, const std::vector<library::TaskItem> &items,
                     const QDateTime &now, const TaskReanchor &reanchor = {}, const TaskCorrection &correction = {});
// Adds a task of the user's own; none when the text is blank or the write failed.
std::optional<MeetingUserTask> addUserTask(MeetingStore &store, const QString &text, const QUuid &meeting, const QDateTime &now);

} // namespace qh
