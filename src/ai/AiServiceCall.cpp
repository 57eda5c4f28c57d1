/*
 * Sends requests to the AI service and reduces whatever comes back to one answer or one failure.
 * post() gets address and authorization from the target, runs exchange() once or, after a token
 * refresh, twice, and maps how each exchange ended to its result. exchange() makes one HTTP round
 * trip and keeps a ReplyReader in its coroutine frame until the reader signals that it is done.
 * The reader is driven by the reply's signals, the deadline and the cancel token; whichever
 * reaches finish() first fixes the outcome.
 */
#include "ai/AiServiceCall.h"

#include "ai/AiServiceRequest.h"
#include "ai/AiServiceTarget.h"
#include "ai/EnhancementProxyUrl.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace qh {

namespace {

// Reads one reply to its end: decides from the headers whether it is an event stream, hands
// events on, and says `done` exactly once. The reply stays the network manager's child: a
// manager that goes first takes its replies along, which ends the exchange as failed.
class ReplyReader : public QObject {
    Q_OBJECT
public:
    ReplyReader(QNetworkReply *reply, Clock &clock, const AiServiceCall::Request &request,
                AiServiceCall::EventHandler onEvent, CancellationToken cancel)
        : m_reply(reply)
        , m_clock(clock)
        , m_onEvent(std::move(onEvent))
        , m_parser(request.eventLimit)
        , m_cancel(cancel)
        , m_deadlineAfter(request.deadline)
        , m_deadlineFromLastEvent(request.deadlineFromLastEvent)
        , m_acceptStream(request.acceptEventStream)
        , m_bodyLimit(request.bodyLimit)
        , m_head(request.verb == "HEAD")
    {
        // Headers can arrive well before any body, so read() also runs on them and settles status
        // and stream type early.
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyReader::read);
        connect(reply, &QNetworkReply::readyRead, this, &ReplyReader::read);
        connect(reply, &QNetworkReply::finished, this, &ReplyReader::end);
        // Gone with its manager: said later, never inside the manager's destructor.
        connect(reply, &QObject::destroyed, this, [this] {
            // By the time this runs m_reply is null, so finish() leaves the network error and its
            // text at their defaults.
            QMetaObject::invokeMethod(this, [this] { finish(AiServiceExchange::Ended::Failed); }, Qt::QueuedConnection);
        });
        startDeadline();
        QPointer<ReplyReader> self(this);
        m_cancelId = cancel.onCancel([self] {
            // Abort on the reply's own thread, outside whatever code is cancelling.
            QMetaObject::invokeMethod(
                self, [self] {
                    if (self)
                        self->abort(AiServiceExchange::Ended::Cancelled);
                },
                Qt::QueuedConnection);
        });
    }

    ~ReplyReader() override
    {
        // The token may outlive the reader, so its callback goes first.
        m_cancel.removeCallback(m_cancelId);
        if (!m_reply)
            return;
        // abort() emits finished at once; without this disconnect, end() would run on a
        // half-destroyed reader.
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        m_reply->deleteLater();
    }

    bool isDone() const { return m_done; }
    AiServiceExchange result() const { return m_result; }

Q_SIGNALS:
    void done();

private:
    // Counts the whole m_deadlineAfter from now. With 300 seconds and an event at second 290, a
    // stream whose deadline follows its events has until second 590.
    void startDeadline()
    {
        // A caller that cancelled at the same moment (its own deadline) wins: its abort is queued.
        m_deadline = m_clock.callAfter(m_deadlineAfter, this, [this] {
            abort(m_cancel.isCancelled() ? AiServiceExchange::Ended::Cancelled : AiServiceExchange::Ended::Deadline);
        });
    }

    // Records the reason, then lets the reply's finished signal lead through end() to finish().
    // The first reason stays: a deadline that fires after a cancel changes nothing.
    void abort(AiServiceExchange::Ended why)
    {
        if (m_done || !m_reply || m_abortedFor)
            return;
        // Must be set before the abort below, which can call end() before it returns.
        m_abortedFor = why;
        if (m_reply->isRunning())
            m_reply->abort();
    }

