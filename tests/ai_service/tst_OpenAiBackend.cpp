// The OpenAI-compatible back end against a stand-in server speaking the chat-completions wire
// format on 127.0.0.1.
#include "ai/service/OpenAiBackend.h"
#include "aiservice/StandInOpenAi.h"
#include "aiservice/TestCertificates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <utility>
#include <vector>

using namespace qh;
using qh::test::StandInAiService;
using qh::test::StandInOpenAi;

namespace {

QJsonObject answerSchema()
{
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), QJsonObject{{QStringLiteral("summary"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")}}}}},
                       {QStringLiteral("required"), QJsonArray{QStringLiteral("summary")}}};
}

AiGeneration ask(std::optional<QJsonObject> schema = std::nullopt)
{
    AiGeneration generation;
    generation.messages = {{AiChatMessage::Role::System, QStringLiteral("Be brief.")},
                           {AiChatMessage::Role::User, QStringLiteral("Say hello.")}};
    generation.jsonSchema = std::move(schema);
    generation.maxTokens = 50;
    return generation;
}

QString code(AiBackendError::Kind kind)
{
    return toString(kind);
}

// A long prompt of the kind a meeting's notes send: instructions, then lines full of labels,
// times and numbers, which a tokenizer of words and marks counts far above their share of bytes.
AiGeneration longAsk(int lines)
{
    AiGeneration generation = ask(answerSchema());
    generation.messages.first().content = QStringLiteral(
        "You write the summary of a part of a meeting. Answer with JSON only. Use only what was said; cite the lines "
        "behind each point by their labels, and leave a list empty when nothing belongs in it. Write in English.");
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << QStringLiteral("[u%1 S%2 %3:%4] we moved the 3.2 release to 14:30 on the 12th; Ana's numbers (7%, 12%) hold")
                    .arg(i)
                    .arg(i % 3)
                    .arg(i / 6, 2, 10, QLatin1Char('0'))
                    .arg(i * 10 % 60, 2, 10, QLatin1Char('0'));
    generation.messages.last().content = QStringLiteral("Transcript:\n") + text.join(u'\n') + QStringLiteral("\nMeeting of 2026-03-05, 40 min.\n");
    return generation;
}

// The stand-in's count of a prompt as the back end sends a long one: one message, the
// instructions after the text.
int countedWhole(const StandInOpenAi &server, const AiGeneration &generation)
{
    const QString folded = generation.messages.last().content + QStringLiteral("\n\n") + generation.messages.first().content;
    return server.promptTokens(QJsonObject{{QStringLiteral("messages"), QJsonArray{QJsonObject{{QStringLiteral("content"), folded}}}}});
}

// The requests that only had a prompt counted (one token of answer).
int countsAsked(const StandInOpenAi &server)
{
    const QList<QJsonObject> sent = server.completions();
    return int(std::count_if(sent.begin(), sent.end(), [](const QJsonObject &b) { return b.value(QStringLiteral("max_tokens")).toInt() == 1; }));
}

} // namespace

class TestOpenAiBackend : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<StandInAiService> m_service;
    std::unique_ptr<StandInOpenAi> m_server;
    // Servers of finished tests keep listening: what the back ends learnt of a server is kept
    // per address for the process, and a port given again would hand one test another's.
    std::vector<std::pair<std::unique_ptr<StandInOpenAi>, std::unique_ptr<StandInAiService>>> m_finished;

    OpenAiBackendConfig config() const
    {
        OpenAiBackendConfig c;
        c.baseUrl = m_server->baseUrl();
        c.model = QStringLiteral("tiny");
        c.apiKey = QStringLiteral("sk-test-key");
        // Every answer of the stand-in comes at once, but on a busy machine a test process at a
        // lower priority can wait seconds for it: only the test of the limits uses short ones.
        c.requestTimeout = std::chrono::seconds(60);
        c.firstTokenTimeout = std::chrono::seconds(60);
        c.idleTimeout = std::chrono::seconds(60);
        return c;
    }

