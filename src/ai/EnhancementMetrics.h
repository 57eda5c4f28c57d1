#pragma once

#include "ai/contracts/EnhancementWireFormat.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace qh {

// Sizes, status and worker of one exchange with the service.
struct EnhancementTransportMetrics {
    int httpStatus = 0;
    qint64 requestBytes = 0;
    qint64 responseBytes = 0;
    QString workerVersion = QStringLiteral("missing");
    QString workerCommit = QStringLiteral("missing");
    QString workerDeployedAt = QStringLiteral("missing");
    double appToProxyTotalMs = 0;

    bool operator==(const EnhancementTransportMetrics &) const = default;
};

// Network timings of one exchange. Qt's network stack reports no per-phase timings or
// connection reuse, so those stay empty; the protocol and the edge headers are filled.
struct EnhancementNetworkMetrics {
    std::optional<double> domainLookupMs;
    std::optional<double> connectMs;
    std::optional<double> secureConnectionMs;
    std::optional<double> requestToFirstByteMs;
    std::optional<double> responseTransferMs;
    std::optional<bool> reusedConnection;
    std::optional<QString> networkProtocol;
    std::optional<QString> edgeColo;
    std::optional<QString> workerPlacement;

    bool operator==(const EnhancementNetworkMetrics &) const = default;

    // Edge fields from the answer's headers; none without an answer.
    static EnhancementNetworkMetrics fromResponse(const std::optional<HttpHeaderList> &headers,
                                                  const std::optional<QString> &networkProtocol);
};

} // namespace qh
