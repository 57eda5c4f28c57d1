#pragma once

#include "ai/contracts/AiCertificateCheck.h"
#include "ai/service/AiModelBackend.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

struct OpenAiBackendConfig {
    QUrl baseUrl;       // the API's root, as "https://host/v1"
    QString model;
    QString apiKey;     // sent as a bearer token when set; never logged
    // Plain http to a host other than this computer, which the user confirmed.
    bool insecureHttpConfirmed = false;
    // https: authorities added to this computer's (a team's CA file), and the certificates the
    // user trusted for this server's origin (SHA-256), which lift an unknown signer only.
    QList<QSslCertificate> authorities;
    QList<QByteArray> trustedCertificates;
    // Told of each certificate refused, on the calling thread, before the request fails.
    std::function<void(const AiCertificateRefusal &)> onCertificateRefused;
    // The context window when the server does not tell (0: 8192).
    int contextTokens = 0;
    bool stream = true;
    std::chrono::milliseconds requestTimeout{std::chrono::seconds(30)};     // model list, probes
    std::chrono::milliseconds firstTokenTimeout{std::chrono::seconds(120)}; // from the request to the first text
    std::chrono::milliseconds idleTimeout{std::chrono::seconds(60)};        // between two pieces of an answer
    // The longest "Retry-After" waited for, once; a longer one is returned as RateLimited.
    std::chrono::milliseconds longestRetryWait{std::chrono::seconds(30)};
};

// What "GET /models" says of one model.
struct OpenAiModelInfo {
    QString id;
    std::optional<int> contextTokens; // "context_length", "max_model_len", "context_window", "meta.n_ctx_train"
    bool operator==(const OpenAiModelInfo &) const = default;
};

// Empty when the URL may be used: https, or http to this computer, or http elsewhere that the
// user confirmed. Otherwise why not.
std::optional<AiBackendError> openAiUrlProblem(const QUrl &baseUrl, bool insecureHttpConfirmed);

// Any OpenAI-compatible chat-completions server (Ollama, llama.cpp's server, LM Studio, vLLM,
// LocalAI, a hosted API). Answers stream ("stream": true) or come whole. A JSON schema goes out
// as "response_format" {"type":"json_schema"}; a server that refuses that field is asked again
// without it (and not offered it again). Either way the answer is checked against the schema, asked
// for once more when it does not fit, and then an InvalidAnswer error. 401 and 403 are
// Unauthorized; 429 waits once for its "Retry-After" (up to longestRetryWait), then is
// RateLimited; no first text in time, or a silence mid-answer, is a Timeout; a stream that ends
// before "[DONE]" or a finish reason is StreamCut. A certificate refused (an unknown signer
// the user did not trust, another name, expired) is UntrustedCertificate, with nothing sent.
// The context window comes from the server where it tells: the model's entry in "GET /models",
// else llama.cpp's "GET /props" (n_ctx), else Ollama's "POST /api/show" (the architecture's
// context_length, or num_ctx); else the config's. Token counts are an estimate (the server's
// tokenizer is not ours to run): a token per three bytes of UTF-8, plus each message's framing,
// which is more than any common tokenizer makes of text, so plans made with it fit. A window
// smaller than said shows in the server's count of a prompt: a refusal that names it, or a count
// short of what the server makes of the prompt's text (its tokenizer's count, or a calibration
// and a sample of the text, each counted once), is a ContextOverflow with the window made what
// the server held. A long prompt goes with its instructions last, where a cut from the start
// cannot reach them.
// Blocking: every call, creation included, runs on the calling thread (the service's model
// thread), which needs no event loop of its own.
class OpenAiBackend final : public AiModelBackend {
public:
    // Checks the URL, lists the models and reads the context window.
    // Cancelling `cancel` ends the probes (a Cancelled error).
    static AiResult<std::unique_ptr<OpenAiBackend>> create(const OpenAiBackendConfig &config, const CancellationToken &cancel = {});
    // "GET /models": what the user may pick from.
    static AiResult<QList<OpenAiModelInfo>> listModels(const OpenAiBackendConfig &config);
    ~OpenAiBackend() override;
    OpenAiBackend(const OpenAiBackend &) = delete;
    OpenAiBackend &operator=(const OpenAiBackend &) = delete;

    int contextTokens() const override;
    QString modelName() const override;
    int countTokens(const QList<AiChatMessage> &messages) const override;
    bool tokenCountsAreEstimates() const override { return true; }
    AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText,
                               const CancellationToken &cancel) override;

    // Whether the server took "response_format" with a JSON schema (true until one refused it).
    bool offersJsonSchema() const;

private:
    struct Private;
    explicit OpenAiBackend(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace qh
