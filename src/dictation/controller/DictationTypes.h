#pragma once

#include "audio/MicrophonePermission.h"
#include "audio/RecordingArtifact.h"
#include "dictation/controller/TranscriptResult.h"
#include "dictation/recovery/RecordingJournal.h"
#include "speech/DictationLanguagePlan.h"
#include "speech/LocalTranscriptionError.h"
#include "speech/SupportedLanguage.h"
#include "speech/TranscriptionTypes.h"
#include "shell/DictationState.h"
#include "insertion/paste/InsertionResult.h"

#include <QDateTime>
#include <QDebug>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <chrono>
#include <optional>

// Value types the dictation controller shares with its neighbours. They are the controller's own
// narrow view of the model store; adapters in the composition root translate the neighbours'
// types into these. The recorder's, the recogniser's, the recording journal's and the insertion
// area's values are used as those areas declare them.
namespace qh::dictation {

// ---- Controller state -------------------------------------------------------------------------

// The phase, the feedback cards, the notices and the card's countdown that the controller
// publishes are the shell's own (shell/DictationState.h, shell/NoticeTiming.h): the widget and
// the tray read them as they come. Its alert is speech's `AppAlert` (speech/SupportedLanguage.h).

enum class SignalIssue { NoAudio, InputMuted };

// ---- Speech models ------------------------------------------------------------------------------

struct ModelItem {
    QString name;
    QString displayName;
    bool englishOnly = false;
    bool operator==(const ModelItem &) const = default;
};

struct ModelSelectionIssue {
    enum class Kind { InvalidPersistedSelection, NoDownloadedModels, MultipleDownloadedModels };
    Kind kind = Kind::NoDownloadedModels;
    QString previousModelName;
    int downloadedModelCount = 0;

    QString message() const;
    QString alertTitle() const;
    QString alertMessage() const;
    QString logCode() const;
    bool operator==(const ModelSelectionIssue &) const = default;
};

// ---- Start readiness ----------------------------------------------------------------------------

struct StartBlocker {
    enum class Kind { Busy, ModelSelection, InsertionInProgress, AlreadyRecording, MissingInputDevice };
    Kind kind = Kind::Busy;
    DictationPhase phase = DictationPhase::Idle; // Busy
    ModelSelectionIssue issue;    // ModelSelection

    QString message() const;
    QString logCode() const;
    bool operator==(const StartBlocker &) const = default;
};

struct RecordingStartReadiness {
    std::optional<ModelItem> model; // with deviceId when ready
    quint32 deviceId = 0;
    std::optional<StartBlocker> blocker;
    bool isReady() const { return !blocker.has_value(); }
};

// ---- Errors shown to the user -------------------------------------------------------------------

// What the user is told of an error is the speech area's UserFacingError: an alert, a short status
// text and a technical description for the log. The title and status text of each kind are
// UserFacingError::from's, so an alert reads the same whichever layer raised it.

struct ModelStoreError {
    enum class Kind { DownloadCancelled, DownloadsInProgress, Other };
    Kind kind = Kind::Other;
    QString description;
    UserFacingError userFacing() const;
};

struct RecorderError {
    enum class Kind { FailedToStart, MissingInputDevice, MissingRecording, Device, OutOfSpace };
    Kind kind = Kind::FailedToStart;
    QString text; // FailedToStart, Device, OutOfSpace: the recorder's own text
    UserFacingError userFacing() const;
};

// A transcription fails with the speech area's LocalTranscriptionError. What the user is told of
// one is dictation's: a recording that could not be read counts as a failed transcription.
QString transcriptionErrorMessage(const LocalTranscriptionError &error);
UserFacingError userFacing(const LocalTranscriptionError &error);

// ---- Recordings ---------------------------------------------------------------------------------

// The journal of a recording is the recovery area's RecordingJournal, used as it is.
RecordingFailure recordingFailure(const LocalTranscriptionError &error);

// ---- Targets and insertion ----------------------------------------------------------------------

// The target, the text around its caret, the continuity hints and the delivery's result and
// progress are the insertion area's own values (insertion/paste/InsertionResult.h).

// The one rule that turns a target and the secure-keyboard state into a journal privacy level.
RecordingPrivacy recordingPrivacy(const std::optional<DictationTarget> &target, bool secureInputEnabled);

// ---- Transcription ------------------------------------------------------------------------------

// The recogniser's values (LanguageDecision, AudioQualityMetrics, ASRTranscription) are the
// speech area's, used as they are.

// The language the recogniser reports for a transcript: its run's own, else its decision's.
std::optional<QString> transcriptLanguage(const ASRTranscription &transcription);

// The audio-quality rule: a rule name and, when the recording was poor, the problem.
struct AudioQualityVerdict {
    QString rule;
    std::optional<AudioQualityProblem> problem;
};
AudioQualityVerdict evaluateAudioQualityRule(const std::optional<AudioQualityMetrics> &metrics, std::optional<float> confidence,
                                             bool languageCertain);

// Which language one dictation is transcribed in is the speech area's DictationLanguagePlan, made
// by its own rule; the controller decides only whether a foreign-language check is due, and the
// chunked transcription puts in the early-detection settings it read at launch.

// The language a finished dictation was transcribed in, and how it was decided.
struct LanguageOutcome {
    using Source = LanguageSource; // the speech area's, with its raw values
    std::optional<QString> code;
    Source source = Source::WhisperAutoDetect;
    std::optional<LanguageDecision> decision;
    QMap<QString, double> foreignCheck; // the live transcriber's evidence; empty when no check ran

