/*
 * Turns back-end errors and refusals into failures with a status, a code and a retry hint, and
 * sends them in one of two forms. Before a stream starts, a failure is a plain HTTP error; after
 * that it can only be an event that ends the stream. Submitting a job ties these together, as it
 * picks the plain form when the host refuses and starts the stream when it accepts.
 */
#include "ai/service/AiEndpointSupport.h"

#include <cmath>

namespace qh {

AiEndpointFailure AiEndpointFailure::of(int status, const QString &code, bool retryable, const QString &message)
{
    AiEndpointFailure f;
    f.status = status;
    f.failure.code = code;
    f.failure.retryable = retryable;
    f.failure.httpStatus = status;
    f.message = message;
    return f;
}

namespace {

// Kinds without a case of their own leave the switch and share the retryable 503 at the end. There
// is no default label, so a compiler that checks enum switches can point out a newly added kind.
AiEndpointFailure failureOfKind(const AiBackendError &error)
{
    using K = AiBackendError::Kind;
    switch (error.kind) {
    case K::ContextOverflow:
        // withinTheWindow() compares this code to decide whether to plan again with a smaller
        // window, so the two must change together.
        return AiEndpointFailure::of(413, QStringLiteral("request_too_large"), false, QStringLiteral("The request does not fit the model’s context window."));
    case K::InvalidAnswer:
        return AiEndpointFailure::of(502, QStringLiteral("invalid_provider_output"), true, QStringLiteral("The model’s answer could not be used."));
    case K::RateLimited: {
        AiEndpointFailure f = AiEndpointFailure::of(429, QStringLiteral("provider_rate_limited"), true, QStringLiteral("The model’s server asks to wait."));
        f.failure.retryAfter = error.retryAfter;
        return f;
    }
    case K::Timeout:
        return AiEndpointFailure::of(504, QStringLiteral("deadline_exceeded"), true, QStringLiteral("The model did not answer in time."));
    case K::Unauthorized:
        return AiEndpointFailure::of(502, QStringLiteral("provider_unauthorized"), false, QStringLiteral("The model’s server refused the key."));
    case K::Cancelled:
        return AiEndpointFailure::of(503, QStringLiteral("cancelled"), false, QStringLiteral("The answer was cancelled."));
    case K::StreamCut:
    case K::Unreachable:
    case K::Server:
    case K::Insecure:
    case K::UntrustedCertificate:
    case K::ModelMissing:
    case K::ModelInvalid:
    case K::ModelTruncated:
    case K::Failed:
        break;
    }
    return AiEndpointFailure::of(503, QStringLiteral("provider_unavailable"), true, QStringLiteral("The model could not answer."));
}

} // namespace

AiEndpointFailure failureFor(const AiBackendError &error)
{
    // The back end's words go to the log and the error body; they never hold a key.
    AiEndpointFailure f = failureOfKind(error);
    if (!error.message.isEmpty())
        f.message += u' ' + error.message;
    return f;
}

AiEndpointFailure busyFailure(const AiModelHost &host)
{
    // A host that is ready yet refused work is full; in another state it cannot serve at all. Both
    // give a retryable 503 with a wait of 5, so a client tells them apart by the code.
    if (host.state() == AiModelHost::State::Ready) {
        AiEndpointFailure f = AiEndpointFailure::of(503, QStringLiteral("provider_overloaded"), true, QStringLiteral("The model takes no more requests now."));
        f.failure.retryAfter = 5;
        return f;
    }
    AiEndpointFailure f = AiEndpointFailure::of(503, QStringLiteral("provider_unavailable"), true, QStringLiteral("The model is not ready."));
    f.failure.retryAfter = 5;
    return f;
}

AiEndpointFailure invalidRequest(const QString &why)
{
    return AiEndpointFailure::of(400, QStringLiteral("invalid_request"), false, why);
}

AiEndpointFailure unsupportedContract(const QString &what, const QString &version)
{
    return AiEndpointFailure::of(400, QStringLiteral("unsupported_contract"), false,
                                 QStringLiteral("The service does not take %1 of version %2.").arg(what, version));
}

bool submitAnswer(AiModelHost &host, const std::shared_ptr<AiHttpResponder> &responder, AiModelHost::Job job, AiAnswerForm form,
                  AiModelHost::Priority priority)
{
    // The stream has not started here, so a refusal can still carry its own status and wait. After
    // false the response has been sent, and the caller must not write another.
    if (!host.submit(std::move(job), responder->cancellation(), {}, priority)) {
        sendFailure(*responder, busyFailure(host));
        return false;
    }
    if (form == AiAnswerForm::Stream)
        startEventStream(*responder);
    return true;
}

void sendFailure(AiHttpResponder &responder, const AiEndpointFailure &failure)
{
    AiHeaderList headers;
    // Retry-After takes whole seconds; rounding up keeps a client from coming back early, so a
    // wait of 1.2 is sent as 2.
    if (failure.failure.retryAfter)
        headers.append({"Retry-After", QByteArray::number(qint64(std::ceil(*failure.failure.retryAfter)))});
    responder.sendError(failure.status, failure.failure.code, failure.message, headers);
}

void startEventStream(AiHttpResponder &responder)
{
    responder.startStream(200, {{"Content-Type", "text/event-stream; charset=utf-8"}, {"Cache-Control", "no-cache"}});
    responder.keepAlive(kKeepAliveInterval);
}

// The blank line at the end is what makes a client dispatch the event. A line feed inside the data
// would end its field early.
QByteArray eventBytes(const QString &name, const QByteArray &data)
{
    // One "data" line: the JSON the service writes has no line feed in it.
    return "event: " + name.toUtf8() + "\ndata: " + data + "\n\n";
}

void finishWithFailure(AiHttpResponder &responder, const AiEndpointFailure &failure)
{
    // Works on a copy, so the caller's failure keeps its real status; the stream itself has
    // already been answered with 200.
    AiServiceFailure event = failure.failure;
    event.httpStatus = 200;
    responder.write(eventBytes(QStringLiteral("error"), event.streamErrorData()));
    responder.finish();
}

// Checks tokens from left to right and stops at the first unknown one. With only s1 listed,
// "{{s1}} met {{s9}}" passes the token at 0, searches on from 6, finds the next at 11 and returns
// "s9".
QString unknownSpeakerToken(const QString &text, const QStringList &speakers)
{
    qsizetype from = 0;
    while (true) {
        const qsizetype open = text.indexOf(QLatin1String("{{"), from);
        if (open < 0)
            return {};
        // An opening pair that is never closed does not count as a token, and nothing after it
        // could be one either.
        const qsizetype close = text.indexOf(QLatin1String("}}"), open + 2);
        if (close < 0)
            return {};
        const QString label = text.mid(open + 2, close - open - 2);
        if (!speakers.contains(label))
            return label;
        // Going on behind the closing pair moves the search forward each round, so the loop ends.
        from = close + 2;
    }
}

} // namespace qh
