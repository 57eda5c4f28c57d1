#pragma once

#include "ai/EnhancementTimeoutRace.h"
#include "dictation/controller/DictationPorts.h"
#include "dictation/controller/DictationTypes.h"
#include "dictation/controller/SharedValue.h"

#include <QCoreApplication>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qh {

// Why an enhancement under the deadline produced no text: the service's error or the race's.
struct EnhancementFailure {
    std::optional<EnhancementError> service;
    EnhancementDeadlineError deadline = EnhancementDeadlineError::Cancelled; // when no service error
};

} // namespace qh

namespace qh::dictation {

// The local transcription stage: waits for the model load, then collects the live
// transcriber's result or transcribes the whole recording.
struct LocalAsrStage {
    std::optional<ASRTranscription> transcription;
    bool stale = false;
    std::optional<LocalTranscriptionError> error;
    bool languageCertain = false;
    double asrDurationMs = 0;
    std::optional<QString> language;
    std::optional<double> speechSpan; // seconds of the recording from first to last speech
};

// How instant dictation settled a stopped recording: the server's text, or the local path.
struct InstantResolution {
    enum class Kind { Local, Formatted, Raw, NoSpeech };
    Kind kind = Kind::Local;
    std::optional<LiveResult> result;
    bool sentNearbyText = false;
};

// One stopped recording's way to the text in the target: transcription, correction,
// replacements, the enhancement policy, enhancement under its deadline, the ending and the
// delivery. It is started once and ends with one result. What stays the controller's (the
// phase, the operation identity, the cards, the target captures) it reaches through its host.
// Main thread only; every step after an await checks that the controller is still there, then
// that its operation is still current.
class DictationRun {
    Q_DECLARE_TR_FUNCTIONS(DictationRun)
    Q_DISABLE_COPY_MOVE(DictationRun)

public:
    using TargetTask = SharedValue<std::optional<DictationTarget>>;

    static constexpr double enhancementTimeoutSeconds = 6.0;
    static constexpr std::chrono::seconds enhancingWatchdogLimit{90};

    struct Inputs {
        RecordingArtifact artifact;
        ModelItem model;
        QUuid operationId;
        std::optional<Duration> releasedAt; // none for a kept recording's run
    };

    // The neighbours the run calls itself. Not owned; they outlive the run.
    struct Ports {
        Clock &clock;
        TranscriptionEngine &transcription;
        Enhancer &enhancer;
        Vocabulary &vocabulary;
        TextInserter &inserter;
        JournalStore &journals;
        HistorySink &history;
        PipelineTrace &trace;
        ScratchpadReceiver *scratchpad = nullptr; // none without a scratchpad
        CancellationToken shutdown;               // the quit: no AI request outlives it
    };

    // What the dictation controller keeps: its published state, the current operation, the
    // captures of the target, its cards and notices. The controller outlives its runs.
    class Host {
    public:
        virtual ~Host() = default;

        // Operation identity
        virtual bool isCurrentOperation(const QUuid &operationId) const = 0;
        virtual bool hasOperation() const = 0;
        virtual void resetOperationState() = 0;
        virtual DeliveryRoute deliveryRoute() const = 0;
        virtual std::optional<TargetTask> startTargetTask() const = 0;
        virtual std::optional<TargetTask> deliveryTargetTask() const = 0;

        // Phase and its watchdog
        virtual void setPhase(DictationPhase phase) = 0;
        virtual void armWatchdog(Duration limit, DictationPhase phase, const QString &label, const QUuid &operationId) = 0;
        virtual void cancelPhaseWatchdog() = 0;

        // Transcription
        virtual QCoro::Task<InstantResolution> resolveInstant(RecordingArtifact artifact, QUuid operationId) = 0;
        // `releasedAt`: the key's release (or the run's start for a kept recording), which the
        // transcriber's timing record counts from.
        virtual QCoro::Task<LocalAsrStage> runLocalASR(RecordingArtifact artifact, ModelItem model, QUuid operationId,
                                                       Duration releasedAt) = 0;
        // The live transcriber and the model load are no longer wanted (`skipModelLoad`: the
        // server's text arrived, the load is cancelled but stays in place).
        virtual void cancelLiveTranscriber() = 0;
        virtual void cancelModelLoading() = 0;
        virtual void skipModelLoad() = 0;
        virtual void evaluateAudioQuality(const ASRTranscription &transcription, const ModelItem &model,
                                          bool languageCertain, const QUuid &operationId) = 0;
        // Where the enhanced text goes, as the AI service is told (by the delivery route).
        virtual std::optional<EnhancementDestination> enhancementDestination(const std::optional<DictationTarget> &target) const = 0;
        virtual PracticeReceiver *practiceReceiver() const = 0;

