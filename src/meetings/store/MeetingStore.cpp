/*
 * Keeps each meeting as a folder under one root and an index.json that summarises their records.
 * The index is a derived copy: loadIndex checks it against the folders and meeting.json files on
 * disk and reads again the records it cannot rely on, so writeRecord writes the record first and
 * the index after it. Other meeting files pass through readFile and writeFile, which share three
 * sets: meetings that are read-only, paths already known to be replaceable, and unreadable paths
 * that still need a copy. Failures travel as Error values whose code, not their text, tells
 * callers what happened.
 */
#include "meetings/store/MeetingStore.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "core/NewerVersionCopy.h"
#include "meetings/records/MeetingTitleRules.h"
#include "meetings/store/MeetingStoreFiles.h"
#include "meetings/store/MeetingStoreLogging.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

Q_LOGGING_CATEGORY(lcMeetingStore, "quillhaven.meetings.store")

namespace qh {

using meetingjson::Json;
using namespace meetingstore;

namespace {

// A meeting folder is named by the upper-case text of its UUID. Another spelling (lower case) is
// no meeting: on a case-sensitive disk meetingFolder() would never reach it.
std::optional<QUuid> uuidFromName(const QString &name)
{
    // Text that parses as a UUID is not enough: the id is written back as text and must equal the
    // name, so each id has exactly one folder name.
    const auto id = json::toUuid(Json(name.toStdString()));
    if (!id || name != json::uuidText(*id))
        return std::nullopt;
    return id;
}

} // namespace

// ---- errors

Error MeetingStore::storeError(StoreError error)
{
    switch (error) {
    case StoreError::NotFound:
        return Error{QStringLiteral("meeting_not_found"), QStringLiteral("The meeting no longer exists."), {}};
    case StoreError::PreviousTranscriptMissing:
        return Error{QStringLiteral("previous_transcript_missing"),
                     QStringLiteral("The meeting’s earlier transcript is missing."), {}};
    case StoreError::ReadOnly:
        return Error{QStringLiteral("meeting_read_only"),
                     QStringLiteral("This meeting was saved by a newer version of Quillhaven and cannot be changed."), {}};
    }
    return Error{};
}

// Compares codes only, so the message may be reworded freely, but each StoreError needs a code of
// its own.
bool MeetingStore::is(const Error &error, StoreError which)
{
    return error.code == storeError(which).code;
}

bool MeetingStore::isCancelled(const Error &error)
{
    return error.code == QLatin1String("cancelled");
}

// The code readBytes gives when the path does not exist. readJson and loadIndex rely on it to
// treat absence as a normal case and any other read error as a failure.
bool MeetingStore::isMissingFile(const Error &error)
{
    return error.code == QLatin1String("file_missing");
}

// ---- index entries

MeetingStore::IndexEntry MeetingStore::IndexEntry::fromRecord(const MeetingRecord &r)
{
    // loadIndex compares this summary with the stored entry to see whether the index is out of
    // date. A field added here therefore also belongs in fromJson, toJson and operator==, or it is
    // lost on reload or its changes go unnoticed.
    IndexEntry e;
    e.id = r.id;
    e.startedAt = r.startedAt;
    e.durationSeconds = r.durationSeconds;
    e.title = r.title;
    e.phase = r.phase;
    e.notes = r.notes;
    e.processingStep = r.processingStep;
    e.audio = r.audio;
    e.transcriptRevision = r.transcriptRevision;
    // Without an app the three fields stay unset, which app() turns back into no app.
    if (r.app) {
        e.appName = r.app->displayName;
        e.appBundleID = r.app->bundleID;
        e.providerID = r.app->providerID;
    }
    return e;
}

std::optional<MeetingApp> MeetingStore::IndexEntry::app() const
{
    // One field of the three is enough to make an app. With only a providerID, for example, the
    // result has an empty bundle ID and an empty name.
    if (!appName && !appBundleID && !providerID)
        return std::nullopt;
    return MeetingApp{appBundleID.value_or(QString()), appName.value_or(QString()), providerID};
}

std::optional<QString> MeetingStore::IndexEntry::appDisplayName(const MeetingAppLookup &lookup) const
{
    const auto meetingApp = app();
    if (!meetingApp)
        return std::nullopt;
    // A recognised service gives its own display name, ahead of the stored app name.
    if (const auto service = meetingApp->service(lookup))
        return meetingServiceDisplayName(*service);
    return appName.value_or(QString());
}

Result<MeetingStore::IndexEntry> MeetingStore::IndexEntry::fromJson(const Json &v)
{
    // Strict on purpose of the caller's rule: loadIndex drops the whole list when one entry fails
    // here, and rebuilds it from the records.
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("index entry: not an object"));
    auto bad = [](const char *key) { return meetingjson::decodeError(QStringLiteral("index.%1").arg(QLatin1String(key))); };
    IndexEntry e;
    const auto id = json::uuid(v, "id");
    const Json *started = meetingjson::member(v, "startedAt");
    const Json *duration = meetingjson::member(v, "durationSeconds");
    const auto phase = json::string(v, "phase");
    const auto notes = json::string(v, "notes");
    // These five must be present with the right type. The fields further down may be absent, but
    // one that is present with the wrong type still fails the entry.
    if (!id || !started || !started->is_number() || !duration || !duration->is_number() || !phase || !notes)
        return bad("required");
    e.id = *id;
    // A number that gives no date leaves an invalid QDateTime and does not fail the entry.
    e.startedAt = json::toDate(*started).value_or(QDateTime());
    e.durationSeconds = duration->get<double>();
    e.phase = meetingPhaseFromText(*phase);
    e.notes = meetingNotesStateFromText(*notes);
    // Pairs each key with the address of its field, so one loop body fills all four. An absent key
    // leaves its field unset.
    for (const auto &[key, target] : {std::pair{"title", &e.title}, std::pair{"appName", &e.appName},
                                      std::pair{"appBundleID", &e.appBundleID}, std::pair{"providerID", &e.providerID}}) {
        if (const Json *field = meetingjson::member(v, key)) {
            if (!field->is_string())
                return bad(key);
            *target = *json::toString(*field);
        }
    }
    if (const Json *field = meetingjson::member(v, "processingStep")) {
        if (!field->is_string())
            return bad("processingStep");
        e.processingStep = meetingProcessingStepFromText(*json::toString(*field));
    }
    if (const Json *field = meetingjson::member(v, "audio")) {
        if (!field->is_string())
            return bad("audio");
        e.audio = meetingAudioStateFromText(*json::toString(*field));
    }
    if (const Json *field = meetingjson::member(v, "transcriptRevision")) {
        e.transcriptRevision = meetingjson::exactInteger(*field);
        // The field was present, so an empty result here means a value that is not an exact
        // integer, and not a missing revision.
        if (!e.transcriptRevision)
            return bad("transcriptRevision");
    }
    return e;
}

