/*
 * Sends a transcript with its context to the enhancement service and turns what comes back into a
 * result or an EnhancementError. prepareBody() fits the body under the size limit, then send()
 * hands it to AiServiceCall, whose hooks trace each attempt and fill local variables that send()
 * reads once the wait is over. prewarm() is separate: it makes one HEAD request to the health
 * address, and its outcome shows only in the trace.
 */
#include "ai/EnhancementClient.h"

#include "ai/AiLogging.h"
#include "ai/AiServiceCall.h"
#include "ai/AiServiceTarget.h"
#include "ai/contracts/AiServicePaths.h"
#include "ai/EnhancementProxyUrl.h"
#include "ai/PipelineTraceSink.h"
#include "core/Logging.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSet>

namespace qh {

namespace {

// `start` must be a reading of the same clock. The result keeps fractions of a millisecond.
double millisecondsSince(const Clock &clock, Duration start)
{
    return std::chrono::duration<double, std::milli>(clock.now() - start).count();
}

QString protocolOf(const AiServiceExchange &exchange)
{
    return exchange.http2 ? QStringLiteral("h2") : QStringLiteral("http/1.1");
}

// An exchange that ended without an answer, in the enhancement's words.
NetworkFailure networkFailureOf(const AiServiceExchange &exchange)
{
    // The order of the tests matters. An aborted reply also carries OperationCanceledError, so a
    // real cancellation has to be recognised first or the last branch would call it a time-out.
    // What matches no branch stays Other with Qt's own error text.
    NetworkFailure failure{NetworkFailure::Kind::Other, exchange.networkError, exchange.errorString};
    if (exchange.ended == AiServiceExchange::Ended::Cancelled) {
        failure.kind = NetworkFailure::Kind::Cancelled;
    } else if (exchange.networkError == QNetworkReply::SslHandshakeFailedError) {
        failure.kind = NetworkFailure::Kind::UntrustedCertificate;
    } else if (exchange.ended == AiServiceExchange::Ended::Deadline || exchange.networkError == QNetworkReply::TimeoutError
               || exchange.networkError == QNetworkReply::OperationCanceledError) {
        // Qt reports its own idle time-out as a cancelled operation.
        failure.kind = NetworkFailure::Kind::TimedOut;
        failure.description = QStringLiteral("The request timed out.");
    }
    return failure;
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

std::optional<QUrl> EnhancementClient::healthUrl(const QUrl &proxyUrl)
{
    return aiservice::healthUrl(proxyUrl);
}

// Encodes the body with everything the contract allows and, when that is too large, once more
// without the nearby text. It fails only if the body is still over the limit after that.
Result<EnhancementClient::PreparedBody, EnhancementError>
EnhancementClient::prepareBody(const EnhancementRequestSnapshot &snapshot) const
{
    EnhancementContract contract = snapshot.contract;
    // V6 differs here only by its term hints, so without them the request is treated as V5: a V6
    // snapshot with no hints still sends its destination, while one below V5 sends neither
    // destination nor hints.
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

    // A body of exactly the limit passes. With a limit of 1000 bytes, one of 1001 is encoded again
    // if it has nearby text and goes straight to the error below if not.
    if (prepared.body.size() > m_maxRequestBodyBytes && prepared.sentNearbyText) {
        QSet<QString> vocabularyKeys;
        for (const QString &term : snapshot.vocabulary)
            vocabularyKeys.insert(EnhancementTermHint::normalizedKey(term));
        // Hints are kept only for terms that are also in the vocabulary, compared by normalized
        // key so that both sides are matched in the same form; the others are dropped along with
        // the nearby text.
        QList<EnhancementTermHint> keptHints;
        for (const EnhancementTermHint &hint : hints) {
            if (vocabularyKeys.contains(EnhancementTermHint::normalizedKey(hint.term)))
                keptHints.append(hint);
        }
        // The destination is set here, since sentNearbyText is true only when there is one.
        prepared.body = encodeEnhancementBody(snapshot, destination->withoutNearbyText(), keptHints);
        m_trace->detail(snapshot.operationId, QStringLiteral("enhancement_prepare"),
                        QStringLiteral("context_dropped_for_size=true"));
        // The flag must describe the body that is finally sent, because send() passes it on in its
        // result.
        prepared.sentNearbyText = false;
    }
    if (prepared.body.size() > m_maxRequestBodyBytes)
        return EnhancementError::requestTooLarge(prepared.body.size(), m_maxRequestBodyBytes);
    return prepared;
}

QCoro::Task<void> EnhancementClient::prewarm(QUrl proxyUrl, QUuid runId)
{
    const std::optional<QUrl> url = healthUrl(proxyUrl);
    if (!url)
        co_return;
    // Copied into locals so that nothing after the co_await reads a member of the client. The
    // trace sink and the clock must still outlive the task.
    PipelineTraceSink *trace = m_trace;
    Clock *clock = m_clock;
    const Duration start = clock->now();
    std::optional<AiServiceExchange> answer;
    // Never anything unprotected off this machine, not even a health check.
    if (EnhancementProxyUrl::isAllowed(*url)) {
        AiServiceCall::Request request;
        request.url = *url;
        request.verb = "HEAD";
        request.transferTimeoutMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(healthIdleTimeout).count());
        request.deadline = exchangeTimeout;
        auto sending = AiServiceCall::exchange(*m_session, *clock, std::move(request), {}, {});
        answer = co_await std::move(sending);
    }
    const double elapsedMs = millisecondsSince(*clock, start);
    // `answer` is also empty when the address was not allowed, so a skipped check and a failed one
    // leave the same trace entry.
    if (!answer || answer->ended != AiServiceExchange::Ended::Answered) {
        recordEnhancementNetwork(*trace, runId, QStringLiteral("prewarm_failed"), std::nullopt,
                                 EnhancementNetworkMetrics::fromResponse(std::nullopt, std::nullopt), elapsedMs);
        co_return;
    }
    recordEnhancementNetwork(*trace, runId, QStringLiteral("prewarm"), answer->httpStatus,
                             EnhancementNetworkMetrics::fromResponse(answer->headers, protocolOf(*answer)), elapsedMs);
}

// `target` is a reference used across the wait, so the caller must keep it alive until the task
// ends. The snapshot, token and options are taken by value and live in the coroutine.
QCoro::Task<Result<EnhancementClientResult, EnhancementError>>
EnhancementClient::send(EnhancementRequestSnapshot snapshot, AiServiceTarget &target, QUuid runId,
                        CancellationToken cancellation, SendOptions options)
{
    auto prepared = prepareBody(snapshot);
    if (!prepared)
        co_return prepared.error();
    // Read now because the body is moved into the post further down.
    const qsizetype requestBytes = prepared->body.size();
    const bool sentNearbyText = prepared->sentNearbyText;

    // Only sizes and counts go into the trace fields, not the transcript or the vocabulary itself.
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("requestBytes"), QString::number(requestBytes));
    fields.insert(QStringLiteral("transcriptChars"), QString::number(userPerceivedLength(snapshot.transcript)));
    fields.insert(QStringLiteral("languageHintCount"), QString::number(snapshot.languageHints.size()));
    fields.insert(QStringLiteral("vocabularyTermCount"), QString::number(snapshot.vocabulary.size()));

