#pragma once

#include "ai/service/AiServiceEndpoint.h"

namespace qh {

// Instant dictation ("/v1/live", a WebSocket upgrade) is not served: every upgrade is refused
// with 503 "provider_unavailable", which the application's live client takes as the service
// being unavailable, so dictation goes on with its local transcript.
class AiLiveEndpoint final : public AiServiceEndpoint {
public:
    void registerRoutes(AiHttpServer &server) override;
};

} // namespace qh
