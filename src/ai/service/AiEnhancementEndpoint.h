#pragma once

#include "ai/service/AiServiceEndpoint.h"

namespace qh {

// "POST /": dictation enhancement at the service's address itself, as the enhancement client
// posts to its proxy URL. One JSON answer, {"text":…,"metadata":{…}} (never an empty text:
// that is 502 "invalid_provider_output"); a body of another contract version is 400
// "unsupported_contract", which makes the client step down to the version before. Dictation
// waits within its deadline, so this is interactive work: it goes ahead of waiting notes.
class AiEnhancementEndpoint final : public AiServiceEndpoint {
public:
    explicit AiEnhancementEndpoint(AiModelHost &model) : m_model(model) {}
    void registerRoutes(AiHttpServer &server) override;

private:
    AiModelHost &m_model;
};

} // namespace qh
