#include "speech/models/LocalModelStore.h"

#include "core/Logging.h"

#include "core/BackgroundPool.h"
#include "speech/models/ModelStoreLogging.h"

#include "core/AppDefaults.h"
#include "core/AtomicFile.h"
#include "core/Cancellation.h"
#include "core/FileSizeText.h"

#include <QCollator>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QPromise>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace qh {

namespace {

QString standardized(const QString &path)
{
    return QDir::cleanPath(QDir(path).absolutePath());
}

// SHA-256 of a file in 1 MiB pieces; empty when it cannot be read.
QByteArray sha256Hex(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(1 << 20);
        if (chunk.isEmpty() && file.error() != QFileDevice::NoError)
            return {};
        hash.addData(chunk);
    }
    return hash.result().toHex();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Selection issue texts

QString LocalModelStore::SelectionIssue::title() const
{
    switch (kind) {
    case SelectionIssueKind::NoDownloadedModels: return tr("Speech Model Needed");
    case SelectionIssueKind::MultipleDownloadedModels: return tr("Choose a Speech Model");
    case SelectionIssueKind::InvalidPersistedSelection: return tr("Speech Model Unavailable");
    }
    return {};
}

QString LocalModelStore::SelectionIssue::alertMessage() const
{
    switch (kind) {
    case SelectionIssueKind::NoDownloadedModels:
        return tr("Download a speech model in Settings \u203a Speech Model to start dictating.");
    case SelectionIssueKind::MultipleDownloadedModels:
        return tr("You have several speech models. Choose one in Settings \u203a Speech Model.");
    case SelectionIssueKind::InvalidPersistedSelection:
        return QStringLiteral("\u201c") + previousModelName
               + (downloadedModelCount != 0
                      ? tr("\u201d is no longer in your models folder. Choose another in Settings \u203a Speech Model.")
                      : tr("\u201d is no longer in your models folder. Download a speech model in Settings \u203a Speech Model."));
    }
    return {};
}

QString LocalModelStore::SelectionIssue::message() const
{
    switch (kind) {
    case SelectionIssueKind::NoDownloadedModels: return tr("Download a speech model to start dictating.");
    case SelectionIssueKind::MultipleDownloadedModels: return tr("Choose a speech model to start dictating.");
    case SelectionIssueKind::InvalidPersistedSelection:
        return downloadedModelCount != 0 ? tr("Your speech model was removed. Choose another to keep dictating.")
                                         : tr("Your speech model was removed. Download one to keep dictating.");
    }
    return {};
}

QString LocalModelStore::SelectionIssue::logDescription() const
{
    switch (kind) {
    case SelectionIssueKind::NoDownloadedModels: return QStringLiteral("no-downloaded-models");
    case SelectionIssueKind::MultipleDownloadedModels: return QStringLiteral("multiple-downloaded-models");
    case SelectionIssueKind::InvalidPersistedSelection:
        // One arg() call: a name holding "%1" must not take the count.
        return QStringLiteral("invalid-persisted-selection previous=%1 downloaded=%2")
            .arg(previousModelName, QString::number(downloadedModelCount));
    }
    return {};
}

// ---------------------------------------------------------------------------------------------

struct LocalModelStore::Private {
    struct InFlight {
        QUuid id;
        std::shared_ptr<CancellationSource> cancel;
        std::shared_ptr<ModelDownloadControl> control;
        QFuture<std::shared_ptr<ItemResult>> future;
        // Between a lost connection and the next attempt: what the transfer kept to go on from.
        std::optional<QByteArray> waitingResumeData;
        // The server answered one of this download's transfers: a failure since then is a lost
        // connection, not a computer without one.
        bool answered = false;
        // The model's own transfer runs (not the mirror's index, nor the check).
        bool transferring = false;
        // A wake ended the transfer: the next one starts at once and counts as no retry.
        bool woke = false;
        // The wait before the next attempt, which a wake ends.
        std::shared_ptr<CancellationSource> retryWait;
    };

    LocalModelStore *q = nullptr;
    Config config;
    QString modelsDirectory;
    QList<LocalModelItem> available;
    QHash<QString, ModelDownloadState> states;
    QHash<QString, LocalModelStoreError> failures;
    std::optional<QString> selectedModelName;
    QHash<QString, InFlight> inFlight;
    ModelDownloadJournal journal;
    std::optional<QString> selectionRequest;
    bool isPausingForTermination = false;
    // The last journal write scheduled, shared with a pause for the quit that outlives the store.
    using JournalWrites = std::shared_ptr<std::optional<QFuture<void>>>;
    JournalWrites journalWrites = std::make_shared<std::optional<QFuture<void>>>();
    QSet<QString> loggedResumes;
    // Imported files being copied in, by the name they take: what stops the copy, and their size.
    struct Import {
        std::shared_ptr<CancellationSource> cancel;
        QString sizeText;
    };
    QHash<QString, Import> imports;

    Clock &clock() { return config.clock ? *config.clock : SystemClock::monotonic(); }

    bool isCurrent(const QString &name, const QUuid &id) const
    {
        const auto it = inFlight.constFind(name);
        return it != inFlight.constEnd() && it->id == id;
    }

    // --- journal bookkeeping

    ModelDownloadJournal::Entry *entry(const QString &name)
    {
        for (auto &e : journal.entries) {
            if (e.modelName == name)
                return &e;
        }
        return nullptr;
    }

    void upsertJournalEntry(const ModelDownloadJournal::Entry &e)
    {
        bool replaced = false;
        for (auto &existing : journal.entries) {
            if (existing.modelName == e.modelName) {
                existing = e;
                replaced = true;
            }
        }
        if (!replaced)
            journal.entries.push_back(e);
        scheduleJournalWrite(std::nullopt, std::nullopt);
    }

    // What a built-in item downloads from: the configured catalogue's entry of its definition.
    const SpeechModelDownload *downloadFor(const LocalModelItem &item) const
    {
        if (item.source.kind != LocalModelItem::SourceKind::BuiltIn || !item.source.definition)
            return nullptr;
        for (const auto &download : config.catalogue) {
            if (download.model.name == item.source.definition->name)
                return &download;
        }
        return nullptr;
    }

    // Where a download of a built-in model puts its file.
    QString destinationFor(const QString &name) const
    {
        return QDir(modelsDirectory).filePath(name + QStringLiteral(".bin"));
    }

    // Where the transfer puts it: a hidden name no scan lists, until its size and SHA-256 were
    // checked there. Only then is it renamed to the model's own, so a file under that name was
    // always checked, whatever ended the run during the check.
    QString stagingFor(const QString &name) const
    {
        return QDir(modelsDirectory).filePath(QStringLiteral(".%1.bin.unverified").arg(name));
    }

