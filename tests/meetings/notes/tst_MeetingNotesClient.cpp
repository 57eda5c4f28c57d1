#include "meetings/notes/MeetingNotesClient.h"
#include "meetings/notes/MeetingNotesRequestBody.h"
#include "ai/FixedAiServiceTarget.h"

#include "core/Clock.h"

#include "../../ai/AwaitTask.h"
#include "../../ai/FakeAccessTokenProvider.h"
#include "aiservice/StandInAiService.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>

using namespace qh;
using namespace qh::test;

// Needed for AiServiceFailure to be a column in failures_data() and to be read by QFETCH. The
// macro has to stand at global scope, which is why the type is written with its namespace.
Q_DECLARE_METATYPE(qh::AiServiceFailure)

namespace {

// Builds a small but complete body. The operation id and the start time are new on each call, so
// two calls never give the same bytes; tests that need to alter a body keep the result of one
// call.
QByteArray requestBody(MeetingNotesRequestBody::Contract contract = MeetingNotesRequestBody::Contract::M2)
{
    MeetingNotesRequestBody::Input input;
    input.operationID = QUuid::createUuid();
    input.startedAt = QDateTime::currentDateTimeUtc();
    input.durationSeconds = 60;
    input.contract = contract;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    self.isSelf = true;
    input.transcript.speakers = {self};
    for (int i = 0; i < 4; ++i) {
        MeetingTranscript::Utterance u;
        // The id is the start times 1000: i = 3 gives m3000, from 3 to 3.9. Even items belong to
        // S0, the user's own voice, and odd ones to S1.
        u.id = QStringLiteral("m%1").arg(i * 1000);
        u.speaker = i % 2 ? QStringLiteral("S1") : QStringLiteral("S0");
        u.start = i;
        u.end = i + 0.9;
        u.text = QStringLiteral("one two three four five six seven eight nine ten");
        input.transcript.utterances.push_back(u);
    }
    return MeetingNotesRequestBody::build(input)->data;
}

} // namespace

