#include "speech/models/ModelDownloadTransport.h"

#include "core/AtomicFile.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>

#include <qcoro/qcorofuture.h>

#include <cerrno>
#include <cmath>
#include <vector>

namespace qh {

using TransferResult = Result<ModelDownloadResponse, ModelDownloadError>;

// ---------------------------------------------------------------------------------------------
// Control

struct ModelDownloadControl::Private {
    std::optional<Task> task;
    bool isCancelled = false;
    bool isPausing = false;
    bool pauseFinished = false;
    std::optional<QByteArray> pausedData;
    std::vector<std::shared_ptr<QPromise<std::optional<QByteArray>>>> waiters;
    int64_t bytesReceivedAtPause = 0;
};

ModelDownloadControl::ModelDownloadControl() : d(std::make_shared<Private>()) {}
ModelDownloadControl::~ModelDownloadControl() = default;

QCoro::Task<std::optional<QByteArray>> ModelDownloadControl::pause()
{
    if (d->pauseFinished) {
        // A copy: QCoro moves from what co_return is given, and a later pause needs the data too.
        std::optional<QByteArray> data = d->pausedData;
        co_return data;
    }
    auto waiter = std::make_shared<QPromise<std::optional<QByteArray>>>();
    waiter->start();
    QFuture<std::optional<QByteArray>> future = waiter->future();
    d->waiters.push_back(waiter);
    if (!d->isPausing) {
        d->isPausing = true;
        if (!d->task) {
            finishPause(std::nullopt);
        } else {
            d->bytesReceivedAtPause = d->task->bytesReceived();
            d->task->cancelProducingResumeData();
        }
    }
    co_return co_await future;
}

void ModelDownloadControl::cancel()
{
    d->isCancelled = true;
    if (d->task)
        d->task->cancel();
}

void ModelDownloadControl::interrupt()
{
    if (d->task && d->task->interrupt && !d->isCancelled && !d->isPausing)
        d->task->interrupt();
}

bool ModelDownloadControl::isCancelled() const { return d->isCancelled; }
bool ModelDownloadControl::isPausing() const { return d->isPausing; }
int64_t ModelDownloadControl::bytesReceivedAtPause() const { return d->bytesReceivedAtPause; }

void ModelDownloadControl::detach()
{
    d->task.reset();
}

bool ModelDownloadControl::attach(Task task)
{
    d->task = std::move(task);
    if (d->isCancelled)
        return false;
    if (d->isPausing) {
        // A pause that already handed out "no data" stays that way: the task is not started.
        if (!d->pauseFinished)
            finishPause(std::nullopt);
        return false;
    }
    return true;
}

void ModelDownloadControl::finishPause(std::optional<QByteArray> data)
{
    if (d->pauseFinished)
        return;
    d->pauseFinished = true;
    d->pausedData = data;
    auto waiters = std::move(d->waiters);
    d->waiters.clear();
    for (auto &w : waiters) {
        w->addResult(data);
        w->finish();
    }
}

// ---------------------------------------------------------------------------------------------
// Resume data: {"offset":…,"partial":"…","url":"…","validator":"…"}

namespace {

struct ResumeBlob {
    QUrl url;
    QString partialPath;
    int64_t offset = 0;
    QString validator;

    QByteArray encode() const
    {
        json::Json o = json::Json::object();
        o["offset"] = offset;
        o["partial"] = partialPath.toStdString();
        o["url"] = url.toString().toStdString();
        o["validator"] = validator.toStdString();
        o["version"] = 1;
        json::EncodeOptions options;
        options.sortedKeys = true;
        options.escapeSlashes = false;
        auto bytes = json::encode(o, options);
        return bytes.ok() ? bytes.value() : QByteArray();
    }

