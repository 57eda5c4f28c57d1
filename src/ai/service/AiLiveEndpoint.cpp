#include "ai/service/AiLiveEndpoint.h"

namespace qh {

void AiLiveEndpoint::registerRoutes(AiHttpServer &server)
{
    server.setRoute("GET", QStringLiteral("/v1/live"), [](const AiHttpRequest &, const std::shared_ptr<AiHttpResponder> &responder) {
        responder->sendError(503, QStringLiteral("provider_unavailable"),
                             QStringLiteral("Instant dictation is not available from this service."));
    });
}

} // namespace qh
