#include "ScratchpadTestSupport.h"
#include "ai/FixedAiServiceTarget.h"

#include "aiservice/StandInAiService.h"
#include "core/Clock.h"
#include "scratchpad/notes/ScratchpadAI.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

// These let the types be columns in the data functions below.
Q_DECLARE_METATYPE(qh::test::ScratchpadBehaviour::Transform)
Q_DECLARE_METATYPE(qh::test::StandInReply)
Q_DECLARE_METATYPE(qh::AiServiceFailure)

namespace {

// Runs a task to its end; its result need not be default-constructible.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    // Filled by the wrapper coroutine; waitFor returns only when that has ended, so the value is
    // there to be moved out.
    std::optional<T> out;
    // waitFor runs an event loop, which lets network replies and timers proceed while the test
    // blocks. The lambda must be called inside this same expression: its captures live in the
    // closure, a temporary that lasts until the expression ends, and the coroutine reads them
    // after it resumes.
    QCoro::waitFor([&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); }());
    return std::move(*out);
}

// Image ids are random and the sizes arbitrary, because the tests look only at how many images
// there are.
ScratchpadTransformTarget target(const QString &markdown, int images = 0)
{
    ScratchpadTransformTarget t;
    t.scope = ScratchpadTransformBody::Scope::Blocks;
    t.encoded.markdown = markdown;
    for (int i = 0; i < images; ++i)
        t.encoded.images.append({QUuid::createUuid(), 100, 100});
    return t;
}

} // namespace

class tst_ScratchpadAI : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void suggestionsRequestAndAnswer();
    void transformBodyKeyByKey();
    void transformOutcomes_data();
    void transformOutcomes();
    void aRewriteThatWouldEmptyTheNoteIsRefused_data();
    void aRewriteThatWouldEmptyTheNoteIsRefused();
    void refusedRequests_data();
    void refusedRequests();
    void aHeldConnectionEndsAtItsAnswer_data();
    void aHeldConnectionEndsAtItsAnswer();
    void suggestionsTimeOut();
    void interpretsEvents_data();
    void interpretsEvents();
    void cancellation();
    void serviceWithoutClient();
    void sanitizesAndFingerprints();
    void languageHints();

private:
    // Members are destroyed in reverse order, so the service goes before the client, and the
    // client before the target and network manager it refers to. Keep this order when adding one.
    std::unique_ptr<StandInAiService> m_stand;
    QNetworkAccessManager m_session;
    std::unique_ptr<FixedAiServiceTarget> m_target;
    std::unique_ptr<ScratchpadAIClient> m_client;
    std::unique_ptr<ScratchpadAIService> m_ai;
};

void tst_ScratchpadAI::initTestCase()
{
    m_session.setProxy(QNetworkProxy::NoProxy);
}

void tst_ScratchpadAI::init()
{
    // The old service and client go first, because they hold on to the target that is replaced
    // further down.
    m_ai.reset();
    m_client.reset();
    m_stand = std::make_unique<StandInAiService>();
    // A failure here makes Qt Test skip the test function for this row.
    QVERIFY(m_stand->start());
    // Four entries, one more than the client asks for, so a test can tell whether the answer gets
    // trimmed.
    m_stand->scratchpad().suggestions = {
        QJsonObject{{"id", "a"}, {"label", "One"}, {"instruction", "Do one."}},
        QJsonObject{{"id", "b"}, {"label", "Two"}, {"instruction", "Do two."}},
        QJsonObject{{"id", "c"}, {"label", "Three"}, {"instruction", "Do three."}},
        QJsonObject{{"id", "d"}, {"label", "Four"}, {"instruction", "Do four."}},
    };
    m_target = std::make_unique<FixedAiServiceTarget>(m_stand->baseUrl(), nullptr);
    m_client = std::make_unique<ScratchpadAIClient>(m_session, *m_target, SystemClock::monotonic());
    ScratchpadAIService::Sources sources;
    sources.languages = [] { return QStringList{QStringLiteral("en"), QStringLiteral("pt-BR")}; };
    sources.safetyIdentifier = [] { return QStringLiteral("abc123"); };
    // One minute before midnight makes the date sensitive to time zones: in a zone behind UTC, a
    // conversion to UTC would turn 4 July into 5 July. The transform test expects the local day.
    sources.now = [] { return QDateTime(QDate(2026, 7, 4), QTime(23, 59)); };
    m_ai = std::make_unique<ScratchpadAIService>(m_client.get(), sources);
}

