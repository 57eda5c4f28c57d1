// The AI service's question endpoint against bare llama.cpp decoding the same prompt on the same
// model, in one run.
//
// The model is the generator's "bench" preset (8 layers, 512 wide, F16; its strings never end of
// themselves), so an answer runs to its token limit. BM_AskVersusBare pairs the two sides: every
// iteration runs one question through the service in this process ("POST /meetings/v1/ask": the
// token check, the model host's queue and thread, the answer's prompt and JSON schema, its
// grammar, LlamaBackend, the blocks read as they stream and sent as "delta" events, read by a
// QNetworkAccessManager), then bare llama.cpp on the prompt and schema the service gave the model
// (tokenize, decode the prompt, then sample under the same grammar with the same sampler chain,
// token by token), so both see the same load. Counters:
//   bare_tps, service_tps   tokens per second after the answer's first text (medians)
//   vs_bare                 service_tps / bare_tps, the median of the pairs (goal: at least 0.95)
//   first_token_overhead_ms the service's time to its first "delta" less bare llama.cpp's time to
//                           the answer's first text, the median of the pairs (goal: at most 50)
//   answer_tokens, bare_tokens  the tokens of one answer on each side
// BM_AskThreadsVsBest/loaded:<0|1> runs the service with its own thread budget (threads 0, as
// the application starts it) and, after each answer, bare llama.cpp on the same prompt at every
// thread count from 1 to the processors this process may use (at most 8, and all of them; up,
// then down, the faster of each pair kept; a run of the sweep stops 8 s in, and a run without
// text 16 s in counts as 0 tokens a second). loaded:1 keeps every core
// busy with stress-ng in a session of its own from before the first answer to after the last
// (bench/support/BusyMachine.h).
// After each answer the service also answers at every fixed count (a service of its own for each).
//   threads, best_threads   the service's count (as its last answer ended) and the fastest bare one
//   service_best_threads    the fastest of the service's own fixed counts
//   service_tps, best_tps   the service's tokens per second, the fastest bare run's
//   vs_best                 service_tps / best_tps
//   vs_service_best         service_tps over the service at its fastest fixed count
//   budget_vs_best          bare at the service's count over the fastest, in tokens per second
//   fixed_vs_best           bare at the old fixed count (the processors less one, at most 8) over
//                           the fastest
//   load                    the machine's one-minute load average as the last answer ended
// The memory benchmarks (the application's RSS while the service answers, the service's memory
// after its idle stop) are in ai_memory.cpp.

#include "BenchInstructModel.h"
#include "BusyMachine.h"

#include "ai/contracts/MeetingAskContract.h"
#include "ai/service/AiAskAnswerer.h"
#include "ai/service/AiHttpServer.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiServiceRuntime.h"
#include "ai/service/llama/AiStandardBackends.h"
#include "ai/service/llama/LlamaBackend.h"
#include "modelgen/LlamaModelGen.h"

#include "json-schema-to-grammar.h"
#include "llama.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <sched.h>

namespace {

constexpr int kThreads = 2;
// Room for the question's prompt and an answer of some six hundred tokens.
constexpr int kContext = 1536;
const QByteArray kToken = "bench-token-0123456789abcdef";

struct Timing {
    double firstMs = 0;  // from the start to the answer's first text
    double totalMs = 0;
    int tokens = 0;      // of the whole answer
    int beforeText = 0;  // of the answer's forced start, before its first text
    int threads = 0;     // the service's, as the answer ended

