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
    // A value other than the one just refused, or none.
    virtual QCoro::Task<std::optional<QString>> refreshedAuthorization() = 0;
};

} // namespace qh