void tst_ScratchpadAI::suggestionsRequestAndAnswer()
{
    StandInAiService &service = *m_stand;
    // Hides the helper function of the same name for the rest of this test.
    FixedAiServiceTarget target(service.baseUrl(), nullptr);
    ScratchpadAIClient client(m_session, target, SystemClock::monotonic());
    // The sources are given by position: languages, safety identifier, then the current time.
    ScratchpadAIService ai(&client, {[] { return QStringList{QStringLiteral("en")}; }, [] { return QStringLiteral("sid"); }, [] { return QDateTime::currentDateTime(); }});
    const QStringList seven{"1", "2", "3", "4", "5", "6", "7"};
    // The note holds a zero-width joiner, a direction override, a byte order mark and a CR LF. The
    // first three vanish, and each half of the line ending becomes a line feed, which gives the
    // two at the end of the expected text.
    const auto result = await(ai.suggest(QStringLiteral(u"Note\u200D with\u202E junk\uFEFF\r\n"), seven));
    QVERIFY(result.ok());
    QCOMPARE(result->size(), 4); // all of them, in server order
    QCOMPARE(result->at(3).label, QStringLiteral("Four"));

    const auto requests = service.requests("POST", QStringLiteral("/scratchpad/v1/suggestions"));
    // One request also means that nothing was sent twice.
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.first().json();
    // All seven keys are checked below; the count makes an added key fail the test too.
    QCOMPARE(body.keys().size(), 7);
    QCOMPARE(body.value("requestVersion").toString(), QStringLiteral("s1"));
    const QString operation = body.value("operationID").toString();
    // Comparing the id with its own lower-case form rejects upper-case hex digits, and the next
    // check makes sure that it parses as a UUID.
    QCOMPARE(operation, operation.toLower());
    QVERIFY(!QUuid::fromString(operation).isNull());
    QCOMPARE(body.value("safetyIdentifier").toString(), QStringLiteral("sid"));
    QCOMPARE(body.value("languageHints").toArray(), QJsonArray{"en"});
    QCOMPARE(body.value("note").toString(), QStringLiteral("Note with junk\n\n"));
    // Seven labels went in and six are sent. Which one was dropped is not checked.
    QCOMPARE(body.value("previousLabels").toArray().size(), 6);
    QCOMPARE(body.value("count").toInt(), 3);
    QCOMPARE(requests.first().header("Content-Type"), QByteArray("application/json"));
}

void tst_ScratchpadAI::transformBodyKeyByKey()
{
    // Between the words stand a CR LF and an invisible direction mark; the content sent has two
    // line feeds and no mark. Three images come out as the number 3 alone.
    auto t = target(QStringLiteral("Hello\r\n\u2066there"), 3);
    // The leading tab is kept and the zero-width space at the end is removed, so the instruction
    // is cleaned like the note but not trimmed.
    const auto result = await(m_ai->transform(t, ScratchpadTransformBody::Source::Custom, QStringLiteral("\tShorter\u200B")));
    QVERIFY(result.ok());
    const auto requests = m_stand->requests("POST", QStringLiteral("/scratchpad/v1/transform"));
    QCOMPARE(requests.size(), 1);
    const QJsonObject body = requests.first().json();
    // The count guards against extra keys, including beyond those compared here.
    QCOMPARE(body.keys().size(), 9);
    QCOMPARE(body.value("requestVersion").toString(), QStringLiteral("t1"));
    QCOMPARE(body.value("today").toString(), QStringLiteral("2026-07-04"));
    QCOMPARE(body.value("scope").toString(), QStringLiteral("blocks"));
    QCOMPARE(body.value("content").toString(), QStringLiteral("Hello\n\nthere"));
    QCOMPARE(body.value("imageCount").toInt(), 3);
    // The outer parentheses are needed: the preprocessor would otherwise split the macro's
    // arguments at the comma inside the braces.
    QCOMPARE(body.value("languageHints").toArray(), (QJsonArray{"en", "pt-BR"}));
    QCOMPARE(body.value("instruction").toObject(), (QJsonObject{{"source", "custom"}, {"text", "\tShorter"}}));
    QCOMPARE(requests.first().header("Accept"), QByteArray("text/event-stream"));

    // A second request has an operation of its own.
    QVERIFY(await(m_ai->transform(t, ScratchpadTransformBody::Source::Suggestion, QStringLiteral("x"))).ok());
    const auto both = m_stand->requests("POST", QStringLiteral("/scratchpad/v1/transform"));
    QVERIFY(both[0].json().value("operationID") != both[1].json().value("operationID"));
    QCOMPARE(both[1].json().value("instruction").toObject().value("source").toString(), QStringLiteral("suggestion"));
}

