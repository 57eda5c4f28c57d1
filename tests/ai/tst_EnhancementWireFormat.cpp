/*
 * Checks the JSON and headers exchanged with the enhancement service in both directions. For
 * requests, it encodes a sample snapshot and looks at the body version, the keys present and the
 * spelling of values. For answers, it edits a valid body one key at a time and sees whether strict
 * decoding accepts it. The remaining tests cover error bodies, the worker's identity headers, the
 * token refresh header and the location codes taken from header values. Parsers that return an
 * optional are compared through value_or(), so an empty expected string stands for no result.
 */
#include "ai/contracts/EnhancementWireFormat.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

using namespace qh;

namespace {

EnhancementRequestSnapshot snapshot(EnhancementContract contract, int hintCount, bool withDestination)
{
    EnhancementRequestSnapshot s;
    // Given in lower case with braces; the encoded body must carry it in upper case without them.
    s.operationId = QUuid(QStringLiteral("{e621e1f8-c36c-495a-93fc-0c247a3e6e5f}"));
    s.safetyIdentifier = QStringLiteral("abc");
    s.style = WritingStyle::VeryCasual;
    s.languageHints = {QStringLiteral("en"), QStringLiteral("es")};
    s.vocabulary = {QStringLiteral("Kubernetes")};
    s.transcript = QStringLiteral("deploy to cooper netties");
    s.contract = contract;
    // The hints are identical copies, since the tests depend on how many there are and not on what
    // they say.
    for (int i = 0; i < hintCount; ++i)
        s.termHints.append({QStringLiteral("cooper netties"), QStringLiteral("Kubernetes")});
    if (withDestination) {
        EnhancementDestination d;
        d.kind = QStringLiteral("chat");
        d.traits = {QStringLiteral("multi_line")};
        d.before = QStringLiteral("Hi,");
        s.destination = d;
    }
    return s;
}

QJsonObject encode(const EnhancementRequestSnapshot &s, bool passHints)
{
    // The destination and the hints are passed beside the snapshot, and these arguments decide
    // what is sent. With passHints false the body gets no hints even if the snapshot holds some.
    return QJsonDocument::fromJson(encodeEnhancementBody(s, s.destination, passHints ? s.termHints : QList<EnhancementTermHint>()))
        .object();
}

QByteArray validAnswer(const std::function<void(QJsonObject &)> &edit = {})
{
    // These seven keys are enough for a valid answer. Optional ones such as token counts are left
    // for the edit callback to add.
    QJsonObject metadata{{"model", "m"},
                         {"reasoningEffort", "low"},
                         {"promptPolicyVersion", "p1"},
                         {"finishReason", "stop"},
                         {"requestedServiceTier", "flex"},
                         {"cacheStatus", "hit"},
                         {"retryCount", 1}};
    // An empty std::function tests false, so a call without an argument yields the unedited
    // answer.
    if (edit)
        edit(metadata);
    return QJsonDocument(QJsonObject{{"text", "Hello."}, {"metadata", metadata}}).toJson(QJsonDocument::Compact);
}

} // namespace