    // What a download given up for good leaves: the transfer's partial file (also one an earlier
    // version kept beside the model's own name) and the file waiting for its check.
    void discardDownloadFiles(const QString &name)
    {
        if (config.downloader) {
            config.downloader->discardPartial(stagingFor(name));
            config.downloader->discardPartial(destinationFor(name));
        }
        QFile::remove(stagingFor(name));
    }

    // The download is over for good: its resume data goes, and the files it kept.
    void removeJournalEntry(const QString &name)
    {
        const auto before = journal.entries.size();
        std::erase_if(journal.entries, [&](const auto &e) { return e.modelName == name; });
        if (journal.entries.size() != before) {
            scheduleJournalWrite(name, std::nullopt);
            discardDownloadFiles(name);
        }
    }

    // A download that failed stays in the journal with what it kept, so that the next start
    // goes on from there: the user's, or the next launch's. It selects its model no more in this
    // run.
    void keepFailedEntry(const QString &name, const std::optional<QByteArray> &resumeData)
    {
        if (ModelDownloadJournal::Entry *e = entry(name)) {
            if (!resumeData)
                e->bytesReceived = 0;
            scheduleJournalWrite(name, resumeData);
        }
        if (selectionRequest == name)
            selectionRequest.reset();
    }

    // The user chose or brought in a model: no download that is still to finish takes the
    // selection from it, in this run or after a relaunch.
    void dropSelectionRequests(const std::optional<QString> &except)
    {
        if (selectionRequest && selectionRequest != except)
            selectionRequest.reset();
        bool changed = false;
        for (auto &e : journal.entries) {
            if (e.selectsWhenDone && e.modelName != except) {
                e.selectsWhenDone = false;
                changed = true;
            }
        }
        if (changed)
            scheduleJournalWrite(std::nullopt, std::nullopt);
    }

    void resetJournalledBytes(const QString &name)
    {
        for (auto &e : journal.entries) {
            if (e.modelName == name)
                e.bytesReceived = 0;
        }
    }

    static QCoro::Task<void> writeJournal(std::optional<QFuture<void>> previous, std::shared_ptr<ModelDownloadJournalStore> store,
                                          std::optional<QString> name, std::optional<QByteArray> data,
                                          ModelDownloadJournal snapshot, std::shared_ptr<QPromise<void>> done)
    {
        if (previous)
            co_await *previous;
        if (store) {
            if (name)
                co_await store->saveResumeData(data, *name);
            co_await store->save(snapshot);
        }
        done->finish();
    }

    // Writes `snapshot` (and the resume data of `name`) after every write scheduled before it.
    static void chainJournalWrite(const JournalWrites &writes, std::shared_ptr<ModelDownloadJournalStore> store,
                                  std::optional<QString> name, std::optional<QByteArray> data, ModelDownloadJournal snapshot)
    {
        auto done = std::make_shared<QPromise<void>>();
        done->start();
        std::optional<QFuture<void>> previous = *writes;
        *writes = done->future();
        writeJournal(previous, std::move(store), std::move(name), std::move(data), std::move(snapshot), done);
    }

    void scheduleJournalWrite(std::optional<QString> name, std::optional<QByteArray> data)
    {
        chainJournalWrite(journalWrites, config.journalStore, std::move(name), std::move(data), journal);
    }

    // --- published state

    void updateDownloadProgress(double value, const QString &name, const QUuid &id)
    {
        if (!isCurrent(name, id))
            return;
        if (std::isnan(value))
            value = 0;
        value = std::clamp(value, 0.0, 1.0);
        ModelDownloadState::Phase phase = ModelDownloadState::Phase::Downloading;
        if (const auto it = states.constFind(name); it != states.constEnd()) {
            if (value < it->progress)
                return;
            phase = it->phase == ModelDownloadState::Phase::Reconnecting ? ModelDownloadState::Phase::Resuming : it->phase;
        }
        setState(name, ModelDownloadState{value, phase});
    }

    void setDownloadPhase(ModelDownloadState::Phase phase, const QString &name, const QUuid &id, bool offline = false)
    {
        if (!isCurrent(name, id))
            return;
        setState(name, ModelDownloadState{states.value(name).progress, phase, offline});
    }

    void resetDownloadState(const QString &name, const QUuid &id)
    {
        if (!isCurrent(name, id))
            return;
        setState(name, ModelDownloadState{0, ModelDownloadState::Phase::Downloading});
    }

    void setState(const QString &name, const ModelDownloadState &state)
    {
        states.insert(name, state);
        Q_EMIT q->downloadStatesChanged();
    }

    void finishDownload(const QString &name, const QUuid &id)
    {
        if (!isCurrent(name, id))
            return;
        inFlight.remove(name);
        states.remove(name);
        Q_EMIT q->downloadStatesChanged();
    }

    void recordFailure(const QString &name, const LocalModelStoreError &error)
    {
        failures.insert(name, error);
        Q_EMIT q->downloadFailuresChanged();
    }

    void handleProgress(int64_t written, int64_t taskTotal, int64_t resumeOffset, const QString &name, const QUuid &id)
    {
        if (!isCurrent(name, id))
            return;
        if (written > 0 || taskTotal > 0)
            inFlight[name].answered = true;
        ModelDownloadJournal::Entry *e = entry(name);
        if (!e)
            return;
        if (resumeOffset == 0 && taskTotal > 0 && e->bytesExpected != taskTotal) {
            e->bytesExpected = taskTotal;
            scheduleJournalWrite(std::nullopt, std::nullopt);
            e = entry(name);
        }
        if (resumeOffset > 0 && !loggedResumes.contains(name)) {
            loggedResumes.insert(name);
            qCInfo(lcModelStore, "download_resume offset=%lld task_total=%lld expected=%lld", qlonglong(resumeOffset),
                   qlonglong(taskTotal), qlonglong(e->bytesExpected.value_or(-1)));
        }
        const auto fraction = downloadFraction(written, taskTotal, resumeOffset, e->bytesExpected);
        if (!fraction)
            return;
        e->bytesReceived = e->bytesExpected ? int64_t(double(*e->bytesExpected) * *fraction) : written + resumeOffset;
        updateDownloadProgress(*fraction, name, id);
    }

    ItemResult cancelPath(const QString &name)
    {
        if (!isPausingForTermination) {
            qCInfo(lcModelStore, "Cancelled the download of model %s", qUtf8Printable(name));
            removeJournalEntry(name);
        }
        return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
    }

    ItemResult failDownload(const QString &name, LocalModelStoreError error = LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadFailed))
    {
        recordFailure(name, error);
        return error;
    }

    // What a staged file's check found.
    enum class Check { Good, WrongSize, WrongDigest, StoreGone };

