#include "speech/models/MeetingModelStore.h"

#include "core/BackgroundPool.h"
#include "speech/models/ModelStoreLogging.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Cancellation.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStorageInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <atomic>
#include <set>

namespace qh {

namespace {

std::optional<QString> fileSha256Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (;;) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty())
            break;
        hash.addData(chunk);
    }
    return QString::fromLatin1(hash.result().toHex());
}

// The Cache Directory Tagging convention: the signature line must open the file.
const QByteArray kCacheDirectoryTag = QByteArrayLiteral(
    "Signature: 8a477f597d28d172789f06886806bc55\n"
    "# This folder holds Quillhaven's meeting models, downloaded again when missing.\n");

int64_t sizeOf(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : -1;
}

std::optional<QByteArray> readResumeData(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

int64_t readResumeOffset(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool ok = false;
    const qlonglong value = QString::fromUtf8(file.readAll()).toLongLong(&ok);
    return ok && value >= 0 ? value : 0;
}

// Lambdas are made here, outside the coroutines: GCC 12 destroys a closure temporary of a
// coroutine twice across a suspension.
QFuture<std::optional<QString>> hashLater(const QString &path)
{
    return QtConcurrent::run(&backgroundPool(), [path] { return fileSha256Hex(path); });
}

// Reports nothing once `live` has gone: a transfer may still report while it is cancelled.
std::function<void(int64_t)> byteReporter(const MeetingModelStore::ProgressFn &progress, std::weak_ptr<const bool> live,
                                          int64_t base, int64_t total)
{
    return [progress, live, base, total](int64_t b) {
        if (progress && !live.expired())
            progress({base + b, total});
    };
}

ModelDownloading::Progress fileProgress(std::shared_ptr<std::atomic<int64_t>> latest, std::function<void(int64_t)> onBytes,
                                        int64_t size, int64_t offset)
{
    return [latest, onBytes, size, offset](int64_t completed, int64_t total) {
        const auto fraction = downloadFraction(completed, total, offset, size);
        if (!fraction)
            return;
        const auto bytes = int64_t(double(size) * *fraction);
        latest->store(bytes);
        onBytes(bytes);
    };
}

} // namespace

namespace {

// One pack of a job: where it is staged and where it goes once every file is verified.
struct PackJob {
    QString key; // the pack's name, which also names its staging folder
    MeetingModelManifest::Pack pack;
    QString staging;
    QString target;
    std::optional<MeetingPackName> meetingPack; // none: a pack of another feature
};

} // namespace

struct MeetingModelStore::Private {
    QString root;
    std::optional<MeetingModelManifest> manifest;
    ModelDownloading *downloader = nullptr;
    Capacity capacity;
    Clock *clock = nullptr;
    std::optional<QFuture<std::shared_ptr<Outcome>>> running;
    std::shared_ptr<ModelDownloadControl> control;
    bool isCancelled = false;
    // Between a dropped transfer and its next attempt there is no transfer to pause: what the
    // dropped one kept, for a pause at quit to write beside the file.
    struct Waiting {
        QString dataPath;
        QString offsetPath;
        QByteArray data;
        int64_t offset = 0;
    };
    std::optional<Waiting> waiting;
    // A wake ended the transfer: the next attempt starts at once and counts as none.
    bool woke = false;
    // The wait before the next attempt, which a wake ends.
    std::shared_ptr<CancellationSource> retryWait;
    // Held while the store is there. Once it has gone, the job, resumed by what it waited for,
    // touches nothing of its caller's (the downloader, the clock, the capacity and progress
    // functions may be gone too) and ends as cancelled; its progress reports check it as well.
    std::shared_ptr<const bool> storeLive = std::make_shared<const bool>(true);
    bool isAbandoned() const { return !storeLive; }

    static Outcome abandoned() { return MeetingInstallError{MeetingInstallError::Kind::Cancelled, {}, 0}; }