class tst_EnhancementWireFormat : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void bodyVersionFollowsContractAndHints_data()
    {
        QTest::addColumn<int>("contract");
        QTest::addColumn<int>("hints");
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("hasDestination");
        QTest::addColumn<bool>("hasTermHints");
        QTest::newRow("v4 never sends a destination") << 4 << 2 << "v4" << false << false;
        // The snapshot does hold two hints, but the test passes an empty list for contract 5, so
        // the body has no termHints key.
        QTest::newRow("v5") << 5 << 2 << "v5" << true << false;
        QTest::newRow("v6 with hints") << 6 << 2 << "v6" << true << true;
        // The version in the body can be lower than the contract: contract 6 with 0 hints makes v6
        // false below, an empty list is passed, and requestVersion must read "v5".
        QTest::newRow("v6 without hints goes out as v5") << 6 << 0 << "v5" << true << false;
    }
    void bodyVersionFollowsContractAndHints()
    {
        QFETCH(int, contract);
        QFETCH(int, hints);
        const auto s = snapshot(EnhancementContract(contract), hints, true);
        const bool v6 = contract == 6 && hints > 0;
        // The destination is withheld for contract 4 even though the snapshot has one, and hints
        // are passed for contract 6 alone.
        const QJsonObject destinationless = QJsonDocument::fromJson(
            encodeEnhancementBody(s, contract >= 5 ? s.destination : std::nullopt, v6 ? s.termHints : QList<EnhancementTermHint>())).object();
        QTEST(destinationless.value("requestVersion").toString(), "version");
        QTEST(destinationless.contains("destination"), "hasDestination");
        QTEST(destinationless.contains("termHints"), "hasTermHints");
    }

    void bodyCarriesEveryKeyInWireForm()
    {
        const QJsonObject body = encode(snapshot(EnhancementContract::V6, 1, true), true);
        QCOMPARE(body.value("operationID").toString(), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        QCOMPARE(body.value("style").toString(), QStringLiteral("very_casual"));
        QCOMPARE(body.value("languageHints").toArray(), QJsonArray({"en", "es"}));
        QCOMPARE(body.value("vocabulary").toArray(), QJsonArray({"Kubernetes"}));
        QCOMPARE(body.value("safetyIdentifier").toString(), QStringLiteral("abc"));
        // Comparing the whole object also shows that a hint has no members beyond these two.
        QCOMPARE(body.value("termHints").toArray().at(0).toObject(),
                 QJsonObject({{"heard", "cooper netties"}, {"term", "Kubernetes"}}));
        // A destination without some nearby text has no null members for it.
        const QJsonObject destination = body.value("destination").toObject();
        // QJsonObject returns its keys sorted, so the list is alphabetical. continuesSentence is
        // written although the helper never sets it, while nearby text that is unset leaves no key
        // behind.
        QCOMPARE(destination.keys(), QStringList({"before", "continuesSentence", "kind", "traits"}));
        QCOMPARE(destination.value("continuesSentence"), QJsonValue(false));
    }

    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        QTest::newRow("valid") << validAnswer() << true;
        QTest::newRow("missing retryCount") << validAnswer([](QJsonObject &m) { m.remove("retryCount"); }) << false;
        // Null is refused for a required key, but for an optional one, as in the inputTokens row
        // below, it counts as absent.
        QTest::newRow("null required") << validAnswer([](QJsonObject &m) { m.insert("model", QJsonValue()); }) << false;
        QTest::newRow("unknown served tier") << validAnswer([](QJsonObject &m) { m.insert("servedServiceTier", "turbo"); }) << false;
        QTest::newRow("cache status in capitals") << validAnswer([](QJsonObject &m) { m.insert("cacheStatus", "HIT"); }) << false;
        // Numbers are not converted from strings, so "12" fails the whole answer and is not read
        // as 12 or skipped.
        QTest::newRow("token count as string") << validAnswer([](QJsonObject &m) { m.insert("inputTokens", "12"); }) << false;
        QTest::newRow("null optional") << validAnswer([](QJsonObject &m) { m.insert("inputTokens", QJsonValue()); }) << true;
        QTest::newRow("unknown keys ignored") << validAnswer([](QJsonObject &m) { m.insert("extra", 1); }) << true;
        QTest::newRow("text missing") << QByteArray(R"({"metadata":{}})") << false;
        QTest::newRow("not JSON") << QByteArray("<html>") << false;
        QTest::newRow("empty body") << QByteArray() << false;
        // Valid JSON is not enough, as the top level has to be an object.
        QTest::newRow("array") << QByteArray("[]") << false;
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, body);
        const auto decoded = decodeEnhancementResponse(body);
        // The decoder returns a variant, and success means that it holds an EnhancementResponse.
        QTEST(std::holds_alternative<EnhancementResponse>(decoded), "valid");
    }

    void decodedMetadataFields()
    {
        const auto decoded = decodeEnhancementResponse(validAnswer([](QJsonObject &m) {
            // Telemetry snapshots do use the "responseID" spelling, so the two formats must not
            // share this key name.
            m.insert("responseID", "capital-d"); // not the answer's key ("responseId"): ignored
            m.insert("servedServiceTier", "priority");
            m.insert("providerTTFTMs", 120);
            m.insert("totalTokens", 42);
        }));
        const auto &response = std::get<EnhancementResponse>(decoded);
        QCOMPARE(response.text, QStringLiteral("Hello."));
        QCOMPARE(response.metadata.responseId, std::nullopt);
        QCOMPARE(response.metadata.requestedServiceTier, EnhancementServiceTier::Flex);
        QCOMPARE(response.metadata.servedServiceTier, EnhancementServiceTier::Priority);
        QCOMPARE(response.metadata.cacheStatus, EnhancementPromptCacheStatus::Hit);
        QCOMPARE(response.metadata.providerTtftMs, 120.0);
        QCOMPARE(response.metadata.totalTokens, 42);
        // A missing count stays empty and does not become 0, which would read as a real
        // measurement.
        QCOMPARE(response.metadata.inputTokens, std::nullopt);
        QCOMPARE(response.metadata.retryCount, 1);
    }

    void errorBodiesAndCodes_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");
        QTest::newRow("code") << QByteArray(R"({"error":{"code":"token_expired","message":"x"}})")
                              << R"({"error":{"code":"token_expired","message":"x"}})" << "token_expired";
        // A code that is not a string is ignored, while the body text is still kept in full.
        QTest::newRow("numeric code") << QByteArray(R"({"error":{"code":42}})") << R"({"error":{"code":42}})" << QString();
        QTest::newRow("not JSON") << QByteArray("Bad gateway") << "Bad gateway" << QString();
        QTest::newRow("error not an object") << QByteArray(R"({"error":"x"})") << R"({"error":"x"})" << QString();
        // Bytes that do not decode as UTF-8 give a fixed text, so the caller still has something
        // to show.
        QTest::newRow("invalid UTF-8") << QByteArray("\xff\xfe\x80") << "Unknown error" << QString();
    }
    void errorBodiesAndCodes()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        // The code is looked up in the text produced here and not in the raw bytes, so the order
        // of the two calls matters.
        const QString text = errorBodyText(body);
        QTEST(text, "text");
        QCOMPARE(errorCodeInBody(text).value_or(QString()), code);
    }

    void workerIdentityAndTokenHeader()
    {
        QCOMPARE(WorkerIdentity::fromHeaders({}), (WorkerIdentity{"missing", "missing", "missing"}));
        // Header names match whatever their case. The empty commit value stays empty, because
        // "missing" stands for a header that was not sent at all.
        const HttpHeaderList headers{{"x-quill-worker-version", "1.0"}, {"X-Quill-Worker-Commit", ""}};
        QCOMPARE(WorkerIdentity::fromHeaders(headers), (WorkerIdentity{"1.0", "", "missing"}));
        QVERIFY(tokenRefreshRequested({{"x-quill-token", "refresh"}}));
        // The header's value is compared exactly, so a capital R does not ask for a refresh.
        QVERIFY(!tokenRefreshRequested({{"X-Quill-Token", "Refresh"}}));
        QVERIFY(!tokenRefreshRequested({}));
    }

    void edgeColo_data()
    {
        QTest::addColumn<QByteArray>("ray");
        QTest::addColumn<QString>("code");
        QTest::newRow("three capitals") << QByteArray("8a1b2c3d4e5f-FRA") << "FRA";
        // The code is what follows the last dash, so "8a1b-x-SJCA" gives "SJCA" and not "x-SJCA".
        // It must be three or four capital letters.
        QTest::newRow("four capitals") << QByteArray("8a1b-x-SJCA") << "SJCA";
        QTest::newRow("two") << QByteArray("8a1b-FR") << QString();
        QTest::newRow("five") << QByteArray("8a1b-FRANK") << QString();
        QTest::newRow("lower case") << QByteArray("8a1b-Fra") << QString();
        QTest::newRow("digit") << QByteArray("8a1b-FR1") << QString();
        // The text would be a valid code by itself, but without a dash there is no last part to
        // take it from.
        QTest::newRow("no dash") << QByteArray("FRA") << QString();
    }
    void edgeColo()
    {
        QFETCH(QByteArray, ray);
        QTEST(edgeColoFromRay(ray).value_or(QString()), "code");
    }

    void workerPlacement_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<QString>("placement");
        QTest::newRow("local") << QByteArray("local-AMS") << "local-AMS";
        // The result is rebuilt from the first and last pieces, so the "x" between them
        // disappears.
        QTest::newRow("remote, code from the last part") << QByteArray("remote-x-LHR") << "remote-LHR";
        // The first piece must be exactly "local" or "remote" in lower case, and the code after it
        // follows the rule for capitals tested above.
        QTest::newRow("capitalised first piece") << QByteArray("Local-AMS") << QString();
        QTest::newRow("other word") << QByteArray("edge-AMS") << QString();
        QTest::newRow("no dash") << QByteArray("local") << QString();
        QTest::newRow("lower-case code") << QByteArray("local-ams") << QString();
    }
    void workerPlacement()
    {
        QFETCH(QByteArray, value);
        QTEST(workerPlacementFrom(value).value_or(QString()), "placement");
    }
};

QTEST_GUILESS_MAIN(tst_EnhancementWireFormat)
#include "tst_EnhancementWireFormat.moc"
