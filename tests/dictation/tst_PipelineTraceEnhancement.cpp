#include "dictation/recovery/PipelineTraceEnhancement.h"

#include "ai/EnhancementMetrics.h"
#include "ai/EnhancementTelemetry.h"
#include "ai/PipelineTraceSink.h"
#include "core/Logging.h"

#include <QLoggingCategory>
#include <QTest>

using namespace qh;

class tst_PipelineTraceEnhancement : public QObject {
    Q_OBJECT

    static EnhancementTelemetrySnapshot snapshot(const char *idPrefix)
    {
        EnhancementTelemetrySnapshot s;
        s.operationId = QUuid::fromString(QString::fromLatin1(idPrefix) + QStringLiteral("-0000-4000-8000-000000000000"));
        s.model = QStringLiteral("m");
        s.requestedServiceTier = EnhancementServiceTier::Flex;
        s.cacheStatus = EnhancementPromptCacheStatus::Hit;
        s.appToProxyTotalMs = 412.66;
        s.vocabularyWasTruncated = true;
        return s;
    }

private Q_SLOTS:
    void fields()
    {
        const auto f = PipelineTrace::enhancementMetricFields(snapshot("00000000"));
        QCOMPARE(f.size(), 29);
        QCOMPARE(f.value(QStringLiteral("servedServiceTier")), QStringLiteral("missing"));
        QCOMPARE(f.value(QStringLiteral("requestedServiceTier")), QStringLiteral("flex"));
        QCOMPARE(f.value(QStringLiteral("cacheStatus")), QStringLiteral("hit"));
        QCOMPARE(f.value(QStringLiteral("appToProxyTotalMs")), QStringLiteral("412.7"));
        QCOMPARE(f.value(QStringLiteral("inputTokens")), QStringLiteral("missing"));
        QCOMPARE(f.value(QStringLiteral("vocabularyWasTruncated")), QStringLiteral("true"));
    }

    void metricLineIsSampledWhenTracingIsOff()
    {
        const PipelineTraceConfiguration off;
        const QString line = PipelineTrace::enhancementMetricLine(off, snapshot("028F5C28"));
        QVERIFY(line.startsWith(QStringLiteral("enhancement_metric run=028F5C28-0000-4000-8000-000000000000 model=m ")));
        QVERIFY(line.contains(QStringLiteral(" servedServiceTier=missing ")));
        QVERIFY(line.endsWith(QStringLiteral(" vocabularyWasTruncated=true")));
        QVERIFY(PipelineTrace::enhancementMetricLine(off, snapshot("028F5C29")).isEmpty());
    }

    // The application shows warnings only while tracing is off, yet the sampled metric line must
    // reach the log: that sample is the only enhancement telemetry an untraced process keeps.
    void metricLineReachesTheLogWithTracingOff_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<int>("lines");
        QTest::newRow("sampled run") << QStringLiteral("028F5C28") << 1;
        QTest::newRow("other run") << QStringLiteral("028F5C29") << 0;
    }

    void metricLineReachesTheLogWithTracingOff()
    {
        QFETCH(QString, prefix);
        QFETCH(int, lines);
        if (PipelineTraceConfiguration::shared().mode != PipelineTraceMode::Off)
            QSKIP("the environment switches the trace on");
        static QStringList shown;
        shown.clear();
        QLoggingCategory::setFilterRules(defaultLogFilterRules()
                                         + PipelineTrace::logFilterRules(PipelineTraceConfiguration::shared()));
        const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            shown << text;
        });
        PipelineTrace::recordEnhancementMetric(snapshot(prefix.toLatin1().constData()));
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        QCOMPARE(shown.size(), lines);
        if (lines)
            QVERIFY(shown.first().startsWith(QStringLiteral("enhancement_metric run=") + prefix));
    }

    // Timings render as the C library prints them, ties to even, as every other writer's do.
    void networkFields()
    {
        EnhancementNetworkMetrics metrics;
        metrics.connectMs = 0.25;
        const auto f = enhancementNetworkFields(QStringLiteral("http_response"), 200, metrics, 2.25);
        QCOMPARE(f.size(), 12);
        QCOMPARE(f.value(QStringLiteral("appToProxyTotalMs")), QStringLiteral("2.2"));
        QCOMPARE(f.value(QStringLiteral("connectMs")), QStringLiteral("0.2"));
        QCOMPARE(f.value(QStringLiteral("domainLookupMs")), QStringLiteral("missing"));
        QCOMPARE(f.value(QStringLiteral("reusedConnection")), QStringLiteral("missing"));
    }
};

QTEST_GUILESS_MAIN(tst_PipelineTraceEnhancement)
#include "tst_PipelineTraceEnhancement.moc"
