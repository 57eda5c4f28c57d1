#pragma once

#include "core/Result.h"

#include <QtGlobal>

#include <memory>

namespace qh {

// One stretch of playback on the machine's sound output: one channel of float samples at a fixed
// rate. The playing thread writes and drains; any thread asks what was heard or interrupts.
class MeetingAudioOutputStream {
public:
    virtual ~MeetingAudioOutputStream() = default;

    // Queues all of `samples`, waiting for room. False once interrupted or when the stream failed.
    virtual bool write(const float *samples, qint64 count) = 0;
    // Waits until everything written has played. False once interrupted or when the stream failed.
    virtual bool drain() = 0;
    // Makes every wait end at once and every later write() and drain() fail.
    virtual void interrupt() = 0;
    // Frames of this stream heard so far (the output's own latency taken off).
    virtual qint64 playedFrames() const = 0;
    // The platform's code of the failure that ended the stream; 0 when none did.
    virtual long failureCode() const = 0;
};

// The machine's sound output for the meeting player (the Linux one is a PulseAudio client).
// Main thread.
class MeetingAudioOutput {
public:
    virtual ~MeetingAudioOutput() = default;

    // Makes the output ready to play; the platform's error code when it cannot be.
    virtual Result<bool, long> start() = 0;
    virtual void stop() = 0;
    // After start(): a new stream, returned without waiting for the server.
    virtual Result<std::unique_ptr<MeetingAudioOutputStream>, long> openStream(int sampleRate) = 0;
};

} // namespace qh