void tst_ScratchpadAI::transformOutcomes_data()
{
    QTest::addColumn<ScratchpadBehaviour::Transform>("behaviour");
    QTest::addColumn<bool>("endWithoutBlankLine");
    // The prefix lets one column cover all three results, so a rewrite delivered as an answer
    // fails even if its text is right.
    QTest::addColumn<QString>("expected"); // "rewrite:…", "answer:…" or a failure code

    QTest::newRow("rewrite after keep-alives") << ScratchpadBehaviour::Transform::Rewrite << false << "rewrite:HELLO";
    QTest::newRow("last line without line feed") << ScratchpadBehaviour::Transform::Rewrite << true << "rewrite:HELLO";
    QTest::newRow("answer") << ScratchpadBehaviour::Transform::Answer << false << "answer:Here is an answer.";
    QTest::newRow("error event") << ScratchpadBehaviour::Transform::ErrorEvent << false << "provider_refused";
    // A 200 reply that is no event stream is a failure named after its status, and it is not
    // retryable.
    QTest::newRow("not a stream") << ScratchpadBehaviour::Transform::NonStream << false << "http_200";
    // A stream that stops before a result counts as a network failure, which is retryable.
    QTest::newRow("ends early") << ScratchpadBehaviour::Transform::EndEarly << false << "network";
}

void tst_ScratchpadAI::transformOutcomes()
{
    QFETCH(ScratchpadBehaviour::Transform, behaviour);
    QFETCH(bool, endWithoutBlankLine);
    QFETCH(QString, expected);
    m_stand->scratchpad().transform = behaviour;
    m_stand->scratchpad().endWithoutBlankLine = endWithoutBlankLine;
    const auto result = await(m_ai->transform(target(QStringLiteral("hello")), ScratchpadTransformBody::Source::Suggestion, QStringLiteral("x")));
    // A success where a failure was expected fails at the comparison below, since the prefixed
    // text never equals a bare code; a failure where text was expected fails in the same way
    // further down.
    if (result.ok()) {
        const QString got = result->kind == ScratchpadAIOutcome::Kind::Rewrite ? QStringLiteral("rewrite:") + result->markdown
                                                                              : QStringLiteral("answer:") + result->text;
        QCOMPARE(got, expected);
        QVERIFY(result->missingImages.isEmpty());
        return;
    }
    QCOMPARE(result.error().code, expected);
    if (expected == QLatin1String("provider_refused")) {
        QCOMPARE(result.error().retryable, false);
        // The refusal came as an event inside a reply that had already begun with status 200, so
        // that is the status reported.
        QCOMPARE(result.error().httpStatus, std::optional<int>(200));
    } else if (expected == QLatin1String("http_200")) {
        QCOMPARE(result.error().retryable, false);
    } else {
        // Of the rows above, only the stream that ends early gets here.
        QCOMPARE(result.error().retryable, true);
    }
}

// Whatever service answered: shorter is fine, and so is none of the note's words, but nothing,
// a lone mark, a refusal or a few characters of none of its words never replaces the note.
void tst_ScratchpadAI::aRewriteThatWouldEmptyTheNoteIsRefused_data()
{
    QTest::addColumn<QString>("rewrite");
    QTest::addColumn<bool>("usable");
    QTest::newRow("shorter") << QStringLiteral("- Ship Friday") << true;
    // Shares no word with the English note but is a full sentence, so lacking common words is not
    // enough for refusal.
    QTest::newRow("translated") << QStringLiteral("Lieferung am Freitag nach der Prüfung.") << true;
    QTest::newRow("a lone colon") << QStringLiteral(":") << false;
    // Two characters, neither of them from the note; the digit does not save it.
    QTest::newRow("a digit and a mark") << QStringLiteral(",5") << false;
    QTest::newRow("blank") << QStringLiteral(" \n") << false;
    QTest::newRow("a refusal") << QStringLiteral("I'm sorry, but I can't help with that.") << false;
}

