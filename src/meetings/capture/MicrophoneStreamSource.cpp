#include "meetings/capture/MicrophoneStreamSource.h"

#include "audio/AudioRecorder.h"
#include "meetings/capture/CaptureRing.h"

#include <algorithm>

namespace qh {

MicrophoneStreamSource::MicrophoneStreamSource(std::shared_ptr<AudioRecorder> recorder, DeviceProvider device)
    : m_recorder(std::move(recorder))
    , m_device(std::move(device))
{
}

uint32_t MicrophoneStreamSource::meetingDevice(const QList<uint32_t> &holderDevices, std::optional<uint32_t> dictationDevice)
{
    for (const uint32_t id : holderDevices) {
        if (id != 0)
            return id;
    }
    return dictationDevice.value_or(0);
}

MicrophoneStreamSource::DeviceProvider MicrophoneStreamSource::preferring(uint32_t chosen,
                                                                          std::function<AudioInputHardwareSnapshot()> hardware)
{
    return [chosen, hardware = std::move(hardware)]() -> std::optional<uint32_t> {
        if (!hardware)
            return std::nullopt;
        const AudioInputHardwareSnapshot now = hardware();
        const bool present = chosen != 0 && std::any_of(now.availableDevices.begin(), now.availableDevices.end(),
                                                        [chosen](const AudioInputDevice &d) { return d.id == chosen; });
        return present ? std::optional<uint32_t>(chosen) : now.defaultInputDeviceID;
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
    m_currentDeviceID = *id;
    return {};
}

void MicrophoneStreamSource::stop()
{
    if (m_recorder)
        (void)m_recorder->stopRecording();
    m_currentDeviceID = 0;
}

} // namespace qh
