#pragma once

#include "dictation/controller/DictationPorts.h"
#include "dictation/controller/DictationRun.h"
#include "dictation/controller/DictationTypes.h"
#include "dictation/controller/SharedValue.h"

#include <QPointer>

#include <concepts>

#include <QObject>
#include <QSet>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// The dictation controller: owns one dictation at a time from the key press to the text in the
// target application (start, recording, stop, transcription, enhancement, delivery, feedback).
// One instance for the life of the process, built by AppServices. Main thread only: every
// operation is a method or a QCoro task on the main thread; background work happens inside the
// neighbours. Every asynchronous step re-checks after each await that its operation is still
// the current one and drops its result otherwise. The neighbours arrive as narrow interfaces
// (DictationPorts.h) and are not owned. What follows the stop is a DictationRun: the controller
// keeps the phase and holds at most one run, the current operation's.
class LocalTranscriptionController : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LocalTranscriptionController)

public:
    using StartBlocker = dictation::StartBlocker;
    using RecordingStartReadiness = dictation::RecordingStartReadiness;
    using DeliveryRoute = dictation::DeliveryRoute;
    using InsertionDecision = dictation::InsertionDecision;
    using TargetTask = dictation::SharedValue<std::optional<DictationTarget>>;
    using FrontmostLookup = dictation::SharedValue<std::optional<TargetApplication>>;

    struct CancelledDictation {
        QUuid recordingId;
        RecordingArtifact artifact;
        bool operator==(const CancelledDictation &) const = default;
    };

    static constexpr double enhancementTimeoutSeconds = dictation::DictationRun::enhancementTimeoutSeconds;
    static constexpr std::chrono::seconds transcribingWatchdogLimit{300};
    static constexpr std::chrono::seconds enhancingWatchdogLimit = dictation::DictationRun::enhancingWatchdogLimit;

    // Early language detection, read once from the process environment by the composition root.
    struct LanguageDetection {
        bool enabled = false;
        double minimumProbability = 0.9;
    };

    explicit LocalTranscriptionController(dictation::ControllerServices services, QObject *parent = nullptr);
    void setLanguageDetection(LanguageDetection detection) { m_languageDetection = detection; }
    ~LocalTranscriptionController() override;

    // ---- Published state ----
    DictationPhase phase() const { return m_phase; }
    QString statusMessage() const { return m_statusMessage; }
    std::optional<AppAlert> activeAlert() const { return m_activeAlert; }
    void clearActiveAlert();
    DeliveryState deliveryState() const { return m_deliveryState; }
    bool insertionWorkInProgress() const { return m_insertionWorkInProgress; }
    std::optional<NoticeTimeline> feedbackTimeline() const { return m_feedbackTimeline; }
    std::optional<QUuid> currentOperationId() const { return m_currentOperationId; }
    std::optional<QUuid> currentRecordingId() const { return m_currentRecordingId; }
    DeliveryRoute deliveryRoute() const { return m_deliveryRoute; }
    std::optional<dictation::TranscriptResult> transcriptResult() const { return m_transcriptResult; }
    std::optional<CancelledDictation> pendingCancelledDictation() const { return m_pendingCancelledDictation; }
    std::optional<Duration> lastSuccessfulPasteAt() const { return m_lastSuccessfulPasteAt; }
    std::optional<RecordingNotice> recordingNotice() const { return m_recordingNotice; }
    std::optional<RecordingNotice> processingNotice() const { return m_processingNotice; }

    // The only writer of the status text; publishes only a changed text.
    void updateStatusMessage(const QString &text);

    // Brings the main window forward, through the surroundings; nothing without them.
    void focusMainWindow();

    // ---- Attached after construction ----
    // The receiver must be a QObject too; it is held weakly (none when it is destroyed).
    template <typename Receiver>
        requires std::derived_from<Receiver, QObject> && std::derived_from<Receiver, dictation::PracticeReceiver>
    void setPracticeReceiver(Receiver *receiver)
    {
        m_practiceReceiverObject = receiver;
        m_practiceReceiverPort = receiver;
    }
    void clearPracticeReceiver()
    {
        m_practiceReceiverObject.clear();
        m_practiceReceiverPort = nullptr;
    }
    dictation::PracticeReceiver *practiceReceiver() const
    {
        return m_practiceReceiverObject ? m_practiceReceiverPort : nullptr;
    }
    void setScratchpadReceiver(dictation::ScratchpadReceiver *receiver) { m_scratchpadReceiver = receiver; }
    void setStackedMessages(dictation::StackedMessages *route) { m_stackedMessages = route; }
    void setLiveDictation(dictation::LiveDictation *live) { m_liveDictation = live; }
    void connectCorrectionLearning(dictation::CorrectionLearning *learning);
    // Present only when the speech engine can transcribe while the user speaks.
    void setChunkedTranscription(dictation::ChunkedTranscription *chunked) { m_chunkedTranscription = chunked; }
    void startLiveTranscriber(const dictation::ModelItem &model, const QUuid &operationId, const QString &recordingPath);
    void setSamplePlayer(dictation::SamplePlayer *player) { m_samplePlayer = player; }

    // ---- Microphone check at start ----
    void setMicrophoneHardware(dictation::MicrophoneHardware *hardware) { m_microphoneHardware = hardware; }
    void scheduleMicrophoneNotice(quint32 deviceId, const QUuid &operationId);
    QCoro::Task<void> switchMicrophone(std::optional<quint32> deviceId);

    // ---- Introduction cards ----
    void setAnnouncements(dictation::Announcements *announcements) { m_announcements = announcements; }
    // As the surroundings say: true without them.
    bool hasRecordedMeetings() const;
    // A meeting keeps the introduction cards away; never without surroundings.
    bool isMeetingBusy() const;
    bool offerMeetingsSuggestionOrMilestone(const std::optional<DictationTarget> &target);
    bool offerInstantIntroduction(const std::optional<DictationTarget> &target);

    // ---- Language suggestion ----
    // The codes of the supported dictation languages (the app shell's list).
    void setSupportedLanguageCodes(QSet<QString> codes) { m_supportedLanguageCodes = std::move(codes); }
    std::optional<QString> checkLanguageSuggestion(const QMap<QString, double> &evidence, const QUuid &operationId) const;
    void countLanguageSuggestionShown(const QString &code);
    void addLanguage(const QString &code);
    std::optional<std::pair<QUuid, QString>> pendingLanguageSuggestion() const { return m_pendingLanguageSuggestion; }

    // ---- Audio-quality notices ----
    struct PendingAudioQuality {
        QUuid operationId;
        AudioQualityProblem problem = AudioQualityProblem::Quiet;
        QString deviceUid;
        bool operator==(const PendingAudioQuality &) const = default;
    };
    void evaluateAudioQuality(const ASRTranscription &transcription, const dictation::ModelItem &model,
                              bool languageCertain, const QUuid &operationId);
    bool presentPendingAudioQualityNotice(const QUuid &operationId, const std::optional<DictationTarget> &target);
    void playQualitySample();
    void stopQualityPlayback();
    std::optional<PendingAudioQuality> pendingAudioQuality() const { return m_pendingAudioQuality; }

    // ---- Learned words ----
    void watchPasteForCorrections(const QUuid &operationId, const dictation::CorrectionContext &context);
    void showLearnedWord(const dictation::LearningEvent &event);
    void undoLearnedWord(const QUuid &eventId);

    // ---- Instant dictation ----
    using LiveResolution = dictation::InstantResolution;
    std::shared_ptr<void> startInstantDictation(const QUuid &operationId,
                                                const std::optional<TargetApplication> &application);
    QCoro::Task<LiveResolution> resolveInstant(RecordingArtifact artifact, QUuid operationId);
    void cancelLiveDictation();
    static Duration liveOutcomeDeadline(double audioSeconds);
    // The privacy verdict of the instant stream of `operationId`, for the start target's
    // application and its focused field; traced and handed to the live handle.
    void resolveInstantPrivacy(const QUuid &operationId, const std::optional<TargetApplication> &application,
                               bool accessibilityTrusted, const std::optional<LiveFocusedField> &field);
    // The start capture: the instant verdict as soon as the field is known, then the writing
    // context for a stream the verdict allowed.
    QCoro::Task<DictationTarget> captureWithInstantVerdict(TargetApplication application,
                                                                      QUuid operationId);

    // ---- Stacked messages ----
    std::optional<QStringList> stackedMessagePlan(const InsertionDecision &decision,
                                                  const std::optional<DictationTarget> &target) const;
    bool presentStackedMessages(const QStringList &messages, const InsertionDecision &decision,
                                const DictationTarget &target);
    QCoro::Task<void> sendStackedMessages(QStringList messages, dictation::StackedMessagePreview preview);
    void copyStackedMessages(const QStringList &messages);
    // Copies the messages' text and says so, or says that nothing reached the clipboard.
    void copyStackedMessageText(const QString &text);

    // ---- Feedback cards ----
    void showFeedback(const InsertionFeedback &card, const QString &message);
    void dismissFeedback();
    void clearFeedbackForRecording();
    void stopFeedbackCountdown();
    void pauseFeedbackCountdown();
    void resumeFeedbackCountdown();
    void finishFeedback(Duration after);
    bool copyLastTranscript();
    bool canShowFollowUpCard() const;
    void showFeedbackAfterPaste(const InsertionFeedback &card, std::function<void()> onShow = {});

    // ---- Operation identity ----
    bool isCurrentOperation(const QUuid &operationId) const;
    void resetOperationState();

    // ---- Recording files ----
    void deleteRecordingFile(const QString &path, const QUuid &runId);
    void discardRecording(const std::optional<QUuid> &recordingId, const RecordingArtifact &artifact, const QUuid &runId);

    // ---- Readiness and the toggle ----
    QCoro::Task<void> toggleRecording();
    bool isProcessing() const { return m_phase == DictationPhase::Transcribing || m_phase == DictationPhase::Enhancing; }
    RecordingStartReadiness recordingStartReadiness() const;
    void refreshReadyStatus();
    void handleStartBlocker(const StartBlocker &blocker);
    void showError(const UserFacingError &error, bool asFeedback);

    // ---- Notices ----
    void refreshRecordingNotice();
    bool showStartNotice(const RecordingNotice &notice, const QUuid &operationId);
    void dismissLockHint();
    void clearRecordingNotices();
    void scheduleSlowProcessingNotice(const QUuid &operationId, double audioDuration);
    void showStillBusyNotice();
    void clearProcessingNotices();

    // ---- Model actions of the settings ----
    QCoro::Task<void> downloadAndPrewarmModel(dictation::ModelItem model);
    QCoro::Task<void> downloadModel(dictation::ModelItem model, bool selectWhenDone);
    QCoro::Task<void> resumeInterruptedModelDownloads();
    QCoro::Task<void> deleteModel(dictation::ModelItem model);
    QCoro::Task<void> moveModelsFolder(QString folder);

    // ---- Routes ----
    DeliveryRoute chooseDeliveryRoute(const std::optional<TargetApplication> &frontmost,
                                      const std::optional<dictation::ScratchpadTicket> &ticket) const;

    // ---- Start and stop ----
    QCoro::Task<void> startRecording(std::optional<dictation::ScratchpadTicket> ticket = std::nullopt);
    QCoro::Task<void> stopRecording();
    void beginTranscribingPhase(const QUuid &operationId);

    // ---- The run ----
    // The run of the stopped recording, while one is under way (none once it ended, or when a
    // new dictation began).
    const dictation::DictationRun *currentRun() const { return m_run.get(); }
    std::optional<EnhancementDestination> enhancementDestination(const std::optional<DictationTarget> &target) const;
    // A note of our own scratchpad: a multi-line document, without text around its caret.
    static EnhancementDestination scratchpadDestination(const dictation::ScratchpadTicket &ticket);

    // ---- Delivery ----
    bool claimFinalInsertion(const InsertionDecision &decision);

    // ---- Interrupted recordings ----
    QCoro::Task<void> handleSystemWillSleep();
    QCoro::Task<void> finishRecordingWithoutModel();
    QCoro::Task<void> handleMicrophoneLost();

    // ---- Cancellation and undo ----
    QCoro::Task<void> cancelDictation(bool keepingRecording);
    void undoCancel(const QUuid &recordingId);
    void retryKeptRecording(const QUuid &recordingId);
    bool startKeptRecordingRun(const QUuid &recordingId, const RecordingArtifact &artifact, const QString &reason);
    QCoro::Task<std::optional<RecordingArtifact>> keptRecordingArtifact(QUuid recordingId);
    void discardPendingCancelledDictation();

    // ---- Recovery transcription of kept recordings ----
    struct RecoveryOutcome {
        enum class Kind { Transcribed, Failed, NoSpeech, Deferred };
        Kind kind = Kind::Deferred;
        std::optional<dictation::TranscriptResult> result;
        std::optional<RecordingFailure> failure;
    };
    bool canStartRecoveryTranscription() const;
    // Cancelling `cancellation` aborts the run like a new dictation does (the outcome is deferred).
    QCoro::Task<RecoveryOutcome> transcribeRecoveredRecording(QString audioPath, RecordingJournal journal,
                                                              CancellationToken cancellation = {});
    bool isRecoveryRunning() const { return m_recoveryRun.has_value(); }

    // ---- Term correction ----
    // Loads the spell checkers the term hints will ask, while the user speaks.
    void prepareTermCorrection();
    // The spell check's dictionaries a dictation's term correction opened are let go once no
    // dictation has begun for kSpellingKeptFor after one ended: en_US holds some 4.7 MB of
    // Hunspell's tables, which stayed for the rest of the process. The next recording's start
    // opens them again (prepareTermCorrection), as it did for the first.
    void releaseSpellingLater();
    static constexpr Duration kSpellingKeptFor = std::chrono::seconds(30);

    // ---- Language plan ----
    DictationLanguagePlan makeLanguagePlan(const dictation::ModelItem &model) const;
    std::optional<QDateTime> lastLanguageCheckAt() const { return m_lastLanguageCheckAt; }
    // The language of a finished local transcription. `settledSource` and `settledDecision` are
    // the live transcriber's, when it settled the language before the recording ended.
    static dictation::LanguageOutcome composeLanguageOutcome(const DictationLanguagePlan &plan,
                                                             const dictation::TranscriptionEngine::Request &request,
                                                             const ASRTranscription &transcription,
                                                             std::optional<dictation::LanguageOutcome::Source> settledSource,
                                                             std::optional<LanguageDecision> settledDecision);
    // Notes the foreign-language check and a language to suggest, logs the decision and returns
    // whether the language is certain.
    bool handleLanguageOutcome(const dictation::LanguageOutcome &outcome, const QUuid &operationId);

    // ---- One-shot model prewarm ----
    void prewarmSelectedModel();
    void prewarm(const dictation::ModelItem &model);
    void cancelPrewarm(bool clearingPrewarmedModel);
    // `reportsFailure`: no view waits for this download's end (one taken up at launch), so a
    // failure is said here; onboarding shows the failures of its own.
    QCoro::Task<void> runModelDownload(dictation::ModelItem model, bool selectWhenDone, QVariant journalEntry,
                                       bool reportsFailure);
    std::optional<QString> prewarmedModelName() const { return m_prewarmedModelName; }
    std::optional<QString> prewarmingModelName() const { return m_prewarmingModelName; }

    // ---- Watchdog and shutdown ----
    void cancelPhaseWatchdog();
    QCoro::Task<void> shutdown();
    // How long the quit lets a run's ending (delivery, history save) finish before it settles the
    // clipboard lease as it stands; the application's quit ends 2 seconds after it began.
    static constexpr Duration quitEndingAllowance = std::chrono::milliseconds(1200);

