/*
 * Runs whisper.cpp's voice-activity model over audio arriving in pieces of any size and returns
 * one numbered frame per fixed block of samples. analyze() queues samples and processes full
 * batches; finish() flushes the rest at the end of the stream. Both go through analyzeFront(),
 * which consumes the front of the queue. makeStreamingVAD() falls back to an energy-based detector
 * when the model cannot be created.
 */
#include "speech/SileroStreamingVAD.h"

#include "audio/AudioLogging.h"
#include "core/Logging.h"

#include <whisper.h>

#include <QFile>

namespace qh {

struct SileroStreamingVAD::Private {
    int64_t framesPerBatch = 1;
    // Owned here and freed by the destructor; null until create() has loaded the model.
    whisper_vad_context *context = nullptr;
    std::vector<float> pending;
    int64_t nextFrameIndex = 0;
};

SileroStreamingVAD::SileroStreamingVAD()
    : d(std::make_unique<Private>())
{
}

SileroStreamingVAD::~SileroStreamingVAD()
{
    if (d->context)
        whisper_vad_free(d->context);
}

std::unique_ptr<SileroStreamingVAD> SileroStreamingVAD::create(const QString &modelPath, int threadCount, int64_t framesPerBatch)
{
    if (!QFile::exists(modelPath))
        return nullptr;
    whisper_vad_context_params params = whisper_vad_default_context_params();
    params.n_threads = threadCount;
    params.use_gpu = false;
    whisper_vad_context *context = whisper_vad_init_from_file_with_params(QFile::encodeName(modelPath).constData(), params);
    if (!context) {
        qCWarning(lcAudio).noquote() << LogEvent("silero_vad_load_failed");
        return nullptr;
    }
    // A fresh stream starts from a clean recurrent state.
    whisper_vad_reset_state(context);
    std::unique_ptr<SileroStreamingVAD> vad(new SileroStreamingVAD);
    vad->d->context = context;
    // At least one frame: a batch of zero samples would keep the loop in analyze() running
    // forever.
    vad->d->framesPerBatch = std::max<int64_t>(framesPerBatch, 1);
    return vad;
}

// `count` must be a whole number of frames and no more than is pending, because all of it is
// erased while only whole frames are reported.
void SileroStreamingVAD::analyzeFront(size_t count, std::vector<VADFrame> &out)
{
    const float *samples = d->pending.data();
    // The variant without reset carries the model's recurrent state from one batch to the next, so
    // batch borders do not restart detection.
    const bool ok = whisper_vad_detect_speech_no_reset(d->context, samples, int(count));
    const int probabilityCount = ok ? whisper_vad_n_probs(d->context) : 0;
    const float *probabilities = ok ? whisper_vad_probs(d->context) : nullptr;
    const size_t frames = count / kFrameSamples;
    for (size_t i = 0; i < frames; ++i) {
        // If detection fails or yields too few probabilities, the frame is still emitted with 0,
        // which keeps the frame numbers in step with the audio.
        const float probability = (probabilities && int64_t(i) < probabilityCount) ? probabilities[i] : 0.0f;
        out.push_back(VADFrame{d->nextFrameIndex++, probability,
                               frameLevelDBFS(samples + i * kFrameSamples, kFrameSamples, kFloorDBFS)});
    }
    d->pending.erase(d->pending.begin(), d->pending.begin() + std::ptrdiff_t(count));
}

std::vector<VADFrame> SileroStreamingVAD::analyze(const float *samples, size_t count)
{
    std::vector<VADFrame> frames;
    d->pending.insert(d->pending.end(), samples, samples + count);
    const size_t batch = kFrameSamples * size_t(d->framesPerBatch);
    while (d->pending.size() >= batch)
        analyzeFront(batch, frames);
    return frames;
}

std::vector<VADFrame> SileroStreamingVAD::finish()
{
    std::vector<VADFrame> frames;
    // With four frames per batch and five and a half queued, analyze() returns four. Here one
    // whole frame follows, then the remaining half filled up with zeros.
    const size_t whole = d->pending.size() / kFrameSamples * kFrameSamples;
    if (whole > 0)
        analyzeFront(whole, frames);
    if (!d->pending.empty()) {
        d->pending.resize(kFrameSamples, 0.0f);
        analyzeFront(kFrameSamples, frames);
    }
    return frames;
}

std::unique_ptr<StreamingVAD> makeStreamingVAD(const QString &modelPath, int64_t framesPerBatch)
{
    if (auto silero = SileroStreamingVAD::create(modelPath, 1, framesPerBatch))
        return silero;
    return std::make_unique<EnergyStreamingVAD>();
}

} // namespace qh