    // The single exit of the reader; later calls return at once, which keeps done() to one
    // emission. The error, its text and the HTTP/2 flag are copied before the reply is aborted,
    // because an abort replaces the reply's error with its own.
    void finish(AiServiceExchange::Ended ended)
    {
        if (m_done)
            return;
        m_done = true;
        m_result.ended = ended;
        m_deadline.reset();
        if (m_reply) {
            m_result.networkError = int(m_reply->error());
            m_result.errorString = m_reply->errorString();
            // Qt reported no error for the shortened body, so one is supplied; otherwise the
            // result would say Failed with error 0.
            if (m_cutShort && m_result.networkError == QNetworkReply::NoError) {
                m_result.networkError = int(QNetworkReply::RemoteHostClosedError);
                m_result.errorString = QStringLiteral("The connection closed before the whole answer came.");
            }
            m_result.http2 = m_reply->attribute(QNetworkRequest::Http2WasUsedAttribute).toBool();
            // Disconnected first so that the abort doesn't come back through end().
            disconnect(m_reply, nullptr, this, nullptr);
            if (m_reply->isRunning())
                m_reply->abort();
        }
        Q_EMIT done();
    }

    // Fixes status, headers and stream type once, from the first moment a status exists. Returns
    // false before that, and read() then leaves the data in the reply for a later call.
    bool decide()
    {
        if (m_decided)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        m_decided = true;
        m_result.httpStatus = status.toInt();
        m_result.headers = m_reply->rawHeaderPairs();
        m_result.eventStream =
            m_acceptStream && AiServiceFailure::isEventStream(status.toInt(), m_reply->header(QNetworkRequest::ContentTypeHeader).toString());
        return true;
    }

    // True when the answer ended here.
    bool handle(const Result<QList<EventStreamParser::Event>> &events)
    {
        if (!events) {
            finish(AiServiceExchange::Ended::StreamInvalid);
            return true;
        }
        // Once the handler returns true, the remaining events of the same chunk are dropped.
        for (const auto &event : *events) {
            if (m_onEvent && m_onEvent(event)) {
                m_result.stopped = true;
                finish(AiServiceExchange::Ended::Answered);
                return true;
            }
        }
        // Only complete events extend the deadline, not bare bytes, and an exchange already being
        // aborted gets no new one.
        if (!events->isEmpty() && m_deadlineFromLastEvent && !m_abortedFor)
            startDeadline();
        return false;
    }

    void read()
    {
        if (m_done || !m_reply || !decide())
            return;
        // An aborted reply is closed; nothing is left to read.
        if (!m_reply->isOpen())
            return;
        const QByteArray chunk = m_reply->readAll();
        // A stream's bytes go to the parser and never into the body. With a limit of 65,537 and
        // 65,000 bytes held, at most 537 more are kept from this chunk.
        if (m_result.eventStream)
            handle(m_parser.feed(chunk));
        else if (m_bodyLimit < 0)
            m_result.body.append(chunk);
        else if (m_result.body.size() < m_bodyLimit)
            m_result.body.append(chunk.left(m_bodyLimit - m_result.body.size()));
        // A refusal is read to its bound and no further: waiting for the rest of a body that
        // goes on (or never ends) would turn the refusal into a lost connection.
        if (!m_result.eventStream && m_bodyLimit >= 0 && m_result.body.size() >= m_bodyLimit)
            finish(AiServiceExchange::Ended::Answered);
    }

    // Runs when the reply finishes. The order of the checks matters: remaining bytes first, then a
    // recorded abort reason, then transport errors, then a short body, and only then a normal
    // answer.
    void end()
    {
        if (m_done)
            return;
        // Data can still be unread when finished arrives, and reading it may itself end the
        // exchange.
        read();
        if (m_done)
            return;
        // An aborted reply also carries a network error, so the recorded reason has to be looked
        // at before that error.
        if (m_abortedFor) {
            finish(*m_abortedFor);
            return;
        }
        // Qt sets an error for refusals such as 404 too; those have a status and a body and must
        // still count as answered.
        const bool transport = AiServiceFailure::isTransportError(int(m_reply->error()));
        if (!m_decided || transport) {
            // The token can be cancelled while its queued abort has not run yet; that still counts
            // as cancelled.
            finish(m_cancel.isCancelled() ? AiServiceExchange::Ended::Cancelled : AiServiceExchange::Ended::Failed);
            return;
        }
        // Qt can finish a reply whose connection dropped mid-body without an error: a body shorter
        // than its stated length is a lost connection, not an answer to decode.
        if (cutShort()) {
            // finish() reads this flag to fill in the missing error, so it is set first.
            m_cutShort = true;
            finish(m_cancel.isCancelled() ? AiServiceExchange::Ended::Cancelled : AiServiceExchange::Ended::Failed);
            return;
        }
        // A last event without its blank line still counts.
        if (m_result.eventStream && handle(m_parser.finish()))
            return;
        finish(AiServiceExchange::Ended::Answered);
    }