Q_SIGNALS:
    void phaseChanged(qh::DictationPhase phase);
    void statusMessageChanged(const QString &text);
    void activeAlertChanged();
    void deliveryStateChanged();
    void insertionWorkInProgressChanged(bool inProgress);
    void feedbackTimelineChanged();
    void recordingNoticeChanged();
    void processingNoticeChanged();

private:
    class RunHost;

    void setPhase(DictationPhase phase);
    void setDeliveryState(DeliveryState state);
    void setInsertionWorkInProgress(bool inProgress);
    void setFeedbackTimeline(std::optional<NoticeTimeline> timeline);
    void scheduleFeedbackDismissal(Duration after);
    void startFeedbackDismissTask(Duration after);
    void logMemoryUsage(const char *stage) const;
    // Tell whoever hears of kept recordings (the recovery center); nobody without one.
    void tellRecordingKept(const QUuid &recordingId);
    void tellRecordingResumed(const QUuid &recordingId);

    void startModelLoading(const dictation::ModelItem &model, const QUuid &operationId);
    void cancelModelLoading();
    std::optional<QUuid> beginRecordingJournal(const QString &audioPath);
    void startRecordingPrivacyWatch(const QUuid &recordingId);
    void cancelRecordingPrivacyWatch();
    void scheduleDictationMute(const QUuid &operationId, Duration after);
    QCoro::Task<void> restoreSystemAudio();
    // The capture waits for the lookup of the application in front; nothing else does.
    void captureStartTarget(FrontmostLookup frontmost, const QUuid &operationId);
    void captureDeliveryTarget(const QUuid &operationId);
    void armWatchdog(Duration limit, DictationPhase phase, const QString &label, const QUuid &operationId);
    QCoro::Task<void> watchdogFired(Duration limit, QString label, QUuid operationId);
    enum class Interruption { Sleep, NoModel, MicrophoneLost };
    QCoro::Task<void> endInterruptedRecording(Interruption kind);
    QCoro::Task<bool> keepCandidate(QUuid recordingId, std::optional<TargetTask> startTask,
                                    RecordingFailure failure, QUuid runId);

    // Starts the run of a stopped recording and holds it until it ends.
    QCoro::Task<dictation::DictationRun::Result> runDictation(RecordingArtifact artifact, dictation::ModelItem model,
                                                              QUuid operationId, std::optional<Duration> releasedAt);
    // The local transcription stage of the run: waits for the model load, then collects the
    // live transcriber's result or transcribes the whole recording.
    QCoro::Task<dictation::LocalAsrStage> runLocalASR(RecordingArtifact artifact, dictation::ModelItem model,
                                                      QUuid operationId, Duration releasedAt);
    void offerPasteFollowUps(const QUuid &operationId, const std::optional<DictationTarget> &target, bool copied);
    QCoro::Task<std::optional<CancelledDictation>> makeCancelledDictation(std::optional<QUuid> recordingId,
                                                                          std::optional<RecordingArtifact> artifact,
                                                                          std::optional<TargetTask> startTask,
                                                                          std::optional<TargetTask> deliveryTask);
    // A run's ending under way, from the decision until the history has its result.
    dictation::SharedValue<bool> beginEnding();
    QCoro::Task<void> awaitEndingsInFlight(Duration allowance);
    void trace(const QUuid &operationId, const QString &phase, const QString &detail) const;

    dictation::ControllerServices m_services;
    Clock &m_clock;
    Clock &m_processingClock; // the phase watchdog's
    std::shared_ptr<int> m_lifetime = std::make_shared<int>(0);

    // Published
    DictationPhase m_phase = DictationPhase::Idle;
    QString m_statusMessage;
    std::optional<AppAlert> m_activeAlert;
    DeliveryState m_deliveryState;
    bool m_insertionWorkInProgress = false;
    std::optional<NoticeTimeline> m_feedbackTimeline;

    // Per operation
    std::optional<QUuid> m_currentOperationId;
    std::optional<QUuid> m_currentRecordingId;
    DeliveryRoute m_deliveryRoute;
    std::optional<QUuid> m_finalInsertionClaimedOperationId;
    std::shared_ptr<RunHost> m_runHost; // made with the first run
    std::shared_ptr<dictation::DictationRun> m_run;
    std::optional<TargetTask> m_startTargetTask;
    std::optional<TargetTask> m_deliveryTargetTask;

    // Outliving an operation
    std::optional<dictation::TranscriptResult> m_transcriptResult;
    std::optional<std::pair<QUuid, std::optional<PasteReceipt>>> m_pendingPasteReceipt;
    dictation::CorrectionLearning *m_correctionLearning = nullptr;
    dictation::SamplePlayer *m_samplePlayer = nullptr;
    std::optional<PendingAudioQuality> m_pendingAudioQuality;
    QSet<QString> m_supportedLanguageCodes;
    dictation::Announcements *m_announcements = nullptr;
    dictation::MicrophoneHardware *m_microphoneHardware = nullptr;
    dictation::ChunkedTranscription *m_chunkedTranscription = nullptr;
    std::shared_ptr<dictation::TranscriberHandle> m_transcriber;
    std::shared_ptr<void> m_transcriberActivity;
    void cancelLiveTranscriber();
    bool featureCardGapPassed() const;
    // The delivery target of a paste whose feature cards are still to be offered. They are
    // chosen once the history holds the dictation, so that its words and its day count toward
    // a milestone.
    std::optional<std::optional<DictationTarget>> m_featureCardsTarget;
    void offerFeatureCards();
    std::optional<std::pair<QUuid, QString>> m_pendingLanguageSuggestion;
    QByteArray m_qualityAudio;
    bool m_qualityPlaying = false;
    std::shared_ptr<CancellationSource> m_qualityPlaybackCancel;
    std::optional<CancelledDictation> m_pendingCancelledDictation;

    // Tasks
    std::optional<dictation::SharedValue<Result<void, LocalTranscriptionError>>> m_modelLoading;
    std::shared_ptr<CancellationSource> m_modelLoadingCancel;
    std::shared_ptr<CancellationSource> m_watchdogCancel;
    std::shared_ptr<CancellationSource> m_privacyWatchCancel;
    std::shared_ptr<CancellationSource> m_feedbackDismissCancel;
    std::shared_ptr<CancellationSource> m_spellingReleaseCancel;
    std::shared_ptr<CancellationSource> m_muteCancel;
    std::optional<dictation::SharedValue<bool>> m_muteDone;
    std::vector<dictation::SharedValue<bool>> m_endingsInFlight;
    std::shared_ptr<CancellationSource> m_asrAbort; // the inference of the run transcribing now
    CancellationSource m_shutdownCancel;

    // Feedback countdown
    std::optional<NoticeDismissTimer> m_feedbackTimer;
    qint64 m_feedbackEpoch = 0;
    std::optional<Duration> m_lastSuccessfulPasteAt;

    struct RecoveryRun {
        QUuid id;
        std::shared_ptr<CancellationSource> abort;
    };
    std::optional<RecoveryRun> m_recoveryRun;
    void abortRecoveryRun();
    void endRecoveryRun(const QUuid &id);

    std::optional<RecordingNotice> m_recordingNotice;
    std::optional<RecordingNotice> m_startRecordingNotice;
    std::shared_ptr<CancellationSource> m_recordingNoticeCancel;
    std::optional<RecordingNotice> m_processingNotice;
    std::optional<RecordingNotice> m_slowProcessingNotice;
    std::shared_ptr<CancellationSource> m_slowNoticeCancel;
    std::shared_ptr<CancellationSource> m_busyNoticeCancel;
    void setRecordingNotice(std::optional<RecordingNotice> notice);
    void setProcessingNotice(std::optional<RecordingNotice> notice);

    LanguageDetection m_languageDetection;
    std::optional<QDateTime> m_lastLanguageCheckAt;
    quint64 m_prewarmGeneration = 0;
    std::optional<QString> m_prewarmedModelName;
    std::optional<QString> m_prewarmingModelName;
    std::shared_ptr<CancellationSource> m_prewarmCancel;

    QPointer<QObject> m_practiceReceiverObject;
    dictation::PracticeReceiver *m_practiceReceiverPort = nullptr;
    dictation::ScratchpadReceiver *m_scratchpadReceiver = nullptr;
    dictation::StackedMessages *m_stackedMessages = nullptr;
    dictation::LiveDictation *m_liveDictation = nullptr;
    std::shared_ptr<dictation::LiveHandle> m_liveHandle;
};

} // namespace qh
