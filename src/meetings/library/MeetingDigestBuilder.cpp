#include "meetings/library/MeetingDigestBuilder.h"

#include "meetings/records/MeetingTitleRules.h"

#include "core/StoredJson.h"

#include <algorithm>

namespace qh::library {

namespace {

std::optional<QString> first(const QStringList &list)
{
    return list.isEmpty() ? std::nullopt : std::optional<QString>(list.first());
}

// The owner or due edit of a task key: none, cleared (an empty entry) or a value.
struct KeyEdit {
    bool present = false;
    std::optional<QString> value;
};
KeyEdit keyEdit(const QMap<QString, QString> &map, const QString &key)
{
    const auto it = map.constFind(key);
    if (it == map.cend())
        return {};
    return {true, it->isEmpty() ? std::nullopt : std::optional<QString>(*it)};
}

} // namespace

QString TaskItem::identity() const
{
    return json::uuidText(meetingID) + QLatin1Char('/') + key;
}

QString TaskItem::noteKey(const QUuid &note)
{
    return QStringLiteral("note/") + json::uuidText(note);
}

QString TaskItem::userKey(const QUuid &task)
{
    return QStringLiteral("user/") + json::uuidText(task);
}

std::optional<QString> knownTitle(const MeetingRecord &record)
{
    return MeetingTitleRules::knownTitle(record);
}

QSet<QUuid> referencedContacts(const MeetingEdits &edits, const std::vector<UserNote> &userNotes)
{
    QSet<QUuid> out;
    for (const QUuid &contact : edits.speakerContacts)
        out.insert(contact);
    const auto addSpans = [&](const std::vector<MeetingMentionSpan> &spans) {
        for (const auto &span : spans) {
            if (span.target.kind == MeetingMentionTarget::Kind::Contact)
                out.insert(span.target.contact);
        }
    };
    const auto addCorrection = [&](const MeetingSummaryCorrection &correction) {
        if (correction.mentions)
            addSpans(*correction.mentions);
    };
    for (const UserNote &note : userNotes)
        addSpans(note.mentions);
    for (const auto &correction : edits.summaryActionOrigins)
        addCorrection(correction);
    for (const auto &correction : edits.summaryCorrections)
        addCorrection(correction);
    for (const auto &task : edits.userTasks) {
        if (task.summaryCorrection)
            addCorrection(*task.summaryCorrection);
    }
    return out;
}

std::vector<TaskItem> makeTasks(const MeetingFiles &files, const SpeakerNames &names)
{
    const MeetingRecord &record = files.record;
    const MeetingEdits &edits = files.edits;
    const std::optional<QString> title = record.title ? record.title : record.calendarTitle;
    QHash<QString, double> starts;
    if (files.transcript) {
        for (const auto &u : files.transcript->utterances) {
            if (!starts.contains(u.id))
                starts.insert(u.id, u.start);
        }
    }
    std::vector<const UserNote *> todos;
    for (const UserNote &note : files.userNotes) {
        if (note.kind == UserNote::Kind::Todo && !note.text.isEmpty())
            todos.push_back(&note);
    }
    const auto base = [&](TaskItem::Origin origin, QString key) {
        TaskItem task;
        task.meetingID = record.id;
        task.origin = origin;
        task.key = std::move(key);
        task.meetingTitle = title;
        task.meetingStartedAt = record.startedAt;
        task.createdAt = record.startedAt;
        return task;
    };
    const auto setOwnerToken = [&](TaskItem &task, const QString &token, bool followMerges) {
        task.owner = names.name(token);
        task.ownerToken = followMerges ? names.resolved(token) : token;
        task.isMine = names.selfID() && names.resolved(token) == *names.selfID();
    };

    std::vector<TaskItem> tasks;
    if (files.notes) {
        const NotesDocument &notes = *files.notes;
        for (size_t i = 0; i < notes.notes.actionItems.size(); ++i) {
            const NotesActionItem &item = notes.notes.actionItems[i];
            const QString key = notes.actionItemKey(qsizetype(i));
            if (edits.deletedActions.contains(key))
                continue;
            std::vector<MeetingMentionSpan> stored;
            if (const auto origin = edits.summaryActionOrigins.constFind(key);
                origin != edits.summaryActionOrigins.cend() && origin->mentions)
                stored = *origin->mentions;
            // The user's own wording over its stored mentions, else the notes' prose, whose
            // placeholders are mentions of their speakers.
            const auto edited = edits.actionText.constFind(key);
            const std::vector<MeetingMentionRun> runs =
                edited != edits.actionText.cend() ? names.runs(*edited, stored) : names.proseRuns(item.text);
            QString text;
            for (const auto &run : runs)
                text += run.text;

            // A to-do line of the user's that says nearly the same covers the item.
            const QSet<QString> itemWords = taskWords(text);
            const bool covered = std::any_of(todos.begin(), todos.end(), [&](const UserNote *note) {
                const QSet<QString> noteWords = taskWords(names.plainText(note->text, note->mentions));
                const QSet<QString> all = itemWords + noteWords;
                return !all.isEmpty() && double((itemWords & noteWords).size()) / double(all.size()) >= 0.6;
            });
            if (covered)
                continue;

            TaskItem task = base(TaskItem::Origin{TaskItem::Origin::Kind::Notes, qint64(i), {}}, key);
            const KeyEdit owner = keyEdit(edits.actionOwner, key);
            const std::optional<QString> token = owner.present ? owner.value : item.owner;
            task.ownerSetByUser = owner.present;
            if (token)
                setOwnerToken(task, *token, true);
            const KeyEdit due = keyEdit(edits.actionDue, key);
            if (due.present) {
                task.dueDay = due.value;
                task.dueSetByUser = true;
            } else {
                task.due = item.due;
                task.dueDay = item.dueDate;
            }
            task.isDone = notes.isActionItemDone(qsizetype(i), edits.completedActions);
            task.isArchived = edits.archivedActions.contains(key);
            task.source = first(item.sources);
            if (task.source && starts.contains(*task.source))
                task.sourceStart = starts.value(*task.source);
            if (const auto origin = edits.summaryActionOrigins.constFind(key); origin != edits.summaryActionOrigins.cend())
                task.notesAnchor = *origin;
            else if (files.actionAnchor)
                task.notesAnchor = files.actionAnchor(qsizetype(i), text);
            task.text = text;
            task.mentions = MeetingMentions::spans(runs);
            task.storedMentions = stored;
            tasks.push_back(std::move(task));
        }
    }

    for (const UserNote *note : todos) {
        const QString key = TaskItem::noteKey(note->id);
        if (edits.deletedActions.contains(key))
            continue;
        TaskItem task = base(TaskItem::Origin{TaskItem::Origin::Kind::UserNote, 0, note->id}, key);
        const KeyEdit owner = keyEdit(edits.actionOwner, key);
        task.ownerSetByUser = owner.present;
        task.isMine = !owner.present;
        if (owner.value)
            setOwnerToken(task, *owner.value, false);
        const KeyEdit due = keyEdit(edits.actionDue, key);
        task.dueDay = due.value;
        task.dueSetByUser = due.present;
        task.isDone = note->done.value_or(false);
        task.isArchived = edits.archivedActions.contains(key);
        if (!note->addedAfter.value_or(false))
            task.sourceStart = note->at;
        const auto runs = names.runs(note->text, note->mentions);
        for (const auto &run : runs)
            task.text += run.text;
        task.mentions = MeetingMentions::spans(runs);
        task.storedMentions = note->mentions;
        tasks.push_back(std::move(task));
    }

    for (const MeetingUserTask &stored : edits.userTasks) {
        const QString key = TaskItem::userKey(stored.id);
        if (edits.deletedActions.contains(key))
            continue;
        TaskItem task = base(TaskItem::Origin{TaskItem::Origin::Kind::User, 0, stored.id}, key);
        task.createdAt = stored.createdAt;
        task.ownerSetByUser = stored.owner.has_value();
        task.isMine = !stored.owner;
        if (stored.owner && !stored.owner->isEmpty())
            setOwnerToken(task, *stored.owner, false);
        task.dueDay = stored.dueDay;
        task.dueSetByUser = stored.dueDay.has_value();
        task.isDone = stored.done;
        task.isArchived = stored.archivedAt.has_value();
        task.source = stored.source;
        if (task.source && starts.contains(*task.source))
            task.sourceStart = starts.value(*task.source);
        if (stored.summaryCorrection && stored.summaryCorrection->mentions)
            task.storedMentions = *stored.summaryCorrection->mentions;
        const auto runs = names.runs(stored.text, task.storedMentions);
        for (const auto &run : runs)
            task.text += run.text;
        task.mentions = MeetingMentions::spans(runs);
        tasks.push_back(std::move(task));
    }
    return tasks;
}

Lines makeLines(const MeetingTranscript &transcript, const MeetingEdits &edits, const SpeakerNames &names)
{
    std::vector<const MeetingTranscript::Utterance *> kept;
    for (const auto &u : transcript.utterances) {
        if (!edits.removedUtterances.contains(u.id))
            kept.push_back(&u);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const auto *a, const auto *b) { return a->start < b->start; });
    Lines lines;
    lines.byID.reserve(qsizetype(kept.size()));
    for (const auto *u : kept) {
        const QString speaker = names.resolved(edits.utteranceSpeakers.value(u->id, u->speaker));
        const QString text = edits.utteranceText.value(u->id, u->text);
        const bool isUser = names.selfID() && speaker == *names.selfID();
        lines.byID.insert(u->id, MeetingAskRequestBody::Line{u->id, speaker, isUser, u->start, text});
        if (!lines.names.contains(speaker))
            lines.names.insert(speaker, names.nameUsingFirstName(speaker));
        lines.order << u->id;
    }
    return lines;
}

