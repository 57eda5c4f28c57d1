/*
 * Keeps meeting folders, their filings and the series rules in one JSON file, with the parsed copy
 * in m_file. Apart from removeAll(), an operation that changes something copies what currentFile()
 * returns, checks and changes that copy, and hands it to write(), which replaces m_file only once
 * the disk write has succeeded; a refused or failed change leaves nothing half done in memory. The
 * first currentFile() call also decides the two flags write() obeys: m_readOnly refuses changes,
 * m_keepBeforeWriting demands a copy of the old file first. Series rules file meetings through
 * seriesMatches(), singly or over a list of candidates.
 */
#include "meetings/library/MeetingFolderStore.h"

#include "core/Graphemes.h"
#include "core/AtomicFile.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "core/TextFolding.h"
#include "meetings/records/MeetingJson.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

namespace qh {

using meetingjson::Json;

namespace {

// Indexed by the number of the FolderError value, as is the message table in folderError(), so a
// new error needs the same position in the enum and in both tables. DuplicateName, for example, is
// 2 and gives folder_duplicate_name.
constexpr const char *kErrorCodes[] = {"folder_empty_name", "folder_name_too_long", "folder_duplicate_name", "folder_too_many",
                                       "folder_too_many_for_meeting", "folder_too_many_rules", "folder_read_only", "folder_not_found"};

// A member that is absent or is no array counts as 0 entries.
size_t arraySize(const Json &value, const char *key)
{
    const Json *member = meetingjson::member(value, key);
    return member && member->is_array() ? member->size() : 0;
}

// The records' reader leaves out what it cannot read; here anything left out means the file
// did not decode, so it is kept aside rather than saved over without it.
bool decodedWhole(const Json &value, const MeetingFoldersFile &file)
{
    // Only counts are compared: three folders in the JSON and two in the decoded file mean one was
    // lost, and the answer is false.
    if (arraySize(value, "folders") != file.folders.size() || arraySize(value, "seriesRules") != file.seriesRules.size())
        return false;
    const Json *memberships = meetingjson::member(value, "memberships");
    return !memberships || !memberships->is_object() || memberships->size() == size_t(file.memberships.size());
}

// Whether the records' reader keeps this one entry of the list under `key`.
bool readable(const char *key, const Json &entry)
{
    // Wraps the entry in a file that holds nothing else and runs the real reader on it, so this
    // test cannot drift from what the reader accepts.
    Json file = Json::object();
    file[key] = Json::array({entry});
    const auto read = MeetingFoldersFile::fromJson(file);
    return read && (std::string_view(key) == "folders" ? read->folders.size() : read->seriesRules.size()) == 1;
}

// The same test for one filing: it is put alone under its meeting's key, and both the meeting and
// its one filing must come out again.
bool readableFiling(const std::string &meeting, const Json &entry)
{
    Json file = Json::object();
    file["memberships"][meeting] = Json::array({entry});
    const auto read = MeetingFoldersFile::fromJson(file);
    return read && read->memberships.size() == 1 && read->memberships.first().size() == 1;
}

// The records' reader empties a whole list for one entry it cannot read; every folder and
// filing the user made would go with it. Only the unreadable entries are left out instead. A
// membership key that is not a meeting's UUID names nothing and goes too. Answers whether an
// entry that held something (a folder, a rule, a meeting's filings) was left out.
bool dropUnreadableEntries(Json &value)
{
    bool dropped = false;
    for (const char *key : {"folders", "seriesRules"}) {
        if (auto it = value.find(key); it != value.end() && it->is_array())
            for (auto entry = it->begin(); entry != it->end();) {
                if (readable(key, *entry)) {
                    ++entry;
                } else {
                    // erase() returns the iterator to the following entry, so the loop steps
                    // forward itself only when an entry is kept.
                    entry = it->erase(entry);
                    dropped = true;
                }
            }
    }
    auto memberships = value.find("memberships");
    if (memberships == value.end() || !memberships->is_object())
        return dropped;
    // Reading takes either case, so one meeting may be spelt twice: its filings are put together.
    QHash<QUuid, std::string> spelt;
    for (auto meeting = memberships->begin(); meeting != memberships->end();) {
        const auto id = json::toUuid(Json(meeting.key()));
        if (!id || !meeting->is_array()) {
            // A UUID key that holds no list counts as a loss. A key that is no UUID goes without
            // counting, so by itself it does not cause a copy of the file to be kept.
            dropped = dropped || id.has_value();
            meeting = memberships->erase(meeting);
            continue;
        }
        for (auto entry = meeting->begin(); entry != meeting->end();) {
            if (readableFiling(meeting.key(), *entry)) {
                ++entry;
            } else {
                entry = meeting->erase(entry);
                dropped = true;
            }
        }
        // The first spelling met keeps the joined list. Left apart, the two would be two JSON
        // members but one meeting once decoded, and decodedWhole() would reject the whole file.
        if (const auto first = spelt.constFind(*id); first != spelt.cend()) {
            Json &kept = (*memberships)[*first];
            for (const Json &entry : *meeting)
                kept.push_back(entry);
            meeting = memberships->erase(meeting);
            continue;
        }
        spelt.insert(*id, meeting.key());
        ++meeting;
    }
    return dropped;
}

// The pointer leads into file.folders, so it holds only until that vector grows or loses an
// element. Null means there is no such folder.
MeetingFolder *findFolder(MeetingFoldersFile &file, const QUuid &id)
{
    const auto it = std::find_if(file.folders.begin(), file.folders.end(), [&](const MeetingFolder &f) { return f.id == id; });
    return it == file.folders.end() ? nullptr : &*it;
}

bool hasMembership(const MeetingFoldersFile &file, const QUuid &meeting, const QUuid &folder)
{
    const auto it = file.memberships.constFind(meeting);
    return it != file.memberships.cend()
           && std::any_of(it->begin(), it->end(), [&](const MeetingFolderMembership &m) { return m.folderID == folder; });
}

qsizetype membershipCount(const MeetingFoldersFile &file, const QUuid &meeting)
{
    // constFind() leaves the map as it is, where operator[] would add an empty list for a meeting
    // that was never filed.
    const auto it = file.memberships.constFind(meeting);
    return it == file.memberships.cend() ? 0 : qsizetype(it->size());
}

void removeMemberships(MeetingFoldersFile &file, const QUuid &meeting, const QUuid &folder)
{
    const auto it = file.memberships.find(meeting);
    if (it == file.memberships.end())
        return;
    std::erase_if(*it, [&](const MeetingFolderMembership &m) { return m.folderID == folder; });
    // A meeting that loses its last filing loses its key too, so no empty list is saved for it.
    if (it->empty())
        file.memberships.erase(it);
}

} // namespace

QString folderNameKey(const QString &name)
{
    // Case and accents only: a name in full-width letters is another folder, and another title.
    return foldedCaseAndAccents(name.trimmed());
}

// The tests run from the strongest evidence to the weakest, and an earlier one can settle the
// answer. When `recurring` is unset only the identifiers can match; calendar and title are
// consulted only for a meeting known to recur.
bool seriesMatches(const MeetingSeriesKey &series, const MeetingSeriesKey &other, std::optional<bool> recurring)
{
    // True only for a flag that is set to false; an unset one goes on to the identifiers.
    if (recurring == false)
        return false;
    // Two external IDs decide alone: if they differ, an equal item ID or title no longer counts.
    if (series.externalID && other.externalID)
        return *series.externalID == *other.externalID;
    // An item ID can only confirm. A difference falls through to the calendar and title.
    if (series.itemID && other.itemID && *series.itemID == *other.itemID)
        return true;
    if (!recurring)
        return false;
    if (!series.calendarID || !other.calendarID || *series.calendarID != *other.calendarID)
        return false;
    if (!series.title || !other.title)
        return false;
    const QString a = folderNameKey(*series.title);
    const QString b = folderNameKey(*other.title);
    // Two blank titles fold to the same empty key, which must not join unrelated meetings.
    return !a.isEmpty() && !b.isEmpty() && a == b;
}

// The code is the same in any language, while the message is translated at the time of the call.
// The limits are written out in the messages, so changing one of the kMax constants means changing
// its text as well.
Error MeetingFolderStore::folderError(FolderError which)
{
    static const char *messages[] = {
        QT_TRANSLATE_NOOP("MeetingFolderStore", "Enter a folder name."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "Folder names can have up to 200 characters."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "A folder with this name already exists."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "You can have up to 500 folders."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "A meeting can be in up to 20 folders."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "You can sync up to 100 series."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "Folders were saved by a newer version and can’t be changed."),
        QT_TRANSLATE_NOOP("MeetingFolderStore", "The folder no longer exists."),
    };
    return Error{QString::fromLatin1(kErrorCodes[int(which)]), QCoreApplication::translate("MeetingFolderStore", messages[int(which)]), {}};
}

bool MeetingFolderStore::is(const Error &error, FolderError which)
{
    return error.code == QLatin1String(kErrorCodes[int(which)]);
}

// Nothing is read here; currentFile() loads the file at first use. The clock is held by reference
// and must outlive the store.
MeetingFolderStore::MeetingFolderStore(QString path, const Clock &clock)
    : SerialStore(QStringLiteral(".meetingFolders"))
    , m_path(std::move(path)), m_clock(clock)
{
}

MeetingFolderStore::~MeetingFolderStore()
{
    // Called here rather than left to the base class: by the time a base destructor runs, m_path,
    // m_file and the flags are already destroyed.
    finishOperations();
}

QDateTime MeetingFolderStore::now() const
{
    return m_clock.wallNow();
}

// Goes to the disk once and then answers from m_file, so a later change to the file from elsewhere
// is not noticed. The reference is to m_file itself, whose content write() and removeAll()
// replace; operations therefore work on a copy.
const MeetingFoldersFile &MeetingFolderStore::currentFile()
{
    if (m_file)
        return *m_file;
    // Set before the reading starts, so an early return below leaves an empty set of folders in
    // place and the file is not read again.
    m_file = MeetingFoldersFile{};
    QFile file(m_path);
    if (!file.exists())
        return *m_file;
    if (!file.open(QIODevice::ReadOnly)) {
        // A file that is there but cannot be read may hold every folder: never save over it.
        m_readOnly = true;
        return *m_file;
    }
    const QByteArray bytes = file.readAll();
    // readAll() returns whatever it got before a failure, so the error state has to be asked.
    // Otherwise a file cut short by a read error would be taken for a damaged one and moved aside.
    if (file.error() != QFileDevice::NoError) {
        m_readOnly = true;
        return *m_file;
    }
    file.close();
    auto value = json::decode(bytes);
    const bool dropped = value && value->is_object() && dropUnreadableEntries(*value);
    auto decoded = value ? MeetingFoldersFile::fromJson(*value) : Result<MeetingFoldersFile>(value.error());
    // `decoded` is tested first because *value and *decoded exist only after a successful decode.
    // On this path m_file stays the empty set assigned above.
    if (!decoded || !decodedWhole(*value, *decoded)) {
        // A file that could not be moved (a full disk) is copied aside before the first write.
        m_keepBeforeWriting = !moveUnreadableFileAside(m_path, now());
        return *m_file;
    }
    // Version 1 is the highest that is saved over. The folders of a higher one can still be looked
    // at through m_file, while write() refuses to change them.
    if (decoded->version > 1)
        m_readOnly = true;
    // The next change saves only what was read: what was left out is kept in a copy beside it,
    // and no change is saved over the file until that copy is made.
    else if (dropped)
        m_keepBeforeWriting = !keepUnreadableCopy(m_path, now());
    m_file = std::move(*decoded);
    return *m_file;
}

Status MeetingFolderStore::write(const MeetingFoldersFile &file)
{
    if (m_readOnly)
        return folderError(FolderError::ReadOnly);
    if (Status made = createPrivateDirectory(QFileInfo(m_path).absolutePath()); !made)
        return made;
    // If the copy fails the flag stays set and the next change tries again. Success clears it, so
    // one copy is made and not one for each save. A file that has vanished meanwhile needs none.
    if (m_keepBeforeWriting) {
        if (QFileInfo::exists(m_path) && !keepUnreadableCopy(m_path, now()))
            return Error{QStringLiteral("file_write"), QStringLiteral("The file could not be saved."),
                         QStringLiteral("folders.json could not be kept aside before the change")};
        m_keepBeforeWriting = false;
    }
    if (Status written = meetingjson::writeMeetingFile(m_path, file.toJson()); !written)
        return written;
    m_file = file;
    return {};
}

// Returns the trimmed name, which is what the callers store. `excluding` is the folder being
// renamed: without it, changing "budget" to "Budget" would collide with the folder's own present
// name.
Result<QString> MeetingFolderStore::validatedName(const QString &name, const std::vector<MeetingFolder> &folders,
                                                  const std::optional<QUuid> &excluding) const
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty())
        return folderError(FolderError::EmptyName);
    // Measured after trimming and in graphemes, not in QString's UTF-16 units: 200 pass, 201 are
    // refused.
    if (graphemes::count(trimmed) > kMaxNameLength)
        return folderError(FolderError::NameTooLong);
    const QString key = folderNameKey(trimmed);
    for (const MeetingFolder &folder : folders) {
        if (excluding && folder.id == *excluding)
            continue;
        if (folderNameKey(folder.name) == key)
            return folderError(FolderError::DuplicateName);
    }
    return trimmed;
}