void tst_ScratchpadAI::aRewriteThatWouldEmptyTheNoteIsRefused()
{
    QFETCH(QString, rewrite);
    QFETCH(bool, usable);
    m_stand->scratchpad().rewrite = [rewrite](const QJsonObject &) { return rewrite; };
    const auto result =
        await(m_ai->transform(target(QStringLiteral("We ship on Friday after the review.")),
                              ScratchpadTransformBody::Source::Custom, QStringLiteral("Make it a list")));
    QCOMPARE(result.ok(), usable);
    // An accepted rewrite must come back unchanged, and a refused one looks like a malformed reply
    // to the caller. The macros expand to single statements, so this if and else work without
    // braces.
    if (usable)
        QCOMPARE(result->markdown, rewrite);
    else
        QCOMPARE(result.error().code, QStringLiteral("invalid_response"));
}

void tst_ScratchpadAI::refusedRequests_data()
{
    // The expected failure lists code, retryable, retryAfter in seconds and HTTP status. In the
    // long row 70 * 1024 = 71680 filler bytes come before the error code, so a client that stopped
    // at 64 KiB, 65536 bytes, would never see provider_rate_limited.
    QTest::addColumn<QString>("path");
    QTest::addColumn<StandInReply>("reply");
    QTest::addColumn<AiServiceFailure>("expected");

    const QString suggestions = QStringLiteral("/scratchpad/v1/suggestions"), transform = QStringLiteral("/scratchpad/v1/transform");
    const StandInReply limited = StandInReply::errorCode(503, QStringLiteral("provider_rate_limited"), {{"Retry-After", "30"}});
    // The header's 30 becomes 30.0 seconds, and the code comes from the JSON body rather than from
    // the status.
    QTest::newRow("503 with code") << suggestions << limited << AiServiceFailure{"provider_rate_limited", true, 30.0, 503};
    // HTML carries no error code, so one is made from the status: 404 gives http_404, not
    // retryable.
    QTest::newRow("404 html") << transform << StandInReply::raw(404, "<html>nope</html>", {{"Content-Type", "text/html"}})
                              << AiServiceFailure{"http_404", false, {}, 404};
    // A Retry-After given as a date yields no delay, yet the failure stays retryable.
    QTest::newRow("retry after a date") << transform << StandInReply::errorCode(429, QStringLiteral("rate_limited"), {{"Retry-After", "Wed, 21 Oct 2026 07:28:00 GMT"}})
                                        << AiServiceFailure{"rate_limited", true, {}, 429};
    // The reply has status 200 but its entry does not decode as a suggestion. The failure carries
    // no HTTP status, as the request itself went through.
    QTest::newRow("undecodable suggestions") << suggestions << StandInReply::raw(200, "{\"suggestions\":[{\"id\":1}]}")
                                             << AiServiceFailure{"invalid_response", true, {}, {}};
    // A suggestions refusal is one answer read whole, as the suggestions themselves are: the bound
    // on a refusal's body is the transform stream's.
    QTest::newRow("long suggestions refusal")
        << suggestions
        << StandInReply::raw(503, R"({"detail":")" + QByteArray(70 * 1024, 'x') + R"(","error":{"code":"provider_rate_limited"}})",
                             {{"Content-Type", "application/json"}})
        << AiServiceFailure{"provider_rate_limited", true, {}, 503};
    // No reply arrived, so there is neither a status nor a delay to report.
    QTest::newRow("dropped connection") << suggestions << StandInReply::dropConnection() << AiServiceFailure{"network", true, {}, {}};
}

