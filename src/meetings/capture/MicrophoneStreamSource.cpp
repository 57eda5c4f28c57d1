#include "meetings/capture/MicrophoneStreamSource.h"

#include "audio/AudioRecorder.h"
#include "meetings/capture/CaptureRing.h"

namespace qh {

MicrophoneStreamSource::MicrophoneStreamSource(std::shared_ptr<AudioRecorder> recorder, DeviceProvider device)
    : m_recorder(std::move(recorder))
    , m_device(std::move(device))
{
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
