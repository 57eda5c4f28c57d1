#pragma once

#include "ai/EnhancementError.h"
#include "ai/EnhancementService.h"
#include "ai/contracts/EnhancementTypes.h"
#include "dictation/controller/PracticeResult.h"
#include "core/AppDefaults.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"
#include "dictation/controller/DictationMilestone.h"
#include "dictation/controller/DictationTypes.h"
#include "dictation/controller/SharedValue.h"
#include "dictation/live/LiveOutcome.h"
#include "dictation/live/LivePrivacyVerdict.h"
#include "dictation/recovery/TracedTranscription.h"

#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// What the dictation controller needs of each neighbour, as small abstract interfaces. The
// composition root adapts the real services (RecordingController, LocalTranscriptionService,
// LocalModelStore, DictationTargetCapture, PasteEngine, RecordingJournalStore, the history and
// dictionary stores, the mute service, the logind inhibitor) to these; tests use fakes.
// Every interface is used on the main thread.
namespace qh::dictation {

// The microphone recorder (audio area).
class Recorder {
public:
    virtual ~Recorder() = default;
    virtual bool isRecording() const = 0;
    virtual std::optional<quint32> recordingDeviceId() const = 0;
    virtual bool hasHeardSignal() const = 0;
    // The current recording's signal issue; the composition root calls
    // LocalTranscriptionController::refreshRecordingNotice() whenever it changes.
    virtual std::optional<SignalIssue> signalIssue() const { return std::nullopt; }
    // Reads the system's answer afresh and returns it.
    virtual MicrophonePermission refreshMicrophonePermission() = 0;
    virtual QCoro::Task<bool> requestMicrophonePermission() = 0;
    // Starts a 16 kHz mono WAV recording in the Recordings folder; returns the file's path.
    // `liveTap` (optional) is the instant-dictation stream's audio tap, fed as the audio arrives.
    virtual QCoro::Task<Result<QString, RecorderError>> startRecording(quint32 deviceId, std::shared_ptr<void> liveTap) = 0;
    // Stops; none when nothing was saved. Never fails otherwise.
    virtual QCoro::Task<std::optional<RecordingArtifact>> stopRecording() = 0;
};

// The input-device list (audio area). Emits devicesChanged() on every new list.
class InputDevices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual std::optional<quint32> selectedDeviceId() const = 0;
    virtual QList<quint32> availableDeviceIds() const = 0;
    virtual std::optional<QString> deviceName(quint32 id) const { Q_UNUSED(id); return std::nullopt; }
    virtual std::optional<QString> deviceUid(quint32 id) const { Q_UNUSED(id); return std::nullopt; }
    virtual void selectDevice(quint32 id) { Q_UNUSED(id); }
    virtual void useSystemDefault() {}
Q_SIGNALS:
    void devicesChanged();
};

// The speech engine (speech area).
class TranscriptionEngine {
public:
    struct Request {
        QString audioPath;
        // The recording as the live transcriber held it at the release; the engine then leaves
        // the file alone.
        std::optional<PreparedRecording> prepared;
        ModelItem model;
        std::optional<QString> languageHint;
        QStringList languageCandidates;
        bool readsIncompleteAudio = false;
        // The foreign-language check the live transcriber left to this pass: heard on its own
        // encoder pass, it comes back as the transcription's foreignCheck.
        bool checksForeignLanguage = false;
        CancellationToken abort; // polled by the recogniser; a set flag ends it with TranscriptionAborted
        QUuid runId;
    };
    virtual ~TranscriptionEngine() = default;
    // Joins a load of the same model already under way. Cancelling `token` ends it with Cancelled.
    virtual QCoro::Task<Result<void, LocalTranscriptionError>> loadModel(ModelItem model, QUuid operationId,
                                                                         CancellationToken token) = 0;
    virtual QCoro::Task<Result<ASRTranscription, LocalTranscriptionError>> transcribe(Request request) = 0;
    // Loads the voice-activity model beside the speech model, so that a dictation that claims a
    // prewarmed model does not wait for it at its first detection.
    virtual QCoro::Task<void> loadVoiceActivityModel() { co_return; }
    virtual QCoro::Task<void> unloadModel() = 0;
    // The same, but the model's memory is given back at returnFreedMemory() (or a few seconds
    // later at most): freeing a large model stalls the process while the text is delivered.
    virtual QCoro::Task<void> unloadModelFreeingLater() { co_await unloadModel(); }
    // At the quit: unloads the model and resumes once no recogniser work runs any more (every
    // run aborted and ended, the voice-activity model freed), so the process may end.
    virtual QCoro::Task<void> shutdown() { co_await unloadModel(); }
    // Once a dictation has ended and its buffers are gone: gives the memory they held back to the
    // system (the allocator keeps freed blocks otherwise), a model unloadModelFreeingLater() held
    // among them. Returns at once; the work runs aside.
    virtual void returnFreedMemory() {}
};

