/*
 * Reads and changes a meeting's notes, edits, Ask turns and user notes, each kept in its own JSON
 * file. New notes and their edits are first written together to notes-write.json;
 * applyNotesWrite() then puts them in place and deletes that file last. edits() completes such a
 * write if one was left behind, so notesAndEdits() and saveNotes() start from a matching pair. Ask
 * changes first go through readAskFile(), so an unreadable or newer chat file stops them before
 * anything is written. Meetings found to hold a newer version are collected in m_readOnly, which
 * saveNotes() and readAskFile() check.
 */
#include "meetings/store/MeetingStore.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "meetings/records/MeetingMentions.h"
#include "meetings/records/MeetingTitleRules.h"
#include "meetings/store/MeetingStoreFiles.h"
#include "meetings/store/MeetingStoreLogging.h"

namespace qh {

using meetingjson::Json;
using namespace meetingstore;

namespace {

// A version that is missing or not an exact integer counts as 1, so it never makes a document look
// newer than this build can handle.
qint64 versionOf(const Json &value)
{
    const Json *version = meetingjson::member(value, "version");
    return version ? meetingjson::exactInteger(*version).value_or(1) : 1;
}

// A meeting's chat in either stored form: a bare list of turns (untitled, version 1) or an object
// whose "version" (2 when missing), "title" and "turns" (none when missing) are each optional.
std::optional<Error> validateAskFile(const Json &value)
{
    // Starts at the value itself, so that a bare list and the "turns" of an object share the loop
    // below.
    const Json *turns = &value;
    if (!value.is_array()) {
        if (!value.is_object())
            return meetingjson::decodeError(QStringLiteral("ask: neither a list of turns nor an object"));
        if (const Json *version = meetingjson::member(value, "version"); version && !meetingjson::exactInteger(*version))
            return meetingjson::decodeError(QStringLiteral("ask.version"));
        if (const Json *title = meetingjson::member(value, "title"); title && !title->is_string())
            return meetingjson::decodeError(QStringLiteral("ask.title"));
        turns = meetingjson::member(value, "turns");
        if (!turns)
            return std::nullopt;
        if (!turns->is_array())
            return meetingjson::decodeError(QStringLiteral("ask.turns"));
    }
    // Each turn needs a string "id", because mergeAskTurns() matches turns by it.
    for (const Json &turn : *turns) {
        if (!json::string(turn, "id"))
            return meetingjson::decodeError(QStringLiteral("ask.turns.id"));
    }
    return std::nullopt;
}

// The object form of a valid chat file, with its version and turns always present.
Json askFileObject(const Json &value)
{
    // A bare list [t] becomes {"version": 1, "turns": [t]}, and an object holding just a title
    // gains "version" 2 and an empty "turns". Callers can therefore index "turns" without checking
    // for it.
    if (value.is_array())
        return Json{{"version", 1}, {"turns", value}};
    Json object = value;
    if (!meetingjson::member(object, "version"))
        object["version"] = 2;
    if (!meetingjson::member(object, "turns"))
        object["turns"] = Json::array();
    return object;
}

// A list of user notes as their readers decode it: each note with its identifier, time and text,
// and its mentions readable. One note short of them makes the whole list unreadable, so the file
// is moved aside before an update replaces it, not written over.
std::optional<Error> validateUserNotes(const Json &value)
{
    if (!value.is_array())
        return meetingjson::decodeError(QStringLiteral("user notes: not a list"));
    for (const Json &note : value) {
        if (!note.is_object())
            return meetingjson::decodeError(QStringLiteral("user note: not an object"));
        if (!json::uuid(note, "id"))
            return meetingjson::decodeError(QStringLiteral("user note.id"));
        if (const Json *at = meetingjson::member(note, "at"); !at || !at->is_number())
            return meetingjson::decodeError(QStringLiteral("user note.at"));
        if (const Json *text = meetingjson::member(note, "text"); !text || !text->is_string())
            return meetingjson::decodeError(QStringLiteral("user note.text"));
        if (const Json *mentions = meetingjson::member(note, "mentions")) {
            if (!mentions->is_array())
                return meetingjson::decodeError(QStringLiteral("user note.mentions"));
            for (const Json &m : *mentions) {
                // mentionedSpeakers() decodes these same mentions again without checking the
                // result, so it depends on this test.
                if (auto span = MeetingMentionSpan::fromJson(m); !span)
                    return span.error();
            }
        }
    }
    return std::nullopt;
}

// A deleted chat brought back over the turns asked since: the restored turns the file does not
// hold come first, being older, then the file's own; a chat keeps its last 50 turns.
Json mergeAskTurns(const Json &stored, const Json &restored)
{
    constexpr size_t kMaxTurns = 50;
    const Json saved = stored.is_array() ? stored : Json::array();
    // Ids already in the file. A restored turn with one of them is skipped, so the stored copy of
    // a turn wins.
    QSet<QString> ids;
    for (const Json &t : saved)
        ids.insert(json::string(t, "id").value_or(QString()));
    Json merged = Json::array();
    for (const Json &t : restored)
        if (!ids.contains(json::string(t, "id").value_or(QString())))
            merged.push_back(t);
    for (const Json &t : saved)
        merged.push_back(t);
    // Turns run from oldest to newest, so the surplus is cut from the front. With 30 restored and
    // 40 stored turns the list has 70; the first 20 go, leaving the last 10 restored turns and all
    // 40 stored ones.
    if (merged.size() > kMaxTurns)
        merged.erase(merged.begin(), merged.begin() + std::ptrdiff_t(merged.size() - kMaxTurns));
    return merged;
}

// A meeting's chat as it is stored: the bare list of turns while it has no title, the object of
// version 2 once it has one.
Json askFileContent(const Json &turns, const std::optional<QString> &title)
{
    if (!title)
        return turns;
    Json file = Json::object();
    file["version"] = 2;
    file["title"] = json::fromString(*title);
    file["turns"] = turns;
    return file;
}

// Every speaker a mention anywhere in a document points at.
void collectSpeakerMentions(const Json &value, QSet<QString> &into)
{
    // Walks the whole document without knowing its layout. An object with the three keys of a
    // mention is tried as one; if it does not decode it is passed over without an error, and its
    // children are searched either way.
    if (value.is_object()) {
        if (value.contains("location") && value.contains("label") && value.contains("target")) {
            // Normalized to NFC so that one label written with composed or decomposed accents
            // gives a single set entry. mentionedSpeakers() does the same, which keeps the two
            // sets comparable.
            if (auto span = MeetingMentionSpan::fromJson(value); span && span->target.kind == MeetingMentionTarget::Kind::Speaker)
                into.insert(span->target.speaker.normalized(QString::NormalizationForm_C));
        }
        for (const Json &child : value)
            collectSpeakerMentions(child, into);
    } else if (value.is_array()) {
        for (const Json &child : value)
            collectSpeakerMentions(child, into);
    }
}

Error cancelled()
{
    return Error{QStringLiteral("cancelled"), QString(), QStringLiteral("the notes job was cancelled or replaced")};
}

} // namespace

// ---- edits and notes

Result<MeetingEdits> MeetingStore::edits(const QUuid &id)
{
    // Must come before the read: while notes-write.json is there, edits.json may still hold the
    // edits from before that write.
    if (Status finished = finishPendingNotesWrite(id); !finished)
        return finished.error();
    const QString path = meetingFile(id, kEditsFile);
    auto bytes = readBytes(path);
    if (!bytes) {
        if (!isMissingFile(bytes.error()))
            return bytes.error();
        // A missing edits.json is normal for a meeting without edits, but a missing folder means
        // there is no such meeting.
        if (!isDirectory(meetingFolder(id)))
            return storeError(StoreError::NotFound);
        return MeetingEdits();
    }
    auto value = decodeJson(*bytes);
    if (value) {
        // The version is taken from the raw JSON before the typed decoding. A newer file that
        // MeetingEdits cannot decode thus still marks the meeting read-only, and the code below
        // leaves it in place instead of moving it aside.
        if (auto version = fileVersion(*value); version && *version && **version > 2)
            m_readOnly.insert(id);
        if (auto decoded = MeetingEdits::fromJson(*value)) {
            if (decoded->version > 2)
                m_readOnly.insert(id);
            return *decoded;
        }
    }
    qCCritical(lcMeetingStore) << "edits.json unreadable; moving it aside";
    // Empty edits are returned only once the unreadable file is out of the way. If it has to stay,
    // the caller gets an error, so that it does not take the edits for empty and write over them.
    if (!m_readOnly.contains(id) && moveAside(path))
        return MeetingEdits();
    return fileError(QStringLiteral("file_read_corrupt"), QStringLiteral("edits.json"));
}

Result<std::pair<std::optional<Json>, MeetingEdits>> MeetingStore::notesAndEdits(const QUuid &id)
{
    // Read before the notes, because edits() may finish a pending write that replaces notes.json
    // too. In the other order, old notes could be paired with new edits.
    auto stored = edits(id);
    if (!stored)
        return stored.error();
    auto bytes = readBytes(meetingFile(id, kNotesFile));
    if (!bytes) {
        if (isMissingFile(bytes.error()))
            return std::pair{std::optional<Json>(), *stored};
        return bytes.error();
    }
    auto notes = decodeJson(*bytes);
    if (!notes)
        return notes.error();
    if (auto invalid = notesDocumentError(*notes))
        return *invalid;
    // Notes of version 3 or later are still returned for display, but the meeting takes no more
    // note changes.
    if (versionOf(*notes) >= 3)
        m_readOnly.insert(id);
    return std::pair{std::optional<Json>(*notes), *stored};
}

Result<Json> MeetingStore::saveNotes(const Json &notes, const QUuid &id, const Json &carryOverA, const Json &carryOverB,
                                     const std::optional<QUuid> &jobID)
{
    if (Status checked = checkFileVersions(id); !checked)
        return checked.error();
    auto current = notesAndEdits(id);
    if (!current)
        return current.error();
    // Checked after both calls above, since reading the notes and edits can itself add the meeting
    // to m_readOnly.
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    // A caller that names a job may save only while notes-job.json still holds that job's id. If
    // the file is gone, unreadable or names another job, the result is the cancelled error and the
    // new notes are not written.
    if (jobID) {
        const auto job = readFile(kNotesJobFile, id, [](const Json &v) -> std::optional<Error> {
            return json::uuid(v, "id") ? std::nullopt : std::optional<Error>(meetingjson::decodeError(QStringLiteral("notes-job.id")));
        });
        if (!job || json::uuid(*job, "id") != *jobID)
            return cancelled();
    }
    // The carry-over works on a copy of the edits, which reaches the disk together with the new
    // notes.
    MeetingEdits changed = current->second;
    Json result = Json::object();
    if (m_ports.carryOver)
        result = m_ports.carryOver(current->first, notes, carryOverA, carryOverB, changed);
    // From here on the change survives an interruption: notes and edits are on disk as one file
    // before either of the real files is touched, and finishPendingNotesWrite() can repeat the
    // rest from it.
    Json write = Json::object();
    write["notes"] = notes;
    write["edits"] = changed.toJson();
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kNotesWriteFile), write); !written)
        return written.error();
    auto applied = applyNotesWrite(notes, changed, id);
    if (!applied)
        return applied.error();
    updateIndex(id, IndexEntry::fromRecord(*applied));
    return result;
}

