/*
 * Answers whether a recording holds speech by running whisper.cpp's voice-activity detection and
 * checking for at least one segment. The public methods queue their work on one serial executor,
 * which alone touches the context, so loading, detecting and freeing never overlap and need no
 * lock. The model is loaded by the first job that needs it, whether loadContext() or a detection.
 * Failures come back as an empty optional, distinct from "no speech".
 */
#include "speech/VoiceActivityGate.h"

#include "speech/FreedMemory.h"
#include "speech/SpeechLogging.h"

#include "core/AppResources.h"
#include "core/SerialExecutor.h"

#include "whisper.h"

#include <qcoro/qcorofuture.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace qh {

struct WhisperVoiceActivityGate::Private {
    explicit Private(std::optional<QString> path) : modelPath(std::move(path)), executor(QStringLiteral(".voiceActivityGate")) {}

    const std::optional<QString> modelPath;
    // Touched only on `executor`.
    whisper_vad_context *context = nullptr;
    // Set only by a failed load, not by free(). After a release the context is null but this stays
    // false, so the next job loads the model again; after a failure later jobs return at once
    // without another log line.
    bool didFailToLoad = false;
    SerialExecutor executor;

    whisper_vad_context *load()
    {
        if (context)
            return context;
        if (didFailToLoad)
            return nullptr;
        if (!modelPath) {
            didFailToLoad = true;
            qCCritical(lcSpeech, "Voice activity model is missing from the app bundle");
            return nullptr;
        }
        whisper_vad_context_params params = whisper_vad_default_context_params();
        // The Silero model is tiny: ggml's extra workers only spin-wait (about 20 times slower).
        params.n_threads = 1;
        params.use_gpu = false;
        // An exception is treated like a null result, so it ends as a failed load and does not
        // leave the job.
        try {
            context = whisper_vad_init_from_file_with_params(QFile::encodeName(*modelPath).constData(), params);
        } catch (...) {
            context = nullptr;
        }
        if (!context) {
            didFailToLoad = true;
            qCCritical(lcSpeech, "Voice activity model could not be loaded");
        }
        return context;
    }

    void free()
    {
        // Releasing twice, or before any load, does nothing.
        if (context) {
            whisper_vad_free(context);
            returnFreedMemory();
        }
        context = nullptr;
    }

    std::optional<bool> detect(const std::vector<float> &samples)
    {
        // The load comes before the test for empty input, so a gate without a model answers none
        // even for an empty recording, while a working one answers false.
        whisper_vad_context *ctx = load();
        if (!ctx)
            return std::nullopt;
        if (samples.empty())
            return false;
        whisper_vad_segments *segments = nullptr;
        try {
            segments = whisper_vad_segments_from_samples(ctx, whisper_vad_default_params(), samples.data(),
                                                         static_cast<int>(samples.size()));
        } catch (...) {
            segments = nullptr;
        }
        if (!segments) {
            qCCritical(lcSpeech, "Voice activity detection failed; transcribing without the gate");
            return std::nullopt;
        }
        const int count = whisper_vad_segments_n_segments(segments);
        // Only the count is needed, and it must be read before the segments are freed here.
        whisper_vad_free_segments(segments);
        return count > 0;
    }
};

WhisperVoiceActivityGate::WhisperVoiceActivityGate(std::optional<QString> modelPath)
    : d(std::make_unique<Private>(std::move(modelPath)))
{
}

WhisperVoiceActivityGate::~WhisperVoiceActivityGate()
{
    // The free is queued before the shutdown so that it runs on the executor, behind the
    // detections already waiting. The jobs hold a plain pointer to the private data, which is
    // destroyed only after this body ends.
    Private *p = d.get();
    d->executor.post([p] { p->free(); });
    d->executor.shutdown();
}

void WhisperVoiceActivityGate::waitForIdle()
{
    d->executor.waitForIdle();
}

QCoro::Task<void> WhisperVoiceActivityGate::releaseModel()
{
    Private *p = d.get();
    QFuture<void> done = d->executor.submit([p] { p->free(); });
    co_await done;
}

std::unique_ptr<WhisperVoiceActivityGate> WhisperVoiceActivityGate::fromResources()
{
    return std::make_unique<WhisperVoiceActivityGate>(bundledResourcePath(QStringLiteral("models/ggml-silero-v6.2.0.bin")));
}

QCoro::Task<bool> WhisperVoiceActivityGate::loadContext()
{
    Private *p = d.get();
    QFuture<bool> done = d->executor.submit([p] { return p->load() != nullptr; });
    co_return co_await done;
}

QCoro::Task<std::optional<bool>> WhisperVoiceActivityGate::containsSpeech(SampleBuffer samples)
{
    Private *p = d.get();
    // Without a buffer there is nothing to dereference in the job, so the answer is none and no
    // model is loaded.
    if (!samples)
        co_return std::nullopt;
    // The job captures its own copy of the buffer handle, so it does not depend on the coroutine's
    // parameter.
    QFuture<std::optional<bool>> done = d->executor.submit([p, samples] { return p->detect(*samples); });
    co_return co_await done;
}

} // namespace qh
