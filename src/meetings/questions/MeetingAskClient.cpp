#include "meetings/questions/MeetingAskClient.h"

#include "ai/AccessTokenProvider.h"
#include "ai/AiServiceRequest.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/contracts/EventStreamParser.h"
#include "core/Clock.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include <qcoro/qcorosignal.h>

namespace qh {

namespace {

constexpr qsizetype kErrorBodyLimit = 65536;
constexpr qsizetype kEventLimit = 4 * 1024 * 1024;

bool isTokenRefusal(const QString &code)
{
    return code == QLatin1String("token_expired") || code == QLatin1String("invalid_token");
}

// What became of one request.
struct Outcome {
    std::optional<AiServiceFailure> failure; // none: finished normally
    bool refused = false;                    // a refused reply, `failure` built from its body
};

// Reads one reply: decides from the headers whether it is an event stream, hands events on,
// and says `done` exactly once. Lives on the main thread next to its reply. The reply stays the
// network manager's child: a manager that goes first takes its replies along, and a reply must
// never outlive the manager whose connection thread serves it.
class Exchange : public QObject {
    Q_OBJECT
public:
    Exchange(QNetworkReply *reply, Clock &clock, CancellationToken cancel, std::function<void(const MeetingAskEvent &)> onEvent)
        : m_reply(reply), m_onEvent(std::move(onEvent)), m_parser(kEventLimit), m_cancel(cancel)
    {
        connect(reply, &QNetworkReply::readyRead, this, &Exchange::read);
        connect(reply, &QNetworkReply::finished, this, &Exchange::end);
        // Gone with its manager: the request failed. Said later, never inside the manager's
        // destructor.
        connect(reply, &QObject::destroyed, this, [this] {
            QMetaObject::invokeMethod(this, [this] { finish({transportFailure(), false}); }, Qt::QueuedConnection);
        });
        m_deadline = clock.callAfter(std::chrono::milliseconds(MeetingAskClient::kResourceTimeoutMs), this, [this] {
            if (!m_done && m_reply)
                m_reply->abort();
        });
        QPointer<Exchange> self(this);
        m_cancelId = cancel.onCancel([self] {
            QMetaObject::invokeMethod(
                self, [self] {
                    if (self && !self->m_done && self->m_reply)
                        self->m_reply->abort();
                },
                Qt::QueuedConnection);
        });
    }
    ~Exchange() override
    {
        m_cancel.removeCallback(m_cancelId);
        if (!m_reply)
            return;
        disconnect(m_reply, nullptr, this, nullptr);
        if (m_reply->isRunning())
            m_reply->abort();
        delete m_reply.data();
    }

    const Outcome &outcome() const { return m_outcome; }
    bool isDone() const { return m_done; }

Q_SIGNALS:
    void done();

private:
    void finish(Outcome outcome)
    {
        if (m_done)
            return;
        m_done = true;
        m_outcome = std::move(outcome);
        if (m_reply) {
            disconnect(m_reply, nullptr, this, nullptr);
            if (m_reply->isRunning())
                m_reply->abort();
        }
        Q_EMIT done();
    }

    bool decide()
    {
        if (m_decided)
            return true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!status.isValid())
            return false;
        m_decided = true;
        m_stream = status.toInt() == 200
                   && m_reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith(QLatin1String("text/event-stream"));
        return true;
    }

    // True when the answer ended.
    bool handle(const Result<QList<EventStreamParser::Event>> &events)
    {
        if (!events) {
            finish({AiServiceFailure::invalidResponse(), false});
            return true;
        }
        for (const auto &event : *events) {
            const auto decoded = MeetingAskEvent::decode(event.name, event.data);
            if (!decoded)
                continue;
            if (const auto *failure = std::get_if<AiServiceFailure>(&*decoded)) {
                finish({*failure, false});
                return true;
            }
            const auto &answerEvent = std::get<MeetingAskEvent>(*decoded);
            m_onEvent(answerEvent);
            if (std::holds_alternative<MeetingAskEvent::Finished>(answerEvent.value)) {
                finish({std::nullopt, false});
                return true;
            }
        }
        return false;
    }

