// The controller's side of a stopped recording's run: the local transcription stage, the
// language plan, the destinations the AI service is told, the claim of the final insertion and
// the host that gives a DictationRun what stays the controller's.
#include "dictation/controller/LocalTranscriptionController.h"

#include "core/Logging.h"
#include "dictation/controller/ControllerLogging.h"

#include <QCoreApplication>

#include <algorithm>

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

namespace {
// Carries a stopped recording from audio to the one permitted insertion of its text. runDictation
// builds a DictationRun around the controller's services and a RunHost, through which the run
// reaches back for the local transcription, the description of the destination, the insertion
// claim and the cards shown after a paste. The controller's current operation id is the shared
// guard: the transcription stage compares it after its waits, because a newer dictation may have
// taken over, and the claim compares it before text is delivered. A separate lifetime token covers
// the controller being destroyed during a wait.
double milliseconds(Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
const QString kMissing = QStringLiteral("missing");

} // namespace

// ---- Enhancement destination --------------------------------------------------------------------

EnhancementDestination LocalTranscriptionController::scratchpadDestination(const ScratchpadTicket &ticket)
{
    // The three optional parts stay empty, so a scratchpad destination carries no text from the
    // document, just its kind, its trait and whether a sentence continues.
    return EnhancementDestination{QStringLiteral("document"),
                                  ticket.continuesSentence,
                                  {QStringLiteral("multi_line")},
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt};
}

// Describes the field a paste is going to, or nothing if there is no field or nothing useful to
// say. The text around the cursor is used locally to work out whether a sentence continues, even
// when it may not be shared; then just that yes or no goes into the result.
std::optional<EnhancementDestination>
LocalTranscriptionController::enhancementDestination(const std::optional<DictationTarget> &target) const
{
    if (!target || !target->field)
        return std::nullopt;
    const DestinationKind kind = target->destination.kind;
    EnhancementDestination destination;
    destination.kind = destinationKindCode(kind);
    if (target->context)
        destination.continuesSentence = m_services.targets->continuesSentence(target->context->before, kind);
    destination.traits = target->destination.traits.names();
    // Decided before the surrounding text is looked at, so such a field yields no destination even
    // where sharing is allowed.
    if (kind == DestinationKind::Other && destination.traits.isEmpty() && !destination.continuesSentence)
        return std::nullopt; // says nothing
    // The text itself is added only with the target's permission. Empty pieces stay unset, so the
    // receiver sees them as absent and not as empty strings.
    if (target->sharesContextWithAI && target->context) {
        const InsertionContext &context = *target->context;
        if (!context.before.isEmpty())
            destination.before = context.before;
        if (!context.after.isEmpty())
            destination.after = context.after;
        if (context.selection && !context.selection->isEmpty())
            destination.selection = context.selection;
    }
    return destination;
}

// ---- Language plan ------------------------------------------------------------------------------

DictationLanguagePlan LocalTranscriptionController::makeLanguagePlan(const ModelItem &model) const
{
    // The speech area's one rule for the plan; only whether a check is due is decided here. The
    // chunked transcription puts in the rest of the early-detection settings read at launch.
    const QStringList selected = m_services.enhancer->selectedLanguages();
    EarlyLanguageDetectionConfiguration early;
    early.isEnabled = m_languageDetection.enabled;
    // A clock set back makes the interval negative: no check until it has passed again.
    const bool checkDue = !m_lastLanguageCheckAt || m_lastLanguageCheckAt->secsTo(m_clock.wallNow()) >= 600;
    return DictationLanguagePlan::make(model.englishOnly, QSet<QString>(selected.begin(), selected.end()), early, checkDue);
}

// ---- The local transcription stage --------------------------------------------------------------

QCoro::Task<LocalAsrStage>
LocalTranscriptionController::runLocalASR(RecordingArtifact artifact, ModelItem model, QUuid operationId,
                                          Duration releasedAt)
{
    const QUuid op = operationId;
    // The stage comes back in one of three ways: stale when another operation has taken over, with
    // an error, or with a transcription. If the controller is gone it returns as it stands, with
    // none of these newly set, so the caller must check the lifetime first.
    LocalAsrStage stage;
    std::optional<ASRTranscription> transcription;
    // A run's stage: should the controller go while it waits, it ends at once and the run after it.
    const std::weak_ptr<int> life = m_lifetime;

    // The model load started with the recording.
    if (!m_modelLoading)
        startModelLoading(model, op);
    // The wait is on a local copy, so the member can be reset or replaced meanwhile without
    // disturbing it.
    const auto loading = *m_modelLoading;
    const bool tracing = m_services.trace->isEnabled();
    const Duration waitStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("model_load_wait"), QStringLiteral("start"));
    const Result<void, LocalTranscriptionError> loaded = co_await loading;
    if (life.expired())
        co_return stage;
    if (tracing)
        m_services.trace->completed(op, QStringLiteral("model_load_wait"), m_clock.now() - waitStart);
    // Must come before the resets below: once another operation is current, those members may
    // already belong to its model load.
    if (!isCurrentOperation(op)) {
        stage.stale = true;
        co_return stage;
    }
    // Cleared after a failure too, so the next run starts a fresh load instead of waiting on a
    // result that has already failed.
    m_modelLoading.reset();
    m_modelLoadingCancel.reset();
    if (!loaded) {
        stage.error = loaded.error();
        co_return stage;
    }
    // Set only after a successful load by the current operation; a failed or stale load leaves the
    // earlier name.
    m_prewarmedModelName = model.name;
    logMemoryUsage("after model load");

