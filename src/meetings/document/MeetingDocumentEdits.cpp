// The edit operations of an open meeting: speakers and contacts, mentions, transcript lines,
// action items, the user's own notes and the audio.

#include "meetings/document/MeetingDocument.h"
#include "core/StoredJson.h"

#include "meetings/document/MeetingDocumentFiles.h"
#include "meetings/library/MeetingPeopleStore.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "meetings/store/MeetingStore.h"

#include <QPointer>

namespace qh {

namespace {

// linkNoteMention writes this file itself; saveUserNotes leaves the writing to the store's
// updateUserNotes.
const QString kUserNotesFile = QStringLiteral("user-notes.json");

// Gives an empty list when the read yields no value, so callers cannot tell that case from a
// meeting without notes. In linkNoteMention an empty list means the note's id is not found, which
// ends in a conflict with nothing written.
std::vector<MeetingUserNote> storedUserNotes(MeetingStore &store, const QUuid &id)
{
    return meetingdocument::readUserNotes(store, id).value_or(std::vector<MeetingUserNote>{});
}

// Typing a name detaches any contact, and no automatic binding comes back for this speaker.
void rename(MeetingEdits &edits, const QString &speaker, const QString &name)
{
    // Callers pass a trimmed name, so clearing the field or typing just spaces removes the entry
    // instead of storing an empty name.
    if (name.isEmpty())
        edits.speakerNames.remove(speaker);
    else
        edits.speakerNames.insert(speaker, name);
    edits.speakerContacts.remove(speaker);
    edits.automaticSpeakerContacts.remove(speaker);
    edits.suppressedAutomaticSpeakers.insert(speaker);
}

} // namespace

// --- Speakers and contacts -----------------------------------------------------------------

QCoro::Task<void> MeetingDocument::renameSpeaker(QString speaker, QString name)
{
    // Resolved here on the main thread, so the job captures plain values and nothing of the
    // document. person() looks bindings up by the resolved speaker too, so an edit stored under
    // the unresolved one would be missed.
    const QString target = resolved(speaker);
    const QString trimmed = name.trimmed();
    auto saving = saveEdits([target, trimmed](MeetingEdits &edits) {
        rename(edits, target, trimmed);
        return Status();
    }, true);
    co_await saving;
}

QCoro::Task<bool> MeetingDocument::linkSpeaker(QString speaker, MeetingPerson person)
{
    // Refusals return false before any save is attempted, so they leave saveFailed as it was.
    if (m_isReadOnly || !m_transcript)
        co_return false;
    const QString target = resolved(speaker);
    if (!makeSpeakerNames().ordered().contains(target))
        co_return false;
    // The contact must already be among the published people, because person() finds a bound
    // contact by searching that list. A new contact gets there through addContact, which publishes
    // it with upsertPerson.
    if (std::none_of(m_people.begin(), m_people.end(), [&](const MeetingPerson &p) { return p.id == person.id; }))
        co_return false;
    // The four changes form one state and are made in one edit: bound by the user, named after the
    // contact, and closed to automatic binding. The name is a copy; a later saveContact changes
    // the contact but not this entry.
    auto saving = saveEdits([target, person](MeetingEdits &edits) {
        edits.speakerContacts.insert(target, person.id);
        edits.speakerNames.insert(target, person.name);
        edits.automaticSpeakerContacts.remove(target);
        edits.suppressedAutomaticSpeakers.insert(target);
        return Status();
    }, false);
    co_return co_await saving;
}

// Changes the edits just as rename() does with an empty name, but reports whether they were saved.
// The suppression entry stays, so the speaker is not bound automatically again.
QCoro::Task<bool> MeetingDocument::unlinkSpeaker(QString speaker)
{
    if (m_isReadOnly || !m_transcript)
        co_return false;
    const QString target = resolved(speaker);
    auto saving = saveEdits([target](MeetingEdits &edits) {
        edits.speakerContacts.remove(target);
        edits.automaticSpeakerContacts.remove(target);
        edits.speakerNames.remove(target);
        edits.suppressedAutomaticSpeakers.insert(target);
        return Status();
    }, false);
    co_return co_await saving;
}

QCoro::Task<std::optional<QString>> MeetingDocument::mergeSpeaker(QString speaker, QString into)
{
    if (!m_transcript)
        co_return std::nullopt;
    const QString from = resolved(speaker);
    const QString to = resolved(into);
    // Both ends are resolved before they are compared, which keeps a merge from pointing back at
    // itself. If B already resolves to C, merging A into B stores A to C, while merging C into B
    // finds both ends equal and stops here.
    if (from == to)
        co_return std::nullopt;
    auto saving = saveEdits([from, to](MeetingEdits &edits) {
        edits.merges.insert(from, to);
        return Status();
    }, true);
    co_await saving;
    // Returns the resolved key rather than the argument, because unmergeSpeaker removes exactly
    // the key it is given.
    co_return from;
}

std::optional<MeetingPerson> MeetingDocument::person(const MeetingMentionTarget &target) const
{
    QUuid contact;
    if (target.kind == MeetingMentionTarget::Kind::Contact) {
        contact = target.contact;
    } else {
        makeSpeakerNames();
        // Only the user's own bindings name a person; automatic ones are guesses.
        const auto it = m_edits.speakerContacts.constFind(resolvedSpeaker(m_edits, target.speaker));
        if (it == m_edits.speakerContacts.cend())
            return std::nullopt;
        contact = *it;
    }
    // A binding holds just an id, so the contact may be absent from the published list; the result
    // is then none, as for an unbound speaker.
    for (const MeetingPerson &p : m_people)
        if (p.id == contact)
            return p;
    return std::nullopt;
}

QCoro::Task<Result<MeetingPerson>> MeetingDocument::addContact(QString name, QString email)
{
    // The document can be destroyed while the directory job runs. The pointer is then null,
    // publication is skipped, and the caller still gets the result from the coroutine's own frame.
    // No member may be touched after the await without this check.
    QPointer<MeetingDocument> self(this);
    MeetingPeopleStore *peopleStore = &m_peopleStore;
    auto saving = peopleStore->run([name, email](MeetingPeopleStore &p) {
        // No id is passed, unlike in saveContact, and an empty email is handed over as none rather
        // than as an empty string.
        return p.save(std::nullopt, name, email.isEmpty() ? std::nullopt : std::optional(email));
    });
    Result<MeetingPerson> saved = co_await saving;
    if (saved && self)
        upsertPerson(*saved);
    co_return saved;
}

QCoro::Task<Result<MeetingPerson>> MeetingDocument::saveContact(QUuid id, QString name, QString email)
{
    QPointer<MeetingDocument> self(this);
    auto saving = m_peopleStore.run([id, name, email](MeetingPeopleStore &p) {
        return p.save(id, name, email.isEmpty() ? std::nullopt : std::optional(email));
    });
    Result<MeetingPerson> saved = co_await saving;
    // A failure reaches the caller through the result alone; contact saves do not set saveFailed,
    // which the meeting's own saves do.
    if (saved && self)
        upsertPerson(*saved);
    co_return saved;
}

QString MeetingDocument::peopleStorePath() const
{
    return m_peopleStore.path();
}

void MeetingDocument::upsertPerson(const MeetingPerson &person)
{
    // A directory read that started before this publishes nothing over it.
    ++m_peopleRevision;
    // The change is made on a copy, so m_people keeps its old value until setPeople receives the
    // whole new list. A known id is replaced in place and keeps its position; a new one goes to
    // the end.
    QList<MeetingPerson> people = m_people;
    const auto it = std::find_if(people.begin(), people.end(), [&](const MeetingPerson &p) { return p.id == person.id; });
    if (it != people.end())
        *it = person;
    else
        people.append(person);
    setPeople(people);
}

// --- Mentions ------------------------------------------------------------------------------

std::vector<MeetingMentionRun> MeetingDocument::runs(const QString &text, const std::vector<MeetingMentionSpan> &mentions) const
{
    // The reference points at the cached names and is good only until dropNames() resets them. Do
    // not hold it across a co_await or a change of edits.
    const MeetingSpeakerNames &names = makeSpeakerNames();
    // Without mentions the whole text becomes one run that is not explicit, so linkNoteMention
    // refuses to bind it.
    if (mentions.empty())
        return {MeetingMentionRun{text, std::nullopt, std::nullopt, false, false}};
    return MeetingMentions::runs(text, mentions, [&names](const MeetingMentionSpan &span) {
        return names.mentionRun(span.target, span.label, span.isExplicit);
    });
}

std::vector<MeetingMentionRun> MeetingDocument::runs(const QString &field) const
{
    if (!m_notes || !m_hooks.fieldText)
        return {};
    const auto text = m_hooks.fieldText(*m_notes, field);
    if (!text)
        return {};
    const MeetingSpeakerNames &names = makeSpeakerNames();
    // What is tested is whether a list exists, not whether it has entries: an empty list still
    // takes this branch, and the prose path below is for fields with no list at all.
    if (const auto mentions = m_hooks.fieldMentions ? m_hooks.fieldMentions(*m_notes, field) : std::nullopt) {
        return MeetingMentions::runs(*text, *mentions, [&names](const MeetingMentionSpan &span) {
            return names.mentionRun(span.target, span.label, span.isExplicit);
        });
    }
    // Without the hook a field counts as not verbatim, so the fallback below passes its text
    // through displayText.
    const bool verbatim = m_hooks.isVerbatim && m_hooks.isVerbatim(*m_notes, field);
    if (m_hooks.proseRuns)
        return m_hooks.proseRuns(*text, names, verbatim);
    return {MeetingMentionRun{verbatim ? *text : names.displayText(*text), std::nullopt, std::nullopt, false, false}};
}

// Works in three steps: the new text and spans are built on the main thread from what the user
// saw, a store job checks them against the disk and records the correction, and the result is
// published back on the main thread.
QCoro::Task<Result<bool>> MeetingDocument::linkSummaryMention(QString field, MeetingNotesDocument seen,
                                                              std::vector<MeetingMentionRun> fieldRuns, qsizetype runIndex,
                                                              MeetingPerson person)
{
    // Taken from the notes the user saw, not from m_notes, which a load may have replaced since.
    // recordCorrection receives it as the text before the change.
    const auto previous = m_hooks.fieldText ? m_hooks.fieldText(seen, field) : std::nullopt;
    // The range checks must stay ahead of the indexing in the last condition. A refusal here is a
    // successful result holding false, not an error, and does not set saveFailed.
    if (m_isReadOnly || !previous || runIndex < 0 || runIndex >= qsizetype(fieldRuns.size()) || !fieldRuns[size_t(runIndex)].isExplicit)
        co_return false;
    fieldRuns[size_t(runIndex)] = contactRun(person);
    QString text;
    // The text is joined again from all runs because the new name may differ in length, and the
    // spans are computed from the same runs so that both agree. Replacing "Anna" by "Anna Berg" in
    // "Ask ", "Anna", " today" takes the text from 14 to 19 characters.
    for (const MeetingMentionRun &run : fieldRuns)
        text += run.text;
    const std::vector<MeetingMentionSpan> spans = MeetingMentions::spans(fieldRuns);

    QPointer<MeetingDocument> self(this);
    MeetingStore *store = &m_store;
    const QUuid id = m_id;
    // The hooks are copied for the job, which runs on the store's executor and may outlast the
    // document; it must not capture this.
    const Hooks hooks = m_hooks;
    const QString previousText = *previous;
    using Saved = std::pair<MeetingNotesDocument, MeetingEdits>;
    auto saving = store->run([id, hooks, field, text, spans, seen, previousText](MeetingStore &s) -> Result<Saved> {
        using SaveError = MeetingSummarySaveErrors::Kind;
        if (Status checked = s.checkFileVersions(id); !checked)
            return checked.error();
        auto pair = s.notesAndEdits(id);
        if (!pair)
            return pair.error();
        // Asked again on the store although m_isReadOnly was tested above, since that flag dates
        // from an earlier read.
        if (s.isReadOnly(id))
            return MeetingStore::storeError(MeetingStore::StoreError::ReadOnly);
        if (!pair->first)
            return MeetingSummarySaveErrors::make(SaveError::Unavailable);
        auto disk = MeetingNotesDocument::fromJson(*pair->first);
        if (!disk)
            return disk.error();
        // The notes were written again since the user looked: the link would land elsewhere.
        if (disk->generation != seen.generation)
            return MeetingSummarySaveErrors::make(SaveError::Conflict);
        if (!hooks.recordCorrection)
            return MeetingSummarySaveErrors::make(SaveError::Unavailable);
        MeetingEdits edits = pair->second;
        if (Status recorded = hooks.recordCorrection(edits, field, text, seen, previousText, spans, s.now(), *disk); !recorded)
            return recorded.error();
        // A correction that leaves the edits equal writes no file and still counts as a successful
        // save.
        if (!(edits == pair->second)) {
            if (Status written = s.writeFile(edits.toJson(), QStringLiteral("edits.json"), id); !written)
                return written.error();
        }
        // The corrected notes are returned for display; the job writes edits.json alone and leaves
        // the notes file as it is.
        return Saved{hooks.applyingCorrections ? hooks.applyingCorrections(*disk, edits) : *disk, edits};
    });
    const Result<Saved> saved = co_await saving;
    // With the document gone there is nothing to publish, but the caller still learns whether the
    // correction was stored.
    if (!self)
        co_return saved ? Result<bool>(true) : Result<bool>(saved.error());
    if (!saved) {
        saveFailedNow();
        co_return saved.error();
    }
    // Notes and edits both in place before either is announced: the notes' mentions are named
    // through the edits saved with them, never through those of before.
    m_notes = saved->first;
    m_edits = saved->second;
    m_summaryAvailable = true;
    // Must come after the new edits are in place and before the signals: a slot that asks for
    // speaker names would otherwise get ones built from the old edits.
    dropNames();
    saveSucceeded();
    Q_EMIT notesChanged();
    Q_EMIT editsChanged();
    co_return true;
}

QCoro::Task<void> MeetingDocument::adoptSummarySave(bool saved)
{
    if (!saved) {
        saveFailedNow();
        co_return;
    }
    // Comes before load() starts, because a save that completes while a load is reading keeps that
    // load from publishing.
    saveSucceeded();
    auto loading = load();
    co_await loading;
}

MeetingMentionRun MeetingDocument::contactRun(const MeetingPerson &person)
{
    return MeetingMentionRun{person.name, MeetingMentionTarget::forContact(person.id), std::nullopt, true, true};
}

Status MeetingDocument::replaceNoteText(std::vector<MeetingUserNote> &notes, const MeetingUserNote &seen, const QString &text,
                                        const std::vector<MeetingMentionSpan> &mentions)
{
    // Notes are matched by id. One that has since been deleted gives a conflict and is not added
    // back.
    const auto it = std::find_if(notes.begin(), notes.end(), [&](const MeetingUserNote &n) { return n.id == seen.id; });
    if (it == notes.end())
        return MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Conflict);
    // Tested before the conflict check, so asking for what is already stored succeeds even if the
    // seen note is older. With "Call Ann" seen and "Call Ann Berg" wanted, a stored "Call Ann
    // Berg" is fine, while a stored "Call Bob" is a conflict.
    if (it->text == text && it->mentions == mentions)
        return {};
    // Changed elsewhere since the user saw it: their edit would silently undo that change.
    if (it->text != seen.text || it->mentions != seen.mentions)
        return MeetingSummarySaveErrors::make(MeetingSummarySaveErrors::Kind::Conflict);
    it->text = text;
    it->mentions = mentions;
    return {};
}

