#pragma once

#include "ai/service/AiModelHost.h"

namespace qh {

// The back ends quillhaven-ai offers: llama.cpp over a GGUF file ("local") and any
// OpenAI-compatible server ("openai").
class AiStandardBackends final : public AiBackendFactory {
public:
    AiResult<std::unique_ptr<AiModelBackend>> create(const AiBackendConfig &config, const CancellationToken &cancel) override;
};

} // namespace qh
