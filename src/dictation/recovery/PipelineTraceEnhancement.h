#pragma once

#include "ai/PipelineTraceSink.h"
#include "dictation/recovery/PipelineTrace.h"

#include <QMap>
#include <QString>

namespace qh {

namespace PipelineTrace {
// The 29 fields of an "enhancement_response_received" record.
QMap<QString, QString> enhancementMetricFields(const EnhancementTelemetrySnapshot &snapshot);
// The sampled "enhancement_metric run=…" line (written for about one run in a hundred even when
// tracing is off), or an empty text when the metric gate refuses the run.
QString enhancementMetricLine(const PipelineTraceConfiguration &configuration,
                              const EnhancementTelemetrySnapshot &snapshot);
// Records the fields and writes the metric line when its gate passes.
void recordEnhancementMetric(const EnhancementTelemetrySnapshot &snapshot);
} // namespace PipelineTrace

// The pipeline trace as the AI enhancement client sees it. Built by AppServices.
class DictationPipelineTraceSink final : public PipelineTraceSink {
public:
    bool isConfiguredByEnvironment() const override;
    void detail(const QUuid &run, const QString &phase, const QString &detail) override;
    void completed(const QUuid &run, const QString &phase, Duration duration) override;
    void record(const QString &phase, const QUuid &run, const QMap<QString, QString> &fields,
                const QString &workerVersion, const QString &workerCommit) override;
    void recordEnhancementMetric(const EnhancementTelemetrySnapshot &snapshot) override;
};

} // namespace qh