Result<MeetingRecord> MeetingStore::applyNotesWrite(const Json &notes, const MeetingEdits &newEdits, const QUuid &id)
{
    // The order matters: notes, edits, record, and last the removal of notes-write.json. Each step
    // writes whole files from the same input, so after a stop at any point the sequence can run
    // again from the start.
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kNotesFile), notes); !written)
        return written.error();
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kEditsFile), newEdits.toJson()); !written)
        return written.error();
    auto loaded = loadRecord(id);
    if (!loaded)
        return loaded.error();
    MeetingRecord r = *loaded;
    r.notes = MeetingNotesState::Ready;
    applyNotesTitle(r, notesTitle(notes), true);
    auto json = r.toJson();
    if (!json)
        return json.error();
    // Written directly and not through writeRecord(), so the index is not updated here;
    // saveNotes() and finishPendingNotesWrite() put the entry themselves from the returned record.
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kMeetingFile), *json); !written)
        return written.error();
    // Removing the pending file marks the write as complete. If this fails the caller gets an
    // error, and the next edits() call applies the same notes and edits again.
    if (Status removed = meetingstore::removeFile(meetingFile(id, kNotesWriteFile)); !removed)
        return removed.error();
    return r;
}

Status MeetingStore::finishPendingNotesWrite(const QUuid &id)
{
    auto bytes = readBytes(meetingFile(id, kNotesWriteFile));
    // The usual case: no write was left unfinished.
    if (!bytes) {
        if (isMissingFile(bytes.error()))
            return {};
        return bytes.error();
    }
    // Finds files of a newer version before anything is replaced; the read-only test further down
    // relies on it.
    if (Status checked = checkFileVersions(id); !checked)
        return checked;
    auto value = decodeJson(*bytes);
    if (!value)
        return value.error();
    const Json *notes = meetingjson::member(*value, "notes");
    const Json *editsJson = meetingjson::member(*value, "edits");
    // This and the other early returns leave notes-write.json where it is. Because edits() passes
    // the error on, the meeting's edits cannot be read, nor new notes saved, while the pending
    // file cannot be applied.
    if (!notes || !editsJson)
        return meetingjson::decodeError(QStringLiteral("notes-write: notes or edits missing"));
    if (auto invalid = notesDocumentError(*notes))
        return *invalid;
    auto pendingEdits = MeetingEdits::fromJson(*editsJson);
    if (!pendingEdits)
        return pendingEdits.error();
    // Covers both sides: files already in the folder that are too new to replace, and pending
    // content that is itself newer than version 2.
    if (m_readOnly.contains(id) || versionOf(*notes) > 2 || pendingEdits->version > 2)
        return storeError(StoreError::ReadOnly);
    auto applied = applyNotesWrite(*notes, *pendingEdits, id);
    if (!applied)
        return applied.error();
    // The entry is put only if an index is already in memory; a mere read of the edits does not
    // bring one in.
    if (m_index)
        updateIndex(id, IndexEntry::fromRecord(*applied));
    return {};
}

