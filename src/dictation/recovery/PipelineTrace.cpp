/*
 * Decides from environment variables which dictation operations are traced, then logs their phases
 * and stores them as diagnostic records. The configuration is read once per process, and its
 * sampling depends only on the operation's id, so the phases of one operation are kept or dropped
 * together. The overloads without a configuration forward to the shared one. The small formatters
 * at the end turn optional values into field text, with "missing" for an absent value.
 */
#include "dictation/recovery/PipelineTrace.h"

#include "core/CLocaleNumber.h"
#include "core/Logging.h"
#include "core/StoredJson.h"
#include "dictation/recovery/PipelineTraceDiagnostics.h"
#include "dictation/recovery/RecoveryLogging.h"

#include <QCoreApplication>

#include <cmath>

#ifndef QUILLHAVEN_APP_VERSION
// Lets the build work without a version; currentAppVersion() then reports "missing" unless the
// application set one at run time.
#define QUILLHAVEN_APP_VERSION ""
#endif

namespace qh {

namespace {

bool isTruthy(const QString &value)
{
    // Case and outer spaces do not matter, so " Yes " counts as on; any word outside this list,
    // such as "enabled", counts as off.
    const QString v = value.trimmed().toLower();
    return v == QLatin1String("1") || v == QLatin1String("true") || v == QLatin1String("yes")
        || v == QLatin1String("on");
}

bool sampledPasses(double rate, const QUuid &id)
{
    // Handled apart because the comparison below is strict: an id starting with ffffffff maps to
    // exactly 1.0 and would fail even at rate 1.
    if (rate >= 1)
        return true;
    if (rate <= 0)
        return false;
    const QByteArray bytes = id.toRfc4122();
    // The quint8 casts stop a byte above 127 from being sign-extended where char is signed, which
    // would set the higher bits too.
    const quint32 b = (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16)
        | (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
    // The first four bytes become a fraction from 0 to 1. An id starting with 40000000 gives about
    // 0.25, so it passes at rate 0.5 and fails at 0.1.
    return rate > double(b) / 4294967295.0;
}

} // namespace

// Accepts fractions and percentages: "0.25", "25%" and "25" all give 0.25. Nothing usable gives
// nullopt, which callers must keep apart from a real rate of 0.
std::optional<double> PipelineTraceConfiguration::parseRate(const QString &raw)
{
    QString text = raw.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool percentage = false;
    if (text.endsWith(QLatin1Char('%'))) {
        text.chop(1);
        percentage = true;
    }
    const auto parsed = parseCLocale(text.toUtf8());
    if (!parsed || !std::isfinite(*parsed))
        return std::nullopt;
    double x = *parsed;
    // A bare number above 1 is read as a percentage, so "1" means everything but "1%" means 0.01,
    // and "1.5" becomes 0.015. "250" becomes 2.5 and is capped at 1 below.
    if (percentage || x > 1)
        x /= 100;
    if (x <= 0)
        return 0.0;
    return std::min(x, 1.0);
}

PipelineTraceConfiguration PipelineTraceConfiguration::fromEnvironment(const QProcessEnvironment &environment)
{
    PipelineTraceConfiguration configuration;
    // The plain switch wins over the sample rate; when it is set to something not truthy, the
    // sample rate is still considered.
    if (environment.contains(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE"))
        && isTruthy(environment.value(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE")))) {
        configuration.mode = PipelineTraceMode::Always;
        configuration.rate = 1;
        configuration.metricSampleRate = 1;
        configuration.keepsRecords = true;
        return configuration;
    }
    if (environment.contains(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE"))) {
        // An unreadable rate leaves the defaults in place, as if the variable were not set.
        if (const auto rate = parseRate(environment.value(QStringLiteral("QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE")))) {
            configuration.mode = PipelineTraceMode::Sampled;
            configuration.rate = *rate;
            configuration.metricSampleRate = *rate;
            // A rate of 0 is still Sampled mode: it passes no operation, keeps no records and
            // silences the enhancement metric as well.
            configuration.keepsRecords = *rate > 0;
            return configuration;
        }
    }
    return configuration;
}

const PipelineTraceConfiguration &PipelineTraceConfiguration::shared()
{
    // Initialised on first use, so later changes to the environment have no effect.
    static const PipelineTraceConfiguration configuration = fromEnvironment(QProcessEnvironment::systemEnvironment());
    return configuration;
}

bool PipelineTraceConfiguration::shouldTrace(const QUuid &operationID) const
{
    switch (mode) {
    case PipelineTraceMode::Always: return true;
    case PipelineTraceMode::Off: return false;
    case PipelineTraceMode::Sampled: return sampledPasses(rate, operationID);
    }
    return false;
}

bool PipelineTraceConfiguration::shouldLogEnhancementMetric(const QUuid &operationID) const
{
    // With tracing off the metric has its own sample rate; otherwise it follows the trace, so both
    // cover the same operations.
    if (mode == PipelineTraceMode::Off)
        return sampledPasses(metricSampleRate, operationID);
    return shouldTrace(operationID);
}

namespace {

struct PhaseName { PipelineTracePhase phase; const char *raw; };
// Serves both directions of the lookup. A phase without a row here has an empty raw name and
// cannot be parsed back.
constexpr PhaseName phaseNames[] = {
    {PipelineTracePhase::DictationOperationStarted, "dictation_operation_started"},
    {PipelineTracePhase::RecordingStopped, "recording_stopped"},
    {PipelineTracePhase::AsrStarted, "asr_started"},
    {PipelineTracePhase::AsrCompleted, "asr_completed"},
    {PipelineTracePhase::EnhancementPolicySelected, "enhancement_policy_selected"},
    {PipelineTracePhase::EnhancementRequestSent, "enhancement_request_sent"},
    {PipelineTracePhase::EnhancementTransportCompleted, "enhancement_transport_completed"},
    {PipelineTracePhase::EnhancementResponseReceived, "enhancement_response_received"},
    {PipelineTracePhase::FinalInsertStarted, "final_insert_started"},
    {PipelineTracePhase::FinalInsertCompleted, "final_insert_completed"},
    {PipelineTracePhase::EnhancementFailedOrTimeout, "enhancement_failed_or_timeout"},
    {PipelineTracePhase::LiveSessionCompleted, "live_session_completed"},
    {PipelineTracePhase::TranscriberCompleted, "transcriber_completed"},
};

} // namespace

QString rawValue(PipelineTracePhase phase)
{
    for (const auto &n : phaseNames)
        if (n.phase == phase)
            return QString::fromLatin1(n.raw);
    return {};
}

std::optional<PipelineTracePhase> pipelineTracePhaseFromRaw(const QString &raw)
{
    for (const auto &n : phaseNames)
        if (raw == QLatin1String(n.raw))
            return n.phase;
    return std::nullopt;
}

namespace PipelineTrace {

bool isActive()
{
    // True for Sampled mode whatever its rate, so it does not tell whether a given operation is
    // traced.
    return PipelineTraceConfiguration::shared().mode != PipelineTraceMode::Off;
}

void detail(const PipelineTraceConfiguration &configuration, const QUuid &operationID, const QString &phase,
            const QString &detailText)
{
    // Both gates come before the text is built, so an untraced operation costs no formatting.
    if (!configuration.shouldTrace(operationID) || !lcPipelineTrace().isDebugEnabled())
        return;
    // The detail may carry user facts: private unless private logging is switched on.
    qCDebug(lcPipelineTrace).noquote() << QStringLiteral("run=%1 phase=%2 detail=%3")
                                             .arg(json::uuidText(operationID), phase, privateValue(detailText));
}

void detail(const QUuid &operationID, const QString &phase, const QString &detailText)
{
    detail(PipelineTraceConfiguration::shared(), operationID, phase, detailText);
}

void completed(const QUuid &operationID, const QString &phase, Duration duration)
{
    if (!PipelineTraceConfiguration::shared().shouldTrace(operationID) || !lcPipelineTrace().isDebugEnabled())
        return;
    qCDebug(lcPipelineTrace).noquote() << QStringLiteral("run=%1 phase=%2 detail=complete duration=%3")
                                             .arg(json::uuidText(operationID), phase, formatDuration(duration));
}

void record(const PipelineTraceConfiguration &configuration, PipelineTracePhase phase, const QUuid &operationID,
            const QMap<QString, QString> &fields, const QString &workerVersion, const QString &workerCommit)
{
    if (!configuration.shouldTrace(operationID))
        return;
    PipelineTraceRecord entry;
    entry.recordedAt = QDateTime::currentDateTimeUtc();
    entry.operationID = operationID;
    entry.phase = phase;
    entry.appVersion = currentAppVersion();
    entry.workerVersion = workerVersion;
    entry.workerCommit = workerCommit;
    entry.fields = fields;
    // The three-string arg() substitutes in one pass, so a "%1" inside a field value is left
    // alone.
    if (lcPipelineTrace().isInfoEnabled())
        qCInfo(lcPipelineTrace).noquote() << QStringLiteral("pipeline_trace run=%1 phase=%2 fields=%3")
                                                 .arg(json::uuidText(operationID), rawValue(phase),
                                                      renderFields(fields));
    // Independent of the log level: the record is stored even when info logging is disabled.
    if (configuration.keepsRecords)
        PipelineTraceDiagnosticRecordStore::shared().append(entry);
}

void record(PipelineTracePhase phase, const QUuid &operationID, const QMap<QString, QString> &fields,
            const QString &workerVersion, const QString &workerCommit)
{
    record(PipelineTraceConfiguration::shared(), phase, operationID, fields, workerVersion, workerCommit);
}

// A model not known as built-in is reported as "imported", so its own name stays out of the trace.
// Without a predicate, every named model is treated that way.
QString modelLabel(const QString &identifier, const std::function<bool(const QString &)> &isBuiltIn)
{
    const QString trimmed = identifier.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("None"))
        return QStringLiteral("missing");
    if (isBuiltIn && isBuiltIn(trimmed))
        return trimmed;
    return QStringLiteral("imported");
}

QString formatDuration(Duration duration)
{
    const double ms = std::chrono::duration<double, std::milli>(duration).count();
    // The unit is chosen before rounding: 1234 ms gives "1.23s", 850 ms gives "850.0ms", and
    // 999.96 ms gives "1000.0ms".
    if (ms >= 1000)
        return formatCLocale("%.2fs", ms / 1000);
    return formatCLocale("%.1fms", ms);
}

QString renderFields(const QMap<QString, QString> &fields, QChar separator)
{
    // QMap orders QString keys by UTF-16 units, which matches code points outside the
    // surrogate range; keys are short ASCII names.
    QString out;
    // Output follows key order, not insertion order: b=2 added before a=1, with a comma as
    // separator, gives "a=1,b=2". An empty map gives an empty string.
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        if (!out.isEmpty())
            out += separator;
        out += it.key() + QLatin1Char('=') + it.value();
    }
    return out;
}

QString currentAppVersion()
{
    const QString version = QCoreApplication::applicationVersion().isEmpty()
        ? QStringLiteral(QUILLHAVEN_APP_VERSION)
        : QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("missing") : version;
}

QString logFilterRules(const PipelineTraceConfiguration &configuration)
{
    // The metric line has a gate of its own, which samples runs even while tracing is off.
    const QString metric = QStringLiteral("\n%1.info=true").arg(QLatin1String(lcEnhancementMetric().categoryName()));
    // The rules start with a newline so they can be appended to existing filter rules, where later
    // lines take precedence.
    if (configuration.mode == PipelineTraceMode::Off)
        return metric;
    const QString category = QString::fromLatin1(lcPipelineTrace().categoryName());
    return QStringLiteral("\n%1.debug=true\n%1.info=true").arg(category) + metric;
}

QString text(const std::optional<QString> &value)
{
    // An empty string that is present stays empty; "missing" stands only for an absent value.
    return value ? *value : QStringLiteral("missing");
}

QString integer(std::optional<qint64> value)
{
    return value ? QString::number(*value) : QStringLiteral("missing");
}

QString oneDecimal(std::optional<double> value)
{
    return value ? formatCLocale("%.1f", *value) : QStringLiteral("missing");
}

QString noDecimal(std::optional<double> value)
{
    // Rounds rather than truncates: 12.7 becomes "13".
    return value ? formatCLocale("%.0f", *value) : QStringLiteral("missing");
}

QString flag(std::optional<bool> value)
{
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("missing");
}

} // namespace PipelineTrace

} // namespace qh