    // The staged file against the pinned size (for an unpinned model the one the server
    // announced, which arrives with the queued progress and may not have been seen yet) and the
    // SHA-256, hashed on the pool. Touches nothing of the store once it went.
    QCoro::Task<Check> checkStaged(QString staged, SpeechModelDownload definition, QString name)
    {
        QPointer<LocalModelStore> guard(q);
        std::optional<int64_t> expectedBytes;
        if (definition.bytes > 0)
            expectedBytes = definition.bytes;
        else if (const auto *e = entry(name); e && e->bytesExpected)
            expectedBytes = *e->bytesExpected;
        if (expectedBytes) {
            const QFileInfo info(staged);
            if (!info.isFile() || info.size() != *expectedBytes)
                co_return Check::WrongSize;
        }
        if (!definition.sha256Hex.isEmpty()) {
            QFuture<QByteArray> hashing = QtConcurrent::run(&backgroundPool(), [staged] { return sha256Hex(staged); });
            const QByteArray digest = co_await hashing;
            if (!guard)
                co_return Check::StoreGone;
            if (digest != definition.sha256Hex.toLower())
                co_return Check::WrongDigest;
        }
        co_return Check::Good;
    }

    QCoro::Task<ItemResult> performDownload(LocalModelItem item, SpeechModelDownload definition, QString destination,
                                            QUuid id, std::shared_ptr<CancellationSource> cancel)
    {
        const QString name = item.name;
        // Checked after every wait: the store (and this with it) may have gone meanwhile.
        QPointer<LocalModelStore> guard(q);
        std::optional<QByteArray> resumeData;
        if (const auto *e = entry(name); e && e->bytesReceived > 0 && config.journalStore) {
            resumeData = co_await config.journalStore->loadResumeData(name);
            if (!guard)
                co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
        }
        if (!resumeData)
            resetJournalledBytes(name);

        int retryCount = 0;
        int64_t byteMark = -1;
        bool restarted = false;
        const QString staged = stagingFor(name);
        // A transfer of an earlier run ended, and that run with it, before its file was checked:
        // the check comes first, and only a file that fails it is downloaded again.
        bool checkFirst = QFileInfo(staged).isFile();
        if (checkFirst) {
            resumeData.reset();
            resetJournalledBytes(name);
        }

        if (config.mirror) {
            std::optional<ItemResult> stopped;
            auto mirrored = co_await mirroredDefinition(definition, name, cancel, &stopped);
            if (!guard)
                co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
            if (stopped)
                co_return std::move(*stopped);
            definition = std::move(*mirrored);
        }

        for (;;) {
            if (std::exchange(checkFirst, false)) {
                auto checking = checkStaged(staged, definition, name);
                const Check kept = co_await std::move(checking);
                if (!guard)
                    co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
                if (cancel->isCancelled())
                    co_return cancelPath(name);
                if (kept == Check::Good) {
                    auto installing = installStaged(item, staged, destination, id);
                    co_return co_await std::move(installing);
                }
                qCInfo(lcModelStore, "The kept download of model %s failed its check; downloading it again", qUtf8Printable(name));
                QFile::remove(staged);
                restarted = true;
            }
            auto control = std::make_shared<ModelDownloadControl>();
            if (!isCurrent(name, id))
                co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
            inFlight[name].control = control;
            if (cancel->isCancelled())
                control->cancel();
            const int64_t offset = resumeData ? (entry(name) ? entry(name)->bytesReceived : 0) : 0;
            ModelDownloadRequest request{definition.downloadURL(), staged, resumeData};
            // A named callback: GCC 12 mishandles lambda captures inside a co_await expression.
            ModelDownloading::Progress onProgress = [guard, offset, name, id](int64_t written, int64_t total) {
                if (!guard)
                    return;
                QMetaObject::invokeMethod(
                    guard.data(),
                    [guard, written, total, offset, name, id] {
                        if (guard)
                            guard->d->handleProgress(written, total, offset, name, id);
                    },
                    Qt::QueuedConnection);
            };
            inFlight[name].woke = false;
            inFlight[name].transferring = true;
            auto result = co_await config.downloader->transfer(request, control, std::move(onProgress));
            if (!guard)
                co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
            const bool woke = isCurrent(name, id) && std::exchange(inFlight[name].woke, false);
            if (isCurrent(name, id))
                inFlight[name].transferring = false;

            if (result.ok()) {
                auto checking = checkStaged(staged, definition, name);
                const Check check = co_await std::move(checking);
                if (!guard)
                    co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
                // The hash of a large file takes seconds: a Cancel pressed meanwhile wins over
                // whatever the check found.
                if (cancel->isCancelled())
                    co_return cancelPath(name);
                if (check == Check::Good) {
                    auto installing = installStaged(item, staged, destination, id);
                    co_return co_await std::move(installing);
                }
                QFile::remove(staged);
                const bool wrongSize = check == Check::WrongSize;
                if (wrongSize)
                    qCCritical(lcModelStore, "Downloaded model %s has the wrong size", qUtf8Printable(name));
                else
                    qCCritical(lcModelStore, "Downloaded model %s does not match its SHA-256 checksum", qUtf8Printable(name));
                if (restarted) {
                    removeJournalEntry(name);
                    co_return wrongSize ? failDownload(name)
                                        : failDownload(name, LocalModelStoreError::make(LocalModelStoreError::Kind::ChecksumMismatch,
                                                                                         QFileInfo(destination).fileName()));
                }
                restarted = true;
                resumeData.reset();
                resetJournalledBytes(name);
                resetDownloadState(name, id);
                continue;
            }

            const ModelDownloadError error = result.error();
            using K = ModelDownloadError::Kind;
            if (error.kind == K::HttpStatus) {
                qCCritical(lcModelStore, "Failed to download model %s: HTTP %d", qUtf8Printable(name), error.statusCode);
                removeJournalEntry(name);
                co_return failDownload(name, LocalModelStoreError::downloadFailed(error.cause));
            }
            if (error.kind == K::Paused)
                co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
            if (error.kind == K::ResumeFailed && !restarted) {
                qCInfo(lcModelStore, "Resuming the download of model %s failed; starting it again", qUtf8Printable(name));
                resetJournalledBytes(name);
                scheduleJournalWrite(name, std::nullopt);
                resetDownloadState(name, id);
                restarted = true;
                resumeData.reset();
                continue;
            }
            if (error.kind == K::Transient) {
                // Offline before the server ever answered: said at once, so the user can act
                // (connect, or use a model file of their own), while the waits go on for a
                // connection that comes back.
                const bool offline = isCurrent(name, id) && offlineBeforeAnyAnswer(error, inFlight[name].answered);
                if (offline)
                    qCInfo(lcModelStore).noquote()
                        << LogEvent(QStringLiteral("model_download_offline")).add(QStringLiteral("model"), name);
                const auto *e = entry(name);
                const int64_t bytes = e ? e->bytesReceived : 0;
                if (woke) {
                    // The sleep took the connection: no wait, and no retry counted.
                    qCInfo(lcModelStore, "The computer woke while downloading model %s; retrying at once (resumable: %s)",
                           qUtf8Printable(name), error.resumeData.has_value() ? "true" : "false");
                    if (cancel->isCancelled())
                        co_return cancelPath(name);
                } else {
                    const size_t delayIndex = byteMark < bytes ? 0 : size_t(retryCount);
                    if (delayIndex >= config.retryDelays.size() || cancel->isCancelled()) {
                        keepFailedEntry(name, error.resumeData);
                        co_return failDownload(name, LocalModelStoreError::downloadFailed(error.cause));
                    }
                    setDownloadPhase(ModelDownloadState::Phase::Reconnecting, name, id, offline);
                    qCInfo(lcModelStore, "Connection lost downloading model %s; retrying (resumable: %s)", qUtf8Printable(name),
                           error.resumeData.has_value() ? "true" : "false");
                    inFlight[name].waitingResumeData = error.resumeData;
                    // Ended by a Cancel, or by a wake, which tries again at once.
                    auto wait = std::make_shared<CancellationSource>();
                    inFlight[name].retryWait = wait;
                    const CancellationToken cancelled = cancel->token();
                    const quint64 link = cancelled.onCancel([wait] { wait->cancel(); });
                    co_await clock().sleep(config.retryDelays[delayIndex], wait->token());
                    cancelled.removeCallback(link);
                    if (!guard)
                        co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
                    if (isCurrent(name, id)) {
                        inFlight[name].waitingResumeData.reset();
                        inFlight[name].retryWait.reset();
                    }
                    if (cancel->isCancelled())
                        co_return cancelPath(name);
                    retryCount = byteMark < bytes ? 1 : retryCount + 1;
                    byteMark = bytes;
                }
                if (!error.resumeData) {
                    resetJournalledBytes(name);
                    resetDownloadState(name, id);
                } else {
                    setDownloadPhase(ModelDownloadState::Phase::Resuming, name, id);
                }
                resumeData = error.resumeData;
                continue;
            }
            if (cancel->isCancelled() || error.kind == K::Cancelled)
                co_return cancelPath(name);
            qCCritical(lcModelStore, "Failed to download model %s: %s", qUtf8Printable(name),
                       qUtf8Printable(error.message.isEmpty() ? QStringLiteral("kind %1").arg(int(error.kind)) : error.message));
            keepFailedEntry(name, std::nullopt);
            co_return failDownload(name, LocalModelStoreError::downloadFailed(error.cause));
        }
    }

