#pragma once

#include "core/Result.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <variant>

namespace qh {

// Why a finished recording may be unreliable. The first problem of a recording wins.
struct RecordingCaptureIssue {
    enum class Kind { InputBufferOverflow, RenderFailed, WriteFailed };

    Kind kind = Kind::WriteFailed;
    uint32_t requestedFrames = 0;       // InputBufferOverflow
    uint32_t maximumFramesPerSlice = 0; // InputBufferOverflow
    int32_t status = 0;                 // RenderFailed, WriteFailed

    static RecordingCaptureIssue inputBufferOverflow(uint32_t requested, uint32_t maximum);
    static RecordingCaptureIssue renderFailed(int32_t status);
    static RecordingCaptureIssue writeFailed(int32_t status);

    // "input-buffer-overflow requestedFrames=8192 maximumFramesPerSlice=4096" and so on.
    QString diagnosticText() const;

    bool operator==(const RecordingCaptureIssue &other) const;
};

// A finished dictation recording: a 16 kHz, 16-bit, mono WAV file.
struct RecordingArtifact {
    QString fileURL; // local file path
    int64_t sampleCount = 0;
    double duration = 0;
    std::optional<RecordingCaptureIssue> captureIssue;

    RecordingArtifact() = default;
    RecordingArtifact(QString path, int64_t samples, double seconds,
                      std::optional<RecordingCaptureIssue> issue = std::nullopt);

    bool operator==(const RecordingArtifact &other) const;
};

// The capture errors of the recorder and its file writer. Status cases carry the failing
// status (a negative errno or a PulseAudio error code); the last three carry nothing.
struct AudioRecorderError {
    enum class Code {
        FailedToCreateAudioUnit,
        FailedToEnableInput,
        FailedToDisableOutput,
        FailedToSetDevice,
        FailedToGetDeviceFormat,
        FailedToSetFormat,
        FailedToSetCallback,
        FailedToCreateFile,
        FailedToSetClientFormat,
        FailedToPrepareAsyncWrite,
        FailedToInitialize,
        FailedToStart,
        AudioUnitNotFound,
        AudioUnitNotInitialized,
        DeviceNotAvailable,
    };

    Code code = Code::FailedToStart;
    int32_t status = 0;

    QString errorDescription() const;
    QString userMessage() const;
    QString machineCode() const;
    Error toError() const;

    bool operator==(const AudioRecorderError &) const = default;
};

// The recording's sample format.
inline constexpr double kRecordingSampleRate = 16000.0;
inline constexpr int32_t kParameterError = -50;

} // namespace qh