Result<MeetingFolder> MeetingFolderStore::createFolder(const QString &name, const QString &details,
                                                       const FolderAppearance &appearance, const std::optional<QUuid> &meetingID)
{
    MeetingFoldersFile file = currentFile();
    if (qsizetype(file.folders.size()) >= kMaxFolders)
        return folderError(FolderError::TooManyFolders);
    auto validName = validatedName(name, file.folders, std::nullopt);
    if (!validName)
        return validName.error();
    MeetingFolder folder;
    folder.id = QUuid::createUuid();
    folder.name = *validName;
    // Unlike a name, details that are too long are cut at the limit without an error.
    folder.details = graphemes::prefix(details.trimmed(), kMaxDetailsLength);
    folder.icon = appearance.icon;
    folder.color = appearance.color;
    folder.createdAt = folder.updatedAt = now();
    file.folders.push_back(folder);
    if (meetingID) {
        const QDateTime at = now();
        // The new folder exists only in the local copy so far, so a meeting already in 20 folders
        // makes the whole call fail and no folder is created.
        if (membershipCount(file, *meetingID) >= kMaxFoldersPerMeeting)
            return folderError(FolderError::TooManyFoldersForMeeting);
        // The empty last member names no series rule, which tells this filing from one made by
        // fileMeeting() or backfill().
        file.memberships[*meetingID].push_back(MeetingFolderMembership{folder.id, at, {}});
    }
    if (Status saved = write(file); !saved)
        return saved.error();
    return folder;
}