    QString requestMarker() const { return QDir(root).filePath(QStringLiteral(".download-requested")); }
    void markRequested() const
    {
        QDir().mkpath(root);
        QFile marker(requestMarker());
        if (marker.open(QIODevice::WriteOnly))
            marker.close();
    }
    void clearRequested() const { QFile::remove(requestMarker()); }
    void removeStaging() const
    {
        QDir(QDir(root).filePath(QStringLiteral(".staging-transcription"))).removeRecursively();
        QDir(QDir(root).filePath(QStringLiteral(".staging-voices"))).removeRecursively();
    }

    Outcome placePack(const PackJob &job)
    {
        const QByteArray revision = job.pack.revision.toUtf8();
        if (auto s = writeFileAtomically(revision, QDir(job.staging).filePath(QStringLiteral(".quillhaven-pack"))); !s.ok())
            return MeetingInstallError{MeetingInstallError::Kind::FileSystem, s.error().detail, 0};
        if (job.meetingPack == MeetingPackName::Voices) {
            if (auto s = writeFileAtomically(revision, QDir(job.staging).filePath(QString::fromLatin1(kDiarizerRevisionMarker))); !s.ok())
                return MeetingInstallError{MeetingInstallError::Kind::FileSystem, s.error().detail, 0};
        }
        const QString parent = QFileInfo(job.target).absolutePath();
        if (!QDir().mkpath(parent))
            return MeetingInstallError{MeetingInstallError::Kind::FileSystem, parent, 0};
        QDir(job.target).removeRecursively();
        if (!QDir().rename(job.staging, job.target))
            return MeetingInstallError{MeetingInstallError::Kind::FileSystem, job.target, 0};
        QDir().rmdir(QDir(root).filePath(QStringLiteral(".staging-") + job.key));
        // Over a gigabyte that the next install fetches again: backup tools that honour the
        // cache-directory tag (tar, Borg, restic among them) leave the pack's folder out. A
        // failure only costs backup space.
        if (job.meetingPack) {
            (void)writeFileAtomically(kCacheDirectoryTag, QDir(parent).filePath(QStringLiteral("CACHEDIR.TAG")));
            qCInfo(lcModelStore, "Meeting model pack %s installed", qUtf8Printable(job.key));
        } else {
            qCInfo(lcModelStore, "Model pack %s installed", qUtf8Printable(job.key));
        }
        return {};
    }

    struct PreScan {
        int64_t total = 0;
        int64_t done = 0;
        std::set<QString> verified;
    };

    // Sizes and digests of what is already staged; runs on the thread pool.
    static PreScan preScan(const QList<PackJob> &entries)
    {
        PreScan scan;
        for (qsizetype e = 0; e < entries.size(); ++e) {
            for (const auto &file : entries[e].pack.files) {
                scan.total += file.size;
                const QString path = QDir(entries[e].staging).filePath(file.path);
                if (sizeOf(path) != file.size)
                    continue;
                const auto digest = fileSha256Hex(path);
                if (digest && *digest == file.sha256) {
                    scan.done += file.size;
                    scan.verified.insert(entries[e].key + QLatin1Char('/') + file.path);
                }
            }
        }
        return scan;
    }

    static QFuture<PreScan> startPreScan(const QList<PackJob> &entries)
    {
        return QtConcurrent::run(&backgroundPool(), [entries] { return preScan(entries); });
    }

