/*
 * Feeds a capture ring from a recorder whose device is looked up again at each start. The provider
 * made by preferring() supplies the ID, start() remembers it once recording has begun, and
 * prefersAnotherDevice() asks the provider again and compares. Device changes arrive separately
 * through a shared atomic flag, which the notifier sets and takeDevicesChanged() clears.
 */
#include "meetings/capture/MicrophoneStreamSource.h"

#include "audio/AudioRecorder.h"
#include "audio/CaptureRing.h"

#include <algorithm>

namespace qh {

MicrophoneStreamSource::MicrophoneStreamSource(std::shared_ptr<AudioRecorder> recorder, DeviceProvider device)
    : m_recorder(std::move(recorder))
    , m_device(std::move(device))
{
}

uint32_t MicrophoneStreamSource::meetingDevice(const QList<uint32_t> &holderDevices, std::optional<uint32_t> dictationDevice)
{
    // Zero IDs are skipped: holders {0, 7} give 7 whatever the dictation device is, and {0} with
    // dictation device 3 gives 3.
    for (const uint32_t id : holderDevices) {
        if (id != 0)
            return id;
    }
    return dictationDevice.value_or(0);
}

MicrophoneStreamSource::DeviceProvider MicrophoneStreamSource::preferring(uint32_t chosen,
                                                                          std::function<AudioInputHardwareSnapshot()> hardware)
{
    // Shared, so that copies of the returned function remember the same UID. If ID 42 was first
    // listed with some UID and the same UID later appears under ID 57, the lookup returns 57.
    auto chosenUID = std::make_shared<QString>();
    return [chosen, chosenUID, hardware = std::move(hardware)]() -> std::optional<uint32_t> {
        if (!hardware)
            return std::nullopt;
        const AudioInputHardwareSnapshot now = hardware();
        const QList<AudioInputDevice> &devices = now.availableDevices;
        if (chosenUID->isEmpty() && chosen != 0) {
            const auto it = std::find_if(devices.begin(), devices.end(), [chosen](const AudioInputDevice &d) { return d.id == chosen; });
            if (it != devices.end())
                *chosenUID = it->uid;
        }
        const auto byUID = std::find_if(devices.begin(), devices.end(), [&](const AudioInputDevice &d) {
            return !chosenUID->isEmpty() && d.uid == *chosenUID;
        });
        if (byUID != devices.end())
            return byUID->id;
        // The default counts only if it is also in the list of available devices; otherwise the
        // first listed one is taken.
        const auto byDefault = std::find_if(devices.begin(), devices.end(), [&](const AudioInputDevice &d) {
            return now.defaultInputDeviceID && d.id == *now.defaultInputDeviceID;
        });
        if (byDefault != devices.end())
            return byDefault->id;
        if (!devices.isEmpty())
            return devices.first().id;
        return std::nullopt;
    };
}

MicrophoneStreamSource::~MicrophoneStreamSource()
{
    stop();
}

Status MicrophoneStreamSource::start(CaptureRing &ring)
{
    const std::optional<uint32_t> id = m_device ? m_device() : std::nullopt;
    if (!id || *id == 0)
        return MeetingCaptureError{MeetingCaptureError::Kind::NoInputDevice, 0}.toError();
    if (Status started = m_recorder->startRecording(*id, std::nullopt, &ring); !started)
        return started;
    // Set only after a successful start, because prefersAnotherDevice() measures against it;
    // stop() puts it back to 0.
    m_currentDeviceID = *id;
    return {};
}

void MicrophoneStreamSource::stop()
{
    if (m_recorder)
        (void)m_recorder->stopRecording();
    m_currentDeviceID = 0;
}

bool MicrophoneStreamSource::takeDevicesChanged()
{
    // Reading and clearing are one step, so a notice that arrives just afterwards is kept for the
    // next call. Several notices before a call merge into one.
    return m_devicesChanged->exchange(false, std::memory_order_acq_rel);
}

bool MicrophoneStreamSource::prefersAnotherDevice()
{
    const std::optional<uint32_t> id = m_device ? m_device() : std::nullopt;
    // No device counts as 0, so the answer is false when nothing is recording and nothing is
    // available.
    return id.value_or(0) != m_currentDeviceID;
}

std::function<void()> MicrophoneStreamSource::devicesChangedNotifier() const
{
    return [flag = m_devicesChanged] { flag->store(true, std::memory_order_release); };
}

void MicrophoneStreamSource::keepWatching(std::shared_ptr<void> watch)
{
    // A second call replaces the earlier watch and gives up this source's hold on it.
    m_watch = std::move(watch);
}

} // namespace qh
