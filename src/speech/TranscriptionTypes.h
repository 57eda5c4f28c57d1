#pragma once

#include "speech/TranscriptText.h"
#include "speech/WhisperTypes.h"

#include "audio/AudioQuality.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

// The values a transcription takes and gives, apart from the engine that makes it: callers that
// only hand recordings over and read transcripts (the dictation controller) need neither
// whisper.cpp nor the service class.
namespace qh {

// The part of a listed model the engines need: its identity (the file stem), the name shown to
// the user and the model file when it is on disk.
struct TranscriptionModel {
    QString name;
    QString displayName;
    std::optional<QString> filePath;
    bool operator==(const TranscriptionModel &) const = default;
};

struct LanguageDecision {
    QString code;
    float probability = 0;
    std::optional<double> speechSeconds;
    bool operator==(const LanguageDecision &) const = default;
};

// A recording whose samples, gate decision and quality were worked out while it was made: the
// transcription then starts from them instead of the file (which stays the crash-safe copy).
struct PreparedRecording {
    SampleBuffer samples;
    std::optional<bool> containsSpeech; // none: the gate could not tell, so it runs on the samples
    std::optional<AudioQualityMetrics> quality;
};

struct TranscriptionRequest {
    QString audioPath; // 16 kHz mono 16-bit WAVE
    std::optional<PreparedRecording> prepared; // when given, the file is not read
    TranscriptionModel model;
    std::optional<QString> languageHint;
    QStringList languageCandidates;
    bool readsIncompleteAudio = false;
    // With a language hint: the foreign-language check of a dictation that did not make it while
    // it was recorded, on the run's own encoder pass (ASRTranscription::foreignCheck).
    bool checksForeignLanguage = false;
    WhisperAbortFlagPtr abortFlag;
    QUuid runID;
};

struct ASRTranscription {
    QString text; // trimmed
    std::optional<WhisperRunDiagnostics> diagnostics;
    std::optional<std::vector<ASRTokenConfidence>> tokenConfidences;
    std::optional<AudioQualityMetrics> audioQuality;
    std::optional<LanguageDecision> languageDecision;
    // The three most probable languages of the recording's first 30 s, when the request asked.
    std::optional<LanguageProbabilities> foreignCheck;
};

} // namespace qh
