#include "core/StoredJson.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <cmath>
#include <limits>

using qh::json::Json;

Q_DECLARE_METATYPE(Json)

namespace {

QDateTime utc(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toUTC();
}

QByteArray encoded(const Json &value, const qh::json::EncodeOptions &options = {})
{
    auto bytes = qh::json::encode(value, options);
    if (!bytes)
        return "<error " + bytes.error().code.toUtf8() + ">";
    return *bytes;
}

} // namespace

class tst_StoredJson : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void encodesGoldenBytes_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<QByteArray>("expected");

        QTest::newRow("null") << Json() << QByteArray("null");
        QTest::newRow("true") << Json(true) << QByteArray("true");
        QTest::newRow("false") << Json(false) << QByteArray("false");
        QTest::newRow("int zero") << Json(0) << QByteArray("0");
        QTest::newRow("int negative") << Json(-17) << QByteArray("-17");
        QTest::newRow("int64 max") << Json(std::numeric_limits<qint64>::max()) << QByteArray("9223372036854775807");
        QTest::newRow("int64 min") << Json(std::numeric_limits<qint64>::min()) << QByteArray("-9223372036854775808");
        QTest::newRow("uint64 max") << Json(std::numeric_limits<quint64>::max()) << QByteArray("18446744073709551615");

        QTest::newRow("double integral date") << Json(725760000.0) << QByteArray("725760000");
        QTest::newRow("double ten") << Json(10.0) << QByteArray("10");
        QTest::newRow("double half") << Json(0.5) << QByteArray("0.5");
        QTest::newRow("double negative integral") << Json(-63114076800.0) << QByteArray("-63114076800");
        QTest::newRow("double 1e15 plain") << Json(1e15) << QByteArray("1000000000000000");
        QTest::newRow("double 1e16 exponent") << Json(1e16) << QByteArray("1e+16");
        QTest::newRow("double shortest 0.1") << Json(0.1) << QByteArray("0.1");
        QTest::newRow("double shortest fraction") << Json(725760000.123) << QByteArray("725760000.123");
        QTest::newRow("double small") << Json(1e-7) << QByteArray("1e-07");
        QTest::newRow("double max") << Json(std::numeric_limits<double>::max())
                                    << QByteArray("1.7976931348623157e+308");

        QTest::newRow("slash escaped") << Json("a/b") << QByteArray("\"a\\/b\"");
        QTest::newRow("quote and backslash") << Json("say \"x\" \\ y") << QByteArray("\"say \\\"x\\\" \\\\ y\"");
        QTest::newRow("short escapes") << Json("\b\f\n\r\t") << QByteArray("\"\\b\\f\\n\\r\\t\"");
        QTest::newRow("control chars lower hex") << Json(std::string("\x01\x1f\x0b", 3))
                                                 << QByteArray("\"\\u0001\\u001f\\u000b\"");
        QTest::newRow("nul char") << Json(std::string("a\0b", 3)) << QByteArray("\"a\\u0000b\"");
        QTest::newRow("delete stays raw") << Json("\x7f") << QByteArray("\"\x7f\"");
        QTest::newRow("non-ASCII raw UTF-8") << Json("caf\xc3\xa9 \xf0\x9f\x98\x80")
                                             << QByteArray("\"caf\xc3\xa9 \xf0\x9f\x98\x80\"");

        QTest::newRow("empty array") << Json::array() << QByteArray("[]");
        QTest::newRow("empty object") << Json::object() << QByteArray("{}");
        QTest::newRow("insertion order kept")
            << Json{{"zeta", 1}, {"alpha", Json::array({1, "x", nullptr})}, {"mid", Json::object()}}
            << QByteArray("{\"zeta\":1,\"alpha\":[1,\"x\",null],\"mid\":{}}");
        QTest::newRow("key escaped") << Json{{"a/b\"", 1}} << QByteArray("{\"a\\/b\\\"\":1}");
    }
    void encodesGoldenBytes()
    {
        QFETCH(Json, value);
        QFETCH(QByteArray, expected);
        QCOMPARE(encoded(value), expected);
    }

    void encodesWithOptions_data()
    {
        QTest::addColumn<Json>("value");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<bool>("escapeSlashes");
        QTest::addColumn<bool>("pretty");
        QTest::addColumn<QByteArray>("expected");

        const Json nested = Json{{"b", 1}, {"a", Json{{"y", 2}, {"x", "p/q"}}}};
        QTest::newRow("sorted nested") << nested << true << true << false
                                       << QByteArray("{\"a\":{\"x\":\"p\\/q\",\"y\":2},\"b\":1}");
        QTest::newRow("no slash escape") << nested << false << false << false
                                         << QByteArray("{\"b\":1,\"a\":{\"y\":2,\"x\":\"p/q\"}}");
        QTest::newRow("sorted by bytes") << Json{{"\xc3\xa9", 1}, {"z", 2}, {"Z", 3}, {"a", 4}, {"ab", 5}} << true
                                         << true << false
                                         << QByteArray("{\"Z\":3,\"a\":4,\"ab\":5,\"z\":2,\"\xc3\xa9\":1}");
        QTest::newRow("pretty")
            << Json{{"name", "x/y"}, {"list", Json::array({1, Json{{"k", true}}})}, {"empty", Json::object()},
                    {"none", Json::array()}}
            << false << true << true
            << QByteArray("{\n"
                          "  \"name\" : \"x\\/y\",\n"
                          "  \"list\" : [\n"
                          "    1,\n"
                          "    {\n"
                          "      \"k\" : true\n"
                          "    }\n"
                          "  ],\n"
                          "  \"empty\" : {},\n"
                          "  \"none\" : []\n"
                          "}");
        QTest::newRow("pretty sorted") << Json{{"b", 1}, {"a", 2}} << true << true << true
                                       << QByteArray("{\n  \"a\" : 2,\n  \"b\" : 1\n}");
        QTest::newRow("pretty scalar") << Json(5) << false << true << true << QByteArray("5");
    }
    void encodesWithOptions()
    {
        QFETCH(Json, value);
        QFETCH(bool, sorted);
        QFETCH(bool, escapeSlashes);
        QFETCH(bool, pretty);
        QFETCH(QByteArray, expected);
        qh::json::EncodeOptions options;
        options.sortedKeys = sorted;
        options.escapeSlashes = escapeSlashes;
        options.pretty = pretty;
        QCOMPARE(encoded(value, options), expected);
    }

    void rejectsNonFiniteNumbers_data()
    {
        QTest::addColumn<Json>("value");
        QTest::newRow("nan") << Json(std::nan(""));
        QTest::newRow("infinity") << Json(std::numeric_limits<double>::infinity());
        QTest::newRow("nested") << Json{{"a", Json::array({1, -std::numeric_limits<double>::infinity()})}};
        QTest::newRow("invalid date") << qh::json::fromDate(QDateTime());
    }
    void rejectsNonFiniteNumbers()
    {
        QFETCH(Json, value);
        const auto result = qh::json::encode(value);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, QStringLiteral("json_encode"));
    }

    void decodes()
    {
        const QByteArray text = "{\"z\":18446744073709551615,\"a\":-9223372036854775808,\"s\":\"a\\/b\\u00e9\",\"d\":0.1}";
        auto value = qh::json::decode(text);
        QVERIFY(value.ok());
        QCOMPARE(value->at("z").get<quint64>(), std::numeric_limits<quint64>::max());
        QCOMPARE(qh::json::stringOr(*value, "s"), QStringLiteral("a/b\u00e9"));
        // Key order and exact integers survive a round trip.
        QCOMPARE(encoded(*value), QByteArray("{\"z\":18446744073709551615,\"a\":-9223372036854775808,"
                                             "\"s\":\"a\\/b\xc3\xa9\",\"d\":0.1}"));
    }

    void rejectsMalformedDocuments_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray("{\"a\":");
        QTest::newRow("trailing garbage") << QByteArray("{\"a\":1} x");
        QTest::newRow("two documents") << QByteArray("1 2");
        QTest::newRow("invalid UTF-8") << QByteArray("\"\xff\"");
    }
    void rejectsMalformedDocuments()
    {
        QFETCH(QByteArray, bytes);
        const auto result = qh::json::decode(bytes);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().code, QStringLiteral("json_malformed"));
    }

    void writesDatesAsReferenceSeconds_data()
    {
        QTest::addColumn<QDateTime>("date");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("2024") << utc("2024-01-01T00:00:00Z") << QByteArray("725760000");
        QTest::newRow("ten seconds") << utc("2001-01-01T00:00:10Z") << QByteArray("10");
        QTest::newRow("reference") << utc("2001-01-01T00:00:00Z") << QByteArray("0");
        QTest::newRow("half second") << utc("2001-01-01T00:00:00.500Z") << QByteArray("0.5");
        QTest::newRow("before reference") << utc("1999-01-01T00:00:00Z") << QByteArray("-63158400");
        QTest::newRow("year one") << utc("0001-01-01T00:00:00Z") << QByteArray("-63113904000");
        QTest::newRow("milliseconds") << utc("2024-01-01T00:00:00.123Z") << QByteArray("725760000.123");
        QTest::newRow("offset zone") << QDateTime::fromString(QStringLiteral("2024-01-01T02:00:00+02:00"), Qt::ISODate)
                                     << QByteArray("725760000");
    }
    void writesDatesAsReferenceSeconds()
    {
        QFETCH(QDateTime, date);
        QFETCH(QByteArray, expected);
        QCOMPARE(encoded(qh::json::fromDate(date)), expected);
        const auto back = qh::json::toDate(*qh::json::decode(expected));
        QVERIFY(back);
        QCOMPARE(back->toMSecsSinceEpoch(), date.toMSecsSinceEpoch());
        QCOMPARE(back->timeSpec(), Qt::UTC);
    }

    void readsDatesFromNumbersOnly()
    {
        QCOMPARE(qh::json::toDate(Json(725760000)), utc("2024-01-01T00:00:00Z"));
        QCOMPARE(qh::json::toDate(Json(725760000.25)), utc("2024-01-01T00:00:00.250Z"));
        QVERIFY(!qh::json::toDate(Json("2024-01-01T00:00:00Z")));
        QVERIFY(!qh::json::toDate(Json("725760000")));
        QVERIFY(!qh::json::toDate(Json()));
        QVERIFY(!qh::json::toDate(Json(1e300)));
        const Json object{{"at", 10}, {"bad", "x"}, {"none", nullptr}};
        QCOMPARE(qh::json::date(object, "at"), utc("2001-01-01T00:00:10Z"));
        QVERIFY(!qh::json::date(object, "bad"));
        QVERIFY(!qh::json::date(object, "none"));
        QVERIFY(!qh::json::date(object, "missing"));
    }

    void isoDates()
    {
        QCOMPARE(encoded(qh::json::fromIsoDate(utc("2026-03-14T09:26:53.789Z"))), QByteArray("\"2026-03-14T09:26:53Z\""));
        QCOMPARE(encoded(qh::json::fromIsoDate(
                     QDateTime::fromString(QStringLiteral("2026-03-14T10:26:53+01:00"), Qt::ISODate))),
                 QByteArray("\"2026-03-14T09:26:53Z\""));
        QCOMPARE(qh::json::toIsoDate(Json("2026-03-14T09:26:53Z")), utc("2026-03-14T09:26:53Z"));
        QCOMPARE(qh::json::toIsoDate(Json("2026-03-14T10:26:53+01:00")), utc("2026-03-14T09:26:53Z"));
        QVERIFY(!qh::json::toIsoDate(Json("2026-03-14T09:26:53.5Z")));
        QVERIFY(!qh::json::toIsoDate(Json("2026-03-14T09:26:53")));
        QVERIFY(!qh::json::toIsoDate(Json("2026-13-14T09:26:53Z")));
        QVERIFY(!qh::json::toIsoDate(Json(725760000)));
    }

    void uuids()
    {
        const QUuid id = QUuid::fromString(QStringLiteral("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
        QCOMPARE(qh::json::uuidText(id), QStringLiteral("E621E1F8-C36C-495A-93FC-0C247A3E6E5F"));
        QCOMPARE(encoded(qh::json::fromUuid(id)), QByteArray("\"E621E1F8-C36C-495A-93FC-0C247A3E6E5F\""));
        QCOMPARE(qh::json::toUuid(Json("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")), id);
        QCOMPARE(qh::json::toUuid(Json("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")), id);
        QVERIFY(!qh::json::toUuid(Json("{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}")));
        QVERIFY(!qh::json::toUuid(Json("E621E1F8C36C495A93FC0C247A3E6E5F")));
        QVERIFY(!qh::json::toUuid(Json("not-a-uuid")));
        QVERIFY(!qh::json::toUuid(Json("E621E1F8-C36C-495A-93FC-0C247A3E6E5G")));
        QVERIFY(!qh::json::toUuid(Json("E621E1F8-C36C-495A-93FC0-C247A3E6E5F")));
        QVERIFY(!qh::json::toUuid(Json("E621E1F8-C36C-495A-93FC-0C247A3E6E5F\n")));
        QVERIFY(!qh::json::toUuid(Json(5)));
    }

    void typedMemberReads()
    {
        const Json object{{"s", "text"},           {"b", true},     {"i", 42},  {"f", 3.0},    {"g", 2.5},
                          {"u", std::numeric_limits<quint64>::max()}, {"n", nullptr}, {"one", 1}};
        QCOMPARE(qh::json::string(object, "s"), QStringLiteral("text"));
        QVERIFY(!qh::json::string(object, "i"));
        QCOMPARE(qh::json::boolean(object, "b"), true);
        QVERIFY(!qh::json::boolean(object, "one"));
        QCOMPARE(qh::json::integer(object, "i"), 42);
        QCOMPARE(qh::json::integer(object, "f"), 3);
        QVERIFY(!qh::json::integer(object, "g"));
        QVERIFY(!qh::json::integer(object, "u"));
        QVERIFY(!qh::json::integer(object, "s"));
        QCOMPARE(qh::json::number(object, "i").value_or(-1), 42.0);
        QCOMPARE(qh::json::number(object, "g").value_or(-1), 2.5);
        QVERIFY(!qh::json::number(object, "b"));
        QVERIFY(!qh::json::string(object, "n"));
        QVERIFY(!qh::json::string(Json::array(), "s"));
        QCOMPARE(qh::json::stringOr(object, "missing", QStringLiteral("fallback")), QStringLiteral("fallback"));

        Json out = Json::object();
        qh::json::setOptional(out, "absent", std::optional<QString>(), qh::json::fromString);
        qh::json::setOptional(out, "present", std::optional<QString>(QStringLiteral("x")), qh::json::fromString);
        QCOMPARE(encoded(out), QByteArray("{\"present\":\"x\"}"));
    }

    void writesAndReadsFiles()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("sub/state.json"));

        auto missing = qh::json::readFile(path);
        QVERIFY(!missing.ok());
        QCOMPARE(missing.error().code, QStringLiteral("file_missing"));

        qh::json::EncodeOptions pretty;
        pretty.pretty = true;
        QVERIFY(qh::json::writeFile(path, Json{{"a", "b/c"}}, pretty).ok());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("{\n  \"a\" : \"b\\/c\"\n}"));
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_mode & 0777, 0600u);

        auto read = qh::json::readFile(path);
        QVERIFY(read.ok());
        QCOMPARE(qh::json::stringOr(*read, "a"), QStringLiteral("b/c"));

        const auto failed = qh::json::writeFile(path, Json(std::nan("")));
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error().code, QStringLiteral("json_encode"));

        QFile broken(dir.filePath(QStringLiteral("broken.json")));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("{\"a\":");
        broken.close();
        auto malformed = qh::json::readFile(broken.fileName());
        QVERIFY(!malformed.ok());
        QCOMPARE(malformed.error().code, QStringLiteral("json_malformed"));

        auto folder = qh::json::readFile(dir.path());
        QVERIFY(!folder.ok());
        QCOMPARE(folder.error().code, QStringLiteral("file_unreadable"));
    }
};

QTEST_GUILESS_MAIN(tst_StoredJson)
#include "tst_StoredJson.moc"
