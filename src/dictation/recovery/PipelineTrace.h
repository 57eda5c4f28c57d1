#pragma once

#include "core/Clock.h"

#include <QDateTime>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace qh {

enum class PipelineTraceMode { Off, Always, Sampled };

// Whether and how often dictation runs are traced; read once per process from
// "QUILLHAVEN_PIPELINE_TRACE" and "QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE".
struct PipelineTraceConfiguration {
    PipelineTraceMode mode = PipelineTraceMode::Off;
    double rate = 0;                // the sampled rate
    double metricSampleRate = 0.01; // the enhancement metric line while off
    bool keepsRecords = false;

    static PipelineTraceConfiguration fromEnvironment(const QProcessEnvironment &environment);
    static const PipelineTraceConfiguration &shared();
    static std::optional<double> parseRate(const QString &text);

    // The run gate: a pure function of the run's identifier, so every step of a run agrees.
    bool shouldTrace(const QUuid &operationID) const;
    bool shouldLogEnhancementMetric(const QUuid &operationID) const;
};

enum class PipelineTracePhase {
    DictationOperationStarted,
    RecordingStopped,
    AsrStarted,
    AsrCompleted,
    EnhancementPolicySelected,
    EnhancementRequestSent,
    EnhancementTransportCompleted,
    EnhancementResponseReceived,
    FinalInsertStarted,
    FinalInsertCompleted,
    EnhancementFailedOrTimeout,
    LiveSessionCompleted,
    TranscriberCompleted,
};

QString rawValue(PipelineTracePhase phase);
std::optional<PipelineTracePhase> pipelineTracePhaseFromRaw(const QString &raw);

struct PipelineTraceRecord {
    int schemaVersion = 1;
    QDateTime recordedAt;
    QUuid operationID;
    PipelineTracePhase phase = PipelineTracePhase::DictationOperationStarted;
    QString appVersion;
    QString workerVersion;
    QString workerCommit;
    QMap<QString, QString> fields; // values are already rendered; "missing" for absent ones
    bool operator==(const PipelineTraceRecord &) const = default;
};

// Follows one dictation run phase by phase. Off unless the environment switches it on; every
// operation is cheap when off, callable from any thread, and never fails the run.
namespace PipelineTrace {

bool isActive();
void detail(const QUuid &operationID, const QString &phase, const QString &detail);
void completed(const QUuid &operationID, const QString &phase, Duration duration);
void record(PipelineTracePhase phase, const QUuid &operationID, const QMap<QString, QString> &fields,
            const QString &workerVersion = QStringLiteral("missing"),
            const QString &workerCommit = QStringLiteral("missing"));

// The same with an explicit configuration; the process-wide forms above use shared().
void detail(const PipelineTraceConfiguration &configuration, const QUuid &operationID, const QString &phase,
            const QString &detail);
void record(const PipelineTraceConfiguration &configuration, PipelineTracePhase phase, const QUuid &operationID,
            const QMap<QString, QString> &fields, const QString &workerVersion, const QString &workerCommit);

// The label of a speech model in trace fields: "missing", the built-in name, or "imported"
// (an imported model's file name never reaches the trace).
QString modelLabel(const QString &identifier, const std::function<bool(const QString &)> &isBuiltIn);
QString formatDuration(Duration duration);
// "a=x y b=2": sorted by key in code-point order, nothing quoted.
QString renderFields(const QMap<QString, QString> &fields, QChar separator = QLatin1Char(' '));
QString currentAppVersion();
// Logging rules to add to the application's warnings-only default, so that switching the trace on
// in the environment also shows its lines; while it is off, only the sampled enhancement metric
// line is shown.
QString logFilterRules(const PipelineTraceConfiguration &configuration);

// Value renderings shared by the record writers.
QString text(const std::optional<QString> &value);
QString integer(std::optional<qint64> value);
QString oneDecimal(std::optional<double> value);
QString noDecimal(std::optional<double> value);
QString flag(std::optional<bool> value);

} // namespace PipelineTrace

} // namespace qh