QCoro::Task<bool> MeetingDocument::linkNoteMention(MeetingUserNote seen, qsizetype runIndex, MeetingPerson person)
{
    if (m_isReadOnly)
        co_return false;
    // Runs are built from the note as the user saw it, so runIndex means the same run here as on
    // screen. replaceNoteText later checks that the stored note still matches.
    std::vector<MeetingMentionRun> noteRuns = runs(seen.text, seen.mentions);
    if (runIndex < 0 || runIndex >= qsizetype(noteRuns.size()) || !noteRuns[size_t(runIndex)].isExplicit)
        co_return false;
    noteRuns[size_t(runIndex)] = contactRun(person);
    QString text;
    for (const MeetingMentionRun &run : noteRuns)
        text += run.text;
    const std::vector<MeetingMentionSpan> spans = MeetingMentions::spans(noteRuns);
    // Taken before the job is queued, so the stamp is the moment of the user's action and not of
    // the finished write.
    const QDateTime now = QDateTime::currentDateTimeUtc();

    QPointer<MeetingDocument> self(this);
    MeetingStore *store = &m_store;
    const QUuid id = m_id;
    // Ticket and queued job must stay together with no await between them; otherwise ticket order
    // would stop matching the order in which the store runs the jobs.
    const qint64 ticket = ++m_userNotesTicket;
    auto writing = store->run([id, seen, text, spans](MeetingStore &s) -> Result<std::vector<MeetingUserNote>> {
        const std::vector<MeetingUserNote> stored = storedUserNotes(s, id);
        std::vector<MeetingUserNote> notes = stored;
        if (Status replaced = replaceNoteText(notes, seen, text, spans); !replaced)
            return replaced.error();
        if (notes != stored) {
            if (Status written = s.writeFile(MeetingUserNote::listToJson(notes), kUserNotesFile, id); !written)
                return written.error();
        }
        return notes;
    });
    const Result<std::vector<MeetingUserNote>> written = co_await writing;
    if (!self)
        co_return false;
    if (!written) {
        saveFailedNow();
        co_return false;
    }
    auto finishing = finishUserNotesSave(*written, now, ticket);
    co_return co_await finishing;
}

