#pragma once

#include <cstdint>

namespace qh {

// Where the recorder's capture callback hands blocks in stream mode and for the live tap.
// Implemented by the meeting capture ring and the instant-dictation tap. writeBlock() runs on
// the real-time capture thread: it must not block, allocate or fail (a full ring drops and counts).
class CaptureBlockSink {
public:
    virtual ~CaptureBlockSink() = default;
    virtual void writeBlock(const float *interleaved, uint32_t frameCount, uint32_t channelCount,
                            uint64_t hostTime, double sampleTime, double sampleRate) noexcept = 0;
};

// The hand-over point to instant dictation: a ring written after each block that reached the
// dictation file, and a one-shot notice that capture has ended.
class LiveAudioTap {
public:
    virtual ~LiveAudioTap() = default;
    virtual CaptureBlockSink &ring() = 0;
    // Called once by the recorder's stop, after capture has ended; later calls do nothing.
    virtual void markStopped() = 0;
};

} // namespace qh