Result<std::optional<MeetingRecord>> MeetingStore::completeNotesJob(const QUuid &id, const QUuid &jobID)
{
    auto r = record(id);
    if (!r)
        return r.error();
    // The job file is deleted only if the record says the notes are ready, the notes carry this
    // job's id as "generation", and the job file names the same job. A mismatch returns none and
    // changes nothing; the record comes back only when the job file was removed.
    if (r->notes != MeetingNotesState::Ready || m_readOnly.contains(id))
        return std::optional<MeetingRecord>();
    auto notesBytes = readBytes(meetingFile(id, kNotesFile));
    // A missing file means there is nothing to complete and gives none, while a file that exists
    // but cannot be read is an error. The job file below is treated the same way.
    if (!notesBytes)
        return isMissingFile(notesBytes.error()) ? Result<std::optional<MeetingRecord>>(std::optional<MeetingRecord>())
                                                 : Result<std::optional<MeetingRecord>>(notesBytes.error());
    auto notes = decodeJson(*notesBytes);
    if (!notes || !notes->is_object())
        return std::optional<MeetingRecord>();
    const Json *generation = meetingjson::member(*notes, "generation");
    if (!generation || !generation->is_string() || *json::toString(*generation) != json::uuidText(jobID))
        return std::optional<MeetingRecord>();
    auto jobBytes = readBytes(meetingFile(id, kNotesJobFile));
    if (!jobBytes)
        return isMissingFile(jobBytes.error()) ? Result<std::optional<MeetingRecord>>(std::optional<MeetingRecord>())
                                               : Result<std::optional<MeetingRecord>>(jobBytes.error());
    auto job = decodeJson(*jobBytes);
    if (!job)
        return job.error();
    const auto jobUuid = json::uuid(*job, "id");
    if (!jobUuid)
        return meetingjson::decodeError(QStringLiteral("notes-job.id"));
    // Another job has taken this one's place, so its file must stay: saveNotes() needs it to
    // accept that job's result.
    if (*jobUuid != jobID)
        return std::optional<MeetingRecord>();
    if (Status removed = meetingstore::removeFile(meetingFile(id, kNotesJobFile)); !removed)
        return removed.error();
    return std::optional<MeetingRecord>(*r);
}

