#pragma once

#include "meetings/capture/CaptureTypes.h"

#include <QtGlobal>

#include <memory>
#include <optional>

namespace qh {

class PulseConnection;

// The system track of a meeting: a record stream on the monitor of the default sink, at the
// sink's own rate and channels in 32-bit float (the ring down-mixes, the segment writer
// resamples). When the default sink changes, or its monitor goes away, the stream moves to the
// new default sink's monitor by itself. A monitor cannot leave one process out: while a stream
// of this process plays (a dictation cue, a meeting played back), told by the server's sink-input
// events, the track takes in place of the monitor the other applications' streams on the sink,
// each heard alone on the monitor (PulseAudio and PipeWire's pulse server both can) and mixed in
// step with it, so the other side of a call goes on being recorded. Where the server cannot hear
// one stream alone, the track is silent while our own stream plays.
//
// Threads: start()/stop() on the recorder's setup queue (they wait briefly for the server); the
// read callbacks run on the PulseAudio thread and only write the ring and buffers made with the
// streams.
class PulseSystemAudioSource final : public MeetingAudioSource {
public:
    explicit PulseSystemAudioSource(std::shared_ptr<PulseConnection> connection);
    ~PulseSystemAudioSource() override;
    Q_DISABLE_COPY_MOVE(PulseSystemAudioSource)

    Status start(CaptureRing &ring) override;
    void stop() override;

    // The sink whose monitor is being recorded (empty when stopped), and how often the stream
    // moved to another sink.
    QString currentSinkName() const;
    int sinkSwitches() const;

private:
    struct Private;
    std::shared_ptr<Private> d;
};

} // namespace qh