void tst_ScratchpadAI::refusedRequests()
{
    QFETCH(QString, path);
    QFETCH(StandInReply, reply);
    QFETCH(AiServiceFailure, expected);
    m_stand->setReply("POST", path, reply);
    AiServiceFailure failure;
    // The path picks the call as well as the faked reply; a row for any other path would run
    // transform and miss the reply set for it.
    if (path.endsWith(QLatin1String("suggestions"))) {
        const auto r = await(m_ai->suggest(QStringLiteral("some note text"), {}));
        QVERIFY(!r.ok());
        failure = r.error();
    } else {
        const auto r = await(m_ai->transform(target(QStringLiteral("x")), ScratchpadTransformBody::Source::Custom, QStringLiteral("y")));
        QVERIFY(!r.ok());
        failure = r.error();
    }
    // Compared field by field, so a failing row shows which part differs.
    QCOMPARE(failure.code, expected.code);
    QCOMPARE(failure.retryable, expected.retryable);
    QCOMPARE(failure.retryAfter, expected.retryAfter);
    QCOMPARE(failure.httpStatus, expected.httpStatus);
}

// The service may keep the connection open after it has said all the client needs: the first
// "result" or "error" event is the answer, and a refusal is read to 64 KiB and the byte past it,
// never to its end. Waiting on would end each of these as "network" once the line went idle.
void tst_ScratchpadAI::aHeldConnectionEndsAtItsAnswer_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("expected"); // "rewrite:…" or a failure code

    const QByteArray stream = "text/event-stream";
    // The keep-alive comment line must be passed over, and the blank line after data completes the
    // event, so the client has its answer while the connection is still open.
    QTest::newRow("result") << 200 << stream
                            << QByteArray(": keep-alive\n\nevent: result\ndata: {\"kind\":\"rewrite\",\"markdown\":\"HELLO\"}\n\n")
                            << "rewrite:HELLO";
    // The data has a code but no retryable key, and the code alone is enough to form the failure.
    QTest::newRow("error event") << 200 << stream << QByteArray("event: error\ndata: {\"code\":\"provider_refused\"}\n\n")
                                 << "provider_refused";
    // An error object that runs on past the bound is cut there and stands for its status.
    QTest::newRow("refusal past the bound") << 503 << QByteArray("application/json")
                                            << "{\"error\":{\"code\":\"provider_refused\",\"detail\":\"" + QByteArray(70 * 1024, 'x')
                                            << "http_503";
}

void tst_ScratchpadAI::aHeldConnectionEndsAtItsAnswer()
{
    QFETCH(int, status);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, written);
    QFETCH(QString, expected);
    // Keeps a reference to the responder after the handler returns, so that it is not destroyed
    // there and the reply stays unfinished while the client reads.
    std::shared_ptr<StandInResponder> held;
    m_stand->setRoute("POST", QStringLiteral("/scratchpad/v1/transform"),
                      [&](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
                          r->writeHead(status, {{"Content-Type", contentType}});
                          // For the 503 row this is more than 70 KiB of JSON that is never closed.
                          // It cannot be parsed, so the code near its start is not used and
                          // http_503 is expected.
                          r->write(written);
                          held = std::move(r);
                      });
    const auto result = await(m_ai->transform(target(QStringLiteral("hello")), ScratchpadTransformBody::Source::Custom, QStringLiteral("y")));
    // Also proves that the request reached this route, as held is set nowhere else.
    QVERIFY(held); // never finished by the service
    QCOMPARE(result.ok() ? QStringLiteral("rewrite:") + result->markdown : result.error().code, expected);
    // A failure keeps the status of the reply it came from: 200 for the error event, 503 for the
    // refusal cut short.
    if (!result.ok())
        QCOMPARE(result.error().httpStatus, std::optional<int>(status));
}

void tst_ScratchpadAI::suggestionsTimeOut()
{
    m_stand->setReply("POST", QStringLiteral("/scratchpad/v1/suggestions"), StandInReply::neverAnswer());
    // No cancellation token is passed and no reply comes, so only the client giving up can end
    // this wait. It does so as a retryable network failure, where the cancelled request further
    // down is not retryable.
    const auto r = await(m_ai->suggest(QStringLiteral("some note text"), {}));
    QVERIFY(!r.ok());
    QCOMPARE(r.error().code, QStringLiteral("network"));
    QVERIFY(r.error().retryable);
}

