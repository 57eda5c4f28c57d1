#pragma once

#include "core/SerialExecutor.h"
#include "dictation/controller/DictationPorts.h"

#include <QPointer>

namespace qh {

class AudioInputHardwareSnapshotProviding;
class AudioInputManager;
class DictationAudioMuting;
class InputSampleRateSource;
class LidStateSource;
class RecordingController;
enum class RecordingSignalIssue;

namespace dictation {

// The recording controller as the dictation controller's recorder. The instant-dictation tap
// arrives type-erased: it must hold a qh::LiveAudioTap (LiveDictationAdapter hands it so), and
// it is kept alive here until the recording stops, since the recording controller only borrows it.
class RecordingControllerRecorder final : public Recorder {
public:
    explicit RecordingControllerRecorder(RecordingController &recordings) : m_recordings(recordings) {}

    bool isRecording() const override;
    std::optional<quint32> recordingDeviceId() const override;
    bool hasHeardSignal() const override;
    std::optional<SignalIssue> signalIssue() const override;
    MicrophonePermission refreshMicrophonePermission() override;
    QCoro::Task<bool> requestMicrophonePermission() override;
    QCoro::Task<Result<QString, RecorderError>> startRecording(quint32 deviceId, std::shared_ptr<void> liveTap) override;
    QCoro::Task<std::optional<RecordingArtifact>> stopRecording() override;

    // The conversions, public for the tests.
    static RecorderError recorderError(const Error &error);
    static SignalIssue signalIssue(RecordingSignalIssue issue);

private:
    RecordingController &m_recordings;
    std::shared_ptr<void> m_liveTap;
};

// The audio input manager's list as the controller's device list.
class AudioInputDevicesAdapter final : public InputDevices {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AudioInputDevicesAdapter)
public:
    explicit AudioInputDevicesAdapter(AudioInputManager &manager, QObject *parent = nullptr);

    std::optional<quint32> selectedDeviceId() const override;
    QList<quint32> availableDeviceIds() const override;
    std::optional<QString> deviceName(quint32 id) const override;
    std::optional<QString> deviceUid(quint32 id) const override;
    void selectDevice(quint32 id) override;
    void useSystemDefault() override;

private:
    QPointer<AudioInputManager> m_manager;
};

// The system audio mute service behind the controller's muting port.
class AudioMutingAdapter final : public AudioMuting {
public:
    explicit AudioMutingAdapter(DictationAudioMuting &muting) : m_muting(muting) {}
    QCoro::Task<void> muteForDictation() override;
    QCoro::Task<void> restoreAfterDictation() override;

private:
    DictationAudioMuting &m_muting;
};

// The hardware facts of the microphone check at recording start: the transport as the device
// list classifies the source (its "device.bus", "device.api" and "device.form_factor"), the
// source's sample rate, and logind's lid switch. `lid` and `rates` may be null (no logind, no
// sound server); their facts are then unknown. Each call asks afresh and may block (logind up
// to its 2 s timeout, the sound server as long as it takes to answer): runReads() runs them on
// the adapter's own thread (".microphoneCheck"), which its destruction joins.
class MicrophoneHardwareAdapter final : public MicrophoneHardware {
public:
    MicrophoneHardwareAdapter(AudioInputHardwareSnapshotProviding &inputs, LidStateSource *lid, const InputSampleRateSource *rates)
        : m_inputs(inputs), m_lid(lid), m_rates(rates)
    {
    }

    // None for a device that is not listed as a microphone.
    std::optional<Transport> transport(quint32 deviceId) const override;
    std::optional<double> nominalSampleRate(quint32 deviceId) const override;
    Lid lidState() const override;
    QCoro::Task<void> runReads(std::function<void()> reads) override;

private:
    AudioInputHardwareSnapshotProviding &m_inputs;
    LidStateSource *m_lid;
    const InputSampleRateSource *m_rates;
    SerialExecutor m_reads{QStringLiteral(".microphoneCheck")};
};

} // namespace dictation
} // namespace qh
