#include "dictation/live/LiveTraceRecords.h"

#include "dictation/recovery/PipelineTrace.h"

namespace qh::PipelineTrace {

QMap<QString, QString> instantTimingFields(const LiveOutcome &outcome, const LiveSessionMetrics &metrics)
{
    const bool isResult = outcome.kind == LiveOutcome::Kind::Result;
    const LiveResult &result = outcome.result;
    const auto timings = isResult ? result.timings : std::nullopt;
    const auto metadata = isResult ? result.metadata : std::nullopt;
    return {
        {QStringLiteral("outcome"), outcome.text()},
        {QStringLiteral("connectMs"), oneDecimal(metrics.connectMilliseconds)},
        {QStringLiteral("privacyMs"), oneDecimal(metrics.privacyMilliseconds)},
        {QStringLiteral("preRollMs"), integer(metrics.preRollMilliseconds)},
        {QStringLiteral("sentAudioMs"), integer(metrics.sentAudioMilliseconds)},
        {QStringLiteral("sentMessages"), integer(metrics.sentMessages)},
        {QStringLiteral("maxLagMs"), noDecimal(metrics.maxLagMilliseconds)},
        {QStringLiteral("commitToResultMs"), oneDecimal(metrics.commitToResultMilliseconds)},
        {QStringLiteral("degraded"), flag(metrics.degraded)},
        {QStringLiteral("skipReason"), text(isResult ? result.skipReason : std::nullopt)},
        {QStringLiteral("serverCommitPath"), text(timings ? timings->commitPath : std::nullopt)},
        {QStringLiteral("serverCommitToAsrFinalMs"), oneDecimal(timings ? timings->commitToAsrFinalMs : std::nullopt)},
        {QStringLiteral("serverCommitToResultMs"), oneDecimal(timings ? timings->commitToResultMs : std::nullopt)},
        {QStringLiteral("formatterCalls"), integer(timings ? timings->formatterCalls : std::nullopt)},
        {QStringLiteral("formatterModel"), text(metadata ? metadata->formatterModel : std::nullopt)},
        {QStringLiteral("formatterInputTokens"), integer(metadata ? metadata->inputTokens : std::nullopt)},
        {QStringLiteral("formatterCachedInputTokens"), integer(metadata ? metadata->cachedInputTokens : std::nullopt)},
        {QStringLiteral("formatterOutputTokens"), integer(metadata ? metadata->outputTokens : std::nullopt)},
    };
}

void recordInstantTimings(const QUuid &operationID, const LiveOutcome &outcome, const LiveSessionMetrics &metrics)
{
    if (!PipelineTraceConfiguration::shared().shouldTrace(operationID))
        return;
    record(PipelineTracePhase::LiveSessionCompleted, operationID, instantTimingFields(outcome, metrics));
    detail(operationID, QStringLiteral("instant"),
           QStringLiteral("outcome=%1 commitToResultMs=%2")
               .arg(outcome.text(), oneDecimal(metrics.commitToResultMilliseconds)));
}

} // namespace qh::PipelineTrace
