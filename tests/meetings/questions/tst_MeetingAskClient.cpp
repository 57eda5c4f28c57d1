/*
 * Runs the ask client against a local HTTP service and checks the events it hands on and the
 * failure it ends with. Fixture wires service, network manager, token provider and client
 * together; a test sets the service's behaviour first, then calls ask, which blocks until the
 * answer ends and collects events on the way. An empty result means success. The last two tests
 * build their own client, because one destroys the network manager mid-answer and the other needs
 * a different address.
 */
#include "meetings/questions/MeetingAskClient.h"
#include "ai/FixedAiServiceTarget.h"

#include "aiservice/StandInAiService.h"
#include "ai/AccessTokenProvider.h"
#include "core/Clock.h"
#include "meetings/questions/MeetingAskRequestBuilder.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using Line = MeetingAskRequestBody::Line;

namespace {

// Hands out the same current token however often it is refreshed; the renewed one is returned by
// the refresh call alone. A client that ignored that return value would send "Bearer old" again.
class Tokens : public AccessTokenProvider {
public:
    QString current = QStringLiteral("Bearer old");
    std::optional<QString> renewed = QStringLiteral("Bearer new");
    int refreshes = 0;
    QCoro::Task<std::optional<QString>> currentAuthorization() override { co_return current; }
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override
    {
        ++refreshes;
        co_return renewed;
    }
    void requestRefresh(const QString &) override {}
};

// A valid request about one meeting with two lines. The result of build is dereferenced unchecked,
// so the input has to stay one that the builder accepts.
QByteArray body()
{
    MeetingAskRequest::Input in;
    in.operationID = QUuid::createUuid();
    in.today = QDateTime::currentDateTimeUtc();
    in.question = QStringLiteral("What was said?");
    in.meetings = {MeetingAskRequestBody::Meeting{QUuid::createUuid(), in.today, QStringLiteral("T"),
                                                  {Line{"m0", "S0", true, 0, "Hello there"}, Line{"m1", "S1", false, 5, "Hi"}}}};
    return MeetingAskRequest::build(in)->data;
}

// Member order matters: the client is built from the network, target and clock and so is declared
// after them, which destroys it first. The permission callback holds `this`, so a Fixture must
// stay where it was made.
struct Fixture {
    StandInAiService service;
    QNetworkAccessManager network;
    SystemClock clock{SystemClock::Kind::Boot};
    Tokens tokens;
    std::unique_ptr<FixedAiServiceTarget> target;
    // Read through the callback, so a test can still change it after the client has been built.
    bool permitted = true;
    std::unique_ptr<MeetingAskClient> client;
    QList<MeetingAskEvent> events;

    Fixture()
    {
        // Keeps a proxy configured on the machine from getting between the client and the local
        // service.
        network.setProxy(QNetworkProxy::NoProxy);
        // QVERIFY can only leave the constructor, not stop the test that is using it, so a service
        // that does not start ends the program.
        if (!service.start())
            qFatal("stand-in did not start");
        target = std::make_unique<FixedAiServiceTarget>(service.baseUrl(), &tokens);
        client = std::make_unique<MeetingAskClient>(network, *target, clock, [this] { return permitted; });
    }
    std::optional<AiServiceFailure> ask(const QByteArray &data = body(), CancellationToken cancel = {})
    {
        // The outer optional says whether the coroutine has finished, the inner one whether it
        // failed. The outer one is filled by the time waitFor returns, which makes the dereference
        // below valid.
        std::optional<std::optional<AiServiceFailure>> result;
        // Captures nothing and takes all it needs as parameters, because these are kept in the
        // coroutine's own frame across suspensions.
        auto run = [](Fixture *f, QByteArray data, CancellationToken cancel, std::optional<std::optional<AiServiceFailure>> *out) -> QCoro::Task<void> {
            auto asking = f->client->ask(data, [f](const MeetingAskEvent &e) { f->events << e; }, cancel);
            out->emplace(co_await asking);
        };
        auto task = run(this, data, cancel, &result);
        QCoro::waitFor(task);
        return *result;
    }
    // Leaves out citations and the finish, so a test can compare the text pieces by themselves.
    QStringList texts() const
    {
        QStringList out;
        for (const auto &e : events)
            if (const auto *t = std::get_if<MeetingAskEvent::Text>(&e.value))
                out << t->text;
        return out;
    }
    int requests() const { return int(service.requests("POST", QStringLiteral("/meetings/v1/ask")).size()); }
};

} // namespace

