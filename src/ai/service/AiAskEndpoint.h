#pragma once

#include "ai/service/AiServiceEndpoint.h"

#include <memory>

namespace qh {

class AiStepCache;

// "POST /meetings/v1/ask": a question about meetings answered as an event stream of "delta"
// (a block's text as it is written), "cite" (the lines a block rests on, once it is complete)
// and "result" ({"metadata":{"incomplete":…}}), or "error". A body that is not the contract's is
// refused with 400 before any stream.
class AiAskEndpoint final : public AiServiceEndpoint {
public:
    AiAskEndpoint(AiModelHost &model, std::shared_ptr<AiStepCache> cache) : m_model(model), m_cache(std::move(cache)) {}
    void registerRoutes(AiHttpServer &server) override;

private:
    AiModelHost &m_model;
    std::shared_ptr<AiStepCache> m_cache;
};

} // namespace qh