// Runs after the notes file is written and stamps the edit time into the edits as a second store
// job. A reload can be queued and published between the two, which is why the ticket of the first
// job is passed along.
QCoro::Task<bool> MeetingDocument::finishUserNotesSave(std::vector<MeetingUserNote> written, QDateTime editedAt, qint64 ticket)
{
    QPointer<MeetingDocument> self(this);
    auto stamping = writeEdits([editedAt](MeetingEdits &edits) {
        edits.userNotesEditedAt = editedAt;
        return Status();
    });
    const Result<MeetingEdits> stamped = co_await stamping;
    if (!self)
        co_return stamped.ok();
    if (!stamped) {
        saveFailedNow();
        co_return false;
    }
    // The edit time and the notes it stamps are published together: the offer to rewrite the
    // summary from the notes never reads the new time beside the notes of before.
    m_edits = *stamped;
    dropNames();
    // The call also records the ticket as shown, so it is made once and its answer kept; a second
    // call with the same ticket would say false. If this save holds ticket 4 and a reload
    // published ticket 5 meanwhile, the newer notes stay and just the edits are announced.
    const bool publishesNotes = takesUserNotes(ticket);
    if (publishesNotes)
        m_userNotes = written;
    saveSucceeded();
    Q_EMIT editsChanged();
    if (publishesNotes)
        Q_EMIT userNotesChanged();
    co_return true;
}