// The chunked dictation transcriber (speech area): reads the growing recording and transcribes
// committed chunks while the user speaks.
struct TranscriberResult {
    enum class Kind { Chunked, WholeRecording };
    Kind kind = Kind::WholeRecording;
    ASRTranscription transcription;     // Chunked
    std::optional<QString> language;    // WholeRecording: the language it settled
    // How the transcriber settled the language (none: as the plan says) and the decision it
    // settled on, for both kinds.
    std::optional<LanguageOutcome::Source> languageSource;
    std::optional<LanguageDecision> languageDecision;
    std::optional<PreparedRecording> prepared; // WholeRecording
    bool foreignCheckDue = false; // WholeRecording: the pass over the whole recording is to make it
    // Seconds from the first speech to the end of the last the transcriber heard; none when it
    // heard none.
    std::optional<double> speechSpan;
    TracedTranscription report;
};

class TranscriberHandle {
public:
    virtual ~TranscriberHandle() = default;
    virtual QUuid operationId() const = 0;
    // The first call starts the final pass; later calls do nothing.
    virtual void recordingEnded(qint64 sampleCount) = 0;
    // Fails with TranscriptionAborted when the recording never ended or the handle was cancelled.
    virtual QCoro::Task<Result<TranscriberResult, LocalTranscriptionError>> result() = 0;
    virtual void cancel() = 0;
};

class ChunkedTranscription {
public:
    virtual ~ChunkedTranscription() = default;
    // Starts transcribing `recordingPath` as it grows, once `modelLoading` has finished.
    virtual std::shared_ptr<TranscriberHandle> start(const ModelItem &model, const QUuid &operationId, const QString &recordingPath,
                                                     const DictationLanguagePlan &plan,
                                                     SharedValue<Result<void, LocalTranscriptionError>> modelLoading) = 0;
};

// The speech-model store (speech/models area).
class ModelStore {
public:
    virtual ~ModelStore() = default;
    virtual std::optional<ModelItem> selectedModel() const = 0;
    virtual std::optional<ModelSelectionIssue> selectionIssue() const = 0;
    // An interrupted download to pick up again; the entry is the store's own journal record.
    struct ResumableDownload {
        ModelItem model;
        bool selectsWhenDone = false;
        QVariant journalEntry;
    };
    virtual QCoro::Task<Result<void, ModelStoreError>> download(ModelItem model, bool selectsWhenDone, QVariant journalEntry)
    {
        Q_UNUSED(model); Q_UNUSED(selectsWhenDone); Q_UNUSED(journalEntry);
        co_return ModelStoreError{ModelStoreError::Kind::Other, QStringLiteral("Downloads are not available.")};
    }
    virtual QCoro::Task<QList<ResumableDownload>> downloadsToResume(QDateTime now)
    {
        Q_UNUSED(now);
        co_return QList<ResumableDownload>{};
    }
    // The model to select once its download finishes.
    virtual std::optional<QString> selectionRequest() const { return std::nullopt; }
    virtual void clearSelectionRequest() {}
    virtual Result<void, ModelStoreError> select(const ModelItem &model) { Q_UNUSED(model); return Result<void, ModelStoreError>(); }
    virtual Result<void, ModelStoreError> deleteModel(const ModelItem &model) = 0;
    virtual Result<void, ModelStoreError> moveModelsFolder(const QString &folder) = 0;
};

