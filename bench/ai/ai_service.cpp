// The AI service against bare llama.cpp decoding the same prompt on the same model, in one run.
//
// The model is the generator's "bench" preset (8 layers, 512 wide, F16, its turns never end), so
// both sides decode exactly kTokens tokens greedily after the same prompt, laid out by the
// model's chat template. BM_ServiceVersusBare pairs them: every iteration runs bare llama.cpp
// (tokenize, decode the prompt, then sample and decode token by token) and then one request to
// the service in this process (HTTP on 127.0.0.1, the token check, the model host's queue and
// thread, LlamaBackend, the streamed pieces as server-sent events read by a QNetworkAccessManager),
// so both see the same load. Counters:
//   bare_tps, service_tps   tokens per second after the first token (medians of the iterations)
//   vs_bare                 service_tps / bare_tps, the median of the pairs (goal: at least 0.95)
//   first_token_overhead_ms the service's time to its first piece less bare llama.cpp's time to
//                           its first token, the median of the pairs (goal: at most 50)
// The memory benchmarks (the application's RSS while the service answers, the service's memory
// after its idle stop) need the application side and come with it.

#include "ai/service/AiModelHost.h"
#include "ai/service/AiServiceRuntime.h"
#include "ai/service/AiHttpServer.h"
#include "ai/service/llama/AiStandardBackends.h"
#include "ai/service/llama/LlamaBackend.h"
#include "aiservice/StreamingTestEndpoint.h"
#include "modelgen/LlamaModelGen.h"

#include "llama.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kThreads = 2;
constexpr int kTokens = 128;
const QString kPrompt = QStringLiteral("Summarise the meeting: Ana ships the release on Friday; Ben writes the notes; "
                                       "the team meets again on Monday to look at the numbers.");
const QByteArray kToken = "bench-token-0123456789abcdef";

struct Timing {
    double firstMs = 0;   // from the start to the first token
    double tokensPerSecond = 0; // after the first token
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

const QString &modelPath()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("bench-instruct.gguf"));
        const auto written = qh::modelgen::writeLlamaModel(p.toStdString(), *qh::modelgen::llamaPreset("bench"));
        if (!written.ok)
            qFatal("%s", written.error.c_str());
        return p;
    }();
    return path;
}

// Bare llama.cpp: the loop any program that embeds it would write.
class BareLlama {
public:
    BareLlama()
    {
        llama_model_params mp = llama_model_default_params();
        m_model = llama_model_load_from_file(modelPath().toUtf8().constData(), mp);
        llama_context_params cp = llama_context_default_params();
        cp.n_ctx = 1024;
        cp.n_batch = 512;
        cp.n_ubatch = 512;
        cp.n_threads = kThreads;
        cp.n_threads_batch = kThreads;
        cp.no_perf = true;
        m_context = llama_init_from_model(m_model, cp);
        m_vocab = llama_model_get_vocab(m_model);
        m_sampler = llama_sampler_chain_init(llama_sampler_chain_default_params());
        llama_sampler_chain_add(m_sampler, llama_sampler_init_greedy());
    }
    ~BareLlama()
    {
        llama_sampler_free(m_sampler);
        llama_free(m_context);
        llama_model_free(m_model);
    }

    Timing run(const QByteArray &prompt)
    {
        QElapsedTimer clock;
        clock.start();
        llama_memory_clear(llama_get_memory(m_context), true);
        llama_sampler_reset(m_sampler);
        std::vector<llama_token> tokens(size_t(prompt.size()) + 8);
        const int n = llama_tokenize(m_vocab, prompt.constData(), int(prompt.size()), tokens.data(), int(tokens.size()), true, true);
        tokens.resize(size_t(n));
        llama_decode(m_context, llama_batch_get_one(tokens.data(), n));
        Timing t;
        qint64 firstNs = 0;
        char piece[64];
        for (int i = 0; i < kTokens; ++i) {
            llama_token token = llama_sampler_sample(m_sampler, m_context, -1);
            llama_token_to_piece(m_vocab, token, piece, sizeof piece, 0, false);
            if (i == 0)
                firstNs = clock.nsecsElapsed();
            llama_decode(m_context, llama_batch_get_one(&token, 1));
        }
        const qint64 totalNs = clock.nsecsElapsed();
        t.firstMs = double(firstNs) / 1e6;
        t.tokensPerSecond = double(kTokens - 1) / (double(totalNs - firstNs) / 1e9);
        return t;
    }

private:
    llama_model *m_model = nullptr;
    llama_context *m_context = nullptr;
    const llama_vocab *m_vocab = nullptr;
    llama_sampler *m_sampler = nullptr;
};

