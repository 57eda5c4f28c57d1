/*
 * Turns the dictation's enums, errors and outcomes into the sentences a user reads and the codes
 * the log and trace take, and settles a few small questions such as whether a recording may be
 * kept. Nearly everything here is a pure mapping from its arguments; the only state held is a
 * handful of sentences translated once and reused. The ending of a run leans on it: an error
 * becomes a failure for the journal, a log name and a message, and a paste that fell back becomes
 * a sentence naming the keys to press. User text goes through translation, while log codes stay
 * fixed so that they read the same in every language.
 */
#include "dictation/controller/DictationTypes.h"

#include "audio/AudioQuality.h"
#include "core/UnicodeText.h"

#include <QCoreApplication>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cerrno>

namespace qh::dictation {

namespace {
// Free functions and plain structs have no QObject context of their own, so the texts here are
// looked up under this fixed one. Translations are keyed by context and source text together:
// changing either leaves the English showing.
QString tr(const char *text) { return QCoreApplication::translate("LocalTranscriptionController", text); }

} // namespace

// Reads a stored map of number lists, all or nothing: one bad entry empties the whole result
// instead of being skipped. {"a": [1, 2.5], "b": ["3"]} gives an empty map, not just "a". A
// missing value or one that is no map gives an empty map too, so the caller cannot tell "nothing
// stored" from "unreadable".
QMap<QString, QList<double>> timestampListDictionary(const QVariant &stored)
{
    QMap<QString, QList<double>> lists;
    if (stored.typeId() != QMetaType::QVariantMap)
        return lists;
    const QVariantMap map = stored.toMap();
    for (auto it = map.begin(); it != map.end(); ++it) {
        // The exact type is asked for, not convertibility: a QStringList could be turned into a
        // variant list, yet is refused here.
        if (it.value().typeId() != QMetaType::QVariantList)
            return {};
        QList<double> numbers;
        for (const QVariant &number : it.value().toList()) {
            // QVariant would turn the string "3" or a bool into a double without complaint, so the
            // type is checked before the conversion below.
            switch (number.typeId()) {
            case QMetaType::Double:
            case QMetaType::Float:
            case QMetaType::Int:
            case QMetaType::UInt:
            case QMetaType::LongLong:
            case QMetaType::ULongLong: break;
            default: return {};
            }
            // Whole numbers become doubles, exact up to 2^53; larger 64-bit values may be rounded.
            numbers << number.toDouble();
        }
        lists.insert(it.key(), numbers);
    }
    return lists;
}

// Counts what a reader sees as characters, not UTF-16 units: an "e" followed by a combining accent
// is one here but two in QString::size().
qint64 characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qint64 count = 0;
    // The finder starts at 0 and gives the end of each grapheme, then -1 past the last. "ab"
    // yields 1, 2, -1 and so counts 2; an empty text yields -1 at once and counts 0.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

AudioQualityVerdict evaluateAudioQualityRule(const std::optional<AudioQualityMetrics> &metrics, std::optional<float> confidence,
                                             bool languageCertain)
{
    // The audio area's rule, not a copy of it: the two drifted apart once (a duration that is not
    // a number, a mean confidence taken at another precision).
    const auto [problem, rule] = AudioQualityPolicy::evaluate(metrics, confidence, languageCertain);
    // The rule's name is reported whether or not a problem was found; the problem stays empty when
    // the audio passed. A problem added to the policy needs its case here, or the verdict would
    // carry a rule name with no problem.
    std::optional<AudioQualityProblem> named;
    if (problem) {
        switch (*problem) {
        case AudioQualityPolicy::Problem::Quiet: named = AudioQualityProblem::Quiet; break;
        case AudioQualityPolicy::Problem::Noisy: named = AudioQualityProblem::Noisy; break;
        case AudioQualityPolicy::Problem::Unclear: named = AudioQualityProblem::Unclear; break;
        }
    }
    return {AudioQualityPolicy::ruleName(rule), named};
}

// The language named in the diagnostics wins over the language decision. Diagnostics that carry no
// code do not end the search: the decision is still asked, and only when both are absent is there
// no language.
std::optional<QString> transcriptLanguage(const ASRTranscription &transcription)
{
    if (transcription.diagnostics && transcription.diagnostics->languageCode)
        return transcription.diagnostics->languageCode;
    if (transcription.languageDecision)
        return transcription.languageDecision->code;
    return std::nullopt;
}

QString LanguageOutcome::sourceLabel(Source source)
{
    return languageSourceRawValue(source);
}

QString LanguageOutcome::decisionLogLine(bool certain) const
{
    // The one line of the speech area; the evidence of the check is not part of it.
    return DictationLanguageOutcome{code, source, decision, std::nullopt}.decisionLogLine(certain);
}

QString ModelSelectionIssue::message() const
{
    switch (kind) {
    case Kind::NoDownloadedModels: return tr("Download a speech model to start dictating.");
    case Kind::MultipleDownloadedModels: return tr("Choose a speech model to start dictating.");
    // The count decides the advice: with 0 models left there is nothing to choose from, so the
    // text says to download one.
    case Kind::InvalidPersistedSelection:
        return downloadedModelCount > 0 ? tr("Your speech model was removed. Choose another to keep dictating.")
                                        : tr("Your speech model was removed. Download one to keep dictating.");
    }
    // The switch has no default on purpose of checking: a compiler that warns about unhandled enum
    // values can then point out a new kind. This line is reached only by a value outside the
    // cases, and gives an empty text.
    return {};
}

QString ModelSelectionIssue::alertTitle() const
{
    switch (kind) {
    case Kind::NoDownloadedModels: return tr("Speech Model Needed");
    case Kind::MultipleDownloadedModels: return tr("Choose a Speech Model");
    case Kind::InvalidPersistedSelection: return tr("Speech Model Unavailable");
    }
    return {};
}

QString ModelSelectionIssue::alertMessage() const
{
    switch (kind) {
    case Kind::NoDownloadedModels: return tr("Download a speech model in Settings › Speech Model to start dictating.");
    case Kind::MultipleDownloadedModels: return tr("You have several speech models. Choose one in Settings › Speech Model.");
    case Kind::InvalidPersistedSelection:
        // The name is joined on, not put through arg(), so a "%1" in it stays as typed. The
        // opening quote is fixed here and the closing one begins the translated part, so a
        // translation has to keep it. For "Base" with no models left: “Base” is no longer in your
        // models folder. Download a speech model…
        return QStringLiteral("“") + previousModelName
            + (downloadedModelCount > 0
                   ? tr("” is no longer in your models folder. Choose another in Settings › Speech Model.")
                   : tr("” is no longer in your models folder. Download a speech model in Settings › Speech Model."));
    }
    return {};
}

// For a removed model "Base" with 2 others present this gives "invalid-persisted-selection
// previous=Base downloaded=2". The name is written to the log as it is.
QString ModelSelectionIssue::logCode() const
{
    switch (kind) {
    case Kind::NoDownloadedModels: return QStringLiteral("no-downloaded-models");
    case Kind::MultipleDownloadedModels: return QStringLiteral("multiple-downloaded-models");
    case Kind::InvalidPersistedSelection:
        // One arg() call: a name holding "%1" must not take the count.
        return QStringLiteral("invalid-persisted-selection previous=%1 downloaded=%2")
            .arg(previousModelName, QString::number(downloadedModelCount));
    }
    return {};
}

// The issue is read only for ModelSelection; for the other kinds its content has no effect on the
// text.
QString StartBlocker::message() const
{
    switch (kind) {
    case Kind::Busy: return tr("Still working on the previous dictation");
    case Kind::ModelSelection: return issue.message();
    case Kind::InsertionInProgress: return tr("Finishing the paste…");
    case Kind::AlreadyRecording: return tr("Recording is already in progress.");
    case Kind::MissingInputDevice: return tr("Connect a microphone to start dictating.");
    }
    return {};
}

// Codes nest: a ModelSelection blocker puts its prefix before the issue's own code, as in
// "model-selection-no-downloaded-models". The phase matters only for Busy.
QString StartBlocker::logCode() const
{
    switch (kind) {
    case Kind::Busy: return QStringLiteral("busy-") + dictationPhaseName(phase);
    case Kind::ModelSelection: return QStringLiteral("model-selection-") + issue.logCode();
    case Kind::InsertionInProgress: return QStringLiteral("insertion-in-progress");
    case Kind::AlreadyRecording: return QStringLiteral("already-recording");
    case Kind::MissingInputDevice: return QStringLiteral("missing-input-device");
    }
    return {};
}

UserFacingError ModelStoreError::userFacing() const
{
    // The description goes in as the error's text, then is set again as the log description, so
    // the log has the store's words whatever the conversion made of them.
    UserFacingError e = UserFacingError::from(ErrorKind::ModelStore, Error{{}, description, {}});
    e.logDescription = description;
    return e;
}

UserFacingError RecorderError::userFacing() const
{
    // The conversion from an empty error supplies the remaining fields; each case then replaces
    // the message and the log description together. A new kind without a case would show the
    // generic recorder text.
    UserFacingError e = UserFacingError::from(ErrorKind::Recorder, Error{});
    switch (kind) {
    case Kind::MissingInputDevice:
        e.message = tr("No microphone is available. Check your audio input in Settings.");
        e.logDescription = QStringLiteral("missingInputDevice");
        break;
    case Kind::MissingRecording:
        e.message = tr("The recording was not saved. Please try again.");
        e.logDescription = QStringLiteral("missingRecording: Quillhaven could not find the current recording.");
        break;
    case Kind::FailedToStart:
        e.message = tr("Recording could not start. Try selecting a different audio input.");
        e.logDescription = QStringLiteral("failedToStart: ") + text;
        break;
    // Here alone the text is shown to the user as it came, so whoever fills it must write a
    // readable, already translated sentence. FailedToStart and OutOfSpace put theirs only in the
    // log.
    case Kind::Device:
        e.message = text;
        e.logDescription = QStringLiteral("recorder: ") + text;
        break;
    case Kind::OutOfSpace:
        e.message = tr("The disk is full, so the recording couldn’t start. Free up space and try again.");
        e.logDescription = QStringLiteral("outOfSpace: ") + text;
        break;
    }
    return e;
}

QString transcriptionErrorMessage(const LocalTranscriptionError &error)
{
    using Kind = LocalTranscriptionError::Kind;
    switch (error.kind) {
    case Kind::ModelUnavailable: return error.payload + tr(" is not available. Try re-downloading it.");
    case Kind::ModelLoadFailed: return tr("The selected model could not be loaded. Try re-downloading it or selecting a different model.");
    // The status is a negated errno, so only the negative values match. A full disk and a used-up
    // quota count alike; other capture issues, or none at all, get the microphone advice.
    case Kind::RecordingCaptureFailed:
        // A write the full disk refused is not the microphone's fault.
        if (error.captureIssue && error.captureIssue->kind == RecordingCaptureIssue::Kind::WriteFailed
            && (error.captureIssue->status == -ENOSPC || error.captureIssue->status == -EDQUOT))
            return tr("The disk is full, so the recording couldn’t be saved. Free up space and try again.");
        return tr("The recording was not captured reliably. Please try again or select a different microphone.");
    case Kind::InvalidAudioData: return tr("The recorded audio could not be read. Please try again.");
    case Kind::NoSpeechDetected: return tr("No speech detected, so nothing was pasted.");
    case Kind::TranscriptionFailed:
    case Kind::FileReadFailed:
    case Kind::TranscriptionAborted: return tr("Transcription failed. Please try again.");
    case Kind::Cancelled: return tr("Something went wrong. Please try again.");
    }
    return {};
}

// Pairs what the user reads with a short fixed name for the log. Cancelled and FileReadFailed
// return early with the general error text; the other kinds share the path at the end, where their
// message comes from transcriptionErrorMessage.
UserFacingError userFacing(const LocalTranscriptionError &error)
{
    using Kind = LocalTranscriptionError::Kind;
    QString name;
    switch (error.kind) {
    case Kind::Cancelled: {
        UserFacingError e = UserFacingError::from(ErrorKind::Other, Error{});
        e.logDescription = QStringLiteral("cancelled");
        return e;
    }
    case Kind::FileReadFailed: {
        // The file system's own error, passed on as it came: told like any error that is none of
        // the engine's, never with its own description. The log keeps the system's words: this
        // was a read that failed, not the engine.
        UserFacingError e = UserFacingError::from(ErrorKind::Other, Error{});
        e.logDescription = QStringLiteral("fileReadFailed: ") + error.errorDescription();
        return e;
    }
    case Kind::ModelUnavailable: name = QStringLiteral("modelUnavailable"); break;
    case Kind::ModelLoadFailed: name = QStringLiteral("modelLoadFailed"); break;
    case Kind::RecordingCaptureFailed: name = QStringLiteral("recordingCaptureFailed"); break;
    case Kind::InvalidAudioData: name = QStringLiteral("invalidAudioData"); break;
    case Kind::TranscriptionFailed: name = QStringLiteral("transcriptionFailed"); break;
    case Kind::NoSpeechDetected: name = QStringLiteral("noSpeechDetected"); break;
    case Kind::TranscriptionAborted: name = QStringLiteral("transcriptionAborted"); break;
    }
    // Only the name reaches the log description: for ModelUnavailable the user sees the payload,
    // the log just "modelUnavailable".
    UserFacingError e = UserFacingError::from(ErrorKind::Transcription, Error{{}, transcriptionErrorMessage(error), {}});
    e.logDescription = name;
    return e;
}

// Folds the error kinds into the few reasons the journal keeps; runErrorArm hands the result to
// markFailed. It answers Cancelled and NoSpeechDetected before calling this, so those do not reach
// the default there. FileReadFailed does, and is recorded as TranscriptionFailed, not as
// UnreadableAudio.
RecordingFailure recordingFailure(const LocalTranscriptionError &error)
{
    switch (error.kind) {
    case LocalTranscriptionError::Kind::ModelUnavailable:
    case LocalTranscriptionError::Kind::ModelLoadFailed: return RecordingFailure::ModelUnavailable;
    case LocalTranscriptionError::Kind::RecordingCaptureFailed: return RecordingFailure::CaptureIssue;
    case LocalTranscriptionError::Kind::InvalidAudioData: return RecordingFailure::UnreadableAudio;
    default: return RecordingFailure::TranscriptionFailed;
    }
}

// Decides whether a failed recording may outlive its run: runErrorArm keeps it for Retry only when
// the journal says Recoverable, and removes it otherwise.
RecordingPrivacy recordingPrivacy(const std::optional<DictationTarget> &target, bool secureInputEnabled)
{
    // With no target known, the secure input state is the only evidence, so it alone decides.
    if (!target)
        return secureInputEnabled ? RecordingPrivacy::Secret : RecordingPrivacy::Recoverable;
    // Asked before the terminal exception below: a secure field is Secret wherever it sits, even
    // in a terminal and with secure input off.
    if (target->isSecureField())
        return RecordingPrivacy::Secret;
    // Secure input makes an ordinary field Secret, but not a terminal: with it on, a plain text
    // field gives Secret and a terminal gives Recoverable.
    if (secureInputEnabled && target->destination.kind != DestinationKind::Terminal)
        return RecordingPrivacy::Secret;
    return RecordingPrivacy::Recoverable;
}

QString degradedReasonLabel(DegradedReason reason)
{
    switch (reason) {
    case DegradedReason::Timeout: return QStringLiteral("timeout");
    case DegradedReason::Network: return QStringLiteral("network");
    case DegradedReason::InvalidResponse: return QStringLiteral("invalidResponse");
    case DegradedReason::ProviderError: return QStringLiteral("providerError");
    }
    return {};
}

// The standard sentence for text that went in without the enhancement. performFinalInsertion uses
// it only when the decision brings no fallback message of its own.
QString degradedMessage(DegradedReason reason)
{
    switch (reason) {
    case DegradedReason::Timeout: return tr("Pasted without AI Enhancement: the AI took too long.");
    case DegradedReason::Network: return tr("Pasted without AI Enhancement: couldn’t reach the AI service.");
    case DegradedReason::InvalidResponse: return tr("Pasted without AI Enhancement: the AI’s answer wasn’t usable.");
    case DegradedReason::ProviderError: return tr("Pasted without AI Enhancement: the AI service is unavailable.");
    }
    return {};
}

TranscriptLength transcriptLength(const QString &text)
{
    TranscriptLength length;
    length.trimmed = unicode::trimmedWhitespace(text);
    length.words = int(unicode::wordCount(length.trimmed));
    // The boundaries include both the start and the end, one more than there are characters: "abc"
    // has 0, 1, 2, 3, so 4 - 1 = 3. Words and characters are both measured on the trimmed text, so
    // outer spaces count for neither.
    length.characters = int(unicode::graphemeBoundaries(length.trimmed).size()) - 1;
    return length;
}

QString decisionSourceLabel(InsertionDecisionSource source)
{
    switch (source) {
    case InsertionDecisionSource::Enhanced: return QStringLiteral("enhanced");
    case InsertionDecisionSource::LocalCleanFallback: return QStringLiteral("localCleanFallback");
    case InsertionDecisionSource::RawSkippedEnhancement: return QStringLiteral("rawSkippedEnhancement");
    }
    return {};
}

QString savedToRetryMessage()
{
    // Translated at the first call and kept for the life of the process: the translator has to be
    // installed before then, and a later change of language does not reach it.
    static const QString text = tr("Couldn’t transcribe. Saved to try again.");
    return text;
}

QString tookTooLongMessage()
{
    static const QString text = tr("Took too long. Saved to try again.");
    return text;
}

QString pasteUnavailableGuidance()
{
    return tr("Your display server doesn\u2019t let Quillhaven type. Use an X11 session with the XTest extension, "
              "then restart Quillhaven.");
}

QString pasteKeysLabel(PasteChord keys)
{
    // The paste shortcut on Linux is Ctrl+V; terminals paste with Ctrl+Shift+V, xterm and the
    // rxvt family with Shift+Insert (the transcript is left on PRIMARY too).
    using K = PasteChord;
    // Any chord other than the two named falls to Ctrl+V. performFinalInsertion puts this label on
    // the card, and pasteFallbackMessage puts it in the sentence, so the two agree.
    return keys == K::ShiftInsert ? tr("Shift+Insert") : keys == K::ControlShiftV ? tr("Ctrl+Shift+V") : tr("Ctrl+V");
}

// Says why the text was not pasted and what to do next. The chord belongs to the place the text
// was meant for: TargetChanged with ControlShiftV reads "Press Ctrl+Shift+V to paste."
QString pasteFallbackMessage(InsertionResult::FallbackReason reason, PasteChord keys)
{
    const QString key = pasteKeysLabel(keys);
    using R = InsertionResult::FallbackReason;
    switch (reason) {
    case R::PostEventUnavailable: return tr("Copied. Allow Quillhaven to paste for you.");
    case R::NoFrontmostApp:
    // Ctrl+V is fixed here, whatever chord came in: the user is sent to a text field of another
    // app, not back to a known target.
    case R::AppFrontmost: return tr("Copied. Click a text field in another app, then press Ctrl+V.");
    case R::TargetChanged: return tr("Copied because you switched apps. Press %1 to paste.").arg(key);
    case R::StrongFocusChanged: return tr("Copied because the text field changed. Press %1 to paste.").arg(key);
    // The one failure where the clipboard was not written, so the sentence must not say "copied"
    // and points to the transcript instead. deliverToScratchpad shows it too, when its own copy
    // fails.
    case R::PasteboardWriteFailed: {
        static const QString text = tr("Couldn’t paste. Click the transcript in Quillhaven to copy it.");
        return text;
    }
    case R::CommandVPostFailed: return tr("Copied because pasting didn’t work. Press %1 to paste.").arg(key);
    // Names no key, because the layout lacks the one it would name.
    case R::PasteKeyUnavailable: return tr("Copied. Your keyboard layout has no Ctrl+V, so paste from the Edit menu.");
    case R::PasteNotConsumed: return tr("Couldn’t paste here, so it’s copied. Press %1 to paste.").arg(key);
    case R::SecureInputActive:
        return tr("Couldn’t paste because another app has secure keyboard entry on, such as Terminal or a password manager. It’s copied: press %1.")
            .arg(key);
    // Neither claims a copy nor offers a key to press.
    case R::SecureFieldNotPasted: {
        static const QString text = tr("Couldn’t paste into the password field.");
        return text;
    }
    // Promises that the rest is on the clipboard. performFinalInsertion keeps that true: if its
    // own copy of the rest fails, it changes the reason to PasteboardWriteFailed before asking for
    // the message.
    case R::PartialPaste: return tr("Pasted part of it; the rest is copied. Press %1 to paste it.").arg(key);
    case R::SelectionUnavailable:
        // No key pastes the clipboard in xterm; its selection is out of our reach here.
        return tr("Couldn’t paste: this terminal pastes only selected text, which this desktop doesn’t let Quillhaven set. "
                  "The text is on the clipboard.");
    }
    return {};
}

} // namespace qh::dictation