void tst_ScratchpadAI::interpretsEvents_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("data");
    // The data is given as already gathered from the stream, without field names or blank lines.
    QTest::addColumn<QString>("expected"); // "-" passed over

    QTest::newRow("rewrite without missing images") << "result" << QByteArray(R"({"kind":"rewrite","markdown":"m"})") << "rewrite:m";
    // The kind decides which field is read: an answer takes its text and ignores the markdown
    // beside it.
    QTest::newRow("answer with markdown too") << "result" << QByteArray(R"({"kind":"answer","markdown":"m","text":"t"})") << "answer:t";
    // A rewrite needs markdown; text does not stand in for it.
    QTest::newRow("rewrite with text only") << "result" << QByteArray(R"({"kind":"rewrite","text":"t"})") << "invalid_response";
    QTest::newRow("other kind") << "result" << QByteArray(R"({"kind":"poem","text":"t"})") << "invalid_response";
    QTest::newRow("not JSON") << "result" << QByteArray("nope") << "invalid_response";
    // The missing images are whole numbers in any result, or the result is no result.
    QTest::newRow("rewrite with missing images") << "result" << QByteArray(R"({"kind":"rewrite","markdown":"m","missingImages":[2,0]})")
                                                 << "rewrite:m";
    QTest::newRow("a missing image that is a fraction") << "result"
                                                        << QByteArray(R"({"kind":"rewrite","markdown":"m","missingImages":[1.5]})")
                                                        << "invalid_response";
    QTest::newRow("an answer's missing image that is no number")
        << "result" << QByteArray(R"({"kind":"answer","text":"t","missingImages":["x"]})") << "invalid_response";
    // Failures are written as code, retryable as 0 or 1, and delay in seconds, with a dash for no
    // delay.
    QTest::newRow("error not retryable") << "error" << QByteArray(R"({"code":"provider_refused","retryable":false})") << "provider_refused:0:-";
    // The event gives milliseconds and the failure holds seconds: 1500 becomes 1.5. It has no
    // retryable key, and 1 is still expected.
    QTest::newRow("error with delay") << "error" << QByteArray(R"({"code":"provider_rate_limited","retryAfterMs":1500})") << "provider_rate_limited:1:1.5";
    // An error event must name its code; without one it is an invalid response, even though
    // retryable is present.
    QTest::newRow("error without code") << "error" << QByteArray(R"({"retryable":true})") << "invalid_response";
    QTest::newRow("progress") << "progress" << QByteArray("{}") << "-";
}

void tst_ScratchpadAI::interpretsEvents()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    const auto outcome = ScratchpadAIClient::interpret(name, data);
    // An event of another name yields no outcome at all, which is different from a failure: the
    // caller can go on reading.
    if (expected == QLatin1String("-")) {
        QVERIFY(!outcome);
        return;
    }
    QVERIFY(outcome);
    QString got;
    // Two layers are opened here: the optional says whether the event ended the request, and the
    // result inside says how. An invalid response is reduced to its bare code, so those rows do
    // not check retryable or the delay.
    if (outcome->ok())
        got = ((*outcome)->kind == ScratchpadAIOutcome::Kind::Rewrite ? QStringLiteral("rewrite:") + (*outcome)->markdown
                                                                      : QStringLiteral("answer:") + (*outcome)->text);
    else if (outcome->error().code == QLatin1String("invalid_response"))
        got = outcome->error().code;
    else
        got = QStringLiteral("%1:%2:%3").arg(outcome->error().code).arg(int(outcome->error().retryable))
                  .arg(outcome->error().retryAfter ? QString::number(*outcome->error().retryAfter) : QStringLiteral("-"));
    QCOMPARE(got, expected);
}

void tst_ScratchpadAI::cancellation()
{
    m_stand->setReply("POST", QStringLiteral("/scratchpad/v1/suggestions"), StandInReply::neverAnswer());
    CancellationSource source;
    // The timer fires from the event loop inside await, 50 ms into a request that is never
    // answered, so the cancel is what ends it. Capturing by reference works because await does not
    // return before the request has ended.
    QTimer::singleShot(50, [&] { source.cancel(); });
    const auto r = await(m_ai->suggest(QStringLiteral("some note text"), {}, source.token()));
    QVERIFY(!r.ok());
    QCOMPARE(r.error().code, QStringLiteral("cancelled"));
    QVERIFY(!r.error().retryable);
}