    // Tokens per second after the first text; `start` tokens came before it. None (0) for a run
    // cut before its first text.
    double tokensPerSecond(int start) const
    {
        return firstMs > 0 && totalMs > firstMs ? double(tokens - start) / ((totalMs - firstMs) / 1e3) : 0.0;
    }
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

const QString &modelPath() { return qh::bench::instructModelPath(); }

qh::MeetingAskWireRequest question() { return qh::bench::releaseQuestion(); }

// What the service last asked of its model, and what the answer took.
struct Asked {
    std::mutex mutex;
    qh::AiGeneration generation;
    int tokens = 0;
    int threads = 0; // the context's count as the answer ended
    int answers = 0; // generations ended, cancelled ones too
};

// The service's own back end, recording each generation.
class RecordingBackend final : public qh::AiModelBackend {
public:
    RecordingBackend(std::unique_ptr<qh::AiModelBackend> inner, Asked &asked)
        : m_inner(std::move(inner))
        , m_llama(dynamic_cast<qh::LlamaBackend *>(m_inner.get()))
        , m_asked(asked)
    {
    }
    int contextTokens() const override { return m_inner->contextTokens(); }
    QString modelName() const override { return m_inner->modelName(); }
    int countTokens(const QList<qh::AiChatMessage> &messages) const override { return m_inner->countTokens(messages); }
    bool tokenCountsAreEstimates() const override { return m_inner->tokenCountsAreEstimates(); }
    qh::AiResult<QString> generate(const qh::AiGeneration &generation, const qh::AiTextSink &onText, const qh::CancellationToken &cancel) override
    {
        auto answer = m_inner->generate(generation, onText, cancel);
        std::lock_guard guard(m_asked.mutex);
        m_asked.generation = generation;
        m_asked.tokens = m_llama ? m_llama->lastAnswerTokens() : 0;
        m_asked.threads = m_llama ? m_llama->lastThreads() : 0;
        ++m_asked.answers;
        return answer;
    }

private:
    std::unique_ptr<qh::AiModelBackend> m_inner;
    qh::LlamaBackend *m_llama;
    Asked &m_asked;
};

class RecordingBackends final : public qh::AiBackendFactory {
public:
    Asked asked;
    qh::AiResult<std::unique_ptr<qh::AiModelBackend>> create(const qh::AiBackendConfig &config, const qh::CancellationToken &cancel) override
    {
        auto made = m_standard.create(config, cancel);
        if (!made)
            return made.error();
        return std::unique_ptr<qh::AiModelBackend>(std::make_unique<RecordingBackend>(std::move(*made), asked));
    }

private:
    qh::AiStandardBackends m_standard;
};

// Bare llama.cpp: the loop any program that embeds it would write, with llama.cpp's own grammar
// sampler in front of the same chain the service samples with.
class BareLlama {
public:
    BareLlama()
    {
        llama_model_params mp = llama_model_default_params();
        m_model = llama_model_load_from_file(modelPath().toUtf8().constData(), mp);
        llama_context_params cp = llama_context_default_params();
        cp.n_ctx = kContext;
        cp.n_batch = 512;
        cp.n_ubatch = 512;
        cp.n_threads = kThreads;
        cp.n_threads_batch = kThreads;
        cp.no_perf = true;
        m_context = llama_init_from_model(m_model, cp);
        m_vocab = llama_model_get_vocab(m_model);
    }
    ~BareLlama()
    {
        llama_free(m_context);
        llama_model_free(m_model);
    }

