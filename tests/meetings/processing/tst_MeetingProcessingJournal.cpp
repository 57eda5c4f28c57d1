/*
 * Pins the stored form of the processing journal, byte for byte on writing and rule by rule on
 * reading. One case encodes a filled journal and decodes its own output. A table then feeds
 * hand-written JSON to the reader and sends what it accepts through the writer again. The last
 * case covers the stage values that both directions rely on. No state is shared between the cases,
 * so they can run in any order.
 */
#include "meetings/processing/MeetingProcessingJournal.h"

#include "core/StoredJson.h"

#include <QTest>

using namespace qh;

class TestMeetingProcessingJournal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesSortedCompactKeysAndReadsBack()
    {
        MeetingProcessingJournal j;
        j.stage = MeetingProcessingJournal::Stage::CompressingAudio;
        j.attempts = {{QStringLiteral("assembling"), 2}, {QStringLiteral("transcribing"), 1}};
        // A half second has an exact binary form, so the expected text and the equality after
        // reading back need no tolerance.
        j.updatedAt = json::fromReferenceSeconds(800000000.5);
        j.lastErrorCode = QStringLiteral("assembling:StoreError");
        const auto bytes = meetingjson::encode(j.toJson());
        QVERIFY(bytes);
        QCOMPARE(*bytes, QByteArray(R"({"attempts":{"assembling":2,"transcribing":1},"lastErrorCode":"assembling:StoreError",)"
                                    R"("stage":"compressingAudio","updatedAt":800000000.5,"version":1})"));
        const auto back = MeetingProcessingJournal::fromJson(*json::decode(*bytes));
        QVERIFY(back);
        QCOMPARE(*back, j);

        // Without a code the key is left out, never written as null.
        j.lastErrorCode.reset();
        QCOMPARE(*meetingjson::encode(j.toJson()), QByteArray(R"({"attempts":{"assembling":2,"transcribing":1},)"
                                                              R"("stage":"compressingAudio","updatedAt":800000000.5,"version":1})"));
    }

    void decodingRules_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<bool>("hasCode");
        QTest::newRow("without a code") << QByteArray(R"({"version":1,"stage":"done","attempts":{},"updatedAt":1})") << true << false;
        // Neither the higher number nor the unknown key "x" makes the reader refuse.
        QTest::newRow("another version is read") << QByteArray(R"({"version":7,"stage":"done","attempts":{},"updatedAt":1,"x":2})") << true << false;
        // An unknown stage refuses the whole journal; no default stage is put in its place.
        QTest::newRow("unknown stage") << QByteArray(R"({"version":1,"stage":"mixing","attempts":{},"updatedAt":1})") << false << false;
        // A missing "attempts" is refused, while the empty object in the first row is accepted.
        QTest::newRow("missing attempts") << QByteArray(R"({"version":1,"stage":"done","updatedAt":1})") << false << false;
        QTest::newRow("with a code") << QByteArray(R"({"version":1,"stage":"transcribing","attempts":{"transcribing":2},"updatedAt":1,"lastErrorCode":"segments_failed"})") << true << true;
    }
    void decodingRules()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, decodes);
        QFETCH(bool, hasCode);
        // The decoded JSON is dereferenced unchecked, so each row must be well-formed JSON; a
        // refusal here is fromJson's own.
        const auto j = MeetingProcessingJournal::fromJson(*json::decode(bytes));
        QCOMPARE(bool(j), decodes);
        // Refused rows end here, so their hasCode value is never compared.
        if (!j)
            return;
        QCOMPARE(j->lastErrorCode.has_value(), hasCode);
        // Whatever version it was read as, the journal is written back as this format.
        QCOMPARE(j->toJson().at("version").get<qint64>(), qint64(1));
    }

    void stagesAreOrdered()
    {
        using S = MeetingProcessingJournal::Stage;
        // Relational operators follow the enumerators' values, so reordering the stages breaks
        // this.
        QVERIFY(S::Transcribing < S::Assembling && S::Assembling < S::CompressingAudio && S::CompressingAudio < S::Done);
        QCOMPARE(MeetingProcessingJournal::stageFromRawValue(QStringLiteral("compressingAudio")), S::CompressingAudio);
        // Names match by case: "done" is read in the rows above, "Done" gives no stage.
        QVERIFY(!MeetingProcessingJournal::stageFromRawValue(QStringLiteral("Done")));
    }
};

QTEST_GUILESS_MAIN(TestMeetingProcessingJournal)
#include "tst_MeetingProcessingJournal.moc"