    // The whole job in one flat coroutine whose locals all live at function scope: GCC 12
    // destroys loop-scoped locals and nested coroutine frames of such loops incorrectly.
    QCoro::Task<Outcome> runInstall(QList<PackJob> entries, ProgressFn progress)
    {
        markRequested();
        QFuture<PreScan> scanning = startPreScan(entries);
        const PreScan scan = co_await scanning;
        if (isAbandoned())
            co_return abandoned();
        const int64_t total = scan.total;
        int64_t done = scan.done;
        if (capacity) {
            if (const auto free = capacity(root)) {
                const int64_t needed = (total - done) + kHeadroomBytes;
                if (*free < needed)
                    co_return MeetingInstallError{MeetingInstallError::Kind::NotEnoughSpace, {}, needed};
            }
        }
        if (progress)
            progress({done, total});

        QString destination, dataPath, offsetPath;
        MeetingModelManifest::File file;
        std::optional<QByteArray> resumeData, pausedData;
        int64_t offset = 0;
        int attempts = 0;
        std::shared_ptr<ModelDownloadControl> attemptControl;
        std::shared_ptr<std::atomic<int64_t>> latest;
        ModelDownloading::Progress onProgress;
        std::optional<Result<ModelDownloadResponse, ModelDownloadError>> transferred;
        ModelDownloadRequest request;
        ModelDownloadError error;
        QFuture<std::optional<QString>> hashing;
        std::optional<QString> digest;
        Outcome placed;
        bool wakeEnded = false;
        for (qsizetype e = 0; e < entries.size(); ++e) {
            if (!QDir().mkpath(entries[e].staging))
                co_return MeetingInstallError{MeetingInstallError::Kind::FileSystem, entries[e].staging, 0};
            for (qsizetype f = 0; f < entries[e].pack.files.size(); ++f) {
                file = entries[e].pack.files[f];
                if (scan.verified.count(entries[e].key + QLatin1Char('/') + file.path))
                    continue;
                destination = QDir(entries[e].staging).filePath(file.path);
                if (!QDir().mkpath(QFileInfo(destination).absolutePath()))
                    co_return MeetingInstallError{MeetingInstallError::Kind::FileSystem, destination, 0};

                // One file: resume files, then up to four attempts.
                dataPath = destination + QStringLiteral(".resumedata");
                offsetPath = destination + QStringLiteral(".resumeoffset");
                resumeData = readResumeData(dataPath);
                offset = resumeData ? readResumeOffset(offsetPath) : 0;
                attempts = 0;
                for (;;) {
                    ++attempts;
                    if (isCancelled)
                        co_return MeetingInstallError{MeetingInstallError::Kind::Cancelled, {}, 0};
                    attemptControl = std::make_shared<ModelDownloadControl>();
                    control = attemptControl;
                    latest = std::make_shared<std::atomic<int64_t>>(offset);
                    onProgress = fileProgress(latest, byteReporter(progress, storeLive, done, total), file.size, offset);
                    // A named request: GCC 12 passes a temporary to a coroutine's by-value
                    // parameter without a proper copy.
                    request = ModelDownloadRequest{file.url, destination, resumeData};
                    woke = false;
                    transferred = co_await downloader->transfer(request, attemptControl, onProgress);
                    control.reset();
                    if (isAbandoned())
                        co_return abandoned();
                    wakeEnded = std::exchange(woke, false);
                    if (transferred->ok()) {
                        QFile::remove(dataPath);
                        QFile::remove(offsetPath);
                        break;
                    }
                    error = transferred->error();
                    // Offline from the start too: a network that is back a few seconds later (after
                    // a wake, say) still fetches the pack; a failure for good keeps its offline cause.
                    if (error.kind == ModelDownloadError::Kind::Transient && (wakeEnded || attempts <= 3) && !isCancelled) {
                        resumeData = error.resumeData;
                        offset = resumeData ? latest->load() : 0;
                        if (wakeEnded) {
                            // The sleep took the connection: no wait, and no attempt counted.
                            qCInfo(lcModelStore, "The computer woke during a model transfer; trying again at once");
                            --attempts;
                            continue;
                        }
                        qCInfo(lcModelStore, "Meeting model transfer dropped; trying again (%d)", attempts);
                        if (resumeData)
                            waiting = Waiting{dataPath, offsetPath, *resumeData, offset};
                        retryWait = std::make_shared<CancellationSource>();
                        co_await (clock ? *clock : SystemClock::monotonic()).sleep(std::chrono::seconds(attempts), retryWait->token());
                        retryWait.reset();
                        waiting.reset();
                        if (isAbandoned())
                            co_return abandoned();
                        continue;
                    }
                    if (error.kind == ModelDownloadError::Kind::Paused) {
                        pausedData = co_await attemptControl->pause();
                        if (pausedData) {
                            (void)writeFileAtomically(*pausedData, dataPath);
                            (void)writeFileAtomically(
                                QByteArray::number(qlonglong(offset + attemptControl->bytesReceivedAtPause())), offsetPath);
                        }
                        co_return MeetingInstallError{MeetingInstallError::Kind::Paused, {}, 0};
                    }
                    if (error.kind == ModelDownloadError::Kind::ResumeFailed && attempts <= 3 && !isCancelled) {
                        QFile::remove(dataPath);
                        QFile::remove(offsetPath);
                        resumeData.reset();
                        offset = 0;
                        continue;
                    }
                    if (isCancelled || error.kind == ModelDownloadError::Kind::Cancelled)
                        co_return MeetingInstallError{MeetingInstallError::Kind::Cancelled, {}, 0};
                    qCCritical(lcModelStore, "Model download failed: %s",
                               qUtf8Printable(error.message.isEmpty() ? QStringLiteral("kind %1").arg(int(error.kind)) : error.message));
                    // A connection that gave out for good still leaves what arrived: the next
                    // attempt goes on from there.
                    if (error.kind == ModelDownloadError::Kind::Transient && error.resumeData) {
                        (void)writeFileAtomically(*error.resumeData, dataPath);
                        (void)writeFileAtomically(QByteArray::number(qlonglong(latest->load())), offsetPath);
                    }
                    co_return MeetingInstallError{MeetingInstallError::Kind::DownloadFailed, {}, 0, error.cause};
                }

                if (sizeOf(destination) != file.size) {
                    QFile::remove(destination);
                    co_return MeetingInstallError{MeetingInstallError::Kind::SizeMismatch, file.path, 0};
                }
                hashing = hashLater(destination);
                digest = co_await hashing;
                if (isAbandoned())
                    co_return abandoned();
                // A Cancel pressed during the check wins over what it found: the last file's
                // check would otherwise place the pack.
                if (isCancelled)
                    co_return MeetingInstallError{MeetingInstallError::Kind::Cancelled, {}, 0};
                if (!digest || *digest != file.sha256) {
                    QFile::remove(destination);
                    co_return MeetingInstallError{MeetingInstallError::Kind::HashMismatch, file.path, 0};
                }
                done += file.size;
                if (progress)
                    progress({done, total});
            }
            placed = placePack(entries[e]);
            if (!placed.ok())
                co_return placed;
        }
        clearRequested();
        co_return Outcome();
    }