// --- Transcript lines, the user's speaker, action items ------------------------------------

QCoro::Task<void> MeetingDocument::setLineText(QString lineID, QString text)
{
    // The transcribed text is copied out here because the job runs on the store's executor, while
    // m_transcript belongs to the main thread.
    std::optional<QString> transcribed;
    if (m_transcript) {
        for (const auto &u : m_transcript->utterances) {
            if (u.id == lineID) {
                transcribed = u.text;
                break;
            }
        }
    }
    const QString trimmed = text.trimmed();
    auto saving = saveEdits([lineID, trimmed, transcribed](MeetingEdits &edits) {
        // Typing the transcribed text back, or clearing the line, drops the correction, so line()
        // falls back to the transcript. An empty text therefore restores a line; hiding one is the
        // work of setLineRemoved.
        if (trimmed.isEmpty() || (transcribed && *transcribed == trimmed))
            edits.utteranceText.remove(lineID);
        else
            edits.utteranceText.insert(lineID, trimmed);
        return Status();
    }, true);
    co_await saving;
}

QCoro::Task<void> MeetingDocument::reassignLine(QString lineID, std::optional<QString> speaker)
{
    std::optional<QString> transcribed;
    if (m_transcript) {
        for (const auto &u : m_transcript->utterances) {
            if (u.id == lineID) {
                transcribed = u.speaker;
                break;
            }
        }
    }
    auto saving = saveEdits([lineID, speaker, transcribed](MeetingEdits &edits) {
        // No speaker, or the one from the transcript, removes the override. For a line transcribed
        // as A, choosing B stores B, and choosing A afterwards leaves no entry.
        if (!speaker || (transcribed && *transcribed == *speaker))
            edits.utteranceSpeakers.remove(lineID);
        else
            edits.utteranceSpeakers.insert(lineID, *speaker);
        return Status();
    }, true);
    co_await saving;
}

