/*
 * Pins down the stored JSON form of a transcript result and the rules for reading it back. Most
 * slots start from one filled-in sample, change the few members they care about, then encode,
 * decode or compare it. The decoding rows instead start from literal JSON, so they also cover
 * input that the encoder would not write, such as nulls, lower-case ids and wrong types.
 */
#include "dictation/controller/TranscriptResult.h"
#include "core/StoredJson.h"

#include <QTest>

using namespace qh;

namespace {

// Leaves localCleanText, degradedReason and recoveredAt unset; the test of the written form relies
// on their absence.
TranscriptResult sample()
{
    TranscriptResult r;
    r.id = QUuid(QStringLiteral("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}"));
    r.rawText = QStringLiteral("hello world");
    r.enhancedText = QStringLiteral("Hello, world.");
    r.enhancementFailed = false;
    r.enhancementDuration = 0.75;
    r.modelDisplayName = QStringLiteral("Balanced");
    r.finalizationRoute = TranscriptFinalizationRoute::Enhanced;
    r.enhancementModelID = QStringLiteral("model-a");
    r.enhancementPromptProfile = QStringLiteral("casual");
    // The half second shows that fractions survive. The cast comes before the multiplication so
    // that the milliseconds, too many for 32 bits, are computed in 64.
    r.capturedAt = QDateTime::fromMSecsSinceEpoch(qint64(json::referenceDateUnixSeconds + 800'000'000) * 1000 + 500, Qt::UTC);
    r.audioDuration = 3.5;
    r.transcriptionDuration = 0.25;
    return r;
}

// Takes the decoded value without checking it, so the text has to be valid JSON.
json::Json parse(const char *text)
{
    return json::decode(QByteArray(text)).value();
}

} // namespace

class tst_TranscriptResult : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTripKeepsEveryField()
    {
        TranscriptResult r = sample();
        r.recoveredAt = r.capturedAt.addSecs(60);
        // Set away from its default of false, so losing it on the way would show in the
        // comparison.
        r.pinned = true;
        const auto decoded = TranscriptResult::fromJson(r.toJson());
        QVERIFY(decoded.ok());
        QCOMPARE(decoded.value(), r);
    }

    void writesUpperCaseIdAndReferenceDates()
    {
        const json::Json o = sample().toJson();
        // QUuid prints lower case with braces by default, so this form has to be made on purpose.
        QCOMPARE(QString::fromStdString(o["id"].get<std::string>()), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        // Seconds since the reference date, not the Unix epoch; .5 is exact in binary, so the
        // doubles can be compared directly.
        QCOMPARE(o["capturedAt"].get<double>(), 800'000'000.5);
        QCOMPARE(QString::fromStdString(o["finalizationRoute"].get<std::string>()), QStringLiteral("enhanced"));
        // Absent optionals are left out, never null.
        QVERIFY(!o.contains("localCleanText"));
        QVERIFY(!o.contains("degradedReason"));
        QVERIFY(!o.contains("recoveredAt"));
        QVERIFY(o.contains("dismissed") && o.contains("pinned"));
    }

    void decodeCases_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("failingKey");
        // Has no braces, so that a row can append one more key before closing the object. The
        // lower-case id and the whole-number durations must be accepted as they are.
        const QByteArray base = R"("id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f","rawText":"a","enhancementFailed":false,"modelDisplayName":"m","capturedAt":1.5,"audioDuration":1,"transcriptionDuration":2)";
        QTest::newRow("older entry without dismissed, pinned, route") << "{" + base + "}" << true << QString();
        QTest::newRow("null degraded reason is absent") << "{" + base + R"(,"degradedReason":null})" << true << QString();
        QTest::newRow("degraded reason case name is valid") << "{" + base + R"(,"degradedReason":"invalidResponse"})" << true << QString();
        // Unlike the degraded reason above, a route is not accepted by its case name.
        QTest::newRow("route needs its raw value") << "{" + base + R"(,"finalizationRoute":"localOnly"})" << false << QStringLiteral("finalizationRoute");
        QTest::newRow("route raw value") << "{" + base + R"(,"finalizationRoute":"local_clean_fallback"})" << true << QString();
        // Other keys are missing here too, so the row also fixes that rawText is the one reported.
        QTest::newRow("missing rawText") << QByteArray(R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"})") << false << QStringLiteral("rawText");
        // Replacing changes the array in place, hence the copy of the shared base.
        QTest::newRow("bad uuid") << "{" + QByteArray(base).replace("e621e1f8", "zzzz") + "}" << false << QStringLiteral("id");
        QTest::newRow("wrong type") << "{" + base + R"(,"pinned":"yes"})" << false << QStringLiteral("pinned");
    }

    void decodeCases()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(QString, failingKey);
        // The local named json does not hide the namespace, since a name before :: is looked up
        // among namespaces and types only. Each row is well-formed JSON, so a failure comes from
        // fromJson.
        const auto decoded = TranscriptResult::fromJson(json::decode(json).value());
        QCOMPARE(decoded.ok(), ok);
        if (!ok)
            QCOMPARE(decoded.error().detail, QStringLiteral("key=") + failingKey);
    }

    void olderEntryIsWrittenBackWithDefaults()
    {
        const auto decoded = TranscriptResult::fromJson(parse(
            R"({"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","rawText":"a","enhancementFailed":false,"modelDisplayName":"m","capturedAt":1,"audioDuration":1,"transcriptionDuration":2})"));
        QVERIFY(decoded.ok());
        const json::Json o = decoded.value().toJson();
        // Defaults are written out as false, while the absent route below stays absent.
        QCOMPARE(o["dismissed"].get<bool>(), false);
        QCOMPARE(o["pinned"].get<bool>(), false);
        QVERIFY(!o.contains("finalizationRoute"));
    }

    void deliveredTextTakesEmptyPresentValue()
    {
        TranscriptResult r = sample();
        r.enhancedText.reset();
        // Present but empty: the choice goes by whether the optional holds a value, not by its
        // length, so the raw text must not step in.
        r.localCleanText = QString();
        QCOMPARE(r.deliveredText(), QString());
        r.localCleanText.reset();
        QCOMPARE(r.deliveredText(), r.rawText);
    }

    // The round trip above compares with the same operator, and would miss a lost pin if equality
    // ignored it.
    void pinnedAloneMakesResultsDiffer()
    {
        TranscriptResult a = sample();
        TranscriptResult b = a;
        b.pinned = true;
        QVERIFY(!(a == b));
    }
};

QTEST_GUILESS_MAIN(tst_TranscriptResult)
#include "tst_TranscriptResult.moc"