    // `maxMs`: the answer stops there (a count that crawls under load would take many minutes).
    Timing run(const QByteArray &prompt, const qh::AiGeneration &asked, int threads = kThreads, qint64 maxMs = 0)
    {
        llama_set_n_threads(m_context, threads, threads);
        // Its grammar is made within the time, as the service makes its own.
        QElapsedTimer clock;
        clock.start();
        // Past twice the limit without text (the prompt, the answer's forced start) the run is cut.
        struct Deadline {
            QElapsedTimer *clock;
            qint64 ms;
        } deadline{&clock, maxMs > 0 ? 2 * maxMs : 0};
        llama_set_abort_callback(
            m_context,
            [](void *data) {
                const auto *d = static_cast<const Deadline *>(data);
                return d->ms > 0 && d->clock->elapsed() > d->ms;
            },
            &deadline);
        const std::string gbnf =
            json_schema_to_grammar(nlohmann::ordered_json::parse(asked.jsonSchema->text().toStdString()));
        llama_sampler *chain = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(chain, llama_sampler_init_grammar(m_vocab, gbnf.c_str(), "root"));
        llama_sampler_chain_add(chain, llama_sampler_init_top_k(40));
        llama_sampler_chain_add(chain, llama_sampler_init_top_p(0.95f, 1));
        llama_sampler_chain_add(chain, llama_sampler_init_min_p(0.05f, 1));
        llama_sampler_chain_add(chain, llama_sampler_init_temp(float(asked.temperature)));
        llama_sampler_chain_add(chain, llama_sampler_init_dist(7));
        llama_memory_clear(llama_get_memory(m_context), true);
        std::vector<llama_token> tokens(size_t(prompt.size()) + 8);
        const int n = llama_tokenize(m_vocab, prompt.constData(), int(prompt.size()), tokens.data(), int(tokens.size()), true, true);
        tokens.resize(size_t(n));
        for (int at = 0; at < n; at += 512)
            llama_decode(m_context, llama_batch_get_one(tokens.data() + at, std::min(512, n - at)));
        qh::AiBlocksReader reader;
        qint64 firstNs = 0;
        int firstAt = 0;
        int produced = 0;
        reader.onText = [&](int, const QString &) {
            if (firstNs == 0) {
                firstNs = clock.nsecsElapsed();
                firstAt = produced;
            }
        };
        QByteArray text;
        char piece[64];
        const int limit = std::min(asked.maxTokens, kContext - n);
        for (; produced < limit; ++produced) {
            if (maxMs > 0 && (firstNs != 0 ? clock.elapsed() > maxMs : clock.elapsed() > 2 * maxMs))
                break;
            llama_token token = llama_sampler_sample(chain, m_context, -1);
            if (llama_vocab_is_eog(m_vocab, token))
                break;
            const int length = llama_token_to_piece(m_vocab, token, piece, sizeof piece, 0, false);
            text.append(piece, std::max(0, length));
            reader.feed(QString::fromUtf8(text));
            text.clear();
            if (llama_decode(m_context, llama_batch_get_one(&token, 1)) != 0)
                break;
        }
        const qint64 totalNs = clock.nsecsElapsed();
        llama_set_abort_callback(m_context, nullptr, nullptr);
        llama_sampler_free(chain);
        Timing t;
        t.tokens = produced;
        t.beforeText = firstAt;
        t.firstMs = double(firstNs) / 1e6;
        t.totalMs = double(totalNs) / 1e6;
        return t;
    }

private:
    llama_model *m_model = nullptr;
    llama_context *m_context = nullptr;
    const llama_vocab *m_vocab = nullptr;
};

// The service in this process, and a client asking it the question.
class ServiceClient {
public:
    // `threads` 0: the service's own budget chooses them for each request.
    explicit ServiceClient(int threads = kThreads)
    {
        qh::AiServiceConfig config;
        config.token = kToken;
        config.backend.kind = qh::AiBackendConfig::Kind::Local;
        config.backend.modelPath = modelPath();
        config.backend.threads = threads;
        config.backend.contextTokens = kContext;
        m_events.open(QIODevice::ReadWrite);
        m_runtime = std::make_unique<qh::AiServiceRuntime>(config, m_backends, m_events);
        if (!m_runtime->start())
            qFatal("the service did not start");
        QEventLoop loop;
        QObject::connect(&m_runtime->model(), &qh::AiModelHost::ready, &loop, &QEventLoop::quit);
        QObject::connect(&m_runtime->model(), &qh::AiModelHost::failed, &loop, &QEventLoop::quit);
        if (m_runtime->model().state() != qh::AiModelHost::State::Ready)
            loop.exec();
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    Asked &asked() { return m_backends.asked; }

    // The client's timing, with the answer's tokens as the service's model counted them.
    // `maxMs`: the client goes that long after the first text, which cancels the answer.
    Timing run(qint64 maxMs = 0)
    {
        const int answersBefore = [&] {
            std::lock_guard guard(asked().mutex);
            return asked().answers;
        }();
        QUrl url(QStringLiteral("http://127.0.0.1/meetings/v1/ask"));
        url.setPort(m_runtime->server().port());
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + kToken);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = *question().toJson();
        QElapsedTimer clock;
        clock.start();
        qint64 firstNs = 0;
        QEventLoop loop;
        QNetworkReply *reply = m_network.post(request, body);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (firstNs == 0 && reply->peek(reply->bytesAvailable()).contains("event: delta"))
                firstNs = clock.nsecsElapsed();
            if (firstNs != 0)
                reply->readAll();
            if (maxMs > 0 && firstNs != 0 && clock.nsecsElapsed() - firstNs > maxMs * 1'000'000)
                reply->abort();
        });
        // Nothing read within twice the limit (the prompt, the answer's forced start): cut.
        QTimer cut;
        if (maxMs > 0) {
            cut.setInterval(100);
            QObject::connect(&cut, &QTimer::timeout, reply, [&] {
                if (firstNs == 0 && clock.elapsed() > 2 * maxMs)
                    reply->abort();
            });
            cut.start();
        }
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 totalNs = clock.nsecsElapsed();
        reply->deleteLater();
        // A cancelled answer is counted once the model thread has let it go.
        for (int waited = 0; waited < 30000; waited += 10) {
            {
                std::lock_guard guard(asked().mutex);
                if (asked().answers > answersBefore)
                    break;
            }
            QEventLoop pause;
            QTimer::singleShot(10, &pause, &QEventLoop::quit);
            pause.exec();
        }
        std::lock_guard guard(asked().mutex);
        Timing t;
        t.tokens = asked().tokens;
        t.threads = asked().threads;
        t.firstMs = double(firstNs) / 1e6;
        t.totalMs = double(totalNs) / 1e6;
        return t;
    }

private:
    RecordingBackends m_backends;
    QBuffer m_events;
    std::unique_ptr<qh::AiServiceRuntime> m_runtime;
    QNetworkAccessManager m_network;
};

