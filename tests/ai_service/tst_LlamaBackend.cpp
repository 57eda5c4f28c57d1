// The llama.cpp back end on the generated tiny instruct model: real loading, tokenizing, chat
// template and grammar-constrained sampling.
#include "ai/service/AiAnswerSchemas.h"
#include "ai/service/AiJsonSchema.h"
#include "ai/service/llama/LlamaBackend.h"
#include "core/ThreadBudget.h"
#include "modelgen/LlamaModelGen.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// The schema serves twice in a test: it constrains the sampling and then checks the finished
// answer. QJsonObject keeps its names sorted, so the order written here is lost; the test of the
// grammar's order passes schema text instead.
QJsonObject notesSchema()
{
    const QJsonObject text{{QStringLiteral("type"), QStringLiteral("string")}};
    const QJsonObject task{{QStringLiteral("type"), QStringLiteral("object")},
                           {QStringLiteral("properties"), QJsonObject{{QStringLiteral("title"), text},
                                                                      {QStringLiteral("owner"), text},
                                                                      {QStringLiteral("line"), QJsonObject{{QStringLiteral("type"), QStringLiteral("integer")}}}}},
                           {QStringLiteral("required"), QJsonArray{QStringLiteral("title"), QStringLiteral("owner"), QStringLiteral("line")}},
                           {QStringLiteral("additionalProperties"), false}};
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("object")},
                       {QStringLiteral("properties"), QJsonObject{{QStringLiteral("summary"), text},
                                                                  {QStringLiteral("tasks"), QJsonObject{{QStringLiteral("type"), QStringLiteral("array")},
                                                                                                        {QStringLiteral("items"), task}}},
                                                                  {QStringLiteral("cited"), QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                                                                                        {QStringLiteral("enum"), QJsonArray{QStringLiteral("u1"), QStringLiteral("u2")}}}}}},
                       {QStringLiteral("required"), QJsonArray{QStringLiteral("summary"), QStringLiteral("tasks"), QStringLiteral("cited")}},
                       {QStringLiteral("additionalProperties"), false}};
}

// The labels u1 and u2 in the transcript are the two values that the schema's "cited" allows.
QList<AiChatMessage> askForNotes()
{
    return {{AiChatMessage::Role::System, QStringLiteral("You write meeting notes as JSON.")},
            {AiChatMessage::Role::User, QStringLiteral("u1 Ana: we ship on Friday.\nu2 Ben: I write the release notes.")}};
}

// Four processors whose other work the test sets, or a script gives for each reading in turn
// (its last value holding from there on). Each reading comes 300 ms after the last, so every
// look of the budget measures afresh.
class SteppedMachine final : public ProcessorReader {
public:
    // Processors' worth of other work, from 0 to 4, so 3.5 leaves half a processor idle. A test
    // may change it between requests; a non-empty script overwrites it at each reading.
    double others = 0;
    QList<double> script;
    // Counts the readings taken and is also the index of the next script entry.
    int reads = 0;

    std::optional<ProcessorReading> read() override
    {
        // The second argument of value() stands in once the index runs past the end. With {0, 0,
        // 3} the readings give 0, 0, 3, 3 and so on. The count goes up only afterwards, so the
        // first reading takes entry 0.
        if (!script.isEmpty())
            others = script.value(reads, script.last());
        ++reads;
        m_atMs += 300;
        // The 300 ms step is 30 ticks for each processor. With others at 3.5 the busy count grows
        // by 105 while the total grows by 120, a load of 7/8.
        m_busy += quint64(others * 30); // 100 ticks a second per processor
        m_total += 4 * 30;
        ProcessorReading r;
        r.atMs = m_atMs;
        r.processors = 4;
        r.allowedProcessors = 4;
        r.busyTicks = m_busy;
        r.totalTicks = m_total;
        return r;
    }
    // Time moves only in read(), so a wait between two readings needs no real sleep and the tests
    // stay fast.
    void pause(int) override {}

private:
    // The three counters run on from reading to reading, as a system's own do; the load over an
    // interval is the difference between two readings.
    qint64 m_atMs = 0;
    quint64 m_busy = 0;
    quint64 m_total = 0;
};

} // namespace

// Qt Test calls each slot once for every row of the _data slot of the same name. The tests share
// only the folder and the generated model file; each loads its own back end, so none depends on
// what another left in one.
class TestLlamaBackend : public QObject {
    Q_OBJECT

private:
    // Holds every model file the tests write and removes them when the test object goes.
    QTemporaryDir m_dir;
    QString m_model;