    PipelineTraceSink *trace = m_trace;
    Clock *clock = m_clock;
    const bool roundTripTraced = trace->isConfiguredByEnvironment();

    // Each attempt (a resend with a fresh token is a second one) is traced as a request of its own;
    // the last one's exchange says what the answer was.
    Duration attemptStart{};
    // This and the next two are written by the hooks through references, which stay valid because
    // the coroutine's frame lives on while it waits. Each attempt overwrites the time: a 401 after
    // 80 ms followed by a 200 after 900 ms leaves 900, which becomes appToProxyTotalMs.
    double elapsedMs = 0;
    std::optional<AiServiceExchange> last;
    std::optional<Error> unresolved;

    AiServiceCall::Post post;
    post.body = std::move(prepared->body);
    post.transferTimeoutMs = int(std::chrono::duration_cast<std::chrono::milliseconds>(requestIdleTimeout).count());
    post.deadline = exchangeTimeout;
    post.errorBodyLimit = -1; // a refusal's whole body goes into the error
    // The enhancement service says a token expired with 401; the code under another status is
    // an error answer like any other.
    post.tokenRefusalStatus = 401;
    post.refreshOnTokenRefusal = options.refreshRefusedToken;
    bool answeredOnce = false;
    post.sending = [&] {
        trace->record(tracephase::enhancementRequestSent, runId, fields, QStringLiteral("missing"), QStringLiteral("missing"));
        attemptStart = clock->now();
        if (roundTripTraced)
            trace->detail(runId, QStringLiteral("enhancement_roundtrip"), QStringLiteral("start"));
    };
    post.exchanged = [&](const AiServiceExchange &exchange) {
        elapsedMs = millisecondsSince(*clock, attemptStart);
        if (roundTripTraced)
            trace->completed(runId, QStringLiteral("enhancement_roundtrip"), clock->now() - attemptStart);
        // Stored before the early return below, so that a failed exchange is also there to be
        // explained after the wait.
        last = exchange;
        if (exchange.ended != AiServiceExchange::Ended::Answered) {
            const QString outcome = exchange.ended == AiServiceExchange::Ended::Cancelled ? QStringLiteral("cancelled")
                                                                                          : QStringLiteral("network_error");
            recordEnhancementNetwork(*trace, runId, outcome, std::nullopt,
                                     EnhancementNetworkMetrics::fromResponse(std::nullopt, std::nullopt), elapsedMs);
            return;
        }
        // The caller is told once per send, at the first answer of whatever status. A token
        // refusal counts, and the resend after it does not call again.
        if (!answeredOnce && options.answered) {
            answeredOnce = true;
            options.answered();
        }
        recordEnhancementNetwork(*trace, runId, QStringLiteral("http_response"), exchange.httpStatus,
                                 EnhancementNetworkMetrics::fromResponse(exchange.headers, protocolOf(exchange)), elapsedMs);
        if (exchange.httpStatus)
            trace->detail(runId, QStringLiteral("enhancement_response"),
                          QStringLiteral("status=%1 bytes=%2 durationMs=").arg(*exchange.httpStatus).arg(exchange.body.size())
                              + QString::asprintf("%.1f", elapsedMs));
    };
    post.unresolved = [&](const Error &why) { unresolved = why; };

