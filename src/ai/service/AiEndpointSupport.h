#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "ai/service/AiHttpServer.h"
#include "ai/service/AiModelBackend.h"
#include "ai/service/AiModelHost.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace qh {

// A failure as an endpoint sends it: the HTTP status of a plain answer (a stream's "error" event
// carries only the failure), the contract's failure record and words for the log and the body.
// The codes are the ones the application's clients tell apart: "provider_rate_limited" (with
// its wait), "provider_unavailable", "provider_overloaded" and "deadline_exceeded" are tried
// again later; "invalid_provider_output" (an answer that cannot be used) once more;
// "request_too_large" and "context_too_small" (the model's window cannot hold the request) and
// "provider_unauthorized" (the server refused its key) are not.
struct AiEndpointFailure {
    int status = 500;
    AiServiceFailure failure;
    QString message;

    static AiEndpointFailure of(int status, const QString &code, bool retryable, const QString &message);
};

AiEndpointFailure failureFor(const AiBackendError &error);
// The host took no more work: still loading, stopping, or its queue is full.
AiEndpointFailure busyFailure(const AiModelHost &host);
AiEndpointFailure invalidRequest(const QString &why);
AiEndpointFailure unsupportedContract(const QString &what, const QString &version);

// {"error":{"code":…,"message":…}} with the status, and "Retry-After" when the failure has a wait.
void sendFailure(AiHttpResponder &responder, const AiEndpointFailure &failure);

// Keep-alive comments while the model reads a long prompt: well inside the clients' idle time-outs.
inline constexpr std::chrono::seconds kKeepAliveInterval{15};

// A server-sent event stream: 200, "text/event-stream", keep-alive comments.
void startEventStream(AiHttpResponder &responder);
QByteArray eventBytes(const QString &name, const QByteArray &data);
// The "error" event of a failure, and the end of the stream.
void finishWithFailure(AiHttpResponder &responder, const AiEndpointFailure &failure);

// A body decoded with its contract's type and of a version served (`what` names it in the
// refusal: "a question"); none when the refusal has been sent: 400 "invalid_request" or
// "unsupported_contract".
template<typename Body>
std::optional<Body> acceptedBody(AiHttpResponder &responder, Result<Body> decoded, const QString &what, const QStringList &versions)
{
    if (!decoded) {
        sendFailure(responder, invalidRequest(QStringLiteral("The body is not %1: %2").arg(what, decoded.error().message)));
        return std::nullopt;
    }
    if (!versions.contains(decoded->requestVersion)) {
        sendFailure(responder, unsupportedContract(what, decoded->requestVersion));
        return std::nullopt;
    }
    return std::move(*decoded);
}

// Queues the job that answers; when the host takes no more, the refusal is sent instead. A
// streamed answer's event stream starts once the job is queued.
enum class AiAnswerForm { Whole, Stream };
bool submitAnswer(AiModelHost &host, const std::shared_ptr<AiHttpResponder> &responder, AiModelHost::Job job, AiAnswerForm form,
                  AiModelHost::Priority priority = AiModelHost::Priority::Interactive);

// Runs `attempt` (a whole answer: its plan, its steps, its result) again while it fails because
// the model's window turned out smaller than the server said (a server that cut the prompt, or
// refused it for its window): the back end has made its window smaller, so the next plan cuts
// smaller parts. Ends with the first outcome that is not such a failure, or when the window
// stayed as it was.
template<typename Attempt>
auto withinTheWindow(AiModelBackend &backend, Attempt attempt) -> decltype(attempt())
{
    for (;;) {
        const int window = backend.contextTokens();
        auto outcome = attempt();
        if (outcome || outcome.error().failure.code != QLatin1String("request_too_large") || backend.contextTokens() >= window)
            return outcome;
    }
}

// Whether a text holds a "{{…}}" speaker token whose label is not one of `speakers`; the label.
QString unknownSpeakerToken(const QString &text, const QStringList &speakers);

} // namespace qh