    TranscriptionEngine::Request request;
    request.audioPath = artifact.fileURL;
    // A header the disk refused to finish still says nothing of the samples written after it:
    // the file's own length tells how much was heard (a kept recording's Try Again reads it so).
    request.readsIncompleteAudio = true;
    request.model = model;
    request.runId = op;
    const DictationLanguagePlan plan = makeLanguagePlan(model);
    const Duration asrStart = m_clock.now();
    // A quit, a cancel or the phase watchdog stops this run's inference (the recording stays for
    // recovery). whisper.cpp sees the abort only between its passes, so the stage stops waiting at
    // once and the inference ends on its own: the controller takes the next key press meanwhile,
    // and the engine outlives the inference.
    const auto abort = std::make_shared<CancellationSource>();
    // The controller gets a share of this run's source and the stage keeps its own, so a later run
    // replacing the member does not change which token this one listens to.
    m_asrAbort = abort;
    request.abort = abort->token();
    // Used when a wait was cut short. If the operation is still current the run gets an abort
    // error to deal with; if it was replaced, the stage is merely stale and no error is reported.
    auto endedByAbort = [this, op, &stage] {
        if (isCurrentOperation(op))
            stage.error = LocalTranscriptionError::transcriptionAborted();
        else
            stage.stale = true;
    };
    // These stay empty unless a live transcriber was collected, and composeLanguageOutcome
    // receives them in either case.
    std::optional<QString> settledLanguage;
    std::optional<LanguageOutcome::Source> settledSource;
    std::optional<LanguageDecision> settledDecision;
    TracedTranscription report;
    // A transcriber of another operation is left alone and the whole file is transcribed instead.
    // A matching one is moved out of the member before the wait, so the member is free for the
    // next recording and this run reaches its transcriber through the abort callback below.
    if (m_transcriber && m_transcriber->operationId() == op) {
        // The live transcriber has most of the work done: collect its result.
        const std::shared_ptr<TranscriberHandle> transcriber = std::exchange(m_transcriber, {});
        m_transcriberActivity.reset();
        transcriber->recordingEnded(artifact.sampleCount);
        // The cancel is queued to the controller's event loop instead of running inside whoever
        // cancels. The weak pointer means a queued call that arrives after the transcriber has
        // gone does nothing.
        const quint64 onAbort = request.abort.onCancel([this, weak = std::weak_ptr<TranscriberHandle>(transcriber)] {
            QMetaObject::invokeMethod(
                this, [weak] { if (const auto t = weak.lock()) t->cancel(); }, Qt::QueuedConnection);
        });
        // The task holds the handle: the stage may stop waiting before the transcriber ends.
        const auto collecting = SharedValue<Result<TranscriberResult, LocalTranscriptionError>>::fromTask(
            [](std::shared_ptr<TranscriberHandle> handle) -> QCoro::Task<Result<TranscriberResult, LocalTranscriptionError>> {
                // The handle comes in as a parameter because parameters are kept in the
                // coroutine's frame. A capture would live in the temporary lambda, which is
                // destroyed while the task is still waiting.
                co_return co_await handle->result();
            }(transcriber));
        auto waiting = awaitUnlessCancelled(collecting, request.abort);
        const std::optional<Result<TranscriberResult, LocalTranscriptionError>> finished = co_await std::move(waiting);
        // Removed as soon as the wait ends, whatever the result, so a later abort no longer queues
        // a cancel for a finished transcriber.
        request.abort.removeCallback(onAbort);
        if (life.expired())
            co_return stage;
        if (!finished) {
            endedByAbort();
            co_return stage;
        }
        const Result<TranscriberResult, LocalTranscriptionError> &collected = *finished;
        // Tested before the error below: a failure of a run that has been replaced is reported as
        // stale, not as an error the user would see during the next dictation.
        if (!isCurrentOperation(op)) {
            stage.stale = true;
            co_return stage;
        }
        if (!collected) {
            stage.error = collected.error();
            co_return stage;
        }
        // A chunked result already holds the text, so the whole-file pass further down is skipped.
        // The other kind brings only what was learned while recording, and that is put into the
        // request for the pass.
        if (collected.value().kind == TranscriberResult::Kind::Chunked)
            transcription = collected.value().transcription;
        else {
            settledLanguage = collected.value().language; // the whole file, in the language it settled
            request.prepared = collected.value().prepared;
            request.checksForeignLanguage = collected.value().foreignCheckDue;
        }
        settledSource = collected.value().languageSource;
        settledDecision = collected.value().languageDecision;
        stage.speechSpan = collected.value().speechSpan;
        report = collected.value().report;
    }
    QString hintSource;
    // Fills in the plan's own choice first; a language settled by the live transcriber replaces it
    // afterwards.
    switch (plan.mode) {
    case DictationLanguagePlan::Mode::Fixed:
        request.languageHint = plan.fixedCode;
        hintSource = QStringLiteral("selection");
        break;
    case DictationLanguagePlan::Mode::Detect:
        request.languageCandidates = plan.candidates;
        hintSource = QStringLiteral("stop_detection");
        break;
    case DictationLanguagePlan::Mode::Whisper: hintSource = QStringLiteral("whisper_auto"); break;
    }
    // A settled language wins over the plan. With candidates en and es and es settled, the request
    // carries the hint es and no candidates, so the two cannot contradict each other.
    if (settledLanguage) {
        request.languageHint = settledLanguage;
        request.languageCandidates.clear();
        hintSource = LanguageOutcome::sourceLabel(settledSource.value_or(LanguageOutcome::Source::EarlyDetection));
    }
    const auto recordAsrStarted = [&](const std::optional<QString> &languageHint, const QString &source) {
        m_services.trace->record(QStringLiteral("asr_started"), op,
                                 {{QStringLiteral("model"), m_services.trace->modelLabel(model.name)},
                                  {QStringLiteral("languageHint"), languageHint.value_or(kMissing)},
                                  {QStringLiteral("languageHintSource"), source}});
    };
    if (transcription) {
        // The live transcriber's text: the record names the language it settled.
        const LanguageOutcome settled =
            composeLanguageOutcome(plan, request, *transcription, settledSource, settledDecision);
        // Recorded after the text exists, since the language is known only then; on the whole-file
        // path the same record is written before the work begins.
        recordAsrStarted(settled.code, LanguageOutcome::sourceLabel(settled.source));
    } else {
        recordAsrStarted(request.languageHint, hintSource);
        // Wrapped in a shared value so that the stage can stop waiting on an abort while the
        // transcription itself runs on to its end.
        const auto transcribing = SharedValue<Result<ASRTranscription, LocalTranscriptionError>>::fromTask(
            m_services.transcription->transcribe(request));
        auto waiting = awaitUnlessCancelled(transcribing, request.abort);
        const std::optional<Result<ASRTranscription, LocalTranscriptionError>> finished = co_await std::move(waiting);
        if (life.expired())
            co_return stage;
        if (!finished) {
            endedByAbort();
            co_return stage;
        }
        const Result<ASRTranscription, LocalTranscriptionError> &transcribed = *finished;
        if (!isCurrentOperation(op)) {
            stage.stale = true;
            co_return stage;
        }
        if (!transcribed) {
            stage.error = transcribed.error();
            co_return stage;
        }
        transcription = transcribed.value();
    }
    // Measured from after the model load, whereas the traced timing counts from the release. With
    // the release at 0 ms, the model ready at 400 ms and the text at 1000 ms, this is 600 ms and
    // the other 1000 ms. For a live transcriber it covers just the collecting, not the work done
    // while recording.
    stage.asrDurationMs = milliseconds(m_clock.now() - asrStart);
    // Composed from the final transcription whichever path produced it, so both paths share one
    // place where the language is judged and its certainty set.
    const LanguageOutcome language = composeLanguageOutcome(plan, request, *transcription, settledSource, settledDecision);
    stage.language = language.code;
    stage.languageCertain = handleLanguageOutcome(language, op);
    // From the release, as the user waits: a model still loading then counts too.
    m_services.trace->recordTranscriptionTimings(op, report, milliseconds(m_clock.now() - releasedAt));
    stage.transcription = transcription;
    co_return stage;
}

