/*
 * Turns the recordings folder into a list of recordings to recover or show as failed, deleting the
 * rest. scan() groups directory entries by ID, collects Facts for each group and asks decision()
 * for a verdict. The survivors then pass through overLimitIDs(), which trims them by count and
 * total size. decision() and overLimitIDs() touch no files, so the rules can be exercised without
 * a folder; only scan() and its helper deleteRecording() change the disk.
 */
#include "dictation/recovery/RecordingRecoveryPolicy.h"

#include "shell/AppLogging.h"
#include "dictation/recovery/RecordingFiles.h"
#include "core/RecordingArtifactJanitor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <sys/stat.h>

namespace qh {

namespace RecordingRecoveryPolicy {

QString rawValue(DeleteReason reason)
{
    switch (reason) {
    case DeleteReason::NoJournal: return QStringLiteral("no_journal");
    case DeleteReason::NoAudio: return QStringLiteral("no_audio");
    case DeleteReason::NotRecoverable: return QStringLiteral("not_recoverable");
    case DeleteReason::Expired: return QStringLiteral("expired");
    case DeleteReason::TooShort: return QStringLiteral("too_short");
    case DeleteReason::OverLimit: return QStringLiteral("over_limit");
    case DeleteReason::Cancelled: return QStringLiteral("cancelled");
    }
    return {};
}

// The first rule that matches wins, so the order sets the reported reason: a cancelled recording
// that is also too old gives Cancelled. Later rules rely on the journal and audio size checked
// first.
Decision decision(const Facts &facts, const QDateTime &now, const Limits &limits)
{
    if (!facts.journal)
        return Delete{DeleteReason::NoJournal};
    if (!facts.audioBytes)
        return Delete{DeleteReason::NoAudio};
    const RecordingJournal &journal = *facts.journal;
    // Unknown is refused along with Secret, so a recording whose privacy was never settled is not
    // kept.
    if (journal.privacy != RecordingPrivacy::Recoverable)
        return Delete{DeleteReason::NotRecoverable};
    if (journal.stage == RecordingStage::Cancelled)
        return Delete{DeleteReason::Cancelled};
    // Guards against a clock set back: created 10:05 with now 10:00 gives earlier = 10:00 and age
    // 0, not a negative age. Exactly `retention` seconds is still kept.
    const QDateTime earlier = std::min(now, journal.createdAt);
    const double age = double(earlier.msecsTo(now)) / 1000.0;
    if (age > limits.retention)
        return Delete{DeleteReason::Expired};
    if (*facts.audioBytes < limits.minimumAudioBytes)
        return Delete{DeleteReason::TooShort};
    if (journal.stage == RecordingStage::Failed)
        return KeepFailed{journal.failure.value_or(RecordingFailure::TranscriptionFailed)};
    // With the default limit of 2, counts 0 and 1 are recovered; at 2 the recording is kept as
    // Interrupted and not retried automatically.
    if (journal.automaticAttempts < limits.maximumAutomaticAttempts)
        return Recover{};
    return KeepFailed{RecordingFailure::Interrupted};
}

// Walks from newest to oldest and returns the IDs to drop. With a total limit of 300 and sizes
// 200, 150, 80, the second would reach 350 and is dropped, but the third makes 280 and stays,
// since dropped sizes are not added.
QSet<QUuid> overLimitIDs(const QList<Kept> &kept, qint64 maximumCount, qint64 maximumTotalBytes)
{
    QList<Kept> sorted = kept;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Kept &a, const Kept &b) { return a.createdAt > b.createdAt; });
    QSet<QUuid> over;
    qint64 total = 0;
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        const qint64 bytes = sorted[i].facts.audioBytes.value_or(0);
        // Counts positions, not kept entries: a recording dropped for its size still uses up one
        // of the `maximumCount` places.
        if (i >= maximumCount) {
            over.insert(sorted[i].facts.id);
        } else if (i == 0) {
            // The newest recording stays even if it alone exceeds the size limit.
            total += bytes;
        } else if (total + bytes > maximumTotalBytes) {
            over.insert(sorted[i].facts.id);
        } else {
            total += bytes;
        }
    }
    return over;
}

