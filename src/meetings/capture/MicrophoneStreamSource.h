#pragma once

#include "audio/AudioInputDevice.h"
#include "meetings/capture/CaptureTypes.h"

#include <QList>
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

    // The microphone a meeting records: the first device the call application records from,
    // else the one chosen for dictation; 0 for none.
    static uint32_t meetingDevice(const QList<uint32_t> &holderDevices, std::optional<uint32_t> dictationDevice);
    // Asks `hardware` at every start: `chosen` while it is a microphone there, else the system's
    // default input, else none.
    static DeviceProvider preferring(uint32_t chosen, std::function<AudioInputHardwareSnapshot()> hardware);

    Status start(CaptureRing &ring) override;
    void stop() override;

    uint32_t currentDeviceID() const { return m_currentDeviceID; }

private:
    std::shared_ptr<AudioRecorder> m_recorder;
    DeviceProvider m_device;
    uint32_t m_currentDeviceID = 0;
};

} // namespace qh
