#include "ai/service/llama/LlamaBackend.h"

#include "ai/service/llama/LlamaLogging.h"
#include "core/Logging.h"
#include "core/ThreadBudget.h"

#include <QFile>
#include <QFileInfo>

#include "gguf.h"
#include "json-schema-to-grammar.h"
#include "llama.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <random>
#include <vector>

namespace qh {

namespace {

struct ModelFree {
    void operator()(llama_model *m) const { llama_model_free(m); }
};
struct ContextFree {
    void operator()(llama_context *c) const { llama_free(c); }
};
struct SamplerFree {
    void operator()(llama_sampler *s) const { llama_sampler_free(s); }
};
struct GgufFree {
    void operator()(gguf_context *g) const { gguf_free(g); }
};
using ModelPtr = std::unique_ptr<llama_model, ModelFree>;
using ContextPtr = std::unique_ptr<llama_context, ContextFree>;
using SamplerPtr = std::unique_ptr<llama_sampler, SamplerFree>;

// llama.cpp and ggml print through one process-wide callback; lines arrive in pieces
// (GGML_LOG_LEVEL_CONT continues the last one).
void engineLog(ggml_log_level level, const char *text, void *)
{
    static thread_local ggml_log_level last = GGML_LOG_LEVEL_INFO;
    if (level != GGML_LOG_LEVEL_CONT)
        last = level;
    const QString line = QString::fromUtf8(text).trimmed();
    if (line.isEmpty())
        return;
    switch (last) {
    case GGML_LOG_LEVEL_ERROR:
    case GGML_LOG_LEVEL_WARN:
        qCWarning(lcAiServiceEngine).noquote() << line;
        break;
    default:
        qCDebug(lcAiServiceEngine).noquote() << line;
        break;
    }
}

void initialiseLlama()
{
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(engineLog, nullptr);
        llama_backend_init();
    });
}

Status problem(AiBackendError::Kind kind, const QString &message)
{
    return Error{toString(kind), message, {}};
}

bool abortRequested(void *data)
{
    return static_cast<const std::atomic<bool> *>(data)->load(std::memory_order_relaxed);
}

