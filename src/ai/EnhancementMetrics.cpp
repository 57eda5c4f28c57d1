#include "ai/EnhancementMetrics.h"

namespace qh {

EnhancementNetworkMetrics EnhancementNetworkMetrics::fromResponse(const std::optional<HttpHeaderList> &headers,
                                                                  const std::optional<QString> &networkProtocol)
{
    EnhancementNetworkMetrics metrics;
    metrics.networkProtocol = networkProtocol;
    if (headers) {
        metrics.edgeColo = edgeColoFromRay(headerValue(*headers, "CF-RAY"));
        metrics.workerPlacement = workerPlacementFrom(headerValue(*headers, "cf-placement"));
    }
    return metrics;
}

} // namespace qh