QCoro::Task<void> MeetingDocument::setLineRemoved(QString lineID, bool removed)
{
    // Removal is a mark in the edits and the transcript keeps the line, so passing false brings it
    // back with its other corrections intact.
    auto saving = saveEdits([lineID, removed](MeetingEdits &edits) {
        if (removed)
            edits.removedUtterances.insert(lineID);
        else
            edits.removedUtterances.remove(lineID);
        return Status();
    }, true);
    co_await saving;
}

QCoro::Task<void> MeetingDocument::unmergeSpeaker(QString speaker)
{
    // The speaker is used as given, without resolved(): the merge is stored under the speaker
    // merged away, and resolving would lead to the one it was merged into.
    auto saving = saveEdits([speaker](MeetingEdits &edits) {
        edits.merges.remove(speaker);
        return Status();
    }, true);
    co_await saving;
}

QCoro::Task<void> MeetingDocument::markSelfSpeaker(QString speaker)
{
    auto saving = setSelfSpeaker(resolved(speaker));
    co_await saving;
}

QCoro::Task<void> MeetingDocument::setSelfSpeaker(std::optional<QString> speaker)
{
    // Stores the value as it is, and none clears the choice. A caller holding a speaker that may
    // have been merged goes through markSelfSpeaker, which resolves it first.
    auto saving = saveEdits([speaker](MeetingEdits &edits) {
        edits.selfSpeaker = speaker;
        return Status();
    }, true);
    co_await saving;
}