    AiServiceCall call(*m_session, *clock, target);
    auto posting = call.post(std::move(post), {}, cancellation);
    const auto sent = co_await std::move(posting);

    if (!sent) {
        // No answer: why, in the enhancement's words. The service this application runs stopped
        // under the request: no connection was at fault.
        if (sent.error() == AiServiceTarget::serviceStopped() || sent.error() == AiServiceTarget::serviceStoppedAgain())
            co_return EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::ServiceStopped, 0, sent.error().code});
        // This has to come after the test for a stopped service, whose broken connection would
        // otherwise be reported as a plain network failure.
        if (last && last->ended != AiServiceExchange::Ended::Answered)
            co_return EnhancementError::networkError(networkFailureOf(*last));
        // Reached when the cancellation did not end an exchange, for example before anything was
        // sent or after an answer had already come.
        if (sent.error() == AiServiceFailure::cancelled())
            co_return EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::Cancelled, 0, {}});
        if (!last && unresolved)
            // The service this application runs could not start: a service that cannot be reached.
            co_return EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::Other, 0, unresolved->message});
        // Nothing was sent and the target gave no reason for it, which leaves the address itself
        // as what was refused.
        if (!last)
            co_return EnhancementError::networkError(NetworkFailure{NetworkFailure::Kind::Refused, 0,
                                                                    QStringLiteral("The AI service URL is not https.")});
    }
    // A failed post whose last exchange was answered falls through to here, because an HTTP
    // refusal is a result for the caller and not an error. Without a status there is nothing to
    // judge the answer by.
    if (!last || !last->httpStatus)
        co_return EnhancementError::invalidResponse();
    const int status = *last->httpStatus;
    // For a refusal the headers and body come from the last exchange, since `sent` then holds only
    // an error.
    const HttpHeaderList &headers = sent ? sent->headers : last->headers;
    const QByteArray &body = sent ? sent->body : last->body;

    const WorkerIdentity worker = WorkerIdentity::fromHeaders(headers);
    EnhancementClientResult clientResult;
    clientResult.tokenRefreshRequested = tokenRefreshRequested(headers);
    clientResult.transport.httpStatus = status;
    clientResult.transport.requestBytes = requestBytes;
    clientResult.transport.responseBytes = body.size();
    clientResult.transport.workerVersion = worker.version;
    clientResult.transport.workerCommit = worker.commit;
    clientResult.transport.workerDeployedAt = worker.deployedAt;
    clientResult.transport.appToProxyTotalMs = elapsedMs;

    // Only 200 is decoded; any other status, even another 2xx, takes the branch with the error
    // body.
    if (status == 200) {
        auto decoded = decodeEnhancementResponse(body);
        if (const QString *error = std::get_if<QString>(&decoded)) {
            qCCritical(lcAi).noquote() << QStringLiteral("Failed to decode enhancement response: ") + *error;
            co_return EnhancementError::invalidResponse();
        }
        clientResult.response = std::get<EnhancementResponse>(std::move(decoded));
        clientResult.sentNearbyText = sentNearbyText;
    } else {
        // The task still succeeds here, so callers must look at transport.httpStatus before they
        // use the response.
        clientResult.errorBody = errorBodyText(body);
        clientResult.sentNearbyText = false;
    }
    co_return clientResult;
}

} // namespace qh
