#pragma once

#include "audio/AudioMeter.h"
#include "audio/MicrophonePermission.h"
#include "audio/RecordingArtifact.h"
#include "core/Result.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

class AudioRecorder;
class DictationAudioMuting;
class LaunchCleanupGate;
class LiveAudioTap;

struct RecordingControllerError {
    enum class Code { FailedToStart, MissingInputDevice, MissingRecording, OutOfSpace };
    Code code = Code::FailedToStart;
    QString message; // FailedToStart, OutOfSpace: the recorder's description
    int systemError = 0; // OutOfSpace: ENOSPC or EDQUOT

    QString errorDescription() const;
    QString userMessage() const;
    Error toError() const;
};

// The one service through which dictation records the microphone.
//
// Main thread. Owns the dictation recorder, whose start and stop run one at a time on a serial
// executor (".audioSetup"), and the meter ticker with its models. Survives its awaiting
// callers' suspension points only as long as it lives: results after destruction are dropped.
class RecordingController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RecordingController)
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)

public:
    // `recordingsFolder` is the Recordings folder of the app folder; `cleanupGate` and
    // `audioMuting` may be null (no launch cleanup to wait for, no system audio to restore).
    RecordingController(std::unique_ptr<AudioRecorder> recorder, QString recordingsFolder,
                        DictationAudioMuting *audioMuting, LaunchCleanupGate *cleanupGate,
                        QObject *parent = nullptr);
    ~RecordingController() override;

    // Returns the new recording's path. Errors: RecordingControllerError (code
    // "recording_missing_input", "recording_start_failed" or, on a full disk,
    // "recording_out_of_space") or the folder's creation error.
    QCoro::Task<Result<QString>> startRecording(uint32_t deviceID, LiveAudioTap *liveTap = nullptr);
    QCoro::Task<std::optional<RecordingArtifact>> stopRecording();

    bool isRecording() const { return m_isRecording; }
    std::optional<uint32_t> recordingDeviceID() const { return m_recordingDeviceID; }
    AudioMeterModel *audioMeterModel() { return &m_meterModel; }
    RecordingSignalModel *signalModel() { return &m_signalModel; }

    MicrophonePermission microphonePermissionStatus() const { return m_permission; }
    void refreshMicrophonePermissionStatus();
    QCoro::Task<bool> requestMicrophonePermission();

    // Installed by the service wiring so the dictation controller decides what a system sleep
    // during a recording does.
    std::function<QCoro::Task<void>()> onSystemWillSleep;

    // Connect to the system's "about to sleep" notice.
    QCoro::Task<void> handleSystemWillSleep();

    void resetMeters();

Q_SIGNALS:
    void isRecordingChanged(bool isRecording);
    void microphonePermissionStatusChanged();

private:
    void setRecording(bool recording);

    struct Private;
    std::unique_ptr<Private> d;
    bool m_isRecording = false;
    std::optional<uint32_t> m_recordingDeviceID;
    MicrophonePermission m_permission = MicrophonePermission::Authorized;
    AudioMeterModel m_meterModel;
    RecordingSignalModel m_signalModel;
};

} // namespace qh
