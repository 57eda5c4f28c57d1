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
// events, the track records silence in place of the monitor, as the microphone track is masked
// while the user dictates.
//
// Threads: start()/stop() on the recorder's setup queue (they wait briefly for the server); the
// read callback runs on the PulseAudio thread and only writes the ring.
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