Json MeetingStore::IndexEntry::toJson() const
{
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["id"] = json::fromUuid(id);
    o["startedAt"] = json::fromDate(startedAt);
    o["durationSeconds"] = durationSeconds;
    json::setOptional(o, "title", title, str);
    o["phase"] = str(meetingPhaseName(phase));
    o["notes"] = str(meetingNotesStateName(notes));
    json::setOptional(o, "appName", appName, str);
    json::setOptional(o, "appBundleID", appBundleID, str);
    json::setOptional(o, "providerID", providerID, str);
    // An unset value leaves its key out, which fromJson reads back as unset.
    if (processingStep)
        o["processingStep"] = str(meetingProcessingStepName(*processingStep));
    if (audio)
        o["audio"] = str(meetingAudioStateName(*audio));
    if (transcriptRevision)
        o["transcriptRevision"] = *transcriptRevision;
    return o;
}

bool MeetingStore::IndexEntry::operator==(const IndexEntry &o) const
{
    using meetingjson::sameText;
    // Covers each field that toJson writes. One left out would let loadIndex take a changed record
    // for an unchanged one and keep the old entry.
    return id == o.id && startedAt == o.startedAt && durationSeconds == o.durationSeconds && sameText(title, o.title)
        && phase == o.phase && notes == o.notes && sameText(appName, o.appName) && sameText(appBundleID, o.appBundleID)
        && sameText(providerID, o.providerID) && processingStep == o.processingStep && audio == o.audio
        && transcriptRevision == o.transcriptRevision;
}

// ---- the store

MeetingStore::MeetingStore(QString root, const Clock &clock, Ports ports)
    : SerialStore(QStringLiteral(".meetingStore"))
    , m_root(QDir::cleanPath(std::move(root)))
    , m_clock(clock)
    , m_ports(std::move(ports))
{
    // An empty port gets the real file function, so later code can call it without testing it.
    if (!m_ports.setModificationDate)
        m_ports.setModificationDate = meetingstore::setModificationDate;
}

