#include "ai/contracts/AiServiceFailure.h"
#include "ai/contracts/EventStreamParser.h"

#include <QTest>

using namespace qh;
using Event = EventStreamParser::Event;
using Events = QList<Event>;

Q_DECLARE_METATYPE(EventStreamParser::Event)

namespace {

Events feedAll(EventStreamParser &parser, QByteArrayView bytes, qsizetype step)
{
    Events out;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        auto events = parser.feed(bytes.sliced(at, std::min(step, bytes.size() - at)));
        if (!events)
            return out;
        out += *events;
    }
    return out;
}

} // namespace

class TestEventStreamParser : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void events_data()
    {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<Events>("expected");
        QTest::newRow("crlf lines") << QByteArray("event: result\r\ndata: a\r\ndata: b\r\n\r\n")
                                    << Events{{QStringLiteral("result"), "a\nb"}};
        QTest::newRow("unnamed is message") << QByteArray("data: x\n\n") << Events{{QStringLiteral("message"), "x"}};
        QTest::newRow("name without data does not carry over")
            << QByteArray("event: progress\n: keep-alive\n\ndata: y\n\n") << Events{{QStringLiteral("message"), "y"}};
        QTest::newRow("bare data field") << QByteArray("data\n\n") << Events{{QStringLiteral("message"), ""}};
        QTest::newRow("no space and two spaces") << QByteArray("data:x\n\ndata:  y\n\n")
                                                 << Events{{QStringLiteral("message"), "x"}, {QStringLiteral("message"), " y"}};
        QTest::newRow("later event line wins, unknown fields ignored")
            << QByteArray("event: a\nid: 7\nretry: 10\nevent: b\ndata: z\n\n") << Events{{QStringLiteral("b"), "z"}};
        QTest::newRow("lone carriage return ends nothing") << QByteArray("data: a\rb\n\n") << Events{{QStringLiteral("message"), "a\rb"}};
        QTest::newRow("invalid utf-8 replaced") << QByteArray("data: \xff!\n\n")
                                                << Events{{QStringLiteral("message"), QStringLiteral("\uFFFD!").toUtf8()}};
    }

    void events()
    {
        QFETCH(QByteArray, stream);
        QFETCH(Events, expected);
        EventStreamParser whole;
        QCOMPARE(feedAll(whole, stream, stream.size()), expected);
        EventStreamParser bytewise;
        QCOMPARE(feedAll(bytewise, stream, 1), expected);
    }

    void finishCompletesAnOpenEvent()
    {
        EventStreamParser parser;
        QVERIFY(parser.feed("event: result\ndata: {}")->isEmpty());
        QCOMPARE(*parser.finish(), (Events{{QStringLiteral("result"), "{}"}}));
    }

    void eventLimitCountsBytesButNotLineFeeds()
    {
        const qsizetype limit = 64;
        // "data: " (6 bytes) plus 58 bytes: exactly the limit, over two lines' worth of line feeds.
        const QByteArray atLimit = "data: " + QByteArray(29, 'a') + "\ndata" + QByteArray(25, 'b') + "\n\n";
        EventStreamParser fits(limit);
        const auto ok = fits.feed(atLimit);
        QVERIFY(ok);
        QCOMPARE(ok->size(), 1);

        const QByteArray over = "data: x\n\ndata: " + QByteArray(limit - 5, 'a') + "\n\n";
        EventStreamParser tooMuch(limit);
        const auto failed = tooMuch.feed(over);
        QVERIFY(!failed);
        QCOMPARE(failed.error().code, QStringLiteral("event_too_large"));
        // Stays failed: nothing more is read.
        QVERIFY(!tooMuch.feed("data: y\n\n"));
        QCOMPARE(EventStreamParser::defaultLimit, qsizetype(4 * 1024 * 1024));
    }

    void failureOfAnErrorResponse_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("retryable");
        QTest::addColumn<double>("after"); // -1: none
        QTest::newRow("service code, retry-after")
            << 503 << QByteArray(R"({"error":{"code":"service_unavailable","message":"m"}})") << QByteArray("120")
            << QStringLiteral("service_unavailable") << true << 120.0;
        QTest::newRow("empty 501") << 501 << QByteArray() << QByteArray() << QStringLiteral("http_501") << false << -1.0;
        QTest::newRow("http date") << 429 << QByteArray("{}") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT")
                                   << QStringLiteral("http_429") << true << -1.0;
        QTest::newRow("fraction") << 500 << QByteArray("oops") << QByteArray("1.5") << QStringLiteral("http_500") << true << 1.5;
        QTest::newRow("empty code kept") << 400 << QByteArray(R"({"error":{"code":""}})") << QByteArray() << QString("")
                                         << false << -1.0;
    }

    void failureOfAnErrorResponse()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QString, code);
        QFETCH(bool, retryable);
        QFETCH(double, after);
        const auto failure = AiServiceFailure::fromResponse(status, body, retryAfter);
        QCOMPARE(failure.code, code);
        QCOMPARE(failure.retryable, retryable);
        QCOMPARE(failure.retryAfter, after < 0 ? std::optional<double>() : std::optional<double>(after));
        QCOMPARE(failure.httpStatus, std::optional<int>(status));
    }

    // Only the statuses that say "later" are worth another try; 501 is a refusal for good.
    void retryableStatuses_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("retryable");
        for (const int status : {408, 429, 500, 502, 503, 504})
            QTest::addRow("%d", status) << status << true;
        for (const int status : {200, 400, 401, 403, 404, 409, 413, 501, 505})
            QTest::addRow("%d", status) << status << false;
    }
    void retryableStatuses()
    {
        QFETCH(int, status);
        QFETCH(bool, retryable);
        QCOMPARE(AiServiceFailure::fromResponse(status, QByteArray(), QByteArray()).retryable, retryable);
    }

    void recognisesStreams()
    {
        QVERIFY(AiServiceFailure::isEventStream(200, QStringLiteral("text/event-stream; charset=utf-8")));
        QVERIFY(!AiServiceFailure::isEventStream(200, QStringLiteral("TEXT/EVENT-STREAM")));
        QVERIFY(!AiServiceFailure::isEventStream(201, QStringLiteral("text/event-stream")));
        QVERIFY(!AiServiceFailure::isEventStream(200, QString()));
    }
};

QTEST_GUILESS_MAIN(TestEventStreamParser)
#include "tst_EventStreamParser.moc"
