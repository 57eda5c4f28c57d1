#pragma once

#include "meetings/capture/CaptureTypes.h"

#include <QtGlobal>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AudioRecorder;

// The microphone track: a dictation recorder of its own in stream mode, writing every captured
// block into the ring (no file). The device is asked for at every start, so a restart moves to
// the default microphone when the chosen one has gone.
//
// Threads: start()/stop() on the recorder's setup queue.
class MicrophoneStreamSource final : public MeetingAudioSource {
public:
    using DeviceProvider = std::function<std::optional<uint32_t>()>;

    MicrophoneStreamSource(std::shared_ptr<AudioRecorder> recorder, DeviceProvider device);
    ~MicrophoneStreamSource() override;
    Q_DISABLE_COPY_MOVE(MicrophoneStreamSource)

    Status start(CaptureRing &ring) override;
    void stop() override;

    uint32_t currentDeviceID() const { return m_currentDeviceID; }

private:
    std::shared_ptr<AudioRecorder> m_recorder;
    DeviceProvider m_device;
    uint32_t m_currentDeviceID = 0;
};

} // namespace qh