    // Holds its share of the state until the job has ended.
    static QCoro::Task<void> runJob(std::shared_ptr<Private> d, QList<PackJob> entries,
                                    ProgressFn progress, std::shared_ptr<QPromise<std::shared_ptr<Outcome>>> promise)
    {
        Outcome outcome = co_await d->runInstall(std::move(entries), std::move(progress));
        d->running.reset();
        promise->addResult(std::make_shared<Outcome>(std::move(outcome)));
        promise->finish();
    }

    // Where installPack() stages a pack of that name.
    QString packStaging(const QString &key) const
    {
        return QDir(QDir(root).filePath(QStringLiteral(".staging-") + key)).filePath(key);
    }

    // Runs a job, which pause(), cancel() and callers that join wait for.
    static QCoro::Task<Outcome> start(std::shared_ptr<Private> d, QList<PackJob> entries, ProgressFn progress);
    // Cancels the running job, if any, and waits for it to end.
    static QCoro::Task<void> stopJob(std::shared_ptr<Private> d);
};

MeetingModelStore::MeetingModelStore(QString root, std::optional<MeetingModelManifest> manifest, ModelDownloading *downloader,
                                     Capacity availableCapacity, Clock *clock)
    : d(std::make_shared<Private>())
{
    d->root = std::move(root);
    d->manifest = std::move(manifest);
    d->downloader = downloader;
    d->capacity = availableCapacity ? std::move(availableCapacity) : Capacity(&MeetingModelStore::volumeAvailableCapacity);
    d->clock = clock;
}

