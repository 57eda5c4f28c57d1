#pragma once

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

// Level of `count` samples in dBFS, never below `floor`.
float frameLevelDBFS(const float *samples, size_t count, float floor);

} // namespace qh