QCoro::Task<void> MeetingDocument::setActionItemDone(qsizetype index, bool done)
{
    if (!m_notes)
        co_return;
    // The job gets its own copy of the published notes, so index refers to the list the user
    // ticked even if m_notes is replaced before the job runs. The done state is recorded in the
    // edits, not in the notes.
    const MeetingNotesDocument notes = *m_notes;
    auto saving = saveEdits([notes, index, done](MeetingEdits &edits) {
        notes.setActionItemDone(index, done, edits);
        return Status();
    }, true);
    co_await saving;
}

// --- The user's own notes and the audio ----------------------------------------------------

QCoro::Task<std::optional<std::vector<MeetingUserNote>>> MeetingDocument::saveUserNotes(
    std::vector<MeetingUserNote> notes, std::optional<std::vector<MeetingUserNote>> base, QDateTime editedAt)
{
    const std::vector<MeetingUserNote> from = base ? *base : m_userNotes;
    // Unchanged notes end here, before a ticket is taken or a job queued, so the edit time stays
    // as it was.
    if (notes == from)
        co_return std::nullopt;
    QPointer<MeetingDocument> self(this);
    MeetingStore *store = &m_store;
    const QUuid id = m_id;
    const qint64 ticket = ++m_userNotesTicket;
    auto writing = store->run([id, from, notes](MeetingStore &s) -> Result<std::vector<MeetingUserNote>> {
        // The store gets both the list the user started from and the new one. The list it answers
        // with, not the one passed in, is what gets published and returned.
        auto saved = s.updateUserNotes(id, MeetingUserNote::listToJson(from), MeetingUserNote::listToJson(notes));
        if (!saved)
            return saved.error();
        auto list = MeetingUserNote::listFromJson(*saved);
        if (!list)
            return list.error();
        return *list;
    });
    const Result<std::vector<MeetingUserNote>> written = co_await writing;
    if (!self)
        co_return std::nullopt;
    if (!written) {
        saveFailedNow();
        co_return std::nullopt;
    }
    auto finishing = finishUserNotesSave(*written, editedAt, ticket);
    if (!co_await finishing)
        co_return std::nullopt;
    co_return *written;
}

