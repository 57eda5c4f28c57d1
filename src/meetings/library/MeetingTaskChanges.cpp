#include "meetings/library/MeetingTaskChanges.h"

#include "core/StoredJson.h"
#include "meetings/store/MeetingStore.h"

#include <QHash>

namespace qh {

using library::TaskItem;
using Kind = MeetingTaskChange::Kind;

namespace {

const QString kEditsFile = QStringLiteral("edits.json");
const QString kUserNotesFile = QStringLiteral("user-notes.json");

void applyToKey(MeetingEdits &edits, const MeetingTaskChange &change, const QString &key, const QDateTime &now, bool isNotes)
{
    switch (change.kind) {
    case Kind::Done:
        edits.completedActions.insert(key, change.flag);
        break;
    case Kind::Archived:
        if (change.flag)
            edits.archivedActions.insert(key, now);
        else
            edits.archivedActions.remove(key);
        break;
    case Kind::Text:
        if (isNotes)
            edits.actionText.insert(key, change.value.value_or(QString()).trimmed());
        break;
    case Kind::Owner: edits.actionOwner.insert(key, change.value.value_or(QString())); break;
    case Kind::Day: edits.actionDue.insert(key, change.value.value_or(QString())); break;
    case Kind::Deleted: edits.deletedActions.insert(key); break;
    case Kind::Restored: edits.deletedActions.remove(key); break;
    case Kind::InferredOwner: edits.actionOwner.remove(key); break;
    case Kind::InferredDay: edits.actionDue.remove(key); break;
    }
}

void applyToUserTask(MeetingEdits &edits, const MeetingTaskChange &change, const TaskItem &item, const QDateTime &now)
{
    const auto task = std::find_if(edits.userTasks.begin(), edits.userTasks.end(), [&](const auto &t) { return t.id == item.origin.id; });
    switch (change.kind) {
    case Kind::Deleted: edits.deletedActions.insert(item.key); return;
    case Kind::Restored: edits.deletedActions.remove(item.key); return;
    default: break;
    }
    if (task == edits.userTasks.end())
        return;
    switch (change.kind) {
    case Kind::Done: task->done = change.flag; break;
    case Kind::Archived: task->archivedAt = change.flag ? std::optional<QDateTime>(now) : std::nullopt; break;
    case Kind::Text: task->text = change.value.value_or(QString()).trimmed(); break;
    case Kind::Owner: task->owner = change.value.value_or(QString()); break;
    case Kind::Day: task->dueDay = change.value; break;
    case Kind::InferredOwner: task->owner.reset(); break;
    case Kind::InferredDay: task->dueDay.reset(); break;
    default: break;
    }
}

} // namespace

bool applyTaskChange(MeetingStore &store, const MeetingTaskChange &change, const std::vector<TaskItem> &items, const QDateTime &now)
{
    QList<QUuid> order;
    QHash<QUuid, std::vector<const TaskItem *>> byMeeting;
    for (const TaskItem &item : items) {
        if (!byMeeting.contains(item.meetingID))
            order << item.meetingID;
        byMeeting[item.meetingID].push_back(&item);
    }
    bool allSaved = true;
    for (const QUuid &meeting : order) {
        auto current = store.edits(meeting);
        if (!current || store.isReadOnly(meeting)) {
            allSaved = false;
            continue;
        }
        MeetingEdits edits = *current;
        std::optional<meetingjson::Json> userNotesJson;
        bool userNotesChanged = false;
        for (const TaskItem *item : byMeeting.value(meeting)) {
            switch (item->origin.kind) {
            case TaskItem::Origin::Kind::Notes:
                applyToKey(edits, change, item->key, now, true);
                break;
            case TaskItem::Origin::Kind::User:
                applyToUserTask(edits, change, *item, now);
                break;
            case TaskItem::Origin::Kind::UserNote:
                // The line itself holds its done state and text; everything else is keyed.
                if (change.kind == Kind::Done || change.kind == Kind::Text) {
                    // Changed in place, so that members this reader does not know survive.
                    if (!userNotesJson)
                        userNotesJson = store.readFile(kUserNotesFile, meeting).value_or(meetingjson::Json::array());
                    for (auto &note : *userNotesJson) {
                        if (!note.is_object() || json::uuid(note, "id") != item->origin.id)
                            continue;
                        if (change.kind == Kind::Done) {
                            note["done"] = change.flag;
                        } else {
                            const QString oldText = json::string(note, "text").value_or(QString());
                            const QString newText = change.value.value_or(QString()).trimmed();
                            std::vector<MeetingMentionSpan> spans;
                            if (const auto *mentions = meetingjson::member(note, "mentions"); mentions && mentions->is_array()) {
                                for (const auto &m : *mentions) {
                                    if (auto span = MeetingMentionSpan::fromJson(m))
                                        spans.push_back(*span);
                                }
                            }
                            meetingjson::Json kept = meetingjson::Json::array();
                            for (const auto &span : MeetingMentions::adjusted(spans, oldText, newText))
                                kept.push_back(span.toJson());
                            note["mentions"] = kept;
                            note["text"] = json::fromString(newText);
                        }
                        userNotesChanged = true;
                    }
                } else {
                    applyToKey(edits, change, item->key, now, false);
                }
                break;
            }
        }
        if (userNotesChanged && !store.writeFile(*userNotesJson, kUserNotesFile, meeting))
            allSaved = false;
        if (!(edits == *current) && !store.writeFile(edits.toJson(), kEditsFile, meeting))
            allSaved = false;
    }
    return allSaved;
}

std::optional<MeetingUserTask> addUserTask(MeetingStore &store, const QString &text, const QUuid &meeting, const QDateTime &now)
{
    auto task = MeetingUserTask::make(text, now);
    if (!task)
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

} // namespace qh