MeetingStore::~MeetingStore()
{
    // Done in this body because the members are destroyed right after it, before the SerialStore
    // base: an operation still running then would use members that are gone.
    finishOperations();
}

QString MeetingStore::meetingFolder(const QUuid &id) const
{
    // Must use the same spelling that uuidFromName accepts, or a listed meeting could not be
    // opened.
    return m_root + QLatin1Char('/') + json::uuidText(id);
}

QString MeetingStore::meetingFile(const QUuid &id, const QString &name) const
{
    return meetingFolder(id) + QLatin1Char('/') + name;
}

QDateTime MeetingStore::now() const
{
    return m_clock.wallNow();
}

Result<QByteArray> MeetingStore::readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Existence is tested only after the open has failed, so a file removed just before the
        // open is still reported as missing and not as unreadable.
        if (!meetingstore::exists(path))
            return fileError(QStringLiteral("file_missing"), path);
        return fileError(QStringLiteral("file_unreadable"), file.errorString());
    }
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got before an error, so without this test a partly read file
    // would pass for the whole one.
    if (file.error() != QFileDevice::NoError)
        return fileError(QStringLiteral("file_unreadable"), file.errorString());
    return bytes;
}

Result<std::optional<Json>> MeetingStore::readJson(const QString &path)
{
    // Has three outcomes: a missing file is success with an empty optional, a file that cannot be
    // read or decoded is an error, and anything else is the value. Unlike readFile it moves
    // nothing aside.
    auto bytes = readBytes(path);
    if (!bytes) {
        if (isMissingFile(bytes.error()))
            return std::optional<Json>();
        return bytes.error();
    }
    auto value = decodeJson(*bytes);
    if (!value)
        return value.error();
    return std::optional<Json>(*value);
}

bool MeetingStore::moveAside(const QString &path)
{
    // False means the file may still be in place. loadIndex then gives up, and readFile records
    // the path in m_unkeptFiles.
    return moveUnreadableFileAside(path, now());
}

std::optional<QString> MeetingStore::notesTitle(const Json &notes) const
{
    const Json *payload = meetingjson::member(notes, "notes");
    if (!payload)
        return std::nullopt;
    // When the port is set its answer is final: an empty one does not lead to the rules below.
    if (m_ports.notesTitle)
        return m_ports.notesTitle(*payload);
    QStringList headings;
    if (const Json *sections = meetingjson::member(*payload, "sections"); sections && sections->is_array()) {
        // Sections without a text heading are passed over, and the others keep their order.
        for (const Json &section : *sections) {
            if (const auto heading = json::string(section, "heading"))
                headings << *heading;
        }
    }
    return MeetingTitleRules::titleFromNotes(json::string(*payload, "title").value_or(QString()), headings);
}

// ---- generic meeting files

std::optional<Json> MeetingStore::readFile(const QString &name, const QUuid &id, const Validator &validate)
{
    // Notes and edits depend on a pending notes write being finished first. If that fails, nothing
    // is read, and the file is not judged unreadable.
    const bool versioned = name == kNotesFile || name == kEditsFile;
    if (versioned && !finishPendingNotesWrite(id))
        return std::nullopt;
    const QString path = meetingFile(id, name);
    auto bytes = readBytes(path);
    // A file that is missing or cannot be read stays where it is. Only contents that were read and
    // then refused lead to the move further down.
    if (!bytes)
        return std::nullopt;
    auto value = decodeJson(*bytes);
    // Stays empty when the file does not decode or states no version, and such a file is treated
    // below as not newer.
    std::optional<qint64> version;
    if (value) {
        if (auto v = fileVersion(*value); v && *v)
            version = **v;
    }
    // Done before the contents are checked, so a newer document marks the meeting even if this
    // build cannot make sense of it. With version 3 in the notes file, writeFile then refuses
    // every file of that meeting; with version 2 nothing is marked.
    if (versioned && version && *version > 2)
        m_readOnly.insert(id);
    // The checks run in order (decoding, notes document, caller's validator) and the first failure
    // skips the rest, so the later ones can count on a decoded value.
    std::optional<Error> failure = value ? std::nullopt : std::optional<Error>(value.error());
    // Whatever the caller asks of it, a notes file is readable only as a notes document.
    if (!failure && name == kNotesFile)
        failure = notesDocumentError(*value);
    if (!failure && validate)
        failure = validate(*value);
    if (!failure) {
        // Read in this build's version or an older one: its first write needs no second read.
        if (!version || *version <= 2)
            m_ownVersionFiles.insert(path);
        return *value;
    }
    // A newer file that fails these checks is not damaged, only unknown to this build, so it is
    // left in place for the version that wrote it. The same goes for the files of a meeting
    // already marked read-only.
    if (m_readOnly.contains(id) || (version && *version > 2))
        return std::nullopt;
    qCCritical(lcMeetingStore).noquote() << "A meeting file is unreadable; moving it aside"
                                         << LogEvent(QStringLiteral("meeting_file_unreadable")).add(QStringLiteral("file"), name);
    // One that stays where it is (the move refused) is copied aside before anything replaces it.
    if (!moveAside(path))
        m_unkeptFiles.insert(path);
    return std::nullopt;
}

