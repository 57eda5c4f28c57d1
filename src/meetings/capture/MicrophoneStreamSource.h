#pragma once

#include "audio/AudioInputDevice.h"
#include "meetings/capture/CaptureTypes.h"

#include <QList>
#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AudioRecorder;

// The microphone track: a dictation recorder of its own in stream mode, writing every captured
// block into the ring (no file). The device is asked for at every start, so a restart moves to
// the default microphone when the chosen one has gone; told that the devices changed, the source
// lets the recorder move it back to the chosen one as soon as it returns.
//
// Threads: start()/stop()/prefersAnotherDevice() on the recorder's setup queue; the notifier
// from any thread.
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
    // default microphone, else the first one, else none: never a monitor of an output. `chosen`
    // is followed by the UID it has in the first answer that lists it, so a microphone plugged
    // back in, listed anew under another ID, is still the chosen one.
    static DeviceProvider preferring(uint32_t chosen, std::function<AudioInputHardwareSnapshot()> hardware);

    Status start(CaptureRing &ring) override;
    void stop() override;
    bool takeDevicesChanged() override;
    bool prefersAnotherDevice() override;

    // What tells the source that the devices changed: safe from any thread, and after the
    // source has gone.
    std::function<void()> devicesChangedNotifier() const;
    // Keeps `watch` (whatever calls the notifier) for as long as the source lives.
    void keepWatching(std::shared_ptr<void> watch);

    uint32_t currentDeviceID() const { return m_currentDeviceID; }

private:
    std::shared_ptr<AudioRecorder> m_recorder;
    DeviceProvider m_device;
    uint32_t m_currentDeviceID = 0;
    std::shared_ptr<std::atomic<bool>> m_devicesChanged = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<void> m_watch;
};

} // namespace qh
