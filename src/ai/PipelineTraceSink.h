#pragma once

#include "core/Clock.h"

#include <QMap>
#include <QString>
#include <QUuid>

#include <optional>

namespace qh {

struct EnhancementTelemetrySnapshot;
struct EnhancementNetworkMetrics;

// What the enhancement client and run write to the dictation pipeline trace. The diagnostics
// area implements it (sampling, export); the calls never fail. Main thread.
class PipelineTraceSink {
public:
    virtual ~PipelineTraceSink() = default;

    // Tracing was switched on through the environment (QUILLHAVEN_PIPELINE_TRACE or a sample rate).
    virtual bool isConfiguredByEnvironment() const = 0;
    virtual void detail(const QUuid &run, const QString &phase, const QString &detail) = 0;
    virtual void completed(const QUuid &run, const QString &phase, Duration duration) = 0;
    virtual void record(const QString &phase, const QUuid &run, const QMap<QString, QString> &fields,
                        const QString &workerVersion, const QString &workerCommit) = 0;
    virtual void recordEnhancementMetric(const EnhancementTelemetrySnapshot &snapshot) = 0;
};

// A trace that records nothing, for a service built without diagnostics.
class NullPipelineTrace final : public PipelineTraceSink {
public:
    bool isConfiguredByEnvironment() const override { return false; }
    void detail(const QUuid &, const QString &, const QString &) override {}
    void completed(const QUuid &, const QString &, Duration) override {}
    void record(const QString &, const QUuid &, const QMap<QString, QString> &, const QString &,
                const QString &) override {}
    void recordEnhancementMetric(const EnhancementTelemetrySnapshot &) override {}
};

namespace tracephase {
inline const QString enhancementRequestSent = QStringLiteral("enhancement_request_sent");
inline const QString enhancementTransportCompleted = QStringLiteral("enhancement_transport_completed");
} // namespace tracephase

// The twelve fields of an "enhancement_transport_completed" record. Outcome is one of
// "prewarm", "prewarm_failed", "http_response", "cancelled", "network_error".
QMap<QString, QString> enhancementNetworkFields(const QString &outcome, std::optional<int> httpStatus,
                                                const EnhancementNetworkMetrics &metrics, double totalMs);

// record() with the transport phase, the fields above and "missing" worker strings.
void recordEnhancementNetwork(PipelineTraceSink &trace, const QUuid &run, const QString &outcome,
                              std::optional<int> httpStatus, const EnhancementNetworkMetrics &metrics,
                              double totalMs);

} // namespace qh