Result<MeetingFolder> MeetingFolderStore::updateFolder(const QUuid &id, const QString &name, const QString &details,
                                                       const std::optional<FolderAppearance> &appearance)
{
    MeetingFoldersFile file = currentFile();
    MeetingFolder *folder = findFolder(file, id);
    if (!folder)
        return folderError(FolderError::NotFound);
    auto validName = validatedName(name, file.folders, id);
    if (!validName)
        return validName.error();
    folder->name = *validName;
    folder->details = graphemes::prefix(details.trimmed(), kMaxDetailsLength);
    // No appearance given means that the present icon and color stay.
    if (appearance) {
        folder->icon = appearance->icon;
        folder->color = appearance->color;
    }
    folder->updatedAt = now();
    const MeetingFolder changed = *folder;
    if (Status saved = write(file); !saved)
        return saved.error();
    return changed;
}

Result<MeetingFolder> MeetingFolderStore::setAppearance(const FolderAppearance &appearance, const QUuid &id)
{
    MeetingFoldersFile file = currentFile();
    MeetingFolder *folder = findFolder(file, id);
    if (!folder)
        return folderError(FolderError::NotFound);
    // Nothing to save: updatedAt stays as it is, and the call succeeds even on a read-only store.
    if (folder->appearance() == appearance)
        return *folder;
    folder->icon = appearance.icon;
    folder->color = appearance.color;
    folder->updatedAt = now();
    const MeetingFolder changed = *folder;
    if (Status saved = write(file); !saved)
        return saved.error();
    return changed;
}

