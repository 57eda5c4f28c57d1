#include "ai/service/AiLiveEndpoint.h"
#include "ai/service/AiServiceEndpoint.h"

namespace qh {

std::vector<std::unique_ptr<AiServiceEndpoint>> makeServiceEndpoints(AiModelHost &)
{
    std::vector<std::unique_ptr<AiServiceEndpoint>> endpoints;
    endpoints.push_back(std::make_unique<AiLiveEndpoint>());
    return endpoints;
}

} // namespace qh