    static QString sourceLabel(Source source); // "selection", "early_detection", "stop_detection", "whisper_auto"
    // "Language decision source=… code=… p=… speech_s=… certain=…"
    QString decisionLogLine(bool certain) const;
};

// A likely mishearing of a Dictionary term, reported by the term corrector.
struct TermHintPair {
    QString heard;
    QString term;
    QString source;
};

struct TermOutcome {
    QString text;
    int appliedCount = 0;
    QList<TermHintPair> hints;
};

// ---- Run results --------------------------------------------------------------------------------

// A finished dictation is the record the transcript history stores (TranscriptResult.h); the
// controller fills it in and hands it on as it is.
using DegradedReason = TranscriptDegradedReason;
QString degradedReasonLabel(DegradedReason reason);
QString degradedMessage(DegradedReason reason);

using FinalizationRoute = TranscriptFinalizationRoute;

// The length of a transcript as the enhancement decision counts it, on the text without white
// space at its ends: words by the Unicode word boundaries (so text without spaces, Chinese or
// Japanese, has its words too), characters as the user sees them (grapheme clusters).
struct TranscriptLength {
    QString trimmed;
    int words = 0;
    int characters = 0;
    // Worth an AI enhancement: at least 4 words, or at least 13 characters.
    bool substantial() const { return words >= 4 || characters >= 13; }
};
TranscriptLength transcriptLength(const QString &text);
// A dictionary of timestamp lists (seconds since 1970) kept in the settings, read strictly: a
// stored value of any other shape counts as empty, and the next write replaces it.
QMap<QString, QList<double>> timestampListDictionary(const QVariant &stored);
// Characters as the reader sees them: an emoji or a letter with its accent counts once.
qint64 characterCount(const QString &text);

using TranscriptResult = qh::TranscriptResult;

enum class InsertionDecisionSource { Enhanced, LocalCleanFallback, RawSkippedEnhancement };
QString decisionSourceLabel(InsertionDecisionSource source);

struct InsertionDecision {
    QUuid operationId;
    QString textToInsert;
    InsertionDecisionSource source = InsertionDecisionSource::RawSkippedEnhancement;
    std::optional<DegradedReason> degradedReason;
    bool shouldInsert = false;
    ContinuityHints continuityHints;
    std::optional<QString> fallbackMessage;
};

// ---- Routes -------------------------------------------------------------------------------------

struct ScratchpadTicket {
    QUuid sessionId;
    QUuid noteId;
    bool continuesSentence = false;
    bool operator==(const ScratchpadTicket &) const = default;
};

struct DeliveryRoute {
    enum class Kind { Paste, Practice, Scratchpad };
    Kind kind = Kind::Paste;
    std::optional<ScratchpadTicket> ticket;
    bool operator==(const DeliveryRoute &) const = default;
};

// ---- Shared texts -------------------------------------------------------------------------------

QString savedToRetryMessage();   // "Couldn’t transcribe. Saved to try again."
QString tookTooLongMessage();    // "Took too long. Saved to try again."
QString pasteFallbackMessage(InsertionResult::FallbackReason reason, PasteChord keys = PasteChord::ControlV);
// The keys that paste the clipboard where a chord goes: "Ctrl+V", "Ctrl+Shift+V" or "Shift+Insert".
QString pasteKeysLabel(PasteChord keys);
// What lets Quillhaven type when the X server offers no XTest (no desktop setting adds it): said
// by the settings' paste row, the Home alert and the widget's paste card alike.
QString pasteUnavailableGuidance();

} // namespace qh::dictation
