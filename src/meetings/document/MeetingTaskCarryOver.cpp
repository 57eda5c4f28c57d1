/*
 * Moves the user's changes to generated action items from one set of notes to the next. When notes
 * are replaced, apply() seeks a counterpart for each earlier item with user state and re-keys the
 * state to it; failing that, the item becomes a user task or a pending deletion. reanchor() does
 * the like for a single item that a task change holds while its notes may have moved on. Both
 * alter the given MeetingEdits in place and identify reworded or deleted items through the Anchors
 * callbacks. The functions at the end wrap this logic for callers that hold notes as JSON.
 */
#include "meetings/document/MeetingTaskCarryOver.h"

#include "core/StoredJson.h"
#include "meetings/document/MeetingDocument.h"
#include "meetings/library/MeetingDigestInputs.h"

namespace qh::MeetingTaskCarryOver {

namespace {

using ActionItem = MeetingNotesPayload::ActionItem;
using library::TaskItem;

// What the user changed on one earlier item. An unset optional means the user left that field
// alone, which differs from an empty string: an empty due is a due date the user removed.
struct UserState {
    bool done = false;
    std::optional<QDateTime> archived;
    bool deleted = false;
    std::optional<QString> text;
    std::optional<QString> owner;
    std::optional<QString> due;
    bool untouched() const { return !done && !archived && !deleted && !text && !owner && !due; }
};

template<typename Map>
auto entry(const Map &map, const QString &key) -> std::optional<typename Map::mapped_type>
{
    const auto it = map.constFind(key);
    return it == map.cend() ? std::nullopt : std::optional(*it);
}

UserState stateOf(const MeetingNotesDocument &notes, qsizetype index, const MeetingEdits &edits)
{
    const QString key = notes.actionItemKey(index);
    UserState state;
    state.done = notes.isActionItemDone(index, edits.completedActions);
    state.archived = entry(edits.archivedActions, key);
    state.deleted = edits.deletedActions.contains(key);
    state.text = entry(edits.actionText, key);
    state.owner = entry(edits.actionOwner, key);
    state.due = entry(edits.actionDue, key);
    return state;
}

std::optional<qsizetype> actionIndex(const Anchors &anchors, const MeetingNotesDocument &notes,
                                     const MeetingSummaryCorrection &correction)
{
    // Calling an empty std::function throws, so default Anchors answer "no such item" here.
    return anchors.actionIndex ? anchors.actionIndex(notes, correction) : std::nullopt;
}

// Origin and key have to change together, since later lookups go by the key; the rest of the item
// stays as it was.
TaskItem asUserTask(TaskItem item, const QUuid &id)
{
    item.origin = {TaskItem::Origin::Kind::User, 0, id};
    item.key = TaskItem::userKey(id);
    return item;
}

} // namespace

QSet<QString> tokens(const QString &text)
{
    // The library groups tasks by the same words.
    return library::taskWords(text);
}

std::optional<qsizetype> match(const ActionItem &earlier, const std::vector<ActionItem> &items, const QSet<qsizetype> &used)
{
    // Only the first source of each side is compared, and a hit wins without looking at the text.
    if (!earlier.sources.isEmpty()) {
        for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
            const ActionItem &item = items[size_t(i)];
            if (!used.contains(i) && !item.sources.isEmpty() && item.sources.first() == earlier.sources.first())
                return i;
        }
    }
    const QSet<QString> a = tokens(earlier.text);
    std::optional<qsizetype> best;
    double bestScore = 0;
    for (qsizetype i = 0; i < qsizetype(items.size()); ++i) {
        if (used.contains(i))
            continue;
        const QSet<QString> b = tokens(items[size_t(i)].text);
        // unite() and intersect() change the set they are called on, hence the copies. The union
        // is empty when neither text has a word, and skipping that avoids a division by zero.
        const qsizetype unionSize = QSet<QString>(a).unite(b).size();
        if (unionSize == 0)
            continue;
        const double score = double(QSet<QString>(a).intersect(b).size()) / double(unionSize);
        // Two texts of four words sharing three score 3/5 = 0.6 and match; sharing two gives 2/6
        // and does not. The strict comparison leaves a tie with the lower index.
        if (score >= 0.6 && (!best || score > bestScore)) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void prune(MeetingEdits &edits, const QString &generation)
{
    // The slash ends the generation, so "a1" keeps "a1/..." but not the keys of "a12".
    const QString p = generation + QLatin1Char('/');
    const QString note = QStringLiteral("note/");
    const QString user = QStringLiteral("user/");
    const auto keep = [](auto &map, std::initializer_list<QString> prefixes) {
        for (auto it = map.begin(); it != map.end();) {
            const bool kept = std::any_of(prefixes.begin(), prefixes.end(), [&](const QString &x) { return it.key().startsWith(x); });
            it = kept ? std::next(it) : map.erase(it);
        }
    };
    // The prefixes differ by map: note/ keys survive for archiving, deletion, owner and due date
    // but not for completion or text, and user/ keys survive only as deletions.
    keep(edits.completedActions, {p});
    keep(edits.archivedActions, {p, note});
    for (auto it = edits.deletedActions.begin(); it != edits.deletedActions.end();) {
        const bool kept = it->startsWith(p) || it->startsWith(note) || it->startsWith(user);
        it = kept ? std::next(it) : edits.deletedActions.erase(it);
    }
    keep(edits.actionText, {p});
    keep(edits.actionOwner, {p, note});
    keep(edits.actionDue, {p, note});
    keep(edits.summaryActionOrigins, {p});
}

Result apply(const std::optional<MeetingNotesDocument> &previous, const MeetingNotesDocument &current,
             const QHash<qsizetype, QString> &displayTexts, MeetingEdits &edits, const QDateTime &now, const Anchors &anchors)
{
    Result result;
    // With the same generation the keys still fit, and without earlier notes there is nothing to
    // move, so pruning is all that is left to do.
    if (!previous || previous->generation == current.generation) {
        prune(edits, current.generation);
        return result;
    }
    const auto &earlierItems = previous->notes.actionItems;
    // Items the user reworded or deleted claim their counterparts before the others are matched.
    std::vector<qsizetype> order;
    for (qsizetype i = 0; i < qsizetype(earlierItems.size()); ++i) {
        const QString key = previous->actionItemKey(i);
        if (edits.actionText.contains(key) || edits.deletedActions.contains(key))
            order.push_back(i);
    }
    // The remaining items follow in their own order. Were they first, a merely ticked item could
    // take by similar words the very item that a reworded one is anchored to.
    for (qsizetype i = 0; i < qsizetype(earlierItems.size()); ++i) {
        if (std::find(order.begin(), order.end(), i) == order.end())
            order.push_back(i);
    }

    QSet<qsizetype> used;
    for (const qsizetype i : order) {
        const ActionItem &item = earlierItems[size_t(i)];
        const QString key = previous->actionItemKey(i);
        const UserState state = stateOf(*previous, i, edits);
        // An item the user never changed is neither carried nor turned into a task, so it simply
        // goes away with the old notes.
        if (state.untouched())
            continue;
        const QString text = state.text.value_or(item.text);
        // An origin stored by an earlier carry-over is preferred to a new correction, so the item
        // keeps one identity over many generations. Its text is then brought up to the present
        // wording.
        std::optional<MeetingSummaryCorrection> anchor = entry(edits.summaryActionOrigins, key);
        if (!anchor && anchors.correction)
            anchor = anchors.correction(*previous, i, text);
        if (anchor)
            anchor->text = text;

        std::optional<qsizetype> target;
        // Reworded and deleted items move only by their anchor, never by similar words; without an
        // anchor they have no target.
        if (!state.text && !state.deleted) {
            target = match(item, current.notes.actionItems, used);
        } else if (anchor) {
            const auto n = actionIndex(anchors, current, *anchor);
            if (n && !used.contains(*n))
                target = n;
        }

        // State is copied to the new key while the old entries stay in place; the prune at the end
        // removes them.
        if (target) {
            used.insert(*target);
            const QString newKey = current.actionItemKey(*target);
            if (state.done)
                edits.completedActions.insert(newKey, true);
            if (state.archived)
                edits.archivedActions.insert(newKey, *state.archived);
            if (state.deleted)
                edits.deletedActions.insert(newKey);
            if (state.text)
                edits.actionText.insert(newKey, *state.text);
            // Stored so that the next apply() finds the same anchor instead of making another.
            if (anchor && (state.text || state.deleted)) {
                edits.summaryActionOrigins.insert(newKey, *anchor);
                // In this file, edits are raised to version 2 wherever a correction or an action
                // origin is added.
                edits.version = 2;
            }
            if (state.owner)
                edits.actionOwner.insert(newKey, *state.owner);
            if (state.due)
                edits.actionDue.insert(newKey, *state.due);
            ++result.carried;
            continue;
        }
        if (state.deleted) {
            // The deletion waits for a later set of notes that holds the item again.
            if (anchor) {
                MeetingSummaryCorrection pending = *anchor;
                // An empty text is the mark of a pending deletion; the loop below and the Restore
                // case of reanchor() look for it. A deletion without an anchor leaves no such
                // entry.
                pending.text.clear();
                edits.summaryCorrections.push_back(pending);
                edits.version = 2;
            }
            continue;
        }
        MeetingUserTask task;
        // Sharing the anchor's id lets reanchor() find this task from an item that still refers to
        // the old notes.
        task.id = anchor ? anchor->id : QUuid::createUuid();
        // The user's wording comes first, then the display text handed in for that index, then the
        // raw text of the notes.
        task.text = state.text ? *state.text : displayTexts.value(i, item.text);
        task.createdAt = now;
        task.done = state.done;
        task.archivedAt = state.archived;
        if (!item.sources.isEmpty())
            task.source = item.sources.first();
        if (state.text)
            task.summaryCorrection = anchor;
        // A reworded task has the notes' owner written out, as an empty string if there was none;
        // a task that kept its wording leaves the owner unset unless the user chose one.
        if (state.owner)
            task.owner = state.owner;
        else if (task.summaryCorrection)
            task.owner = item.owner.value_or(QString());
        // A due date the user removed must not come back from the notes, so an empty value becomes
        // no due day instead of falling through to item.dueDate.
        if (state.due)
            task.dueDay = state.due->isEmpty() ? std::nullopt : state.due;
        else
            task.dueDay = item.dueDate;
        if (task.summaryCorrection)
            edits.version = 2;
        edits.userTasks.push_back(task);
        ++result.keptAsOwn;
    }

    // Pending deletions whose item the new notes hold again become deletions there.
    std::vector<MeetingSummaryCorrection> kept;
    for (const MeetingSummaryCorrection &correction : edits.summaryCorrections) {
        // Corrections with text are not deletions and are kept unchanged, as are pending deletions
        // whose item is still absent.
        const auto n = correction.text.isEmpty() ? actionIndex(anchors, current, correction) : std::nullopt;
        if (!n) {
            kept.push_back(correction);
            continue;
        }
        const QString newKey = current.actionItemKey(*n);
        edits.deletedActions.insert(newKey);
        edits.summaryActionOrigins.insert(newKey, correction);
    }
    edits.summaryCorrections = std::move(kept);

    // This has to come last: the loop above reads state under the old generation's keys, which are
    // dropped here.
    prune(edits, current.generation);
    return result;
}

// Has three outcomes: the item to change, an empty optional when a deletion has been recorded and
// nothing else remains to be done, or an error. Items that do not come from notes pass through
// unchanged.
qh::Result<std::optional<TaskItem>> reanchor(const TaskItem &item, const std::optional<MeetingNotesDocument> &notes,
                                            MeetingEdits &edits, ReanchorMode mode, const QDateTime &now, const Anchors &anchors)
{
    using SaveError = MeetingSummarySaveErrors::Kind;
    if (item.origin.kind != TaskItem::Origin::Kind::Notes)
        return std::optional(item);
    if (!notes)
        return MeetingSummarySaveErrors::make(SaveError::Unavailable);
    const qsizetype index = item.origin.index;
    // The index alone proves nothing, since other notes may have a different item there; the key
    // must agree as well.
    if (index >= 0 && index < qsizetype(notes->notes.actionItems.size()) && notes->actionItemKey(index) == item.key)
        return std::optional(item);
    if (!item.notesAnchor)
        return MeetingSummarySaveErrors::make(SaveError::Conflict);
    const MeetingSummaryCorrection &anchor = *item.notesAnchor;

    // User tasks are searched before the notes, because apply() may have turned the item into one.
    // It is recognised by its own id or by that of its correction.
    for (MeetingUserTask &task : edits.userTasks) {
        if (task.id != anchor.id && !(task.summaryCorrection && task.summaryCorrection->id == anchor.id))
            continue;
        // A task whose text is about to change gets a correction, just as apply() gives one to
        // reworded items.
        if (mode == ReanchorMode::EditText && !task.summaryCorrection) {
            MeetingSummaryCorrection own = anchor;
            own.id = task.id;
            task.summaryCorrection = own;
            edits.version = 2;
        }
        return std::optional(asUserTask(item, task.id));
    }

    if (const auto n = actionIndex(anchors, *notes, anchor)) {
        TaskItem moved = item;
        moved.origin = {TaskItem::Origin::Kind::Notes, *n, {}};
        moved.key = notes->actionItemKey(*n);
        if (mode == ReanchorMode::EditText || mode == ReanchorMode::Delete) {
            // An origin already stored for this item stays, so its identity is not replaced by
            // that of the item passed in.
            if (!edits.summaryActionOrigins.contains(moved.key))
                edits.summaryActionOrigins.insert(moved.key, anchor);
            edits.version = 2;
        }
        return std::optional(moved);
    }

    // Reached when neither the user's tasks nor the notes hold the item. Update has nothing to act
    // on, Delete records a pending deletion, and the other two go on to build a user task.
    switch (mode) {
    case ReanchorMode::Update:
        return MeetingSummarySaveErrors::make(SaveError::Conflict);
    case ReanchorMode::Delete:
        // Deleting the same item twice leaves one entry, as the anchor's id is looked up first.
        if (std::none_of(edits.summaryCorrections.begin(), edits.summaryCorrections.end(),
                         [&](const MeetingSummaryCorrection &c) { return c.id == anchor.id; })) {
            MeetingSummaryCorrection pending = anchor;
            pending.text.clear();
            edits.summaryCorrections.push_back(pending);
            edits.version = 2;
        }
        return std::optional<TaskItem>();
    case ReanchorMode::Restore: {
        // Only an item with a pending deletion can be restored. The entry is taken out so that a
        // later apply() does not delete the item when new notes hold it again.
        const auto pending = std::find_if(edits.summaryCorrections.begin(), edits.summaryCorrections.end(),
                                          [&](const MeetingSummaryCorrection &c) { return c.id == anchor.id && c.text.isEmpty(); });
        if (pending == edits.summaryCorrections.end())
            return MeetingSummarySaveErrors::make(SaveError::Conflict);
        edits.summaryCorrections.erase(pending);
        break;
    }
    case ReanchorMode::EditText:
        break;
    }

    // The task starts with the item as it stands, including its present text, because re-anchoring
    // runs before the change itself is made.
    MeetingUserTask task;
    task.id = anchor.id;
    task.text = item.text;
    task.createdAt = now;
    task.done = item.isDone;
    if (item.isArchived)
        task.archivedAt = now;
    task.source = item.source;
    task.owner = item.ownerToken.value_or(QString());
    task.dueDay = item.dueDay;
    // A restored task gets no correction, since its wording was not changed.
    if (mode == ReanchorMode::EditText) {
        task.summaryCorrection = anchor;
        edits.version = 2;
    }
    edits.userTasks.push_back(task);
    return std::optional(asUserTask(item, anchor.id));
}

std::function<meetingjson::Json(const std::optional<meetingjson::Json> &, const meetingjson::Json &, const meetingjson::Json &,
                                const meetingjson::Json &, MeetingEdits &)>
storePort(Anchors anchors)
{
    return [anchors = std::move(anchors)](const std::optional<meetingjson::Json> &previousJson, const meetingjson::Json &currentJson,
                                          const meetingjson::Json &texts, const meetingjson::Json &at, MeetingEdits &edits) {
        const auto current = MeetingNotesDocument::fromJson(currentJson);
        // Undecodable current notes give an empty object and leave the edits untouched.
        if (!current)
            return meetingjson::Json::object();
        std::optional<MeetingNotesDocument> previous;
        if (previousJson) {
            // Earlier notes that cannot be decoded count as absent, so apply() only prunes.
            if (auto decoded = MeetingNotesDocument::fromJson(*previousJson))
                previous = *decoded;
        }
        QHash<qsizetype, QString> displayTexts;
        if (texts.is_object()) {
            // {"2": "Send report"} gives the text of item 2; a key that is not a whole number or a
            // value that is not a string is skipped.
            for (const auto &[index, text] : texts.items()) {
                bool ok = false;
                const qsizetype i = QString::fromStdString(index).toLongLong(&ok);
                if (ok && text.is_string())
                    displayTexts.insert(i, QString::fromStdString(text.get<std::string>()));
            }
        }
        const QDateTime now = json::toDate(at).value_or(QDateTime::currentDateTimeUtc());
        const Result result = apply(previous, *current, displayTexts, edits, now, anchors);
        meetingjson::Json out = meetingjson::Json::object();
        out["carried"] = result.carried;
        out["keptAsOwn"] = result.keptAsOwn;
        return out;
    };
}

TaskReanchor taskReanchor(Anchors anchors)
{
    return [anchors = std::move(anchors)](const TaskItem &item, const std::optional<meetingjson::Json> &notesJson, MeetingEdits &edits,
                                          MeetingTaskChange::Kind kind, const QDateTime &now) {
        std::optional<MeetingNotesDocument> notes;
        if (notesJson) {
            // Notes that fail to decode are treated like missing ones, and reanchor() answers
            // Unavailable for an item that came from notes.
            if (auto decoded = MeetingNotesDocument::fromJson(*notesJson))
                notes = *decoded;
        }
        ReanchorMode mode = ReanchorMode::Update;
        switch (kind) {
        case MeetingTaskChange::Kind::Text: mode = ReanchorMode::EditText; break;
        case MeetingTaskChange::Kind::Deleted: mode = ReanchorMode::Delete; break;
        case MeetingTaskChange::Kind::Restored: mode = ReanchorMode::Restore; break;
        // Kinds without a case here stay at Update, which fails with a conflict when the item is
        // in neither the notes nor the user's tasks.
        default: break;
        }
        return reanchor(item, notes, edits, mode, now, anchors);
    };
}

TaskCorrection taskCorrection(Anchors anchors)
{
    return [correction = std::move(anchors.correction)](const meetingjson::Json &notesJson, qsizetype index,
                                                       const QString &text) -> std::optional<MeetingSummaryCorrection> {
        const auto notes = MeetingNotesDocument::fromJson(notesJson);
        // An empty callback or an index outside the stored items gives no correction, so the
        // callback can rely on a valid index.
        if (!notes || !correction || index < 0 || index >= qsizetype(notes->notes.actionItems.size()))
            return std::nullopt;
        return correction(*notes, index, text);
    };
}

} // namespace qh::MeetingTaskCarryOver