    static std::optional<ResumeBlob> decode(const QByteArray &bytes)
    {
        auto decoded = json::decode(bytes);
        if (!decoded.ok() || !decoded.value().is_object())
            return std::nullopt;
        const auto &o = decoded.value();
        const auto url = json::string(o, "url");
        const auto partial = json::string(o, "partial");
        const auto offset = json::integer(o, "offset");
        if (!url || !partial || !offset || *offset < 0)
            return std::nullopt;
        return ResumeBlob{QUrl(*url), *partial, *offset, json::string(o, "validator").value_or(QString())};
    }
};

QString partialPathFor(const QString &destination)
{
    const QFileInfo info(destination);
    return info.dir().filePath(QStringLiteral(".") + info.fileName() + QStringLiteral(".partial"));
}

bool isTransient(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TimeoutError:
    // Our own aborts (pause, cancel) are told apart before this: an abort that is neither
    // is the transfer timeout, a connection that went quiet.
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
        return true;
    default:
        return false;
    }
}

// One transfer: the reply, the partial file and the bookkeeping of ranges.
class TransferJob : public QObject {
public:
    TransferJob(QNetworkAccessManager *network, int timeoutMs, std::function<bool()> desktopOffline,
                ModelDownloadRequest request, std::shared_ptr<ModelDownloadControl> control,
                ModelDownloading::Progress onProgress,
                std::shared_ptr<QPromise<std::shared_ptr<TransferResult>>> promise)
        : m_network(network)
        , m_timeoutMs(timeoutMs)
        , m_desktopOffline(std::move(desktopOffline))
        , m_request(std::move(request))
        , m_control(std::move(control))
        , m_onProgress(std::move(onProgress))
        , m_promise(std::move(promise))
    {
        m_trailingReport.setSingleShot(true);
        connect(&m_trailingReport, &QTimer::timeout, this, [this] {
            if (const auto pending = std::exchange(m_pendingReport, std::nullopt))
                this->onProgress(pending->first, pending->second);
        });
    }

    void start()
    {
        m_fromResumeData = m_request.resumeData.has_value();
        QUrl url = m_request.sourceURL;
        m_partialPath = partialPathFor(m_request.destinationPath);
        if (m_fromResumeData) {
            const auto blob = ResumeBlob::decode(*m_request.resumeData);
            if (!blob || !QFileInfo(blob->partialPath).isFile() || QFileInfo(blob->partialPath).size() < blob->offset) {
                complete(ModelDownloadError{ModelDownloadError::Kind::ResumeFailed, {}, 0, QStringLiteral("resume data unusable")});
                return;
            }
            url = blob->url;
            m_partialPath = blob->partialPath;
            m_offset = blob->offset;
            m_validator = blob->validator;
            // Resume data is only made where ranges are served: a transfer that fails again
            // before an answer keeps what is on hand.
            m_acceptsRanges = true;
        }
        if (!NetworkModelDownloader::isAllowedURL(url)) {
            complete(ModelDownloadError{ModelDownloadError::Kind::InsecureURL, {}, 0, url.scheme()});
            return;
        }
        m_url = url;
        m_file.setFileName(m_partialPath);
        QDir().mkpath(QFileInfo(m_partialPath).absolutePath());
        if (!m_file.open(QIODevice::ReadWrite) || !m_file.resize(m_offset) || !m_file.seek(m_offset)) {
            if (isOutOfSpace(errno))
                m_diskFull = true;
            complete(fileError(m_file.errorString()));
            return;
        }

        QPointer<TransferJob> self(this);
        const bool startIt = m_control->attach(ModelDownloadControl::Task{
            // What this transfer received, as a platform task counts it: the bytes a resumed
            // transfer started from are the caller's own resume offset.
            [self] { return self ? self->m_written : int64_t(0); },
            [self] { if (self) self->abortReply(); },
            [self] { if (self) self->pauseReply(); },
            [self] { if (self) self->interruptReply(); },
        });
        if (!startIt) {
            complete(m_control->isCancelled() ? cancelledError()
                                              : ModelDownloadError{ModelDownloadError::Kind::Paused, {}, 0, {}});
            return;
        }

        QNetworkRequest request(url);
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
        request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        request.setTransferTimeout(m_timeoutMs);
        if (m_fromResumeData) {
            request.setRawHeader("Range", "bytes=" + QByteArray::number(m_offset) + "-");
            if (!m_validator.isEmpty())
                request.setRawHeader("If-Range", m_validator.toUtf8());
        }
        m_reply = m_network->get(request);
        connect(m_reply, &QNetworkReply::readyRead, this, [this] { onReadyRead(); });
        connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
    }

private:
    static ModelDownloadError cancelledError() { return ModelDownloadError{ModelDownloadError::Kind::Cancelled, {}, 0, {}}; }

