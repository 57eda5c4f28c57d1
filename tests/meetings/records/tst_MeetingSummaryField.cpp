/*
 * Checks the stored form of a summary field, an object whose single case name holds the positions
 * or text as its payload, and of a correction that embeds such a field. Rows write a field,
 * compare the exact bytes and read them back, while further rows feed in malformed objects and
 * look at the error text. The correction tests start from one valid sample and then null, empty or
 * erase members, ending with the edits document that contains corrections.
 */
#include "meetings/records/MeetingEdits.h"
#include "meetings/records/MeetingSummaryField.h"
#include "core/StoredJson.h"

#include <QSet>
#include <QTest>

using namespace qh;
using meetingjson::Json;
using Kind = MeetingSummaryField::Kind;
// Lets QVariant carry the type, which addColumn and QFETCH need. The macro has to stand outside
// any namespace and name the type in full.
Q_DECLARE_METATYPE(qh::MeetingSummaryField)

namespace {

Result<MeetingSummaryField> readField(const char *text)
{
    return MeetingSummaryField::fromJson(Json::parse(text));
}

// Fills the members that reading requires and leaves sectionHeading, subject and mentions unset.
// The tests below depend on both halves, so an optional member set here would break them.
MeetingSummaryCorrection correction()
{
    MeetingSummaryCorrection c;
    c.id = QUuid::fromString(QLatin1String("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
    c.generation = QStringLiteral("g1");
    c.field = MeetingSummaryField::bullet(0, 1);
    c.text = QStringLiteral("new");
    c.originalText = QStringLiteral("old");
    c.sources = {QStringLiteral("u1")};
    c.uniqueInOriginal = true;
    return c;
}

} // namespace

class tst_MeetingSummaryField : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrip_data()
    {
        QTest::addColumn<MeetingSummaryField>("field");
        QTest::addColumn<QByteArray>("stored");
        // A case without values still stores an empty object. Values are keyed _0, _1 and _2 in
        // the order of the arguments, so detail(0, 1, 2) gives three keys.
        QTest::newRow("gist") << MeetingSummaryField::gist() << QByteArray(R"({"gist":{}})");
        QTest::newRow("overview") << MeetingSummaryField::overview() << QByteArray(R"({"overview":{}})");
        QTest::newRow("heading") << MeetingSummaryField::indexed(Kind::TopicHeading, 2) << QByteArray(R"({"topicHeading":{"_0":2}})");
        QTest::newRow("bullet") << MeetingSummaryField::bullet(1, 3) << QByteArray(R"({"bullet":{"_0":1,"_1":3}})");
        QTest::newRow("detail") << MeetingSummaryField::detail(0, 1, 2) << QByteArray(R"({"detail":{"_0":0,"_1":1,"_2":2}})");
        QTest::newRow("risk") << MeetingSummaryField::indexed(Kind::Risk, 7) << QByteArray(R"({"risk":{"_0":7}})");
        // Accented letters go out as plain UTF-8, not as escape sequences.
        QTest::newRow("addition") << MeetingSummaryField::addition(QStringLiteral("línea 3 ñ"))
                                  << QByteArray(R"({"addition":{"_0":"línea 3 ñ"}})");
        // The id is given in lower case and must be written in upper case.
        QTest::newRow("correction")
            << MeetingSummaryField::forCorrection(QUuid::fromString(QLatin1String("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")))
            << QByteArray(R"({"correction":{"_0":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"}})");
    }
    void roundTrip()
    {
        QFETCH(MeetingSummaryField, field);
        QFETCH(QByteArray, stored);
        QCOMPARE(*meetingjson::encode(field.toJson()), stored);
        const auto back = MeetingSummaryField::fromJson(Json::parse(stored.toStdString()));
        QVERIFY(back.ok());
        QVERIFY(*back == field);
        // Equal fields must hash alike, or a set or hash keyed by field would miss an entry after
        // it was read back.
        QCOMPARE(qHash(*back), qHash(field));
    }

    void reading_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("error"); // empty: reads
        QTest::addColumn<int>("kind");
        const QString count = QStringLiteral("Invalid number of keys found, expected one.");
        // The kind is not compared for rows that fail, so the 0 there is just a filler.
        QTest::newRow("no members") << QByteArray("{}") << count << 0;
        QTest::newRow("two cases") << QByteArray(R"({"gist":{},"overview":{}})") << count << 0;
        // Unknown names do not count towards the one expected key: overview plus other reads,
        // while gist plus overview above is two cases and fails.
        QTest::newRow("extra member") << QByteArray(R"({"overview":{},"other":1})") << QString() << int(Kind::Overview);
        QTest::newRow("bullet short") << QByteArray(R"({"bullet":{"_0":1}})") << QStringLiteral("key not found _1") << 0;
        // Surplus payload values are ignored, but a missing one, as in the row above, is an error.
        QTest::newRow("bullet extra") << QByteArray(R"({"bullet":{"_0":1,"_1":2,"_2":3}})") << QString() << int(Kind::Bullet);
        QTest::newRow("index as text") << QByteArray(R"({"quote":{"_0":"1"}})") << QStringLiteral("type mismatch") << 0;
        QTest::newRow("bad uuid") << QByteArray(R"({"correction":{"_0":"x"}})") << QStringLiteral("not a UUID") << 0;
        QTest::newRow("not an object") << QByteArray(R"("gist")") << QStringLiteral("expected an object") << 0;
        // Even a case that carries no values must have an object as its payload.
        QTest::newRow("payload not object") << QByteArray(R"({"gist":1})") << QStringLiteral("expected an object") << 0;
    }
    void reading()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, error);
        QFETCH(int, kind);
        const auto field = MeetingSummaryField::fromJson(Json::parse(stored.toStdString()));
        QCOMPARE(field.ok(), error.isEmpty());
        if (field.ok())
            QCOMPARE(int(field->kind), kind);
        else if (error.startsWith(QLatin1String("Invalid number")))
            QCOMPARE(field.error().detail, error); // the description itself, as the other one-case decoders give it
        else
            QVERIFY2(field.error().detail.contains(error) || field.error().message.contains(error),
                     qPrintable(field.error().detail));
    }

    void keysAreDistinct()
    {
        // The pairs differ in one respect each: the same numbers in another order, and the same
        // index under another kind. A set merges equal keys, so a size of 4 shows that order and
        // kind both count.
        const QSet<MeetingSummaryField> keys = {MeetingSummaryField::detail(0, 1, 2), MeetingSummaryField::detail(0, 2, 1),
                                                MeetingSummaryField::indexed(Kind::Action, 3),
                                                MeetingSummaryField::indexed(Kind::Decision, 3)};
        QCOMPARE(keys.size(), 4);
        QVERIFY(!readField(R"({"action":{"_0":3}})").value().operator==(MeetingSummaryField::indexed(Kind::Decision, 3)));
    }

    void correctionOptionalMembers()
    {
        const MeetingSummaryCorrection plain = correction();
        const QByteArray bytes = *meetingjson::encode(plain.toJson());
        QVERIFY(!bytes.contains("sectionHeading") && !bytes.contains("subject") && !bytes.contains("mentions"));
        QVERIFY(bytes.contains(R"("field":{"bullet":{"_0":0,"_1":1}})"));
        QVERIFY(*MeetingSummaryCorrection::fromJson(Json::parse(bytes.toStdString())) == plain);

        // Explicit nulls read the same as absent keys, although the writer never produces them for
        // this sample.
        Json nulls = plain.toJson();
        nulls["sectionHeading"] = nullptr;
        nulls["subject"] = nullptr;
        nulls["mentions"] = nullptr;
        QVERIFY(*MeetingSummaryCorrection::fromJson(nulls) == plain);

        MeetingSummaryCorrection empty = plain;
        // An empty list of mentions is not the same as no list: it is written as [], comes back as
        // present but empty, and compares unequal to the sample.
        empty.mentions = std::vector<MeetingMentionSpan>();
        const QByteArray emptyBytes = *meetingjson::encode(empty.toJson());
        QVERIFY(emptyBytes.contains(R"("mentions":[])"));
        const auto back = MeetingSummaryCorrection::fromJson(Json::parse(emptyBytes.toStdString()));
        QVERIFY(back->mentions && back->mentions->empty());
        QVERIFY(!(*back == plain));
    }

    void correctionRequiredMembers_data()
    {
        QTest::addColumn<QString>("member");
        for (const char *m : {"id", "generation", "field", "text", "originalText", "sources", "uniqueInOriginal"})
            QTest::newRow(m) << QString::fromLatin1(m);
    }
    void correctionRequiredMembers()
    {
        QFETCH(QString, member);
        // Starts from a correction that reads correctly, so the erased member is the sole cause of
        // the failure.
        Json stored = correction().toJson();
        stored.erase(member.toStdString());
        QVERIFY(!MeetingSummaryCorrection::fromJson(stored).ok());
        // A damaged correction makes the whole edits document unreadable.
        Json edits = Json::object();
        edits["summaryCorrections"] = Json::array({stored});
        QVERIFY(!MeetingEdits::fromJson(edits).ok());
    }
};

QTEST_GUILESS_MAIN(tst_MeetingSummaryField)
#include "tst_MeetingSummaryField.moc"
