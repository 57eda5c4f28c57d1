#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace qh {

// One 512-sample (32 ms at 16 kHz) frame of a voice-activity stream.
struct VADFrame {
    int64_t index = 0;
    float probability = 0;
    float levelDBFS = 0;
    bool operator==(const VADFrame &) const = default;
};

// A streaming voice-activity detector for one 16 kHz mono stream, fed in pieces of any length.
// One owner at a time; no locks.
class StreamingVAD {
public:
    static constexpr size_t kFrameSamples = 512;
    virtual ~StreamingVAD() = default;
    // The frames that became complete, in order.
    virtual std::vector<VADFrame> analyze(const float *samples, size_t count) = 0;
    std::vector<VADFrame> analyze(const std::vector<float> &samples) { return analyze(samples.data(), samples.size()); }
    // The frames for whatever is still held, the last padded with zeros.
    virtual std::vector<VADFrame> finish() = 0;
};

// Speech when a frame's level is above -45 dBFS; needs no model.
class EnergyStreamingVAD final : public StreamingVAD {
public:
    static constexpr float kThresholdDBFS = -45.0f;
    static constexpr float kFloorDBFS = -127.0f;
    std::vector<VADFrame> analyze(const float *samples, size_t count) override;
    using StreamingVAD::analyze;
    std::vector<VADFrame> finish() override;

private:
    VADFrame frameFrom(const float *samples);
    std::vector<float> m_pending;
    int64_t m_nextFrameIndex = 0;
};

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

// Level of `count` samples in dBFS, never below `floor`.
float frameLevelDBFS(const float *samples, size_t count, float floor);

} // namespace qh