    std::unique_ptr<OpenAiBackend> create(const OpenAiBackendConfig &c)
    {
        auto backend = OpenAiBackend::create(c);
        if (!backend) {
            qWarning() << backend.error();
            return nullptr;
        }
        return std::move(*backend);
    }

private Q_SLOTS:
    void init()
    {
        m_service = std::make_unique<StandInAiService>();
        QVERIFY(m_service->start());
        m_server = std::make_unique<StandInOpenAi>(*m_service);
    }

    void cleanup()
    {
        m_finished.emplace_back(std::move(m_server), std::move(m_service));
    }

    void answersStreamedAndWhole_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("streamed") << true;
        QTest::newRow("not streamed") << false;
    }
    void answersStreamedAndWhole()
    {
        QFETCH(bool, stream);
        OpenAiBackendConfig c = config();
        c.stream = stream;
        auto backend = create(c);
        QVERIFY(backend);
        QStringList pieces;
        const auto answer = backend->generate(ask(), [&](QStringView piece) { pieces << piece.toString(); }, {});
        QVERIFY(answer.ok());
        QCOMPARE(*answer, QStringLiteral("Hello there."));
        QCOMPARE(pieces.join(QString()), *answer);
        QCOMPARE(pieces.size(), stream ? 3 : 1);

        const QList<qh::test::StandInRequest> sent = m_service->requests("POST", QStringLiteral("/v1/chat/completions"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().header("Authorization"), QByteArray("Bearer sk-test-key"));
        const QJsonObject body = sent.first().json();
        QCOMPARE(body.value(QStringLiteral("model")).toString(), QStringLiteral("tiny"));
        QCOMPARE(body.value(QStringLiteral("stream")).toBool(), stream);
        QCOMPARE(body.value(QStringLiteral("messages")).toArray().size(), 2);
        QCOMPARE(body.value(QStringLiteral("messages")).toArray().at(0).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("system"));
        QVERIFY(!body.contains(QStringLiteral("response_format")));
    }

    void readsTheContextWindowFromTheServer_data()
    {
        QTest::addColumn<QJsonObject>("modelFields");
        QTest::addColumn<QJsonObject>("props");
        QTest::addColumn<QJsonObject>("ollamaShow");
        QTest::addColumn<QJsonObject>("ollamaPs");
        QTest::addColumn<int>("expected");
        const QJsonObject none;
        const QJsonObject ollamaQwen{{QStringLiteral("model_info"), QJsonObject{{QStringLiteral("qwen2.context_length"), 32768}}}};
        QTest::newRow("context_length") << QJsonObject{{QStringLiteral("context_length"), 32768}} << none << none << none << 32768;
        QTest::newRow("vLLM max_model_len") << QJsonObject{{QStringLiteral("max_model_len"), 16384}} << none << none << none << 16384;
        QTest::newRow("llama.cpp slots over the trained window")
            << QJsonObject{{QStringLiteral("meta"), QJsonObject{{QStringLiteral("n_ctx_train"), 131072}}}}
            << QJsonObject{{QStringLiteral("default_generation_settings"), QJsonObject{{QStringLiteral("n_ctx"), 4096}}}} << none << none << 4096;
        QTest::newRow("llama.cpp trained window only")
            << QJsonObject{{QStringLiteral("meta"), QJsonObject{{QStringLiteral("n_ctx_train"), 8192}}}} << none << none << none << 8192;
        QTest::newRow("Ollama num_ctx") << none << none
                                        << QJsonObject{{QStringLiteral("parameters"), QStringLiteral("stop \"<|im_end|>\"\nnum_ctx 12288")},
                                                       {QStringLiteral("model_info"), QJsonObject{{QStringLiteral("qwen2.context_length"), 32768}}}}
                                        << none << 12288;
        QTest::newRow("Ollama without num_ctx serves its default")
            << none << none << ollamaQwen << none << 2048;
        QTest::newRow("Ollama's loaded model tells its window")
            << none << none << ollamaQwen
            << QJsonObject{{QStringLiteral("models"), QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("other")}, {QStringLiteral("context_length"), 65536}},
                                                                 QJsonObject{{QStringLiteral("name"), QStringLiteral("tiny")}, {QStringLiteral("context_length"), 8192}}}}}
            << 8192;
        QTest::newRow("the setting when nothing tells") << none << none << none << none << 6000;
    }
    void readsTheContextWindowFromTheServer()
    {
        QFETCH(QJsonObject, modelFields);
        QFETCH(QJsonObject, props);
        QFETCH(QJsonObject, ollamaShow);
        QFETCH(QJsonObject, ollamaPs);
        QFETCH(int, expected);
        m_server->modelFields = modelFields;
        if (!ollamaPs.isEmpty())
            m_server->ollamaPs = ollamaPs;
        if (!props.isEmpty())
            m_server->props = props;
        if (!ollamaShow.isEmpty())
            m_server->ollamaShow = ollamaShow;
        OpenAiBackendConfig c = config();
        c.contextTokens = expected == 6000 ? 6000 : 0;
        auto backend = create(c);
        QVERIFY(backend);
        QCOMPARE(backend->contextTokens(), expected);
    }

    // A server that cuts a long prompt to its window without a word (as Ollama's does) counts
    // fewer tokens than were sent: the answer is not used, and the window becomes what the server
    // held, so the request can be planned again to fit. A prompt it counts whole is answered, and
    // a smaller count after a larger one is the tokenizer, not a cut.
    void aPromptTheServerCutIsAnOverflow_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("refusesStreamOptions");
        QTest::newRow("streamed") << true << false;
        QTest::newRow("whole") << false << false;
        QTest::newRow("streamed, no stream_options") << true << true;
    }
    void aPromptTheServerCutIsAnOverflow()
    {
        QFETCH(bool, stream);
        QFETCH(bool, refusesStreamOptions);
        m_server->window = 300;
        m_server->refusesStreamOptions = refusesStreamOptions;
        m_server->answers = {QStringLiteral("{\"summary\":\"hi\"}")};
        OpenAiBackendConfig c = config();
        c.stream = stream;
        auto backend = create(c);
        QVERIFY(backend);
        QCOMPARE(backend->contextTokens(), 8192);
        AiGeneration shortOne = ask(answerSchema());
        QVERIFY(backend->generate(shortOne, {}, {}).ok());

        AiGeneration longOne = ask(answerSchema());
        longOne.messages.append({AiChatMessage::Role::User, QStringLiteral("We ship the release on Friday, and Ben writes the notes. ").repeated(40)});
        QStringList pieces;
        const auto cut = backend->generate(longOne, [&](QStringView p) { pieces << p.toString(); }, {});
        if (refusesStreamOptions) {
            // Without the count nothing tells the cut: the answer stands (and stream_options goes no more).
            QVERIFY(cut.ok());
            QVERIFY(!m_server->completions().constLast().contains(QStringLiteral("stream_options")));
            return;
        }
        QVERIFY(!cut.ok());
        QCOMPARE(cut.error().code(), code(AiBackendError::Kind::ContextOverflow));
        QVERIFY(pieces.isEmpty());
        QCOMPARE(m_server->counted.constLast().tokens, 300);
        QVERIFY(m_server->counted.constLast().cut);
        QCOMPARE(backend->contextTokens(), 300);
        if (stream)
            QVERIFY(m_server->completions().constLast().value(QStringLiteral("stream_options")).toObject().value(QStringLiteral("include_usage")).toBool());

        // Within the window the server said it has: answered.
        m_server->window = 4000;
        QVERIFY(backend->generate(longOne, {}, {}).ok());
        QCOMPARE(backend->contextTokens(), 300);
    }

    // A server that keeps the end of a long prompt, 93 % of it, and says so only in its count:
    // the count is held to what the server makes of a sample of the same text (or to its own
    // tokenizer's count), so the cut is seen although it is far above any share of our estimate.
    // The cut took the start of the transcript: the instructions went after it. Once the window
    // holds the prompt it is answered, without a false alarm.
    void aMildCutOfALongPromptIsAnOverflow_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::addColumn<bool>("tokenizes");
        QTest::newRow("streamed, a sample counted") << true << false;
        QTest::newRow("whole, a sample counted") << false << false;
        QTest::newRow("streamed, the server's tokenizer") << true << true;
    }
    void aMildCutOfALongPromptIsAnOverflow()
    {
        QFETCH(bool, stream);
        QFETCH(bool, tokenizes);
        m_server->tokenizer = StandInOpenAi::Tokenizer::Words;
        m_server->tokenizes = tokenizes;
        m_server->answers = {QStringLiteral("{\"summary\":\"hi\"}")};
        OpenAiBackendConfig c = config();
        c.stream = stream;
        auto backend = create(c);
        QVERIFY(backend);
        const AiGeneration prompt = longAsk(60);
        const int whole = countedWhole(*m_server, prompt);
        m_server->window = whole * 93 / 100;
        // Above the rule for any text: a cut this mild passes it.
        QVERIFY(*m_server->window > backend->countTokens(prompt.messages) * 0.6);

        const auto cut = backend->generate(prompt, {}, {});
        QVERIFY(!cut.ok());
        QCOMPARE(cut.error().code(), code(AiBackendError::Kind::ContextOverflow));
        QCOMPARE(backend->contextTokens(), *m_server->window);
        const auto taken = std::find_if(m_server->counted.begin(), m_server->counted.end(), [](const auto &c) { return c.cut; });
        QVERIFY(taken != m_server->counted.end());
        QVERIFY2(taken->dropped.startsWith(QLatin1String("Transcript:\n[u1 ")), qPrintable(taken->dropped.left(80)));
        QVERIFY(!taken->dropped.contains(QLatin1String("Answer with JSON only")));
        QCOMPARE(countsAsked(*m_server), tokenizes ? 0 : 2);

        m_server->window.reset();
        const auto answered = backend->generate(prompt, {}, {});
        QVERIFY(answered.ok());
        // What the server makes of this text was learnt once.
        QCOMPARE(countsAsked(*m_server), tokenizes ? 0 : 2);
    }

    // The calibration is one small request for each server and model, whichever back end sends
    // the long prompt; the sample of a prompt's text, one for each back end and set of
    // instructions.
    void countsAreLearntOncePerServerAndModel()
    {
        m_server->tokenizer = StandInOpenAi::Tokenizer::Words;
        m_server->models = {QStringLiteral("tiny"), QStringLiteral("other")};
        m_server->answers = {QStringLiteral("{\"summary\":\"hi\"}")};
        auto first = create(config());
        QVERIFY(first);
        QVERIFY(first->generate(longAsk(60), {}, {}).ok());
        QVERIFY(first->generate(longAsk(50), {}, {}).ok());
        QCOMPARE(countsAsked(*m_server), 2);
        auto second = create(config());
        QVERIFY(second);
        QVERIFY(second->generate(longAsk(60), {}, {}).ok());
        QCOMPARE(countsAsked(*m_server), 3);
        OpenAiBackendConfig other = config();
        other.model = QStringLiteral("other");
        auto third = create(other);
        QVERIFY(third);
        QVERIFY(third->generate(longAsk(60), {}, {}).ok());
        QCOMPARE(countsAsked(*m_server), 5);
        // A short prompt is never cut: no count is asked for it.
        QVERIFY(third->generate(ask(), {}, {}).ok());
        QCOMPARE(countsAsked(*m_server), 5);
    }

    // A server that says nothing of what it read of a long prompt cannot show a cut: its answer
    // stands, and later plans keep a margin of the window it says.
    void aServerWithoutCountsIsPlannedWithAMargin_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("streamed") << true;
        QTest::newRow("whole") << false;
    }
    void aServerWithoutCountsIsPlannedWithAMargin()
    {
        QFETCH(bool, stream);
        m_server->reportsUsage = false;
        m_server->answers = {QStringLiteral("{\"summary\":\"hi\"}")};
        OpenAiBackendConfig c = config();
        c.stream = stream;
        auto backend = create(c);
        QVERIFY(backend);
        QVERIFY(backend->generate(ask(answerSchema()), {}, {}).ok());
        QCOMPARE(backend->contextTokens(), 8192);
        QVERIFY(backend->generate(longAsk(60), {}, {}).ok());
        QCOMPARE(backend->contextTokens(), 8192 * 4 / 5);
    }

    // A server that refuses a prompt for its window: an overflow, with the window it names.
    void aRefusalForTheWindowIsAnOverflow_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("window");
        QTest::newRow("vLLM") << QByteArray("{\"object\":\"error\",\"message\":\"This model's maximum context length is 2048 tokens. However, you requested 5000 tokens.\",\"type\":\"BadRequestError\",\"code\":400}")
                              << 2048;
        QTest::newRow("llama.cpp") << QByteArray("{\"error\":{\"code\":400,\"message\":\"the request exceeds the available context size, try increasing it\",\"type\":\"exceed_context_size_error\",\"n_prompt_tokens\":5000,\"n_ctx\":4096}}")
                                   << 4096;
    }
    void aRefusalForTheWindowIsAnOverflow()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, window);
        auto backend = create(config());
        QVERIFY(backend);
        m_service->enqueue("POST", QStringLiteral("/v1/chat/completions"), qh::test::StandInReply::raw(400, body, {{"Content-Type", "application/json"}}));
        const auto answer = backend->generate(ask(), {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::ContextOverflow));
        QCOMPARE(backend->contextTokens(), window);
    }

    void refusedKeyIsUnauthorized()
    {
        m_server->fault = StandInOpenAi::Fault::Unauthorized;
        const auto backend = OpenAiBackend::create(config());
        QVERIFY(!backend.ok());
        QCOMPARE(backend.error().code(), code(AiBackendError::Kind::Unauthorized));
        QCOMPARE(backend.error().httpStatus, std::optional<int>(401));
        QVERIFY(!backend.error().message.contains(QStringLiteral("sk-test-key")));

        m_server->fault = StandInOpenAi::Fault::None;
        auto working = create(config());
        QVERIFY(working);
        m_server->fault = StandInOpenAi::Fault::Unauthorized;
        const auto answer = working->generate(ask(), {}, {});
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::Unauthorized));
    }

    void rateLimitWaitsOnceForRetryAfter()
    {
        auto backend = create(config());
        QVERIFY(backend);
        m_server->fault = StandInOpenAi::Fault::RateLimited;
        m_server->retryAfter = "1";
        m_server->rateLimitedTimes = 1;
        const auto answer = backend->generate(ask(), {}, {});
        QVERIFY(answer.ok());
        QCOMPARE(m_server->completions().size(), 2);
    }

    void rateLimitTwiceOrTooLongIsAnError_data()
    {
        QTest::addColumn<QByteArray>("retryAfter");
        QTest::addColumn<int>("times");
        QTest::addColumn<int>("requests");
        QTest::addColumn<double>("reported");
        QTest::newRow("again after the wait") << QByteArray("1") << 5 << 2 << 1.0;
        QTest::newRow("a wait too long") << QByteArray("3600") << 5 << 1 << 3600.0;
    }
    void rateLimitTwiceOrTooLongIsAnError()
    {
        QFETCH(QByteArray, retryAfter);
        QFETCH(int, times);
        QFETCH(int, requests);
        QFETCH(double, reported);
        auto backend = create(config());
        QVERIFY(backend);
        m_server->fault = StandInOpenAi::Fault::RateLimited;
        m_server->retryAfter = retryAfter;
        m_server->rateLimitedTimes = times;
        const auto answer = backend->generate(ask(), {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::RateLimited));
        QCOMPARE(answer.error().retryAfter, std::optional<double>(reported));
        QCOMPARE(m_server->completions().size(), requests);
    }

    void slowFirstTokenTimesOut_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("streamed") << true;
        QTest::newRow("not streamed") << false;
    }
    void slowFirstTokenTimesOut()
    {
        QFETCH(bool, stream);
        OpenAiBackendConfig c = config();
        c.stream = stream;
        c.firstTokenTimeout = std::chrono::milliseconds(300);
        c.idleTimeout = std::chrono::milliseconds(300);
        auto backend = create(c);
        QVERIFY(backend);
        m_server->fault = StandInOpenAi::Fault::SlowFirstToken;
        const auto answer = backend->generate(ask(), {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::Timeout));
    }

    void cutStreamIsAnError_data()
    {
        QTest::addColumn<bool>("stream");
        QTest::newRow("streamed") << true;
        QTest::newRow("not streamed") << false;
    }
    void cutStreamIsAnError()
    {
        QFETCH(bool, stream);
        OpenAiBackendConfig c = config();
        c.stream = stream;
        auto backend = create(c);
        QVERIFY(backend);
        m_server->fault = StandInOpenAi::Fault::CutStream;
        const auto answer = backend->generate(ask(), {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::StreamCut));
    }

    void cancellationEndsTheWait()
    {
        auto backend = create(config());
        QVERIFY(backend);
        m_server->fault = StandInOpenAi::Fault::SlowFirstToken;
        CancellationSource source;
        QTimer::singleShot(50, [&] { source.cancel(); });
        const auto answer = backend->generate(ask(), {}, source.token());
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::Cancelled));
    }

    void jsonSchemaGoesAsResponseFormat()
    {
        auto backend = create(config());
        QVERIFY(backend);
        m_server->answers = {QStringLiteral("{\"summary\":\"hi\"}")};
        QStringList pieces;
        const auto answer = backend->generate(ask(answerSchema()), [&](QStringView p) { pieces << p.toString(); }, {});
        QVERIFY(answer.ok());
        QCOMPARE(*answer, QStringLiteral("{\"summary\":\"hi\"}"));
        // Checked before it goes out: one piece.
        QCOMPARE(pieces, QStringList{*answer});
        const QJsonObject format = m_server->completions().first().value(QStringLiteral("response_format")).toObject();
        QCOMPARE(format.value(QStringLiteral("type")).toString(), QStringLiteral("json_schema"));
        QCOMPARE(format.value(QStringLiteral("json_schema")).toObject().value(QStringLiteral("schema")).toObject(), answerSchema());
    }

    void serverWithoutJsonSchemaIsCheckedAndAskedAgain()
    {
        auto backend = create(config());
        QVERIFY(backend);
        m_server->fault = StandInOpenAi::Fault::RefuseJsonSchema;
        // The first answer breaks the schema (in a code fence, without its field); the second fits.
        m_server->answers = {QStringLiteral("```json\n{\"title\":\"hi\"}\n```"), QStringLiteral("```json\n{\"summary\":\"hi\"}\n```")};
        const auto answer = backend->generate(ask(answerSchema()), {}, {});
        QVERIFY(answer.ok());
        QCOMPARE(QJsonDocument::fromJson(answer->toUtf8()).object(), QJsonObject({{QStringLiteral("summary"), QStringLiteral("hi")}}));
        QVERIFY(!backend->offersJsonSchema());
        const QList<QJsonObject> sent = m_server->completions();
        QCOMPARE(sent.size(), 3); // refused, off the schema, fitting
        QVERIFY(sent.at(0).contains(QStringLiteral("response_format")));
        QVERIFY(!sent.at(1).contains(QStringLiteral("response_format")));
        const QJsonArray retry = sent.at(2).value(QStringLiteral("messages")).toArray();
        QCOMPARE(retry.size(), 4);
        QVERIFY(retry.last().toObject().value(QStringLiteral("content")).toString().contains(QStringLiteral("summary: missing")));

        // Not offered again.
        m_server->answers = {QStringLiteral("{\"summary\":\"again\"}")};
        QVERIFY(backend->generate(ask(answerSchema()), {}, {}).ok());
        QVERIFY(!m_server->completions().last().contains(QStringLiteral("response_format")));
    }

    void answersOffTheSchemaTwiceAreAnError()
    {
        auto backend = create(config());
        QVERIFY(backend);
        m_server->answers = {QStringLiteral("Sure! Here are your notes.")};
        const auto answer = backend->generate(ask(answerSchema()), {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), code(AiBackendError::Kind::InvalidAnswer));
        QCOMPARE(m_server->completions().size(), 2);
    }

    void plainHttpOnlyToThisComputer_data()
    {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<QString>("problem");
        QTest::newRow("https") << QUrl(QStringLiteral("https://ai.example.com/v1")) << false << QString();
        QTest::newRow("http loopback") << QUrl(QStringLiteral("http://127.0.0.1:11434/v1")) << false << QString();
        QTest::newRow("http localhost") << QUrl(QStringLiteral("http://localhost:8080/v1")) << false << QString();
        QTest::newRow("http elsewhere") << QUrl(QStringLiteral("http://192.0.2.7:8080/v1")) << false << code(AiBackendError::Kind::Insecure);
        QTest::newRow("http elsewhere, confirmed") << QUrl(QStringLiteral("http://192.0.2.7:8080/v1")) << true << QString();
        QTest::newRow("another scheme") << QUrl(QStringLiteral("ftp://ai.example.com/v1")) << true << code(AiBackendError::Kind::Failed);
    }
    void plainHttpOnlyToThisComputer()
    {
        QFETCH(QUrl, url);
        QFETCH(bool, confirmed);
        QFETCH(QString, problem);
        const auto found = openAiUrlProblem(url, confirmed);
        QCOMPARE(found ? found->code() : QString(), problem);
    }

    // The user's server over https with a certificate this computer's authorities do not sign
    // (made in the test): refused with nothing sent, the refusal told with its fingerprint,
    // unless the config brings the team's authority or the user trusted this very certificate;
    // trust never covers a certificate for another name.
    void aServersCertificateIsJudgedAsTheUserSaid_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("given");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<bool>("trustable");
        QTest::newRow("private authority, nothing given") << "signed" << "" << false << true;
        QTest::newRow("private authority, its CA given") << "signed" << "authority" << true << true;
        QTest::newRow("self-signed, nothing given") << "own" << "" << false << true;
        QTest::newRow("self-signed, trusted") << "own" << "trust" << true << true;
        QTest::newRow("another name, trusted") << "elsewhere" << "trust" << false << false;
    }
    void aServersCertificateIsJudgedAsTheUserSaid()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, given);
        QFETCH(bool, accepted);
        QFETCH(bool, trustable);
        QTemporaryDir folder;
        test::TestCertificates certificates(folder.path());
        QVERIFY(certificates.makeAuthoritySigned(QStringLiteral("signed"), QStringLiteral("127.0.0.1")));
        QVERIFY(certificates.makeSelfSigned(QStringLiteral("own"), QStringLiteral("127.0.0.1")));
        QVERIFY(certificates.makeSelfSigned(QStringLiteral("elsewhere"), QStringLiteral("other.example")));
        StandInAiService tls;
        QVERIFY(tls.start(certificates.server(certificate)));
        StandInOpenAi server(tls);
        OpenAiBackendConfig c = config();
        c.baseUrl = server.baseUrl();
        const QByteArray digest = aitls::fingerprint(certificates.certificate(certificate));
        if (given == QLatin1String("authority"))
            c.authorities = {certificates.certificate(QStringLiteral("ca"))};
        if (given == QLatin1String("trust"))
            c.trustedCertificates = {digest};
        std::optional<AiCertificateRefusal> refused;
        c.onCertificateRefused = [&refused](const AiCertificateRefusal &refusal) { refused = refusal; };
        const auto models = OpenAiBackend::listModels(c);
        QCOMPARE(models.ok(), accepted);
        if (accepted) {
            QCOMPARE(models->size(), 1);
            QVERIFY(!refused);
            return;
        }
        QCOMPARE(models.error().code(), code(AiBackendError::Kind::UntrustedCertificate));
        QVERIFY(tls.requests().isEmpty());
        QVERIFY(refused);
        QCOMPARE(refused->sha256, digest);
        QCOMPARE(refused->trustable, trustable);
        QVERIFY2(models.error().message.contains(aitls::fingerprintText(digest)), qPrintable(models.error().message));
    }

    void countsAreGenerous()
    {
        auto backend = create(config());
        QVERIFY(backend);
        const QString text = QStringLiteral("The quick brown fox jumps over the lazy dog. ").repeated(20);
        const int count = backend->countTokens({{AiChatMessage::Role::User, text}});
        // English runs about four bytes to a token in common tokenizers: the estimate is above it.
        QVERIFY(count > text.size() / 4);
        QVERIFY(count < text.size());
    }
};

QTEST_GUILESS_MAIN(TestOpenAiBackend)
#include "tst_OpenAiBackend.moc"