BuiltMeeting buildMeeting(const MeetingFiles &files, const std::optional<QString> &userFirstName)
{
    const MeetingRecord &record = files.record;
    const MeetingEdits &edits = files.edits;
    const SpeakerNames names(files.transcript, edits, files.people, userFirstName);
    const NotesPayload *payload = files.notes ? &files.notes->notes : nullptr;

    BuiltMeeting built;
    Digest &d = built.digest;
    d.id = record.id;
    d.startedAt = record.startedAt;
    d.title = record.title;
    d.titleForAsk = knownTitle(record);
    d.calendarEventID = record.calendarEventID;
    d.calendarTitle = record.calendarTitle;
    d.series = MeetingSeriesKey{record.calendarSeriesID, record.calendarEventID, record.calendarID, record.calendarTitle};
    d.recurring = record.calendarRecurring;
    d.tasks = makeTasks(files, names);
    for (const QString &token : names.ordered())
        d.voices.push_back(Voice{token, names.name(token), names.selfID() && names.resolved(token) == *names.selfID()});
    d.deletedKeys = edits.deletedActions;
    d.canWriteNotes = files.transcript && files.transcript->hasWordsForNotes(edits);

    if (payload) {
        for (const auto &q : payload->openQuestions) {
            if (!q.text.isEmpty())
                d.openQuestions << names.prose(q.text);
        }
        if (payload->gist)
            d.gist = names.prose(*payload->gist);
        d.overview = names.prose(payload->overview);
        const auto overviewMentions = files.summaryMentions.constFind(MeetingSummaryField::overview());
        d.overviewRuns = overviewMentions != files.summaryMentions.cend()
            ? names.runs(payload->overview, *overviewMentions)
            : names.proseRuns(payload->overview);

        const auto note = [&](const QStringList &sources) {
            if (!sources.isEmpty() && !d.notedLines.contains(sources.first()))
                d.notedLines << sources.first();
        };
        for (const auto &x : payload->decisions)
            if (!x.text.isEmpty())
                note(x.sources);
        for (const auto &x : payload->actionItems)
            if (!x.text.isEmpty())
                note(x.sources);
        for (const auto &section : payload->sections)
            for (const auto &x : section.bullets)
                if (!x.text.isEmpty())
                    note(x.sources);
        for (const auto &x : payload->openQuestions)
            if (!x.text.isEmpty())
                note(x.sources);
    }

    using Kind = MeetingTextIndex::Kind;
    auto &docs = built.documents;
    if (record.title && !record.title->isEmpty())
        docs.push_back({Kind::Title, std::nullopt, *record.title});
    if (payload) {
        const auto add = [&](const QString &text, const std::optional<QString> &source) {
            if (!text.isEmpty())
                docs.push_back({Kind::Notes, source, names.prose(text)});
        };
        add(payload->gist.value_or(QString()), std::nullopt);
        add(payload->overview, std::nullopt);
        for (size_t i = 0; i < payload->actionItems.size(); ++i) {
            if (!edits.deletedActions.contains(files.notes->actionItemKey(qsizetype(i)))) {
                const auto &item = payload->actionItems[i];
                const QString key = files.notes->actionItemKey(qsizetype(i));
                const auto origin = edits.summaryActionOrigins.constFind(key);
                const bool hasMentions = origin != edits.summaryActionOrigins.cend() && origin->mentions;
                const QString edited = edits.actionText.value(key, item.text);
                add(hasMentions && edits.actionText.contains(key) ? names.plainText(edited, *origin->mentions) : edited,
                    first(item.sources));
            }
        }
        for (const auto &x : payload->decisions)
            add(x.text, first(x.sources));
        for (const auto &section : payload->sections) {
            add(section.heading, section.firstSource);
            for (const auto &bullet : section.bullets) {
                add(bullet.text, first(bullet.sources));
                for (const QString &detail : bullet.details)
                    add(detail, first(bullet.sources));
            }
        }
        for (const auto &fact : payload->keyFacts) {
            QStringList parts;
            if (!fact.label.isEmpty())
                parts << fact.label;
            if (!fact.value.isEmpty())
                parts << fact.value;
            add(parts.join(QStringLiteral(": ")), first(fact.sources));
        }
        for (const auto &quote : payload->quotes)
            add(quote.text, quote.source);
        for (const auto &participant : payload->participants)
            add(participant.summary, first(participant.sources));
        for (const auto &addition : payload->userNotes)
            add(addition.addition, first(addition.sources));
        for (const auto &correction : files.detachedCorrections)
            add(correction.text, first(correction.sources));
        for (const auto &x : payload->openQuestions)
            add(x.text, first(x.sources));
        for (const auto &x : payload->risks)
            add(x.text, first(x.sources));
    }
    for (const UserNote &note : files.userNotes) {
        if (!note.text.isEmpty())
            docs.push_back({Kind::Notes, std::nullopt, names.plainText(note.text, note.mentions)});
    }
    if (files.transcript) {
        for (const auto &u : files.transcript->utterances) {
            if (!edits.removedUtterances.contains(u.id))
                docs.push_back({Kind::Transcript, u.id, edits.utteranceText.value(u.id, u.text)});
        }
        built.lines = makeLines(*files.transcript, edits, names);
    }
    return built;
}

} // namespace qh::library