Status MeetingStore::writeFile(const Json &value, const QString &name, const QUuid &id)
{
    // Keeps a late write from succeeding for a meeting whose folder has been removed.
    if (!isDirectory(meetingFolder(id)))
        return storeError(StoreError::NotFound);
    // Finishes a pending notes write before a new one can start, then looks at the versions on
    // disk, since this meeting may not have been read yet.
    if (name == kNotesFile || name == kEditsFile) {
        if (Status finished = finishPendingNotesWrite(id); !finished)
            return finished;
        if (Status checked = checkFileVersions(id); !checked)
            return checked;
    }
    // Blocks the whole meeting, whichever of its files was the newer one.
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    const QString path = meetingFile(id, name);
    // The file was found unreadable and could not be moved, so these may be its only contents.
    // They must be copied before the write replaces them, and a failed copy stops the write. The
    // path is then forgotten, so the copy is made once; a file that has gone meanwhile needs none.
    if (m_unkeptFiles.contains(path)) {
        if (exists(path) && !keepUnreadableCopy(path, now()))
            return fileError(QStringLiteral("file_write_unknown"), name + QStringLiteral(" could not be kept aside"));
        m_unkeptFiles.remove(path);
    }
    if (Status kept = keepNewerFile(path); !kept)
        return kept;
    Status written = meetingjson::writeMeetingFile(path, value);
    // Matters for a file this call created: keepNewerFile returns early for an absent path without
    // recording it, and the next write would otherwise read the file just to learn its version.
    if (written)
        m_ownVersionFiles.insert(path);
    return written;
}

Status MeetingStore::keepNewerFile(const QString &path)
{
    // Each path needs this look only once, and an absent file has nothing to keep.
    if (m_ownVersionFiles.contains(path) || !exists(path))
        return {};
    // Unreadable bytes leave the version unknown, so the error stops the write instead of risking
    // a newer file.
    auto bytes = readBytes(path);
    if (!bytes)
        return bytes.error();
    std::optional<qint64> version;
    // Contents that do not decode count as having no version and do not hold up the write.
    if (auto value = decodeJson(*bytes)) {
        if (auto v = fileVersion(*value); v && *v)
            version = **v;
    }
    // Versions up to 2 may be replaced directly. Version 3 is first copied, and if that fails the
    // error goes back to writeFile, which leaves the file as it was.
    if (version && *version > 2) {
        const Result<QString> copy = keepNewerVersionCopy(path, *version);
        if (!copy.ok()) {
            qCCritical(lcMeetingStore).noquote()
                << LogEvent(QStringLiteral("meeting_file_save_refused"))
                       .add(QStringLiteral("reason"), QStringLiteral("newer_version_not_kept"))
                       .add(QStringLiteral("error"), copy.error().detail);
            return copy.error();
        }
        qCInfo(lcMeetingStore).noquote() << LogEvent(QStringLiteral("meeting_file_newer_version_kept"))
                                                .add(QStringLiteral("version"), *version)
                                                .addPrivate(QStringLiteral("path"), copy.value());
    }
    // Also reached after a copy was made, so later writes to this path do not copy it again.
    m_ownVersionFiles.insert(path);
    return {};
}

// ---- listing