// The AI enhancement client (ai area).
class Enhancer {
public:
    using RunResult = Result<EnhancementRunResult, EnhancementError>;
    virtual ~Enhancer() = default;
    virtual bool isAvailable() const = 0;
    virtual QStringList selectedLanguages() const { return {}; }
    virtual bool instantDictationEnabled() const { return false; }
    // Adds a dictation language and saves the selection.
    virtual void addSelectedLanguage(const QString &code) { Q_UNUSED(code); }
    virtual void warmUpForRecording(const QUuid &, Duration) {}
    virtual QCoro::Task<RunResult> enhance(QString text, std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                                           std::optional<EnhancementDestination> destination,
                                           QList<EnhancementTermHint> hints, QUuid runId,
                                           CancellationToken token) = 0;
};

// Focused-field capture and target resolution (insertion area).
class TargetCapture {
public:
    virtual ~TargetCapture() = default;
    // Called by a capture as soon as it has looked for the focused field, before it reads the text
    // around the caret: whether accessibility could be read for the application at all (false
    // also for surfaces that are never read, such as this application and the desktop's
    // launchers), and the focused field as the privacy verdict reads it.
    using FieldHandler = std::function<void(bool accessibilityTrusted, const std::optional<LiveFocusedField> &field)>;

    // The application in front as far as the window system tells at once; none where only a
    // lookup that may wait on other programs could tell (a Wayland client over the accessibility
    // bus, with no process from the compositor).
    virtual std::optional<TargetApplication> frontmost() const = 0;
    // The application in front, its process included, whatever lookup that takes; the caller's
    // thread is never held while other programs answer.
    virtual QCoro::Task<std::optional<TargetApplication>> lookUpFrontmost() { co_return frontmost(); }
    // `onField`, when given, is called exactly once, on the main thread.
    virtual QCoro::Task<DictationTarget> capture(TargetApplication application, bool readsContext, FieldHandler onField) = 0;
    virtual std::optional<DictationTarget> resolve(const std::optional<DictationTarget> &start,
                                                   const std::optional<DictationTarget> &release) const = 0;
    // Whether text inserted after `before` continues a sentence (the continuity rules).
    virtual bool continuesSentence(const QString &before, DestinationKind kind) const
    {
        Q_UNUSED(before); Q_UNUSED(kind);
        return false;
    }
    // Whether keys typed now go to a password entry (secure keyboard entry; on Linux the keyboard
    // focus on a password text). Main thread, answered at once; false where nothing can tell.
    virtual bool secureInputEnabled() const { return false; }
    // The applications the user excluded from writing context, as the settings say now.
    virtual QSet<QString> excludedApplicationIds() const { return {}; }
};

// The paste engine and the clipboard lease (insertion area).
class TextInserter {
public:
    using ProgressHandler = std::function<void(const InsertionProgress &)>;
    virtual ~TextInserter() = default;
    // A delivery that stops part-way returns the rest in `undeliveredText` and leaves it on the
    // clipboard, saying so in `undeliveredCopied`; one that could not leaves it to the caller.
    virtual QCoro::Task<InsertionResult> insert(QString text, ContinuityHints hints, std::optional<DictationTarget> target,
                                                QUuid operationId, ProgressHandler progress) = 0;
    // Puts a text on the clipboard for the user.
    virtual bool copyText(const QString &text) = 0;
    // Whether a paste's clipboard loan is still out: its target may still be reading the text,
    // and the user's clipboard comes back when the loan ends.
    virtual bool holdsClipboard() const { return false; }
    // At quit: settles an unfinished clipboard lease (the user's clipboard comes back when
    // unchanged), and no later delivery lends the clipboard or copies to it.
    virtual void finishActiveLease() {}
    // Saves the user's clipboard ahead of a paste; returns the trace text of the outcome.
    virtual QCoro::Task<QString> prepareBackup() { co_return QStringLiteral("skipped reason=unsupported"); }
};