class tst_MeetingAskClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void streamsTextAndCitations()
    {
        Fixture f;
        QCOMPARE(f.ask(), std::nullopt);
        QVERIFY2(f.service.ask().lastViolation.isEmpty(), qPrintable(f.service.ask().lastViolation));
        QCOMPARE(f.texts(), (QStringList{"They said: ", "Hello there", "That is all."}));
        // The citation arrives between the second and third text, so its place in the stream is
        // checked along with its content.
        QCOMPARE(f.events.at(2), (MeetingAskEvent{MeetingAskEvent::Citation{0, {"u1", "u2"}}}));
        QCOMPARE(f.events.back(), (MeetingAskEvent{MeetingAskEvent::Finished{false}}));
        const auto request = f.service.requests("POST", QStringLiteral("/meetings/v1/ask")).front();
        QCOMPARE(request.header("Accept"), QByteArray("text/event-stream"));
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer old"));

        Fixture incomplete;
        // An answer cut short by the service is still a success; the flag in the Finished event is
        // what tells it apart.
        incomplete.service.ask().incomplete = true;
        QCOMPARE(incomplete.ask(), std::nullopt);
        QCOMPARE(incomplete.events.back(), (MeetingAskEvent{MeetingAskEvent::Finished{true}}));
    }

    // Whatever the service sent: an answer whose text holds no word (a lone mark with its
    // citation) is refused, none of it handed on; a short answer goes on as it came.
    void anAnswerWithoutAWordIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("usable");
        QTest::newRow("a comma") << QStringLiteral(",") << false;
        QTest::newRow("an ellipsis") << QStringLiteral("\u2026") << false;
        QTest::newRow("yes") << QStringLiteral("Yes.") << true;
        QTest::newRow("a number") << QStringLiteral("3") << true;
    }
    void anAnswerWithoutAWordIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(bool, usable);
        Fixture f;
        f.service.ask().text = text;
        const auto failure = f.ask();
        if (!usable) {
            QCOMPARE(failure, AiServiceFailure::invalidResponse());
            // No event at all, not even the lone mark, so the client has to hold text back until a
            // word has come.
            QVERIFY(f.events.isEmpty());
            return;
        }
        QCOMPARE(failure, std::nullopt);
        QCOMPARE(f.texts(), QStringList{text});
        QCOMPARE(f.events.at(1), (MeetingAskEvent{MeetingAskEvent::Citation{0, {"u1", "u2"}}}));
        QCOMPARE(f.events.back(), (MeetingAskEvent{MeetingAskEvent::Finished{false}}));
    }

    void failures()
    {
        Fixture error;
        error.service.ask().answer = AskBehaviour::Answer::ErrorEvent;
        error.service.ask().errorEvent = QJsonObject{{"code", "overloaded"}, {"retryAfterMs", 1500}};
        // The 1500 ms become 1.5 s, and the status is 200 because the error came inside a stream
        // that had already begun successfully.
        QCOMPARE(error.ask(), (AiServiceFailure{QStringLiteral("overloaded"), true, 1.5, 200}));
        // Text handed on before the error is not taken back, so a receiver has to cope with a
        // partial answer followed by a failure.
        QCOMPARE(error.texts().size(), 3);
        // An "error" whose members are of the wrong type is not the service's word.
        Fixture malformed;
        malformed.service.ask().answer = AskBehaviour::Answer::ErrorEvent;
        // "retryable" is a string here instead of a boolean, which makes the whole event invalid:
        // the code "rate_limited" is not passed on.
        malformed.service.ask().errorEvent = QJsonObject{{"code", "rate_limited"}, {"retryable", "no"}};
        QCOMPARE(malformed.ask(), AiServiceFailure::invalidResponse());

        Fixture dropped;
        dropped.service.ask().answer = AskBehaviour::Answer::DropMidStream;
        QCOMPARE(dropped.ask(), AiServiceFailure::network());
        QCOMPARE(dropped.texts().size(), 3);

        Fixture invalid;
        QCOMPARE(invalid.ask(QByteArray("{\"requestVersion\":\"a0\"}"))->code, QStringLiteral("invalid_request"));

        Fixture disabled;
        disabled.permitted = false;
        QCOMPARE(disabled.ask(), MeetingAskClient::disabled());
        // Permission is checked before anything is sent, so the service sees no request.
        QCOMPARE(disabled.requests(), 0);

        Fixture json;
        // A success status with a JSON body is not an event stream, so it ends as a failure named
        // after the status.
        json.service.setReply("POST", QStringLiteral("/meetings/v1/ask"), StandInReply::json(200, QJsonObject{{"answer", "x"}}));
        QCOMPARE(json.ask()->code, QStringLiteral("http_200"));
    }

    void resendsOnceAfterATokenRefusal()
    {
        Fixture f;
        // The first request carries "Bearer old" and is refused; the second carries the refreshed
        // token and succeeds, which makes two.
        f.service.ask().requiredAuthorization = QByteArray("Bearer new");
        QCOMPARE(f.ask(), std::nullopt);
        QCOMPARE(f.requests(), 2);
        QCOMPARE(f.service.requests().back().header("Authorization"), QByteArray("Bearer new"));

        Fixture twice;
        // No token satisfies the service now. The client stops after one refresh and one resend
        // instead of going round for ever.
        twice.service.ask().requiredAuthorization = QByteArray("Bearer never");
        QCOMPARE(twice.ask()->code, QStringLiteral("token_expired"));
        QCOMPARE(twice.requests(), 2);
        QCOMPARE(twice.tokens.refreshes, 1);
    }

    void stopsMidAnswer()
    {
        Fixture f;
        // At 300 ms between events, a cancel 450 ms after the request falls early in an answer
        // that has at least five events.
        f.service.ask().eventInterval = std::chrono::milliseconds(300);
        CancellationSource cancel;
        // Declared after the cancellation source and so destroyed before it, which drops the
        // connection and a pending timer before they could reach a source that is gone.
        QObject context;
        QObject::connect(&f.service, &StandInAiService::requestReceived, &context, [&] {
            QTimer::singleShot(450, &context, [&] { cancel.cancel(); });
        });
        QCOMPARE(f.ask(body(), cancel.token()), AiServiceFailure::cancelled());
        const int seen = int(f.events.size());
        QVERIFY(seen < 5);
        // Longer than two event intervals, so an event still being delivered after the cancel
        // would show up in the count.
        QTest::qWait(800);
        QCOMPARE(int(f.events.size()), seen);
    }

    // A manager that goes first takes its replies along: the question ends as a network
    // failure instead of waiting for ever on a reply that no longer exists.
    void endsWhenItsNetworkManagerGoesFirst()
    {
        StandInAiService service;
        QVERIFY(service.start());
        service.ask().eventInterval = std::chrono::milliseconds(300);
        // Held by pointer so that it can be destroyed while the question is running; the Fixture's
        // manager lives as long as the Fixture.
        auto network = std::make_unique<QNetworkAccessManager>();
        network->setProxy(QNetworkProxy::NoProxy);
        SystemClock clock{SystemClock::Kind::Boot};
        FixedAiServiceTarget target(service.baseUrl(), nullptr);
        MeetingAskClient client(*network, target, clock, [] { return true; });
        int events = 0;
        std::optional<std::optional<AiServiceFailure>> result;
        // Kept in a named variable because a coroutine lambda reads its captures from the lambda
        // object, which has to outlive the task.
        const auto asking = [&]() -> QCoro::Task<void> {
            result.emplace(co_await client.ask(body(), [&](const MeetingAskEvent &) { ++events; }, {}));
        };
        auto task = asking();
        // Waits for a first event, so the manager is destroyed in the middle of an answer and not
        // before the reply exists.
        QTRY_VERIFY_WITH_TIMEOUT(events > 0, 20000);
        network.reset();
        QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 20000);
        QCOMPARE(*result, AiServiceFailure::network());
    }

    void refusesPlainHttpOffThisMachine()
    {
        QNetworkAccessManager network;
        SystemClock clock;
        // Plain http to another host. The client refuses it with its own code instead of reporting
        // a network failure.
        FixedAiServiceTarget target(QUrl(QStringLiteral("http://example.org/")), nullptr);
        MeetingAskClient client(network, target, clock, {});
        std::optional<AiServiceFailure> result;
        auto run = [](MeetingAskClient *c, std::optional<AiServiceFailure> *out) -> QCoro::Task<void> {
            auto asking = c->ask(body(), [](const MeetingAskEvent &) {}, {});
            *out = co_await asking;
        };
        QCoro::waitFor(run(&client, &result));
        QCOMPARE(result->code, QStringLiteral("ask_unavailable"));
    }
};

QTEST_GUILESS_MAIN(tst_MeetingAskClient)
#include "tst_MeetingAskClient.moc"
