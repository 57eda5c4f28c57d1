#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "core/Result.h"

#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace qh {

// Where requests to the AI service go and with which "Authorization" value, asked afresh for
// every request: a service this application runs itself learns its address only when it
// starts. Main thread.
class AiServiceTarget {
public:
    // The code of a request under which the service this application runs stopped twice in a
    // row: it is not sent again, and the service is not started for it.
    static constexpr char kRequestStoppedTheService[] = "ai_service_stopped_again";
    // The service stopped (it crashed or was killed) while it answered: trying again starts it
    // anew.
    static AiServiceFailure serviceStopped() { return {QStringLiteral("ai_service_stopped"), true, {}, {}}; }
    // It stopped while answering the same request twice in a row: not tried again.
    static AiServiceFailure serviceStoppedAgain() { return {QLatin1String(kRequestStoppedTheService), false, {}, {}}; }

    struct Resolved {
        QUrl baseUrl;
        std::optional<QString> authorization;
        // Held by the caller until its request has ended (answer, failure or cancel): a service
        // this application runs is not stopped for idleness under a request still in flight.
        std::shared_ptr<void> inFlight;
    };

    virtual ~AiServiceTarget() = default;
    // The address and authorization to send with now, or why nothing can be sent.
    virtual QCoro::Task<Result<Resolved>> resolve() = 0;
    // resolve() for one request, named by `request` (AiServiceCall::requestKey: its path and body
    // less what differs between tries of it). The service this application runs refuses a
    // request it stopped under twice in a row (failing with kRequestStoppedTheService) rather
    // than start again for it; any other target resolves it as any request.
    virtual QCoro::Task<Result<Resolved>> resolveRequest(QByteArray request)
    {
        Q_UNUSED(request);
        auto resolving = resolve();
        co_return co_await std::move(resolving);
    }
    // Why the connection of a request resolved here ended without its answer, when the target
    // knows more than the connection did: the service this application runs stopped while it
    // answered (serviceStopped(), or serviceStoppedAgain() the second time in a row for the same
    // request). None for a connection that failed on its own.
    virtual QCoro::Task<std::optional<AiServiceFailure>> lost(Resolved resolved)
    {
        Q_UNUSED(resolved);
        co_return std::nullopt;
    }
    // A value other than the one just refused, or none.
    virtual QCoro::Task<std::optional<QString>> refreshedAuthorization() = 0;
};

} // namespace qh
