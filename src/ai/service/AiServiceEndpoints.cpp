#include "ai/service/AiAskEndpoint.h"
#include "ai/service/AiEnhancementEndpoint.h"
#include "ai/service/AiLiveEndpoint.h"
#include "ai/service/AiNotesEndpoint.h"
#include "ai/service/AiScratchpadEndpoint.h"
#include "ai/service/AiServiceEndpoint.h"
#include "ai/service/AiStructuredStep.h"

namespace qh {

std::vector<std::unique_ptr<AiServiceEndpoint>> makeServiceEndpoints(AiModelHost &model)
{
    // The answers of finished steps, shared by the notes and the questions: a request tried
    // again goes on where the last one got to.
    auto steps = std::make_shared<AiStepCache>();
    std::vector<std::unique_ptr<AiServiceEndpoint>> endpoints;
    endpoints.push_back(std::make_unique<AiEnhancementEndpoint>(model));
    endpoints.push_back(std::make_unique<AiNotesEndpoint>(model, steps));
    endpoints.push_back(std::make_unique<AiAskEndpoint>(model, steps));
    endpoints.push_back(std::make_unique<AiScratchpadEndpoint>(model));
    endpoints.push_back(std::make_unique<AiLiveEndpoint>());
    return endpoints;
}

} // namespace qh
