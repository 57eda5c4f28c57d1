/*
 * Reads and writes the meeting.json of a meeting and keeps the in-memory index in step with it. A
 * read through record loads the file, or rebuilds it from the index and the capture journal when
 * it is missing or unreadable, and then fills a missing title from the notes. Loading and version
 * checking also collect in m_readOnly the meetings whose files carry a newer version, so that set
 * is worth asking only after those steps have run. Changes go to the meeting's file first and to
 * the index after it.
 */
#include "meetings/store/MeetingStore.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "meetings/records/MeetingCaptureJournal.h"
#include "meetings/records/MeetingTitleRules.h"
#include "meetings/store/MeetingStoreFiles.h"
#include "meetings/store/MeetingStoreLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace qh {

using meetingjson::Json;
using namespace meetingstore;

namespace {

// A notes file gives the meeting its title only when it is a notes document as the notes' own
// readers take it: one they cannot show must not name the meeting either.
Result<Json> decodeNotesDocument(const QByteArray &bytes)
{
    auto value = decodeJson(bytes);
    if (!value)
        return value.error();
    if (auto invalid = notesDocumentError(*value))
        return *invalid;
    return *value;
}

} // namespace

Result<MeetingRecord> MeetingStore::createMeeting(const QUuid &id, const QDateTime &startedAt,
                                                  const std::optional<MeetingApp> &app)
{
    const QString folder = meetingFolder(id);
    // Has to be asked before the folder is made. Afterwards the answer would be true every time,
    // and a refused write would leave the new folder behind.
    const bool folderWasThere = QFileInfo(folder).isDir();
    if (Status created = createPrivateDirectory(folder); !created)
        return created.error();
    // A folder this call made stays only with the meeting's file in it: left empty by a refused
    // write, the library would hold a meeting folder with no meeting. rmdir takes only an empty one.
    const auto dropMadeFolder = [&] {
        if (!folderWasThere)
            QDir().rmdir(folder);
    };
    MeetingRecord record;
    record.id = id;
    record.startedAt = startedAt;
    record.app = app;
    record.phase = MeetingPhase::Recording;
    auto json = record.toJson();
    if (!json) {
        dropMadeFolder();
        return json.error();
    }
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kMeetingFile), *json); !written) {
        dropMadeFolder();
        return written.error();
    }
    // Comes last, so a meeting whose file could not be written gets no index entry.
    updateIndex(id, IndexEntry::fromRecord(record));
    return record;
}

// Loads the record and reconciles the index with it, so even a plain read can change the index
// and, through the repair, the meeting's file.
Result<MeetingRecord> MeetingStore::record(const QUuid &id)
{
    auto loaded = loadRecordRepairingTitle(id);
    if (!loaded)
        return loaded.error();
    const MeetingRecord &record = loaded->first;
    // The flag says that the title repair was left unfinished. The index is then dropped as a
    // whole instead of being given an entry that the disk may not bear out.
    if (loaded->second) {
        m_index.reset();
    } else if (m_index) {
        const auto existing = m_index->constFind(id);
        const IndexEntry entry = IndexEntry::fromRecord(record);
        // Only an entry that is present and differs is replaced. A meeting the index does not hold
        // is not added here, which is why restoring from the trash does that itself.
        if (existing != m_index->cend() && !(*existing == entry))
            updateIndex(id, entry);
    }
    return record;
}