void tst_ScratchpadAI::serviceWithoutClient()
{
    // With no client, both calls must still finish with a failure instead of hanging or reaching
    // through the null pointer.
    ScratchpadAIService none(nullptr, {});
    QVERIFY(!none.hasClient());
    const auto s = await(none.suggest(QStringLiteral("a b c"), {}));
    QCOMPARE(s.error(), ScratchpadAIService::unavailable());
    const auto t = await(none.transform(target(QStringLiteral("x")), ScratchpadTransformBody::Source::Custom, QStringLiteral("y")));
    QCOMPARE(t.error().code, QStringLiteral("scratchpad_unavailable"));

    // A client, but the AI service out of reach (signed out): refused before anything is sent.
    ScratchpadAIService signedOut(m_client.get(), {});
    // The reason is a callback on the service, so it can be changed later without building the
    // service anew, as is done below.
    signedOut.setUnreachableReason([] { return QStringLiteral("Sign in to enable."); });
    QVERIFY(!signedOut.canSend());
    const auto refused = await(signedOut.suggest(QStringLiteral("a b c"), {}));
    QCOMPARE(refused.error(), ScratchpadAIService::unavailable());
    signedOut.setUnreachableReason([] { return QString(); });
    QVERIFY(signedOut.canSend());
    // The same service now sends, which also shows that its sources may be left at their defaults.
    QVERIFY(await(signedOut.suggest(QStringLiteral("a b c"), {})).ok());
}

void tst_ScratchpadAI::sanitizesAndFingerprints()
{
    // The tab stays, CR LF becomes two line feeds, and the two control characters around the g are
    // dropped along with the invisible ones.
    QCOMPARE(scratchpadSanitized(QStringLiteral(u"a\u200Db\u202Ec\uFEFFd\te\r\nf\u0007g\u0085h")), QStringLiteral("abcd\te\n\nfgh"));
    // This tag character lies outside the basic plane, so QString stores it as two surrogates.
    // Both must go, or half a pair would be left between x and y.
    QCOMPARE(scratchpadSanitized(QString::fromUcs4(U"x\U000E0041y")), QStringLiteral("xy"));
    QCOMPARE(scratchpadSanitized(QString()), QString());
    // The well-known SHA-256 test value for these three letters, in lower-case hex.
    QCOMPARE(scratchpadFingerprint(QStringLiteral("abc")), QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    // The accented letter is written once as one code point and once as a letter with a combining
    // mark. Their fingerprints differ, so the text is not normalized before hashing.
    QVERIFY(scratchpadFingerprint(QStringLiteral(u"caf\u00e9")) != scratchpadFingerprint(QStringLiteral(u"cafe\u0301")));
}

void tst_ScratchpadAI::languageHints()
{
    // A code is judged whole: one that ends in a line break is no tag, even if the rest is.
    QStringList codes{"en", "pt-BR", "zh-Hant-TW", "EN", "english", "e", "en_US", "de-", "fr\n", "it-IT\n"};
    // Hints need no client. The list is captured by reference, so changing codes below changes
    // what this same service reports.
    ScratchpadAIService ai(nullptr, {[&] { return codes; }, [] { return QString(); }, [] { return QDateTime(); }});
    // The first four survive in order, and EN stays upper case beside en, so neither case folding
    // nor removal of near duplicates takes place.
    QCOMPARE(ai.languageHints(), (QStringList{"en", "pt-BR", "zh-Hant-TW", "EN"}));
    codes.clear();
    // Adding 10 keeps every number at two digits, giving forty different codes from aa-10 to
    // aa-49. Since they share one form, the 34 that remain show a cap on the list, not a rejection
    // of single codes.
    for (int i = 0; i < 40; ++i)
        codes << QStringLiteral("aa-%1").arg(i + 10);
    QCOMPARE(ai.languageHints().size(), 34);
}

// No test here needs a GUI, so the program runs on a core application, which also supplies the
// event loop that networking needs. The moc include that follows is required because the Q_OBJECT
// class is declared in a source file.
QTEST_GUILESS_MAIN(tst_ScratchpadAI)
#include "tst_ScratchpadAI.moc"
