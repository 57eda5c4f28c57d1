/*
 * Connects the dictation controller's ports for recording, device choice, muting and microphone
 * checks to the audio services, translating ids, errors and enums into the ports' own types on the
 * way. Apart from the live tap held between a start and a stop, the adapters keep no copy of audio
 * state: a query asks the service behind it at the moment of the call. The coroutines wait for the
 * service's own task and then pass its outcome on.
 */
#include "dictation/adapters/AudioAdapters.h"

#include "audio/AudioInputDevice.h"
#include "audio/AudioInputManager.h"
#include "audio/CaptureSinks.h"
#include "audio/DictationAudioMuting.h"
#include "audio/RecordingArtifact.h"
#include "audio/RecordingController.h"
#include "core/AtomicFile.h"

#include <QPointer>

namespace qh::dictation {

bool RecordingControllerRecorder::isRecording() const
{
    return m_recordings.isRecording();
}

std::optional<quint32> RecordingControllerRecorder::recordingDeviceId() const
{
    if (const auto id = m_recordings.recordingDeviceID())
        return quint32(*id);
    return std::nullopt;
}

bool RecordingControllerRecorder::hasHeardSignal() const
{
    return m_recordings.signalModel()->hasHeardSignal();
}

std::optional<SignalIssue> RecordingControllerRecorder::signalIssue() const
{
    if (const auto issue = m_recordings.signalModel()->issue())
        return signalIssue(*issue);
    return std::nullopt;
}

MicrophonePermission RecordingControllerRecorder::refreshMicrophonePermission()
{
    // Refreshing comes before reading, so that the status returned is the one this refresh left
    // and not an earlier one.
    m_recordings.refreshMicrophonePermissionStatus();
    return m_recordings.microphonePermissionStatus();
}

QCoro::Task<bool> RecordingControllerRecorder::requestMicrophonePermission()
{
    // The controller can be destroyed while the request is suspended. This guard lives in the
    // coroutine frame and turns null then, so the answer is false even if permission was granted,
    // and nothing after the await touches a member.
    QPointer<RecordingController> recordings(&m_recordings);
    const bool granted = co_await m_recordings.requestMicrophonePermission();
    co_return recordings && granted;
}

QCoro::Task<Result<QString, RecorderError>> RecordingControllerRecorder::startRecording(quint32 deviceId, std::shared_ptr<void> liveTap)
{
    // Held until the recording stops: the recording controller writes into it while it records.
    m_liveTap = std::move(liveTap);
    // The cast is unchecked, since a shared_ptr<void> carries no type to test. An empty liveTap is
    // passed on as a null pointer.
    auto *tap = static_cast<LiveAudioTap *>(m_liveTap.get());
    Result<QString> started = co_await m_recordings.startRecording(deviceId, tap);
    if (!started.ok()) {
        // A failed start has no recording to stop, so the tap is released here instead of waiting
        // for stopRecording().
        m_liveTap.reset();
        co_return recorderError(started.error());
    }
    co_return *started;
}

QCoro::Task<std::optional<RecordingArtifact>> RecordingControllerRecorder::stopRecording()
{
    std::optional<RecordingArtifact> recorded = co_await m_recordings.stopRecording();
    // Only after the await: the controller may still write through its raw pointer until the stop
    // has finished.
    m_liveTap.reset();
    co_return recorded;
}

RecorderError RecordingControllerRecorder::recorderError(const Error &error)
{
    // The specific codes are tested first and carry no text; what no test recognises ends as
    // FailedToStart. An error with code "recording_missing" and a detail thus gives
    // MissingRecording and drops the detail.
    if (error.code == QLatin1String("recording_missing_input"))
        return RecorderError{RecorderError::Kind::MissingInputDevice, {}};
    if (error.code == QLatin1String("recording_missing"))
        return RecorderError{RecorderError::Kind::MissingRecording, {}};
    if (isOutOfSpace(error))
        return RecorderError{RecorderError::Kind::OutOfSpace, error.detail.isEmpty() ? error.message : error.detail};
    // A failed start, or the Recordings folder could not be made: the technical text is shown.
    return RecorderError{RecorderError::Kind::FailedToStart, error.detail.isEmpty() ? error.message : error.detail};
}

SignalIssue RecordingControllerRecorder::signalIssue(RecordingSignalIssue issue)
{
    return issue == RecordingSignalIssue::InputMuted ? SignalIssue::InputMuted : SignalIssue::NoAudio;
}

AudioInputDevicesAdapter::AudioInputDevicesAdapter(AudioInputManager &manager, QObject *parent)
    : InputDevices(parent), m_manager(&manager)
{
    // Both signals are forwarded as the same one, so a listener cannot tell a changed list from a
    // changed selection and has to read both again.
    connect(&manager, &AudioInputManager::availableDevicesChanged, this, &InputDevices::devicesChanged);
    connect(&manager, &AudioInputManager::selectedDeviceIDChanged, this, &InputDevices::devicesChanged);
}

std::optional<quint32> AudioInputDevicesAdapter::selectedDeviceId() const
{
    // The QPointer is null once the manager is destroyed; from then on queries answer empty and
    // selections do nothing.
    if (!m_manager)
        return std::nullopt;
    if (const auto id = m_manager->selectedDeviceID())
        return quint32(*id);
    return std::nullopt;
}

QList<quint32> AudioInputDevicesAdapter::availableDeviceIds() const
{
    QList<quint32> ids;
    if (m_manager) {
        for (const AudioInputDevice &device : m_manager->availableDevices())
            ids.append(device.id);
    }
    return ids;
}

std::optional<QString> AudioInputDevicesAdapter::deviceName(quint32 id) const
{
    if (m_manager) {
        for (const AudioInputDevice &device : m_manager->availableDevices())
            if (device.id == id)
                return device.name;
    }
    // Reached both for an id that is not listed and for a manager that is gone.
    return std::nullopt;
}

std::optional<QString> AudioInputDevicesAdapter::deviceUid(quint32 id) const
{
    if (m_manager) {
        for (const AudioInputDevice &device : m_manager->availableDevices())
            if (device.id == id)
                return device.uid;
    }
    return std::nullopt;
}

void AudioInputDevicesAdapter::selectDevice(quint32 id)
{
    if (m_manager)
        m_manager->selectDevice(id);
}

void AudioInputDevicesAdapter::useSystemDefault()
{
    if (m_manager)
        m_manager->useSystemDefault();
}

QCoro::Task<void> AudioMutingAdapter::muteForDictation()
{
    co_await m_muting.muteForDictation();
}

QCoro::Task<void> AudioMutingAdapter::restoreAfterDictation()
{
    co_await m_muting.restoreAfterDictation();
}

std::optional<MicrophoneHardware::Transport> MicrophoneHardwareAdapter::transport(quint32 deviceId) const
{
    // Id 0 is answered before a snapshot is taken, so it never matches a device.
    if (deviceId == 0)
        return std::nullopt;
    for (const AudioInputDevice &device : m_inputs.snapshot().availableDevices) {
        if (device.id != deviceId)
            continue;
        // Without a default, a kind that has no case here would leave the switch and end as
        // nullopt, not as Other.
        switch (device.transport.kind) {
        case AudioDeviceTransport::Kind::BuiltIn: return Transport::BuiltIn;
        case AudioDeviceTransport::Kind::Usb: return Transport::Usb;
        case AudioDeviceTransport::Kind::Bluetooth: return Transport::Bluetooth;
        case AudioDeviceTransport::Kind::BluetoothLE: return Transport::BluetoothLE;
        case AudioDeviceTransport::Kind::Aggregate: return Transport::Aggregate;
        case AudioDeviceTransport::Kind::Virtual: return Transport::Virtual;
        case AudioDeviceTransport::Kind::Other:
        case AudioDeviceTransport::Kind::Unknown: // read, but naming no bus the check knows
            return Transport::Other;
        }
    }
    return std::nullopt;
}

std::optional<double> MicrophoneHardwareAdapter::nominalSampleRate(quint32 deviceId) const
{
    return m_rates ? m_rates->nominalSampleRate(deviceId) : std::nullopt;
}

MicrophoneHardware::Lid MicrophoneHardwareAdapter::lidState() const
{
    // A missing source and a failed read both become nullopt. The test below is for presence, not
    // value: an open lid is an optional holding false, which passes it and gives Open.
    const std::optional<bool> closed = m_lid ? m_lid->readClamshellState() : std::nullopt;
    if (!closed)
        return Lid::Unknown;
    return *closed ? Lid::Closed : Lid::Open;
}

QCoro::Task<void> MicrophoneHardwareAdapter::runReads(std::function<void()> reads)
{
    // The closure is moved to the executor, so its blocking calls hold up that thread while the
    // awaiting coroutine is merely suspended.
    co_await m_reads.submit(std::move(reads));
}

} // namespace qh::dictation

#include "moc_AudioAdapters.cpp"