    void read()
    {
        if (m_done || !decide())
            return;
        // An aborted reply is closed; nothing is left to read.
        if (!m_reply->isOpen())
            return;
        const QByteArray chunk = m_reply->readAll();
        if (m_stream)
            handle(m_parser.feed(chunk));
        else if (m_errorBody.size() < kErrorBodyLimit)
            m_errorBody.append(chunk.left(kErrorBodyLimit - m_errorBody.size()));
    }

    void end()
    {
        if (m_done)
            return;
        read();
        if (m_done)
            return;
        const bool transport = m_reply->error() != QNetworkReply::NoError && int(m_reply->error()) < 200;
        if (!m_decided || (transport && !m_stream)) {
            finish({transportFailure(), false});
            return;
        }
        if (!m_stream) {
            finish({AiServiceFailure::fromResponse(m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), m_errorBody,
                                                   m_reply->rawHeader("Retry-After")),
                    true});
            return;
        }
        // A last event without its blank line still counts.
        if (!transport && handle(m_parser.finish()))
            return;
        finish({transport ? transportFailure() : AiServiceFailure::network(), false});
    }

    AiServiceFailure transportFailure() const
    {
        return m_cancel.isCancelled() ? AiServiceFailure::cancelled() : AiServiceFailure::network();
    }

    QPointer<QNetworkReply> m_reply;
    std::function<void(const MeetingAskEvent &)> m_onEvent;
    EventStreamParser m_parser;
    CancellationToken m_cancel;
    quint64 m_cancelId = 0;
    std::shared_ptr<void> m_deadline;
    QByteArray m_errorBody;
    bool m_decided = false;
    bool m_stream = false;
    bool m_done = false;
    Outcome m_outcome;
};

} // namespace

MeetingAskClient::MeetingAskClient(QNetworkAccessManager &session, QUrl baseUrl, AccessTokenProvider *authorization, Clock &clock,
                                   std::function<bool()> permitsRequest)
    : m_session(&session), m_baseUrl(std::move(baseUrl)), m_authorization(authorization), m_clock(&clock),
      m_permitsRequest(std::move(permitsRequest))
{
}

QUrl MeetingAskClient::endpoint() const
{
    QUrl url = m_baseUrl;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    url.setPath(path + QLatin1String(kMeetingAskPath));
    return url;
}

QCoro::Task<std::optional<AiServiceFailure>> MeetingAskClient::ask(QByteArray body, std::function<void(const MeetingAskEvent &)> onEvent,
                                                                   CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    const QUrl url = endpoint();
    // The question carries transcripts and the token: never off this machine unprotected.
    if (!EnhancementProxyUrl::isAllowed(url))
        co_return AiServiceFailure{QStringLiteral("ask_unavailable"), false, {}, {}};

    QNetworkRequest request = aiServiceRequest(url, kTransferTimeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "text/event-stream");
    if (m_authorization) {
        auto current = m_authorization->currentAuthorization();
        const auto value = co_await current;
        if (value)
            request.setRawHeader("Authorization", value->toUtf8());
    }

    for (int attempt = 0;; ++attempt) {
        if (m_permitsRequest && !m_permitsRequest())
            co_return disabled();
        if (cancel.isCancelled())
            co_return AiServiceFailure::cancelled();
        Exchange exchange(m_session->post(request, body), *m_clock, cancel, onEvent);
        if (!exchange.isDone())
            co_await qCoro(&exchange, &Exchange::done);
        Outcome outcome = exchange.outcome();
        if (!outcome.refused || attempt > 0 || !m_authorization || !isTokenRefusal(outcome.failure->code))
            co_return outcome.failure;
        auto refreshed = m_authorization->refreshedAuthorization();
        const auto renewed = co_await refreshed;
        if (!renewed)
            co_return outcome.failure;
        request.setRawHeader("Authorization", renewed->toUtf8());
    }
}

} // namespace qh

#include "MeetingAskClient.moc"