    bool cutShort() const
    {
        // A HEAD's length is the body it did not send; a capped or streamed body is not kept whole;
        // a decoded body's length is not the one on the wire; a chunked body ends with its last
        // chunk, whatever length is stated beside it.
        if (m_head || m_result.eventStream || m_bodyLimit >= 0 || !m_reply->rawHeader("Content-Encoding").isEmpty()
            || !m_reply->rawHeader("Transfer-Encoding").isEmpty())
            return false;
        bool ok = false;
        const qint64 stated = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        // With 1000 bytes stated and 600 received this is true; without a usable Content-Length,
        // ok is false and the body is taken as complete.
        return ok && m_result.body.size() < stated;
    }

    // Becomes null when the network manager deletes the reply, hence the checks before use.
    QPointer<QNetworkReply> m_reply;
    Clock &m_clock;
    AiServiceCall::EventHandler m_onEvent;
    EventStreamParser m_parser;
    CancellationToken m_cancel;
    quint64 m_cancelId = 0;
    Duration m_deadlineAfter;
    bool m_deadlineFromLastEvent = false;
    std::shared_ptr<void> m_deadline;
    bool m_acceptStream = false;
    qsizetype m_bodyLimit = -1;
    bool m_head = false;
    bool m_cutShort = false;
    bool m_decided = false;
    bool m_done = false;
    // Empty unless this reader aborted the reply itself; it tells such an end from a connection
    // that failed.
    std::optional<AiServiceExchange::Ended> m_abortedFor;
    AiServiceExchange m_result;
};

} // namespace

AiServiceCall::AiServiceCall(QNetworkAccessManager &session, Clock &clock, AiServiceTarget &target)
    : m_session(&session), m_clock(&clock), m_target(&target)
{
}

QUrl AiServiceCall::endpoint(const QUrl &base, const QString &path)
{
    if (path.isEmpty())
        return base;
    QUrl url = base;
    QString prefix = url.path();
    if (!prefix.endsWith(QLatin1Char('/')))
        prefix += QLatin1Char('/');
    url.setPath(prefix + path);
    return url;
}

QByteArray AiServiceCall::requestKey(const QString &path, const QByteArray &body)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(path.toUtf8());
    // The zero byte separates path from body, so "a" with "bc" and "ab" with "c" hash differently.
    // The length is explicit because a plain C string would end before it.
    hash.addData(QByteArrayView("\0", 1));
    QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject()) {
        // Parsing and writing the object again evens out spacing and key order, so two tries that
        // differ only in those or in the operationID share a key. A body that is no JSON object is
        // hashed byte for byte.
        QJsonObject object = document.object();
        object.remove(QLatin1String("operationID"));
        hash.addData(QJsonDocument(object).toJson(QJsonDocument::Compact));
    } else {
        hash.addData(body);
    }
    return hash.result();
}

bool AiServiceCall::isTokenRefusal(const QString &code)
{
    return code == QLatin1String("token_expired") || code == QLatin1String("invalid_token");
}

QCoro::Task<AiServiceExchange> AiServiceCall::exchange(QNetworkAccessManager &session, Clock &clock, Request request, EventHandler onEvent,
                                                       CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return AiServiceExchange{AiServiceExchange::Ended::Cancelled, {}, {}, {}, false, false, 0, {}, false};
    QNetworkRequest networkRequest = aiServiceRequest(request.url, request.transferTimeoutMs);
    if (request.verb == "POST")
        networkRequest.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (request.acceptEventStream)
        networkRequest.setRawHeader("Accept", "text/event-stream");
    if (request.authorization)
        networkRequest.setRawHeader("Authorization", request.authorization->toUtf8());
    // Any verb other than HEAD goes out as a POST.
    QNetworkReply *reply = request.verb == "HEAD" ? session.head(networkRequest) : session.post(networkRequest, request.body);
    // Lives in this coroutine's frame: destroying the frame destroys the reader, which aborts a
    // reply still running.
    ReplyReader reader(reply, clock, request, std::move(onEvent), cancel);
    // Waiting for a signal that was already emitted would never resume.
    if (!reader.isDone())
        co_await qCoro(&reader, &ReplyReader::done);
    co_return reader.result();
}