    void abortReply()
    {
        if (m_reply)
            m_reply->abort();
    }

    // Ends the transfer as its inactivity timeout would, at once.
    void interruptReply()
    {
        if (!m_reply || !m_reply->isRunning())
            return;
        m_interrupted = true;
        m_reply->abort();
    }

    void pauseReply()
    {
        if (m_reply && m_reply->isRunning())
            m_reply->abort();
        else if (!m_reply)
            m_control->finishPause(std::nullopt);
    }

    // Decides once, from the response head, whether and where the body is written.
    bool acceptHead()
    {
        if (m_headSeen)
            return m_accepted;
        // No response yet (a connection that failed or never answered): nothing is decided,
        // so the failure is classified by its network error.
        const QVariant statusValue = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            return false;
        m_headSeen = true;
        m_status = statusValue.toInt();
        const QByteArray etag = m_reply->rawHeader("ETag");
        if (!etag.isEmpty() && !etag.startsWith("W/"))
            m_validator = QString::fromLatin1(etag);
        else if (m_reply->hasRawHeader("Last-Modified"))
            m_validator = QString::fromLatin1(m_reply->rawHeader("Last-Modified"));
        m_acceptsRanges = m_reply->rawHeader("Accept-Ranges").trimmed() == "bytes" || m_status == 206;
        if (m_fromResumeData) {
            if (m_status == 206) {
                const QByteArray range = m_reply->rawHeader("Content-Range"); // "bytes a-b/n"
                const qsizetype space = range.indexOf(' ');
                const qsizetype dash = range.indexOf('-');
                if (space < 0 || dash < 0 || range.mid(space + 1, dash - space - 1).toLongLong() != m_offset)
                    return m_accepted = false;
                m_accepted = true;
            } else if (m_status == 200) {
                // The file changed (or ranges are not served): the body is the whole file.
                m_offset = 0;
                m_file.resize(0);
                m_file.seek(0);
                m_accepted = true;
            } else {
                m_accepted = false;
            }
        } else {
            m_accepted = m_status >= 200 && m_status <= 299;
        }
        return m_accepted;
    }

    void onReadyRead()
    {
        if (!acceptHead()) {
            m_reply->readAll();
            return;
        }
        const QByteArray data = m_reply->readAll();
        if (m_file.write(data) != data.size()) {
            noteWriteFailure();
            failWrite();
            return;
        }
        m_written += data.size();
        // QNetworkReply's own progress signal is choked and stays silent while a server
        // stalls, so progress is reported from the bytes written.
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        onProgress(m_written, length.isValid() ? length.toLongLong() : -1);
    }

    void onProgress(qint64 received, qint64 total)
    {
        if (!m_onProgress || total <= 0 || !acceptHead())
            return;
        const double fraction = double(received) / double(total);
        if (m_lastReport.isValid() && m_lastReport.elapsed() < 100) {
            // Reported once the 0.1 s have passed, so that the last bytes before a server
            // stalls are not left unreported.
            m_pendingReport = {received, total};
            if (!m_trailingReport.isActive())
                m_trailingReport.start(int(100 - m_lastReport.elapsed()));
            return;
        }
        if (std::abs(fraction - m_lastFraction) < 0.001)
            return;
        m_pendingReport.reset();
        m_trailingReport.stop();
        m_lastReport.start();
        m_lastFraction = fraction;
        m_onProgress(received, total);
    }

    void noteWriteFailure()
    {
        m_writeFailed = true;
        if (isOutOfSpace(errno))
            m_diskFull = true;
    }

    // A write the disk refused ends the transfer there: what follows could not be kept either,
    // and a server that then stalls would leave it to end at the timeout as a lost connection.
    void failWrite()
    {
        // A short write leaves QFile no error text of its own.
        const QString message = m_diskFull ? QStringLiteral("the disk is full") : m_file.errorString();
        m_trailingReport.stop();
        m_pendingReport.reset();
        if (QNetworkReply *reply = std::exchange(m_reply, nullptr)) {
            reply->disconnect(this);
            reply->abort();
            reply->deleteLater();
        }
        discardPartial();
        if (m_control->isPausing())
            m_control->finishPause(std::nullopt); // nothing kept to resume from
        complete(fileError(message));
    }