// ---- The run's host -----------------------------------------------------------------------------

class LocalTranscriptionController::RunHost final : public DictationRun::Host {
public:
    // Holds a plain reference, and the controller owns the host, so neither outlives the other. A
    // run can outlive both; it has to test lifetime() before calling any method here after a wait.
    explicit RunHost(LocalTranscriptionController &controller)
        : c(controller)
    {
    }

    bool isCurrentOperation(const QUuid &operationId) const override { return c.isCurrentOperation(operationId); }
    bool hasOperation() const override { return c.m_currentOperationId.has_value(); }
    void resetOperationState() override { c.resetOperationState(); }
    DeliveryRoute deliveryRoute() const override { return c.m_deliveryRoute; }
    std::optional<TargetTask> startTargetTask() const override { return c.m_startTargetTask; }
    std::optional<TargetTask> deliveryTargetTask() const override { return c.m_deliveryTargetTask; }

    void setPhase(DictationPhase phase) override { c.setPhase(phase); }
    void armWatchdog(Duration limit, DictationPhase phase, const QString &label, const QUuid &operationId) override
    {
        c.armWatchdog(limit, phase, label, operationId);
    }
    void cancelPhaseWatchdog() override { c.cancelPhaseWatchdog(); }

    QCoro::Task<InstantResolution> resolveInstant(RecordingArtifact artifact, QUuid operationId) override
    {
        return c.resolveInstant(std::move(artifact), operationId);
    }
    QCoro::Task<LocalAsrStage> runLocalASR(RecordingArtifact artifact, ModelItem model, QUuid operationId,
                                           Duration releasedAt) override
    {
        return c.runLocalASR(std::move(artifact), std::move(model), operationId, releasedAt);
    }
    void cancelLiveTranscriber() override { c.cancelLiveTranscriber(); }
    void cancelModelLoading() override { c.cancelModelLoading(); }
    // Only signals the load. The pending load and its cancellation source stay in place, so a
    // stage already waiting on them still gets its result and clears them itself. Without a load
    // in progress nothing happens.
    void skipModelLoad() override
    {
        if (c.m_modelLoadingCancel)
            c.m_modelLoadingCancel->cancel();
    }
    void evaluateAudioQuality(const ASRTranscription &transcription, const ModelItem &model, bool languageCertain,
                              const QUuid &operationId) override
    {
        c.evaluateAudioQuality(transcription, model, languageCertain, operationId);
    }
    // The delivery route decides who describes the destination. The given target matters for a
    // paste alone; a scratchpad route without a ticket and a practice route without a receiver
    // both give none.
    std::optional<EnhancementDestination> enhancementDestination(const std::optional<DictationTarget> &target) const override
    {
        std::optional<EnhancementDestination> destination;
        switch (c.m_deliveryRoute.kind) {
        case DeliveryRoute::Kind::Scratchpad:
            if (c.m_deliveryRoute.ticket)
                destination = scratchpadDestination(*c.m_deliveryRoute.ticket);
            break;
        case DeliveryRoute::Kind::Paste: destination = c.enhancementDestination(target); break;
        case DeliveryRoute::Kind::Practice:
            if (dictation::PracticeReceiver *receiver = c.practiceReceiver())
                destination = receiver->destination();
            break;
        }
        return destination;
    }
    PracticeReceiver *practiceReceiver() const override { return c.practiceReceiver(); }