// ---- Ask turns

Result<std::optional<Json>> MeetingStore::readAskFile(const QString &name, const QUuid &id)
{
    // Refuses even to read, since the callers that change a chat start here. An unreadable file is
    // reported and left in place, unlike in readFile(), which moves it aside.
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    auto bytes = readBytes(meetingFile(id, name));
    if (!bytes) {
        if (isMissingFile(bytes.error()))
            return std::optional<Json>();
        return bytes.error();
    }
    auto value = decodeJson(*bytes);
    if (!value)
        return value.error();
    // Tested before the layout, so a newer format is reported as read-only and not as damaged. For
    // a bare list fileVersion() fails, which skips this test and leaves the list to
    // validateAskFile().
    if (auto version = fileVersion(*value); version && *version && **version > 2)
        return storeError(StoreError::ReadOnly);
    if (auto invalid = validateAskFile(*value))
        return *invalid;
    return std::optional<Json>(askFileObject(*value));
}

Status MeetingStore::saveAskTurns(const Json &turns, const QString &name, const QUuid &id)
{
    // Needed even though the turns are replaced whole: it stops on a file that must not be
    // overwritten, and it supplies the title to keep.
    auto current = readAskFile(name, id);
    if (!current)
        return current.error();
    if (turns.is_array() && !turns.empty()) {
        const std::optional<QString> title = *current ? json::string(**current, "title") : std::nullopt;
        return writeFile(askFileContent(turns, title), name, id);
    }
    // An empty list, or a value that is no list, deletes the chat along with its title. With no
    // file there is nothing to do, and that counts as success.
    if (*current)
        return meetingstore::removeFile(meetingFile(id, name));
    return {};
}

