/*
 * Turns an error's kind, together with its payload or capture issue, into an untranslated
 * description for logs, a translated sentence for the user and a fixed code. Each is a switch over
 * the kind without a default, followed by a return for values outside the enumeration. A new kind
 * therefore needs a case in all three switches.
 */
#include "speech/LocalTranscriptionError.h"

#include <QCoreApplication>

namespace qh {

namespace {
// The struct is no QObject and has no tr() of its own. The context string is part of the lookup
// key, so renaming it detaches the existing translations.
QString tr(const char *text)
{
    return QCoreApplication::translate("LocalTranscriptionError", text);
}
} // namespace

QString LocalTranscriptionError::errorDescription() const
{
    switch (kind) {
    case Kind::ModelUnavailable:
        return payload + QStringLiteral(" is not available on disk.");
    case Kind::ModelLoadFailed:
        return QStringLiteral("Quillhaven could not load the model at ") + payload + QStringLiteral(".");
    case Kind::RecordingCaptureFailed:
        // Without a capture issue the reason is empty and the sentence still closes with its full
        // stop.
        return QStringLiteral("The recording capture was not reliable: ")
               + (captureIssue ? captureIssue->diagnosticText() : QString()) + QStringLiteral(".");
    case Kind::InvalidAudioData:
        return QStringLiteral("The recorded audio could not be read.");
    case Kind::TranscriptionFailed:
        return QStringLiteral("Local transcription failed.");
    case Kind::NoSpeechDetected:
        return QStringLiteral("The recording contained no speech.");
    case Kind::TranscriptionAborted:
        return QStringLiteral("Local transcription was stopped.");
    case Kind::FileReadFailed:
        return payload;
    case Kind::Cancelled:
        return QStringLiteral("The model load was cancelled.");
    }
    return {};
}

QString LocalTranscriptionError::userMessage() const
{
    switch (kind) {
    case Kind::ModelUnavailable:
        // The name is filled in after the translation, so a translator can move %1 within the
        // sentence.
        return tr("%1 is not available. Try re-downloading it.").arg(payload);
    case Kind::ModelLoadFailed:
        return tr("The selected model could not be loaded. Try re-downloading it or selecting a different model.");
    case Kind::RecordingCaptureFailed:
        return tr("The recording was not captured reliably. Please try again or select a different microphone.");
    case Kind::InvalidAudioData:
    case Kind::FileReadFailed:
        return tr("The recorded audio could not be read. Please try again.");
    // These three share one sentence for the user; only the description and the code keep them
    // apart.
    case Kind::TranscriptionFailed:
    case Kind::TranscriptionAborted:
    case Kind::Cancelled:
        return tr("Transcription failed. Please try again.");
    case Kind::NoSpeechDetected:
        return tr("No speech detected, so nothing was pasted.");
    }
    return {};
}

QString LocalTranscriptionError::code() const
{
    return errorKindName(kind);
}

// Serves callers that hold a kind but no error; code() goes through it too, so both give the same
// names.
QString errorKindName(LocalTranscriptionError::Kind kind)
{
    using K = LocalTranscriptionError::Kind;
    switch (kind) {
    case K::ModelUnavailable: return QStringLiteral("model_unavailable");
    case K::ModelLoadFailed: return QStringLiteral("model_load_failed");
    case K::RecordingCaptureFailed: return QStringLiteral("recording_capture_failed");
    case K::InvalidAudioData: return QStringLiteral("invalid_audio_data");
    case K::TranscriptionFailed: return QStringLiteral("transcription_failed");
    case K::NoSpeechDetected: return QStringLiteral("no_speech_detected");
    case K::TranscriptionAborted: return QStringLiteral("transcription_aborted");
    case K::FileReadFailed: return QStringLiteral("file_read_failed");
    case K::Cancelled: return QStringLiteral("cancelled");
    }
    return QStringLiteral("unknown");
}

} // namespace qh