MeetingModelStore::~MeetingModelStore()
{
    d->isCancelled = true;
    d->storeLive.reset();
    if (d->control)
        d->control->cancel();
}

std::optional<int64_t> MeetingModelStore::volumeAvailableCapacity(const QString &folder)
{
    QString path = QDir::cleanPath(QDir(folder).absolutePath());
    while (!QFileInfo::exists(path) && path.count(QLatin1Char('/')) >= 2)
        path = QFileInfo(path).absolutePath();
    const QStorageInfo storage(path);
    if (!storage.isValid() || !storage.isReady())
        return std::nullopt;
    return storage.bytesAvailable();
}

const QString &MeetingModelStore::root() const { return d->root; }

QString MeetingModelStore::installedDirectory(MeetingPackName pack) const
{
    return QDir(QDir(d->root).filePath(meetingPackRawValue(pack))).filePath(meetingPackFolderName(pack));
}

QString MeetingModelStore::stagingDirectory(MeetingPackName pack) const
{
    return QDir(QDir(d->root).filePath(QStringLiteral(".staging-") + meetingPackRawValue(pack))).filePath(meetingPackFolderName(pack));
}

bool MeetingModelStore::isInstalled(MeetingPackName pack) const
{
    if (!d->manifest)
        return false;
    const auto entry = d->manifest->pack(meetingPackRawValue(pack));
    if (!entry)
        return false;
    const QString folder = installedDirectory(pack);
    QFile marker(QDir(folder).filePath(QStringLiteral(".quillhaven-pack")));
    if (!marker.open(QIODevice::ReadOnly) || QString::fromUtf8(marker.readAll()).trimmed() != entry->revision)
        return false;
    for (const auto &file : entry->files) {
        if (sizeOf(QDir(folder).filePath(file.path)) != file.size)
            return false;
    }
    return true;
}

int64_t MeetingModelStore::remainingBytes(const QList<MeetingPackName> &packs) const
{
    int64_t sum = 0;
    for (const MeetingPackName pack : packs) {
        if (isInstalled(pack) || !d->manifest)
            continue;
        const auto entry = d->manifest->pack(meetingPackRawValue(pack));
        if (!entry)
            continue;
        for (const auto &file : entry->files) {
            if (sizeOf(QDir(stagingDirectory(pack)).filePath(file.path)) != file.size)
                sum += file.size;
        }
    }
    return sum;
}

QCoro::Task<MeetingModelStore::Outcome> MeetingModelStore::install(QList<MeetingPackName> packs, ProgressFn progress)
{
    if (d->running) {
        QFuture<std::shared_ptr<Outcome>> joined = *d->running;
        const auto outcome = co_await joined;
        co_return Outcome(*outcome); // shared with the caller that started it: a copy
    }
    QList<PackJob> entries;
    for (const MeetingPackName pack : packs) {
        if (isInstalled(pack))
            continue;
        const auto entry = d->manifest ? d->manifest->pack(meetingPackRawValue(pack)) : std::nullopt;
        if (!entry)
            co_return MeetingInstallError{MeetingInstallError::Kind::NotInManifest, {}, 0};
        entries.append({meetingPackRawValue(pack), *entry, stagingDirectory(pack), installedDirectory(pack), pack});
    }
    if (entries.isEmpty()) {
        clearRequested();
        co_return Outcome();
    }
    auto running = Private::start(d, std::move(entries), std::move(progress));
    co_return co_await std::move(running);
}