Status MeetingFolderStore::deleteFolder(const QUuid &id)
{
    MeetingFoldersFile file = currentFile();
    if (!findFolder(file, id))
        return folderError(FolderError::NotFound);
    // Rules and filings refer to the folder by ID, so they go in the same save. A rule left behind
    // would go on filing meetings into a folder that is gone, since fileMeeting() does not look
    // the folder up.
    std::erase_if(file.folders, [&](const MeetingFolder &f) { return f.id == id; });
    std::erase_if(file.seriesRules, [&](const MeetingSeriesRule &r) { return r.folderID == id; });
    // keys() returns a list of its own, which lets removeMemberships() erase entries during the
    // loop.
    for (const QUuid &meeting : file.memberships.keys())
        removeMemberships(file, meeting, id);
    return write(file);
}

Status MeetingFolderStore::setMeeting(const QUuid &meeting, const QUuid &folder, bool isMember)
{
    MeetingFoldersFile file = currentFile();
    if (!findFolder(file, folder))
        return folderError(FolderError::NotFound);
    if (isMember) {
        // Filing a meeting again adds no second entry and is not measured against the limit, so it
        // works for a meeting already in 20 folders. The file is saved even when nothing changed.
        if (!hasMembership(file, meeting, folder)) {
            if (membershipCount(file, meeting) >= kMaxFoldersPerMeeting)
                return folderError(FolderError::TooManyFoldersForMeeting);
            file.memberships[meeting].push_back(MeetingFolderMembership{folder, now(), {}});
        }
    } else {
        removeMemberships(file, meeting, folder);
    }
    return write(file);
}