// The service in this process with the streaming test endpoint, and a client of it.
class ServiceClient {
public:
    ServiceClient()
    {
        qh::AiServiceConfig config;
        config.token = kToken;
        config.backend.kind = qh::AiBackendConfig::Kind::Local;
        config.backend.modelPath = modelPath();
        config.backend.threads = kThreads;
        config.backend.contextTokens = 1024;
        m_events.open(QIODevice::ReadWrite);
        m_runtime = std::make_unique<qh::AiServiceRuntime>(config, m_backends, m_events);
        m_runtime->addEndpoint(std::make_unique<qh::test::StreamingTestEndpoint>(m_runtime->model()));
        if (!m_runtime->start())
            qFatal("the service did not start");
        QEventLoop loop;
        QObject::connect(&m_runtime->model(), &qh::AiModelHost::ready, &loop, &QEventLoop::quit);
        QObject::connect(&m_runtime->model(), &qh::AiModelHost::failed, &loop, &QEventLoop::quit);
        if (m_runtime->model().state() != qh::AiModelHost::State::Ready)
            loop.exec();
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    Timing run()
    {
        QUrl url(QStringLiteral("http://127.0.0.1/test/generate"));
        url.setPort(m_runtime->server().port());
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + kToken);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        const QByteArray body = QJsonDocument(QJsonObject{{QStringLiteral("prompt"), kPrompt},
                                                          {QStringLiteral("maxTokens"), kTokens},
                                                          {QStringLiteral("temperature"), 0.0}})
                                    .toJson(QJsonDocument::Compact);
        QElapsedTimer clock;
        clock.start();
        qint64 firstNs = 0;
        QEventLoop loop;
        QNetworkReply *reply = m_network.post(request, body);
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
            if (firstNs == 0 && reply->peek(reply->bytesAvailable()).contains("event: text"))
                firstNs = clock.nsecsElapsed();
            if (firstNs != 0)
                reply->readAll();
        });
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const qint64 totalNs = clock.nsecsElapsed();
        reply->deleteLater();
        Timing t;
        t.firstMs = double(firstNs) / 1e6;
        t.tokensPerSecond = double(kTokens - 1) / (double(totalNs - firstNs) / 1e9);
        return t;
    }

private:
    qh::AiStandardBackends m_backends;
    QBuffer m_events;
    std::unique_ptr<qh::AiServiceRuntime> m_runtime;
    QNetworkAccessManager m_network;
};

void BM_ServiceVersusBare(benchmark::State &state)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false\nquillhaven.ai.service.engine.warning=false"));
    // The prompt as the service lays it out: the model's chat template around one user message.
    qh::LlamaBackendConfig layout;
    layout.modelPath = modelPath();
    layout.contextCap = 64;
    const QByteArray prompt = (*qh::LlamaBackend::create(layout))->formatPrompt({{qh::AiChatMessage::Role::User, kPrompt}});
    BareLlama bare;
    ServiceClient service;
    // One warm-up pair: first runs page the weights in and grow the buffers.
    bare.run(prompt);
    service.run();
    std::vector<double> bareTps, serviceTps, ratio, overhead;
    for (auto _ : state) {
        const Timing b = bare.run(prompt);
        const Timing s = service.run();
        bareTps.push_back(b.tokensPerSecond);
        serviceTps.push_back(s.tokensPerSecond);
        ratio.push_back(s.tokensPerSecond / b.tokensPerSecond);
        overhead.push_back(s.firstMs - b.firstMs);
    }
    state.counters["bare_tps"] = median(bareTps);
    state.counters["service_tps"] = median(serviceTps);
    state.counters["vs_bare"] = median(ratio);
    state.counters["first_token_overhead_ms"] = median(overhead);
}
BENCHMARK(BM_ServiceVersusBare)->Iterations(9)->Unit(benchmark::kMillisecond);

} // namespace
