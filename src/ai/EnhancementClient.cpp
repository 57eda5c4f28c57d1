#include "ai/EnhancementClient.h"

#include "ai/AiLogging.h"
#include "ai/AiServiceCall.h"
#include "ai/contracts/AiServicePaths.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/PipelineTraceSink.h"
#include "core/Logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

namespace qh {

struct EnhancementClient::Exchange {
    std::optional<NetworkFailure> failure; // set when no answer arrived
    std::optional<int> httpStatus;         // none for an answer that is not HTTP
    QByteArray body;
    HttpHeaderList headers;
    std::optional<QString> networkProtocol;
    double elapsedMs = 0;
};

namespace {

double millisecondsSince(const Clock &clock, Duration start)
{
    return std::chrono::duration<double, std::milli>(clock.now() - start).count();
}

} // namespace

EnhancementClient::EnhancementClient(QNetworkAccessManager &session, Clock &clock, PipelineTraceSink &trace,
                                     qint64 maxRequestBodyBytes)
    : m_session(&session)
    , m_clock(&clock)
    , m_trace(&trace)
    , m_maxRequestBodyBytes(maxRequestBodyBytes)
{
}

AiNetworkSession &EnhancementClient::defaultSession()
{
    // Created on first use on the main thread; lives until the process ends. It has no disk
    // cache, and every request turns cookie loading and saving and the cache off.
    static AiNetworkSession *session = new AiNetworkSession();
    return *session;
}

std::optional<QUrl> EnhancementClient::healthUrl(const QUrl &proxyUrl)
{
    return aiservice::healthUrl(proxyUrl);
}

Result<EnhancementClient::PreparedBody, EnhancementError>
EnhancementClient::prepareBody(const EnhancementRequestSnapshot &snapshot) const
{
    EnhancementContract contract = snapshot.contract;
    if (contract == EnhancementContract::V6 && snapshot.termHints.isEmpty())
        contract = EnhancementContract::V5;
    std::optional<EnhancementDestination> destination;
    if (contract >= EnhancementContract::V5)
        destination = snapshot.destination;
    const QList<EnhancementTermHint> hints =
        contract == EnhancementContract::V6 ? snapshot.termHints : QList<EnhancementTermHint>();

    PreparedBody prepared;
    prepared.body = encodeEnhancementBody(snapshot, destination, hints);
    prepared.sentNearbyText = destination && destination->hasNearbyText();

    if (prepared.body.size() > m_maxRequestBodyBytes && prepared.sentNearbyText) {
        QSet<QString> vocabularyKeys;
        for (const QString &term : snapshot.vocabulary)
            vocabularyKeys.insert(EnhancementTermHint::normalizedKey(term));
        QList<EnhancementTermHint> keptHints;
        for (const EnhancementTermHint &hint : hints) {
            if (vocabularyKeys.contains(EnhancementTermHint::normalizedKey(hint.term)))
                keptHints.append(hint);
        }
        prepared.body = encodeEnhancementBody(snapshot, destination->withoutNearbyText(), keptHints);
        m_trace->detail(snapshot.operationId, QStringLiteral("enhancement_prepare"),
                        QStringLiteral("context_dropped_for_size=true"));
        prepared.sentNearbyText = false;
    }
    if (prepared.body.size() > m_maxRequestBodyBytes)
        return EnhancementError::requestTooLarge(prepared.body.size(), m_maxRequestBodyBytes);
    return prepared;
}

QCoro::Task<EnhancementClient::Exchange> EnhancementClient::exchange(QUrl url, QByteArray verb, QByteArray body,
                                                                     std::optional<QString> authorization,
                                                                     Duration idleTimeout,
                                                                     CancellationToken cancellation)
{
    Exchange result;
    Clock *clock = m_clock;
    const Duration start = clock->now();
    if (!EnhancementProxyUrl::isAllowed(url)) {
        // Never send a transcript or a token unprotected off this machine.
        result.failure = NetworkFailure{NetworkFailure::Kind::Refused, 0,
                                        QStringLiteral("The AI service URL is not https.")};
        co_return result;
    }

    AiServiceCall::Request request;
    request.url = url;
    request.verb = verb;
    request.body = std::move(body);
    request.authorization = authorization;
    request.transferTimeoutMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(idleTimeout).count());
    request.deadline = exchangeTimeout;
    auto sending = AiServiceCall::exchange(*m_session, *clock, std::move(request), {}, cancellation);
    const AiServiceExchange answer = co_await std::move(sending);
    result.elapsedMs = millisecondsSince(*clock, start);

    if (answer.ended == AiServiceExchange::Ended::Answered) {
        result.httpStatus = answer.httpStatus;
        result.body = answer.body;
        result.headers = answer.headers;
        result.networkProtocol = answer.http2 ? QStringLiteral("h2") : QStringLiteral("http/1.1");
        co_return result;
    }