    void scheduleSlowProcessingNotice(const QUuid &operationId, double audioDuration) override
    {
        c.scheduleSlowProcessingNotice(operationId, audioDuration);
    }
    void clearProcessingNotices() override { c.clearProcessingNotices(); }
    void refreshReadyStatus() override { c.refreshReadyStatus(); }
    void showFeedback(const InsertionFeedback &card, const QString &message) override { c.showFeedback(card, message); }
    void showError(const UserFacingError &error, bool asFeedback) override { c.showError(error, asFeedback); }
    void stopFeedbackCountdown() override { c.stopFeedbackCountdown(); }
    DeliveryState deliveryState() const override { return c.m_deliveryState; }
    void setDeliveryState(DeliveryState state) override { c.setDeliveryState(std::move(state)); }
    void setInsertionWorkInProgress(bool inProgress) override { c.setInsertionWorkInProgress(inProgress); }

    SharedValue<bool> beginEnding() override { return c.beginEnding(); }
    void publishTranscript(const TranscriptResult &result) override { c.m_transcriptResult = result; }
    bool claimFinalInsertion(const InsertionDecision &decision) override { return c.claimFinalInsertion(decision); }
    // False when there is no plan for stacked messages; otherwise the answer is whether they could
    // be presented.
    bool previewStackedMessages(const InsertionDecision &decision, const DictationTarget &target) override
    {
        if (const auto plan = c.stackedMessagePlan(decision, target))
            return c.presentStackedMessages(*plan, decision, target);
        return false;
    }
    // Stored together with the operation id, even when there is no receipt, so a reader can tell
    // which run it belongs to.
    void notePasteReceipt(const QUuid &operationId, const std::optional<PasteReceipt> &receipt) override
    {
        c.m_pendingPasteReceipt = std::make_pair(operationId, receipt);
    }
    void offerPasteFollowUps(const QUuid &operationId, const std::optional<DictationTarget> &target, bool copied) override
    {
        c.offerPasteFollowUps(operationId, target, copied);
    }
    void watchPasteForCorrections(const QUuid &operationId, const CorrectionContext &context) override
    {
        c.watchPasteForCorrections(operationId, context);
    }
    void offerFeatureCards() override { c.offerFeatureCards(); }
    void discardRecording(const std::optional<QUuid> &recordingId, const RecordingArtifact &artifact,
                          const QUuid &runId) override
    {
        c.discardRecording(recordingId, artifact, runId);
    }
    void deleteRecordingFile(const QString &path, const QUuid &runId) override { c.deleteRecordingFile(path, runId); }
    void recordingKept(const QUuid &recordingId) override
    {
        c.tellRecordingKept(recordingId);
    }
    // Handed out as a weak pointer to void: the run can test whether the controller still exists,
    // but cannot keep it alive.
    std::weak_ptr<void> lifetime() const override { return c.m_lifetime; }

private:
    LocalTranscriptionController &c;
};