Result<std::vector<QUuid>> MeetingStore::listMeetingFolders(const QString &folder) const
{
    // Read with readdir() so that a listing that fails (no descriptor left, an I/O error) is told
    // apart from an empty folder: callers prune folders and chats to what this returns.
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) {
        // Saved at once, because the calls that build the message may change errno.
        const int error = errno;
        // A folder that does not exist holds no meetings. This lets allMeetingIDs work before
        // anything was put in the trash.
        if (error == ENOENT)
            return std::vector<QUuid>();
        return fileError(QStringLiteral("file_unreadable"), folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error)));
    }
    std::vector<QUuid> result;
    int failure = 0;
    QString failedName;
    for (;;) {
        // readdir returns null both at the end and on an error, and leaves errno alone at the end.
        // Only a value cleared before each call tells the two apart.
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            failure = errno;
            break;
        }
        const QString name = QFile::decodeName(entry->d_name);
        const auto id = uuidFromName(name);
        // Also drops ".", ".." and files such as index.json, whose names are no UUID.
        if (!id)
            continue;
        // stat follows links, so a link to a directory counts as a meeting folder.
        struct stat st;
        if (::stat(QFile::encodeName(folder + QLatin1Char('/') + name).constData(), &st) != 0) {
            // Gone since the listing, or a link to nothing: not a meeting folder.
            if (errno == ENOENT)
                continue;
            // One entry that cannot be examined fails the whole listing, since leaving it out
            // would make an existing meeting look deleted.
            failure = errno;
            failedName = name;
            break;
        }
        if (S_ISDIR(st.st_mode))
            result.push_back(*id);
    }
    ::closedir(dir);
    // Uses the saved number, as closedir may have changed errno. The message names the entry if
    // stat failed and the folder if readdir did.
    if (failure != 0)
        return fileError(QStringLiteral("file_unreadable"),
                         (failedName.isEmpty() ? folder : folder + QLatin1Char('/') + failedName) + QStringLiteral(": ")
                             + QString::fromLocal8Bit(std::strerror(failure)));
    return result;
}

Result<QSet<QUuid>> MeetingStore::allMeetingIDs() const
{
    auto live = listMeetingFolders(m_root);
    if (!live)
        return live.error();
    // Either listing failing fails the whole call: a partial set would look complete to the
    // caller. An id found in both places appears once.
    auto trashed = listMeetingFolders(m_root + QLatin1Char('/') + kTrashFolder);
    if (!trashed)
        return trashed.error();
    QSet<QUuid> all(live->cbegin(), live->cend());
    for (const QUuid &id : *trashed)
        all.insert(id);
    return all;
}

// ---- the index