    NetworkFailure failure;
    failure.code = answer.networkError;
    failure.description = answer.errorString;
    if (answer.ended == AiServiceExchange::Ended::Cancelled) {
        failure.kind = NetworkFailure::Kind::Cancelled;
    } else if (answer.ended == AiServiceExchange::Ended::Deadline || answer.networkError == QNetworkReply::TimeoutError
               || answer.networkError == QNetworkReply::OperationCanceledError) {
        // Qt reports its own idle time-out as a cancelled operation.
        failure.kind = NetworkFailure::Kind::TimedOut;
        failure.description = QStringLiteral("The request timed out.");
    } else {
        failure.kind = NetworkFailure::Kind::Other;
    }
    result.failure = failure;
    co_return result;
}

QCoro::Task<void> EnhancementClient::prewarm(QUrl proxyUrl, QUuid runId)
{
    const std::optional<QUrl> url = healthUrl(proxyUrl);
    if (!url)
        co_return;
    PipelineTraceSink *trace = m_trace;
    const Exchange result = co_await exchange(*url, "HEAD", {}, std::nullopt, healthIdleTimeout, {});
    if (result.failure) {
        recordEnhancementNetwork(*trace, runId, QStringLiteral("prewarm_failed"), std::nullopt,
                                 EnhancementNetworkMetrics::fromResponse(std::nullopt, std::nullopt),
                                 result.elapsedMs);
        co_return;
    }
    recordEnhancementNetwork(*trace, runId, QStringLiteral("prewarm"), result.httpStatus,
                             EnhancementNetworkMetrics::fromResponse(result.headers, result.networkProtocol),
                             result.elapsedMs);
}

QCoro::Task<Result<EnhancementClientResult, EnhancementError>>
EnhancementClient::send(EnhancementRequestSnapshot snapshot, QUuid runId, CancellationToken cancellation)
{
    auto prepared = prepareBody(snapshot);
    if (!prepared)
        co_return prepared.error();
    const QByteArray body = std::move(prepared->body);
    const bool sentNearbyText = prepared->sentNearbyText;

    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("requestBytes"), QString::number(body.size()));
    fields.insert(QStringLiteral("transcriptChars"), QString::number(userPerceivedLength(snapshot.transcript)));
    fields.insert(QStringLiteral("languageHintCount"), QString::number(snapshot.languageHints.size()));
    fields.insert(QStringLiteral("vocabularyTermCount"), QString::number(snapshot.vocabulary.size()));
    m_trace->record(tracephase::enhancementRequestSent, runId, fields, QStringLiteral("missing"),
                    QStringLiteral("missing"));

    PipelineTraceSink *trace = m_trace;
    Clock *clock = m_clock;
    const bool roundTripTraced = trace->isConfiguredByEnvironment();
    const Duration roundTripStart = clock->now();
    if (roundTripTraced)
        trace->detail(runId, QStringLiteral("enhancement_roundtrip"), QStringLiteral("start"));

    const Exchange result = co_await exchange(snapshot.proxyUrl, "POST", body, snapshot.authorization,
                                              requestIdleTimeout, cancellation);
    if (roundTripTraced)
        trace->completed(runId, QStringLiteral("enhancement_roundtrip"), clock->now() - roundTripStart);

    if (result.failure) {
        const QString outcome = result.failure->kind == NetworkFailure::Kind::Cancelled
            ? QStringLiteral("cancelled")
            : QStringLiteral("network_error");
        recordEnhancementNetwork(*trace, runId, outcome, std::nullopt,
                                 EnhancementNetworkMetrics::fromResponse(std::nullopt, std::nullopt),
                                 result.elapsedMs);
        co_return EnhancementError::networkError(*result.failure);
    }

    recordEnhancementNetwork(*trace, runId, QStringLiteral("http_response"), result.httpStatus,
                             EnhancementNetworkMetrics::fromResponse(result.headers, result.networkProtocol),
                             result.elapsedMs);
    if (!result.httpStatus)
        co_return EnhancementError::invalidResponse();
    const int status = *result.httpStatus;

    const WorkerIdentity worker = WorkerIdentity::fromHeaders(result.headers);
    trace->detail(runId, QStringLiteral("enhancement_response"),
                  QStringLiteral("status=%1 bytes=%2 durationMs=").arg(status).arg(result.body.size())
                      + QString::asprintf("%.1f", result.elapsedMs));

    EnhancementClientResult clientResult;
    clientResult.tokenRefreshRequested = tokenRefreshRequested(result.headers);
    clientResult.transport.httpStatus = status;
    clientResult.transport.requestBytes = body.size();
    clientResult.transport.responseBytes = result.body.size();
    clientResult.transport.workerVersion = worker.version;
    clientResult.transport.workerCommit = worker.commit;
    clientResult.transport.workerDeployedAt = worker.deployedAt;
    clientResult.transport.appToProxyTotalMs = result.elapsedMs;

    if (status == 200) {
        auto decoded = decodeEnhancementResponse(result.body);
        if (const QString *error = std::get_if<QString>(&decoded)) {
            qCCritical(lcAi).noquote() << QStringLiteral("Failed to decode enhancement response: ") + *error;
            co_return EnhancementError::invalidResponse();
        }
        clientResult.response = std::get<EnhancementResponse>(std::move(decoded));
        clientResult.sentNearbyText = sentNearbyText;
    } else {
        clientResult.errorBody = errorBodyText(result.body);
        clientResult.sentNearbyText = false;
    }
    co_return clientResult;
}

} // namespace qh
