#include "AwaitTask.h"
#include "FakeAccessTokenProvider.h"
#include "FakePipelineTrace.h"
#include "aiservice/StandInAiService.h"

#include "ai/EnhancementClient.h"
#include "ai/FixedAiServiceTarget.h"
#include "core/Clock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <cstring>

using namespace qh;
using namespace qh::test;

namespace {

// Other tests count on these values. The transcript is 24 characters long, and of the two hint
// terms only Kubernetes is also in the vocabulary, so exactly one hint is left when prepareBody
// filters them.
EnhancementRequestSnapshot makeSnapshot()
{
    EnhancementRequestSnapshot s;
    s.operationId = QUuid::createUuid();
    s.safetyIdentifier = QStringLiteral("0123");
    s.languageHints = {QStringLiteral("en")};
    s.vocabulary = {QStringLiteral("Kubernetes")};
    s.transcript = QStringLiteral("deploy to cooper netties");
    s.contract = EnhancementContract::V6;
    s.termHints = {{QStringLiteral("cooper netties"), QStringLiteral("Kubernetes")},
                   {QStringLiteral("jason"), QStringLiteral("JSON")}};
    EnhancementDestination d;
    d.kind = QStringLiteral("chat");
    // The text before the cursor and the selection are the nearby text: prepareBody leaves both
    // out when the body is too large, while the kind stays.
    d.before = QStringLiteral("Earlier text ");
    d.selection = QStringLiteral("old");
    s.destination = d;
    return s;
}

// A reply that ends without an error after `body`, stating `statedLength`: what Qt sometimes
// reports for a connection that dropped mid-body.
class CannedReply : public QNetworkReply {
public:
    // The stated length is independent of the body's size, so a test can announce more bytes than
    // will arrive. The status is 200 and no error is set, which leaves the length as the only sign
    // of a cut.
    CannedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request, QByteArray body, qint64 statedLength,
                QByteArray header, QObject *parent)
        : QNetworkReply(parent), m_body(std::move(body))
    {
        setOperation(op);
        setRequest(request);
        setUrl(request.url());
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
        setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        setHeader(QNetworkRequest::ContentLengthHeader, statedLength);
        // One more header line, "Name: value".
        if (const qsizetype colon = header.indexOf(':'); colon > 0)
            setRawHeader(header.left(colon), header.mid(colon + 1).trimmed());
        // Cleared only after Content-Length is set, so a HEAD still states the length of a body
        // that it doesn't carry.
        if (op == QNetworkAccessManager::HeadOperation)
            m_body.clear();
        // QIODevice refuses reads on a device that isn't open, so the body could not be read
        // without this.
        open(QIODevice::ReadOnly);
        // Signals emitted inside the constructor would be lost, as nobody can have connected to
        // the reply yet. The zero timer puts them off until control is back in the event loop.
        // With this as its context object, the timer does nothing if the reply is deleted first.
        QTimer::singleShot(0, this, [this] {
            Q_EMIT metaDataChanged();
            Q_EMIT readyRead();
            // Comes before finished() is emitted, so that a handler asking isFinished() gets true.
            setFinished(true);
            Q_EMIT finished();
        });
    }
    // Pure virtual in QNetworkReply, so it must be defined; there is no transfer here to break
    // off.
    void abort() override {}
    // Counts the unread rest of m_body plus what QIODevice has already taken into its own read
    // buffer. Without the second part, buffered bytes would seem to be gone.
    qint64 bytesAvailable() const override { return m_body.size() - m_at + QIODevice::bytesAvailable(); }
    bool isSequential() const override { return true; }

protected:
    // Copies at most max bytes from the read position and moves it on. Once the body is used up, n
    // is 0 and nothing is copied.
    qint64 readData(char *data, qint64 max) override
    {
        const qint64 n = std::min<qint64>(max, m_body.size() - m_at);
        std::memcpy(data, m_body.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }

private:
    QByteArray m_body;
    // Read position in m_body, from 0 up to its size.
    qint64 m_at = 0;
};

// A network access manager that opens no connection: whatever the URL, the answer is a CannedReply
// made from the three public fields. They are read as each request is made, so a test sets them
// first.
class CannedSession : public QNetworkAccessManager {
public:
    QByteArray body;
    qint64 statedLength = 0;
    QByteArray header;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request, QIODevice *) override
    {
        // The session is the reply's parent, so a reply that nobody deletes goes with the session
        // at the latest.
        return new CannedReply(op, request, body, statedLength, header, this);
    }
};

} // namespace

