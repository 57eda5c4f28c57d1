#pragma once

#include "speech/models/MeetingModelManifest.h"
#include "speech/models/ModelDownloadTransport.h"

#include "core/Clock.h"
#include "core/Result.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

struct MeetingModelProgress {
    int64_t done = 0;
    int64_t total = 0;
    bool operator==(const MeetingModelProgress &) const = default;
};

struct MeetingInstallError {
    enum class Kind { HashMismatch, SizeMismatch, NotEnoughSpace, NotInManifest, DownloadFailed, Paused, Cancelled, FileSystem };
    Kind kind = Kind::DownloadFailed;
    QString path;        // HashMismatch, SizeMismatch; the message for FileSystem
    int64_t bytesNeeded = 0; // NotEnoughSpace
    ModelDownloadCause cause = ModelDownloadCause::Unknown; // DownloadFailed: what stopped the transfer
    bool operator==(const MeetingInstallError &) const = default;
};

// Installs the meeting model packs on request: verifies what is staged, checks free space,
// downloads the rest with per-file resume and retries, checks size and SHA-256 and moves a
// complete pack into place with its markers. Thread: main thread; one job at a time, which
// pause(), cancel() and further requests reach while a transfer is in flight.
class MeetingModelStore {
public:
    using Capacity = std::function<std::optional<int64_t>(const QString &folder)>;
    using ProgressFn = std::function<void(MeetingModelProgress)>;
    using Outcome = Result<void, MeetingInstallError>;

    static constexpr int64_t kHeadroomBytes = 200'000'000;

    MeetingModelStore(QString root, std::optional<MeetingModelManifest> manifest, ModelDownloading *downloader,
                      Capacity availableCapacity = {}, Clock *clock = nullptr);
    ~MeetingModelStore();
    MeetingModelStore(const MeetingModelStore &) = delete;
    MeetingModelStore &operator=(const MeetingModelStore &) = delete;

    // Free space from QStorageInfo at the nearest existing folder.
    static std::optional<int64_t> volumeAvailableCapacity(const QString &folder);

    const QString &root() const;
    QString installedDirectory(MeetingPackName pack) const;
    QString stagingDirectory(MeetingPackName pack) const;
    bool isInstalled(MeetingPackName pack) const;
    int64_t remainingBytes(const QList<MeetingPackName> &packs) const;

    QCoro::Task<Outcome> install(QList<MeetingPackName> packs, ProgressFn progress);
    // The same for a pack of another feature, staged under the root by its name and moved to
    // `target` (a folder) once every file is verified; a paused pack resumes on the next call.
    QCoro::Task<Outcome> installPack(MeetingModelManifest::Pack pack, QString target, ProgressFn progress);
    // The bytes of a file of such a pack that a pause kept to resume from; none without them.
    std::optional<int64_t> pausedBytes(const QString &packName, const QString &file) const;
    QCoro::Task<void> pause();
    QCoro::Task<void> cancel();
    // Stops the job of installPack() and removes what that pack staged (its partial files and
    // resume data), so that its next download starts afresh.
    QCoro::Task<void> cancelPack(QString packName);
    // The machine woke: what a transfer had of a connection went with the sleep. A running
    // transfer ends at once as a lost connection and goes on from its bytes, without counting
    // as an attempt; a wait before the next attempt ends.
    void retryAfterWake();

    void markRequested() const;
    void clearRequested() const;
    void removeStaging() const;

private:
    struct Private;
    // Shared with the running job, which outlives a store that goes while it waits (on the
    // pool, a transfer, a pause between attempts) and then ends as cancelled.
    std::shared_ptr<Private> d;
};

} // namespace qh
