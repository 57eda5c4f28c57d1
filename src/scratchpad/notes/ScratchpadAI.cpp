#include "scratchpad/notes/ScratchpadAI.h"

#include "ai/AccessTokenProvider.h"
#include "ai/AiServiceRequest.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/contracts/EventStreamParser.h"
#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadWake.h"

#include <QCryptographicHash>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>

#include <qcoro/qcoronetworkreply.h>

#include <atomic>

namespace qh {

namespace {

// Transport failures have no HTTP answer behind them; the others carry the server's status.
bool isTransportError(QNetworkReply::NetworkError error)
{
    return AiServiceFailure::isTransportError(int(error));
}

// Wakes the reading loop when the reply has headers, more bytes or is done.
class ReplyActivity : public QObject {
public:
    explicit ReplyActivity(QNetworkReply *reply)
        : wake(this)
    {
        connect(reply, &QNetworkReply::readyRead, this, [this] { wake.notify(); });
        connect(reply, &QNetworkReply::finished, this, [this] { wake.notify(); });
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { wake.notify(); });
    }
    ScratchpadWake wake;
};

// A reply with the request's deadlines and cancellation wired to abort it.
struct Exchange {
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply{nullptr, [](QNetworkReply *r) { r->deleteLater(); }};
    std::shared_ptr<std::atomic<ReplyAbortReason>> abortReason =
        std::make_shared<std::atomic<ReplyAbortReason>>(ReplyAbortReason::None);
    std::shared_ptr<void> deadline;
    CancellationToken cancel;
    quint64 cancelId = 0;

    void start(QNetworkReply *r, Clock &clock, CancellationToken token)
    {
        reply.reset(r);
        cancel = token;
        const ReplyAborts aborts = abortOnDeadlineOrCancel(
            r, clock, std::chrono::milliseconds(ScratchpadAIClient::resourceTimeoutMs), token, abortReason);
        deadline = aborts.deadline;
        cancelId = aborts.cancelId;
    }

    ~Exchange()
    {
        if (cancelId)
            cancel.removeCallback(cancelId);
        if (reply && reply->isRunning())
            reply->abort();
    }

    // The failure of a reply that ended without an HTTP answer.
    AiServiceFailure transportFailure() const
    {
        if (*abortReason == ReplyAbortReason::Cancelled || cancel.isCancelled())
            return AiServiceFailure::cancelled();
        return AiServiceFailure::network();
    }
};

QNetworkRequest makeRequest(const QUrl &url, int timeoutMs, const std::optional<QString> &authorization)
{
    QNetworkRequest request = aiServiceRequest(url, timeoutMs);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (authorization)
        request.setRawHeader("Authorization", authorization->toUtf8());
    return request;
}

AiServiceFailure refused(const QNetworkReply &reply, const QByteArray &body)
{
    return AiServiceFailure::fromResponse(reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), body,
                                          reply.rawHeader("Retry-After"));
}

} // namespace

// ---- client -------------------------------------------------------------------------------------

ScratchpadAIClient::ScratchpadAIClient(QNetworkAccessManager &session, QUrl proxyUrl, AccessTokenProvider *authorization, Clock &clock)
    : m_session(&session)
    , m_proxyUrl(std::move(proxyUrl))
    , m_authorization(authorization)
    , m_clock(&clock)
{
}

QUrl ScratchpadAIClient::endpoint(const QString &path) const
{
    QUrl url = m_proxyUrl;
    QString base = url.path();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    url.setPath(base + path);
    return url;
}

QCoro::Task<ScratchpadAIResult<std::pair<QUrl, std::optional<QString>>>> ScratchpadAIClient::prepare(QString path, CancellationToken cancel)
{
    const QUrl url = endpoint(path);
    // Never send a note or a token unprotected off this machine.
    if (!EnhancementProxyUrl::isAllowed(url))
        co_return ScratchpadAIService::unavailable();
    std::optional<QString> authorization;
    if (m_authorization) {
        auto token = m_authorization->currentAuthorization();
        authorization = co_await std::move(token);
    }
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    co_return std::make_pair(url, authorization);
}

QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> ScratchpadAIClient::suggest(ScratchpadSuggestBody body, CancellationToken cancel)
{
    auto prepared = prepare(QLatin1String(kScratchpadSuggestionsPath), cancel);
    const auto ready = co_await std::move(prepared);
    if (!ready)
        co_return ready.error();
    const auto &[url, authorization] = *ready;

    Exchange exchange;
    exchange.start(m_session->post(makeRequest(url, suggestTimeoutMs, authorization), body.toJson()), *m_clock, cancel);
    QNetworkReply *reply = exchange.reply.get();
    if (reply->isRunning())
        co_await reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (isTransportError(reply->error()) || !status.isValid())
        co_return exchange.transportFailure();
    const QByteArray bytes = reply->readAll();
    if (status.toInt() != 200)
        co_return refused(*reply, bytes);

    co_return decodeScratchpadSuggestions(bytes);
}

QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> ScratchpadAIClient::transform(ScratchpadTransformBody body, CancellationToken cancel)
{
    auto prepared = prepare(QLatin1String(kScratchpadTransformPath), cancel);
    const auto ready = co_await std::move(prepared);
    if (!ready)
        co_return ready.error();
    const auto &[url, authorization] = *ready;

    QNetworkRequest request = makeRequest(url, transformTimeoutMs, authorization);
    request.setRawHeader("Accept", "text/event-stream");
    Exchange exchange;
    exchange.start(m_session->post(request, body.toJson()), *m_clock, cancel);
    QNetworkReply *reply = exchange.reply.get();
    ReplyActivity activity(reply);
    EventStreamParser parser;
    bool decided = false;
    bool isStream = false;
    QByteArray errorBody;

    auto handle = [&](const Result<QList<EventStreamParser::Event>> &events) -> std::optional<ScratchpadAIResult<ScratchpadAIOutcome>> {
        if (!events)
            return ScratchpadAIResult<ScratchpadAIOutcome>(AiServiceFailure::invalidResponse());
        for (const EventStreamParser::Event &event : *events) {
            if (auto outcome = decodeScratchpadTransformEvent(event.name, event.data))
                return outcome;
        }
        return std::nullopt;
    };

    for (;;) {
        const bool finished = reply->isFinished();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!decided && status.isValid()) {
            decided = true;
            isStream = AiServiceFailure::isEventStream(status.toInt(), reply->header(QNetworkRequest::ContentTypeHeader).toString());
        }
        if (decided) {
            const QByteArray chunk = reply->readAll();
            if (isStream) {
                if (auto outcome = handle(parser.feed(chunk)))
                    co_return *outcome; // the rest of the stream is not read
            } else if (errorBody.size() < errorBodyLimit) {
                errorBody.append(chunk.left(errorBodyLimit - errorBody.size()));
            }
        }
        if (finished)
            break;
        co_await activity.wake.next();
    }

    if (!decided || (isTransportError(reply->error()) && !isStream))
        co_return exchange.transportFailure();
    if (!isStream)
        co_return refused(*reply, errorBody);
    if (isTransportError(reply->error()))
        co_return exchange.transportFailure();
    // A last line without its line feed, or a last event without its blank line, still counts.
    if (auto outcome = handle(parser.finish()))
        co_return *outcome;
    co_return AiServiceFailure::network();
}

// ---- service ------------------------------------------------------------------------------------

ScratchpadAIService::ScratchpadAIService(ScratchpadAIServing *client, Sources sources)
    : m_client(client)
    , m_sources(std::move(sources))
{
}

AiServiceFailure ScratchpadAIService::unavailable()
{
    return {QStringLiteral("scratchpad_unavailable"), false, {}, {}};
}

QStringList ScratchpadAIService::languageHints() const
{
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8})*$"));
    QStringList kept;
    for (const QString &code : m_sources.languages()) {
        if (tag.match(code).hasMatch())
            kept.append(code);
    }
    if (kept.size() >= 35)
        kept = kept.mid(0, 34);
    return kept;
}

QCoro::Task<ScratchpadAIResult<QList<ScratchpadSuggestion>>> ScratchpadAIService::suggest(QString note, QStringList previousLabels,
                                                                                          CancellationToken cancel)
{
    if (!canSend())
        co_return unavailable();
    ScratchpadSuggestBody body;
    body.operationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    body.safetyIdentifier = m_sources.safetyIdentifier();
    body.languageHints = languageHints();
    body.note = scratchpadSanitized(note);
    body.previousLabels = previousLabels.mid(0, 6);
    auto task = m_client->suggest(body, cancel);
    auto result = co_await std::move(task);
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    co_return result;
}

QCoro::Task<ScratchpadAIResult<ScratchpadAIOutcome>> ScratchpadAIService::transform(ScratchpadTransformTarget target,
                                                                                    ScratchpadTransformBody::Source source,
                                                                                    QString instruction, CancellationToken cancel)
{
    if (!canSend())
        co_return unavailable();
    ScratchpadTransformBody body;
    body.operationID = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    body.safetyIdentifier = m_sources.safetyIdentifier();
    body.languageHints = languageHints();
    body.today = QLocale::c().toString(m_sources.now().date(), QStringLiteral("yyyy-MM-dd"));
    body.scope = target.scope;
    body.content = scratchpadSanitized(target.encoded.markdown);
    body.imageCount = int(target.encoded.images.size());
    body.instructionSource = source;
    body.instructionText = scratchpadSanitized(instruction);
    auto task = m_client->transform(body, cancel);
    auto result = co_await std::move(task);
    if (cancel.isCancelled())
        co_return AiServiceFailure::cancelled();
    co_return result;
}

QString scratchpadSanitized(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (auto it = text.cbegin(); it != text.cend(); ++it) {
        char32_t c = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            c = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        if (c == 0x09 || c == 0x0A) {
            out += QChar(c);
            continue;
        }
        if (c == 0x0D) {
            out += QLatin1Char('\n');
            continue;
        }
        const bool dropped = c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E)
            || (c >= 0x2060 && c <= 0x2064) || (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF || (c >= 0xE0000 && c <= 0xE007F);
        if (!dropped)
            out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString scratchpadFingerprint(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace qh

