#pragma once

#include "speech/LocalTranscriptionError.h"
#include "speech/WhisperTypes.h"

#include "core/Result.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// Names the language to decode in from the probabilities detected in the same audio (none when
// detection failed). Called once per run, on the context's worker.
using WhisperLanguageChooser = std::function<QString(const std::optional<LanguageProbabilities> &)>;

// How the transcription service, the chunked transcriber and the meeting transcription hold
// a loaded Whisper model. All operations are serialised on the context's own worker; the
// coroutines resume on the caller's thread.
class WhisperContextServing {
public:
    virtual ~WhisperContextServing() = default;

    // Never fails: failures are in the run's status. `options` replaces the context's own
    // options for this run only.
    virtual QCoro::Task<WhisperRun> run(SampleBuffer samples, std::optional<QString> language,
                                        std::optional<WhisperDecodingOptions> options,
                                        WhisperAbortFlagPtr abortFlag) = 0;
    // Probabilities over every language whisper.cpp knows; none without a model or on failure.
    virtual QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer samples) = 0;
    // detectLanguage, then run in the language `choose` names for those probabilities: the same
    // result. `expected` is the language `choose` most likely names; a context may decode in it
    // first and so detect from the encoder pass the decoding needs anyway (a wrong guess costs
    // what the two calls cost). This default makes the two calls.
    virtual QCoro::Task<WhisperRun> detectAndRun(SampleBuffer samples, QString expected, WhisperLanguageChooser choose,
                                                 std::optional<WhisperDecodingOptions> options,
                                                 WhisperAbortFlagPtr abortFlag);
    // Frees the model now, after the runs already queued; later runs fail.
    virtual QCoro::Task<void> releaseModel() = 0;
    // Blocks until the work queued so far has run: at the end of the process, whisper.cpp's
    // threads must not outlive the library's globals.
    virtual void waitForIdle() {}
    // Runs the context makes at once (1 or 2), each on its share of the thread budget; a
    // context that cannot answers 1 whatever it is asked.
    virtual void setConcurrentRuns(int) {}
    virtual int concurrentRuns() const { return 1; }
    virtual int maxConcurrentRuns() const { return 1; }
};

// One whisper.cpp context from one ggml model file. Thread and ownership: the handle lives on
// the context's own SerialExecutor and is made and freed only there, so a free never overlaps
// a run; the destructor frees it after the queued work has finished. Asked for two runs at a
// time, it makes a second whisper.cpp state over the same weights, with a SerialExecutor of its
// own, and a run goes to the one with less waiting (one with a voice-activity model always to
// the first: whisper.cpp runs that model only in the context's own state).
class WhisperContext final : public WhisperContextServing {
public:
    explicit WhisperContext(const WhisperDecodingOptions &decodingOptions);
    ~WhisperContext() override;
    WhisperContext(const WhisperContext &) = delete;
    WhisperContext &operator=(const WhisperContext &) = delete;

    const WhisperDecodingOptions &decodingOptions() const;
    bool hasModel() const;

    // Loads the model once, right after creation. Fails with ModelLoadFailed.
    QCoro::Task<Result<void, LocalTranscriptionError>> load(QString modelPath);

    QCoro::Task<WhisperRun> run(SampleBuffer samples, std::optional<QString> language,
                                std::optional<WhisperDecodingOptions> options,
                                WhisperAbortFlagPtr abortFlag) override;
    QCoro::Task<std::optional<LanguageProbabilities>> detectLanguage(SampleBuffer samples) override;
    // One encoder pass for both when `expected` is chosen and the model is multilingual without
    // a voice-activity model (which would decode other samples than it detects from).
    QCoro::Task<WhisperRun> detectAndRun(SampleBuffer samples, QString expected, WhisperLanguageChooser choose,
                                         std::optional<WhisperDecodingOptions> options,
                                         WhisperAbortFlagPtr abortFlag) override;
    QCoro::Task<void> releaseModel() override;
    void waitForIdle() override;
    void setConcurrentRuns(int runs) override;
    int concurrentRuns() const override;
    int maxConcurrentRuns() const override { return 2; }

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh
