#pragma once

#include "ai/EnhancementError.h"
#include "ai/EnhancementMetrics.h"
#include "ai/contracts/EnhancementTypes.h"
#include "ai/contracts/EnhancementWireFormat.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"

#include <QByteArray>
#include <QUrl>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qh {

class AiServiceTarget;
class PipelineTraceSink;

// What one exchange with the enhancement endpoint gave back.
struct EnhancementClientResult {
    std::optional<EnhancementResponse> response; // decoded 200 answers only
    std::optional<QString> errorBody;            // non-200 answers only
    EnhancementTransportMetrics transport;
    bool tokenRefreshRequested = false;
    bool sentNearbyText = false; // the body of a decoded 200 answer carried nearby text
};

// How one enhancement request is sent.
struct EnhancementSendOptions {
    // Resend once with a fresh token when the answer refuses this one.
    bool refreshRefusedToken = true;
    // Called as the first answer arrives, whatever its status, before any resend.
    std::function<void()> answered;
};

// The transport of AI enhancement: health check, body within its size budget, request, answer.
// The request goes through AiServiceCall::post() to wherever the target says, with its tokens
// (one resend with a fresh token included); it decides nothing about contract fallbacks or the
// dictation's deadline. Main thread; it does not own the network manager, clock or trace it is
// given, which must outlive it.
class EnhancementClient {
public:
    static constexpr qint64 defaultMaxRequestBodyBytes = 49'152;
    // Every whole exchange (health check or request) ends after this, whatever else happens.
    static constexpr Duration exchangeTimeout = std::chrono::milliseconds(6000);
    // Longest wait without data.
    static constexpr Duration requestIdleTimeout = std::chrono::seconds(60);
    static constexpr Duration healthIdleTimeout = std::chrono::seconds(3);

    struct PreparedBody {
        QByteArray body;
        bool sentNearbyText = false;
    };

    EnhancementClient(QNetworkAccessManager &session, Clock &clock, PipelineTraceSink &trace,
                      qint64 maxRequestBodyBytes = defaultMaxRequestBodyBytes);

    qint64 maxRequestBodyBytes() const { return m_maxRequestBodyBytes; }

    // HEAD "/health" to open the connection early. Never fails; only traced.
    QCoro::Task<void> prewarm(QUrl proxyUrl, QUuid runId);

    using SendOptions = EnhancementSendOptions;

    // One enhancement request to `target`, which must outlive it. Errors: requestTooLarge,
    // networkError, invalidResponse. A non-200 answer is a result with errorBody, not an error.
    QCoro::Task<Result<EnhancementClientResult, EnhancementError>> send(EnhancementRequestSnapshot snapshot,
                                                                        AiServiceTarget &target, QUuid runId,
                                                                        CancellationToken cancellation = {},
                                                                        SendOptions options = {});

    Result<PreparedBody, EnhancementError> prepareBody(const EnhancementRequestSnapshot &snapshot) const;
    // "/health" as an absolute path on the proxy's scheme, host and port; none when not possible.
    static std::optional<QUrl> healthUrl(const QUrl &proxyUrl);

private:
    QNetworkAccessManager *m_session;
    Clock *m_clock;
    PipelineTraceSink *m_trace;
    qint64 m_maxRequestBodyBytes;
};

} // namespace qh
