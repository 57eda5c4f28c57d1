#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include "core/Result.h"
#include "speech/models/ModelDownloadCause.h"

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace qh {

struct ModelDownloadRequest {
    QUrl sourceURL;                       // used when there is no resume data
    QString destinationPath;              // replaced on success
    std::optional<QByteArray> resumeData; // from an earlier paused or interrupted transfer
};

struct ModelDownloadError {
    enum class Kind {
        Transient,      // worth retrying; resumeData when the transfer can continue
        HttpStatus,     // a fresh transfer got a status outside 200…299
        Paused,         // the control was pausing
        ResumeFailed,   // a transfer from resume data failed otherwise: start again from nothing
        Cancelled,      // the control was cancelled
        DownloadFailed, // no file or no HTTP response
        InsecureURL,    // not https (plain http only to this machine)
        FileError,      // writing or moving the file failed; message
        Other,          // any other network failure; message
    };
    Kind kind = Kind::DownloadFailed;
    std::optional<QByteArray> resumeData;
    int statusCode = 0;
    QString message;
    ModelDownloadCause cause = ModelDownloadCause::Unknown;
    bool operator==(const ModelDownloadError &) const = default;
};

struct ModelDownloadResponse {
    int statusCode = 0;
    QUrl url;
};

// One attempt of one transfer, shared between the caller and the transport: pause it into
// resume data or cancel it. Main thread.
class ModelDownloadControl {
public:
    ModelDownloadControl();
    ~ModelDownloadControl();
    ModelDownloadControl(const ModelDownloadControl &) = delete;
    ModelDownloadControl &operator=(const ModelDownloadControl &) = delete;

    // The resume data of the paused transfer, or none; every caller gets the same value.
    QCoro::Task<std::optional<QByteArray>> pause();
    void cancel();
    // The connection is not to be trusted (the machine slept): the running transfer ends at once
    // as a lost connection, with resume data where it can go on. Nothing when none runs.
    void interrupt();
    bool isCancelled() const;
    bool isPausing() const;
    int64_t bytesReceivedAtPause() const;

    // The transport's side.
    struct Task {
        std::function<int64_t()> bytesReceived;
        std::function<void()> cancel;
        std::function<void()> cancelProducingResumeData; // ends with finishPause()
        std::function<void()> interrupt; // ends as a transient failure; may be empty
    };
    // False when the task must not be started (cancelled, or paused already).
    bool attach(Task task);
    // The task has ended: a later pause() has nothing to stop and hands no data at once.
    void detach();
    void finishPause(std::optional<QByteArray> data);

private:
    struct Private;
    std::shared_ptr<Private> d;
};

class ModelDownloading {
public:
    using Progress = std::function<void(int64_t completed, int64_t total)>;
    virtual ~ModelDownloading() = default;
    virtual QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(
        ModelDownloadRequest request, std::shared_ptr<ModelDownloadControl> control, Progress onProgress) = 0;
    // Removes what the transport keeps on disk to resume a transfer to this destination, once
    // that transfer is given up for good (its resume data is dropped with it).
    virtual void discardPartial(const QString &destinationPath) { Q_UNUSED(destinationPath); }
};

// Downloads over QNetworkAccessManager into a hidden ".<name>.partial" file beside the
// destination, then moves it into place. Pause and resume continue the partial file through
// HTTP ranges ("Range" with "If-Range" and the server's validator); the resume data is our
// own small JSON blob naming the address, the partial file, its length and the validator.
// Only https, or plain http to this machine. A connection that sends nothing for
// `inactivityTimeoutMs` is given up as a transient failure, with resume data. A transfer that
// fails before any answer while `desktopOffline` says so is put down to being offline, whatever
// the socket reported (a host answered from a cache, a route that is gone). Main thread.
class NetworkModelDownloader final : public ModelDownloading {
public:
    explicit NetworkModelDownloader(QNetworkAccessManager *network, int inactivityTimeoutMs = 60000,
                                    std::function<bool()> desktopOffline = {});
    QCoro::Task<Result<ModelDownloadResponse, ModelDownloadError>> transfer(
        ModelDownloadRequest request, std::shared_ptr<ModelDownloadControl> control, Progress onProgress) override;
    void discardPartial(const QString &destinationPath) override;

    static bool isAllowedURL(const QUrl &url);
    // The hidden file a transfer to `destination` writes into until it is complete.
    static QString partialPath(const QString &destination);

private:
    QNetworkAccessManager *m_network;
    int m_timeoutMs;
    std::function<bool()> m_desktopOffline;
};

// The cause of a failed reply, by its network error.
ModelDownloadCause modelDownloadCause(int networkError);

// A transfer that failed offline while the server had answered none of the download's
// transfers: the user is told at once, since they can act (connect, or use a file of their own),
// not after the waits that suit a connection lost midway.
bool offlineBeforeAnyAnswer(const ModelDownloadError &error, bool answeredBefore);

// The fraction of a possibly resumed download.
std::optional<double> downloadFraction(int64_t completed, int64_t total, int64_t resumeOffset,
                                       std::optional<int64_t> expectedTotal);

} // namespace qh
