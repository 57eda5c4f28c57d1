#include "meetings/notes/MeetingNotesClient.h"

#include "ai/AccessTokenProvider.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/contracts/EventStreamParser.h"

#include <QFuture>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QPromise>
#include <QTimer>

#include <qcoro/qcorofuture.h>

#include <memory>

namespace qh {

namespace {

using Outcome = Result<MeetingNotesResult, AiServiceFailure>;

// Wakes the reading loop once per burst of reply signals; a signal with no waiter is kept.
class ReplyWake : public QObject {
public:
    explicit ReplyWake(QNetworkReply *reply)
    {
        connect(reply, &QNetworkReply::readyRead, this, &ReplyWake::notify);
        connect(reply, &QNetworkReply::finished, this, &ReplyWake::notify);
        connect(reply, &QNetworkReply::metaDataChanged, this, &ReplyWake::notify);
    }
    void notify()
    {
        m_signalled = true;
        if (auto waiting = std::move(m_waiting)) {
            m_signalled = false;
            waiting->finish();
        }
    }
    QFuture<void> next()
    {
        auto promise = std::make_shared<QPromise<void>>();
        promise->start();
        if (m_signalled) {
            m_signalled = false;
            promise->finish();
        } else {
            m_waiting = promise;
        }
        return promise->future();
    }

private:
    std::shared_ptr<QPromise<void>> m_waiting;
    bool m_signalled = false;
};

bool isTransportError(QNetworkReply::NetworkError error) { return AiServiceFailure::isTransportError(int(error)); }

HttpHeaderList headersOf(const QNetworkReply &reply)
{
    HttpHeaderList out;
    for (const auto &pair : reply.rawHeaderPairs())
        out.append(pair);
    return out;
}

QNetworkRequest makeRequest(const QUrl &url, const std::optional<QString> &authorization)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(MeetingNotesClient::kTransferTimeoutMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // A redirect must not carry the transcript or the token to another origin.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "text/event-stream");
    if (authorization)
        request.setRawHeader("Authorization", authorization->toUtf8());
    return request;
}

struct Attempt {
    enum class Kind { Outcome, Refused };
    Kind kind = Kind::Outcome;
    std::optional<Outcome> outcome;
    AiServiceFailure refusal;
};

} // namespace

MeetingNotesClient::MeetingNotesClient(QNetworkAccessManager &session, QUrl baseUrl, AccessTokenProvider *authorization)
    : m_session(&session), m_authorization(authorization)
{
    QString path = baseUrl.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    baseUrl.setPath(path + QLatin1String(kMeetingNotesPath));
    m_endpoint = baseUrl;
}

std::optional<Outcome> MeetingNotesClient::handleEvent(const QString &name, const QByteArray &data, const WorkerIdentity &worker,
                                                       const std::function<void(MeetingNotesStage)> &onStage)
{
    const auto event = MeetingNotesStreamEvent::decode(name, data);
    if (!event)
        return std::nullopt;
    if (const auto *progress = std::get_if<MeetingNotesStreamEvent::Progress>(&event->value)) {
        if (onStage)
            onStage(progress->stage);
        return std::nullopt;
    }
    if (const auto *notes = std::get_if<MeetingNotesStreamEvent::Notes>(&event->value))
        return Outcome(MeetingNotesResult{notes->notes, notes->metadata, worker});
    return Outcome(std::get<AiServiceFailure>(event->value));
}

QCoro::Task<Outcome> MeetingNotesClient::requestNotes(QByteArray body, std::function<void(MeetingNotesStage)> onStage,
                                                      CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    // Never send a transcript or a token unprotected off this machine.
    if (!EnhancementProxyUrl::isAllowed(m_endpoint))
        co_return AiServiceFailure{QStringLiteral("unavailable"), false, {}, {}};
    std::optional<QString> authorization;
    if (m_authorization) {
        auto token = m_authorization->currentAuthorization();
        authorization = co_await std::move(token);
    }
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();

    bool refreshed = false;
    for (;;) {
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(m_session->post(makeRequest(m_endpoint, authorization), body),
                                                                       [](QNetworkReply *r) {
                                                                           if (r->isRunning())
                                                                               r->abort();
                                                                           r->deleteLater();
                                                                       });
        QPointer<QNetworkReply> guard(reply.get());
        auto cancelled = std::make_shared<bool>(false);
        const quint64 cancelId = cancel.onCancel([guard, cancelled] {
            QMetaObject::invokeMethod(
                guard, [guard, cancelled] {
                    *cancelled = true;
                    if (guard && guard->isRunning())
                        guard->abort();
                },
                Qt::QueuedConnection);
        });
        // The whole transfer has a cap of its own besides the request's idle time-out.
        QTimer::singleShot(kResourceTimeoutMs, reply.get(), [guard] {
            if (guard && guard->isRunning())
                guard->abort();
        });
        ReplyWake wake(reply.get());
        EventStreamParser parser(4 * 1024 * 1024);
        bool decided = false, isStream = false;
        QByteArray errorBody;
        WorkerIdentity worker;
        std::optional<Outcome> outcome;
        auto handle = [&](const Result<QList<EventStreamParser::Event>> &events) -> std::optional<Outcome> {
            if (!events)
                return Outcome(AiServiceFailure::invalidResponse());
            for (const auto &event : *events)
                if (auto o = handleEvent(event.name, event.data, worker, onStage))
                    return o;
            return std::nullopt;
        };
        for (;;) {
            const bool finished = reply->isFinished();
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            if (!decided && status.isValid()) {
                decided = true;
                isStream = AiServiceFailure::isEventStream(status.toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
                worker = WorkerIdentity::fromHeaders(headersOf(*reply));
            }
            if (decided) {
                const QByteArray chunk = reply->readAll();
                if (isStream) {
                    if ((outcome = handle(parser.feed(chunk))))
                        break;
                } else if (errorBody.size() <= kErrorBodyLimit) {
                    errorBody.append(chunk.left(kErrorBodyLimit + 1 - errorBody.size()));
                }
            }
            if (finished)
                break;
            QFuture<void> next = wake.next();
            co_await next;
        }
        cancel.removeCallback(cancelId);
        if (outcome)
            co_return *outcome;
        if (*cancelled || cancel.isCancelled())
            co_return AiServiceFailure::cancelled();
        if (!decided || (isTransportError(reply->error()) && !isStream))
            co_return AiServiceFailure::network();
        if (isStream) {
            if (isTransportError(reply->error()))
                co_return AiServiceFailure::network();
            if (auto last = handle(parser.finish()))
                co_return *last;
            co_return AiServiceFailure::network();
        }
        const int statusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        AiServiceFailure failure = AiServiceFailure::fromResponse(statusCode, errorBody, reply->rawHeader("Retry-After"));
        const bool tokenCode = failure.code == QLatin1String("token_expired") || failure.code == QLatin1String("invalid_token");
        if (!tokenCode || refreshed || !m_authorization)
            co_return failure;
        auto refreshing = m_authorization->refreshedAuthorization();
        const std::optional<QString> fresh = co_await std::move(refreshing);
        if (!fresh)
            co_return failure;
        if (cancel.isCancelled())
            co_return AiServiceFailure::cancelled();
        authorization = fresh;
        refreshed = true;
    }
}

} // namespace qh
