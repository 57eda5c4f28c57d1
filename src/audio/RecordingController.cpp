/*
 * Runs dictation recordings by passing blocking recorder work to a serial queue and resuming the
 * calling coroutine with the result. A start waits for the launch cleanup, creates the folder,
 * picks a fresh file name and queues the recorder's start; a stop is queued the same way, so the
 * two never overlap in the recorder. The recording flag, device ID and meters change only in the
 * coroutines, after the queued job has finished, except that the ticker is halted before a stop is
 * queued. Since the controller may be destroyed during a wait, each coroutine checks a QPointer
 * before it touches members again.
 */
#include "audio/RecordingController.h"

#include "audio/AudioLogging.h"
#include "audio/AudioRecorder.h"
#include "audio/DictationAudioMuting.h"
#include "audio/LaunchCleanupGate.h"
#include "core/AtomicFile.h"
#include "core/Logging.h"
#include "core/RecordingArtifactJanitor.h"
#include "core/SerialExecutor.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QFuture>

#include <qcoro/qcorofuture.h>
#include <QFile>
#include <QPointer>
#include <QUuid>

namespace qh {

// Technical text for logs and error details. For FailedToStart and OutOfSpace the recorder's own
// description follows the fixed sentence, which therefore ends in a space.
QString RecordingControllerError::errorDescription() const
{
    switch (code) {
    case Code::FailedToStart:
        return QStringLiteral("Recording failed to start. ") + message;
    case Code::MissingInputDevice:
        return QStringLiteral("No microphone is currently available.");
    case Code::MissingRecording:
        return QStringLiteral("Quillhaven could not find the current recording.");
    case Code::OutOfSpace:
        return QStringLiteral("Recording failed to start, the disk is full. ") + message;
    }
    return {};
}

QString RecordingControllerError::userMessage() const
{
    switch (code) {
    case Code::FailedToStart:
        return QStringLiteral("Recording could not start. Try selecting a different audio input.");
    case Code::MissingInputDevice:
        return QStringLiteral("No microphone is available. Check your audio input in Settings.");
    case Code::MissingRecording:
        return QStringLiteral("The recording was not saved. Please try again.");
    case Code::OutOfSpace:
        return QStringLiteral("The disk is full, so the recording couldn\u2019t start. Free up space and try again.");
    }
    return {};
}

Error RecordingControllerError::toError() const
{
    // Indexed by the numeric value of Code, so the strings must stay in the order of the enum. A
    // Code added or moved without the same change here would report the wrong string or read past
    // the end.
    static const char *codes[] = {"recording_start_failed", "recording_missing_input", "recording_missing", "recording_out_of_space"};
    return Error{QString::fromLatin1(codes[int(code)]), userMessage(), errorDescription(), systemError};
}

struct RecordingController::Private {
    // Declared first and so destroyed last: the queue and the ticker work with a raw pointer to
    // the recorder.
    std::unique_ptr<AudioRecorder> recorder;
    QString recordingsFolder;
    DictationAudioMuting *audioMuting = nullptr;
    LaunchCleanupGate *cleanupGate = nullptr;
    std::unique_ptr<SerialExecutor> audioSetupQueue;
    std::unique_ptr<AudioMeterTicker> ticker;
};

RecordingController::RecordingController(std::unique_ptr<AudioRecorder> recorder, QString recordingsFolder,
                                         DictationAudioMuting *audioMuting, LaunchCleanupGate *cleanupGate,
                                         QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->recorder = std::move(recorder);
    d->recordingsFolder = std::move(recordingsFolder);
    d->audioMuting = audioMuting;
    d->cleanupGate = cleanupGate;
    d->audioSetupQueue = std::make_unique<SerialExecutor>(QStringLiteral(".audioSetup"));
    // The ticker receives pointers to models that are members of the controller, so it must be
    // gone before they are. The destructor resets it first.
    d->ticker = std::make_unique<AudioMeterTicker>(&m_meterModel, &m_signalModel);
    refreshMicrophonePermissionStatus();
}

RecordingController::~RecordingController()
{
    // The ticker goes first, so that it no longer uses the recorder or the models during teardown.
    // The stop is posted to the queue rather than called directly, which places it behind a start
    // that was already submitted. The job captures the recorder alone, not the controller.
    d->ticker.reset();
    AudioRecorder *recorder = d->recorder.get();
    d->audioSetupQueue->post([recorder] { (void)recorder->stopRecording(); });
    d->audioSetupQueue->shutdown();
}

void RecordingController::setRecording(bool recording)
{
    if (m_isRecording == recording)
        return;
    // The flag is set before the signal, so a slot that calls isRecording() sees the new value.
    // Repeated calls with the same value emit nothing.
    m_isRecording = recording;
    Q_EMIT isRecordingChanged(recording);
}

void RecordingController::resetMeters()
{
    d->ticker->resetMeters();
}

QCoro::Task<Result<QString>> RecordingController::startRecording(uint32_t deviceID, LiveAudioTap *liveTap)
{
    // Device ID 0 stands for no device and is refused before any waiting or file work.
    if (deviceID == 0)
        co_return RecordingControllerError{RecordingControllerError::Code::MissingInputDevice, {}}.toError();

    QPointer<RecordingController> self(this);
    if (d->cleanupGate) {
        co_await d->cleanupGate->waitForCleanup();
        if (!self)
            co_return Error{QStringLiteral("recording_cancelled"), QString(), QString()};
    }

    // Only a full disk is translated into the controller's own error; other folder failures reach
    // the caller unchanged.
    if (const Status created = createPrivateDirectory(d->recordingsFolder); !created) {
        if (isOutOfSpace(created.error()))
            co_return RecordingControllerError{RecordingControllerError::Code::OutOfSpace, created.error().detail,
                                               created.error().systemError}
                .toError();
        co_return created.error();
    }

    // A new UUID for each recording keeps a start from reusing the file of an earlier one.
    const QString path = QDir(d->recordingsFolder).filePath(json::uuidText(QUuid::createUuid()) + QStringLiteral(".wav"));
    resetMeters();

    AudioRecorder *recorder = d->recorder.get();
    // submit() + a named future rather than run(): GCC 12 destroys a temporary closure passed
    // into a coroutine inside a co_await expression twice.
    auto startJob = [recorder, deviceID, path, liveTap] { return recorder->startRecording(deviceID, path, nullptr, liveTap); };
    // The job captures its values by copy and uses no member of the controller, so it can run even
    // while the controller is being destroyed.
    QFuture<Status> startFuture = d->audioSetupQueue->submit(std::move(startJob));
    const Status started = co_await startFuture;
    if (!self)
        co_return Error{QStringLiteral("recording_cancelled"), QString(), QString()};

    // A failed start may already have created the file, so it is deleted here. The recorder's
    // technical detail is preferred as description, with the message as fallback. With a file
    // error of status -28, the resulting detail reads "Recording failed to start, the disk is
    // full. Failed to create audio file: -28".
    if (!started) {
        (void)RecordingArtifactJanitor::deleteArtifact(path, d->recordingsFolder);
        const QString description = started.error().detail.isEmpty() ? started.error().message : started.error().detail;
        qCWarning(lcAudio).noquote() << LogEvent("recording_start_failed").add("code", started.error().code);
        // A full disk is not the microphone's fault: the user is told to make room, not to
        // pick another input.
        if (isOutOfSpace(started.error()))
            co_return RecordingControllerError{RecordingControllerError::Code::OutOfSpace, description, started.error().systemError}
                .toError();
        co_return RecordingControllerError{RecordingControllerError::Code::FailedToStart, description}.toError();
    }

    d->ticker->start(recorder);
    // Set before the flag, so slots of isRecordingChanged(true) can already read the device ID.
    m_recordingDeviceID = deviceID;
    setRecording(true);
    qCInfo(lcAudio).noquote() << LogEvent("recording_started");
    co_return path;
}

QCoro::Task<std::optional<RecordingArtifact>> RecordingController::stopRecording()
{
    // Remembered before the wait, because m_isRecording may have changed by the time the coroutine
    // resumes. The recorder is asked to stop even when this is false; only the state changes and
    // the log line are then skipped.
    const bool wasRecording = m_isRecording;
    if (wasRecording)
        d->ticker->stop();
    QPointer<RecordingController> self(this);
    AudioRecorder *recorder = d->recorder.get();
    auto stopJob = [recorder] { return recorder->stopRecording(); };
    QFuture<std::optional<RecordingArtifact>> stopFuture = d->audioSetupQueue->submit(std::move(stopJob));
    std::optional<RecordingArtifact> artifact = co_await stopFuture;
    // The artifact is still handed over when the controller has gone, as it no longer depends on
    // it.
    if (!self)
        co_return artifact;
    if (wasRecording) {
        // The signal goes out before the device ID is cleared, so directly connected slots can
        // still read which device was used.
        setRecording(false);
        m_recordingDeviceID.reset();
        resetMeters();
        qCInfo(lcAudio).noquote() << LogEvent("recording_stopped");
    }
    co_return artifact;
}

void RecordingController::refreshMicrophonePermissionStatus()
{
    // No per-application microphone permission on Linux.
    if (m_permission != MicrophonePermission::Authorized) {
        m_permission = MicrophonePermission::Authorized;
        Q_EMIT microphonePermissionStatusChanged();
    }
}

QCoro::Task<bool> RecordingController::requestMicrophonePermission()
{
    m_permission = MicrophonePermission::Authorized;
    Q_EMIT microphonePermissionStatusChanged();
    co_return true;
}

// An installed hook takes over completely: neither the stop nor the restore below runs then.
// Without one, the recording is stopped first and its artifact dropped, and the system audio comes
// back afterwards.
QCoro::Task<void> RecordingController::handleSystemWillSleep()
{
    if (!m_isRecording)
        co_return;
    qCInfo(lcAudio).noquote() << LogEvent("system_sleep_during_recording");
    if (onSystemWillSleep) {
        co_await onSystemWillSleep();
        co_return;
    }
    QPointer<RecordingController> self(this);
    // Copied before the wait, since d must not be read until self has been checked.
    DictationAudioMuting *muting = d->audioMuting;
    (void)co_await stopRecording();
    if (self && muting)
        co_await muting->restoreAfterDictation();
}

} // namespace qh

#include "moc_RecordingController.cpp"
