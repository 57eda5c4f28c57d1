#pragma once

#include "audio/RecordingArtifact.h"

#include <QString>

#include <optional>

namespace qh {

// The errors of local dictation transcription, each with a log text and a user text.
// `Cancelled` is not shown to the user: a model load that was superseded, unloaded or cancelled.
// `FileReadFailed` passes a file-system error of reading a recording on unchanged (its text in
// `payload`).
struct LocalTranscriptionError {
    enum class Kind {
        ModelUnavailable,       // payload: the model's (display) name
        ModelLoadFailed,        // payload: the model file's path
        RecordingCaptureFailed, // captureIssue
        InvalidAudioData,
        TranscriptionFailed,
        NoSpeechDetected,
        TranscriptionAborted,
        FileReadFailed,         // payload: the file system's error text
        Cancelled,
    };

    Kind kind = Kind::TranscriptionFailed;
    QString payload;
    std::optional<RecordingCaptureIssue> captureIssue;

    static LocalTranscriptionError modelUnavailable(const QString &name) { return {Kind::ModelUnavailable, name, {}}; }
    static LocalTranscriptionError modelLoadFailed(const QString &path) { return {Kind::ModelLoadFailed, path, {}}; }
    static LocalTranscriptionError recordingCaptureFailed(const RecordingCaptureIssue &issue)
    {
        return {Kind::RecordingCaptureFailed, {}, issue};
    }
    static LocalTranscriptionError invalidAudioData() { return {Kind::InvalidAudioData, {}, {}}; }
    static LocalTranscriptionError transcriptionFailed() { return {Kind::TranscriptionFailed, {}, {}}; }
    static LocalTranscriptionError noSpeechDetected() { return {Kind::NoSpeechDetected, {}, {}}; }
    static LocalTranscriptionError transcriptionAborted() { return {Kind::TranscriptionAborted, {}, {}}; }
    static LocalTranscriptionError fileReadFailed(const QString &text) { return {Kind::FileReadFailed, text, {}}; }
    static LocalTranscriptionError cancelled() { return {Kind::Cancelled, {}, {}}; }

    // The plain description for logs and diagnostics.
    QString errorDescription() const;
    // The text shown to the user.
    QString userMessage() const;
    // A short machine code ("model_unavailable").
    QString code() const;

    bool isCancellation() const { return kind == Kind::Cancelled; }
    bool operator==(const LocalTranscriptionError &) const = default;
};

QString errorKindName(LocalTranscriptionError::Kind kind);

} // namespace qh