Result<std::optional<Json>> MeetingStore::removeAskFile(const QString &name, const QUuid &id)
{
    auto current = readAskFile(name, id);
    if (!current)
        return current.error();
    if (*current) {
        if (Status removed = meetingstore::removeFile(meetingFile(id, name)); !removed)
            return removed.error();
    }
    // Returns what was deleted in object form, or none if there was no chat, so a caller can pass
    // its turns and title to appendAskTurns() to bring it back.
    return *current;
}

Result<Json> MeetingStore::appendAskTurns(const Json &turns, const std::optional<QString> &title, const QString &name,
                                          const QUuid &id)
{
    auto current = readAskFile(name, id);
    if (!current)
        return current.error();
    // A title already in the file wins; the given one is used only for a chat that has none.
    std::optional<QString> keptTitle = *current ? json::string(**current, "title") : std::nullopt;
    if (!keptTitle)
        keptTitle = title;
    // The given turns go before the stored ones, so despite the name this suits older turns being
    // restored, not new ones being added.
    const Json file =
        askFileContent(mergeAskTurns(*current ? (**current)["turns"] : Json::array(), turns.is_array() ? turns : Json::array()), keptTitle);
    if (Status written = writeFile(file, name, id); !written)
        return written.error();
    // This is the stored form: a bare list when the chat has no title, unlike the object that
    // readAskFile() returns.
    return file;
}

// ---- the user's notes