    // Writes a generated model into the test folder and returns its path. A failure ends the whole
    // run with qFatal, since QVERIFY can only be used in a function that returns nothing.
    QString writeModel(const QString &name, const modelgen::LlamaModelSpec &spec)
    {
        const QString path = m_dir.filePath(name);
        const auto written = modelgen::writeLlamaModel(path.toStdString(), spec);
        if (!written.ok)
            qFatal("%s", written.error.c_str());
        return path;
    }

    // Loads a back end with repeatable settings: the shared model and seed 7 unless the test chose
    // its own, and one thread whatever the config says. Tests of thread counts or of load errors
    // therefore call LlamaBackend::create themselves. Returns null after logging the error, so
    // callers verify the pointer before using it.
    std::unique_ptr<LlamaBackend> load(LlamaBackendConfig config = {})
    {
        if (config.modelPath.isEmpty())
            config.modelPath = m_model;
        config.threads = 1;
        if (!config.seed)
            config.seed = 7;
        auto backend = LlamaBackend::create(config);
        if (!backend) {
            qWarning() << backend.error();
            return nullptr;
        }
        return std::move(*backend);
    }

private Q_SLOTS:
    // Runs once before all the tests. The model made here is shared, so a test that needs a
    // damaged file works on a copy.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_model = writeModel(QStringLiteral("tiny-instruct.gguf"), *modelgen::llamaPreset("test"));
    }

    // The expected window is the smaller of the trained one and the cap, with a cap of 0 meaning
    // none: 1024 capped at 256 gives 256, but 512 under a cap of 4096 stays 512.
    void readsContextWindow_data()
    {
        QTest::addColumn<int>("trained");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("expected");
        QTest::newRow("the model's own") << 1024 << 0 << 1024;
        QTest::newRow("capped") << 1024 << 256 << 256;
        QTest::newRow("a cap above it") << 512 << 4096 << 512;
    }
    void readsContextWindow()
    {
        QFETCH(int, trained);
        QFETCH(int, cap);
        QFETCH(int, expected);
        auto spec = *modelgen::llamaPreset("test");
        spec.n_ctx_train = std::uint32_t(trained);
        LlamaBackendConfig config;
        // The file is named after the trained window, and the model name is expected to be that
        // file name without its suffix. The first two rows write the same file with the same
        // content.
        config.modelPath = writeModel(QStringLiteral("ctx-%1.gguf").arg(trained), spec);
        config.contextCap = cap;
        const auto backend = load(config);
        QVERIFY(backend);
        QCOMPARE(backend->trainedContextTokens(), trained);
        QCOMPARE(backend->contextTokens(), expected);
        QCOMPARE(backend->modelName(), QStringLiteral("ctx-%1").arg(trained));
    }

    void countsTokensWithTheChatTemplate()
    {
        const auto backend = load();
        QVERIFY(backend);
        const QList<AiChatMessage> hi{{AiChatMessage::Role::User, QStringLiteral("hi")}};
        // The prompt ends with an opened assistant turn, so the model continues with the answer
        // itself. That opening is part of the count below.
        QCOMPARE(backend->formatPrompt(hi), QByteArray("<|im_start|>user\nhi<|im_end|>\n<|im_start|>assistant\n"));
        // <|im_start|> "u" "s" "er" "\n" "h" "i" <|im_end|> "\n" <|im_start|> "a" "s" "s" "is" "t" "an"
        // "t" "\n": the special tokens are single tokens and the merges apply.
        QCOMPARE(backend->countTokens(hi), 18);
        // Every further message costs its framing besides its text.
        QList<AiChatMessage> two = hi;
        two.append({AiChatMessage::Role::User, QStringLiteral("hi")});
        // The second message adds <|im_start|>, three tokens for "user", a line break, two for
        // "hi", <|im_end|> and a line break: 9 more, 27 in all. The assistant's opening is still
        // counted once.
        QCOMPARE(backend->countTokens(two), 18 + 1 + 3 + 1 + 2 + 1 + 1);
    }

    // The grammar has to hold however the tokens are drawn, so the rows go from greedy choice to
    // temperature 1.0, where unlikely tokens come up more often.
    void answersFitTheSchema_data()
    {
        QTest::addColumn<double>("temperature");
        QTest::addColumn<std::uint32_t>("seed");
        QTest::newRow("greedy") << 0.0 << 1u;
        for (const std::uint32_t seed : {1u, 2u, 3u})
            QTest::addRow("0.2 seed %u", seed) << 0.2 << seed;
        for (const std::uint32_t seed : {4u, 5u, 6u, 7u, 8u})
            QTest::addRow("1.0 seed %u", seed) << 1.0 << seed;
    }
    void answersFitTheSchema()
    {
        QFETCH(double, temperature);
        QFETCH(std::uint32_t, seed);
        LlamaBackendConfig config;
        config.seed = seed;
        const auto backend = load(config);
        QVERIFY(backend);
        AiGeneration generation;
        generation.messages = askForNotes();
        generation.jsonSchema = notesSchema();
        generation.temperature = temperature;
        // The designed weights close strings and arrays early: a small budget is enough.
        generation.maxTokens = 120;
        QString streamed;
        const auto answer = backend->generate(generation, [&](QStringView piece) { streamed += piece; }, {});
        QVERIFY2(answer.ok(), answer.ok() ? "" : qPrintable(answer.error().message));
        // The pieces handed out while generating must add up to exactly the returned text, with
        // nothing lost, repeated or trimmed.
        QCOMPARE(streamed, *answer);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(answer->toUtf8(), &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(*answer));
        QVERIFY2(jsonSchemaProblem(doc.object(), notesSchema()).isEmpty(), qPrintable(*answer));
    }

    // Sampling follows the grammar, and the grammar the answer schemas' order: a meeting's
    // language and overview are written before its sections, the sections before the tasks they
    // ground; an answer's text before the lines it cites; a transform's kind before its text.
    void theGrammarKeepsTheSchemasOrder_data()
    {
        // The schema travels as text because a QJsonObject would sort its names: the task's text,
        // owner, due, sources would become due, owner, sources, text.
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QStringList>("order");
        const aischemas::Labels labels{
            {QStringLiteral("u1"), QStringLiteral("u2")}, {QStringLiteral("S0")}, {QStringLiteral("n1")}};
        QTest::newRow("notes") << aischemas::notesWhole(labels, true).text() << QByteArray("root")
                               << QStringList{"language", "title",     "gist",      "overview",    "participants",
                                              "topics",   "decisions", "userNotes", "actionItems", "nameHints"};
        QTest::newRow("a part") << aischemas::notesPart(labels).text() << QByteArray("root")
                                << QStringList{"summary", "topics", "actionItems"};
        // Uses the same schema as the row before but looks at the rule for one element of the
        // actionItems array.
        QTest::newRow("a task") << aischemas::notesPart(labels).text() << QByteArray("actionItems-item")
                                << QStringList{"text", "owner", "due", "sources"};
        QTest::newRow("an answer") << aischemas::askAnswer({QStringLiteral("u1")}).text() << QByteArray("blocks-item")
                                   << QStringList{"text", "u"};
        QTest::newRow("a transform") << aischemas::transform().text() << QByteArray("root")
                                     << QStringList{"kind", "text"};
    }
    // Finds the line of the wanted rule in the grammar and checks that the listed properties
    // appear in it in the given order. Properties that are not listed may stand between them.
    void theGrammarKeepsTheSchemasOrder()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, rule);
        QFETCH(QStringList, order);
        const auto grammar = LlamaBackend::grammarFor(AiSchema::ordered(schema));
        QVERIFY(grammar.ok());
        QByteArray line;
        for (const QByteArray &l : QByteArray::fromStdString(*grammar).split('\n')) {
            // Matching the name together with " ::= " keeps a rule whose name merely starts the
            // same way from being taken.
            if (l.startsWith(QByteArray(rule + " ::= ")))
                line = l;
        }
        QVERIFY2(!line.isEmpty(), grammar->c_str());
        // Properties of the root have rules such as "title-kv"; those of a nested object carry its
        // rule name in front, as in "actionItems-item-text-kv".
        const QByteArray prefix = rule == "root" ? QByteArray() : QByteArray(rule + '-');
        qsizetype last = -1;
        for (const QString &property : order) {
            // The leading space ties the match to the start of a rule name, so "text-kv" is not
            // found inside "actionItems-item-text-kv".
            const QByteArray name = " " + prefix + property.toUtf8() + "-kv";
            const qsizetype at = line.indexOf(name);
            // A property that is absent gives -1, which is never above last, so this one check
            // catches both a missing name and a wrong order.
            QVERIFY2(at > last, qPrintable(property + QStringLiteral(" out of order in ") + QString::fromUtf8(line)));
            last = at;
        }
    }

    // With no schema there is no JSON to check, so the test asks only for some text. The empty
    // callback shows that streaming is optional.
    void withoutSchemaTheTurnEnds()
    {
        const auto backend = load();
        QVERIFY(backend);
        AiGeneration generation;
        generation.messages = askForNotes();
        generation.maxTokens = 64;
        const auto answer = backend->generate(generation, {}, {});
        QVERIFY(answer.ok());
        QVERIFY(!answer->isEmpty());
    }

    void cutAtTheTokenLimitIsAnError()
    {
        const auto backend = load();
        QVERIFY(backend);
        AiGeneration generation;
        generation.messages = askForNotes();
        generation.jsonSchema = notesSchema();
        // Four tokens cannot hold an object with three required members, so the limit falls in the
        // middle of the JSON. The cut text has to come back as InvalidAnswer, not as an answer.
        generation.maxTokens = 4;
        const auto answer = backend->generate(generation, {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), toString(AiBackendError::Kind::InvalidAnswer));
    }

    void promptLongerThanTheContextIsRefused()
    {
        LlamaBackendConfig config;
        config.contextCap = 64;
        const auto backend = load(config);
        QVERIFY(backend);
        AiGeneration generation;
        generation.messages = {{AiChatMessage::Role::User, QString(400, u'x')}};
        // Confirms the premise first: the prompt really counts more than the 64 tokens of the
        // capped window, so the refusal below is about its length.
        QVERIFY(backend->countTokens(generation.messages) > 64);
        const auto answer = backend->generate(generation, {}, {});
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), toString(AiBackendError::Kind::ContextOverflow));
    }

    void cancellationStopsTheAnswer()
    {
        const auto backend = load();
        QVERIFY(backend);
        AiGeneration generation;
        generation.messages = askForNotes();
        generation.jsonSchema = notesSchema();
        CancellationSource source;
        int pieces = 0;
        // Cancelling from inside the callback stops the generation at a known point, after the
        // first piece. The count of 1 below shows that no further piece is handed out once the
        // token is cancelled.
        const auto answer = backend->generate(generation, [&](QStringView) {
            ++pieces;
            source.cancel();
        }, source.token());
        QVERIFY(!answer.ok());
        QCOMPARE(answer.error().code(), toString(AiBackendError::Kind::Cancelled));
        QCOMPARE(pieces, 1);

        // Cancelled before it starts: nothing is decoded; the back end still answers afterwards.
        const auto before = backend->generate(generation, {}, source.token());
        QCOMPARE(before.error().code(), toString(AiBackendError::Kind::Cancelled));
        // The source stays cancelled for good, so this request passes a fresh default token
        // instead.
        QVERIFY(backend->generate(generation, {}, {}).ok());
    }

    // Each request takes its threads from the budget as the machine is then (the generated
    // model is small enough that two is its most; one processor of the four stays for the
    // service's own threads), unless the configuration fixes them.
    void threadsFollowTheBudgetPerRequest_data()
    {
        QTest::addColumn<int>("configured");
        QTest::addColumn<QList<double>>("othersBusy");
        QTest::addColumn<QList<int>>("threads");
        // A configured count of 0 leaves the choice to the budget. With 3.5 of four processors
        // busy nothing is left after the reserved one, yet a request still gets one thread.
        QTest::newRow("idle, busy, idle again") << 0 << QList<double>{0.0, 3.5, 0.0} << QList<int>{2, 1, 2};
        // One busy and one reserved leave 4 - 1 - 1 = 2 threads; two busy leave 4 - 2 - 1 = 1.
        QTest::newRow("one processor busy, then two") << 0 << QList<double>{1.0, 2.0} << QList<int>{2, 1};
        // A fixed 3 holds under load and also goes above the two that the budget would give this
        // small model.
        QTest::newRow("a fixed count") << 3 << QList<double>{0.0, 3.5} << QList<int>{3, 3};
    }
    void threadsFollowTheBudgetPerRequest()
    {
        QFETCH(int, configured);
        QFETCH(QList<double>, othersBusy);
        QFETCH(QList<int>, threads);
        auto machine = std::make_shared<SteppedMachine>();
        LlamaBackendConfig config;
        config.modelPath = m_model;
        config.seed = 7;
        config.threads = configured;
        // The budget and the test share the machine, so the test can change the load after the
        // back end has been created.
        config.threadBudget = std::make_shared<ThreadBudget>(machine);
        const auto backend = LlamaBackend::create(config);
        QVERIFY(backend.ok());
        AiGeneration generation;
        generation.messages = askForNotes();
        generation.maxTokens = 4;
        QList<int> used;
        for (const double others : othersBusy) {
            // Set before the request, because the budget reads the machine while the request is
            // being served.
            machine->others = others;
            QVERIFY((*backend)->generate(generation, {}, {}).ok());
            used.append((*backend)->lastThreads());
        }
        QCOMPARE(used, threads);
    }

    // A long request looks again while it runs: other work that starts during its prompt takes
    // the threads it needs from the rest of the request.
    void aLongPromptFollowsTheBudget()
    {
        auto machine = std::make_shared<SteppedMachine>();
        machine->script = {0.0, 0.0, 3.0}; // the load's mark and the request's start idle, then busy
        LlamaBackendConfig config;
        config.modelPath = m_model;
        config.seed = 7;
        // Small batches split the prompt into several decoding steps, which gives the back end
        // points at which to look at the budget again.
        config.batchTokens = 16;
        config.threadBudget = std::make_shared<ThreadBudget>(machine);
        const auto backend = LlamaBackend::create(config);
        QVERIFY(backend.ok());
        AiGeneration generation;
        generation.messages = askForNotes();
        generation.maxTokens = 4;
        // More than 48 tokens means at least four batches of 16, so the prompt is still running
        // when the script turns busy at the third reading.
        QVERIFY((*backend)->countTokens(generation.messages) > 3 * 16);
        QVERIFY((*backend)->generate(generation, {}, {}).ok());
        // Three busy and one reserved leave nothing of the four, so the request ends on the
        // minimum of one thread.
        QCOMPARE((*backend)->lastThreads(), 1);
        // The script has three entries; a fourth reading shows that the budget is still consulted
        // after the load has changed.
        QVERIFY(machine->reads > 3);
    }

    // Where the file is cut decides the kind: at half its size the header can still be read and
    // only data is missing, which is ModelTruncated, while a cut inside the header gives
    // ModelInvalid.
    void badFilesGiveTypedErrors_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<AiBackendError::Kind>("kind");
        QTest::newRow("missing") << QStringLiteral("missing") << AiBackendError::Kind::ModelMissing;
        QTest::newRow("wrong magic") << QStringLiteral("magic") << AiBackendError::Kind::ModelInvalid;
        QTest::newRow("truncated data") << QStringLiteral("half") << AiBackendError::Kind::ModelTruncated;
        QTest::newRow("truncated header") << QStringLiteral("head") << AiBackendError::Kind::ModelInvalid;
        QTest::newRow("empty") << QStringLiteral("empty") << AiBackendError::Kind::ModelInvalid;
    }
    void badFilesGiveTypedErrors()
    {
        QFETCH(QString, damage);
        QFETCH(AiBackendError::Kind, kind);
        const QString path = m_dir.filePath(damage + QStringLiteral(".gguf"));
        // QFile::copy does not overwrite, so a file of the same name has to go first; for the
        // "missing" row this also makes sure that nothing is there.
        QFile::remove(path);
        if (damage != QLatin1String("missing")) {
            QVERIFY(QFile::copy(m_model, path));
            // The file object lives only in this block, so its buffered write is flushed and the
            // file closed before the checks below read it.
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (damage == QLatin1String("magic"))
                file.write("GGML");
            else if (damage == QLatin1String("half"))
                QVERIFY(file.resize(file.size() / 2));
            else if (damage == QLatin1String("head"))
                QVERIFY(file.resize(200));
            else
                QVERIFY(file.resize(0));
        }
        // The check of the file alone and the full load below must report the same kind of
        // problem.
        QCOMPARE(toString(ggufProblemKind(checkGgufFile(path))), toString(kind));
        LlamaBackendConfig config;
        config.modelPath = path;
        // Created directly, since load() would reduce the error to a null pointer.
        const auto backend = LlamaBackend::create(config);
        QVERIFY(!backend.ok());
        QCOMPARE(backend.error().code(), toString(kind));
        QVERIFY(!backend.error().message.isEmpty());
    }
};

// Runs the tests under a QCoreApplication, so no display is needed. The moc output is included
// after it because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_GUILESS_MAIN(TestLlamaBackend)
#include "tst_LlamaBackend.moc"