// Returns the record with a flag that is true when a title may still be found later, because a
// file could not be read or written. When the contents settle the matter, the flag is false.
Result<std::pair<MeetingRecord, bool>> MeetingStore::loadRecordRepairingTitle(const QUuid &id)
{
    if (Status finished = finishPendingNotesWrite(id); !finished)
        return finished.error();
    auto loaded = loadRecord(id);
    if (!loaded)
        return loaded.error();
    const MeetingRecord record = *loaded;
    // loadRecord has just looked at the version in meeting.json, so the set already knows about
    // that file, though not necessarily about the notes and the edits.
    if (record.notes != MeetingNotesState::Ready || !meetingRecordNeedsTitle(record) || m_readOnly.contains(id))
        return std::pair{record, false};

    MeetingRecord copy = record;
    // Succeeding does not mean the meeting may be written: a notes file of version 3 passes this
    // call but puts the id into m_readOnly, hence the second look at the set below. A file that
    // does not decode gives false, other failures give true.
    if (Status checked = checkFileVersions(id); !checked)
        return std::pair{copy, !meetingjson::isDecodeError(checked.error())};
    if (m_readOnly.contains(id))
        return std::pair{record, false};
    auto bytes = readBytes(meetingFile(id, kNotesFile));
    if (!bytes)
        return isMissingFile(bytes.error()) ? std::pair{record, false} : std::pair{copy, true};
    auto notes = decodeNotesDocument(*bytes);
    if (!notes)
        return std::pair{record, false};
    applyNotesTitle(copy, notesTitle(*notes), false);
    // The notes brought no change, so the file is left untouched.
    if (copy == record)
        return std::pair{record, false};
    auto json = copy.toJson();
    // When the write fails the caller still gets the titled copy, while the file keeps the
    // untitled record. The true flag makes record drop the index.
    if (!json || !meetingjson::writeMeetingFile(meetingFile(id, kMeetingFile), *json))
        return std::pair{copy, true};
    return std::pair{copy, false};
}

Result<MeetingRecord> MeetingStore::loadRecord(const QUuid &id)
{
    if (!isDirectory(meetingFolder(id)))
        return storeError(StoreError::NotFound);
    const QString path = meetingFile(id, kMeetingFile);
    auto bytes = readBytes(path);
    if (!bytes) {
        // Only a missing file leads to a rebuild. After any other read error the file may be
        // intact, and the rebuild would write over it.
        if (isMissingFile(bytes.error()))
            return rebuildRecord(id);
        return bytes.error();
    }
    auto value = decodeJson(*bytes);
    if (value) {
        // The version is noted before the full decode. A version 2 file that fromJson refuses
        // therefore ends in the ReadOnly error below and stays in place, instead of being moved
        // aside and rebuilt with less in it.
        if (auto version = fileVersion(*value); version && *version && **version > 1)
            m_readOnly.insert(id);
        // A file that decodes but carries another meeting's id is handled like an unreadable one.
        if (auto record = MeetingRecord::fromJson(*value); record && record->id == id) {
            if (record->version >= 2)
                m_readOnly.insert(id);
            return *record;
        }
    }
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    qCCritical(lcMeetingStore) << "meeting.json unreadable; moving it aside";
    // Has to succeed before the rebuild, which writes to this same path and would otherwise
    // replace the old contents.
    if (!moveAside(path))
        return fileError(QStringLiteral("file_write_unknown"), QStringLiteral("meeting.json could not be moved aside"));
    return rebuildRecord(id);
}

// Looks in the loaded index first and then in the index file. An error means the file is there but
// could not be read; a missing or undecodable index, or one without this id, gives an empty
// optional.
Result<std::optional<MeetingStore::IndexEntry>> MeetingStore::indexEntryForRebuild(const QUuid &id)
{
    if (m_index) {
        const auto it = m_index->constFind(id);
        if (it != m_index->cend())
            return std::optional<IndexEntry>(*it);
    }
    auto bytes = readBytes(m_root + QLatin1Char('/') + kIndexFile);
    if (!bytes) {
        if (isMissingFile(bytes.error()))
            return std::optional<IndexEntry>();
        return bytes.error();
    }
    auto value = decodeJson(*bytes);
    const Json *meetings = value ? meetingjson::member(*value, "meetings") : nullptr;
    if (!meetings || !meetings->is_array())
        return std::optional<IndexEntry>();
    // All entries are decoded before one is looked up, so a broken entry discards the index even
    // when the wanted one stands before it.
    std::vector<IndexEntry> entries;
    for (const Json &e : *meetings) {
        auto entry = IndexEntry::fromJson(e);
        if (!entry)
            return std::optional<IndexEntry>(); // an undecodable index gives no entry
        entries.push_back(*entry);
    }
    for (const IndexEntry &entry : entries) {
        if (entry.id == id)
            return std::optional<IndexEntry>(entry);
    }
    return std::optional<IndexEntry>();
}