    // A checked file takes the model's name, and the download is over.
    QCoro::Task<ItemResult> installStaged(LocalModelItem item, QString staged, QString destination, QUuid id)
    {
        QPointer<LocalModelStore> guard(q);
        const QString name = item.name;
        QFile file(staged);
        if (!file.rename(destination)) {
            const QString message = file.errorString();
            qCCritical(lcModelStore, "Could not move the downloaded model %s into place: %s", qUtf8Printable(name), qUtf8Printable(message));
            removeJournalEntry(name);
            co_return failDownload(name, LocalModelStoreError::make(LocalModelStoreError::Kind::FileSystem, message));
        }
        removeJournalEntry(name);
        updateDownloadProgress(1.0, name, id);
        co_await clock().sleep(config.completionDisplayDuration);
        if (!guard)
            co_return LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
        q->refreshAvailableModels();
        if (auto installed = q->availableModel(name))
            co_return *installed;
        co_return LocalModelStoreError::make(LocalModelStoreError::Kind::UnavailableModel, item.displayName);
    }

    // The definition as the mirror's index gives it, fetched afresh for each download. When
    // there is none, `stopped` holds the download's end (cancelled, or failed and logged).
    QCoro::Task<std::optional<SpeechModelDownload>> mirroredDefinition(SpeechModelDownload definition, QString name,
                                                                         std::shared_ptr<CancellationSource> cancel,
                                                                         std::optional<ItemResult> *stopped)
    {
        QPointer<LocalModelStore> guard(q);
        const QString indexPath = QDir(modelsDirectory).filePath(QStringLiteral(".%1.mirror-index.json").arg(name));
        auto control = std::make_shared<ModelDownloadControl>();
        inFlight[name].control = control;
        if (cancel->isCancelled())
            control->cancel();
        ModelDownloadRequest request{config.mirror->indexURL(), indexPath, std::nullopt};
        ModelDownloading::Progress ignored = [](int64_t, int64_t) {};
        auto fetched = co_await config.downloader->transfer(request, control, std::move(ignored));
        if (!guard) {
            *stopped = LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
            co_return std::nullopt;
        }
        QFile file(indexPath);
        const QByteArray index = fetched.ok() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        file.close();
        QFile::remove(indexPath);
        if (!fetched.ok()) {
            using K = ModelDownloadError::Kind;
            if (fetched.error().kind == K::Paused) {
                *stopped = LocalModelStoreError::make(LocalModelStoreError::Kind::DownloadCancelled);
                co_return std::nullopt;
            }
            if (cancel->isCancelled() || fetched.error().kind == K::Cancelled) {
                *stopped = cancelPath(name);
                co_return std::nullopt;
            }
            qCCritical(lcModelStore, "Failed to read the model mirror's index for %s (kind %d, HTTP %d)", qUtf8Printable(name),
                       int(fetched.error().kind), fetched.error().statusCode);
            removeJournalEntry(name);
            *stopped = failDownload(name, LocalModelStoreError::downloadFailed(fetched.error().cause));
            co_return std::nullopt;
        }
        auto resolved = config.mirror->resolve(definition, index);
        if (!resolved.ok()) {
            qCCritical(lcModelStore, "Cannot download model %s from the mirror: %s", qUtf8Printable(name),
                       qUtf8Printable(resolved.error()));
            removeJournalEntry(name);
            *stopped = failDownload(name);
            co_return std::nullopt;
        }
        co_return std::move(resolved).value();
    }

    static QCoro::Task<void> runDownload(LocalModelStore *store, LocalModelItem item, SpeechModelDownload definition,
                                         QString destination, QUuid id, std::shared_ptr<CancellationSource> cancel,
                                         std::shared_ptr<QPromise<std::shared_ptr<ItemResult>>> promise)
    {
        QPointer<LocalModelStore> guard(store);
        const QString name = item.name;
        ItemResult result = co_await store->d->performDownload(std::move(item), std::move(definition), destination, id, cancel);
        if (guard)
            guard->d->finishDownload(name, id);
        promise->addResult(std::make_shared<ItemResult>(std::move(result)));
        promise->finish();
    }
};

