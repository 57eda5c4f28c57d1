#include "ai/PipelineTraceSink.h"

#include "ai/EnhancementMetrics.h"
#include "core/CLocaleNumber.h"

namespace qh {

namespace {
QString ms(const std::optional<double> &value)
{
    return value ? formatCLocale("%.1f", *value) : QStringLiteral("missing");
}
QString textOrMissing(const std::optional<QString> &value)
{
    return value ? *value : QStringLiteral("missing");
}
} // namespace

QMap<QString, QString> enhancementNetworkFields(const QString &outcome, std::optional<int> httpStatus,
                                                const EnhancementNetworkMetrics &m, double totalMs)
{
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("outcome"), outcome);
    fields.insert(QStringLiteral("httpStatus"), httpStatus ? QString::number(*httpStatus) : QStringLiteral("missing"));
    fields.insert(QStringLiteral("appToProxyTotalMs"), formatCLocale("%.1f", totalMs));
    fields.insert(QStringLiteral("domainLookupMs"), ms(m.domainLookupMs));
    fields.insert(QStringLiteral("connectMs"), ms(m.connectMs));
    fields.insert(QStringLiteral("secureConnectionMs"), ms(m.secureConnectionMs));
    fields.insert(QStringLiteral("requestToFirstByteMs"), ms(m.requestToFirstByteMs));
    fields.insert(QStringLiteral("responseTransferMs"), ms(m.responseTransferMs));
    fields.insert(QStringLiteral("reusedConnection"),
                  m.reusedConnection ? QString::fromLatin1(*m.reusedConnection ? "true" : "false")
                                     : QStringLiteral("missing"));
    fields.insert(QStringLiteral("networkProtocol"), textOrMissing(m.networkProtocol));
    fields.insert(QStringLiteral("edgeColo"), textOrMissing(m.edgeColo));
    fields.insert(QStringLiteral("workerPlacement"), textOrMissing(m.workerPlacement));
    return fields;
}

void recordEnhancementNetwork(PipelineTraceSink &trace, const QUuid &run, const QString &outcome,
                              std::optional<int> httpStatus, const EnhancementNetworkMetrics &metrics,
                              double totalMs)
{
    trace.record(tracephase::enhancementTransportCompleted, run,
                 enhancementNetworkFields(outcome, httpStatus, metrics, totalMs), QStringLiteral("missing"),
                 QStringLiteral("missing"));
}

} // namespace qh