// The recording journals (dictation/recovery area).
class JournalStore {
public:
    virtual ~JournalStore() = default;
    // The recording id of a "<UUID>.wav" directly inside the Recordings folder, else none.
    virtual std::optional<QUuid> recordingId(const QString &audioPath) const = 0;
    virtual QString audioPath(const QUuid &id) const = 0;
    virtual QString recordingsFolder() const = 0;
    virtual void begin(const QUuid &id, const QDateTime &createdAt) = 0;
    virtual QCoro::Task<std::optional<RecordingJournal>> journal(QUuid id) = 0;
    virtual void update(const QUuid &id, std::function<void(RecordingJournal &)> change) = 0;
    // Drops the journal and deletes the managed audio file.
    virtual void remove(const QUuid &id) = 0;
    // Resumes once every change queued before it has been written.
    virtual QCoro::Task<void> flush() { co_return; }
};

// The transcript history (vocabulary/stores area).
class HistorySink {
public:
    virtual ~HistorySink() = default;
    // Adds the result; the value is the outcome of the save.
    virtual QCoro::Task<bool> add(TranscriptResult result, QUuid operationId) = 0;
    virtual QList<TranscriptResult> transcripts() const = 0;
    virtual qint64 totalWordCount() const { return 0; }
    virtual int streakDays() const { return 0; }
};

// The Dictionary, replacements, spoken commands and term correction (vocabulary area).
class Vocabulary {
public:
    virtual ~Vocabulary() = default;
    // `nearbyText`: the text around the target's caret whose names and terms count as words to
    // correct toward, beside the Dictionary's; none when the field may not be read for it.
    virtual QCoro::Task<TermOutcome> correct(QString text, std::optional<QString> languageCode, ModelItem model, QUuid runId,
                                             std::optional<InsertionContext> nearbyText)
    {
        Q_UNUSED(languageCode); Q_UNUSED(model); Q_UNUSED(runId); Q_UNUSED(nearbyText);
        co_return TermOutcome{text, 0, {}};
    }
    virtual QString applyReplacements(const QString &text) const { return text; }
    virtual QString applyRewritePatterns(const QString &text) const { return text; }
    virtual QString applySpokenCommands(const QString &text, const std::optional<QString> &languageCode) const
    {
        Q_UNUSED(languageCode);
        return text;
    }
    virtual QStringList protectedTerms() const { return {}; }
    // The term corrector runs on local transcripts, and the Dictionary holds at least one word.
    virtual bool correctsLocally() const { return false; }
    virtual bool hasVocabularyWords() const { return false; }
    // The spell check of the term-hint filter (Hunspell for "en" and "es").
    virtual bool isCorrectlySpelled(const QString &word, const QString &languageCode) const
    {
        Q_UNUSED(word); Q_UNUSED(languageCode);
        return true;
    }
    // Opens the language's spell check dictionary off the calling thread, so that the first
    // check after it does not read it from disk.
    virtual void prepareSpelling(const QString &languageCode) const { Q_UNUSED(languageCode); }
    // Lets go of the spell check's dictionaries; the next check opens them again.
    virtual void releaseSpelling() const {}
    // Ranked and cut to 32 terms / 384 characters.
    virtual vocabulary::EnhancementVocabulary vocabularyPayload(const QString &transcript, const QStringList &hintTerms,
                                                    const std::optional<QString> &nearbyText) const
    {
        Q_UNUSED(transcript); Q_UNUSED(hintTerms); Q_UNUSED(nearbyText);
        return {};
    }
};

// Turning other sound down while the user dictates (audio area).
class AudioMuting {
public:
    virtual ~AudioMuting() = default;
    virtual QCoro::Task<void> muteForDictation() = 0;
    virtual QCoro::Task<void> restoreAfterDictation() = 0;
};