// ---- The run ------------------------------------------------------------------------------------

QCoro::Task<DictationRun::Result> LocalTranscriptionController::runDictation(RecordingArtifact artifact, ModelItem model,
                                                                             QUuid operationId,
                                                                             std::optional<Duration> releasedAt)
{
    // Made once and reused. Runs hold a reference to it, and an outdated run may still be
    // finishing, so it must not be replaced while the controller lives.
    if (!m_runHost)
        m_runHost = std::make_unique<RunHost>(*this);
    DictationRun::Ports ports{m_clock,
                              *m_services.transcription,
                              *m_services.enhancer,
                              *m_services.vocabulary,
                              *m_services.inserter,
                              *m_services.journals,
                              *m_services.history,
                              *m_services.trace,
                              m_scratchpadReceiver,
                              m_shutdownCancel.token()};
    // The task holds the run too: a run gone stale goes on to its end after a new one began.
    const auto run = std::make_shared<DictationRun>(
        DictationRun::Inputs{std::move(artifact), std::move(model), operationId, releasedAt}, std::move(ports), *m_runHost);
    m_run = run;
    const std::weak_ptr<int> life = m_lifetime;
    const DictationRun::Result result = co_await run->start();
    if (life.expired())
        co_return result; // the controller went without a quit
    // A newer run may have taken the member during the wait. If run A is still finishing when B
    // starts, m_run is B; A then sees the difference and leaves it, where a plain reset would drop
    // B.
    if (m_run == run)
        m_run.reset();
    co_return result;
}