Result<MeetingRecord> MeetingStore::rebuildRecord(const QUuid &id)
{
    MeetingRecord record;
    record.id = id;
    record.startedAt = folderCreationDate(meetingFolder(id));
    record.phase = MeetingPhase::Interrupted;
    auto entry = indexEntryForRebuild(id);
    // Stops before anything is written, since a record saved now would carry revision 0 although
    // the index may know a higher one.
    if (!entry)
        return entry.error();
    qint64 revision = 0;
    if (*entry) {
        // A Ready meeting gets at least revision 1. A stored 3 stays 3, no stored revision gives 1
        // when Ready and 0 otherwise.
        revision = std::max((*entry)->transcriptRevision.value_or(0), qint64((*entry)->phase == MeetingPhase::Ready ? 1 : 0));
    }
    record.transcriptRevision = revision;
    // The capture journal knows when the recording really ran; one that does not decode as a
    // whole is no journal, as it is for every other reader of it.
    if (auto bytes = readBytes(meetingFile(id, kCaptureFile))) {
        if (const auto journal = MeetingCaptureJournal::decode(*bytes)) {
            record.startedAt = journal->startedAt;
            record.endedAt = journal->stoppedAt;
        }
    }
    auto json = record.toJson();
    if (!json)
        return json.error();
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kMeetingFile), *json); !written)
        return written.error();
    return record;
}

// Takes the title from the first source that has one: the given text, the calendar, then the
// notes. An absent or blank title thus means going back to an automatic one.
Result<MeetingRecord> MeetingStore::setTitle(const std::optional<QString> &title, const QUuid &id)
{
    if (Status checked = checkFileVersions(id); !checked)
        return checked.error();
    auto loaded = record(id);
    if (!loaded)
        return loaded.error();
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    MeetingRecord r = *loaded;
    QStringList pieces;
    static const QRegularExpression lineBreaks(QStringLiteral("[\\n\\x0B\\f\\r\\x85\\x{2028}\\x{2029}]"));
    // Runs of line breaks become one space, because empty pieces are skipped: "Plan\r\n\nB"
    // becomes "Plan B". Spaces inside a piece stay as they are.
    for (const QString &piece : title.value_or(QString()).split(lineBreaks, Qt::SkipEmptyParts))
        pieces.append(piece);
    const QString normalised = pieces.join(QLatin1Char(' ')).trimmed();
    if (!normalised.isEmpty()) {
        r.title = normalised;
        r.titleSource = MeetingTitleSource::User;
    } else if (r.calendarTitle && !r.calendarTitle->trimmed().isEmpty()) {
        r.title = r.calendarTitle->trimmed();
        r.titleSource = MeetingTitleSource::Calendar;
    } else {
        r.title.reset();
        r.titleSource = MeetingTitleSource::None;
        if (r.notes == MeetingNotesState::Ready) {
            // Checked again because record, called since the first check, may have finished a
            // pending notes write.
            if (Status again = checkFileVersions(id); !again)
                return again.error();
            if (!m_readOnly.contains(id)) {
                auto bytes = readBytes(meetingFile(id, kNotesFile));
                if (bytes) {
                    auto notes = decodeNotesDocument(*bytes);
                    // Leaves before the write, so the file keeps its old title.
                    if (!notes)
                        return notes.error();
                    applyNotesTitle(r, notesTitle(*notes), false);
                } else if (!isMissingFile(bytes.error())) {
                    return bytes.error();
                }
            }
        }
    }
    auto json = r.toJson();
    if (!json)
        return json.error();
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kMeetingFile), *json); !written)
        return written.error();
    updateIndex(id, IndexEntry::fromRecord(r));
    return r;
}

// A newer version is not an error here: the id goes into m_readOnly and the call succeeds. Callers
// have to ask the set afterwards.
Status MeetingStore::checkFileVersions(const QUuid &id)
{
    if (auto loaded = loadRecord(id); !loaded)
        return loaded.error();
    for (const QString &name : {kNotesFile, kEditsFile}) {
        auto value = readJson(meetingFile(id, name));
        if (!value)
            return value.error();
        if (!*value)
            continue;
        auto version = fileVersion(**value);
        if (!version)
            return version.error();
        // Notes and edits may go up to version 2, and a file without a version counts as 1,
        // whereas loadRecord marks meeting.json from version 2 on.
        if (version->value_or(1) > 2)
            m_readOnly.insert(id);
    }
    return {};
}

QDateTime MeetingStore::folderCreationDate(const QString &folder) const
{
    // The current time stands in when the folder's date cannot be had, so a rebuilt record still
    // gets a start.
    return creationDate(folder).value_or(now());
}

} // namespace qh