// Start and stop cues (app shell).
class CueSounds {
public:
    virtual ~CueSounds() = default;
    // Seconds the start cue lasts, none when no cue was played.
    virtual std::optional<double> playStartSound() = 0;
    virtual void playStopSound() = 0;
};

// Keeps the system awake while a dictation finishes: a logind "idle" inhibitor on Linux.
// The returned handle releases it when destroyed.
class ActivityInhibitor {
public:
    virtual ~ActivityInhibitor() = default;
    virtual std::shared_ptr<void> begin(const QString &reason) = 0;
};

// The pipeline trace (dictation/recovery area).
class PipelineTrace {
public:
    virtual ~PipelineTrace() = default;
    virtual bool isEnabled() const { return false; }
    virtual void detail(const QUuid &operationId, const QString &phase, const QString &detail) = 0;
    virtual void completed(const QUuid &operationId, const QString &phase, Duration duration)
    {
        Q_UNUSED(operationId); Q_UNUSED(phase); Q_UNUSED(duration);
    }
    virtual void record(const QString &phase, const QUuid &operationId, const QMap<QString, QString> &fields) = 0;
    // What stands for a speech model in a record's "model" field: "missing", a built-in model's
    // name, or "imported", so that the file name of a model the user imported never reaches a trace.
    virtual QString modelLabel(const QString &modelName) const = 0;
    // The "recording_stopped" record of what the recorder returned (none: nothing was recorded).
    virtual void recordRecordingStopped(const QUuid &operationId, const std::optional<RecordingArtifact> &artifact)
    {
        Q_UNUSED(operationId); Q_UNUSED(artifact);
    }
    // The "transcriber_completed" record of a run's recognition, however its text came, with
    // the milliseconds from the key's release to the text being in hand.
    virtual void recordTranscriptionTimings(const QUuid &operationId, const TracedTranscription &report, double releaseToTranscriptMs)
    {
        Q_UNUSED(operationId); Q_UNUSED(report); Q_UNUSED(releaseToTranscriptMs);
    }
};

// The onboarding practice screen. The controller holds it weakly: a receiver is also a QObject,
// and a receiver that goes away is simply no longer there.
class PracticeReceiver {
public:
    virtual ~PracticeReceiver() = default;
    virtual std::optional<EnhancementDestination> destination() const = 0;
    virtual void record(const PracticeDictationResult &result) = 0;
};

// The open scratchpad note.
class ScratchpadReceiver {
public:
    struct Delivery {
        bool inserted = false;
        QStringList rules; // the joining rules applied, in order, whether or not the text went in
    };
    virtual ~ScratchpadReceiver() = default;
    virtual std::optional<ScratchpadTicket> ticketForFocusedNote() const = 0;
    // Joins the text to the note's text around the caret (an empty seam when the note is gone)
    // and inserts it; not inserted when the note was closed, shows another note or is read-only.
    virtual Delivery insertDictation(const QString &text, const ScratchpadTicket &ticket, const ContinuityHints &hints) = 0;
};

// The stacked-messages route: the planner (meetings assembly), the Message Preview window and the
// paste engine's message sender, with the setting and the key-posting check.
struct StackedMessagePreview {
    QUuid id;
    QUuid operationId;
    QStringList messages;
    DictationTarget target;
    std::optional<QString> appName;
    bool operator==(const StackedMessagePreview &) const = default;
};

struct StackedMessageFacts {
    bool enabled = false;
    bool isPasteRoute = false;
    std::optional<QString> appId;
    std::optional<QString> pageHost;
    DestinationKind destinationKind = DestinationKind::Other;
    bool isSecureField = false;
    bool secureInputEnabled = false;
    bool canPostEvents = false;
};