// ---- Follow-up cards of a paste -----------------------------------------------------------------

void LocalTranscriptionController::offerPasteFollowUps(const QUuid &op, const std::optional<DictationTarget> &target,
                                                       bool copied)
{
    // Decides which cards follow a paste. A quality notice holds back the language suggestion and
    // the feature cards, while the first-paste card holds back only the feature cards. Text that
    // was merely copied shows none of them, but what was pending for this run is still cleared.
    bool qualityScheduled = false;
    bool firstPasteScheduled = false;
    if (!copied) {
        static const QString firstPasteKey = QStringLiteral("Quillhaven.FirstPasteNoticePending");
        // The mark is removed as the card is scheduled, so it comes once. A copied result skips
        // this block, and the mark waits for the first real paste.
        if (m_services.defaults && m_services.defaults->boolValue(firstPasteKey)) {
            firstPasteScheduled = true;
            m_services.defaults->remove(firstPasteKey);
            showFeedbackAfterPaste(InsertionFeedback::of(InsertionFeedback::Kind::FirstDictation));
        }
        qualityScheduled = presentPendingAudioQualityNotice(op, target);
    }
    // Dropped whether or not it was shown, so it cannot turn up after a later paste. A notice
    // belonging to another operation is kept.
    if (m_pendingAudioQuality && m_pendingAudioQuality->operationId == op)
        m_pendingAudioQuality.reset();
    if (m_pendingLanguageSuggestion && m_pendingLanguageSuggestion->first == op) {
        // Taken out of the member before deciding whether to show it, so a suggestion that loses
        // to a quality notice is used up and not saved for later.
        const QString code = std::exchange(m_pendingLanguageSuggestion, std::nullopt)->second;
        if (!copied && !qualityScheduled) {
            InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::LanguageSuggestion);
            card.code = code;
            // Counted from the callback and not here, since scheduling a card is not yet showing
            // it. The controller may be gone by the time it runs, hence the lifetime test.
            showFeedbackAfterPaste(card, [this, life = std::weak_ptr<int>(m_lifetime), code] {
                if (!life.expired())
                    countLanguageSuggestionShown(code);
            });
        }
        // Returns even if the suggestion was held back, so a run that had one pending never offers
        // feature cards as well.
        return;
    }
    // Offered by the run's ending, once the history holds this dictation.
    if (!copied && !qualityScheduled && !firstPasteScheduled)
        m_featureCardsTarget = target;
}



// ---- Delivery -----------------------------------------------------------------------------------

bool LocalTranscriptionController::claimFinalInsertion(const InsertionDecision &decision)
{
    const QString source = decisionSourceLabel(decision.source);
    // Grants at most one insertion for each operation, and callers must not insert on false. The
    // current operation is tested first, so an outdated run is refused even if it never claimed.
    if (!isCurrentOperation(decision.operationId)) {
        trace(decision.operationId, QStringLiteral("insertion_decision"), QStringLiteral("source=%1 claim=stale_suppressed").arg(source));
        return false;
    }
    // Remembering one id is enough. After A has claimed, a second try by A fails here; once B is
    // current and claims, A's id is overwritten, but A is then already refused by the test above.
    if (m_finalInsertionClaimedOperationId == decision.operationId) {
        // An error: a second delivery of one run means a route forgot its claim.
        qCCritical(lcDictationController).noquote()
            << QStringLiteral("Duplicate final insertion attempt suppressed for run %1").arg(decision.operationId.toString(QUuid::WithoutBraces));
        trace(decision.operationId, QStringLiteral("insertion_decision"), QStringLiteral("source=%1 claim=duplicate_suppressed").arg(source));
        return false;
    }
    // Nothing is awaited between the tests and this line, so two deliveries taking turns on the
    // controller's thread cannot both get through.
    m_finalInsertionClaimedOperationId = decision.operationId;
    return true;
}

} // namespace qh
