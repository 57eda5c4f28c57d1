#pragma once

#include "core/Result.h"
#include "meetings/playback/MeetingAudioOutput.h"

#include <functional>
#include <memory>

namespace qh {

class MeetingPlaybackEngine;
class PulseConnection;

// The meeting player's sound output on PulseAudio: every played stretch is a playback stream of
// one float channel on the default sink, with a short buffer so that a speed change is heard
// soon. What was heard comes from the stream's timing (the sink's latency taken off), so the
// player's position follows the speakers. The writing thread waits for room on the main loop;
// the stream's callbacks only wake it.
class PulsePlaybackOutput final : public MeetingAudioOutput {
public:
    static constexpr int kBufferMilliseconds = 150;
    using Connect = std::function<Result<std::shared_ptr<PulseConnection>>()>;

    // `connect` is asked for a connection when there is none or the one before went away.
    explicit PulsePlaybackOutput(Connect connect);
    ~PulsePlaybackOutput() override;
    Q_DISABLE_COPY_MOVE(PulsePlaybackOutput)

    Result<bool, long> start() override;
    void stop() override;
    Result<std::unique_ptr<MeetingAudioOutputStream>, long> openStream(int sampleRate) override;

private:
    Connect m_connect;
    std::shared_ptr<PulseConnection> m_connection;
};

// The meeting player's engine on this machine: FFmpeg decoding, atempo and a PulseAudio stream.
std::unique_ptr<MeetingPlaybackEngine> makeMeetingPlaybackEngine(PulsePlaybackOutput::Connect connect);

} // namespace qh
