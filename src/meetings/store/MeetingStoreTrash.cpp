/*
 * Takes meetings out of the library, by way of the trash or for good, and drops recordings whose
 * time is up. A trashed meeting is its folder renamed to its id inside the trash folder, so
 * undoing is a rename back. The times in m_trashedAt last for this run and are weighed against the
 * folders' own dates when the trash is purged. The disk is changed first and the index after it;
 * where a failure leaves the two possibly apart, the index is usually dropped.
 */
#include "meetings/store/MeetingStore.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "meetings/store/MeetingStoreFiles.h"
#include "meetings/store/MeetingStoreLogging.h"

#include <QDir>

namespace qh {

using meetingjson::Json;
using namespace meetingstore;

Status MeetingStore::moveToTrash(const QUuid &id)
{
    const QString folder = meetingFolder(id);
    if (!isDirectory(folder))
        return storeError(StoreError::NotFound);
    const QString trash = m_root + QLatin1Char('/') + kTrashFolder;
    if (Status created = createPrivateDirectory(trash); !created)
        return created;
    // An earlier trashed folder of the same id is cleared away first, so that the rename finds the
    // name free.
    const QString target = trash + QLatin1Char('/') + json::uuidText(id);
    (void)removeRecursively(target);
    // The rename decides the outcome. Once it is done the call succeeds, even if removing the
    // evidence file or setting the date fails.
    if (Status moved = renamePath(folder, target); !moved)
        return moved;
    (void)meetingstore::removeFile(target + QLatin1Char('/') + kEvidenceFile);
    // The purge ages trashed folders by this stamp. It is remembered for this run as well, so
    // that a failed stamp cannot let the purge take the folder by its older date while the
    // user may still undo.
    const QDateTime trashedAt = now();
    m_trashedAt.insert(id, trashedAt);
    if (!m_ports.setModificationDate(target, trashedAt))
        qCWarning(lcMeetingStore).noquote() << LogEvent(QStringLiteral("trash_date_not_set")).addPrivate(QStringLiteral("meeting"), json::uuidText(id));
    updateIndex(id, std::nullopt);
    return {};
}

Status MeetingStore::restoreFromTrash(const QUuid &id)
{
    const QString trashed = m_root + QLatin1Char('/') + kTrashFolder + QLatin1Char('/') + json::uuidText(id);
    if (!isDirectory(trashed))
        return storeError(StoreError::NotFound);
    if (Status moved = renamePath(trashed, meetingFolder(id)); !moved)
        return moved;
    m_trashedAt.remove(id);
    // Can only follow the rename, since record looks in the meeting's normal folder.
    auto r = record(id);
    if (!r) {
        // The folder stays restored although its record cannot be loaded. With no entry to put in,
        // the index is dropped.
        m_index.reset();
        return r.error();
    }
    // Needed although record was just called, because record refreshes only entries the index
    // already holds.
    updateIndex(id, IndexEntry::fromRecord(*r));
    return {};
}

void MeetingStore::remove(const QUuid &id)
{
    (void)removeRecursively(meetingFolder(id));
    (void)removeRecursively(m_root + QLatin1Char('/') + kTrashFolder + QLatin1Char('/') + json::uuidText(id));
    m_trashedAt.remove(id);
    // Both memories of the id go with the folders, so no old mark applies if the id turns up
    // again.
    m_readOnly.remove(id);
    (void)loadIndex();
    // The index can still be absent after the attempt to load it.
    if (m_index)
        m_index->remove(id);
    writeIndex();
}

void MeetingStore::purgeTrash(double olderThanSeconds)
{
    const QString trash = m_root + QLatin1Char('/') + kTrashFolder;
    const QDateTime current = now();
    // Hidden and system items are listed too, so the purge also takes things that are not meeting
    // folders.
    const QFileInfoList items = QDir(trash).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                                          QDir::NoSort);
    for (const QFileInfo &item : items) {
        const auto mtime = modificationNanos(item.absoluteFilePath());
        // Ages are in seconds. With the clock past the reference date, an item without a readable
        // date comes out older than 63114076800 seconds, so it goes under any lower limit unless a
        // stamp from this run makes it younger.
        double age = mtime ? double(current.toMSecsSinceEpoch()) / 1000.0 - double(*mtime) / 1e9
                           : double(current.toMSecsSinceEpoch()) / 1000.0 - json::referenceDateUnixSeconds + 63114076800.0;
        const auto id = json::toUuid(Json(item.fileName().toStdString()));
        if (id) {
            // The smaller age counts. A folder dated 40 days back but trashed two minutes ago has
            // min(3456000, 120) = 120 seconds and stays under a limit of 2592000.
            if (const auto stamped = m_trashedAt.constFind(*id); stamped != m_trashedAt.cend())
                age = std::min(age, double(stamped->msecsTo(current)) / 1000.0);
        }
        if (age < olderThanSeconds)
            continue;
        (void)removeRecursively(item.absoluteFilePath());
        if (id)
            m_trashedAt.remove(*id);
    }
}