void BM_AskVersusBare(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false\nquillhaven.ai.service.engine.warning=false"));
    ServiceClient service;
    // One warm-up: first runs page the weights in and grow the buffers; it also shows the prompt
    // and the schema the service gives the model, which the bare side decodes.
    service.run();
    qh::AiGeneration asked;
    {
        std::lock_guard guard(service.asked().mutex);
        asked = service.asked().generation;
    }
    qh::LlamaBackendConfig layout;
    layout.modelPath = modelPath();
    layout.contextCap = 64;
    const QByteArray prompt = (*qh::LlamaBackend::create(layout))->formatPrompt(asked.messages);
    BareLlama bare;
    bare.run(prompt, asked);
    std::vector<double> bareTps, serviceTps, ratio, overhead, tokens, bareTokens;
    for (auto _ : state) {
        const Timing s = service.run();
        const Timing b = bare.run(prompt, asked);
        // The answer's start before its text is forced by the grammar alike on both sides: the
        // service's is taken to be as long as the bare one's.
        const double serviceRate = s.tokensPerSecond(b.beforeText);
        const double bareRate = b.tokensPerSecond(b.beforeText);
        bareTps.push_back(bareRate);
        serviceTps.push_back(serviceRate);
        ratio.push_back(serviceRate / bareRate);
        overhead.push_back(s.firstMs - b.firstMs);
        tokens.push_back(s.tokens);
        bareTokens.push_back(b.tokens);
    }
    state.counters["bare_tps"] = median(bareTps);
    state.counters["service_tps"] = median(serviceTps);
    state.counters["vs_bare"] = median(ratio);
    state.counters["first_token_overhead_ms"] = median(overhead);
    state.counters["answer_tokens"] = median(tokens);
    state.counters["bare_tokens"] = median(bareTokens);
}
BENCHMARK(BM_AskVersusBare)->Iterations(9)->Unit(benchmark::kMillisecond);

int allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readLine().split(' ').value(0).toDouble() : 0.0;
}

// A bare run of the sweep ends there: under load a count whose workers wait for each other
// makes a token a second.
constexpr qint64 kSweepRunMs = 8000;

