/*
 * Holds the plain values that carry a dictation's language from the plan made beforehand to the
 * outcome reported at the end. The plan's mode decides how the language is found. The transcriber
 * starts its WholeRecordingLanguage from the plan, rewrites that state when a language is locked,
 * and copies it into the outcome with its source and decision.
 */
#pragma once

#include "speech/TranscriptionTypes.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

class QLoggingCategory;

namespace qh {

struct EarlyLanguageDetectionConfiguration {
    bool isEnabled = true;
    double startDelay = 2.5;
    double pollInterval = 1.5;
    double firstPassSpeechSeconds = 2.0;
    // Speech counted from the start of the recording, so 5.0 includes the speech the first pass
    // already heard.
    double secondPassSpeechSeconds = 5.0;
    double maximumSeconds = 12.0;
    // Inclusive: a best candidate that just reaches this value locks the language.
    float minimumProbability = 0.9f;
    // Seconds of analysed audio, silence included; from here on no early pass is queued.
    double giveUpAfter = 30.0;
    bool operator==(const EarlyLanguageDetectionConfiguration &) const = default;

    // Switched off by QUILLHAVEN_EARLY_LANGUAGE_DETECTION = 0/false/no/off (trimmed, any case).
    static EarlyLanguageDetectionConfiguration fromEnvironment(const QMap<QString, QString> &environment);
    static EarlyLanguageDetectionConfiguration fromProcessEnvironment();
};

enum class LanguageSource { Selection, EarlyDetection, StopDetection, WhisperAutoDetect };
QString languageSourceRawValue(LanguageSource source); // "selection", "early_detection", ...
std::optional<LanguageSource> languageSourceFromRawValue(const QString &raw);

struct DictationLanguagePlan {
    enum class Mode { Fixed, Detect, Whisper };
    Mode mode = Mode::Whisper;
    QString fixedCode;      // Fixed
    QStringList candidates; // Detect, sorted ascending
    bool checksForeignLanguage = false;
    EarlyLanguageDetectionConfiguration earlyDetection;
    bool operator==(const DictationLanguagePlan &) const = default;

    // Only whether the selected model is English-only is read of it.
    static DictationLanguagePlan make(bool modelIsEnglishOnly, const QSet<QString> &candidates,
                                      const EarlyLanguageDetectionConfiguration &earlyDetection,
                                      bool checksForeignLanguage);
};

// The language state of one dictation.
struct WholeRecordingLanguage {
    // Passed to each recognition pass as it stands when the pass starts; a lock replaces it.
    std::optional<QString> hint;
    QStringList candidates;
    LanguageSource source = LanguageSource::WhisperAutoDetect;
    // Stays empty when Whisper's own detection chose the language.
    std::optional<LanguageDecision> decision;
    std::optional<LanguageProbabilities> foreignCheck;
    bool operator==(const WholeRecordingLanguage &) const = default;

    static WholeRecordingLanguage initial(const DictationLanguagePlan &plan);
};

struct DictationLanguageOutcome {
    std::optional<QString> code;
    LanguageSource source = LanguageSource::WhisperAutoDetect;
    std::optional<LanguageDecision> decision;
    std::optional<LanguageProbabilities> foreignCheck;
    bool operator==(const DictationLanguageOutcome &) const = default;

    // "Language decision source=… code=… p=… speech_s=… certain=…"
    QString decisionLogLine(bool certain) const;
    void logDecision(bool certain, const QLoggingCategory &category) const;
};

} // namespace qh
