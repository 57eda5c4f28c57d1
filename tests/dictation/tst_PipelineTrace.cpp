#include "dictation/recovery/PipelineTrace.h"
#include "dictation/recovery/PipelineTraceRecords.h"
#include "dictation/recovery/RecoveryLogging.h"
#include "core/Logging.h"

#include <QTest>

using namespace qh;
using namespace std::chrono_literals;

namespace {

QProcessEnvironment env(std::initializer_list<std::pair<const char *, const char *>> values)
{
    QProcessEnvironment environment;
    for (const auto &[name, value] : values)
        environment.insert(QString::fromLatin1(name), QString::fromUtf8(value));
    return environment;
}

QUuid idStarting(const char *hex8)
{
    return QUuid::fromString(QString::fromLatin1(hex8) + QStringLiteral("-0000-4000-8000-000000000000"));
}

} // namespace

class tst_PipelineTrace : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void configuration_data()
    {
        QTest::addColumn<QProcessEnvironment>("environment");
        QTest::addColumn<int>("mode");
        QTest::addColumn<double>("rate");
        QTest::addColumn<double>("metricRate");
        QTest::addColumn<bool>("keeps");
        const int off = int(PipelineTraceMode::Off), always = int(PipelineTraceMode::Always),
                  sampled = int(PipelineTraceMode::Sampled);
        QTest::newRow("nothing") << env({}) << off << 0.0 << 0.01 << false;
        QTest::newRow(" Yes\\n") << env({{"QUILLHAVEN_PIPELINE_TRACE", " Yes\n"}}) << always << 1.0 << 1.0 << true;
        QTest::newRow("on") << env({{"QUILLHAVEN_PIPELINE_TRACE", "on"}}) << always << 1.0 << 1.0 << true;
        QTest::newRow("2 falls to rate") << env({{"QUILLHAVEN_PIPELINE_TRACE", "2"},
                                                 {"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "25%"}})
                                         << sampled << 0.25 << 0.25 << true;
        QTest::newRow("enabled") << env({{"QUILLHAVEN_PIPELINE_TRACE", "enabled"}}) << off << 0.0 << 0.01 << false;
        QTest::newRow("truthy wins") << env({{"QUILLHAVEN_PIPELINE_TRACE", "true"},
                                             {"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "0"}})
                                     << always << 1.0 << 1.0 << true;
        QTest::newRow("25") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "25"}}) << sampled << 0.25 << 0.25 << true;
        QTest::newRow("0.25") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", " 0.25 "}}) << sampled << 0.25 << 0.25 << true;
        QTest::newRow("1") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "1"}}) << sampled << 1.0 << 1.0 << true;
        QTest::newRow("1%") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "1%"}}) << sampled << 0.01 << 0.01 << true;
        QTest::newRow("150") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "150"}}) << sampled << 1.0 << 1.0 << true;
        QTest::newRow("-3") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "-3"}}) << sampled << 0.0 << 0.0 << false;
        QTest::newRow("0%") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "0%"}}) << sampled << 0.0 << 0.0 << false;
        QTest::newRow("5 %") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "5 %"}}) << off << 0.0 << 0.01 << false;
        QTest::newRow("abc") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "abc"}}) << off << 0.0 << 0.01 << false;
        QTest::newRow("empty") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", ""}}) << off << 0.0 << 0.01 << false;
        QTest::newRow("inf") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "inf"}}) << off << 0.0 << 0.01 << false;
    }

    void configuration()
    {
        QFETCH(QProcessEnvironment, environment);
        QFETCH(int, mode);
        QFETCH(double, rate);
        QFETCH(double, metricRate);
        QFETCH(bool, keeps);
        const auto c = PipelineTraceConfiguration::fromEnvironment(environment);
        QCOMPARE(int(c.mode), mode);
        if (c.mode == PipelineTraceMode::Sampled)
            QCOMPARE(c.rate, rate);
        QCOMPARE(c.metricSampleRate, metricRate);
        QCOMPARE(c.keepsRecords, keeps);
    }

    void runGate()
    {
        auto sampled = [](double rate) {
            PipelineTraceConfiguration c;
            c.mode = PipelineTraceMode::Sampled;
            c.rate = c.metricSampleRate = rate;
            c.keepsRecords = rate > 0;
            return c;
        };
        QVERIFY(sampled(0.5).shouldTrace(idStarting("7FFFFFFF")));
        QVERIFY(!sampled(0.5).shouldTrace(idStarting("80000000")));
        QVERIFY(sampled(0.0001).shouldTrace(idStarting("00000000")));
        QVERIFY(!sampled(0.0).shouldTrace(idStarting("00000000")));
        QVERIFY(!sampled(0.99).shouldTrace(idStarting("FFFFFFFF")));
        QVERIFY(sampled(1).shouldTrace(idStarting("FFFFFFFF")));

        const PipelineTraceConfiguration off;
        QVERIFY(!off.shouldTrace(idStarting("00000000")));
        QVERIFY(off.shouldLogEnhancementMetric(idStarting("028F5C28")));
        QVERIFY(!off.shouldLogEnhancementMetric(idStarting("028F5C29")));
        QVERIFY(!sampled(0).shouldLogEnhancementMetric(idStarting("00000000")));
    }

    // The application prints warnings only; the trace's environment switch still shows its lines.
    void switchShowsTheLines_data()
    {
        QTest::addColumn<QProcessEnvironment>("environment");
        QTest::addColumn<bool>("shown");
        QTest::newRow("off") << env({}) << false;
        QTest::newRow("always") << env({{"QUILLHAVEN_PIPELINE_TRACE", "1"}}) << true;
        QTest::newRow("sampled") << env({{"QUILLHAVEN_PIPELINE_TRACE_SAMPLE_RATE", "25%"}}) << true;
    }

    void switchShowsTheLines()
    {
        QFETCH(QProcessEnvironment, environment);
        QFETCH(bool, shown);
        const auto configuration = PipelineTraceConfiguration::fromEnvironment(environment);
        QLoggingCategory::setFilterRules(defaultLogFilterRules() + PipelineTrace::logFilterRules(configuration));
        const bool details = lcPipelineTrace().isDebugEnabled();
        const bool records = lcPipelineTrace().isInfoEnabled();
        const bool others = lcRecovery().isInfoEnabled();
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(details, shown);
        QCOMPARE(records, shown);
        QVERIFY(!others);
    }

    void phasesRoundTrip()
    {
        QCOMPARE(rawValue(PipelineTracePhase::LiveSessionCompleted), QStringLiteral("live_session_completed"));
        QCOMPARE(pipelineTracePhaseFromRaw(QStringLiteral("asr_started")), PipelineTracePhase::AsrStarted);
        QVERIFY(!pipelineTracePhaseFromRaw(QStringLiteral("ASR_STARTED")));
    }

    void formatting()
    {
        QCOMPARE(PipelineTrace::formatDuration(1s), QStringLiteral("1.00s"));
        QCOMPARE(PipelineTrace::formatDuration(999950us), QStringLiteral("1000.0ms"));
        QCOMPARE(PipelineTrace::formatDuration(0ns), QStringLiteral("0.0ms"));
        QCOMPARE(PipelineTrace::formatDuration(1250ms), QStringLiteral("1.25s"));
        QCOMPARE(PipelineTrace::renderFields({{QStringLiteral("b"), QStringLiteral("2")},
                                              {QStringLiteral("a"), QStringLiteral("x y")},
                                              {QStringLiteral("Z"), QStringLiteral("=")}}),
                 QStringLiteral("Z== a=x y b=2"));
        QCOMPARE(PipelineTrace::renderFields({}), QString());
        QCOMPARE(PipelineTrace::noDecimal(0.5), QStringLiteral("0"));
        QCOMPARE(PipelineTrace::noDecimal(1.5), QStringLiteral("2"));
        QCOMPARE(PipelineTrace::noDecimal(2.5), QStringLiteral("2"));
        QCOMPARE(PipelineTrace::oneDecimal(12.34), QStringLiteral("12.3"));
        QCOMPARE(PipelineTrace::integer(std::nullopt), QStringLiteral("missing"));
    }

    void modelLabel()
    {
        const auto builtIn = [](const QString &name) { return name == QLatin1String("base.en"); };
        QCOMPARE(PipelineTrace::modelLabel(QStringLiteral("  None "), builtIn), QStringLiteral("missing"));
        QCOMPARE(PipelineTrace::modelLabel(QStringLiteral(""), builtIn), QStringLiteral("missing"));
        QCOMPARE(PipelineTrace::modelLabel(QStringLiteral("none"), builtIn), QStringLiteral("imported"));
        QCOMPARE(PipelineTrace::modelLabel(QStringLiteral(" base.en\n"), builtIn), QStringLiteral("base.en"));
        QCOMPARE(PipelineTrace::modelLabel(QStringLiteral("my-secret-model.bin"), builtIn), QStringLiteral("imported"));
    }

    void writerFields()
    {
        TracedRecording recording{1.5, 24000, QStringLiteral("/nonexistent/a.wav")};
        const auto stopped = PipelineTrace::recordingStoppedFields(recording);
        QCOMPARE(stopped.value(QStringLiteral("audioDurationMs")), QStringLiteral("1500.0"));
        QCOMPARE(stopped.value(QStringLiteral("sampleCount")), QStringLiteral("24000"));
        QCOMPARE(stopped.value(QStringLiteral("recordingBytes")), QStringLiteral("missing"));
        const auto none = PipelineTrace::recordingStoppedFields(std::nullopt);
        QCOMPARE(none.size(), 3);
        QCOMPARE(none.value(QStringLiteral("sampleCount")), QStringLiteral("missing"));

        TracedTranscription report;
        report.finish = QStringLiteral("tail");
        report.chunks = 3;
        report.tailSeconds = 0.8404;
        const auto timings = PipelineTrace::transcriptionTimingFields(report, 1210.2);
        QCOMPARE(timings.size(), 10);
        QCOMPARE(timings.value(QStringLiteral("tailMs")), QStringLiteral("840"));
        QCOMPARE(timings.value(QStringLiteral("fallbackReason")), QStringLiteral("missing"));
        QCOMPARE(timings.value(QStringLiteral("releaseToTranscriptMs")), QStringLiteral("1210"));
    }
};

QTEST_GUILESS_MAIN(tst_PipelineTrace)
#include "tst_PipelineTrace.moc"
