/*
 * Drives the qh::AudioRecorder base class without a sound server: the test sets the format and the
 * errors, then pushes samples or failures in by hand. The open flag stands for the stream, set by
 * openStream and cleared by closeStream.
 */
#pragma once

#include "audio/AudioRecorder.h"

#include <atomic>
#include <vector>

// A recorder back end that delivers blocks only when the test says so.
class FakeRecorder final : public qh::AudioRecorder {
public:
    std::optional<qh::AudioRecorderError> openError;
    // Fails the stream's start, after the recording file has been opened.
    std::optional<qh::AudioRecorderError> startError;
    double rate = 16000;
    uint32_t channels = 1;
    uint32_t slice = 4096;
    std::atomic<bool> open{false};
    std::atomic<int> starts{0};

    // Stops here, while closeStream and hasStream still dispatch to this class; from the base
    // destructor they no longer would.
    ~FakeRecorder() override { (void)stopRecording(); }

    int32_t deliver(const std::vector<float> &interleaved)
    {
        // Counts frames, not samples: 8 interleaved values on 2 channels are 4 frames.
        return processBlock(interleaved.data(), uint32_t(interleaved.size() / channels), 0, 0);
    }
    int32_t deliverOversized(uint32_t frames) { return reportOversizedBlock(frames); }
    int32_t failRender(int32_t status) { return reportRenderFailure(status); }

protected:
    qh::Result<StreamFormat, qh::AudioRecorderError> openStream(uint32_t) override
    {
        // Counts attempts, so an open refused with openError is included.
        ++starts;
        if (openError)
            return *openError;
        open = true;
        return StreamFormat{rate, channels, slice};
    }
    qh::Status startStream() override
    {
        if (startError)
            return startError->toError();
        return {};
    }
    void closeStream() override { open = false; }
    bool hasStream() const override { return open; }
};
