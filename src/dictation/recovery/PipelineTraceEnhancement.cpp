/*
 * Renders an enhancement telemetry snapshot as a map of record fields and as one log line built
 * from that same map, and forwards the sink interface to the PipelineTrace functions. The record
 * and the line have separate gates, both asked with the run's identifier, so the line can appear
 * for a run that is not recorded. The sink class holds no state; the configuration behind it is
 * the process-wide one.
 */
#include "dictation/recovery/PipelineTraceEnhancement.h"

#include "ai/EnhancementTelemetry.h"
#include "ai/contracts/EnhancementTypes.h"
#include "core/StoredJson.h"
#include "dictation/recovery/RecoveryLogging.h"

namespace qh {

namespace PipelineTrace {

// Every value becomes text here, and an absent one is written as "missing" instead of being left
// out, so the set of keys is the same for each run. enhancementMetricLine looks values up by these
// key texts, so a key renamed here must be renamed there too.
QMap<QString, QString> enhancementMetricFields(const EnhancementTelemetrySnapshot &s)
{
    return {
        {QStringLiteral("model"), s.model},
        {QStringLiteral("reasoningEffort"), s.reasoningEffort},
        {QStringLiteral("promptPolicyVersion"), s.promptPolicyVersion},
        {QStringLiteral("finishReason"), s.finishReason},
        {QStringLiteral("cacheStatus"), cacheStatusRawValue(s.cacheStatus)},
        {QStringLiteral("requestedServiceTier"), serviceTierRawValue(s.requestedServiceTier)},
        {QStringLiteral("servedServiceTier"),
         s.servedServiceTier ? serviceTierRawValue(*s.servedServiceTier) : QStringLiteral("missing")},
        {QStringLiteral("transcriptChars"), integer(s.transcriptChars)},
        {QStringLiteral("requestBytes"), integer(s.requestBytes)},
        {QStringLiteral("responseBytes"), integer(s.responseBytes)},
        {QStringLiteral("inputTokens"), integer(s.inputTokens)},
        {QStringLiteral("cachedInputTokens"), integer(s.cachedInputTokens)},
        {QStringLiteral("cacheWriteTokens"), integer(s.cacheWriteTokens)},
        {QStringLiteral("outputTokens"), integer(s.outputTokens)},
        {QStringLiteral("reasoningTokens"), integer(s.reasoningTokens)},
        {QStringLiteral("totalTokens"), integer(s.totalTokens)},
        {QStringLiteral("workerVersion"), s.workerVersion},
        {QStringLiteral("workerCommit"), s.workerCommit},
        {QStringLiteral("workerDeployedAt"), s.workerDeployedAt},
        {QStringLiteral("responseID"), text(s.responseId)},
        {QStringLiteral("httpStatus"), integer(s.httpStatus)},
        {QStringLiteral("appToProxyTotalMs"), oneDecimal(s.appToProxyTotalMs)},
        {QStringLiteral("workerTotalMs"), oneDecimal(s.workerTotalMs)},
        {QStringLiteral("providerTTFTMs"), oneDecimal(s.providerTtftMs)},
        {QStringLiteral("providerTTLTMs"), oneDecimal(s.providerTtltMs)},
        {QStringLiteral("retryCount"), integer(s.retryCount)},
        {QStringLiteral("vocabularyTermsIncluded"), integer(s.vocabularyTermsIncluded)},
        {QStringLiteral("vocabularyTermsTotal"), integer(s.vocabularyTermsTotal)},
        {QStringLiteral("vocabularyWasTruncated"), flag(s.vocabularyWasTruncated)},
    };
}

QString enhancementMetricLine(const PipelineTraceConfiguration &configuration, const EnhancementTelemetrySnapshot &s)
{
    // Asked first, so a refused run costs no rendering. The empty text is what
    // recordEnhancementMetric takes as the refusal.
    if (!configuration.shouldLogEnhancementMetric(s.operationId))
        return {};
    const auto f = enhancementMetricFields(s);
    // An unknown key gives an empty string, not an error: a misspelt one would show up only as a
    // name with nothing after the equals sign.
    const auto v = [&](const char *key) { return f.value(QLatin1String(key)); };
    // The list fixes the order of the line, which the map, sorted by key, would not keep. Some
    // labels are shorter than their keys: reasoningEffort appears as reasoning,
    // promptPolicyVersion as promptPolicy and httpStatus as status. The run comes straight from
    // the snapshot because the map does not hold it.
    QStringList parts{
        QStringLiteral("enhancement_metric run=") + json::uuidText(s.operationId),
        QStringLiteral("model=") + v("model"),
        QStringLiteral("reasoning=") + v("reasoningEffort"),
        QStringLiteral("promptPolicy=") + v("promptPolicyVersion"),
        QStringLiteral("finishReason=") + v("finishReason"),
        QStringLiteral("cacheStatus=") + v("cacheStatus"),
        QStringLiteral("requestedServiceTier=") + v("requestedServiceTier"),
        QStringLiteral("servedServiceTier=") + v("servedServiceTier"),
        QStringLiteral("transcriptChars=") + v("transcriptChars"),
        QStringLiteral("requestBytes=") + v("requestBytes"),
        QStringLiteral("responseBytes=") + v("responseBytes"),
        QStringLiteral("inputTokens=") + v("inputTokens"),
        QStringLiteral("cachedInputTokens=") + v("cachedInputTokens"),
        QStringLiteral("cacheWriteTokens=") + v("cacheWriteTokens"),
        QStringLiteral("outputTokens=") + v("outputTokens"),
        QStringLiteral("reasoningTokens=") + v("reasoningTokens"),
        QStringLiteral("totalTokens=") + v("totalTokens"),
        QStringLiteral("workerVersion=") + v("workerVersion"),
        QStringLiteral("workerCommit=") + v("workerCommit"),
        QStringLiteral("workerDeployedAt=") + v("workerDeployedAt"),
        QStringLiteral("responseID=") + v("responseID"),
        QStringLiteral("status=") + v("httpStatus"),
        QStringLiteral("appToProxyTotalMs=") + v("appToProxyTotalMs"),
        QStringLiteral("workerTotalMs=") + v("workerTotalMs"),
        QStringLiteral("providerTTFTMs=") + v("providerTTFTMs"),
        QStringLiteral("providerTTLTMs=") + v("providerTTLTMs"),
        QStringLiteral("retryCount=") + v("retryCount"),
        QStringLiteral("vocabularyTermsIncluded=") + v("vocabularyTermsIncluded"),
        QStringLiteral("vocabularyTermsTotal=") + v("vocabularyTermsTotal"),
        QStringLiteral("vocabularyWasTruncated=") + v("vocabularyWasTruncated"),
    };
    return parts.join(QLatin1Char(' '));
}

// Asks the two gates one after the other; neither answer affects the other. When both pass, the
// map is built twice, once for the record and once for the line.
void recordEnhancementMetric(const EnhancementTelemetrySnapshot &snapshot)
{
    const auto &configuration = PipelineTraceConfiguration::shared();
    // Checked before the fields are rendered, to spare that work for an untraced run. The worker's
    // version and commit go in twice, as fields and as the record's own members, which the CSV
    // export writes as separate columns.
    if (configuration.shouldTrace(snapshot.operationId))
        record(PipelineTracePhase::EnhancementResponseReceived, snapshot.operationId, enhancementMetricFields(snapshot),
               snapshot.workerVersion, snapshot.workerCommit);
    const QString line = enhancementMetricLine(configuration, snapshot);
    // Without noquote the stream would put the line in quotes and escape the quotes inside it.
    if (!line.isEmpty())
        qCInfo(lcEnhancementMetric).noquote() << line;
}

} // namespace PipelineTrace

// Tells about the process-wide switch, not about a single run.
bool DictationPipelineTraceSink::isConfiguredByEnvironment() const
{
    return PipelineTrace::isActive();
}

// The namespace qualifier is needed here and in the members below: a bare call would find the
// member of the same name first and call itself.
void DictationPipelineTraceSink::detail(const QUuid &run, const QString &phase, const QString &detailText)
{
    PipelineTrace::detail(run, phase, detailText);
}

void DictationPipelineTraceSink::completed(const QUuid &run, const QString &phase, Duration duration)
{
    PipelineTrace::completed(run, phase, duration);
}

// The phase arrives as text, while a record stores the enum. A text that names no known phase is
// dropped without a record or an error; detail and completed pass their phase text on as it is.
void DictationPipelineTraceSink::record(const QString &phase, const QUuid &run, const QMap<QString, QString> &fields,
                                        const QString &workerVersion, const QString &workerCommit)
{
    if (const auto known = pipelineTracePhaseFromRaw(phase))
        PipelineTrace::record(*known, run, fields, workerVersion, workerCommit);
}

// Callers should not skip this when isConfiguredByEnvironment is false: the sampled metric line is
// written with tracing off as well, and the gates are asked further in.
void DictationPipelineTraceSink::recordEnhancementMetric(const EnhancementTelemetrySnapshot &snapshot)
{
    PipelineTrace::recordEnhancementMetric(snapshot);
}

} // namespace qh
