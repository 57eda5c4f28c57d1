/*
 * Builds telemetry snapshots from response metadata, transport metrics, a transcript and an
 * optional vocabulary, then checks them as JSON. One test reads the JSON directly to see which
 * keys appear, a second decodes it and compares the result with the snapshot it came from, and a
 * third damages one key and expects decoding to fail. The metadata comes from a shared helper that
 * leaves the optional values unset, so a test adds just what it needs.
 */
#include "ai/EnhancementMetrics.h"
#include "ai/EnhancementTelemetry.h"
#include "ai/contracts/EnhancementWireFormat.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qh;

namespace {

EnhancementResponseMetadata sparseMetadata()
{
    EnhancementResponseMetadata m;
    m.model = QStringLiteral("m");
    m.reasoningEffort = QStringLiteral("low");
    m.promptPolicyVersion = QStringLiteral("p");
    m.finishReason = QStringLiteral("stop");
    m.requestedServiceTier = EnhancementServiceTier::Auto;
    m.cacheStatus = EnhancementPromptCacheStatus::Ineligible;
    m.retryCount = 2;
    return m;
}

} // namespace

class tst_EnhancementTelemetry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void absentOptionalsAreLeftOut()
    {
        EnhancementTransportMetrics transport;
        transport.requestBytes = 321;
        // The transcript holds four UTF-16 units, namely e, a combining accent, t and a
        // precomposed é, so a count of units would give 4 instead of the expected 3.
        const auto snapshot = EnhancementTelemetrySnapshot::make(QUuid::createUuid(), sparseMetadata(), transport,
                                                                 QStringLiteral("e\u0301t\u00e9"), std::nullopt);
        const QJsonObject json = QJsonDocument::fromJson(snapshot.toJson()).object();
        // A snapshot with every optional present has 30 keys. The 11 names in the loop below are
        // the absent ones, which leaves 19, so an optional written as null would break this count.
        QCOMPARE(json.size(), 30 - 11);
        for (const char *key : {"servedServiceTier", "inputTokens", "cachedInputTokens", "cacheWriteTokens", "outputTokens",
                                "reasoningTokens", "totalTokens", "responseID", "providerTTFTMs", "providerTTLTMs", "workerTotalMs"})
            QVERIFY2(!json.contains(QLatin1String(key)), key);
        // The test sets no status, so 200 comes from a default.
        QCOMPARE(json.value("httpStatus").toInt(), 200);
        QCOMPARE(json.value("requestedServiceTier").toString(), QStringLiteral("auto"));
        QCOMPARE(json.value("cacheStatus").toString(), QStringLiteral("ineligible"));
        // A base letter with a combining accent counts once.
        QCOMPARE(json.value("transcriptChars").toInt(), 3);
        QCOMPARE(json.value("vocabularyTermsIncluded").toInt(), 0);
        QCOMPARE(json.value("vocabularyTermsTotal").toInt(), 0);
        QCOMPARE(json.value("vocabularyWasTruncated").toBool(), false);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QUuid>("operationId");
        QTest::newRow("an identifier") << QUuid::createUuid();
        // QUuid reports a failed parse as a nil value, so a decoder cannot use nil alone as its
        // sign of failure without losing this row.
        QTest::newRow("the nil identifier") << QUuid();
    }
    void roundTrip()
    {
        QFETCH(QUuid, operationId);
        EnhancementResponseMetadata m = sparseMetadata();
        m.servedServiceTier = EnhancementServiceTier::Ultrafast;
        m.inputTokens = 10;
        // Too large for a 32-bit integer, so the count has to stay 64-bit both when written and
        // when read.
        m.totalTokens = 1'000'000'000'000;
        m.responseId = QStringLiteral("resp/1");
        m.providerTtltMs = 812.25;
        EnhancementTransportMetrics transport{200, 500, 90, "1.0", "abc", "2026", 123.4};
        vocabulary::EnhancementVocabulary vocabulary;
        vocabulary.terms = {"a"};
        vocabulary.totalTerms = 40;
        vocabulary.includedTerms = 32;
        // One truncation flag is enough for vocabularyWasTruncated to become true in the snapshot.
        vocabulary.truncatedByCharacterCount = true;
        const auto snapshot = EnhancementTelemetrySnapshot::make(operationId, m, transport, "hi", vocabulary);
        QCOMPARE(snapshot.vocabularyWasTruncated, true);
        const auto decoded = EnhancementTelemetrySnapshot::fromJson(snapshot.toJson());
        QVERIFY(decoded);
        QCOMPARE(*decoded, snapshot);
    }

    void decodingRejects_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QJsonValue>("value");
        // Undefined is a marker here: decodingRejects() removes the key for it and does not insert
        // a value.
        QTest::newRow("missing required") << "model" << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("wrong type") << "retryCount" << QJsonValue("1");
        QTest::newRow("cache status in capitals") << "cacheStatus" << QJsonValue("HIT");
        QTest::newRow("unknown tier") << "servedServiceTier" << QJsonValue("turbo");
        QTest::newRow("operation not an identifier") << "operationID" << QJsonValue("run-1");
        // Only the 36-character hyphenated form names an operation.
        QTest::newRow("operation in braces") << "operationID" << QJsonValue("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}");
        QTest::newRow("operation with text after it") << "operationID" << QJsonValue("E621E1F8-C36C-495A-93FC-0C247A3E6E5Fx");
        QTest::newRow("operation without hyphens") << "operationID" << QJsonValue("E621E1F8C36C495A93FC0C247A3E6E5F");
    }
    void decodingRejects()
    {
        QFETCH(QString, key);
        QFETCH(QJsonValue, value);
        // The JSON starts out as a real snapshot and one key is changed, so a rejection can be
        // traced to that key.
        const auto snapshot = EnhancementTelemetrySnapshot::make(QUuid::createUuid(), sparseMetadata(), {}, "x", std::nullopt);
        QJsonObject json = QJsonDocument::fromJson(snapshot.toJson()).object();
        if (value.isUndefined())
            json.remove(key);
        else
            json.insert(key, value);
        QVERIFY(!EnhancementTelemetrySnapshot::fromJson(QJsonDocument(json).toJson()));
    }
};

QTEST_GUILESS_MAIN(tst_EnhancementTelemetry)
#include "tst_EnhancementTelemetry.moc"