QCoro::Task<MeetingModelStore::Outcome> MeetingModelStore::installPack(MeetingModelManifest::Pack pack, QString target, ProgressFn progress)
{
    if (d->running) {
        QFuture<std::shared_ptr<Outcome>> joined = *d->running;
        const auto outcome = co_await joined;
        co_return Outcome(*outcome);
    }
    const QString key = pack.name;
    if (!MeetingModelManifest::isSafeRelativePath(key) || key.contains(QLatin1Char('/')))
        co_return MeetingInstallError{MeetingInstallError::Kind::NotInManifest, {}, 0};
    const QString staging = d->packStaging(key);
    QList<PackJob> entries{PackJob{key, std::move(pack), staging, std::move(target), std::nullopt}};
    auto running = Private::start(d, std::move(entries), std::move(progress));
    co_return co_await std::move(running);
}

std::optional<int64_t> MeetingModelStore::pausedBytes(const QString &packName, const QString &file) const
{
    if (!MeetingModelManifest::isSafeRelativePath(packName) || packName.contains(QLatin1Char('/'))
        || !MeetingModelManifest::isSafeRelativePath(file))
        return std::nullopt;
    const QString staged = QDir(d->packStaging(packName)).filePath(file);
    if (!QFileInfo::exists(staged + QStringLiteral(".resumedata")))
        return std::nullopt;
    return readResumeOffset(staged + QStringLiteral(".resumeoffset"));
}

QCoro::Task<MeetingModelStore::Outcome> MeetingModelStore::Private::start(std::shared_ptr<Private> d, QList<PackJob> entries,
                                                                         ProgressFn progress)
{
    d->isCancelled = false;
    auto promise = std::make_shared<QPromise<std::shared_ptr<Outcome>>>();
    promise->start();
    QFuture<std::shared_ptr<Outcome>> future = promise->future();
    d->running = future;
    Private::runJob(d, entries, std::move(progress), promise);
    const auto outcome = co_await future;
    co_return Outcome(*outcome); // callers that joined read the same outcome
}

// These coroutines read their share of the state, never the store, once they have waited: the
// store may have gone meanwhile.
QCoro::Task<void> MeetingModelStore::pause()
{
    const std::shared_ptr<Private> state = d;
    if (!state->control) {
        // Waiting to try a dropped transfer again: the quit does not wait for it, but the next
        // launch goes on from what arrived.
        if (const auto &w = state->waiting) {
            (void)writeFileAtomically(w->data, w->dataPath);
            (void)writeFileAtomically(QByteArray::number(qlonglong(w->offset)), w->offsetPath);
        }
        co_return;
    }
    auto control = state->control;
    co_await control->pause();
    if (state->running) {
        QFuture<std::shared_ptr<Outcome>> job = *state->running;
        co_await job;
    }
}

QCoro::Task<void> MeetingModelStore::Private::stopJob(std::shared_ptr<Private> d)
{
    if (d->running) {
        d->isCancelled = true;
        if (d->control)
            d->control->cancel();
        QFuture<std::shared_ptr<Outcome>> job = *d->running;
        co_await job;
    }
}

QCoro::Task<void> MeetingModelStore::cancel()
{
    const std::shared_ptr<Private> state = d;
    co_await Private::stopJob(state);
    state->removeStaging();
    state->clearRequested();
}

QCoro::Task<void> MeetingModelStore::cancelPack(QString packName)
{
    const std::shared_ptr<Private> state = d;
    co_await Private::stopJob(state);
    if (MeetingModelManifest::isSafeRelativePath(packName) && !packName.contains(QLatin1Char('/')))
        QDir(QDir(state->root).filePath(QStringLiteral(".staging-") + packName)).removeRecursively();
    state->clearRequested();
}

void MeetingModelStore::retryAfterWake()
{
    if (d->retryWait) {
        d->retryWait->cancel();
    } else if (d->control) {
        d->woke = true;
        d->control->interrupt();
    }
}

void MeetingModelStore::markRequested() const { d->markRequested(); }

void MeetingModelStore::clearRequested() const { d->clearRequested(); }

void MeetingModelStore::removeStaging() const { d->removeStaging(); }

} // namespace qh