Result<MeetingStore::Index> MeetingStore::loadIndex()
{
    // Once adopted, the index in memory answers and the disk is not looked at again.
    if (m_index)
        return *m_index;
    if (Status created = createPrivateDirectory(m_root); !created)
        return created.error();
    auto folders = listMeetingFolders(m_root);
    // Must stop here: with an empty list in place of the error, the pruning below would drop every
    // entry.
    if (!folders)
        return folders.error();
    const QSet<QUuid> present(folders->cbegin(), folders->cend());

    Index map;
    bool changed = false;
    const QString indexPath = m_root + QLatin1Char('/') + kIndexFile;
    auto bytes = readBytes(indexPath);
    if (bytes) {
        // Tells an unusable file from an empty list: a valid file with no meetings gives an
        // engaged optional holding nothing, and is not moved aside.
        std::optional<std::vector<IndexEntry>> entries;
        if (auto value = decodeJson(*bytes); value && value->is_object()) {
            const Json *meetings = meetingjson::member(*value, "meetings");
            const Json *version = meetingjson::member(*value, "version");
            if (meetings && meetings->is_array() && version && meetingjson::exactInteger(*version)) {
                entries.emplace();
                for (const Json &e : *meetings) {
                    auto entry = IndexEntry::fromJson(e);
                    if (!entry) {
                        // All or nothing: one bad entry discards those already read, and their
                        // records are loaded again below.
                        entries.reset();
                        break;
                    }
                    entries->push_back(*entry);
                }
            }
        }
        if (entries) {
            for (const IndexEntry &entry : *entries)
                map.insert(entry.id, entry);
        } else {
            // The old file must be out of the way before writeIndex could replace it, so a refused
            // move ends the load.
            if (!moveAside(indexPath))
                return fileError(QStringLiteral("file_write_unknown"), QStringLiteral("index.json could not be moved aside"));
            changed = true;
        }
    } else if (!isMissingFile(bytes.error())) {
        // A missing index is no error: the map starts empty and is filled from the records.
        return bytes.error();
    }

    for (auto it = map.begin(); it != map.end();) {
        // The folders decide what exists, so an entry without one is dropped. erase returns the
        // next position, which is why only the other branch advances.
        if (!present.contains(it.key())) {
            it = map.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }

    // With no index file this is the lowest value, so no record can count as older than the index.
    const qint64 indexDate = modificationNanos(indexPath).value_or(std::numeric_limits<qint64>::min());
    bool adoptable = true;
    for (const QUuid &id : *folders) {
        const auto existing = map.constFind(id);
        bool trusted = existing != map.cend();
        // An entry is used unread only if it passes four tests: an app name comes with a bundle
        // ID, ready notes have a usable title, meeting.json is older than the index, and no
        // pending notes write exists. Equal times count as stale, since the record may have been
        // written last: with the index at 100, a record at 99 is accepted and one at 100 is read
        // again.
        if (trusted) {
            const IndexEntry &e = *existing;
            if (e.appName && !e.appBundleID)
                trusted = false;
            else if (e.notes == MeetingNotesState::Ready && !isUsableMeetingTitle(e.title))
                trusted = false;
            else if (modificationNanos(meetingFile(id, kMeetingFile)).value_or(std::numeric_limits<qint64>::min()) >= indexDate)
                trusted = false;
            else if (meetingstore::exists(meetingFile(id, kNotesWriteFile)))
                trusted = false;
        }
        if (trusted)
            continue;
        auto loaded = loadRecordRepairingTitle(id);
        if (!loaded) {
            // The meeting keeps its old entry in the returned map, if it had one, but the map is
            // not adopted, so the next call tries the record again.
            adoptable = false;
            continue;
        }
        if (loaded->second)
            adoptable = false;
        const IndexEntry entry = IndexEntry::fromRecord(loaded->first);
        const auto old = map.constFind(id);
        // An equal entry leaves `changed` alone, so reading a record again does not by itself
        // rewrite the index.
        if (old == map.cend() || !(*old == entry)) {
            map.insert(id, entry);
            changed = true;
        }
    }
    // Adopted only when each record that had to be read loaded and came back with its second value
    // false. Otherwise the caller gets this map, and the next call builds a new one. m_index is
    // set before writeIndex, which writes nothing without it.
    if (adoptable) {
        m_index = map;
        if (changed)
            writeIndex();
    }
    return map;
}

Status MeetingStore::writeRecord(const QUuid &id, const MeetingRecord &record)
{
    auto json = record.toJson();
    // A record that cannot be turned into JSON leaves both the old file and the index untouched.
    if (!json)
        return json.error();
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, QStringLiteral("meeting.json")), *json); !written)
        return written;
    // Comes after the record is on disk. If the process ends in between, meeting.json is not older
    // than the index, and loadIndex reads it again.
    updateIndex(id, IndexEntry::fromRecord(record));
    return {};
}

void MeetingStore::updateIndex(const QUuid &id, const std::optional<IndexEntry> &entry)
{
    // The result is ignored because m_index itself shows whether the load was adopted. An empty
    // `entry` means the meeting is to be removed.
    if (!m_index)
        (void)loadIndex();
    // Without an adopted index there is nothing to update. The change is not lost, since the next
    // loadIndex works from the folders and record dates.
    if (!m_index)
        return;
    if (entry)
        m_index->insert(id, *entry);
    else
        m_index->remove(id);
    writeIndex();
}

void MeetingStore::writeIndex()
{
    if (!m_index)
        return;
    // Pointers into m_index avoid copying the entries for the sort. They hold only while the index
    // is not modified, as is the case to the end of this function.
    std::vector<const IndexEntry *> entries;
    entries.reserve(size_t(m_index->size()));
    for (const IndexEntry &e : std::as_const(*m_index))
        entries.push_back(&e);
    // Newest meetings come first in the file.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const IndexEntry *a, const IndexEntry *b) { return a->startedAt > b->startedAt; });
    Json meetings = Json::array();
    for (const IndexEntry *e : entries)
        meetings.push_back(e->toJson());
    Json file = Json::object();
    file["version"] = 1;
    file["meetings"] = std::move(meetings);
    // A failure is logged and not returned, so writeRecord still succeeds: the record is saved,
    // and the index can be rebuilt from it.
    if (Status written = meetingjson::writeMeetingFile(m_root + QLatin1Char('/') + kIndexFile, file); !written)
        qCCritical(lcMeetingStore).noquote() << QStringLiteral("index.json not written: %1").arg(written.error().detail);
}

} // namespace qh