namespace {

struct Entry {
    QString path;
    bool regular = false;
    qint64 size = 0;
};

// One recording's files as listed, in whatever letter case they were named.
struct Files {
    QList<Entry> audio;
    QList<Entry> journals;
};

// Borrows the path parser by wrapping the bare name in a made-up folder and extension, so .wav and
// .json names follow the same UUID rule.
std::optional<QUuid> uuidOfName(const QString &base)
{
    static const QString probe = QStringLiteral("/x/");
    return recordingfiles::recordingID(probe + base + QStringLiteral(".wav"), QStringLiteral("/x"),
                                       QStringLiteral("wav"));
}

// Adds one to exactly one counter per recording, however many files it has. Audio goes first, and
// the journal is removed even if that fails; a file left alone by a partial deletion is judged
// NoJournal or NoAudio by the next scan.
void deleteRecording(const QString &directory, const QUuid &id, const Files &files, RecordingRecoveryScan &scan)
{
    bool failed = false;
    QStringList audio;
    for (const Entry &e : files.audio)
        audio << e.path;
    if (audio.isEmpty())
        audio << recordingfiles::canonicalPath(directory, id, QStringLiteral("wav"));
    for (const QString &path : audio) {
        if (RecordingArtifactJanitor::deleteArtifact(path, directory) == RecordingArtifactJanitor::Deletion::Failed)
            failed = true;
    }
    for (const Entry &journal : files.journals) {
        // A journal that has already vanished is no failure.
        if (QFileInfo::exists(journal.path) && !QFile::remove(journal.path)) {
            ++scan.failureCount;
            return;
        }
    }
    if (failed)
        ++scan.failureCount;
    else
        ++scan.deletedCount;
}

} // namespace

RecordingRecoveryScan scan(const QString &folder, const QDateTime &now, const Limits &limits)
{
    const QString directory = QDir::cleanPath(folder);
    const QByteArray encoded = QFile::encodeName(directory);
    struct stat folderStat;
    // A folder that does not exist yet means there are no recordings, not a failure. Other errors
    // fall through to opendir, which reports them.
    if (::lstat(encoded.constData(), &folderStat) != 0 && errno == ENOENT)
        return {};

    DIR *dir = ::opendir(encoded.constData());
    if (!dir) {
        qCCritical(lcApp).noquote() << QStringLiteral("Failed to scan the recordings folder: %1")
                                                .arg(QString::fromLocal8Bit(std::strerror(errno)));
        RecordingRecoveryScan failed;
        failed.failureCount = 1;
        return failed;
    }
    QHash<QUuid, Files> byID;
    QList<QUuid> order;
    while (dirent *ent = ::readdir(dir)) {
        const QString name = QFile::decodeName(ent->d_name);
        if (name.startsWith(QLatin1Char('.')))
            continue; // hidden, among them the atomic writer's temporary files
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot <= 0)
            continue;
        const QString extension = name.mid(dot + 1).toLower();
        if (extension != QLatin1String("wav") && extension != QLatin1String("json"))
            continue;
        const auto id = uuidOfName(name.left(dot));
        if (!id)
            continue;
        Entry entry;
        entry.path = directory + QLatin1Char('/') + name;
        struct stat st;
        if (::lstat(QFile::encodeName(entry.path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue; // links, folders and unreadable entries are left alone
        entry.regular = true;
        entry.size = st.st_size;
        // QHash has no stable order, so `order` remembers the IDs as they were first listed.
        if (!byID.contains(*id))
            order << *id;
        Files &files = byID[*id];
        (extension == QLatin1String("wav") ? files.audio : files.journals) << entry;
    }
    ::closedir(dir);

    RecordingRecoveryScan result;
    QHash<QUuid, RecoverableRecording> keptByID;
    QList<Kept> kept;
    for (const QUuid &id : std::as_const(order)) {
        const Files &files = byID[id];
        Facts facts;
        facts.id = id;
        if (!files.audio.isEmpty())
            facts.audioBytes = files.audio.first().size;
        for (const Entry &journalEntry : files.journals) {
            QFile file(journalEntry.path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            auto journal = RecordingJournal::decode(file.readAll());
            // A journal that names another ID is ignored; if no other fits, the recording counts
            // as having no journal and is deleted.
            if (journal && journal->id == id) {
                facts.journal = journal;
                break;
            }
        }
        const Decision decided = decision(facts, now, limits);
        if (std::holds_alternative<Delete>(decided)) {
            deleteRecording(directory, id, files, result);
            continue;
        }
        kept << Kept{facts, facts.journal->createdAt};
        // Any verdict but Delete implies that both audio and journal were found, so first() and
        // *facts.journal have values here.
        keptByID.insert(id, RecoverableRecording{files.audio.first().path, *facts.journal, decided});
    }
    // Runs after the single verdicts, so recordings already deleted take up neither places nor
    // bytes.
    const QSet<QUuid> over = overLimitIDs(kept, limits.maximumCount, limits.maximumTotalBytes);
    for (const QUuid &id : over) {
        keptByID.remove(id);
        deleteRecording(directory, id, byID[id], result);
    }
    // values() comes in hash order, hence the sort by creation date.
    result.recordings = keptByID.values();
    std::stable_sort(result.recordings.begin(), result.recordings.end(),
                     [](const RecoverableRecording &a, const RecoverableRecording &b) {
                         return a.journal.createdAt < b.journal.createdAt;
                     });
    if (result.deletedCount > 0 || !result.recordings.isEmpty())
        qCInfo(lcApp).noquote() << QStringLiteral("Recordings at launch: %1 kept, %2 deleted")
                                            .arg(result.recordings.size())
                                            .arg(result.deletedCount);
    return result;
}

} // namespace RecordingRecoveryPolicy

} // namespace qh