LocalModelStore::LocalModelStore(Config config, QObject *parent) : QObject(parent), d(std::make_unique<Private>())
{
    d->q = this;
    d->config = std::move(config);
    QString folder;
    bool chosen = false;
    if (d->config.modelsFolder) {
        folder = *d->config.modelsFolder;
        chosen = true;
    } else if (d->config.defaults && !d->config.defaults->stringValue(folderPathKey).isEmpty()) {
        folder = d->config.defaults->stringValue(folderPathKey);
        chosen = true;
    } else {
        folder = defaultModelsFolder();
    }
    d->modelsDirectory = folder;
    if (d->config.defaults) {
        const QVariant selected = d->config.defaults->value(selectedModelKey);
        if (selected.typeId() == QMetaType::QString && !selected.toString().isEmpty())
            d->selectedModelName = selected.toString();
    }
    QString error;
    // An import the last run did not finish left its copy under a hidden name.
    const QDir models(folder);
    for (const QString &left : models.entryList({QStringLiteral(".*.bin.importing")}, QDir::Files | QDir::Hidden))
        QFile::remove(models.filePath(left));
    if (!AppDirectories::createDirectory(folder, &error)) {
        qCCritical(lcModelStore, "Unable to create initial models directory: %s", qUtf8Printable(error));
    } else if (chosen && d->config.defaults) {
        d->config.defaults->setValue(folderPathKey, folder);
    }
    refreshAvailableModels();
}

LocalModelStore::~LocalModelStore()
{
    for (auto &import : d->imports)
        import.cancel->cancel();
    for (auto &f : d->inFlight) {
        f.cancel->cancel();
        if (f.control)
            f.control->cancel();
    }
}

QString LocalModelStore::defaultModelsFolder()
{
    return QDir(AppDirectories::applicationSupport()).filePath(QStringLiteral("Models"));
}

QString LocalModelStore::modelsDirectory() const { return d->modelsDirectory; }
const QList<LocalModelItem> &LocalModelStore::availableModels() const { return d->available; }
const QHash<QString, ModelDownloadState> &LocalModelStore::downloadStates() const { return d->states; }
const QHash<QString, LocalModelStoreError> &LocalModelStore::downloadFailures() const { return d->failures; }
std::optional<QString> LocalModelStore::selectionRequest() const { return d->selectionRequest; }
void LocalModelStore::clearSelectionRequest() { d->selectionRequest.reset(); }
const ModelDownloadJournal &LocalModelStore::journal() const { return d->journal; }

std::optional<ModelDownloadJournal::Entry> LocalModelStore::journalEntry(const QString &name) const
{
    for (const auto &e : d->journal.entries) {
        if (e.modelName == name)
            return e;
    }
    return std::nullopt;
}

QCoro::Task<void> LocalModelStore::flushJournalWrites()
{
    if (*d->journalWrites) {
        QFuture<void> pending = **d->journalWrites;
        co_await pending;
    }
}

std::optional<LocalModelItem> LocalModelStore::availableModel(const QString &name) const
{
    for (const auto &item : d->available) {
        if (item.name == name)
            return item;
    }
    return std::nullopt;
}

QStringList LocalModelStore::downloadedModelFiles() const
{
    QStringList files;
    for (const auto &item : d->available) {
        if (item.fileURL)
            files << *item.fileURL;
    }
    return files;
}

std::optional<ModelDownloadState> LocalModelStore::downloadState(const QString &name) const
{
    const auto it = d->states.constFind(name);
    return it == d->states.constEnd() ? std::nullopt : std::optional<ModelDownloadState>(*it);
}

bool LocalModelStore::isDownloading(const QString &name) const
{
    return d->states.contains(name);
}

void LocalModelStore::refreshAvailableModels()
{
    QString error;
    if (!AppDirectories::createDirectory(d->modelsDirectory, &error))
        qCCritical(lcModelStore, "Unable to create models directory: %s", qUtf8Printable(error));
    QList<LocalModelItem> items;
    const QDir dir(d->modelsDirectory);
    if (!dir.exists()) {
        qCCritical(lcModelStore, "Unable to scan models directory: %s", qUtf8Printable(d->modelsDirectory));
        for (const auto &def : d->config.catalogue)
            items << LocalModelItem::fromDefinition(def.model, std::nullopt);
        d->available = items;
        Q_EMIT availableModelsChanged();
        return;
    }
    QMap<QString, QFileInfo> byStem;
    for (const QFileInfo &info : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (info.suffix().toLower() != QLatin1String("bin"))
            continue;
        const QString stem = info.fileName().left(info.fileName().size() - 4);
        // Two files of one stem on a case-sensitive disk: the model is the one named "<stem>.bin",
        // the file a download writes, wherever its other-case twin sorts.
        const auto known = byStem.constFind(stem);
        if (known == byStem.constEnd() || (info.suffix() == QLatin1String("bin") && known->suffix() != QLatin1String("bin")))
            byStem.insert(stem, info);
    }
    QSet<QString> catalogueNames;
    for (const auto &def : d->config.catalogue) {
        catalogueNames.insert(def.model.name);
        const auto it = byStem.constFind(def.model.name);
        items << LocalModelItem::fromDefinition(def.model, it != byStem.constEnd() ? std::optional<QString>(it->absoluteFilePath()) : std::nullopt);
    }
    QStringList imported;
    for (auto it = byStem.constBegin(); it != byStem.constEnd(); ++it) {
        if (!catalogueNames.contains(it.key()))
            imported << it.key();
    }
    // A file still being copied in takes its place among them, so that its row stays where it
    // will be once the copy is done.
    for (auto it = d->imports.constBegin(); it != d->imports.constEnd(); ++it) {
        if (!byStem.contains(it.key()) && !catalogueNames.contains(it.key()))
            imported << it.key();
    }
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::sort(imported.begin(), imported.end(), [&](const QString &a, const QString &b) { return collator.compare(a, b) < 0; });
    for (const QString &stem : imported) {
        const auto found = byStem.constFind(stem);
        if (found == byStem.constEnd()) {
            // Being copied in: listed with its progress, with no file to choose yet.
            LocalModelItem copying = LocalModelItem::imported(stem, d->imports.value(stem).sizeText, QString());
            copying.fileURL.reset();
            items << copying;
            continue;
        }
        const QFileInfo &info = *found;
        items << LocalModelItem::imported(stem, info.exists() ? fileSizeText(info.size()) : tr("Unknown size"),
                                          info.absoluteFilePath());
    }
    d->available = items;
    Q_EMIT availableModelsChanged();
}

namespace {
// whisper.cpp's model files open with the ggml magic, 0x67676d6c as a little-endian uint32.
bool hasWhisperModelHeader(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(4);
    return head == QByteArrayLiteral("lmgg");
}
} // namespace

