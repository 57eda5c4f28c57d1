#pragma once

#include "ai/service/AiServiceEndpoint.h"

#include <memory>

namespace qh {

class AiStepCache;

// "POST /meetings/v1/notes": the notes of a meeting as an event stream of "progress" stages
// ("waiting" while the model is busy, then the writer's steps) ended by "result" with the notes
// and their metadata, or by "error". A body that is not the contract's is refused with 400
// "invalid_request" ("unsupported_contract" for another version) before any stream. Notes are
// background work: questions, transforms and dictations waiting for the model go between its steps.
class AiNotesEndpoint final : public AiServiceEndpoint {
public:
    AiNotesEndpoint(AiModelHost &model, std::shared_ptr<AiStepCache> cache) : m_model(model), m_cache(std::move(cache)) {}
    void registerRoutes(AiHttpServer &server) override;

private:
    AiModelHost &m_model;
    std::shared_ptr<AiStepCache> m_cache;
};

} // namespace qh