        // Status, notices and cards
        virtual void scheduleSlowProcessingNotice(const QUuid &operationId, double audioDuration) = 0;
        virtual void clearProcessingNotices() = 0;
        virtual void refreshReadyStatus() = 0;
        virtual void showFeedback(const InsertionFeedback &card, const QString &message) = 0;
        virtual void showError(const UserFacingError &error, bool asFeedback) = 0;
        virtual void stopFeedbackCountdown() = 0;
        virtual DeliveryState deliveryState() const = 0;
        virtual void setDeliveryState(DeliveryState state) = 0;
        virtual void setInsertionWorkInProgress(bool inProgress) = 0;

        // The ending
        // From the decision until the history has the result; a quit waits for it.
        virtual SharedValue<bool> beginEnding() = 0;
        virtual void publishTranscript(const TranscriptResult &result) = 0;
        virtual bool claimFinalInsertion(const InsertionDecision &decision) = 0;
        // Shows the preview of a delivery into stacked messages, when the target takes them.
        virtual bool previewStackedMessages(const InsertionDecision &decision, const DictationTarget &target) = 0;
        virtual void notePasteReceipt(const QUuid &operationId, const std::optional<PasteReceipt> &receipt) = 0;
        // The cards that follow a paste (first dictation, audio quality, language suggestion).
        virtual void offerPasteFollowUps(const QUuid &operationId, const std::optional<DictationTarget> &target,
                                         bool copied) = 0;
        virtual void watchPasteForCorrections(const QUuid &operationId, const CorrectionContext &context) = 0;
        virtual void offerFeatureCards() = 0;
        virtual void discardRecording(const std::optional<QUuid> &recordingId, const RecordingArtifact &artifact,
                                      const QUuid &runId) = 0;
        virtual void deleteRecordingFile(const QString &path, const QUuid &runId) = 0;
        virtual void recordingKept(const QUuid &recordingId) = 0;
        // Expires with the host: a callback the run hands out checks it before it calls back.
        virtual std::weak_ptr<void> lifetime() const = 0;
    };

    // How the run ended. Delivered: the decision went its route (an empty text inserts nothing).
    // Cancelled: the model was replaced under it, the recording is kept. Stale: the operation
    // ended elsewhere first (a cancel, the watchdog, a new dictation) and that path owns what is
    // left.
    struct Result {
        enum class Kind { Delivered, NoSpeech, Cancelled, Failed, Stale };
        Kind kind = Kind::Stale;
        std::optional<LocalTranscriptionError> error; // Failed, Cancelled and NoSpeech
    };

    DictationRun(Inputs inputs, Ports ports, Host &host);
    ~DictationRun();

    const QUuid &operationId() const { return m_inputs.operationId; }
    // Runs the stages, the ending and the delivery. Call once; the run must outlive the task.
    QCoro::Task<Result> start();

    static QCoro::Task<qh::Result<EnhancementRunResult, EnhancementFailure>>
    enhanceWithTimeout(Clock &clock, Enhancer &enhancer, QString text,
                       std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                       std::optional<EnhancementDestination> destination, QList<EnhancementTermHint> hints, QUuid runId,
                       CancellationToken callerCancellation = {});
    static DegradedReason degradedReason(const EnhancementFailure &failure);

private:
    struct State;
    struct StageOutcome {
        bool stale = false;
        std::optional<LocalTranscriptionError> error;
    };

    QCoro::Task<StageOutcome> runStages();
    QCoro::Task<Result> runEnding(std::optional<InsertionDecision> decision, std::optional<TranscriptResult> result,
                                  std::optional<LocalTranscriptionError> error);
    QCoro::Task<Result> runErrorArm(LocalTranscriptionError error);
    void deliverToPractice(const InsertionDecision &decision);
    void deliverToScratchpad(const InsertionDecision &decision, const ScratchpadTicket &ticket);
    QCoro::Task<void> performFinalInsertion(InsertionDecision decision, std::optional<DictationTarget> target,
                                            Duration stoppedAt);
    static Result stale() { return Result{Result::Kind::Stale, std::nullopt}; }
    // The controller may go without a quit (a teardown) while the run waits: every wait checks
    // this when it resumes and the run ends there, touching neither the host nor the ports (they
    // may be gone with it), and the recording stays for the recovery.
    bool hostGone() const { return m_hostLife.expired(); }
    void logStale() const;
    void trace(const QUuid &operationId, const QString &phase, const QString &detail) const;

    const Inputs m_inputs;
    Ports m_ports;
    Host &m_host;
    const std::weak_ptr<void> m_hostLife; // taken while the host is alive: asking it later is a use after free
    std::unique_ptr<State> m_state;
    bool m_started = false;
};

} // namespace qh::dictation