// The length of the longest prefix of `bytes` that ends on a whole UTF-8 character: a byte-level
// vocabulary hands out a multi-byte character in pieces.
qsizetype wholeCharacters(const QByteArray &bytes)
{
    const qsizetype n = bytes.size();
    for (qsizetype back = 1; back <= std::min<qsizetype>(4, n); ++back) {
        const unsigned char c = static_cast<unsigned char>(bytes[n - back]);
        if ((c & 0xc0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        const int length = c < 0x80 ? 1 : (c & 0xe0) == 0xc0 ? 2 : (c & 0xf0) == 0xe0 ? 3 : (c & 0xf8) == 0xf0 ? 4 : 1;
        return length > back ? n - back : n;
    }
    return n;
}

// Generated tokens between two looks at the thread budget within one answer: a long answer
// follows other work that starts or ends while it is written.
constexpr int kTokensPerThreadCheck = 64;
// A processor kept beside llama.cpp's workers for the service's own threads, which wake for every
// token (the server thread that sends it, the client that reads it): pinned to four processors,
// the service made 70–110 tokens a second with four threads and 190–240 with two or three.
constexpr int kServiceProcessors = 1;

} // namespace

AiBackendError::Kind ggufProblemKind(const Status &status)
{
    using K = AiBackendError::Kind;
    if (status.ok())
        return K::Failed;
    for (const K kind : {K::ModelMissing, K::ModelTruncated, K::ModelInvalid}) {
        if (status.error().code == toString(kind))
            return kind;
    }
    return K::ModelInvalid;
}

Status checkGgufFile(const QString &path)
{
    using K = AiBackendError::Kind;
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return problem(K::ModelMissing, QStringLiteral("There is no model file at %1.").arg(path));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return problem(K::ModelMissing, QStringLiteral("The model file %1 cannot be read.").arg(path));
    if (file.read(4) != "GGUF")
        return problem(K::ModelInvalid, QStringLiteral("%1 is not a GGUF model.").arg(info.fileName()));
    file.close();

    gguf_init_params params{true, nullptr};
    std::unique_ptr<gguf_context, GgufFree> gguf(gguf_init_from_file(QFile::encodeName(path).constData(), params));
    if (!gguf)
        return problem(K::ModelInvalid, QStringLiteral("The header of %1 cannot be read.").arg(info.fileName()));
    quint64 end = gguf_get_data_offset(gguf.get());
    for (int64_t i = 0; i < gguf_get_n_tensors(gguf.get()); ++i) {
        end = std::max<quint64>(end, gguf_get_data_offset(gguf.get()) + gguf_get_tensor_offset(gguf.get(), i)
                                         + gguf_get_tensor_size(gguf.get(), i));
    }
    if (quint64(info.size()) < end) {
        return problem(K::ModelTruncated, QStringLiteral("%1 is cut short: %2 of its %3 bytes are there.")
                                              .arg(info.fileName())
                                              .arg(info.size())
                                              .arg(end));
    }
    return {};
}

struct LlamaBackend::Private {
    LlamaBackendConfig config;
    ModelPtr model;
    ContextPtr context;
    const llama_vocab *vocab = nullptr;
    int trainedContext = 0;
    int context_tokens = 0;
    std::string chatTemplate; // a template llama.cpp knows, or "chatml"
    QString name;
    std::mt19937 seeds{std::random_device{}()};
    int lastAnswerTokens = 0;
    ThreadBudget *budget = nullptr; // null: the configuration fixes the threads
    int threadCap = 8;              // what the model's size makes worth sharing
    int threads = 0;                // the context's count now

    // llama.cpp's workers spin while they wait for each other, so a count above the processors
    // other work leaves free slows every step: the budget's choice at the start of each request,
    // looked at again between prompt batches and every few dozen tokens.
    void chooseThreads(bool requestStart)
    {
        if (!budget)
            return;
        const ThreadBudget::Decision decision = budget->decide(threadCap, kServiceProcessors);
        if (decision.threads != threads) {
            threads = decision.threads;
            llama_set_n_threads(context.get(), threads, threads);
        } else if (!requestStart) {
            return;
        }
        qCInfo(lcAiServiceLlama).noquote() << decision.logEvent().add(QStringLiteral("request_start"), requestStart);
    }

    std::vector<llama_token> tokenize(const QByteArray &text) const
    {
        const int needed = -llama_tokenize(vocab, text.constData(), int(text.size()), nullptr, 0, true, true);
        std::vector<llama_token> tokens(size_t(std::max(needed, 0)));
        if (needed > 0)
            llama_tokenize(vocab, text.constData(), int(text.size()), tokens.data(), needed, true, true);
        return tokens;
    }

    QByteArray piece(llama_token token) const
    {
        char buffer[256];
        const int n = llama_token_to_piece(vocab, token, buffer, sizeof buffer, 0, false);
        if (n >= 0)
            return QByteArray(buffer, n);
        QByteArray large(-n, Qt::Uninitialized);
        llama_token_to_piece(vocab, token, large.data(), int(large.size()), 0, false);
        return large;
    }
};

LlamaBackend::LlamaBackend(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

LlamaBackend::~LlamaBackend() = default;

AiResult<std::unique_ptr<LlamaBackend>> LlamaBackend::create(const LlamaBackendConfig &config, const CancellationToken &cancel)
{
    using K = AiBackendError::Kind;
    if (const Status checked = checkGgufFile(config.modelPath); !checked)
        return AiBackendError::make(ggufProblemKind(checked), checked.error().message);
    initialiseLlama();

    auto d = std::make_unique<Private>();
    d->config = config;
    d->name = QFileInfo(config.modelPath).completeBaseName();
    if (config.threads <= 0) {
        d->budget = config.threadBudget ? config.threadBudget.get() : &ThreadBudget::shared();
        d->threadCap = ThreadBudget::modelCap(QFileInfo(config.modelPath).size());
        d->budget->mark(); // the first request looks back over the load, which is our own work
    }
    llama_model_params modelParams = llama_model_default_params();
    modelParams.n_gpu_layers = 0;
    // Returning false from the progress callback ends the load.
    modelParams.progress_callback = [](float, void *flag) { return !static_cast<const std::atomic<bool> *>(flag)->load(); };
    modelParams.progress_callback_user_data = const_cast<std::atomic<bool> *>(cancel.flag());
    d->model.reset(llama_model_load_from_file(QFile::encodeName(config.modelPath).constData(), modelParams));
    if (cancel.isCancelled())
        return AiBackendError::cancelled();
    if (!d->model)
        return AiBackendError::make(K::ModelInvalid, QStringLiteral("llama.cpp cannot load %1.").arg(d->name));
    d->vocab = llama_model_get_vocab(d->model.get());
    d->trainedContext = llama_model_n_ctx_train(d->model.get());
    d->context_tokens = config.contextCap > 0 ? std::min(config.contextCap, d->trainedContext) : d->trainedContext;
    if (d->context_tokens < 16)
        return AiBackendError::make(K::ModelInvalid, QStringLiteral("%1 has no usable context window.").arg(d->name));

    // llama.cpp's own templates cover the common instruct families; a Jinja template it cannot
    // read gets ChatML, which most of the others accept.
    const char *tmpl = llama_model_chat_template(d->model.get(), nullptr);
    const llama_chat_message probe{"user", "x"};
    if (tmpl && llama_chat_apply_template(tmpl, &probe, 1, true, nullptr, 0) >= 0) {
        d->chatTemplate = tmpl;
    } else {
        qCWarning(lcAiServiceLlama).noquote()
            << LogEvent(QStringLiteral("chat_template_unknown")).add(QStringLiteral("model"), d->name).add(QStringLiteral("using"), QStringLiteral("chatml"));
        d->chatTemplate = "chatml";
    }

    llama_context_params contextParams = llama_context_default_params();
    contextParams.n_ctx = uint32_t(d->context_tokens);
    contextParams.n_batch = uint32_t(std::clamp(config.batchTokens, 16, d->context_tokens));
    contextParams.n_ubatch = contextParams.n_batch;
    contextParams.n_seq_max = 1;
    // Each request sets the budget's count before its decode.
    d->threads = config.threads > 0 ? config.threads : ThreadBudget::choose(std::max(1, ThreadBudget::shared().allowedProcessors() - kServiceProcessors), 0, d->threadCap);
    contextParams.n_threads = d->threads;
    contextParams.n_threads_batch = d->threads;
    contextParams.no_perf = true;
    d->context.reset(llama_init_from_model(d->model.get(), contextParams));
    if (!d->context)
        return AiBackendError::make(K::Failed, QStringLiteral("llama.cpp cannot make a context of %1 tokens for %2.")
                                                   .arg(d->context_tokens)
                                                   .arg(d->name));
    qCInfo(lcAiServiceLlama).noquote() << LogEvent(QStringLiteral("model_loaded"))
                                              .add(QStringLiteral("model"), d->name)
                                              .add(QStringLiteral("context"), d->context_tokens)
                                              .add(QStringLiteral("trained_context"), d->trainedContext)
                                              .add(QStringLiteral("threads"), config.threads > 0 ? QString::number(config.threads) : QStringLiteral("budget"));
    return std::unique_ptr<LlamaBackend>(new LlamaBackend(std::move(d)));
}

int LlamaBackend::contextTokens() const
{
    return d->context_tokens;
}

int LlamaBackend::trainedContextTokens() const
{
    return d->trainedContext;
}

QString LlamaBackend::modelName() const
{
    return d->name;
}

QByteArray LlamaBackend::formatPrompt(const QList<AiChatMessage> &messages) const
{
    std::vector<QByteArray> roles;
    std::vector<QByteArray> contents;
    roles.reserve(size_t(messages.size()));
    contents.reserve(size_t(messages.size()));
    std::vector<llama_chat_message> chat;
    for (const AiChatMessage &message : messages) {
        roles.push_back(AiChatMessage::roleName(message.role).toUtf8());
        contents.push_back(message.content.toUtf8());
        chat.push_back({roles.back().constData(), contents.back().constData()});
    }
    const int needed = llama_chat_apply_template(d->chatTemplate.c_str(), chat.data(), chat.size(), true, nullptr, 0);
    if (needed < 0)
        return {};
    QByteArray out(needed + 1, Qt::Uninitialized);
    llama_chat_apply_template(d->chatTemplate.c_str(), chat.data(), chat.size(), true, out.data(), int(out.size()));
    out.truncate(needed);
    return out;
}

int LlamaBackend::lastAnswerTokens() const
{
    return d->lastAnswerTokens;
}

int LlamaBackend::lastThreads() const
{
    return int(llama_n_threads(d->context.get()));
}

AiResult<std::string> LlamaBackend::grammarFor(const AiSchema &schema)
{
    // Parsed in order: the converter lays the properties out as the schema's text has them.
    try {
        return json_schema_to_grammar(nlohmann::ordered_json::parse(schema.text().constData()));
    } catch (const std::exception &e) {
        return AiBackendError::make(
            AiBackendError::Kind::Failed,
            QStringLiteral("The schema cannot become a grammar: %1").arg(QString::fromUtf8(e.what())));
    }
}

int LlamaBackend::countTokens(const QList<AiChatMessage> &messages) const
{
    return int(d->tokenize(formatPrompt(messages)).size());
}

AiResult<QString> LlamaBackend::generate(const AiGeneration &generation, const AiTextSink &onText,
                                         const CancellationToken &cancel)
{
    using K = AiBackendError::Kind;
    if (cancel.isCancelled())
        return AiBackendError::cancelled();
    const std::vector<llama_token> prompt = d->tokenize(formatPrompt(generation.messages));
    if (prompt.empty())
        return AiBackendError::make(K::Failed, QStringLiteral("The chat template gave no prompt."));
    if (int(prompt.size()) >= d->context_tokens) {
        return AiBackendError::make(K::ContextOverflow, QStringLiteral("The prompt has %1 tokens; the context holds %2.")
                                                            .arg(prompt.size())
                                                            .arg(d->context_tokens));
    }

    SamplerPtr grammar;
    if (generation.jsonSchema) {
        const auto gbnf = grammarFor(*generation.jsonSchema);
        if (!gbnf)
            return gbnf.error();
        grammar.reset(llama_sampler_init_grammar(d->vocab, gbnf->c_str(), "root"));
        if (!grammar)
            return AiBackendError::make(K::Failed, QStringLiteral("llama.cpp refused the schema’s grammar."));
    }
    llama_sampler_chain_params chainParams = llama_sampler_chain_default_params();
    chainParams.no_perf = true;
    SamplerPtr chain(llama_sampler_chain_init(chainParams));
    if (generation.temperature <= 0.0) {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_greedy());
    } else {
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_k(40));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_top_p(0.95f, 1));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_min_p(0.05f, 1));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_temp(float(generation.temperature)));
        llama_sampler_chain_add(chain.get(), llama_sampler_init_dist(d->config.seed ? *d->config.seed : d->seeds()));
    }

    llama_context *ctx = d->context.get();
    llama_memory_clear(llama_get_memory(ctx), true);
    llama_set_abort_callback(ctx, abortRequested, const_cast<std::atomic<bool> *>(cancel.flag()));
    struct AbortReset {
        llama_context *ctx;
        ~AbortReset() { llama_set_abort_callback(ctx, nullptr, nullptr); }
    } abortReset{ctx};
    // The next request's window starts where this one's work ends, however it ends.
    struct BudgetMark {
        ThreadBudget *budget;
        ~BudgetMark()
        {
            if (budget)
                budget->mark();
        }
    } budgetMark{d->budget};

    const int batch = int(llama_n_batch(ctx));
    for (size_t at = 0; at < prompt.size(); at += size_t(batch)) {
        d->chooseThreads(at == 0);
        const int n = int(std::min<size_t>(size_t(batch), prompt.size() - at));
        const int32_t result = llama_decode(ctx, llama_batch_get_one(const_cast<llama_token *>(prompt.data() + at), n));
        if (cancel.isCancelled())
            return AiBackendError::cancelled();
        if (result != 0)
            return AiBackendError::make(K::Failed, QStringLiteral("llama.cpp could not read the prompt (%1).").arg(result));
    }

    const int vocabSize = llama_vocab_n_tokens(d->vocab);
    std::vector<llama_token_data> candidates(static_cast<size_t>(vocabSize));
    const auto fill = [&](const float *logits) {
        for (int t = 0; t < vocabSize; ++t)
            candidates[size_t(t)] = llama_token_data{t, logits[t], 0.0f};
        return llama_token_data_array{candidates.data(), candidates.size(), -1, false};
    };

    const int limit = std::min(generation.maxTokens, d->context_tokens - int(prompt.size()));
    d->lastAnswerTokens = 0;
    QByteArray text;
    qsizetype emitted = 0;
    bool ended = false;
    for (int produced = 0; produced < limit; ++produced) {
        if (cancel.isCancelled())
            return AiBackendError::cancelled();
        if (produced > 0 && produced % kTokensPerThreadCheck == 0)
            d->chooseThreads(false);
        const float *logits = llama_get_logits_ith(ctx, -1);
        // The grammar is asked about the sampled token only; most tokens fit, and checking the
        // whole vocabulary each step would cost more than the decode. A token it refuses is
        // sampled again from the tokens it allows.
        llama_token_data_array array = fill(logits);
        llama_sampler_apply(chain.get(), &array);
        llama_token token = array.data[array.selected].id;
        if (grammar) {
            llama_token_data single{token, 1.0f, 0.0f};
            llama_token_data_array one{&single, 1, -1, false};
            llama_sampler_apply(grammar.get(), &one);
            if (std::isinf(single.logit)) {
                array = fill(logits);
                llama_sampler_apply(grammar.get(), &array);
                llama_sampler_apply(chain.get(), &array);
                token = array.data[array.selected].id;
            }
            llama_sampler_accept(grammar.get(), token);
        }
        llama_sampler_accept(chain.get(), token);
        ++d->lastAnswerTokens;
        if (llama_vocab_is_eog(d->vocab, token)) {
            ended = true;
            break;
        }
        text += d->piece(token);
        const qsizetype whole = wholeCharacters(text);
        if (whole > emitted && onText) {
            onText(QString::fromUtf8(text.constData() + emitted, whole - emitted));
            emitted = whole;
        }
        const int32_t result = llama_decode(ctx, llama_batch_get_one(&token, 1));
        if (cancel.isCancelled())
            return AiBackendError::cancelled();
        if (result != 0)
            return AiBackendError::make(K::Failed, QStringLiteral("llama.cpp stopped decoding (%1).").arg(result));
    }
    if (emitted < text.size() && onText)
        onText(QString::fromUtf8(text.constData() + emitted, text.size() - emitted));
    if (generation.jsonSchema && !ended) {
        return AiBackendError::make(K::InvalidAnswer, QStringLiteral("The answer reached its limit of %1 tokens before its JSON was complete.")
                                                          .arg(limit));
    }
    return QString::fromUtf8(text);
}

} // namespace qh