class tst_EnhancementClient : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInAiService> service;
    // The client is built on references to the session, the clock and the trace, so it has to go
    // before they do.
    std::unique_ptr<QNetworkAccessManager> session;
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<FakePipelineTrace> trace;
    std::unique_ptr<EnhancementClient> client;
    FakeAccessTokenProvider tokens;

    // To the stand-in, or to `url`.
    Result<EnhancementClientResult, EnhancementError> send(const EnhancementRequestSnapshot &snapshot, std::optional<QUrl> url = {})
    {
        // The target lives on this stack frame and is passed to the client by name. That is enough
        // because awaitTask returns only with the finished result.
        FixedAiServiceTarget target(url.value_or(service->baseUrl()), &tokens);
        return awaitTask(client->send(snapshot, target, snapshot.operationId));
    }

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<StandInAiService>();
        QVERIFY(service->start());
        session = std::make_unique<QNetworkAccessManager>();
        // Requests go straight to the loopback service even where a proxy is configured for the
        // machine.
        session->setProxy(QNetworkProxy::NoProxy);
        clock = std::make_unique<ManualClock>();
        trace = std::make_unique<FakePipelineTrace>();
        client = std::make_unique<EnhancementClient>(*session, *clock, *trace);
        // The whole header value, scheme included: successfulEnhancement finds exactly this text
        // in Authorization. The provider is a plain member that outlives a single test, so its
        // token is set again here.
        tokens.current = QStringLiteral("Bearer first");
    }
    void cleanup()
    {
        // The client goes first because it uses the session, and the session goes before the
        // service it has connections to. The clock and the trace stay until the next init replaces
        // them, when no client is left to use them.
        client.reset();
        session.reset();
        service.reset();
    }

    // prewarm keeps only the origin of the URL it is given: /v1/enhance?x=1 turns into a HEAD of
    // /health without the query. No token goes with it.
    void healthCheck()
    {
        const QUuid run = QUuid::createUuid();
        awaitTask(client->prewarm(service->url(QStringLiteral("/v1/enhance?x=1")), run));
        const auto requests = service->requests("HEAD", QStringLiteral("/health"));
        QCOMPARE(requests.size(), 1);
        QVERIFY(!requests.first().hasHeader("Authorization"));
        QVERIFY(requests.first().query.isEmpty());
        const auto records = trace->recordsOf(tracephase::enhancementTransportCompleted);
        QCOMPARE(records.size(), 1);
        QCOMPARE(records.first().run, run);
        QCOMPARE(records.first().fields.value("outcome"), QStringLiteral("prewarm"));
        QCOMPARE(records.first().fields.value("httpStatus"), QStringLiteral("200"));
        // Pins the full set of fields, so adding or removing one in the client has to be matched
        // here.
        QCOMPARE(records.first().fields.size(), 12);
    }

    void healthCheckFailureAndNoUrl()
    {
        // With the connection dropped there is no status to report, and the field says "missing"
        // instead of being left out.
        service->setReply("HEAD", QStringLiteral("/health"), StandInReply::dropConnection());
        awaitTask(client->prewarm(service->baseUrl(), QUuid::createUuid()));
        QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("prewarm_failed"));
        QCOMPARE(trace->records.last().fields.value("httpStatus"), QStringLiteral("missing"));

        trace->records.clear();
        // A relative URL has no origin to build a health address from. prewarm then returns
        // without a trace record, unlike a failed attempt, which leaves one.
        QCOMPARE(EnhancementClient::healthUrl(QUrl(QStringLiteral("relative/path"))), std::nullopt);
        awaitTask(client->prewarm(QUrl(QStringLiteral("relative/path")), QUuid::createUuid()));
        QVERIFY(trace->records.isEmpty());
    }

    void successfulEnhancement()
    {
        // The trace takes the edge location from the end of CF-RAY, so 8f00aa-FRA gives FRA, while
        // cf-placement is passed on whole as remote-LHR.
        service->enhancement().extraHeaders = {{"CF-RAY", "8f00aa-FRA"}, {"cf-placement", "remote-LHR"}};
        // Upper case tells the service's text from the transcript that was sent; a client handing
        // back its own input would fail the comparison.
        service->enhancement().rewrite = [](const QString &t) { return t.toUpper(); };
        const auto result = send(makeSnapshot());
        QVERIFY(result.ok());
        QVERIFY(result->response);
        QCOMPARE(result->response->text, QStringLiteral("DEPLOY TO COOPER NETTIES"));
        QCOMPARE(result->response->metadata.model, QStringLiteral("stand-in-model"));
        QCOMPARE(result->response->metadata.servedServiceTier, EnhancementServiceTier::Default);
        QCOMPARE(result->errorBody, std::nullopt);
        QVERIFY(result->sentNearbyText);
        QVERIFY(!result->tokenRefreshRequested);
        QCOMPARE(result->transport.httpStatus, 200);
        QCOMPARE(result->transport.workerVersion, QStringLiteral("1.2.3"));
        QCOMPARE(result->transport.workerCommit, QStringLiteral("abc1234"));
        QCOMPARE(result->transport.workerDeployedAt, QStringLiteral("2026-12-01T10:00:00Z"));

        const auto requests = service->requests("POST", QStringLiteral("/"));
        QCOMPARE(requests.size(), 1);
        const StandInRequest &request = requests.first();
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer first"));
        QVERIFY(!request.hasHeader("Cookie"));
        QCOMPARE(result->transport.requestBytes, request.body.size());
        QCOMPARE(request.json().value("requestVersion").toString(), QStringLiteral("v6"));
        // Both hints go out here, although jason stands for a term outside the vocabulary: the
        // vocabulary filter seen in oversizedBodyDropsNearbyTextOnce doesn't apply while the
        // nearby text is sent.
        QCOMPARE(request.json().value("termHints").toArray().size(), 2);

        const auto sent = trace->recordsOf(tracephase::enhancementRequestSent);
        QCOMPARE(sent.size(), 1);
        // The record holds sizes and counts: 24 for the transcript "deploy to cooper netties", and
        // 1 each for the language hint and the vocabulary term.
        QCOMPARE(sent.first().fields.value("requestBytes").toLongLong(), request.body.size());
        QCOMPARE(sent.first().fields.value("transcriptChars"), QStringLiteral("24"));
        QCOMPARE(sent.first().fields.value("languageHintCount"), QStringLiteral("1"));
        QCOMPARE(sent.first().fields.value("vocabularyTermCount"), QStringLiteral("1"));
        const auto transport = trace->recordsOf(tracephase::enhancementTransportCompleted);
        QCOMPARE(transport.size(), 1);
        QCOMPARE(transport.first().fields.value("outcome"), QStringLiteral("http_response"));
        QCOMPARE(transport.first().fields.value("edgeColo"), QStringLiteral("FRA"));
        QCOMPARE(transport.first().fields.value("workerPlacement"), QStringLiteral("remote-LHR"));
        QCOMPARE(transport.first().fields.value("connectMs"), QStringLiteral("missing"));
        QCOMPARE(trace->detailsOf("enhancement_response").size(), 1);
        QVERIFY(trace->completions.isEmpty()); // the round-trip lines need tracing from the environment
    }

    void refreshHeaderAndRoundTripTrace()
    {
        trace->configuredByEnvironment = true;
        // The header only raises a flag in the result. The answer it came with is still good, and
        // acting on the flag is left to the caller.
        service->enhancement().extraHeaders = {{"x-quill-token", "refresh"}};
        const auto result = send(makeSnapshot());
        QVERIFY(result.ok());
        QVERIFY(result->tokenRefreshRequested);
        QCOMPARE(trace->detailsOf("enhancement_roundtrip"), QStringList{"start"});
        QCOMPARE(trace->completions, QStringList{"enhancement_roundtrip"});
    }

    void bodyBudget_data()
    {
        QTest::addColumn<int>("slack");
        QTest::addColumn<bool>("fits");
        QTest::newRow("exactly the budget") << 0 << true;
        QTest::newRow("one byte over") << -1 << false;
    }
    void bodyBudget()
    {
        QFETCH(int, slack);
        QFETCH(bool, fits);
        auto snapshot = makeSnapshot();
        // With nearby text in place, a body over the budget would be shortened and not refused,
        // and the measured size would no longer be the one being tested.
        snapshot.destination = snapshot.destination->withoutNearbyText();
        const qint64 size = client->prepareBody(snapshot)->body.size();
        // The last argument is the body budget in bytes. The limit is inclusive: a body of size
        // bytes passes a budget of size and fails one of size - 1.
        EnhancementClient tight(*session, *clock, *trace, size + slack);
        auto prepared = tight.prepareBody(snapshot);
        QCOMPARE(prepared.ok(), fits);
        if (!prepared.ok()) {
            QCOMPARE(prepared.error(), EnhancementError::requestTooLarge(size, size + slack));
            // Refused bodies are not sent and leave no trace.
            FixedAiServiceTarget target(service->baseUrl(), &tokens);
            const auto result = awaitTask(tight.send(snapshot, target, snapshot.operationId));
            QVERIFY(!result.ok());
            QVERIFY(trace->records.isEmpty());
            QVERIFY(trace->details.isEmpty());
            QVERIFY(service->requests().isEmpty());
        }
    }

    void oversizedBodyDropsNearbyTextOnce()
    {
        auto snapshot = makeSnapshot();
        // Enough on its own to put the body over the client's default budget, while the rest of
        // the snapshot is small.
        snapshot.destination->before = QString(60'000, QLatin1Char('b'));
        const auto prepared = client->prepareBody(snapshot);
        QVERIFY(prepared.ok());
        QVERIFY(!prepared->sentNearbyText);
        const QJsonObject body = QJsonDocument::fromJson(prepared->body).object();
        // QJsonObject returns its keys sorted, so the expected list has to be in alphabetical
        // order. The keys before and selection are gone.
        QCOMPARE(body.value("destination").toObject().keys(), QStringList({"continuesSentence", "kind", "traits"}));
        // Only hints whose term is a vocabulary term survive.
        QCOMPARE(body.value("termHints").toArray().size(), 1);
        QCOMPARE(body.value("requestVersion").toString(), QStringLiteral("v6"));
        // Checked before the next prepareBody calls, whose snapshots still carry the long text.
        QCOMPARE(trace->detailsOf("enhancement_prepare"), QStringList{"context_dropped_for_size=true"});

        // With no vocabulary no hint survives the filter, and a body without hints goes out as v5
        // even though the snapshot asks for V6.
        snapshot.vocabulary.clear();
        const auto withoutHints = client->prepareBody(snapshot);
        QCOMPARE(QJsonDocument::fromJson(withoutHints->body).object().value("requestVersion").toString(), QStringLiteral("v5"));
        QVERIFY(!QJsonDocument::fromJson(withoutHints->body).object().contains("termHints"));

        snapshot.transcript = QString(50'000, QLatin1Char('t'));
        const auto stillTooLarge = client->prepareBody(snapshot);
        QVERIFY(!stillTooLarge.ok());
        QCOMPARE(stillTooLarge.error().kind(), EnhancementError::Kind::RequestTooLarge);
        // The error gives the size left after the nearby text was dropped: 50,000 characters of
        // transcript and under 1,000 bytes for the rest. Had the 60,000 characters of nearby text
        // been counted, it would be over 110,000.
        QVERIFY(stillTooLarge.error().bodySize() > 50'000 && stillTooLarge.error().bodySize() < 51'000);
    }

    // An HTTP error status is still an answer: send succeeds, response is empty and errorBody
    // holds what the service wrote. Error values are kept for exchanges that gave no usable
    // answer.
    void errorAnswerIsAResult()
    {
        service->enqueue("POST", QStringLiteral("/"),
                         StandInReply::errorCode(500, QStringLiteral("upstream"), {{"X-Quill-Worker-Version", "9"}}));
        const auto result = send(makeSnapshot());
        QVERIFY(result.ok());
        QCOMPARE(result->response.has_value(), false);
        QVERIFY(result->errorBody->contains(QLatin1String("upstream")));
        QCOMPARE(result->transport.httpStatus, 500);
        QCOMPARE(result->transport.workerVersion, QStringLiteral("9"));
        QCOMPARE(result->transport.workerCommit, QStringLiteral("missing"));
        // The same snapshot gives true in successfulEnhancement; with an error answer the flag
        // stays false.
        QVERIFY(!result->sentNearbyText);
    }

    // Each row has status 200, so it is the body alone that makes the answer invalid. The last row
    // is well-formed JSON with a text, which isn't enough without its metadata.
    void invalidAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("malformed JSON") << 200 << QByteArray("{\"text\": \"unterminated");
        QTest::newRow("empty body") << 200 << QByteArray();
        QTest::newRow("metadata missing") << 200 << QByteArray(R"({"text":"ok"})");
    }
    void invalidAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        service->enqueue("POST", QStringLiteral("/"), StandInReply::raw(status, body));
        const auto result = send(makeSnapshot());
        QVERIFY(!result.ok());
        QCOMPARE(result.error(), EnhancementError::invalidResponse());
    }

    // However the reply ends, an answer shorter than its stated length never reaches the decoder.
    void bodyShortOfItsLength_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::addColumn<QByteArray>("header");
        QTest::addColumn<bool>("answered");
        QTest::newRow("whole") << false << QByteArray() << true;
        QTest::newRow("cut short") << true << QByteArray() << false;
        // Decoded on the way in: its length on the wire is not the body's.
        QTest::newRow("cut short, encoded") << true << QByteArray("Content-Encoding: gzip") << true;
        // Sent in chunks, which end the body; a length stated beside them is not its length
        // (Qt keeps that header as it came).
        QTest::newRow("chunked, a length beside") << true << QByteArray("Transfer-Encoding: chunked") << true;
    }
    void bodyShortOfItsLength()
    {
        QFETCH(bool, cut);
        QFETCH(QByteArray, header);
        QFETCH(bool, answered);
        const QByteArray whole = QJsonDocument(service->enhancementAnswer(QStringLiteral("x"))).toJson(QJsonDocument::Compact);
        CannedSession canned;
        canned.body = whole;
        // A cut answer states twice its real length: a body of 300 bytes would announce 600. The
        // bytes that arrive are complete JSON either way, so the decoder would accept them, and
        // only the length check can turn them down.
        canned.statedLength = cut ? whole.size() * 2 : whole.size();
        canned.header = header;
        EnhancementClient cannedClient(canned, *clock, *trace);
        const EnhancementRequestSnapshot snapshot = makeSnapshot();
        // Nothing needs to listen on this port, since CannedSession answers before a connection is
        // made.
        FixedAiServiceTarget target(QUrl(QStringLiteral("http://127.0.0.1:9/")), &tokens);
        const auto result = awaitTask(cannedClient.send(snapshot, target, snapshot.operationId));
        QCOMPARE(result.ok(), answered);
        if (!answered) {
            QCOMPARE(result.error().kind(), EnhancementError::Kind::NetworkError);
            // Reported like a dropped connection, although the reply itself had status 200 and no
            // error.
            QCOMPARE(result.error().network().kind, NetworkFailure::Kind::Other);
            QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("network_error"));
        }

        // A HEAD states the length of the body it does not send.
        trace->records.clear();
        // Runs for each row, so a length check that also covered HEAD replies would fail here,
        // even in the whole row.
        awaitTask(cannedClient.prewarm(QUrl(QStringLiteral("http://127.0.0.1:9/")), QUuid::createUuid()));
        QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("prewarm"));
    }

    void connectionLoss_data()
    {
        QTest::addColumn<int>("fault");
        // The fault travels through the data table as an int and is cast back to the enum in the
        // test.
        QTest::newRow("dropped before answering") << int(StandInReply::Fault::DropConnection);
        QTest::newRow("dropped mid-body") << int(StandInReply::Fault::DropAfterHeaders);
    }
    void connectionLoss()
    {
        QFETCH(int, fault);
        // The fault is put on an otherwise valid answer, so the broken connection is the only
        // thing that can make the exchange fail.
        StandInReply reply = StandInReply::json(200, service->enhancementAnswer(QStringLiteral("x")));
        reply.fault = StandInReply::Fault(fault);
        service->setReply("POST", QStringLiteral("/"), reply);
        const auto result = send(makeSnapshot());
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), EnhancementError::Kind::NetworkError);
        QCOMPARE(result.error().network().kind, NetworkFailure::Kind::Other);
        QCOMPARE(result.error().userMessage(),
                 QStringLiteral("Couldn’t connect to the AI Enhancement service. Check your internet connection."));
        QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("network_error"));
    }

    void refusedConnection()
    {
        QUrl closed;
        {
            // Started only to obtain a port that was free a moment ago. The service is destroyed
            // at the end of this block, so nothing should be listening when send connects.
            StandInAiService gone;
            QVERIFY(gone.start());
            closed = gone.baseUrl();
        }
        const auto result = send(makeSnapshot(), closed);
        QVERIFY(!result.ok());
        QCOMPARE(result.error().network().kind, NetworkFailure::Kind::Other);
        QCOMPARE(result.error().userMessage(),
                 QStringLiteral("Couldn’t connect to the AI Enhancement service. Check your internet connection."));
    }

    void wholeExchangeDeadline()
    {
        service->setReply("POST", QStringLiteral("/"), StandInReply::neverAnswer());
        const auto snapshot = makeSnapshot();
        FixedAiServiceTarget target(service->baseUrl(), &tokens);
        // Held as a task and not awaited, so that the test can move the clock while the exchange
        // is open. The target is declared before it and therefore outlives it.
        auto task = client->send(snapshot, target, snapshot.operationId);
        // Spins the event loop until the request has arrived, so the time that follows passes
        // while the client is waiting for an answer.
        QTRY_COMPARE(service->requests().size(), 1);
        // The limit is 6,000 ms for the whole exchange: at 5,999 the task must still be pending,
        // and the one millisecond below ends it.
        clock->advance(std::chrono::milliseconds(5999));
        QVERIFY(!task.isReady());
        clock->advance(std::chrono::milliseconds(1));
        const auto result = awaitTask(std::move(task));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().network().kind, NetworkFailure::Kind::TimedOut);
        QCOMPARE(result.error().userMessage(),
                 QStringLiteral("AI Enhancement took too long and was skipped. The raw transcript was preserved."));
        QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("network_error"));
    }

    void cancellation()
    {
        service->setReply("POST", QStringLiteral("/"), StandInReply::neverAnswer());
        CancellationSource source;
        const auto snapshot = makeSnapshot();
        FixedAiServiceTarget target(service->baseUrl(), &tokens);
        auto task = client->send(snapshot, target, snapshot.operationId, source.token());
        // Cancelling only after the request has arrived tests breaking off a running exchange, not
        // one that has yet to start.
        QTRY_COMPARE(service->requests().size(), 1);
        source.cancel();
        const auto result = awaitTask(std::move(task));
        QVERIFY(!result.ok());
        QCOMPARE(result.error().network().kind, NetworkFailure::Kind::Cancelled);
        // A cancelled exchange comes back as a network failure too, but the trace gives it an
        // outcome of its own, apart from network_error.
        QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("cancelled"));
    }

    void redirectToAnotherOriginIsNotFollowed()
    {
        // Leads back to the same service and port under another host name, so a followed redirect
        // would show up there as a second request. Status 307 keeps the method, so it would again
        // be a POST to the same path.
        const QByteArray elsewhere = QStringLiteral("http://localhost:%1/").arg(service->port()).toUtf8();
        service->enqueue("POST", QStringLiteral("/"), StandInReply::raw(307, {}, {{"Location", elsewhere}}));
        const auto result = send(makeSnapshot());
        QVERIFY(!result.ok());
        QCOMPARE(result.error().kind(), EnhancementError::Kind::NetworkError);
        QCOMPARE(service->requests("POST", QStringLiteral("/")).size(), 1);
    }

    void plainHttpOffTheMachineIsRefused()
    {
        const auto result = send(makeSnapshot(), QUrl(QStringLiteral("http://proxy.example/")));
        QVERIFY(!result.ok());
        // Refused means that the client itself turned the address down. A host that doesn't accept
        // the connection gives Other, as in refusedConnection. Plain http to the loopback address
        // is allowed, which the other tests rely on.
        QCOMPARE(result.error().network().kind, NetworkFailure::Kind::Refused);
        // prewarm keeps the same rule but has no error to return, so the refusal shows only in its
        // trace record.
        awaitTask(client->prewarm(QUrl(QStringLiteral("http://proxy.example/")), QUuid::createUuid()));
        QCOMPARE(trace->records.last().fields.value("outcome"), QStringLiteral("prewarm_failed"));
    }
};

// Runs the tests under a QCoreApplication, which supplies the event loop that the network code and
// timers need, without a display.
QTEST_GUILESS_MAIN(tst_EnhancementClient)
#include "tst_EnhancementClient.moc"