class TestMeetingNotesClient : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_session.setProxy(QNetworkProxy::NoProxy); }

    // Qt Test runs this before each function and each data row, so a behaviour or canned reply set
    // by one test cannot reach the next. The token provider is a plain member and is not rebuilt,
    // hence the fields reset by hand.
    void init()
    {
        m_stand = std::make_unique<StandInAiService>();
        QVERIFY(m_stand->start());
        m_tokens.current = QStringLiteral("Bearer first");
        m_tokens.refreshed = QStringLiteral("Bearer second");
        m_tokens.refreshedCalls = 0;
    }

    void resultWithStages()
    {
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target);
        QList<MeetingNotesStage> stages;
        const auto result = awaitTask(client.requestNotes(requestBody(), [&](MeetingNotesStage s) { stages << s; }, {}));
        // The condition keeps error() from being called on a result that holds a value.
        QVERIFY2(result, qPrintable(result ? QString() : result.error().code));
        QVERIFY2(m_stand->notes().bodyProblems.isEmpty(), qPrintable(m_stand->notes().bodyProblems.join(u", ")));
        // The whole list is compared, so a stage that is missing, repeated or out of order fails
        // the test.
        QCOMPARE(stages, (QList<MeetingNotesStage>{MeetingNotesStage::Waiting, MeetingNotesStage::Thinking,
                                                   MeetingNotesStage::Writing, MeetingNotesStage::Checking}));
        QCOMPARE(result->notes.title, QStringLiteral("Release planning"));
        QCOMPARE(result->notes.actionItems.size(), size_t(1));
        QCOMPARE(result->notes.actionItems.front().owner, std::optional<QString>(QStringLiteral("S0")));
        QVERIFY(result->metadata.has_value());
        QCOMPARE(result->workerIdentity.version, QStringLiteral("1.2.3"));

        // One request with the first token shows that a good token leads to neither a retry nor a
        // refresh.
        const auto requests = m_stand->requests("POST", QStringLiteral("/meetings/v1/notes"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().header("Authorization"), QByteArray("Bearer first"));
        QCOMPARE(requests.first().header("Accept"), QByteArray("text/event-stream"));
        QVERIFY(requests.first().header("Content-Type").startsWith("application/json"));
        QVERIFY(requests.first().header("Cookie").isEmpty());
    }

    // The status, code and retryAfter columns matter to the Refuse rows; the others leave them
    // empty. The outcome travels as an int and is cast back in failures(). In the expected failure
    // the third value is the wait read from Retry-After ("30" becomes 30.0) and the last is the
    // HTTP status, which is 200 for an error event because the stream had already begun.
    void failures_data()
    {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("contracts");
        QTest::addColumn<AiServiceFailure>("expected");
        using O = NotesBehaviour::Outcome;
        const QStringList both{QStringLiteral("m1"), QStringLiteral("m2")};
        QTest::newRow("error event") << int(O::ErrorEvent) << 0 << QByteArray() << QString() << both
                                     << AiServiceFailure{QStringLiteral("provider_overloaded"), true, {}, 200};
        QTest::newRow("429 retry-after") << int(O::Refuse) << 429 << QByteArray("30") << QStringLiteral("rate_limited") << both
                                         << AiServiceFailure{QStringLiteral("rate_limited"), true, 30.0, 429};
        QTest::newRow("503") << int(O::Refuse) << 503 << QByteArray() << QStringLiteral("service_unavailable") << both
                             << AiServiceFailure{QStringLiteral("service_unavailable"), true, {}, 503};
        QTest::newRow("dropped stream") << int(O::DropStream) << 0 << QByteArray() << QString() << both << AiServiceFailure::network();
        QTest::newRow("oversize event") << int(O::OversizeEvent) << 0 << QByteArray() << QString() << both
                                        << AiServiceFailure::invalidResponse();
        QTest::newRow("m2 refused") << int(O::Result) << 0 << QByteArray() << QString() << QStringList{QStringLiteral("m1")}
                                    << AiServiceFailure{QStringLiteral("unsupported_contract"), false, {}, 400};
    }

    void failures()
    {
        QFETCH(int, outcome);
        QFETCH(int, status);
        QFETCH(QByteArray, retryAfter);
        QFETCH(QString, code);
        QFETCH(QStringList, contracts);
        QFETCH(AiServiceFailure, expected);
        NotesBehaviour &notes = m_stand->notes();
        notes.outcome = NotesBehaviour::Outcome(outcome);
        notes.refuseStatus = status;
        notes.refuseCode = code;
        notes.retryAfter = retryAfter;
        notes.acceptedContracts = contracts;
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target);
        const auto result = awaitTask(client.requestNotes(requestBody(), {}, {}));
        QVERIFY(!result);
        QCOMPARE(result.error(), expected);
        // None of these failures is about the token, so none may cost a refresh.
        QCOMPARE(m_tokens.refreshedCalls, 0);
    }

    // A refusal's body is read to 64 KiB and the byte that passes it: an error object that ends on
    // that byte is still the service's; one longer than that is cut and stands for its status.
    void refusalBodyBound_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("code");
        QTest::newRow("64 KiB") << 65536 << QStringLiteral("service_unavailable");
        QTest::newRow("64 KiB and one byte") << 65537 << QStringLiteral("service_unavailable");
        QTest::newRow("64 KiB and two bytes") << 65538 << QStringLiteral("http_503");
    }
    void refusalBodyBound()
    {
        QFETCH(int, size);
        QFETCH(QString, code);
        const QByteArray head = "{\"error\":{\"code\":\"service_unavailable\",\"detail\":\"";
        const QByteArray tail = "\"}}";
        // The filler sits inside the detail text, so the object's last brace is the very last
        // byte. For 65536 the head takes 49 bytes and the tail 3, leaving 65484 of filler. At
        // 65538 the cut after 65537 bytes loses just that brace, the JSON no longer parses, and
        // the code falls back to http_503.
        const QByteArray body = head + QByteArray(size - head.size() - tail.size(), 'x') + tail;
        QCOMPARE(body.size(), size);
        m_stand->enqueue("POST", QStringLiteral("/meetings/v1/notes"), StandInReply::raw(503, body, {{"Content-Type", "application/json"}}));
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target);
        const auto result = awaitTask(client.requestNotes(requestBody(), {}, {}));
        QVERIFY(!result);
        QCOMPARE(result.error().code, code);
        // The status comes from the response head, so it is the same whether or not the body could
        // be read.
        QCOMPARE(result.error().httpStatus, std::optional<int>(503));
    }

    void standInRefusesAMalformedBody()
    {
        // The stand-in checks what the service checks: a body with unsorted keys and an escaped
        // slash is refused, so the client tests above prove the real body passes.
        QByteArray body = requestBody();
        // The inserted key sorts after customInstructions but is put in front of it, which breaks
        // the order, and its value carries the escaped slash. This relies on customInstructions
        // being the first key of an object in the body; otherwise nothing is replaced and the
        // checks below fail.
        body.replace("{\"customInstructions\"", "{\"zzz\":\"a\\/b\",\"customInstructions\"");
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target);
        const auto result = awaitTask(client.requestNotes(body, {}, {}));
        QVERIFY(!result);
        QCOMPARE(result.error().code, QStringLiteral("invalid_request"));
        QVERIFY(m_stand->notes().bodyProblems.contains(QStringLiteral("keys not sorted")));
        QVERIFY(m_stand->notes().bodyProblems.contains(QStringLiteral("escaped slash")));
    }

    void expiredTokenIsRefreshedOnce()
    {
        m_stand->notes().requiredAuthorization = QByteArray("Bearer second");
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target);
        const auto ok = awaitTask(client.requestNotes(requestBody(), {}, {}));
        QVERIFY(ok);
        QCOMPARE(m_tokens.refreshedCalls, 1);
        QCOMPARE(m_stand->requests("POST", QStringLiteral("/meetings/v1/notes")).size(), 2);

        // A refreshed token that is refused as well ends the attempt: no second refresh.
        m_stand->clearRequests();
        m_stand->notes().requiredAuthorization = QByteArray("Bearer third");
        const auto refused = awaitTask(client.requestNotes(requestBody(), {}, {}));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, QStringLiteral("token_expired"));
        // The refresh count runs on from the first half (1 + 1), while the requests were cleared
        // and are counted afresh.
        QCOMPARE(m_tokens.refreshedCalls, 2);
        QCOMPARE(m_stand->requests("POST", QStringLiteral("/meetings/v1/notes")).size(), 2);
    }

    void plainHttpOffThisMachineIsRefused()
    {
        FixedAiServiceTarget target(QUrl(QStringLiteral("http://notes.example.com/")), &m_tokens);
        MeetingNotesClient client(m_session, target);
        const auto result = awaitTask(client.requestNotes(requestBody(), {}, {}));
        QVERIFY(!result);
        QCOMPARE(result.error().code, QStringLiteral("unavailable"));
    }

    void cancellation()
    {
        // With no answer ever coming, cancelling is the only thing that can end the task.
        m_stand->setReply("POST", QStringLiteral("/meetings/v1/notes"), StandInReply::neverAnswer());
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target);
        CancellationSource source;
        auto task = client.requestNotes(requestBody(), {}, source.token());
        // Cancelling before the request has arrived would test another path; waiting for it makes
        // sure that a request in flight is stopped.
        QVERIFY(QTest::qWaitFor([&] { return !m_stand->requests().isEmpty(); }, 10000));
        source.cancel();
        const auto result = awaitTask(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error(), AiServiceFailure::cancelled());
    }

    // The 660 s count from the last event: a long meeting whose parts keep coming is never cut
    // off, while a service that only keeps the connection alive is given up on.
    void theLimitCountsFromTheLastEvent()
    {
        // Keeps the responder after the route handler returns, so that the test can go on writing
        // to the open stream.
        std::shared_ptr<StandInResponder> open;
        m_stand->setRoute("POST", QStringLiteral("/meetings/v1/notes"),
                          [&open](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
                              r->writeHead(200, {{"Content-Type", "text/event-stream"}});
                              open = std::move(r);
                          });
        // Time for the client's limit moves only through advance(), so no test run waits for real
        // minutes. The clock is declared before the client that uses it and so outlives it.
        ManualClock clock;
        FixedAiServiceTarget target(m_stand->baseUrl(), &m_tokens);
        MeetingNotesClient client(m_session, target, clock);
        int stages = 0;
        auto task = client.requestNotes(requestBody(), [&](MeetingNotesStage) { ++stages; }, {});
        QTRY_VERIFY(open);
        const auto limit = std::chrono::milliseconds(MeetingNotesClient::kResourceTimeoutMs);
        for (int part = 1; part <= 3; ++part) {
            // Each round stops 1 ms short of the limit. Three rounds add up to 3 x 659,999 ms, far
            // beyond 660 s in total, so a limit counted from the start of the request would end
            // the task here.
            clock.advance(limit - std::chrono::milliseconds(1));
            open->write("event: progress\ndata: {\"stage\":\"thinking\"}\n\n");
            // The event must have been handled before the clock moves again, or the next advance
            // would still count from the event before it.
            QTRY_COMPARE(stages, part);
        }
        // In an event stream a line that begins with a colon is a comment: it carries no event,
        // and no stage is reported for it.
        open->write(": keep-alive\n\n");
        QTest::qWait(50);
        QVERIFY(!task.isReady());
        // The clock has not moved since the last progress event, so one full limit is exactly what
        // runs the count out. Running out is reported as the same network failure as a dropped
        // stream.
        clock.advance(limit);
        const auto result = awaitTask(std::move(task));
        QVERIFY(!result);
        QCOMPARE(result.error(), AiServiceFailure::network());
    }

private:
    QNetworkAccessManager m_session;
    std::unique_ptr<StandInAiService> m_stand;
    // Each target is given the address of this provider, so it has to outlive the clients made in
    // the tests; as a member it does.
    FakeAccessTokenProvider m_tokens;
};

// Runs under a QCoreApplication without a GUI, which gives the network classes the event loop they
// need.
QTEST_GUILESS_MAIN(TestMeetingNotesClient)
#include "tst_MeetingNotesClient.moc"