Result<Json> MeetingStore::updateUserNotes(const QUuid &id, const Json &base, const Json &notes)
{
    // Only a file that is not there reads as no notes. One that could not be read (set aside as
    // undecodable) tells nothing of another writer's change: the caller's list goes in whole, and
    // the lines it saved before are not taken for deleted elsewhere.
    const bool existed = exists(meetingFile(id, kUserNotesFile));
    // readFile() may move an unreadable file aside, so whether the file existed has to be settled
    // before this call.
    const std::optional<Json> read = readFile(kUserNotesFile, id, validateUserNotes);
    const Json stored = read ? *read : existed ? base : Json::array();
    Json result = notes;
    // Merges only if the stored list changed since the caller read it. With base [A], stored [A,
    // B] and notes [A, C], the port gets all three lists; without a port [A, C] is taken. An
    // unreadable file has `stored` equal to `base`, so no merge runs.
    if (!meetingjson::sameJson(stored, base))
        result = m_ports.mergeUserNotes ? m_ports.mergeUserNotes(base, notes, stored) : notes;
    if (meetingjson::sameJson(result, stored))
        return stored;
    // An empty list is never written; the file is deleted instead, which lets holdsUserNotes() go
    // by the file's presence alone.
    if (result.is_array() && !result.empty()) {
        if (Status written = writeFile(result, kUserNotesFile, id); !written)
            return written.error();
        return result;
    }
    // removeFile() reports nothing, so a missing meeting or a read-only one has to be turned into
    // an error before it is called.
    if (!isDirectory(meetingFolder(id)))
        return storeError(StoreError::NotFound);
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    removeFile(kUserNotesFile, id);
    return Json::array();
}

// Drops the outcome; code that must know whether the file went calls the namespace function, as
// applyNotesWrite() does. The qualified name is needed because this member hides that function.
void MeetingStore::removeFile(const QString &name, const QUuid &id)
{
    (void)meetingstore::removeFile(meetingFile(id, name));
}

bool MeetingStore::holdsUserNotes(const QUuid &id) const
{
    // Looks for the file without reading it, so one with unreadable content counts as well.
    return exists(meetingFile(id, kUserNotesFile));
}

Result<QSet<QString>> MeetingStore::mentionedSpeakers(const QUuid &id)
{
    auto r = record(id);
    if (!r)
        return r.error();
    // The answer is given only for a meeting whose user notes are the sole document that can
    // mention speakers. A ready phase, ready notes, a notes file or any Ask turn ends in
    // PreviousTranscriptMissing instead.
    if (r->transcriptRevision != 0 || r->phase == MeetingPhase::Ready || r->notes == MeetingNotesState::Ready)
        return storeError(StoreError::PreviousTranscriptMissing);
    auto notesBytes = readBytes(meetingFile(id, kNotesFile));
    // The file's presence is enough; its content is not decoded, so damaged notes refuse the call
    // too.
    if (notesBytes)
        return storeError(StoreError::PreviousTranscriptMissing);
    if (!isMissingFile(notesBytes.error()))
        return notesBytes.error();
    auto ask = readAskFile(kAskFile, id);
    if (!ask)
        return ask.error();
    if (*ask && !(**ask)["turns"].empty())
        return storeError(StoreError::PreviousTranscriptMissing);
    auto userBytes = readBytes(meetingFile(id, kUserNotesFile));
    if (!userBytes) {
        if (isMissingFile(userBytes.error()))
            return QSet<QString>();
        return userBytes.error();
    }
    auto userNotes = decodeJson(*userBytes);
    if (!userNotes)
        return userNotes.error();
    // Has to pass before the loop below, which iterates the list and dereferences each decoded
    // mention without a check.
    if (auto invalid = validateUserNotes(*userNotes))
        return *invalid;
    QSet<QString> speakers;
    for (const Json &note : *userNotes) {
        if (const Json *mentions = meetingjson::member(note, "mentions")) {
            for (const Json &m : *mentions) {
                const auto span = MeetingMentionSpan::fromJson(m);
                if (span->target.kind == MeetingMentionTarget::Kind::Speaker)
                    speakers.insert(span->target.speaker.normalized(QString::NormalizationForm_C));
            }
        }
    }
    return speakers;
}

Result<QSet<QString>> MeetingStore::speakerLabelsInDocuments(const QUuid &id)
{
    QSet<QString> labels;
    // Searches the three documents wherever mentions may sit in them, whereas mentionedSpeakers()
    // looks only at the "mentions" of user notes. A missing file adds nothing, but one that cannot
    // be read fails the whole call, so that a caller never takes a partial set for the full one.
    for (const QString &name : {kNotesFile, kAskFile, kUserNotesFile}) {
        auto value = readJson(meetingFile(id, name));
        if (!value)
            return value.error();
        if (*value)
            collectSpeakerMentions(**value, labels);
    }
    return labels;
}

} // namespace qh