class StackedMessages {
public:
    struct SendResult {
        int sent = 0;
        int total = 0;
        std::optional<QString> stop;
        bool copied = false; // the sender put the unsent messages on the clipboard
    };
    virtual ~StackedMessages() = default;
    virtual bool enabled() const = 0;       // "Quillhaven.StackedMessages.Enabled"
    virtual bool canPostEvents() const = 0; // XTest present
    // 2 to 10 messages, or none.
    virtual std::optional<QStringList> plan(const QString &text, const StackedMessageFacts &facts) const = 0;
    virtual std::optional<QString> appName(const std::optional<QString> &appId) const { Q_UNUSED(appId); return std::nullopt; }
    // Shows the Message Preview window; false when it cannot be shown.
    virtual bool show(const StackedMessagePreview &preview) = 0;
    // Sends one by one. Stopping early it leaves the messages from index `sent` on on the
    // clipboard, one a line, and says so in `copied`; a sender that could not (none to send
    // with, a failed write) leaves them to the caller, which still holds them.
    virtual QCoro::Task<SendResult> send(QStringList messages, DictationTarget target, std::optional<QUuid> operationId) = 0;
};

// Instant dictation (dictation/live area): the stream of one dictation to the AI service. Its
// result, failure, outcome and health are the live area's values, used as they are.
class LiveSession {
public:
    virtual ~LiveSession() = default;
    virtual QCoro::Task<LiveHealth> health() = 0;
    virtual QCoro::Task<LiveOutcome> awaitOutcome(Duration hardDeadline) = 0;
};

// The controller's handle on one dictation's stream; the service opens its session on its own.
class LiveHandle {
public:
    virtual ~LiveHandle() = default;
    virtual QUuid operationId() const = 0;
    virtual std::shared_ptr<void> tap() const = 0;
    virtual bool isCancelled() const = 0;
    virtual LiveSession *session() const = 0; // none until opened
    virtual bool sentNearbyText() const = 0;
    virtual void cancel() = 0;
    virtual void armCommit() = 0;
    virtual void resolvePrivacy(bool allowed) = 0;
    // The text around the caret and the destination's shape; either may be unknown.
    virtual void updateContext(const std::optional<InsertionContext> &context,
                               const std::optional<EnhancementDestination> &destination) = 0;
};

class LiveDictation {
public:
    enum class Decision { Disabled, Unavailable, Offline, CircuitOpen, Practice, SecureInput, Meeting, Start };
    virtual ~LiveDictation() = default;
    virtual Decision decide(bool realTarget, const std::optional<QString> &appId) const = 0;
    // Whether the AI service in use offers instant dictation at all, switched on or not: the
    // application's own service on this computer and a user's server do not.
    virtual bool isOffered() const = 0;
    // Creates the handle, starts its pump and opens its session.
    virtual std::shared_ptr<LiveHandle> begin(const QUuid &operationId) = 0;
    virtual void record(const LiveOutcome &outcome) = 0;
};

// Correction learning (vocabulary area): watches a pasted text for the user's corrections.
struct CorrectionContext {
    QString recognisedText; // before term correction
    int appliedCorrections = 0;
    std::optional<QString> languageCode;
    QStringList languageHints;
};

struct LearningEvent {
    QUuid id;
    QString term;
};

class CorrectionLearning {
public:
    virtual ~CorrectionLearning() = default;
    // Watches the landed paste of the receipt; the watch of an earlier paste ends.
    virtual void watch(const PasteReceipt &receipt, const CorrectionContext &context, const QUuid &operationId) = 0;
    virtual void cancelWatch() = 0;
    // Forgets the event and reverts it in the Dictionary; false when it is no longer kept.
    virtual bool undo(const QUuid &eventId) = 0;
    // Asked before each learning; a false answer learns nothing.
    std::function<bool()> canShowNotice;
    std::function<void(const LearningEvent &)> onLearned;
};

// Plays the recording of an audio-quality card (a libpulse stream on Linux).
class SamplePlayer {
public:
    virtual ~SamplePlayer() = default;
    // Starts playing WAV bytes; returns how long they play, none when they cannot be played.
    virtual std::optional<Duration> play(const QByteArray &wav) = 0;
    virtual void stop() = 0;
};