    ModelDownloadError fileError(const QString &message) const
    {
        return ModelDownloadError{ModelDownloadError::Kind::FileError,
                                  {},
                                  0,
                                  message,
                                  m_diskFull ? ModelDownloadCause::DiskFull : ModelDownloadCause::DiskError};
    }

    std::optional<QByteArray> resumeData()
    {
        const int64_t have = m_offset + m_written;
        if (have <= 0 || !m_acceptsRanges || m_writeFailed)
            return std::nullopt;
        m_file.flush();
        return ResumeBlob{m_url, m_partialPath, have, m_validator}.encode();
    }

    void discardPartial()
    {
        m_file.close();
        QFile::remove(m_partialPath);
    }

    void onFinished()
    {
        if (m_reply->bytesAvailable() > 0)
            onReadyRead();
        if (m_done)
            return; // the last bytes filled the disk: failWrite() ended the transfer
        acceptHead();
        const QNetworkReply::NetworkError error = m_reply->error();
        const int64_t contentLength = m_reply->header(QNetworkRequest::ContentLengthHeader).isValid()
                                          ? m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()
                                          : -1;
        m_reply->deleteLater();
        m_reply = nullptr;

        if (m_control->isPausing()) {
            const auto data = resumeData();
            m_file.close();
            if (!data)
                QFile::remove(m_partialPath);
            m_control->finishPause(data);
            complete(ModelDownloadError{ModelDownloadError::Kind::Paused, {}, 0, {}});
            return;
        }
        if (m_control->isCancelled()) {
            discardPartial();
            complete(cancelledError());
            return;
        }
        if (m_headSeen && !m_accepted) {
            discardPartial();
            if (m_fromResumeData)
                complete(ModelDownloadError{ModelDownloadError::Kind::ResumeFailed, {}, m_status, {}});
            else if (m_status > 0)
                complete(ModelDownloadError{
                    ModelDownloadError::Kind::HttpStatus, {}, m_status, {}, ModelDownloadCause::ServerError});
            else
                complete(ModelDownloadError{ModelDownloadError::Kind::DownloadFailed, {}, 0, {}});
            return;
        }
        const bool truncated = error == QNetworkReply::NoError && contentLength >= 0 && m_written < contentLength;
        if (error != QNetworkReply::NoError || truncated) {
            // A timeout before any answer is a server that does not answer, not a lost connection.
            ModelDownloadCause cause = truncated || m_interrupted                ? ModelDownloadCause::ConnectionLost
                : error == QNetworkReply::OperationCanceledError && !m_headSeen ? ModelDownloadCause::ServerUnreachable
                                                                                : modelDownloadCause(error);
            if (!truncated && !m_headSeen && m_desktopOffline && m_desktopOffline())
                cause = ModelDownloadCause::Offline;
            if (truncated || isTransient(error)) {
                const auto data = resumeData();
                m_file.close();
                if (!data)
                    QFile::remove(m_partialPath);
                complete(ModelDownloadError{ModelDownloadError::Kind::Transient, data, 0,
                                            QStringLiteral("network error %1").arg(int(error)), cause});
                return;
            }
            discardPartial();
            if (m_fromResumeData)
                complete(ModelDownloadError{ModelDownloadError::Kind::ResumeFailed, {}, 0, {}});
            else
                complete(ModelDownloadError{
                    ModelDownloadError::Kind::Other, {}, 0, QStringLiteral("network error %1").arg(int(error)), cause});
            return;
        }
        if (!m_headSeen || m_status == 0) {
            discardPartial();
            complete(ModelDownloadError{m_fromResumeData ? ModelDownloadError::Kind::ResumeFailed : ModelDownloadError::Kind::DownloadFailed, {}, 0, {}});
            return;
        }
        if (!m_writeFailed && !m_file.flush())
            noteWriteFailure();
        if (m_writeFailed) {
            const QString message = m_file.errorString();
            discardPartial();
            complete(fileError(message));
            return;
        }
        m_file.close();
        QFile::remove(m_request.destinationPath);
        if (!QFile::rename(m_partialPath, m_request.destinationPath)) {
            QFile::remove(m_partialPath);
            complete(fileError(QStringLiteral("could not move the downloaded file into place")));
            return;
        }
        complete(ModelDownloadResponse{m_status, m_url});
    }