QCoro::Task<std::vector<MeetingUserNote>> MeetingDocument::reloadUserNotes()
{
    QPointer<MeetingDocument> self(this);
    MeetingStore *store = &m_store;
    const QUuid id = m_id;
    const qint64 ticket = ++m_userNotesTicket;
    auto reading = store->run([id](MeetingStore &s) { return storedUserNotes(s, id); });
    const std::vector<MeetingUserNote> notes = co_await reading;
    // The order of the conditions matters. The pointer comes first because the ticket check
    // touches members, and the ticket is taken before the lists are compared, so that even a
    // reload that finds equal notes keeps older reads from publishing later.
    if (self && takesUserNotes(ticket) && notes != m_userNotes)
        setUserNotes(notes);
    co_return notes;
}

QCoro::Task<void> MeetingDocument::deleteAudio()
{
    const QUuid id = m_id;
    // The store's job answers with a meeting record, so this goes through saveRecord and not
    // through the edits.
    auto deleting = saveRecord([id](MeetingStore &s) { return s.deleteAudio(id); });
    co_await deleting;
}

// --- Read-outs -----------------------------------------------------------------------------

bool MeetingDocument::userNotesEditedSinceNotes() const
{
    // False without notes or without a recorded edit time. The comparison is strict: for notes
    // generated at 10:00, an edit at 10:05 counts and one at exactly 10:00 does not.
    return m_notes && m_edits.userNotesEditedAt && *m_edits.userNotesEditedAt > m_notes->generatedAt;
}

std::optional<MeetingDocument::Line> MeetingDocument::line(const QString &id) const
{
    const auto at = m_lineAt.constFind(id);
    if (!m_transcript || at == m_lineAt.cend())
        return std::nullopt;
    // The index is used unchecked, so m_lineAt has to be rebuilt whenever m_transcript changes.
    const auto &u = m_transcript->utterances[size_t(*at)];
    // Speaker and text each fall back to the transcript on their own, and the start always comes
    // from it. The speaker is not resolved through merges, and a line marked as removed is still
    // returned.
    return Line{m_edits.utteranceSpeakers.value(id, u.speaker), u.start, m_edits.utteranceText.value(id, u.text)};
}

int MeetingDocument::colorIndex(const QString &speaker) const
{
    if (!m_transcript)
        return 0;
    const QString target = resolved(speaker);
    // The color is the position in the transcript's speaker list, so it does not change with
    // names. With speakers A, B, C and C resolving to B, both B and C give 1. An unknown speaker
    // gives 0, the same as the first one.
    for (size_t i = 0; i < m_transcript->speakers.size(); ++i)
        if (m_transcript->speakers[i].id == target)
            return int(i);
    return 0;
}

} // namespace qh
