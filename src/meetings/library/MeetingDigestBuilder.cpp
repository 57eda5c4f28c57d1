/*
 * Turns one meeting's stored files into its digest, its searchable texts and its lines for
 * questions. buildMeeting() makes one SpeakerNames from the transcript, edits and people and hands
 * it to makeTasks() and makeLines(), so the results agree on who is who. The user's edits are laid
 * over the notes and transcript on the way, and the inputs are only read. A task's key ties it
 * back to those edits: deletions, and owner and due changes to notes items and to-do lines, are
 * found under it.
 */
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
// Keeps a cleared entry apart from a missing one, as both leave the value unset. For a key stored
// with "" the result is present without a value, so a caller can drop the notes' own owner instead
// of falling back to it.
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
    // A key is looked up within one meeting's edits; the meeting id in front keeps equal keys of
    // two meetings apart.
    return json::uuidText(meetingID) + QLatin1Char('/') + key;
}

QString TaskItem::noteKey(const QUuid &note)
{
    // The prefix keeps a note and a user task apart even if their ids were equal, since both kinds
    // of key are looked up in the same set of deletions.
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

// Collects contacts from speaker assignments and from mentions in notes, action origins, summary
// corrections and user tasks. Mentions with another kind of target are passed over, and a contact
// named in several places appears once.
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

// Works in three passes, which also set the order of the result: action items of the notes, the
// user's to-do lines, then tasks the user added. Deleted keys are skipped in each pass, while done
// and archived tasks stay in with their flags set.
std::vector<TaskItem> makeTasks(const MeetingFiles &files, const SpeakerNames &names)
{
    const MeetingRecord &record = files.record;
    const MeetingEdits &edits = files.edits;
    // The calendar's title stands in only when the record has none; a title that is present but
    // empty still wins.
    const std::optional<QString> title = record.title ? record.title : record.calendarTitle;
    QHash<QString, double> starts;
    if (files.transcript) {
        for (const auto &u : files.transcript->utterances) {
            // If an utterance id occurs twice, the first start time is kept.
            if (!starts.contains(u.id))
                starts.insert(u.id, u.start);
        }
    }
    // Holds pointers into files.userNotes, which stays unchanged during the call. Empty to-do
    // lines are left out, so they neither become tasks nor cover an item of the notes.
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
    // With followMerges the owner is stored as the speaker it resolves to, otherwise as the token
    // given. The isMine test compares the resolved token in both cases, and is false when it is
    // not known which speaker is the user.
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
            // An owner edit wins even when it is empty: the task then has no owner, and the one in
            // the notes does not come back.
            const std::optional<QString> token = owner.present ? owner.value : item.owner;
            task.ownerSetByUser = owner.present;
            if (token)
                setOwnerToken(task, *token, true);
            const KeyEdit due = keyEdit(edits.actionDue, key);
            // An edited due day, even a cleared one, replaces both parts of the notes' due:
            // task.due is left unfilled, so the old wording does not stand beside the new day.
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
            // The origin stored with the user's edit comes first. Otherwise the optional
            // actionAnchor callback works from the item's position and its text as shown; without
            // either, the anchor keeps its default.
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
        // A to-do line belongs to the user until its owner is edited. A cleared owner leaves it
        // with nobody, and a new owner makes it the user's again only if the token resolves to the
        // user.
        task.isMine = !owner.present;
        if (owner.value)
            setOwnerToken(task, *owner.value, false);
        const KeyEdit due = keyEdit(edits.actionDue, key);
        task.dueDay = due.value;
        task.dueSetByUser = due.present;
        task.isDone = note->done.value_or(false);
        task.isArchived = edits.archivedActions.contains(key);
        // A line marked addedAfter gets no sourceStart; a missing mark counts as not added after.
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
        // The stored owner has three states: absent means the task is the user's, empty means it
        // is nobody's, and a value goes through setOwnerToken().
        task.ownerSetByUser = stored.owner.has_value();
        task.isMine = !stored.owner;
        if (stored.owner && !stored.owner->isEmpty())
            setOwnerToken(task, *stored.owner, false);
        task.dueDay = stored.dueDay;
        task.dueSetByUser = stored.dueDay.has_value();
        // Done and archived come from the stored task itself, not from completedActions and
        // archivedActions, which the notes pass consults.
        task.isDone = stored.done;
        task.isArchived = stored.archivedAt.has_value();
        task.source = stored.source;
        if (task.source && starts.contains(*task.source))
            task.sourceStart = starts.value(*task.source);
        // Has to come before the runs are built, because they place the mentions in the text from
        // task.storedMentions.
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

// Gives the transcript as the user left it, without removed utterances and with corrected speakers
// and wording. The order list carries the sequence by start time, and byID is for lookup.
Lines makeLines(const MeetingTranscript &transcript, const MeetingEdits &edits, const SpeakerNames &names)
{
    std::vector<const MeetingTranscript::Utterance *> kept;
    for (const auto &u : transcript.utterances) {
        if (!edits.removedUtterances.contains(u.id))
            kept.push_back(&u);
    }
    // The sort is stable, so utterances with the same start keep their transcript order.
    std::stable_sort(kept.begin(), kept.end(), [](const auto *a, const auto *b) { return a->start < b->start; });
    Lines lines;
    lines.byID.reserve(qsizetype(kept.size()));
    for (const auto *u : kept) {
        // The user's reassignment is applied first and merges second, so a line moved to a speaker
        // who was later merged ends up with the merged speaker. Both isUser and the names table
        // rely on this resolved id.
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
    // Points into files, so it is valid for this call only. Null means there are no notes, and the
    // summary parts of the digest and of the search texts are then skipped.
    const NotesPayload *payload = files.notes ? &files.notes->notes : nullptr;

    BuiltMeeting built;
    Digest &d = built.digest;
    d.id = record.id;
    d.startedAt = record.startedAt;
    // The record's own title is kept apart from titleForAsk, which follows the rules for a known
    // title and can differ from it.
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
    // The words as heard: lines the user removed still count.
    d.canWriteNotes = files.transcript && files.transcript->hasWordsForNotes();

    // A summary text as the summary shows it: a corrected piece with its mentions under the
    // people's current names, a quote as written, any other text as prose with its speakers named.
    using Field = MeetingSummaryField;
    using FieldKind = MeetingSummaryField::Kind;
    const auto shown = [&](const QString &text, const Field &field) {
        if (const auto spans = files.summaryMentions.constFind(field); spans != files.summaryMentions.cend())
            return names.plainText(text, *spans);
        return field.kind == FieldKind::Quote ? text : names.prose(text);
    };

    if (payload) {
        for (size_t i = 0; i < payload->openQuestions.size(); ++i) {
            const QString &text = payload->openQuestions[i].text;
            // The field is addressed by position in the payload, with empty questions counted. If
            // the first of three is empty, the second keeps index 1, and its corrected mentions
            // are still found.
            if (!text.isEmpty())
                d.openQuestions << shown(text, Field::indexed(FieldKind::Question, qint64(i)));
        }
        if (payload->gist)
            d.gist = shown(*payload->gist, Field::gist());
        d.overview = shown(payload->overview, Field::overview());
        const auto overviewMentions = files.summaryMentions.constFind(MeetingSummaryField::overview());
        // Makes the same choice as shown(), but keeps the separate runs, so mentions can still be
        // told from plain text.
        d.overviewRuns = overviewMentions != files.summaryMentions.cend()
            ? names.runs(payload->overview, *overviewMentions)
            : names.proseRuns(payload->overview);

        // Notes the first source line of a piece once, in the order the pieces are visited:
        // sources [u4, u7] followed by [u4] leave just u4. Pieces without text or sources add
        // nothing.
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
                docs.push_back({Kind::Notes, source, text});
        };
        const auto addField = [&](const QString &text, const Field &field, const std::optional<QString> &source) {
            // Tests the raw text before names are put in; add() tests the finished text again,
            // which also covers callers that reach it directly, such as the key facts.
            if (!text.isEmpty())
                add(shown(text, field), source);
        };
        addField(payload->gist.value_or(QString()), Field::gist(), std::nullopt);
        addField(payload->overview, Field::overview(), std::nullopt);
        for (size_t i = 0; i < payload->actionItems.size(); ++i) {
            const QString key = files.notes->actionItemKey(qsizetype(i));
            // Only deleted items are left out here. An item that makeTasks() drops because a to-do
            // line covers it can still be found by search.
            if (edits.deletedActions.contains(key))
                continue;
            const auto &item = payload->actionItems[i];
            // The user's own wording stands as typed, its mentions under current names.
            if (const auto edited = edits.actionText.constFind(key); edited != edits.actionText.cend()) {
                const auto origin = edits.summaryActionOrigins.constFind(key);
                const bool hasMentions = origin != edits.summaryActionOrigins.cend() && origin->mentions;
                add(hasMentions ? names.plainText(*edited, *origin->mentions) : *edited, first(item.sources));
            } else {
                addField(item.text, Field::indexed(FieldKind::Action, qint64(i)), first(item.sources));
            }
        }
        for (size_t i = 0; i < payload->decisions.size(); ++i)
            addField(payload->decisions[i].text, Field::indexed(FieldKind::Decision, qint64(i)), first(payload->decisions[i].sources));
        for (size_t s = 0; s < payload->sections.size(); ++s) {
            const auto &section = payload->sections[s];
            addField(section.heading, Field::indexed(FieldKind::TopicHeading, qint64(s)), section.firstSource);
            for (size_t b = 0; b < section.bullets.size(); ++b) {
                const auto &bullet = section.bullets[b];
                addField(bullet.text, Field::bullet(qint64(s), qint64(b)), first(bullet.sources));
                // Details are plain strings without sources, so they point to the first source of
                // their bullet.
                for (qsizetype i = 0; i < bullet.details.size(); ++i)
                    addField(bullet.details[i], Field::detail(qint64(s), qint64(b), i), first(bullet.sources));
            }
        }
        for (size_t i = 0; i < payload->keyFacts.size(); ++i) {
            const auto &fact = payload->keyFacts[i];
            QStringList parts;
            if (!fact.label.isEmpty())
                parts << shown(fact.label, Field::indexed(FieldKind::FactLabel, qint64(i)));
            if (!fact.value.isEmpty())
                parts << shown(fact.value, Field::indexed(FieldKind::FactValue, qint64(i)));
            // A fact with both parts reads "Budget: 40k", and with one part just that part,
            // without the colon. With neither, the joined text is empty and add() drops it.
            add(parts.join(QStringLiteral(": ")), first(fact.sources));
        }
        for (size_t i = 0; i < payload->quotes.size(); ++i)
            addField(payload->quotes[i].text, Field::indexed(FieldKind::Quote, qint64(i)), payload->quotes[i].source);
        for (size_t i = 0; i < payload->participants.size(); ++i)
            addField(payload->participants[i].summary, Field::indexed(FieldKind::Participant, qint64(i)),
                     first(payload->participants[i].sources));
        for (const auto &addition : payload->userNotes)
            addField(addition.addition, Field::addition(addition.lineID), first(addition.sources));
        for (const auto &correction : files.detachedCorrections) {
            // Shown on its own: with its mentions, else as written for a quote or a task, else as prose.
            if (correction.text.isEmpty())
                continue;
            const bool verbatim = correction.field.kind == FieldKind::Quote || correction.field.kind == FieldKind::Action;
            add(correction.mentions ? names.plainText(correction.text, *correction.mentions)
                                    : verbatim ? correction.text : names.prose(correction.text),
                first(correction.sources));
        }
        for (size_t i = 0; i < payload->openQuestions.size(); ++i)
            addField(payload->openQuestions[i].text, Field::indexed(FieldKind::Question, qint64(i)),
                     first(payload->openQuestions[i].sources));
        for (size_t i = 0; i < payload->risks.size(); ++i)
            addField(payload->risks[i].text, Field::indexed(FieldKind::Risk, qint64(i)), first(payload->risks[i].sources));
    }
    // Stands outside the payload check, so lines the user typed are searchable even in a meeting
    // without notes.
    for (const UserNote &note : files.userNotes) {
        if (!note.text.isEmpty())
            docs.push_back({Kind::Notes, std::nullopt, names.plainText(note.text, note.mentions)});
    }
    if (files.transcript) {
        for (const auto &u : files.transcript->utterances) {
            // Indexes the corrected wording under the utterance id, in transcript order, so the
            // words that a correction replaced are not indexed from here.
            if (!edits.removedUtterances.contains(u.id))
                docs.push_back({Kind::Transcript, u.id, edits.utteranceText.value(u.id, u.text)});
        }
        built.lines = makeLines(*files.transcript, edits, names);
    }
    return built;
}

} // namespace qh::library
