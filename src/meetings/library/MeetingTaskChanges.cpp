/*
 * Applies one change to a batch of tasks, adds tasks written by the user, and works out the
 * changes that undo a batch. applyTaskChange() groups the items by meeting, and changedEdits()
 * then alters a copy of each meeting's edits and writes it once if it differs. Where a change
 * lands depends on the task's origin: overrides under the task's key, the user task's own record,
 * or, for the done mark and text of a user note, the user notes file in a second step. Items are
 * snapshots, so text changes compare their stored mentions with the current ones and report a
 * conflict if they differ. One meeting's failure does not stop the others.
 */
#include "meetings/library/MeetingTaskChanges.h"

#include "core/StoredJson.h"
#include "meetings/store/MeetingStore.h"

#include <QHash>

#include <algorithm>

namespace qh {

using library::TaskItem;
using Kind = MeetingTaskChange::Kind;

namespace {

const QString kEditsFile = QStringLiteral("edits.json");
const QString kUserNotesFile = QStringLiteral("user-notes.json");

Error conflict()
{
    return {QStringLiteral("conflict"), QObject::tr("This task was changed elsewhere. Reload and try again."), {}};
}

Error unavailable()
{
    return {QStringLiteral("unavailable"), QObject::tr("This meeting’s notes are not available."), {}};
}

// A missing or non-array "mentions" reads as no mentions, and entries that do not parse are left
// out.
std::vector<MeetingMentionSpan> spansOf(const meetingjson::Json &note)
{
    std::vector<MeetingMentionSpan> spans;
    if (const auto *mentions = meetingjson::member(note, "mentions"); mentions && mentions->is_array()) {
        for (const auto &m : *mentions) {
            if (auto span = MeetingMentionSpan::fromJson(m))
                spans.push_back(*span);
        }
    }
    return spans;
}

// The legacy key "a<index + 1>" that notes of version 1 also read as done.
std::optional<QString> legacyDoneKey(const std::optional<meetingjson::Json> &notes, const TaskItem &item)
{
    // A missing version counts as 1. For other versions, or without notes, there is no legacy key
    // to clear.
    if (!notes || json::integer(*notes, "version").value_or(1) != 1)
        return std::nullopt;
    const QString legacy = QStringLiteral("a%1").arg(item.origin.index + 1);
    QString id;
    if (const auto *payload = meetingjson::member(*notes, "notes")) {
        if (const auto *items = meetingjson::member(*payload, "actionItems"); items && items->is_array()
            && item.origin.index >= 0 && size_t(item.origin.index) < items->size())
            id = json::string((*items)[size_t(item.origin.index)], "id").value_or(QString());
    }
    // Rebuilds the key from the current notes and compares it with the item's, so that the legacy
    // key is used only when it means this very item. With generation "g7", index 2 and no id, the
    // key is "g7/a3" and the legacy key "a3"; if the notes are now of generation "g8", nothing is
    // returned.
    const QString key = json::string(*notes, "generation").value_or(QString()) + QLatin1Char('/') + (id.isEmpty() ? legacy : id);
    return key == item.key ? std::optional(legacy) : std::nullopt;
}

// Handles tasks whose changes are held under their key: those from the notes, and user notes for
// kinds other than Done and Text. Works on the caller's copy of the edits and saves nothing
// itself.
Status applyToKey(MeetingEdits &edits, const MeetingTaskChange &change, const TaskItem &item, const QDateTime &now,
                  const std::optional<meetingjson::Json> &notes, const TaskCorrection &correction)
{
    const QString &key = item.key;
    const bool isNotes = item.origin.kind == TaskItem::Origin::Kind::Notes;
    switch (change.kind) {
    case Kind::Done:
        // Other origins keep their done mark in their own record.
        if (!isNotes)
            break;
        if (change.flag) {
            edits.completedActions.insert(key, true);
        } else {
            // Both keys have to go: with the legacy one left behind, version 1 notes would still
            // read as done.
            edits.completedActions.remove(key);
            if (const auto legacy = legacyDoneKey(notes, item))
                edits.completedActions.remove(*legacy);
        }
        break;
    case Kind::Archived:
        if (change.flag)
            edits.archivedActions.insert(key, now);
        else
            edits.archivedActions.remove(key);
        break;
    case Kind::Text: {
        if (!isNotes)
            break;
        // The stored wording changed since the item was read: the edit would undo that change.
        const auto origin = edits.summaryActionOrigins.constFind(key);
        const bool hasOrigin = origin != edits.summaryActionOrigins.cend();
        // No stored correction, or one without mentions, compares as an empty list.
        const auto stored = hasOrigin ? origin->mentions.value_or(std::vector<MeetingMentionSpan>{}) : std::vector<MeetingMentionSpan>{};
        if (stored != item.storedMentions)
            return conflict();
        const QString text = change.value.value_or(QString());
        // Carries the mentions from the text as shown to their places in the new text.
        const auto spans = MeetingMentions::adjusted(item.mentions, item.text, text);
        // A correction already in the edits wins over the anchor the item brought along, since it
        // is the current state.
        std::optional<MeetingSummaryCorrection> base = hasOrigin ? std::optional(*origin) : item.notesAnchor;
        // Mentions live only in a correction: plain text would drop them.
        if (!base && !spans.empty()) {
            if (notes && correction)
                base = correction(*notes, item.origin.index, text);
            // Refused here, before the text is stored, so that the mentions are not lost without
            // notice.
            if (!base)
                return unavailable();
        }
        // Also entered when no mention is left but the correction had some, so that the old spans
        // are overwritten with an empty list instead of pointing into the new text.
        if (base && (!spans.empty() || base->mentions)) {
            base->text = text;
            base->mentions = spans;
            edits.summaryActionOrigins.insert(key, *base);
            edits.version = 2;
        }
        // Set whether or not a correction was stored, so a text without mentions needs only this
        // entry.
        edits.actionText.insert(key, text);
        break;
    }
    // No value is stored as an empty string, which still counts as an entry. Going back to the
    // inferred owner means removing the entry, as InferredOwner does below.
    case Kind::Owner: edits.actionOwner.insert(key, change.value.value_or(QString())); break;
    case Kind::Day: edits.actionDue.insert(key, change.value.value_or(QString())); break;
    case Kind::Deleted: edits.deletedActions.insert(key); break;
    case Kind::Restored: edits.deletedActions.remove(key); break;
    case Kind::InferredOwner: edits.actionOwner.remove(key); break;
    case Kind::InferredDay: edits.actionDue.remove(key); break;
    }
    return {};
}

// Works in two steps: first the entries held under the task's key, then the task's own record.
// Deleting only marks the key and leaves the record in place, which is what lets Restored bring
// the task back.
Status applyToUserTask(MeetingEdits &edits, const MeetingTaskChange &change, const TaskItem &item, const QDateTime &now)
{
    switch (change.kind) {
    case Kind::Deleted: edits.deletedActions.insert(item.key); break;
    case Kind::Restored: edits.deletedActions.remove(item.key); break;
    case Kind::InferredOwner: edits.actionOwner.remove(item.key); break;
    case Kind::InferredDay: edits.actionDue.remove(item.key); break;
    default: break;
    }
    const auto task = std::find_if(edits.userTasks.begin(), edits.userTasks.end(), [&](const auto &t) { return t.id == item.origin.id; });
    // A task that is no longer there counts as success with nothing further to change.
    if (task == edits.userTasks.end())
        return {};
    switch (change.kind) {
    case Kind::Done: task->done = change.flag; break;
    case Kind::Archived: task->archivedAt = change.flag ? std::optional<QDateTime>(now) : std::nullopt; break;
    case Kind::Text: {
        const auto stored = task->summaryCorrection ? task->summaryCorrection->mentions.value_or(std::vector<MeetingMentionSpan>{})
                                                    : std::vector<MeetingMentionSpan>{};
        // Checked before anything in the record is touched, so a conflict leaves it whole.
        if (stored != item.storedMentions)
            return conflict();
        const QString text = change.value.value_or(QString());
        // The correction repeats the text beside its mentions, so both are updated together with
        // the task's own text below.
        if (task->summaryCorrection) {
            task->summaryCorrection->text = text;
            task->summaryCorrection->mentions = MeetingMentions::adjusted(item.mentions, item.text, text);
        }
        task->text = text;
        break;
    }
    case Kind::Owner: task->owner = change.value.value_or(QString()); break;
    case Kind::Day: task->dueDay = change.value; break;
    case Kind::InferredOwner: task->owner.reset(); break;
    case Kind::InferredDay: task->dueDay.reset(); break;
    default: break;
    }
    return {};
}

// Changed in place, so that members this reader does not know survive.
Status applyToUserNote(meetingjson::Json &notes, const MeetingTaskChange &change, const TaskItem &item)
{
    for (auto &note : notes) {
        // Entries that are not objects or have another id are passed over untouched. If none
        // matches, the loop ends and the call succeeds without a change.
        if (!note.is_object() || json::uuid(note, "id") != item.origin.id)
            continue;
        // The done mark does not depend on the wording, so it is set without the conflict check.
        if (change.kind == Kind::Done) {
            note["done"] = change.flag;
            return {};
        }
        if (spansOf(note) != item.storedMentions)
            return conflict();
        const QString text = change.value.value_or(QString());
        // Starts as an array so that a text without mentions stores an empty list, not null.
        meetingjson::Json kept = meetingjson::Json::array();
        for (const auto &span : MeetingMentions::adjusted(item.mentions, item.text, text))
            kept.push_back(span.toJson());
        note["mentions"] = kept;
        note["text"] = json::fromString(text);
        return {};
    }
    return {};
}

// The edits of one meeting, in one store job: every item or none.
Result<MeetingEdits> changedEdits(MeetingStore &store, const QUuid &meeting, const MeetingTaskChange &change,
                                  const std::vector<const TaskItem *> &items, const QDateTime &now, const TaskReanchor &reanchor,
                                  const TaskCorrection &correction, bool &hasUserNotes, std::vector<TaskItem> &anchored)
{
    // Comes before the read, so that a meeting failing the version check is neither interpreted
    // nor rewritten.
    if (Status checked = store.checkFileVersions(meeting); !checked)
        return checked.error();
    auto current = store.notesAndEdits(meeting);
    if (!current)
        return current.error();
    if (store.isReadOnly(meeting))
        return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
    // Changes gather in this copy. An error at any item returns before the write below, which is
    // how the items of a meeting are saved together or not at all.
    MeetingEdits edits = current->second;
    for (const TaskItem *original : items) {
        std::optional<TaskItem> item = *original;
        if (reanchor) {
            // Gets the working copy, so it sees what earlier items in this batch have already
            // changed.
            auto found = reanchor(*original, current->first, edits, change.kind, now);
            if (!found)
                return found.error();
            item = *found;
        }
        // An empty result from the reanchoring drops the item without failing the batch.
        if (!item)
            continue;
        // The caller needs the items as reanchored, not as passed in, to find them in the user
        // notes file.
        anchored.push_back(*item);
        Status applied;
        switch (item->origin.kind) {
        case TaskItem::Origin::Kind::Notes: applied = applyToKey(edits, change, *item, now, current->first, correction); break;
        case TaskItem::Origin::Kind::User: applied = applyToUserTask(edits, change, *item, now); break;
        case TaskItem::Origin::Kind::UserNote:
            hasUserNotes = true;
            // The done mark and text of a user note live in the other file, which the caller
            // changes next. The remaining kinds are overrides under its key.
            if (change.kind != Kind::Done && change.kind != Kind::Text)
                applied = applyToKey(edits, change, *item, now, current->first, correction);
            break;
        }
        if (!applied)
            return applied.error();
    }
    // Avoids rewriting the file when the change made no difference, for example archiving nothing
    // because all items were dropped.
    if (!(edits == current->second)) {
        if (Status written = store.writeFile(edits.toJson(), kEditsFile, meeting); !written)
            return written.error();
    }
    return edits;
}

} // namespace

// Returns true only if every meeting went through; false does not mean that nothing was saved, as
// the other meetings keep their changes.
bool applyTaskChange(MeetingStore &store, MeetingTaskChange change, const std::vector<TaskItem> &items, const QDateTime &now,
                     const TaskReanchor &reanchor, const TaskCorrection &correction)
{
    if (change.kind == Kind::Text) {
        change.value = change.value.value_or(QString()).trimmed();
        // Text of nothing but blanks is ignored and reported as success, so a task cannot lose its
        // wording this way.
        if (change.value->isEmpty())
            return true;
    }
    // Keeps the meetings in the order they first appear, which the hash would not. The hash holds
    // pointers into `items`, which outlives them.
    QList<QUuid> order;
    QHash<QUuid, std::vector<const TaskItem *>> byMeeting;
    for (const TaskItem &item : items) {
        if (!byMeeting.contains(item.meetingID))
            order << item.meetingID;
        byMeeting[item.meetingID].push_back(&item);
    }
    bool allSaved = true;
    for (const QUuid &meeting : order) {
        bool hasUserNotes = false;
        std::vector<TaskItem> anchored;
        if (!changedEdits(store, meeting, change, byMeeting.value(meeting), now, reanchor, correction, hasUserNotes, anchored)) {
            allSaved = false;
            // Skips the user notes as well, so they are not changed for a meeting whose edits
            // failed.
            continue;
        }
        // Only these two kinds touch the user notes file; for the rest the edits were the whole
        // change.
        if (!hasUserNotes || (change.kind != Kind::Done && change.kind != Kind::Text))
            continue;
        const meetingjson::Json stored = store.readFile(kUserNotesFile, meeting).value_or(meetingjson::Json::array());
        meetingjson::Json notes = stored;
        bool failed = false;
        for (const TaskItem &item : anchored) {
            if (item.origin.kind == TaskItem::Origin::Kind::UserNote && !applyToUserNote(notes, change, item)) {
                // One conflict gives up the whole notes file of this meeting, including notes
                // already altered in the copy.
                failed = true;
                break;
            }
        }
        if (failed || (!meetingjson::sameJson(notes, stored) && !store.writeFile(notes, kUserNotesFile, meeting)))
            allSaved = false;
    }
    return allSaved;
}

// Returns the task only once it has been written. Rejected text, a failed version check, a
// read-only meeting and a failed read or write all give nothing.
std::optional<MeetingUserTask> addUserTask(MeetingStore &store, const QString &text, const QUuid &meeting, const QDateTime &now)
{
    auto task = MeetingUserTask::make(text, now);
    if (!task)
        return std::nullopt;
    if (!store.checkFileVersions(meeting))
        return std::nullopt;
    auto current = store.edits(meeting);
    if (!current || store.isReadOnly(meeting))
        return std::nullopt;
    MeetingEdits edits = *current;
    edits.userTasks.push_back(*task);
    if (!store.writeFile(edits.toJson(), kEditsFile, meeting))
        return std::nullopt;
    return task;
}

// Must be given the tasks as they were before the change, because the way back is read from them.
// Tasks needing the same reverse change share a group, in order of first appearance: if A and C
// were open and B done when all were marked done, the result is "not done" for A and C and "done"
// for B.
std::vector<MeetingTaskChangeGroup> taskUndoGroups(const MeetingTaskChange &change, const std::vector<library::TaskItem> &tasks)
{
    std::vector<MeetingTaskChangeGroup> groups;
    for (const library::TaskItem &task : tasks) {
        MeetingTaskChange back;
        switch (change.kind) {
        case Kind::Done: back = MeetingTaskChange::done(task.isDone); break;
        case Kind::Archived: back = MeetingTaskChange::archived(task.isArchived); break;
        case Kind::Text: back = MeetingTaskChange::text(task.text); break;
        case Kind::Owner:
        case Kind::InferredOwner:
            // An owner that was only inferred goes back to being inferred. Storing it as a value
            // would turn it into the user's choice. The day below follows the same rule.
            back = task.ownerSetByUser ? MeetingTaskChange::owner(task.ownerToken) : MeetingTaskChange::of(Kind::InferredOwner);
            break;
        case Kind::Day:
        case Kind::InferredDay:
            back = task.dueSetByUser ? MeetingTaskChange::day(task.dueDay) : MeetingTaskChange::of(Kind::InferredDay);
            break;
        case Kind::Deleted: back = MeetingTaskChange::of(Kind::Restored); break;
        case Kind::Restored: back = MeetingTaskChange::of(Kind::Deleted); break;
        }
        auto group = std::find_if(groups.begin(), groups.end(), [&](const MeetingTaskChangeGroup &g) { return g.first == back; });
        if (group == groups.end())
            groups.push_back({back, {task}});
        else
            group->second.push_back(task);
    }
    return groups;
}

} // namespace qh
