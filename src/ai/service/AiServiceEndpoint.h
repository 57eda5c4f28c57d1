#pragma once

#include "ai/service/AiHttpServer.h"

#include <memory>
#include <vector>

namespace qh {

class AiModelHost;

// One of the service's contracts: it registers its routes on the server and answers them,
// running model work through the host (AiModelHost::submit) and writing its answer through the
// responder, which takes calls from the model thread. Main thread.
class AiServiceEndpoint {
public:
    virtual ~AiServiceEndpoint() = default;
    virtual void registerRoutes(AiHttpServer &server) = 0;
};

// Every endpoint the service serves, in one place.
std::vector<std::unique_ptr<AiServiceEndpoint>> makeServiceEndpoints(AiModelHost &model);

} // namespace qh