namespace {

// How a copy of an imported file ended: empty when it reads back whole, else why not.
struct CopyEnd {
    bool cancelled = false;
    bool diskFull = false;
    QString error;
};

// Copies `from` to the hidden `staging` file and reads the copy back: only a copy of the same
// size and SHA-256 as what was read, on the disk, is kept. Reports each percent through
// `progress` (from this thread); `cancel` ends it between pieces. Off the main thread: speech
// models are gigabytes.
CopyEnd copyAndReadBack(const QString &from, const QString &staging, CancellationToken cancel,
                        const std::function<void(double)> &progress)
{
    CopyEnd end;
    const auto fail = [&](QString why, int code = 0) {
        QFile::remove(staging);
        end.diskFull = code != 0 && isOutOfSpace(code);
        end.error = std::move(why);
        return end;
    };
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return fail(source.errorString());
    QFile target(staging);
    if (!target.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fail(target.errorString(), errno);
    const qint64 total = std::max<qint64>(1, source.size());
    // Copying, then reading back: each half of the bar.
    int reported = -1;
    const auto report = [&](double fraction) {
        if (const int percent = int(fraction * 100); percent != reported) {
            reported = percent;
            progress(fraction);
        }
    };
    QCryptographicHash copied(QCryptographicHash::Sha256);
    QByteArray buffer(4 * 1024 * 1024, Qt::Uninitialized);
    qint64 done = 0;
    for (;;) {
        if (cancel.isCancelled()) {
            QFile::remove(staging);
            end.cancelled = true;
            return end;
        }
        const qint64 read = source.read(buffer.data(), buffer.size());
        if (read < 0)
            return fail(source.errorString());
        if (read == 0)
            break;
        errno = 0;
        if (target.write(buffer.constData(), read) != read || !target.flush())
            return fail(errno ? QString::fromLocal8Bit(std::strerror(errno)) : target.errorString(), errno);
        copied.addData(QByteArrayView(buffer.constData(), read));
        done += read;
        report(0.9 * double(done) / double(total));
    }
    if (::fsync(target.handle()) != 0) {
        const int code = errno;
        return fail(QString::fromLocal8Bit(std::strerror(code)), code);
    }
    // The copy's pages are still in memory, written or not: dropped, the read below comes from
    // the disk, and a write the disk did not keep shows as a difference. Advice only: a file
    // system that ignores it is read back from memory, as before.
    (void)::posix_fadvise(target.handle(), 0, 0, POSIX_FADV_DONTNEED);
    target.close();
    QFile back(staging);
    if (!back.open(QIODevice::ReadOnly) || back.size() != done)
        return fail(QStringLiteral("the copy is not whole"));
    QCryptographicHash readBack(QCryptographicHash::Sha256);
    qint64 checked = 0;
    for (;;) {
        if (cancel.isCancelled()) {
            back.close();
            QFile::remove(staging);
            end.cancelled = true;
            return end;
        }
        const qint64 read = back.read(buffer.data(), buffer.size());
        if (read < 0)
            return fail(back.errorString());
        if (read == 0)
            break;
        readBack.addData(QByteArrayView(buffer.constData(), read));
        checked += read;
        report(0.9 + 0.1 * double(checked) / double(std::max<qint64>(1, done)));
    }
    if (readBack.result() != copied.result())
        return fail(QStringLiteral("the copy does not read back as the file"));
    return end;
}

} // namespace

QCoro::Task<LocalModelStore::ItemResult> LocalModelStore::importModel(QString sourcePath)
{
    using K = LocalModelStoreError::Kind;
    if (!d->states.isEmpty())
        co_return LocalModelStoreError::make(K::DownloadsInProgress);
    const QFileInfo source(sourcePath);
    if (source.suffix().toLower() != QLatin1String("bin"))
        co_return LocalModelStoreError::make(K::ImportRequiresBinary);
    // Checked before anything is copied: a file that is no model must never become one to
    // select (and be handed to the model loader).
    if (!hasWhisperModelHeader(sourcePath))
        co_return LocalModelStoreError::make(K::NotAWhisperModel, source.fileName());
    QString error;
    if (!AppDirectories::createDirectory(d->modelsDirectory, &error))
        co_return LocalModelStoreError::make(K::FileSystem, error);
    const QString destination = QDir(d->modelsDirectory).filePath(source.fileName());
    const QString stem = source.fileName().left(source.fileName().size() - 4);
    if (standardized(destination) != standardized(sourcePath)) {
        if (QFileInfo::exists(destination))
            co_return LocalModelStoreError::make(K::ModelAlreadyExists, source.fileName());
        // Copied under a hidden name no scan lists; the model in use, and every other, stays
        // as it is until the copy reads back whole and takes its name.
        const QString staging = QDir(d->modelsDirectory).filePath(QStringLiteral(".%1.importing").arg(source.fileName()));
        auto cancel = std::make_shared<CancellationSource>();
        d->imports.insert(stem, Private::Import{cancel, fileSizeText(source.size())});
        d->setState(stem, ModelDownloadState{0, ModelDownloadState::Phase::Downloading, false, true});
        refreshAvailableModels();
        QPointer<LocalModelStore> guard(this);
        const std::function<void(double)> progress = [guard, stem](double fraction) {
            if (!guard)
                return;
            QMetaObject::invokeMethod(
                guard.data(),
                [guard, stem, fraction] {
                    if (guard && guard->d->imports.contains(stem) && !guard->d->imports[stem].cancel->isCancelled())
                        guard->d->setState(stem, ModelDownloadState{fraction, ModelDownloadState::Phase::Downloading, false, true});
                },
                Qt::QueuedConnection);
        };
        QFuture<CopyEnd> copying = QtConcurrent::run(&backgroundPool(), copyAndReadBack, sourcePath, staging,
                                                     cancel->token(), progress);
        const CopyEnd end = co_await copying;
        if (!guard) {
            QFile::remove(staging);
            co_return LocalModelStoreError::make(K::DownloadCancelled);
        }
        // Named only now, and never over a file that came meanwhile: link(2) refuses a taken
        // name; QFile::rename, for a disk without links (FAT), refuses one too.
        bool placed = false;
        bool taken = false;
        if (!end.cancelled && end.error.isEmpty()) {
            placed = ::link(QFile::encodeName(staging).constData(), QFile::encodeName(destination).constData()) == 0;
            taken = !placed && errno == EEXIST;
            if (!placed && !taken)
                placed = QFile::rename(staging, destination);
            QFile::remove(staging);
        }
        d->imports.remove(stem);
        d->states.remove(stem);
        Q_EMIT downloadStatesChanged();
        if (taken) {
            refreshAvailableModels();
            co_return LocalModelStoreError::make(K::ModelAlreadyExists, source.fileName());
        }
        if (!placed) {
            refreshAvailableModels();
            if (end.cancelled) {
                qCInfo(lcModelStore, "Cancelled the import of model file %s", qUtf8Printable(source.fileName()));
                co_return LocalModelStoreError::make(K::DownloadCancelled);
            }
            qCCritical(lcModelStore, "Could not import model file %s: %s", qUtf8Printable(source.fileName()),
                       qUtf8Printable(end.error.isEmpty() ? QStringLiteral("not placed") : end.error));
            co_return LocalModelStoreError::make(
                K::FileSystem, end.diskFull ? tr("There is not enough space on the disk for %1. Free some space, then import it again.")
                                                  .arg(source.fileName())
                                            : tr("%1 could not be copied into the models folder: %2")
                                                  .arg(source.fileName(), end.error.isEmpty() ? tr("it could not be named") : end.error));
        }
    }
    refreshAvailableModels();
    // A model the user brought in may be the one in use from now on (the only one, or chosen
    // next): no earlier download takes the selection from it.
    d->dropSelectionRequests(std::nullopt);
    if (auto item = availableModel(stem); item && item->isDownloaded())
        co_return *item;
    co_return LocalModelStoreError::make(K::UnavailableModel, source.fileName());
}

Result<void, LocalModelStoreError> LocalModelStore::deleteModel(const LocalModelItem &item)
{
    if (!item.fileURL)
        return {};
    QFile file(*item.fileURL);
    if (!file.remove())
        return LocalModelStoreError::make(LocalModelStoreError::Kind::FileSystem, file.errorString());
    if (d->selectedModelName == item.name) {
        d->selectedModelName.reset();
        if (d->config.defaults)
            d->config.defaults->remove(selectedModelKey);
    }
    refreshAvailableModels();
    return {};
}

Result<void, LocalModelStoreError> LocalModelStore::moveModelsFolder(const QString &destinationPath)
{
    using K = LocalModelStoreError::Kind;
    if (!d->states.isEmpty())
        return LocalModelStoreError::make(K::DownloadsInProgress);
    const QString destination = standardized(destinationPath);
    if (destination == standardized(d->modelsDirectory))
        return {};
    QString error;
    if (!AppDirectories::createDirectory(destination, &error))
        return LocalModelStoreError::make(K::FileSystem, error);
    const QStringList files = downloadedModelFiles();
    for (const QString &file : files) {
        const QString name = QFileInfo(file).fileName();
        if (QFileInfo::exists(QDir(destination).filePath(name)))
            return LocalModelStoreError::make(K::RelocationConflict, name);
    }
    std::vector<std::pair<QString, QString>> moved;
    for (const QString &file : files) {
        const QString target = QDir(destination).filePath(QFileInfo(file).fileName());
        QFile source(file);
        if (!source.rename(target)) {
            const QString message = source.errorString();
            for (auto it = moved.rbegin(); it != moved.rend(); ++it)
                QFile::rename(it->second, it->first);
            return LocalModelStoreError::make(K::RelocationFailed, message);
        }
        moved.emplace_back(file, target);
    }
    // The files now live in the new folder: record it first, so that nothing that fails later
    // can leave the stored path naming the emptied folder.
    if (d->config.defaults)
        d->config.defaults->setValue(folderPathKey, destination);
    d->modelsDirectory = destination;
    Q_EMIT modelsDirectoryChanged();
    refreshAvailableModels();
    return {};
}

std::optional<LocalModelItem> LocalModelStore::selectedModel() const
{
    QList<LocalModelItem> downloaded;
    for (const auto &item : d->available) {
        if (item.isDownloaded())
            downloaded << item;
    }
    if (d->selectedModelName) {
        for (const auto &item : downloaded) {
            if (item.name == *d->selectedModelName)
                return item;
        }
    }
    if (downloaded.size() == 1)
        return downloaded.first();
    return std::nullopt;
}

Result<void, LocalModelStoreError> LocalModelStore::select(const LocalModelItem &item)
{
    if (!item.isDownloaded())
        return LocalModelStoreError::make(LocalModelStoreError::Kind::InvalidModelSelection);
    const bool changed = d->selectedModelName != item.name;
    d->selectedModelName = item.name;
    if (d->config.defaults)
        d->config.defaults->setValue(selectedModelKey, item.name);
    d->dropSelectionRequests(item.name);
    if (changed)
        Q_EMIT selectedModelChanged();
    return {};
}

std::optional<LocalModelStore::SelectionIssue> LocalModelStore::selectionIssue() const
{
    if (selectedModel())
        return std::nullopt;
    int count = 0;
    for (const auto &item : d->available)
        count += item.isDownloaded() ? 1 : 0;
    if (d->selectedModelName)
        return SelectionIssue{SelectionIssueKind::InvalidPersistedSelection, *d->selectedModelName, count};
    return SelectionIssue{count != 0 ? SelectionIssueKind::MultipleDownloadedModels : SelectionIssueKind::NoDownloadedModels, {}, 0};
}

QCoro::Task<LocalModelStore::ItemResult> LocalModelStore::download(LocalModelItem item, bool selectWhenDone,
                                                                   std::optional<ModelDownloadJournal::Entry> journalEntry)
{
    using K = LocalModelStoreError::Kind;
    const SpeechModelDownload *source = d->downloadFor(item);
    if (!source)
        co_return LocalModelStoreError::make(K::BuiltInModelRequired);
    const SpeechModelDownload definition = *source;
    const QString name = item.name;
    // A file of the user's is being copied in under this name: it keeps its progress under
    // the name too, and takes the name when it reads back whole.
    if (d->imports.contains(name))
        co_return LocalModelStoreError::make(K::ModelAlreadyExists, definition.model.name + QStringLiteral(".bin"));
    if (selectWhenDone)
        d->selectionRequest = name;
    if (d->inFlight.contains(name)) {
        QFuture<std::shared_ptr<ItemResult>> running = d->inFlight[name].future;
        const auto result = co_await running;
        co_return ItemResult(*result); // shared with the caller that started it: a copy
    }
    if (auto found = availableModel(name); found && found->isDownloaded()) {
        d->removeJournalEntry(name);
        co_return *found;
    }
    if (item.isDownloaded()) {
        refreshAvailableModels();
        if (auto found = availableModel(name))
            co_return *found;
        co_return LocalModelStoreError::make(K::UnavailableModel, item.displayName);
    }
    QString error;
    if (!AppDirectories::createDirectory(d->modelsDirectory, &error))
        co_return LocalModelStoreError::make(K::FileSystem, error);
    const QString destination = QDir(d->modelsDirectory).filePath(definition.model.name + QStringLiteral(".bin"));
    if (QFileInfo::exists(destination)) {
        refreshAvailableModels();
        if (auto found = availableModel(name); found && found->isDownloaded()) {
            d->removeJournalEntry(name);
            co_return *found;
        }
        co_return LocalModelStoreError::make(K::ModelAlreadyExists, QFileInfo(destination).fileName());
    }

    const QDateTime now = d->clock().wallNow();
    ModelDownloadJournal::Entry entry;
    if (journalEntry)
        entry = *journalEntry;
    else if (auto existing = this->journalEntry(name))
        entry = *existing;
    else
        entry = ModelDownloadJournal::Entry{name, now, now, selectWhenDone, 0, 0, std::nullopt};
    entry.selectsWhenDone = entry.selectsWhenDone || selectWhenDone;
    entry.updatedAt = now;
    d->upsertJournalEntry(entry);

    const QUuid id = QUuid::createUuid();
    if (d->failures.remove(name))
        Q_EMIT downloadFailuresChanged();
    double progress = 0;
    if (entry.bytesExpected && *entry.bytesExpected >= 1)
        progress = std::clamp(double(entry.bytesReceived) / double(*entry.bytesExpected), 0.0, 1.0);
    d->setState(name, ModelDownloadState{progress, entry.bytesReceived > 0 ? ModelDownloadState::Phase::Resuming
                                                                           : ModelDownloadState::Phase::Downloading});

    auto promise = std::make_shared<QPromise<std::shared_ptr<ItemResult>>>();
    promise->start();
    auto cancel = std::make_shared<CancellationSource>();
    d->inFlight.insert(name, Private::InFlight{id, cancel, nullptr, promise->future()});
    QFuture<std::shared_ptr<ItemResult>> future = promise->future();
    Private::runDownload(this, item, definition, destination, id, cancel, promise);
    const auto result = co_await future;
    co_return ItemResult(*result); // callers that joined read the same result
}

void LocalModelStore::cancelDownload(const QString &name)
{
    if (const auto import = d->imports.constFind(name); import != d->imports.constEnd())
        import->cancel->cancel();
    const auto it = d->inFlight.constFind(name);
    if (it == d->inFlight.constEnd())
        return;
    it->cancel->cancel();
    if (it->control)
        it->control->cancel();
}

void LocalModelStore::retryAfterWake()
{
    for (auto &f : d->inFlight) {
        if (f.retryWait) {
            f.retryWait->cancel();
        } else if (f.transferring && f.control) {
            f.woke = true;
            f.control->interrupt();
        }
    }
}

QCoro::Task<void> LocalModelStore::pauseDownloadsForTermination()
{
    const QPointer<LocalModelStore> self(this);
    d->isPausingForTermination = true;
    std::vector<std::pair<QString, std::shared_ptr<ModelDownloadControl>>> running;
    for (auto it = d->inFlight.constBegin(); it != d->inFlight.constEnd(); ++it) {
        if (it->control)
            running.emplace_back(it.key(), it->control);
    }
    for (size_t i = 0; i < running.size(); ++i) {
        const QString name = running[i].first;
        const std::shared_ptr<ModelDownloadControl> control = running[i].second;
        // What this pause writes should the store go while it waits (the quit went on without
        // it): the journal as it stands, the time of the pause, and the shared write chain.
        ModelDownloadJournal left = d->journal;
        const QDateTime pausedAt = d->clock().wallNow();
        const Private::JournalWrites writes = d->journalWrites;
        const std::shared_ptr<ModelDownloadJournalStore> journalStore = d->config.journalStore;
        std::optional<QByteArray> data = co_await control->pause();
        if (!self) {
            // The transfer still handed over what it kept: written, so that the next launch goes
            // on from there. The others were stopped with the store, keeping nothing to resume.
            for (auto &e : left.entries) {
                if (e.modelName != name)
                    continue;
                e.updatedAt = pausedAt;
                if (!data)
                    e.bytesReceived = 0;
            }
            Private::chainJournalWrite(writes, journalStore, name, data, std::move(left));
            co_return;
        }
        // A download waiting to reconnect has no transfer to pause: it keeps what the lost
        // transfer left.
        if (!data && d->inFlight.contains(name))
            data = d->inFlight[name].waitingResumeData;
        if (auto *e = d->entry(name))
            e->updatedAt = d->clock().wallNow();
        if (!data)
            d->resetJournalledBytes(name);
        d->scheduleJournalWrite(name, data);
        qCInfo(lcModelStore, "Paused the download of model %s to resume it (resumable: %s)", qUtf8Printable(name),
               data.has_value() ? "true" : "false");
    }
    d->scheduleJournalWrite(std::nullopt, std::nullopt);
    co_await flushJournalWrites();
}

QCoro::Task<std::vector<std::pair<LocalModelItem, ModelDownloadJournal::Entry>>> LocalModelStore::downloadsToResume(QDateTime now)
{
    std::vector<std::pair<LocalModelItem, ModelDownloadJournal::Entry>> result;
    ModelDownloadJournal loaded;
    if (d->config.journalStore) {
        const QPointer<LocalModelStore> self(this);
        loaded = co_await d->config.journalStore->load();
        if (!self)
            co_return result; // gone meanwhile: nothing to take up
    }
    const auto downloadable = [this](const QString &name) {
        const auto model = availableModel(name);
        return model && model->source.kind == LocalModelItem::SourceKind::BuiltIn && !model->isDownloaded() ? model
                                                                                                    : std::nullopt;
    };
    // Every unfinished download is taken up, interrupted by a quit or given up after its waits,
    // within the launch rule's 7 days and 5 launches: the user asked for it and it still has no
    // file. One whose model the user replaced meanwhile no longer selects it (select() and
    // importModel() cleared its select-when-done).
    QSet<QString> names;
    for (const auto &e : ModelDownloadJournal::launchEntries(loaded.entries, now)) {
        if (const auto model = downloadable(e.modelName)) {
            result.emplace_back(*model, e);
            names.insert(e.modelName);
        }
    }
    QSet<QString> running; // started in this run before this call
    for (const auto &e : d->journal.entries)
        running.insert(e.modelName);
    for (const auto &e : loaded.entries) {
        if (!names.contains(e.modelName)) {
            d->scheduleJournalWrite(e.modelName, std::nullopt);
            if (!running.contains(e.modelName))
                d->discardDownloadFiles(e.modelName);
        }
    }
    std::vector<ModelDownloadJournal::Entry> entries;
    for (const auto &pair : result)
        entries.push_back(pair.second);
    for (const auto &e : d->journal.entries) {
        if (!names.contains(e.modelName))
            entries.push_back(e);
    }
    d->journal.entries = entries;
    d->scheduleJournalWrite(std::nullopt, std::nullopt);
    co_return result;
}

} // namespace qh

#include "moc_LocalModelStore.cpp"
