#pragma once

#include "ai/service/AiModelBackend.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace qh {

class ThreadBudget;

struct LlamaBackendConfig {
    QString modelPath;
    int threads = 0;        // 0: chosen for each request by the thread budget
    // The budget that chooses (the process's when null); tests give one over scripted readings.
    std::shared_ptr<ThreadBudget> threadBudget;
    int contextCap = 0;     // at most this many tokens of context; 0: the model's own window
    int batchTokens = 512;  // prompt tokens decoded at once
    // The sampler's seed; unset, a new one each run. Tests fix it.
    std::optional<std::uint32_t> seed;
};

// What a GGUF file looks like before llama.cpp loads it: missing, not a GGUF, a header that
// cannot be read, or tensors that run past the end of the file (a download cut short).
// Cheap: reads the header only.
Status checkGgufFile(const QString &path);
AiBackendError::Kind ggufProblemKind(const Status &status);

// The llama.cpp back end: one model and one context over a GGUF instruct model. Answers follow
// the model's own chat template (ChatML when llama.cpp does not know it); a JSON schema becomes
// a grammar (llama.cpp's converter) that constrains sampling, so the answer is JSON of the schema
// or, at the token limit, an InvalidAnswer error. Every call, creation and destruction included,
// happens on the service's model thread, which owns the llama.cpp handles; cancellation also
// stops a prompt in the middle of its decode. llama.cpp's own lines go to
// "quillhaven.ai.service.engine" (warnings and errors shown, the rest at debug).
class LlamaBackend final : public AiModelBackend {
public:
    // Checks the file (see checkGgufFile), loads the model and makes its context.
    // Cancelling `cancel` stops a load under way (a Cancelled error).
    static AiResult<std::unique_ptr<LlamaBackend>> create(const LlamaBackendConfig &config, const CancellationToken &cancel = {});
    ~LlamaBackend() override;
    LlamaBackend(const LlamaBackend &) = delete;
    LlamaBackend &operator=(const LlamaBackend &) = delete;

    int contextTokens() const override;
    QString modelName() const override;
    int countTokens(const QList<AiChatMessage> &messages) const override;
    bool tokenCountsAreEstimates() const override { return false; }
    AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText,
                               const CancellationToken &cancel) override;

    // The context window the model was trained with, before the cap.
    int trainedContextTokens() const;
    // The prompt as the chat template lays it out.
    QByteArray formatPrompt(const QList<AiChatMessage> &messages) const;
    // The tokens the last answer took (the benchmark's figures).
    int lastAnswerTokens() const;
    // The threads the last answer's decode ran with last (the budget may change them within one).
    int lastThreads() const;
    // The GBNF grammar sampling follows for a schema (llama.cpp's converter), its properties in
    // the schema's order; a Failed error when the converter refuses the schema.
    static AiResult<std::string> grammarFor(const AiSchema &schema);

private:
    struct Private;
    explicit LlamaBackend(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace qh