// Stops at the first folder that cannot be removed. Those before it are gone by then, so the index
// is dropped on each failing path.
Status MeetingStore::deleteAllMeetings()
{
    auto folders = listMeetingFolders(m_root);
    if (!folders) {
        m_index.reset();
        return folders.error();
    }
    for (const QUuid &id : *folders) {
        if (Status removed = removeRecursively(meetingFolder(id)); !removed) {
            m_index.reset();
            return removed;
        }
    }
    // A missing trash folder is no failure, as there is nothing in it to delete.
    if (Status removed = removeRecursively(m_root + QLatin1Char('/') + kTrashFolder);
        !removed && !isMissingFile(removed.error())) {
        m_index.reset();
        return removed;
    }
    m_trashedAt.clear();
    // An empty index, unlike a reset one, counts as loaded and says that there are no meetings.
    m_index = Index();
    m_readOnly.clear();
    writeIndex();
    return {};
}

Result<MeetingRecord> MeetingStore::deleteAudio(const QUuid &id)
{
    // The audio goes first, whatever the record allows: asked to delete it, or past its keeping
    // time, the recording leaves the disk even from a meeting this release may not rewrite
    // (its record then still says "compressed"; readers look for the file itself).
    (void)meetingstore::removeFile(meetingFile(id, kAudioFile));
    auto r = record(id);
    if (!r)
        return r.error();
    // The caller gets an error here although the audio file may be gone, so deleteExpiredAudio
    // does not list such a meeting.
    if (m_readOnly.contains(id))
        return storeError(StoreError::ReadOnly);
    MeetingRecord changed = *r;
    changed.audio = MeetingAudioState::Deleted;
    changed.audioExpiresAt.reset();
    auto json = changed.toJson();
    if (!json)
        return json.error();
    if (Status written = meetingjson::writeMeetingFile(meetingFile(id, kMeetingFile), *json); !written)
        return written.error();
    updateIndex(id, IndexEntry::fromRecord(changed));
    return changed;
}

// One reading of the clock serves all meetings. The result is also empty when the folders cannot
// be listed, so it does not tell that apart from nothing having expired.
std::vector<QUuid> MeetingStore::deleteExpiredAudio()
{
    const QDateTime current = now();
    std::vector<QUuid> deleted;
    auto folders = listMeetingFolders(m_root);
    if (!folders)
        return deleted;
    for (const QUuid &id : *folders) {
        if (deleteAudioIfExpired(id, current))
            deleted.push_back(id);
    }
    return deleted;
}

bool MeetingStore::deleteAudioIfExpired(const QUuid &id, const QDateTime &current)
{
    auto r = record(id);
    if (!r)
        return false;
    // Audio without an expiry date is kept, and one expiring exactly now is deleted. A record then
    // marked Deleted is passed over by later sweeps.
    if (r->audio == MeetingAudioState::Compressed && r->audioExpiresAt && *r->audioExpiresAt <= current)
        return deleteAudio(id).ok();
    return false;
}

} // namespace qh