Result<MeetingSeriesRule> MeetingFolderStore::addSeriesRule(const QUuid &folderID, const MeetingSeriesKey &series)
{
    MeetingFoldersFile file = currentFile();
    if (!findFolder(file, folderID))
        return folderError(FolderError::NotFound);
    // The same series for the same folder gives back the existing rule, before the limit is looked
    // at and without a save.
    for (const MeetingSeriesRule &rule : file.seriesRules) {
        if (rule.folderID == folderID && rule.series == series)
            return rule;
    }
    if (qsizetype(file.seriesRules.size()) >= kMaxRules)
        return folderError(FolderError::TooManyRules);
    MeetingSeriesRule rule{QUuid::createUuid(), folderID, series, now(), std::nullopt};
    file.seriesRules.push_back(rule);
    if (Status saved = write(file); !saved)
        return saved.error();
    return rule;
}

Status MeetingFolderStore::removeSeriesRule(const QUuid &ruleID)
{
    MeetingFoldersFile file = currentFile();
    // Meetings the rule has filed stay in the folder: their filings only lose the reference to it.
    // An ID that matches no rule is no error, and the file is saved all the same.
    std::erase_if(file.seriesRules, [&](const MeetingSeriesRule &r) { return r.id == ruleID; });
    for (auto &list : file.memberships) {
        for (auto &membership : list) {
            if (membership.via.seriesRule == ruleID)
                membership.via.seriesRule.reset();
        }
    }
    return write(file);
}

