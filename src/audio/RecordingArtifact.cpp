/*
 * Builds the values that describe how a capture went: an issue that may make a finished recording
 * unreliable, the finished recording itself, and the error that kept a capture from running.
 * Issues are made through factories that fill the fields their kind uses, and both the text and
 * the comparison then branch on that kind. Recorder errors take all their wording from a single
 * table, textsFor(), which the three text methods read and toError() combines into one Error.
 */
#include "audio/RecordingArtifact.h"

#include <cmath>
#include <utility>

namespace qh {

RecordingCaptureIssue RecordingCaptureIssue::inputBufferOverflow(uint32_t requested, uint32_t maximum)
{
    return {Kind::InputBufferOverflow, requested, maximum, 0};
}

// The frame counts stay 0 because they have no meaning for this kind. A reader must look at kind
// first: a 0 here is not a measured value.
RecordingCaptureIssue RecordingCaptureIssue::renderFailed(int32_t status)
{
    return {Kind::RenderFailed, 0, 0, status};
}

RecordingCaptureIssue RecordingCaptureIssue::writeFailed(int32_t status)
{
    return {Kind::WriteFailed, 0, 0, status};
}

// Produces one line of space-separated key=value pairs after a fixed word, so renderFailed(-50)
// gives "render-failed status=-50". Only the fields belonging to the kind appear.
QString RecordingCaptureIssue::diagnosticText() const
{
    switch (kind) {
    case Kind::InputBufferOverflow:
        return QStringLiteral("input-buffer-overflow requestedFrames=%1 maximumFramesPerSlice=%2")
            .arg(requestedFrames)
            .arg(maximumFramesPerSlice);
    case Kind::RenderFailed:
        return QStringLiteral("render-failed status=%1").arg(status);
    case Kind::WriteFailed:
        return QStringLiteral("write-failed status=%1").arg(status);
    }
    // Reached only if kind holds a value outside the enum; the text is then empty.
    return {};
}

// Compares only the fields that belong to the kind. Two overflow issues with equal frame counts
// are equal even if someone set different status values on them, and two render failures ignore
// the frame counts.
bool RecordingCaptureIssue::operator==(const RecordingCaptureIssue &other) const
{
    if (kind != other.kind)
        return false;
    if (kind == Kind::InputBufferOverflow)
        return requestedFrames == other.requestedFrames && maximumFramesPerSlice == other.maximumFramesPerSlice;
    return status == other.status;
}

// Negative counts and durations are raised to 0, so (-5, -0.1) is stored as 0 samples and 0
// seconds. A NaN duration passes through, because NaN < 0 is false. Fields assigned directly later
// do not go through this clamp.
RecordingArtifact::RecordingArtifact(QString path, int64_t samples, double seconds,
                                     std::optional<RecordingCaptureIssue> issue)
    : fileURL(std::move(path))
    , sampleCount(samples < 0 ? 0 : samples)
    , duration(seconds < 0 ? 0 : seconds)
    , captureIssue(std::move(issue))
{
}

bool RecordingArtifact::operator==(const RecordingArtifact &other) const
{
    // A NaN duration is never equal; plain double comparison gives exactly that.
    return fileURL == other.fileURL && sampleCount == other.sampleCount && duration == other.duration
        && captureIssue == other.captureIssue;
}

namespace {

// One row of the error table. The pointers refer to string literals, which live as long as the
// program, so a row can be returned by value and kept.
struct ErrorTexts {
    const char *prefix;      // with the status appended for status cases
    const char *userMessage;
    const char *code;
    bool hasStatus;
};

// Holds the prefix, user text and machine code of an error side by side so that they cannot drift
// apart. The switch has no default, which lets a compiler with enum warnings point out a new Code
// that has no row.
ErrorTexts textsFor(AudioRecorderError::Code code)
{
    using C = AudioRecorderError::Code;
    switch (code) {
    case C::FailedToCreateAudioUnit:
        // Prefixes of status rows end in ": " because errorDescription() puts the number straight
        // after them.
        return {"Failed to create AudioUnit: ", "The microphone could not be set up. Try restarting the app.", "recorder_create_unit", true};
    case C::FailedToEnableInput:
        return {"Failed to enable input: ", "The microphone input could not be enabled. Try selecting a different audio input.", "recorder_enable_input", true};
    case C::FailedToDisableOutput:
        return {"Failed to disable output: ", "The audio system could not be configured. Try restarting the app.", "recorder_disable_output", true};
    case C::FailedToSetDevice:
        return {"Failed to set input device: ", "The selected microphone could not be used. Try selecting a different audio input.", "recorder_set_device", true};
    case C::FailedToGetDeviceFormat:
        return {"Failed to get device format: ", "The audio format of the selected microphone could not be read. Try a different input.", "recorder_device_format", true};
    case C::FailedToSetFormat:
        return {"Failed to set audio format: ", "The audio format could not be configured. Try selecting a different audio input.", "recorder_set_format", true};
    case C::FailedToSetCallback:
        return {"Failed to set input callback: ", "The microphone could not be set up. Try restarting the app.", "recorder_set_callback", true};
    case C::FailedToCreateFile:
        return {"Failed to create audio file: ", "The recording file could not be created. Check that disk space is available.", "recorder_create_file", true};
    case C::FailedToSetClientFormat:
        return {"Failed to configure audio file client format: ", "The recording pipeline could not be configured for this microphone format. Try a different input.", "recorder_client_format", true};
    case C::FailedToPrepareAsyncWrite:
        return {"Failed to prepare asynchronous audio file writing: ", "The recording pipeline could not prepare the audio file. Try restarting the app.", "recorder_prepare_write", true};
    case C::FailedToInitialize:
        return {"Failed to initialize AudioUnit: ", "The microphone could not be initialized. Try selecting a different audio input.", "recorder_initialize", true};
    case C::FailedToStart:
        return {"Failed to start AudioUnit: ", "Recording could not start. Try selecting a different audio input.", "recorder_start", true};
    case C::AudioUnitNotFound:
        return {"HAL Output AudioUnit not found", "The audio system is not available. Try restarting the app.", "recorder_unit_not_found", false};
    case C::AudioUnitNotInitialized:
        return {"AudioUnit not initialized", "The microphone could not be set up. Try selecting a different audio input.", "recorder_unit_not_initialized", false};
    case C::DeviceNotAvailable:
        return {"Audio device is no longer available", "The selected microphone is no longer available. Try selecting a different audio input.", "recorder_device_unavailable", false};
    }
    // Covers a value outside the enum: both texts are empty, yet the machine code is still a
    // usable one.
    return {"", "", "recorder_unknown", false};
}

} // namespace

// Makes the technical text. FailedToStart with status -5 gives "Failed to start AudioUnit: -5",
// while DeviceNotAvailable gives its prefix alone, whatever status holds.
QString AudioRecorderError::errorDescription() const
{
    const ErrorTexts texts = textsFor(code);
    QString text = QString::fromUtf8(texts.prefix);
    if (texts.hasStatus)
        text += QString::number(status);
    return text;
}

QString AudioRecorderError::userMessage() const
{
    return QString::fromUtf8(textsFor(code).userMessage);
}

QString AudioRecorderError::machineCode() const
{
    return QString::fromUtf8(textsFor(code).code);
}

// The user text becomes the message and the technical text the detail. FailedToCreateFile with
// status -28 also gets systemError 28, which is ENOSPC on Linux. Other codes leave systemError
// unset, since their status may be a PulseAudio code that would be misread as an errno.
Error AudioRecorderError::toError() const
{
    Error error{machineCode(), userMessage(), errorDescription()};
    // The file's statuses are a negated errno: a caller tells a full disk by it.
    if ((code == Code::FailedToCreateFile || code == Code::FailedToPrepareAsyncWrite) && status < 0)
        error.systemError = -status;
    return error;
}

} // namespace qh
