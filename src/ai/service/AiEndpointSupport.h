#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "ai/service/AiHttpServer.h"
#include "ai/service/AiModelBackend.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <memory>

namespace qh {

class AiModelHost;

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

// {"error":{"code":…,"message":…}} with the status, and "Retry-After" when the failure has a wait.
void sendFailure(AiHttpResponder &responder, const AiEndpointFailure &failure);

// Keep-alive comments while the model reads a long prompt: well inside the clients' idle time-outs.
inline constexpr std::chrono::seconds kKeepAliveInterval{15};

// A server-sent event stream: 200, "text/event-stream", keep-alive comments.
void startEventStream(AiHttpResponder &responder);
QByteArray eventBytes(const QString &name, const QByteArray &data);
// The "error" event of a failure, and the end of the stream.
void finishWithFailure(AiHttpResponder &responder, const AiEndpointFailure &failure);

// Whether a text holds a "{{…}}" speaker token whose label is not one of `speakers`; the label.
QString unknownSpeakerToken(const QString &text, const QStringList &speakers);

} // namespace qh
