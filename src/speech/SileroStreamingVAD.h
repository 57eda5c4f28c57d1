#pragma once

#include "audio/StreamingVAD.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace qh {

// The Silero speech model through whisper.cpp's voice-activity API, called once per batch of
// frames; the model's state carries across calls so the stream is one utterance.
class SileroStreamingVAD final : public StreamingVAD {
public:
    static constexpr float kFloorDBFS = -100.0f;
    // None when the model cannot be loaded.
    static std::unique_ptr<SileroStreamingVAD> create(const QString &modelPath, int threadCount, int64_t framesPerBatch);
    ~SileroStreamingVAD() override;

    std::vector<VADFrame> analyze(const float *samples, size_t count) override;
    using StreamingVAD::analyze;
    std::vector<VADFrame> finish() override;

private:
    SileroStreamingVAD();
    void analyzeFront(size_t count, std::vector<VADFrame> &out);
    struct Private;
    std::unique_ptr<Private> d;
};

// The model file's name among the application's resources.
inline constexpr const char *kSileroModelFileName = "ggml-silero-v6.2.0.bin";

// Silero when the model loads, else the energy detector. Meetings use 16 frames per batch,
// dictation 4.
std::unique_ptr<StreamingVAD> makeStreamingVAD(const QString &modelPath, int64_t framesPerBatch);

} // namespace qh