// The announcement log (onboarding area): which introduction cards were shown, and milestones.
class Announcements {
public:
    virtual ~Announcements() = default;
    virtual int shownCount(const QString &cardId) const = 0;
    virtual bool wasActedOn(const QString &cardId) const = 0;
    virtual std::optional<QDateTime> lastFeatureCardAt() const = 0;
    virtual QDateTime now() const = 0;
    virtual void recordShown(const QString &cardId) = 0; // a feature card
    virtual std::optional<DictationMilestone> dueMilestone(qint64 words, int streakDays) const = 0;
    virtual void celebrate(const DictationMilestone &milestone) = 0;
};

// Hardware facts for the microphone check at start: the source's bus (PulseAudio "device.bus"
// and form factor) and sample rate, and the lid switch (logind LidClosed).
class MicrophoneHardware {
public:
    enum class Transport { BuiltIn, Usb, Bluetooth, BluetoothLE, Aggregate, Virtual, Other };
    enum class Lid { Open, Closed, Unknown };
    virtual ~MicrophoneHardware() = default;
    // The reads block (the sound server, logind): the controller makes them only inside
    // runReads().
    virtual std::optional<Transport> transport(quint32 deviceId) const = 0;
    virtual std::optional<double> nominalSampleRate(quint32 deviceId) const = 0;
    virtual Lid lidState() const = 0;
    // Runs `reads` on a thread of the hardware's own, so that a slow or silent server holds up
    // no one else; the caller resumes on its own thread once they are done. In place by default.
    virtual QCoro::Task<void> runReads(std::function<void()> reads)
    {
        reads();
        co_return;
    }
};

// The rest of the application as the controller's cards and alerts see it: whether a meeting
// keeps them away, whether the user ever recorded a meeting, and the main window to bring
// forward.
class Surroundings {
public:
    virtual ~Surroundings() = default;
    // A meeting records, or a meeting notice is on the widget.
    virtual bool meetingBusy() const = 0;
    virtual bool hasRecordedMeetings() const = 0;
    virtual void focusMainWindow() = 0;
};

// Hears of the recordings the controller keeps for a later recovery instead of deleting them
// (their journal change is already enqueued), and of a kept recording it takes back into a run.
class KeptRecordings {
public:
    virtual ~KeptRecordings() = default;
    virtual void recordingKept(const QUuid &id) = 0;
    virtual void recordingResumed(const QUuid &id) = 0;
};

// The neighbours, handed to the controller once. Pointers are not owned and must outlive it;
// the optional ones may stay null.
struct ControllerServices {
    Clock *clock = nullptr;
    Recorder *recorder = nullptr;
    InputDevices *inputDevices = nullptr;
    TranscriptionEngine *transcription = nullptr;
    ModelStore *models = nullptr;
    Enhancer *enhancer = nullptr;
    TargetCapture *targets = nullptr;
    TextInserter *inserter = nullptr;
    JournalStore *journals = nullptr;
    HistorySink *history = nullptr;
    Vocabulary *vocabulary = nullptr;
    AudioMuting *muting = nullptr;
    CueSounds *sounds = nullptr;
    ActivityInhibitor *activity = nullptr;
    PipelineTrace *trace = nullptr;
    AppDefaults *defaults = nullptr; // optional: the application's settings
    // Optional: without them no meeting is busy, the user has recorded meetings, no window is
    // brought forward, and nobody hears of kept recordings.
    Surroundings *surroundings = nullptr;
    KeptRecordings *keptRecordings = nullptr;
    // Optional: the clock the phase watchdog sleeps on, one that stands still while the machine
    // sleeps, as the transcription and the enhancement it guards do; `clock` where none is given.
    // On a clock that counts the time asleep, a lid closed on a running transcription reset the
    // dictation at the wake as if it had hung.
    Clock *processingClock = nullptr;
};

} // namespace qh::dictation