// The service's own thread count against bare llama.cpp and the service itself at every count,
// in one run.
void BM_AskThreadsVsBest(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false\nquillhaven.ai.service.engine.warning=false"));
    qh::bench::BusyMachine busy;
    if (state.range(0) == 1) {
        if (const QString error = busy.start(); !error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
    ServiceClient service(0);
    service.run(); // the warm-up, and the prompt the bare side decodes (see BM_AskVersusBare)
    qh::AiGeneration asked;
    {
        std::lock_guard guard(service.asked().mutex);
        asked = service.asked().generation;
    }
    qh::LlamaBackendConfig layout;
    layout.modelPath = modelPath();
    layout.contextCap = 64;
    layout.threads = 1;
    const QByteArray prompt = (*qh::LlamaBackend::create(layout))->formatPrompt(asked.messages);
    BareLlama bare;
    bare.run(prompt, asked);

    const int processors = allowedProcessors();
    std::vector<int> counts;
    for (int t = 1; t <= std::min(processors, 8); ++t)
        counts.push_back(t);
    if (processors > 8)
        counts.push_back(processors);
    const int fixedThreads = std::clamp(processors - 1, 1, 8);
    // The service at each fixed count: its own threads (the server's, the reader's) run beside
    // llama.cpp's, which bare llama.cpp does not have.
    std::map<int, std::unique_ptr<ServiceClient>> fixedServices;
    for (const int t : counts) {
        fixedServices[t] = std::make_unique<ServiceClient>(t);
        fixedServices[t]->run(kSweepRunMs);
    }
    const auto rate = [](const Timing &t, int start) { return t.tokensPerSecond(start); };
    std::vector<double> vsBest, budgetVsBest, fixedVsBest, serviceTps, bestTps, chosen, best, vsServiceBest, serviceBest;
    for (auto _ : state) {
        const Timing s = service.run();
        std::map<int, Timing> fastest, fastestService;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < counts.size(); ++i) {
                const int t = pass == 0 ? counts[i] : counts[counts.size() - 1 - i];
                const Timing b = bare.run(prompt, asked, t, kSweepRunMs);
                if (!fastest.count(t) || rate(b, b.beforeText) > rate(fastest[t], fastest[t].beforeText))
                    fastest[t] = b;
                const Timing f = fixedServices[t]->run(kSweepRunMs);
                if (!fastestService.count(t) || rate(f, 0) > rate(fastestService[t], 0))
                    fastestService[t] = f;
            }
        }
        const auto winner = std::max_element(fastest.begin(), fastest.end(), [&](const auto &a, const auto &b) {
            return rate(a.second, a.second.beforeText) < rate(b.second, b.second.beforeText);
        });
        // The answer's start before its text is forced alike on both sides (see BM_AskVersusBare).
        const int start = winner->second.beforeText;
        const double bestRate = rate(winner->second, start);
        const double serviceRate = rate(s, start);
        const auto serviceWinner = std::max_element(fastestService.begin(), fastestService.end(), [&](const auto &a, const auto &b) {
            return rate(a.second, start) < rate(b.second, start);
        });
        QString sweep, serviceSweep;
        for (const auto &[t, timing] : fastest)
            sweep += QStringLiteral(" %1:%2").arg(t).arg(rate(timing, timing.beforeText), 0, 'f', 1);
        for (const auto &[t, timing] : fastestService)
            serviceSweep += QStringLiteral(" %1:%2").arg(t).arg(rate(timing, start), 0, 'f', 1);
        std::fprintf(stderr, "service %.1f tokens/s with %d threads; by thread count (tokens/s) bare:%s, service:%s; best %d and %d; load %.1f\n",
                     serviceRate, s.threads, qPrintable(sweep), qPrintable(serviceSweep), winner->first, serviceWinner->first,
                     loadAverage());
        serviceTps.push_back(serviceRate);
        bestTps.push_back(bestRate);
        vsBest.push_back(serviceRate / bestRate);
        vsServiceBest.push_back(serviceRate / rate(serviceWinner->second, start));
        if (fastest.count(s.threads))
            budgetVsBest.push_back(rate(fastest[s.threads], fastest[s.threads].beforeText) / bestRate);
        if (fastest.count(fixedThreads))
            fixedVsBest.push_back(rate(fastest[fixedThreads], fastest[fixedThreads].beforeText) / bestRate);
        chosen.push_back(s.threads);
        best.push_back(winner->first);
        serviceBest.push_back(serviceWinner->first);
    }
    state.counters["threads"] = median(chosen);
    state.counters["best_threads"] = median(best);
    state.counters["service_best_threads"] = median(serviceBest);
    state.counters["service_tps"] = median(serviceTps);
    state.counters["best_tps"] = median(bestTps);
    state.counters["vs_best"] = median(vsBest);
    state.counters["vs_service_best"] = median(vsServiceBest);
    if (!budgetVsBest.empty())
        state.counters["budget_vs_best"] = median(budgetVsBest);
    if (!fixedVsBest.empty())
        state.counters["fixed_vs_best"] = median(fixedVsBest);
    state.counters["load"] = loadAverage();
}
BENCHMARK(BM_AskThreadsVsBest)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