    void complete(TransferResult result)
    {
        if (m_done)
            return;
        m_done = true;
        m_control->detach();
        if (m_file.isOpen())
            m_file.close();
        m_promise->addResult(std::make_shared<TransferResult>(std::move(result)));
        m_promise->finish();
        deleteLater();
    }

    QNetworkAccessManager *m_network;
    int m_timeoutMs;
    std::function<bool()> m_desktopOffline;
    ModelDownloadRequest m_request;
    std::shared_ptr<ModelDownloadControl> m_control;
    ModelDownloading::Progress m_onProgress;
    std::shared_ptr<QPromise<std::shared_ptr<TransferResult>>> m_promise;
    QNetworkReply *m_reply = nullptr;
    QFile m_file;
    QUrl m_url;
    QString m_partialPath;
    QString m_validator;
    int64_t m_offset = 0;
    int64_t m_written = 0;
    int m_status = 0;
    bool m_fromResumeData = false;
    bool m_headSeen = false;
    bool m_accepted = false;
    bool m_acceptsRanges = false;
    bool m_writeFailed = false;
    bool m_diskFull = false;
    bool m_interrupted = false;
    bool m_done = false;
    QElapsedTimer m_lastReport;
    double m_lastFraction = -1.0;
    QTimer m_trailingReport;
    std::optional<std::pair<qint64, qint64>> m_pendingReport;
};

} // namespace

NetworkModelDownloader::NetworkModelDownloader(QNetworkAccessManager *network, int inactivityTimeoutMs,
                                               std::function<bool()> desktopOffline)
    : m_network(network)
    , m_timeoutMs(inactivityTimeoutMs)
    , m_desktopOffline(std::move(desktopOffline))
{
}

void NetworkModelDownloader::discardPartial(const QString &destinationPath)
{
    QFile::remove(partialPathFor(destinationPath));
}

QString NetworkModelDownloader::partialPath(const QString &destination)
{
    return partialPathFor(destination);
}

bool NetworkModelDownloader::isAllowedURL(const QUrl &url)
{
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QString host = url.host();
    return host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
}

QCoro::Task<TransferResult> NetworkModelDownloader::transfer(ModelDownloadRequest request,
                                                             std::shared_ptr<ModelDownloadControl> control,
                                                             Progress onProgress)
{
    auto promise = std::make_shared<QPromise<std::shared_ptr<TransferResult>>>();
    promise->start();
    QFuture<std::shared_ptr<TransferResult>> future = promise->future();
    auto *job = new TransferJob(m_network, m_timeoutMs, m_desktopOffline, std::move(request), std::move(control),
                                std::move(onProgress), promise);
    job->start();
    const std::shared_ptr<TransferResult> result = co_await future;
    co_return *result;
}

bool offlineBeforeAnyAnswer(const ModelDownloadError &error, bool answeredBefore)
{
    return error.kind == ModelDownloadError::Kind::Transient && error.cause == ModelDownloadCause::Offline && !answeredBefore;
}

ModelDownloadCause modelDownloadCause(int networkError)
{
    switch (QNetworkReply::NetworkError(networkError)) {
    // With no network the server's name is the first thing that cannot be found.
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError: return ModelDownloadCause::Offline;
    // Qt's word for the socket errors it does not name: an unreachable network, a proxy
    // that refuses the connection.
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::SslHandshakeFailedError: return ModelDownloadCause::ServerUnreachable;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::ProxyConnectionClosedError: return ModelDownloadCause::ConnectionLost;
    default: return ModelDownloadCause::Unknown;
    }
}

std::optional<double> downloadFraction(int64_t completed, int64_t total, int64_t resumeOffset,
                                       std::optional<int64_t> expectedTotal)
{
    if (total <= 0)
        return std::nullopt;
    double fraction = 0;
    const bool partialCounts = resumeOffset != 0
                               && (!expectedTotal || *expectedTotal <= 0
                                   || !(double(*expectedTotal) * 0.01 >= std::abs(double(total - *expectedTotal))));
    if (partialCounts)
        fraction = double(completed + resumeOffset) / double(total + resumeOffset);
    else
        fraction = double(completed) / double(total);
    if (!(fraction > 0))
        return 0.0;
    return std::min(1.0, fraction);
}

} // namespace qh