Result<std::vector<QUuid>> MeetingFolderStore::fileMeeting(const MeetingSeriesCandidate &candidate)
{
    MeetingFoldersFile file = currentFile();
    std::vector<QUuid> added;
    for (const MeetingSeriesRule &rule : file.seriesRules) {
        if (!seriesMatches(rule.series, candidate.key, candidate.recurring))
            continue;
        // Tested against the copy as it grows, so two rules for one folder file the meeting once.
        // A meeting in 19 folders that matches rules for three others gets the first; the other
        // two are passed over without an error.
        if (hasMembership(file, candidate.id, rule.folderID) || membershipCount(file, candidate.id) >= kMaxFoldersPerMeeting)
            continue;
        file.memberships[candidate.id].push_back(MeetingFolderMembership{rule.folderID, now(), {rule.id}});
        added.push_back(rule.folderID);
    }
    // With nothing filed there is no save, so even a read-only store answers with an empty list.
    if (added.empty())
        return added;
    if (Status saved = write(file); !saved)
        return saved.error();
    return added;
}

Result<std::pair<int, bool>> MeetingFolderStore::backfill(const QUuid &ruleID, const std::vector<MeetingSeriesCandidate> &candidates,
                                                          int limit)
{
    MeetingFoldersFile file = currentFile();
    // The iterator leads into the local copy, so the backfilledAt set through it further down is
    // part of what is saved.
    const auto rule = std::find_if(file.seriesRules.begin(), file.seriesRules.end(), [&](const auto &r) { return r.id == ruleID; });
    if (rule == file.seriesRules.end())
        return folderError(FolderError::NotFound);
    std::vector<const MeetingSeriesCandidate *> matching;
    for (const auto &candidate : candidates) {
        if (seriesMatches(rule->series, candidate.key, candidate.recurring))
            matching.push_back(&candidate);
    }
    // Newest first, so a limit leaves out the oldest meetings. Equal start times keep the caller's
    // order.
    std::stable_sort(matching.begin(), matching.end(), [](const auto *a, const auto *b) { return a->startedAt > b->startedAt; });
    int added = 0;
    // The limit counts meetings looked at, not meetings filed. With 12 matches, a limit of 10 and
    // 3 of those 10 already in the folder, 7 are added and the answer is (7, true), true because 2
    // were left over. A negative limit works as 0.
    for (size_t i = 0; i < matching.size() && i < size_t(std::max(0, limit)); ++i) {
        const QUuid &meeting = matching[i]->id;
        if (hasMembership(file, meeting, rule->folderID) || membershipCount(file, meeting) >= kMaxFoldersPerMeeting)
            continue;
        file.memberships[meeting].push_back(MeetingFolderMembership{rule->folderID, now(), {rule->id}});
        ++added;
    }
    rule->backfilledAt = now();
    if (Status saved = write(file); !saved)
        return saved.error();
    return std::make_pair(added, size_t(std::max(0, limit)) < matching.size());
}

// An empty set clears all filings. Folders and series rules stay in any case.
Status MeetingFolderStore::pruneMemberships(const QSet<QUuid> &keeping)
{
    MeetingFoldersFile file = currentFile();
    // Keys that were not UUID texts were dropped when the file was read.
    bool removed = false;
    for (const QUuid &meeting : file.memberships.keys()) {
        if (!keeping.contains(meeting)) {
            file.memberships.remove(meeting);
            removed = true;
        }
    }
    if (!removed)
        return {};
    return write(file);
}

Status MeetingFolderStore::removeAll()
{
    // The read-only flag is only known once the file was read.
    currentFile();
    if (m_readOnly)
        return folderError(FolderError::ReadOnly);
    QFile::remove(m_path);
    // An empty set rather than an empty optional: the next currentFile() answers from memory and
    // does not go to the disk.
    m_file = MeetingFoldersFile{};
    m_keepBeforeWriting = false;
    return {};
}

} // namespace qh