QCoro::Task<Result<AiServiceCall::Answer, AiServiceFailure>> AiServiceCall::post(Post post, EventHandler onEvent, CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    // Copied to locals so that nothing after a wait reads this object's members.
    QNetworkAccessManager *session = m_session;
    Clock *clock = m_clock;
    AiServiceTarget *target = m_target;
    auto resolving = target->resolveRequest(requestKey(post.path, post.body));
    const auto resolved = co_await std::move(resolving);
    // Checked before the general case because this refusal has its own failure instead of the
    // caller's `unavailable`.
    if (!resolved && resolved.error().code == QLatin1String(AiServiceTarget::kRequestStoppedTheService)) {
        if (post.unresolved)
            post.unresolved(resolved.error());
        co_return AiServiceTarget::serviceStoppedAgain();
    }
    if (!resolved) {
        if (post.unresolved)
            post.unresolved(resolved.error());
        AiServiceFailure unavailable = post.unavailable;
        unavailable.cause = resolved.error().code;
        co_return unavailable;
    }
    const QUrl url = endpoint(resolved->baseUrl, post.path);
    std::optional<QString> authorization = resolved->authorization;
    const std::shared_ptr<void> inFlight = resolved->inFlight; // released with this frame, when the request has ended
    // Never send text or a token unprotected off this machine.
    if (!EnhancementProxyUrl::isAllowed(url))
        co_return post.unavailable;

    // Runs at most twice: the second pass happens only after a token refresh, and `refreshed` then
    // rules out a third.
    for (bool refreshed = false;;) {
        // Asked again on the second pass, since the permission may have changed during the waits
        // in between.
        if (post.permitted && !post.permitted())
            co_return post.notPermitted;
        if (cancel.isCancelled())
            co_return AiServiceFailure::cancelled();
        Request request;
        request.url = url;
        request.body = post.body;
        request.authorization = authorization;
        request.transferTimeoutMs = post.transferTimeoutMs;
        request.deadline = post.deadline;
        request.deadlineFromLastEvent = post.deadlineFromLastEvent;
        request.acceptEventStream = post.eventStream;
        request.bodyLimit = post.errorBodyLimit;
        request.eventLimit = post.eventLimit;
        // A JSON answer is read whole; only a refusal's body is capped.
        if (!post.eventStream)
            request.bodyLimit = -1;
        if (post.sending)
            post.sending();
        auto sending = exchange(*session, *clock, request, onEvent, cancel);
        AiServiceExchange result = co_await std::move(sending);
        if (post.exchanged)
            post.exchanged(result);

        switch (result.ended) {
        case AiServiceExchange::Ended::Cancelled:
            co_return AiServiceFailure::cancelled();
        case AiServiceExchange::Ended::Deadline:
        case AiServiceExchange::Ended::Failed: {
            if (cancel.isCancelled())
                co_return AiServiceFailure::cancelled();
            // Returned before the target is asked about a lost service: the handshake failed, so
            // no answer was under way.
            if (result.networkError == QNetworkReply::SslHandshakeFailedError)
                co_return untrustedCertificate();
            // A deadline set by the caller says nothing about the service having stopped, so only
            // a failed connection asks the target.
            if (result.ended == AiServiceExchange::Ended::Failed) {
                auto asking = target->lost(*resolved);
                if (auto why = co_await std::move(asking))
                    co_return *why;
            }
            co_return AiServiceFailure::network();
        }
        case AiServiceExchange::Ended::StreamInvalid:
            co_return AiServiceFailure::invalidResponse();
        case AiServiceExchange::Ended::Answered:
            break;
        }
        // A stream succeeds only when the handler ended it; its content has already gone to the
        // handler, so the body stays empty.
        if (result.eventStream) {
            if (result.stopped)
                co_return Answer{std::move(result.headers), {}};
            // The stream ended before its answer did.
            if (cancel.isCancelled())
                co_return AiServiceFailure::cancelled();
            auto asking = target->lost(*resolved);
            if (auto why = co_await std::move(asking))
                co_return *why;
            co_return AiServiceFailure::network();
        }
        // Only a plain 200 is an answer here. A 204, or a 200 that isn't an event stream when one
        // was asked for, goes on as a failure.
        const int status = result.httpStatus.value_or(0);
        if (!post.eventStream && status == 200)
            co_return Answer{std::move(result.headers), std::move(result.body)};
        // The exchange read this body without a limit because it might have been the answer; as a
        // refusal it is cut to the bound now.
        if (!post.eventStream && post.errorBodyLimit >= 0)
            result.body.truncate(post.errorBodyLimit);
        const AiServiceFailure failure =
            AiServiceFailure::fromResponse(status, result.body, headerValue(result.headers, "Retry-After").value_or(QByteArray()));
        // The refusal is final unless refreshing is allowed, hasn't been done yet, and both the
        // code and any required status point to the token.
        if (!post.refreshOnTokenRefusal || refreshed || !isTokenRefusal(failure.code)
            || (post.tokenRefusalStatus && status != *post.tokenRefusalStatus))
            co_return failure;
        auto refreshing = target->refreshedAuthorization();
        const std::optional<QString> fresh = co_await std::move(refreshing);
        // Without a new token a resend would meet the same refusal, so the first one is reported.
        if (!fresh)
            co_return failure;
        authorization = fresh;
        refreshed = true;
    }
}

} // namespace qh

#include "AiServiceCall.moc"
