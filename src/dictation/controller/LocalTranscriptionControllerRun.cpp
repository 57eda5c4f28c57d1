// The run of a stopped recording: transcription, correction, replacements, the enhancement
// policy, enhancement under its deadline, the run's ending, failures and delivery.
#include "dictation/controller/LocalTranscriptionController.h"

#include "core/Logging.h"
#include "dictation/controller/ControllerLogging.h"

#include <QCoreApplication>

#include <algorithm>

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

namespace {
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
double milliseconds(Duration d) { return std::chrono::duration<double, std::milli>(d).count(); }
const QString kMissing = QStringLiteral("missing");

// The words around the caret that term correction may use: text read from the field only when
// the privacy gate let it be read; text recognised on the screen was only read where allowed.
std::optional<InsertionContext> correctionContext(const std::optional<DictationTarget> &target)
{
    if (!target || !target->context)
        return std::nullopt;
    using Gate = ContextPrivacyGate::Decision;
    const bool gateAllowed = target->contextGate.value_or(Gate::Allowed) == Gate::Allowed;
    if (!gateAllowed && target->context->source != InsertionContext::Source::Screen)
        return std::nullopt;
    return target->context;
}
} // namespace

struct LocalTranscriptionController::Run {
    QUuid op;
    RecordingArtifact artifact;
    ModelItem model;
    Duration startInstant{};
    QDateTime startDate;
    std::optional<QUuid> recordingId;
    QUuid resultId;
    std::optional<TargetTask> startTask;
    std::optional<TargetTask> deliveryTask;
    QString recognisedText;
    std::optional<int> segmentCount;
    bool languageCertain = false;
    double asrDurationMs = 0;
    std::optional<DictationTarget> target;
    bool secureField = false;
    std::optional<QString> language;
    QStringList languageHints;
    QStringList dictionaryTerms;
    int correctedLength = 0;
    int appliedCorrections = 0;
    QString text; // after the replacements
    std::optional<LiveResult> formatted; // instant dictation's formatted result
    bool sentNearbyText = false;
    bool isCloud = false;
    double transcriptionDuration = 0;
    std::optional<double> speechSpan;
    Duration enhancementStart{};
};

struct LocalTranscriptionController::StageOutcome {
    bool stale = false;
    std::optional<LocalTranscriptionError> error;
};

// ---- Enhancement destination --------------------------------------------------------------------

EnhancementDestination LocalTranscriptionController::scratchpadDestination(const ScratchpadTicket &ticket)
{
    return EnhancementDestination{QStringLiteral("document"),
                                  ticket.continuesSentence,
                                  {QStringLiteral("multi_line")},
                                  std::nullopt,
                                  std::nullopt,
                                  std::nullopt};
}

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
    if (kind == DestinationKind::Other && destination.traits.isEmpty() && !destination.continuesSentence)
        return std::nullopt; // says nothing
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

// ---- Enhancement under a deadline ---------------------------------------------------------------

QCoro::Task<Result<EnhancementRunResult, EnhancementFailure>>
LocalTranscriptionController::enhanceWithTimeout(QString text, std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                                                 std::optional<EnhancementDestination> destination,
                                                 QList<EnhancementTermHint> hints, QUuid runId,
                                                 CancellationToken callerCancellation)
{
    using Outcome = Result<EnhancementRunResult, EnhancementFailure>;
    // A caller already cancelled gets its answer at once; nothing is sent to the AI service.
    if (callerCancellation.isCancelled())
        co_return Outcome(EnhancementFailure{std::nullopt, EnhancementDeadlineError::Cancelled});

    EnhancementTimeoutRace<Enhancer::RunResult> race(m_clock);
    Enhancer *enhancer = m_services.enhancer;
    const Duration deadline = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(enhancementTimeoutSeconds));
    const EnhancementTimeoutRace<Enhancer::RunResult>::Operation operation = [=](CancellationToken token) {
        return enhancer->enhance(text, vocabulary, destination, hints, runId, token);
    };
    auto racing = race.run(deadline, operation, callerCancellation);
    auto raced = co_await std::move(racing);
    if (!raced)
        co_return Outcome(EnhancementFailure{std::nullopt, raced.error()});
    if (!raced.value())
        co_return Outcome(EnhancementFailure{raced.value().error(), EnhancementDeadlineError::Cancelled});
    co_return Outcome(raced.value().value());
}

DegradedReason LocalTranscriptionController::degradedReason(const EnhancementFailure &failure)
{
    if (!failure.service)
        return failure.deadline == EnhancementDeadlineError::TimedOut ? DegradedReason::Timeout : DegradedReason::Network;
    switch (failure.service->kind()) {
    case EnhancementError::Kind::RequestTooLarge: return DegradedReason::InvalidResponse;
    case EnhancementError::Kind::HttpError: return DegradedReason::ProviderError;
    case EnhancementError::Kind::NetworkError:
        return failure.service->network().kind == NetworkFailure::Kind::TimedOut ? DegradedReason::Timeout
                                                                                 : DegradedReason::Network;
    case EnhancementError::Kind::ProxyNotConfigured:
    case EnhancementError::Kind::InvalidResponse:
    case EnhancementError::Kind::EmptyResponse: return DegradedReason::InvalidResponse;
    }
    return DegradedReason::ProviderError;
}

// ---- Language plan ------------------------------------------------------------------------------

DictationLanguagePlan LocalTranscriptionController::makeLanguagePlan(const ModelItem &model) const
{
    DictationLanguagePlan plan;
    if (model.englishOnly) {
        plan.mode = DictationLanguagePlan::Mode::Fixed;
        plan.code = QStringLiteral("en");
        return plan;
    }
    QStringList selected = m_services.enhancer->selectedLanguages();
    std::sort(selected.begin(), selected.end());
    if (selected.size() == 1) {
        plan.mode = DictationLanguagePlan::Mode::Fixed;
        plan.code = selected.first();
        // A clock set back makes the interval negative: no check until it has passed again.
        plan.checksForeignLanguage = !m_lastLanguageCheckAt || m_lastLanguageCheckAt->secsTo(m_clock.wallNow()) >= 600;
    } else if (selected.size() >= 2 && m_languageDetection.enabled) {
        plan.mode = DictationLanguagePlan::Mode::Detect;
        plan.candidates = selected;
    }
    return plan;
}

// ---- The local transcription stage --------------------------------------------------------------

QCoro::Task<LocalTranscriptionController::LocalAsrStage>
LocalTranscriptionController::runLocalASR(RecordingArtifact artifact, ModelItem model, QUuid operationId)
{
    const QUuid op = operationId;
    LocalAsrStage stage;
    std::optional<ASRTranscription> transcription;

    // The model load started with the recording.
    if (!m_modelLoading)
        startModelLoading(model, op);
    const auto loading = *m_modelLoading;
    const bool tracing = m_services.trace->isEnabled();
    const Duration waitStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("model_load_wait"), QStringLiteral("start"));
    const Result<void, LocalTranscriptionError> loaded = co_await loading;
    if (tracing)
        m_services.trace->completed(op, QStringLiteral("model_load_wait"), m_clock.now() - waitStart);
    if (!isCurrentOperation(op)) {
        stage.stale = true;
        co_return stage;
    }
    m_modelLoading.reset();
    m_modelLoadingCancel.reset();
    if (!loaded) {
        stage.error = loaded.error();
        co_return stage;
    }
    m_prewarmedModelName = model.name;
    logMemoryUsage("after model load");

    TranscriptionEngine::Request request;
    request.audioPath = artifact.fileURL;
    request.model = model;
    request.runId = op;
    const DictationLanguagePlan plan = makeLanguagePlan(model);
    const Duration asrStart = m_clock.now();
    // A quit, a cancel or the phase watchdog stops this run's inference (the recording stays for
    // recovery). whisper.cpp sees the abort only between its passes, so the stage stops waiting at
    // once and the inference ends on its own: the controller takes the next key press meanwhile,
    // and the engine outlives the inference.
    const auto abort = std::make_shared<CancellationSource>();
    m_asrAbort = abort;
    request.abort = abort->token();
    auto endedByAbort = [this, op, &stage] {
        if (isCurrentOperation(op))
            stage.error = LocalTranscriptionError::transcriptionAborted();
        else
            stage.stale = true;
    };
    std::optional<QString> settledLanguage;
    std::optional<LanguageOutcome::Source> settledSource;
    std::optional<LanguageDecision> settledDecision;
    if (m_transcriber && m_transcriber->operationId() == op) {
        // The live transcriber has most of the work done: collect its result.
        const std::shared_ptr<TranscriberHandle> transcriber = std::exchange(m_transcriber, {});
        m_transcriberActivity.reset();
        transcriber->recordingEnded(artifact.sampleCount);
        const quint64 onAbort = request.abort.onCancel([this, weak = std::weak_ptr<TranscriberHandle>(transcriber)] {
            QMetaObject::invokeMethod(
                this, [weak] { if (const auto t = weak.lock()) t->cancel(); }, Qt::QueuedConnection);
        });
        // The task holds the handle: the stage may stop waiting before the transcriber ends.
        const auto collecting = SharedValue<Result<TranscriberResult, LocalTranscriptionError>>::fromTask(
            [](std::shared_ptr<TranscriberHandle> handle) -> QCoro::Task<Result<TranscriberResult, LocalTranscriptionError>> {
                co_return co_await handle->result();
            }(transcriber));
        auto waiting = awaitUnlessCancelled(collecting, request.abort);
        const std::optional<Result<TranscriberResult, LocalTranscriptionError>> finished = co_await std::move(waiting);
        request.abort.removeCallback(onAbort);
        if (!finished) {
            endedByAbort();
            co_return stage;
        }
        const Result<TranscriberResult, LocalTranscriptionError> &collected = *finished;
        if (!isCurrentOperation(op)) {
            stage.stale = true;
            co_return stage;
        }
        if (!collected) {
            stage.error = collected.error();
            co_return stage;
        }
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
    }
    QString hintSource;
    switch (plan.mode) {
    case DictationLanguagePlan::Mode::Fixed:
        request.languageHint = plan.code;
        hintSource = QStringLiteral("selection");
        break;
    case DictationLanguagePlan::Mode::Detect:
        request.languageCandidates = plan.candidates;
        hintSource = QStringLiteral("stop_detection");
        break;
    case DictationLanguagePlan::Mode::Whisper: hintSource = QStringLiteral("whisper_auto"); break;
    }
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
        recordAsrStarted(settled.code, LanguageOutcome::sourceLabel(settled.source));
    } else {
        recordAsrStarted(request.languageHint, hintSource);
        const auto transcribing = SharedValue<Result<ASRTranscription, LocalTranscriptionError>>::fromTask(
            m_services.transcription->transcribe(request));
        auto waiting = awaitUnlessCancelled(transcribing, request.abort);
        const std::optional<Result<ASRTranscription, LocalTranscriptionError>> finished = co_await std::move(waiting);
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
    stage.asrDurationMs = milliseconds(m_clock.now() - asrStart);
    const LanguageOutcome language = composeLanguageOutcome(plan, request, *transcription, settledSource, settledDecision);
    stage.language = language.code;
    stage.languageCertain = handleLanguageOutcome(language, op);
    stage.transcription = transcription;
    co_return stage;
}

// ---- The stages before the decision -------------------------------------------------------------

QCoro::Task<LocalTranscriptionController::StageOutcome> LocalTranscriptionController::runStages(Run &run)
{
    const QUuid op = run.op;
    if (!isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    if (run.artifact.captureIssue) {
        cancelLiveTranscriber();
        cancelModelLoading();
        co_return StageOutcome{false, LocalTranscriptionError::recordingCaptureFailed(*run.artifact.captureIssue)};
    }

    // Instant dictation first: the server's text when it arrived in time.
    auto resolving = resolveInstant(run.artifact, op);
    const LiveResolution resolution = co_await std::move(resolving);
    if (!isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    if (resolution.kind == LiveResolution::Kind::NoSpeech)
        co_return StageOutcome{false, LocalTranscriptionError::noSpeechDetected()};
    QStringList selected = m_services.enhancer->selectedLanguages();
    std::sort(selected.begin(), selected.end());
    std::optional<ASRTranscription> instant;
    if (resolution.kind != LiveResolution::Kind::Local) {
        if (m_modelLoadingCancel)
            m_modelLoadingCancel->cancel(); // the local model is not needed
        cancelLiveTranscriber();
        const LiveResult &result = *resolution.result;
        // The server's text counts as one segment, in the language it names (else the one selected).
        instant = ASRTranscription{};
        instant->text = result.raw;
        instant->diagnostics = WhisperRunDiagnostics{
            1, result.language ? result.language : (selected.size() == 1 ? std::optional<QString>(selected.first()) : std::nullopt)};
        run.asrDurationMs = result.commitToAsrFinalMs.value_or(0);
        run.languageCertain = true;
        run.isCloud = true;
        if (resolution.kind == LiveResolution::Kind::Formatted) {
            run.formatted = result;
            run.sentNearbyText = resolution.sentNearbyText;
        }
    }
    if (!instant) {
        auto transcribing = runLocalASR(run.artifact, run.model, op);
        const LocalAsrStage stage = co_await std::move(transcribing);
        if (stage.stale)
            co_return StageOutcome{true, {}};
        if (stage.error)
            co_return StageOutcome{false, stage.error};
        instant = stage.transcription;
        run.asrDurationMs = stage.asrDurationMs;
        run.languageCertain = stage.languageCertain;
        run.language = stage.language;
        run.speechSpan = stage.speechSpan;
    } else {
        run.language = transcriptLanguage(*instant);
    }
    const ASRTranscription transcription = *instant;
    run.recognisedText = transcription.text;
    if (transcription.diagnostics)
        run.segmentCount = int(transcription.diagnostics->segmentCount);
    if (m_deliveryRoute.kind != DeliveryRoute::Kind::Practice && !run.isCloud)
        evaluateAudioQuality(transcription, run.model, run.languageCertain, op);
    if (!isCurrentOperation(op))
        co_return StageOutcome{true, {}};

    // Delivery target.
    if (const std::optional<TargetTask> task = m_deliveryTargetTask)
        run.target = co_await *task;
    run.secureField = run.target && run.target->isSecureField();
    if (!isCurrentOperation(op))
        co_return StageOutcome{true, {}};

    // Term correction never reads a password field.
    TermOutcome outcome{transcription.text, 0, {}};
    if (!run.target
        || (!run.target->isSecureField() && run.target->contextGate != ContextPrivacyGate::Decision::PasswordLike)) {
        auto correcting = m_services.vocabulary->correct(transcription.text, run.language, run.model, op,
                                                             correctionContext(run.target));
        outcome = co_await std::move(correcting);
    }
    if (!isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    m_currentTermOutcome = outcome;
    run.appliedCorrections = outcome.appliedCount;

    run.languageHints = selected;
    run.dictionaryTerms = m_services.vocabulary->protectedTerms();
    run.correctedLength = int(outcome.text.toUcs4().size());

    const bool tracing = m_services.trace->isEnabled();
    const Duration replacementsStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("dictionary_replacements"), QStringLiteral("start"));
    run.text = m_services.vocabulary->applyReplacements(outcome.text);
    if (tracing)
        m_services.trace->completed(op, QStringLiteral("dictionary_replacements"), m_clock.now() - replacementsStart);
    trace(op, QStringLiteral("dictionary_replacements"),
          run.secureField ? QStringLiteral("secure_field") : QStringLiteral("chars=%1").arg(characterCount(run.text)));
    logMemoryUsage("after transcription");
    if (!isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    co_return StageOutcome{};
}

// ---- The run ------------------------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::runPipeline(RecordingArtifact artifact, ModelItem model, QUuid operationId,
                                                            std::optional<Duration> releasedAt)
{
    Run run;
    run.op = operationId;
    run.artifact = artifact;
    run.model = model;
    run.startInstant = releasedAt.value_or(m_clock.now());
    run.startDate = m_clock.wallNow();
    const Duration startMono = m_clock.now();
    run.recordingId = m_services.journals->recordingId(artifact.fileURL);
    run.resultId = run.recordingId.value_or(QUuid::createUuid());
    scheduleSlowProcessingNotice(operationId, artifact.duration);
    run.startTask = m_startTargetTask;
    run.deliveryTask = m_deliveryTargetTask;

    const StageOutcome stages = co_await runStages(run);
    const bool tracing = m_services.trace->isEnabled();
    // A delivery follows a good run: its model is freed once that is over (returnFreedMemory()).
    auto unloadModel = [&](bool freeLater) -> QCoro::Task<void> {
        const Duration started = tracing ? m_clock.now() : Duration{};
        if (tracing)
            trace(operationId, QStringLiteral("model_unload"), QStringLiteral("start"));
        if (freeLater)
            co_await m_services.transcription->unloadModelFreeingLater();
        else
            co_await m_services.transcription->unloadModel();
        if (tracing)
            m_services.trace->completed(operationId, QStringLiteral("model_unload"), m_clock.now() - started);
        logMemoryUsage("after model unload");
    };

    if (stages.stale || stages.error) {
        if (stages.stale)
            logStale(operationId);
        co_await unloadModel(false);
        co_await runEnding(run, std::nullopt, std::nullopt, stages.stale ? std::nullopt : stages.error);
        co_return;
    }

    // The model is unloaded once per run, before any AI request.
    co_await unloadModel(true);
    if (run.secureField)
        discardRecording(run.recordingId, run.artifact, operationId);
    run.transcriptionDuration = seconds(m_clock.now() - startMono);

    const TranscriptLength length = transcriptLength(run.text);
    const int words = length.words;
    const int characters = length.characters;
    const bool substantial = length.substantial();
    m_services.trace->record(QStringLiteral("asr_completed"), operationId,
                             {{QStringLiteral("transcriptionDurationMs"), QString::number(run.asrDurationMs, 'f', 1)},
                              {QStringLiteral("rawChars"), run.secureField ? kMissing : QString::number(characters)},
                              {QStringLiteral("wordCount"), run.secureField ? kMissing : QString::number(words)},
                              {QStringLiteral("model"), m_services.trace->modelLabel(run.model.name)},
                              {QStringLiteral("whisperLanguage"), run.language.value_or(kMissing)},
                              {QStringLiteral("whisperSegments"), run.segmentCount ? QString::number(*run.segmentCount) : kMissing}});

    // ---- Enhancement policy ----
    const bool available = m_services.enhancer->isAvailable();
    QString policy = QStringLiteral("local_clean");
    QString reason;
    if (run.secureField)
        reason = QStringLiteral("secure_field");
    else if (!available)
        reason = QStringLiteral("enhancement_not_configured");
    else if (run.target && run.target->contextGate == ContextPrivacyGate::Decision::PasswordLike)
        reason = QStringLiteral("password_like_field");
    else if (run.correctedLength > 6000)
        reason = QStringLiteral("transcript_too_long_for_deadline");
    else if (substantial) {
        policy = QStringLiteral("worker_owned");
        reason = QStringLiteral("substantial_transcript");
    } else
        reason = QStringLiteral("short_transcript");
    m_services.trace->record(QStringLiteral("enhancement_policy_selected"), operationId,
                             {{QStringLiteral("policy"), policy},
                              {QStringLiteral("reason"), reason},
                              {QStringLiteral("transcriptChars"), run.secureField ? kMissing : QString::number(characters)}});

    auto makeResult = [&](FinalizationRoute route) {
        TranscriptResult result;
        result.id = run.resultId;
        result.rawText = run.text;
        result.modelDisplayName = run.model.displayName;
        result.finalizationRoute = route;
        result.capturedAt = m_clock.wallNow();
        result.audioDuration = run.artifact.duration;
        result.transcriptionDuration = run.transcriptionDuration;
        return result;
    };
    auto makeDecision = [&](const QString &text, InsertionDecisionSource source) {
        InsertionDecision decision;
        decision.operationId = operationId;
        decision.textToInsert = text;
        decision.source = source;
        decision.shouldInsert = !text.isEmpty();
        return decision;
    };

    if (run.secureField) {
        // Spoken commands are not applied and nothing reaches the history.
        co_await runEnding(run, makeDecision(run.text, InsertionDecisionSource::RawSkippedEnhancement), std::nullopt, std::nullopt);
        co_return;
    }
    const bool formattedRow = run.formatted && (reason == QStringLiteral("substantial_transcript") || reason == QStringLiteral("short_transcript"));
    if (formattedRow) {
        // The server already formatted the text: correct and replace it like a local one.
        auto correcting = m_services.vocabulary->correct(run.formatted->text, run.language, run.model, operationId,
                                                             correctionContext(run.target));
        const TermOutcome corrected = co_await std::move(correcting);
        if (!isCurrentOperation(operationId)) {
            logStale(operationId);
            co_return;
        }
        const QString text = m_services.vocabulary->applyReplacements(corrected.text);
        trace(operationId, QStringLiteral("instant"),
              QStringLiteral("delivered=formatted path=") + run.formatted->commitPath.value_or(QStringLiteral("unknown")));
        TranscriptResult result = makeResult(FinalizationRoute::Enhanced);
        result.enhancedText = text;
        result.enhancementDuration = 0;
        result.enhancementModelID = run.formatted->formatterModel;
        result.enhancementPromptProfile = QStringLiteral("instant-") + run.formatted->promptPolicyVersion.value_or(QStringLiteral("l1"));
        InsertionDecision decision = makeDecision(text, InsertionDecisionSource::Enhanced);
        decision.continuityHints.aiUsedNearbyText = run.sentNearbyText;
        co_await runEnding(run, decision, result, std::nullopt);
        co_return;
    }
    if (policy != QStringLiteral("worker_owned")) {
        const QString spoken = m_services.vocabulary->applySpokenCommands(run.text, run.language);
        TranscriptResult result = makeResult(FinalizationRoute::LocalOnly);
        if (spoken != run.text)
            result.localCleanText = spoken;
        co_await runEnding(run, makeDecision(spoken, InsertionDecisionSource::RawSkippedEnhancement), result, std::nullopt);
        co_return;
    }

    // A dictation that ended (cancelled, reset by the watchdog) while the model unloaded never
    // sends its text to the AI service.
    if (!isCurrentOperation(operationId)) {
        logStale(operationId);
        co_return;
    }

    // The request waits on the AI service anyway: the model's memory goes back meanwhile.
    m_services.transcription->returnFreedMemory();
    setPhase(DictationPhase::Enhancing);
    armWatchdog(enhancingWatchdogLimit, DictationPhase::Enhancing, QStringLiteral("enhancing"), operationId);

    QStringList hintTerms;
    if (m_currentTermOutcome) {
        for (const TermHintPair &hint : m_currentTermOutcome->hints)
            hintTerms << hint.term;
    }
    std::optional<QString> nearby;
    if (run.target && run.target->context) {
        const InsertionContext &context = *run.target->context;
        nearby = QStringList{context.before, context.selection.value_or(QString()), context.after}.join(QLatin1Char(' '));
    }
    const vocabulary::EnhancementVocabulary payload = m_services.vocabulary->vocabularyPayload(run.text, hintTerms, nearby);
    if (payload.wasTruncated())
        trace(operationId, QStringLiteral("enhancement_vocabulary"),
              QStringLiteral("included=%1 total=%2 truncated=true").arg(payload.includedTerms).arg(payload.totalTerms));
    run.enhancementStart = m_clock.now();

    std::optional<EnhancementDestination> destination;
    switch (m_deliveryRoute.kind) {
    case DeliveryRoute::Kind::Scratchpad:
        if (m_deliveryRoute.ticket)
            destination = scratchpadDestination(*m_deliveryRoute.ticket);
        break;
    case DeliveryRoute::Kind::Paste: destination = enhancementDestination(run.target); break;
    case DeliveryRoute::Kind::Practice:
        if (dictation::PracticeReceiver *receiver = practiceReceiver())
            destination = receiver->destination();
        break;
    }

    QList<EnhancementTermHint> corrections;
    if (m_currentTermOutcome) {
        for (const TermHintPair &hint : m_currentTermOutcome->hints)
            corrections.append(EnhancementTermHint{hint.heard, hint.term});
    }
    std::optional<QString> destinationText;
    if (destination && destination->hasNearbyText()) {
        QStringList parts;
        for (const auto &part : {destination->before, destination->selection, destination->after}) {
            if (part)
                parts << *part;
        }
        destinationText = parts.join(QLatin1Char('\n'));
    }
    const std::optional<QString> language = run.language;
    Vocabulary *vocabulary = m_services.vocabulary;
    const QList<EnhancementTermHint> termHints = EnhancementTermHint::hints(
        corrections, run.text, payload.terms, destinationText, [vocabulary, language](const QString &word) {
            if (!language || (*language != QStringLiteral("en") && *language != QStringLiteral("es")))
                return true;
            const bool hasLetter = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
            return !hasLetter || vocabulary->isCorrectlySpelled(word, *language);
        });

    const auto enhanced = co_await enhanceWithTimeout(run.text, payload, destination, termHints, operationId,
                                                      m_shutdownCancel.token());
    if (!isCurrentOperation(operationId)) {
        logStale(operationId);
        co_return;
    }
    if (enhanced) {
        const EnhancementRunResult &value = enhanced.value();
        const QString text = m_services.vocabulary->applyRewritePatterns(value.text);
        TranscriptResult result = makeResult(FinalizationRoute::Enhanced);
        result.enhancedText = text;
        result.enhancementDuration = seconds(m_clock.now() - run.enhancementStart);
        if (!value.telemetry.model.isEmpty())
            result.enhancementModelID = value.telemetry.model;
        if (!value.telemetry.promptPolicyVersion.isEmpty())
            result.enhancementPromptProfile = value.telemetry.promptPolicyVersion;
        InsertionDecision decision = makeDecision(text, InsertionDecisionSource::Enhanced);
        decision.continuityHints.aiUsedNearbyText = value.sentNearbyText;
        co_await runEnding(run, decision, result, std::nullopt);
        co_return;
    }

    const EnhancementFailure &failure = enhanced.error();
    const DegradedReason why = degradedReason(failure);
    m_services.trace->record(QStringLiteral("enhancement_failed_or_timeout"), operationId,
                             {{QStringLiteral("errorClass"), failure.service ? QStringLiteral("EnhancementError")
                                                                             : QStringLiteral("EnhancementDeadlineError")},
                              {QStringLiteral("timeoutMs"), why == DegradedReason::Timeout ? QStringLiteral("6000.0") : kMissing},
                              {QStringLiteral("degradedReason"), degradedReasonLabel(why)},
                              {QStringLiteral("retryCount"), kMissing},
                              {QStringLiteral("fallbackUsed"), QStringLiteral("true")}});
    const QString spoken = m_services.vocabulary->applySpokenCommands(run.text, run.language);
    TranscriptResult result = makeResult(FinalizationRoute::LocalCleanFallback);
    if (spoken != run.text)
        result.localCleanText = spoken;
    result.enhancementFailed = true;
    result.degradedReason = why;
    result.enhancementDuration = seconds(m_clock.now() - run.enhancementStart);
    InsertionDecision decision = makeDecision(spoken, InsertionDecisionSource::LocalCleanFallback);
    decision.degradedReason = why;
    co_await runEnding(run, decision, result, std::nullopt);
}

// ---- The ending ---------------------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::runEnding(Run &run, std::optional<InsertionDecision> decision,
                                                          std::optional<TranscriptResult> result,
                                                          std::optional<LocalTranscriptionError> error)
{
    const QUuid op = run.op;
    if (!isCurrentOperation(op))
        co_return; // cancelled, or reset by the watchdog: the path that ended it owns everything
    cancelPhaseWatchdog();
    setPhase(DictationPhase::Idle);
    if (error) {
        co_await runErrorArm(run, *error);
        co_return;
    }

    // From here to the history save the run holds what the user would lose at a quit: the
    // clipboard lent to the transcript and the transcript itself. The quit waits for this.
    const SharedValue<bool> ending = beginEnding();

    if (result)
        m_transcriptResult = result;
    if (decision) {
        decision->continuityHints.languageCode = run.language;
        decision->continuityHints.protectedWords = run.dictionaryTerms;
        trace(op, QStringLiteral("insertion_decision"),
              QStringLiteral("source=%1 shouldInsert=%2 chars=%3 degradedReason=%4")
                  .arg(decisionSourceLabel(decision->source), decision->shouldInsert ? QStringLiteral("true") : QStringLiteral("false"),
                       run.secureField ? QStringLiteral("redacted") : QString::number(characterCount(decision->textToInsert)),
                       decision->degradedReason ? degradedReasonLabel(*decision->degradedReason) : QStringLiteral("none")));
    }
    const bool practice = m_deliveryRoute.kind == DeliveryRoute::Kind::Practice;
    if (!decision || !decision->shouldInsert) {
        refreshReadyStatus();
    } else if (practice) {
        deliverToPractice(*decision, run.recognisedText.isEmpty() ? decision->textToInsert : run.recognisedText,
                          run.speechSpan, run.artifact.duration);
    } else if (m_deliveryRoute.kind == DeliveryRoute::Kind::Scratchpad && m_deliveryRoute.ticket) {
        deliverToScratchpad(*decision, *m_deliveryRoute.ticket);
    } else {
        std::optional<DictationTarget> target;
        bool previewed = false;
        if (const std::optional<TargetTask> task = m_deliveryTargetTask) {
            target = co_await *task;
            if (target) {
                if (const auto plan = stackedMessagePlan(*decision, target))
                    previewed = presentStackedMessages(*plan, *decision, *target);
            }
        }
        if (!previewed)
            co_await performFinalInsertion(*decision, target, run.startInstant);
    }

    if (m_deliveryRoute.kind == DeliveryRoute::Kind::Paste && result && !run.recognisedText.isEmpty()) {
        watchPasteForCorrections(op, CorrectionContext{run.recognisedText, run.appliedCorrections, run.language, run.languageHints});
    }
    if (!practice && result) {
        // The recording goes only once the history has saved the result.
        [](HistorySink *history, JournalStore *journals, TranscriptResult result, QUuid op,
           std::optional<QUuid> recordingId, SharedValue<bool> ending) -> QCoro::Task<void> {
            const bool saved = co_await history->add(result, op);
            if (saved && recordingId)
                journals->remove(*recordingId);
            ending.set(true);
        }(m_services.history, m_services.journals, *result, op, run.recordingId, ending);
        // The add above runs at once up to the save, so the history's word total and streak
        // include this dictation when a milestone is chosen.
        offerFeatureCards();
        resetOperationState();
        co_return;
    }
    offerFeatureCards();
    if (!run.secureField)
        discardRecording(run.recordingId, run.artifact, op);
    resetOperationState();
    ending.set(true);
}

QCoro::Task<void> LocalTranscriptionController::runErrorArm(Run &run, LocalTranscriptionError error)
{
    const QUuid op = run.op;
    resetOperationState();
    if (error.kind == LocalTranscriptionError::Kind::Cancelled) {
        if (run.recordingId) {
            trace(op, QStringLiteral("recording_cleanup"), QStringLiteral("kept_pending reason=model_replaced"));
            if (onRecordingKept)
                onRecordingKept(*run.recordingId);
        } else {
            deleteRecordingFile(run.artifact.fileURL, op);
        }
        refreshReadyStatus();
        co_return;
    }
    if (error.kind == LocalTranscriptionError::Kind::NoSpeechDetected) {
        discardRecording(run.recordingId, run.artifact, op);
        trace(op, QStringLiteral("insertion_decision"), QStringLiteral("source=no_speech shouldInsert=false"));
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::NoSpeech), transcriptionErrorMessage(error));
        co_return;
    }

    const RecordingFailure failure = recordingFailure(error);
    bool kept = false;
    if (!run.recordingId) {
        deleteRecordingFile(run.artifact.fileURL, op);
    } else {
        // The captures write the recording's privacy; the decision must see it.
        if (run.startTask)
            co_await *run.startTask;
        if (run.deliveryTask)
            co_await *run.deliveryTask;
        const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(*run.recordingId);
        if (journal && journal->privacy == RecordingPrivacy::Recoverable) {
            m_services.journals->update(*run.recordingId, [failure](RecordingJournal &j) { j.markFailed(failure); });
            trace(op, QStringLiteral("recording_cleanup"), QStringLiteral("kept_failed reason=") + rawValue(failure));
            if (onRecordingKept)
                onRecordingKept(*run.recordingId);
            kept = true;
        } else {
            m_services.journals->remove(*run.recordingId);
            trace(op, QStringLiteral("recording_cleanup"), QStringLiteral("secret_deleted"));
        }
    }
    if (m_currentOperationId)
        co_return; // a new dictation has begun: no card for the old one
    if (kept) {
        qCWarning(lcDictationController).noquote()
            << QStringLiteral("Transcription failed; the recording is kept for Retry: %1").arg(userFacing(error).logDescription);
        showFeedback(InsertionFeedback::failedKeptForRetry(savedToRetryMessage(), *run.recordingId), savedToRetryMessage());
    } else {
        showError(userFacing(error), true);
    }
}

// ---- Delivery -----------------------------------------------------------------------------------

bool LocalTranscriptionController::claimFinalInsertion(const InsertionDecision &decision)
{
    const QString source = decisionSourceLabel(decision.source);
    if (!isCurrentOperation(decision.operationId)) {
        trace(decision.operationId, QStringLiteral("insertion_decision"), QStringLiteral("source=%1 claim=stale_suppressed").arg(source));
        return false;
    }
    if (m_finalInsertionClaimedOperationId == decision.operationId) {
        qCWarning(lcDictationController).noquote()
            << QStringLiteral("Duplicate final insertion attempt suppressed for run %1").arg(decision.operationId.toString(QUuid::WithoutBraces));
        trace(decision.operationId, QStringLiteral("insertion_decision"), QStringLiteral("source=%1 claim=duplicate_suppressed").arg(source));
        return false;
    }
    m_finalInsertionClaimedOperationId = decision.operationId;
    return true;
}

void LocalTranscriptionController::deliverToPractice(const InsertionDecision &decision, const QString &rawText,
                                                     std::optional<double> speechSpan, double audioDuration)
{
    if (!claimFinalInsertion(decision))
        return;
    const int corrections = m_currentTermOutcome ? m_currentTermOutcome->appliedCount : 0;
    PracticeDictationResult result;
    result.text = decision.textToInsert;
    result.stickers = PracticeDictationResult::stickersFor(rawText, decision.textToInsert, corrections);
    result.audioDuration = audioDuration;
    result.speechDuration = speechSpan;
    trace(decision.operationId, QStringLiteral("insertion"),
          QStringLiteral("route=practice stickers=%1").arg(result.stickers.size()));
    if (dictation::PracticeReceiver *receiver = practiceReceiver()) {
        receiver->record(result);
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::Inserted), tr("Ready to dictate."));
    } else {
        m_services.inserter->copyText(decision.textToInsert);
        refreshReadyStatus();
    }
}

void LocalTranscriptionController::deliverToScratchpad(const InsertionDecision &decision, const ScratchpadTicket &ticket)
{
    if (!claimFinalInsertion(decision)) {
        refreshReadyStatus();
        return;
    }
    const std::optional<QStringList> rules = m_scratchpadReceiver
        ? m_scratchpadReceiver->insertDictation(decision.textToInsert, ticket, decision.continuityHints)
        : std::nullopt;
    const bool inserted = rules.has_value();
    trace(decision.operationId, QStringLiteral("insertion"),
          QStringLiteral("route=scratchpad outcome=%1 rules=%2")
              .arg(inserted ? QStringLiteral("inserted") : QStringLiteral("copied"), rules.value_or(QStringList()).join(QLatin1Char(','))));
    if (inserted) {
        showFeedback(InsertionFeedback::of(decision.degradedReason ? InsertionFeedback::Kind::LocalCleanFallback
                                                                   : InsertionFeedback::Kind::Inserted),
                     tr("Added to your note."));
    } else {
        m_services.inserter->copyText(decision.textToInsert);
        showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedToClipboard),
                     tr("The note was closed, so it’s copied. Press Ctrl+V to paste."));
    }
}

QCoro::Task<void> LocalTranscriptionController::performFinalInsertion(InsertionDecision decision,
                                                                      std::optional<DictationTarget> target, Duration stoppedAt)
{
    if (!claimFinalInsertion(decision)) {
        refreshReadyStatus();
        co_return;
    }
    const QUuid op = decision.operationId;
    stopFeedbackCountdown();
    clearProcessingNotices();
    setInsertionWorkInProgress(true);
    setDeliveryState(DeliveryState::inserting());

    const bool secure = target && target->isSecureField();
    const QString insertedChars = secure ? kMissing : QString::number(characterCount(decision.textToInsert));
    m_services.trace->record(QStringLiteral("final_insert_started"), op,
                             {{QStringLiteral("insertedChars"), insertedChars},
                              {QStringLiteral("targetCategory"), target ? target->fieldCategory() : kMissing},
                              {QStringLiteral("stopToFinalTextMs"), QString::number(milliseconds(m_clock.now() - stoppedAt), 'f', 1)}});
    auto stopToPasteCommandMs = std::make_shared<std::optional<double>>();
    const bool tracing = m_services.trace->isEnabled();
    const Duration insertionStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("insertion"), QStringLiteral("start"));

    std::weak_ptr<int> life = m_lifetime;
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    const TextInserter::ProgressHandler onProgress =
        [this, life, op, stoppedAt, stopToPasteCommandMs](const InsertionProgress &progress) {
            if (life.expired())
                return;
            if (progress.kind == InsertionProgress::Kind::PasteCommandPosted) {
                if (!*stopToPasteCommandMs)
                    *stopToPasteCommandMs = milliseconds(m_clock.now() - stoppedAt);
                if (isCurrentOperation(op) && m_deliveryState.kind == DeliveryState::Kind::Inserting)
                    showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PasteSent), tr("Pasted into the active app."));
            } else if (isCurrentOperation(op)) {
                m_pendingPasteReceipt = std::make_pair(op, progress.receipt);
            }
        };
    auto insertion = m_services.inserter->insert(decision.textToInsert, decision.continuityHints, target, op, onProgress);
    InsertionResult result = co_await std::move(insertion);

    if (tracing)
        m_services.trace->completed(op, QStringLiteral("insertion"), m_clock.now() - insertionStart);
    setInsertionWorkInProgress(false);
    if (result.kind == InsertionResult::Kind::CopiedToClipboard && result.undeliveredText
        && !result.undeliveredText->isEmpty()) {
        // The rest of a delivery that stopped part-way is the user's to paste. When it cannot be
        // written the user is told so; the history keeps the whole transcript either way.
        const bool wrote = m_services.inserter->copyText(*result.undeliveredText);
        trace(op, QStringLiteral("insertion_clipboard"),
              QStringLiteral("rest chars=%1 wrote=%2")
                  .arg(secure ? kMissing : QString::number(characterCount(*result.undeliveredText)),
                       wrote ? QStringLiteral("true") : QStringLiteral("false")));
        if (!wrote)
            result.reason = InsertionResult::FallbackReason::PasteboardWriteFailed;
    }
    const QString fallbackCode = result.reason ? InsertionResult::reasonCode(*result.reason) : kMissing;
    const bool copied = result.kind == InsertionResult::Kind::CopiedToClipboard;
    m_services.trace->record(
        QStringLiteral("final_insert_completed"), op,
        {{QStringLiteral("insertedChars"), insertedChars},
         {QStringLiteral("totalStopToInsertMs"), QString::number(milliseconds(m_clock.now() - stoppedAt), 'f', 1)},
         {QStringLiteral("stopToPasteCommandMs"), *stopToPasteCommandMs ? QString::number(**stopToPasteCommandMs, 'f', 1) : kMissing},
         {QStringLiteral("insertionMethod"), InsertionResult::routeCode(result.route)},
         {QStringLiteral("outcome"), InsertionResult::kindCode(result.kind)},
         {QStringLiteral("degradedReason"), decision.degradedReason ? degradedReasonLabel(*decision.degradedReason)
                                                                    : (copied && result.reason ? fallbackCode : kMissing)},
         {QStringLiteral("enhancementDegradedReason"), decision.degradedReason ? degradedReasonLabel(*decision.degradedReason) : kMissing},
         {QStringLiteral("insertionFallbackReason"), copied && result.reason ? fallbackCode : kMissing}});
    trace(op, QStringLiteral("insertion"),
          QStringLiteral("route=%1 outcome=%2 reason=%3")
              .arg(InsertionResult::routeCode(result.route), InsertionResult::kindCode(result.kind),
                   copied && result.reason ? fallbackCode : QStringLiteral("none")));

    const bool degraded = decision.degradedReason.has_value();
    const QString degradedText = decision.fallbackMessage ? *decision.fallbackMessage
                                 : degraded                ? degradedMessage(*decision.degradedReason)
                                                           : QString();
    const bool stillInserting = m_deliveryState.kind == DeliveryState::Kind::Inserting;
    switch (result.kind) {
    case InsertionResult::Kind::PasteCommandPosted:
        if (degraded)
            showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::LocalCleanFallback), degradedText);
        else if (stillInserting)
            showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PasteSent), tr("Pasted into the active app."));
        break;
    case InsertionResult::Kind::ConfirmedInsertion:
        if (degraded)
            showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::LocalCleanFallback), degradedText);
        else if (stillInserting || result.route == InsertionResult::Route::MenuPaste)
            showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::Inserted), tr("Pasted into the text field."));
        break;
    case InsertionResult::Kind::CopiedToClipboard: {
        using R = InsertionResult::FallbackReason;
        const R reason = result.reason.value_or(R::PasteNotConsumed);
        const QString message = pasteFallbackMessage(reason, result.pasteChord);
        switch (reason) {
        case R::PostEventUnavailable: showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PermissionRequired), message); break;
        case R::PasteboardWriteFailed:
        case R::SecureFieldNotPasted: showFeedback(InsertionFeedback::recordingError(message), message); break;
        case R::PartialPaste: showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedRest), message); break;
        default: showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedToClipboard), message); break;
        }
        break;
    }
    }

    // Follow-up cards of a paste.
    bool qualityScheduled = false;
    bool firstPasteScheduled = false;
    if (!copied) {
        static const QString firstPasteKey = QStringLiteral("Quillhaven.FirstPasteNoticePending");
        if (m_services.defaults && m_services.defaults->boolValue(firstPasteKey)) {
            firstPasteScheduled = true;
            m_services.defaults->remove(firstPasteKey);
            showFeedbackAfterPaste(InsertionFeedback::of(InsertionFeedback::Kind::FirstDictation));
        }
        qualityScheduled = presentPendingAudioQualityNotice(op, target);
    }
    if (m_pendingAudioQuality && m_pendingAudioQuality->operationId == op)
        m_pendingAudioQuality.reset();
    if (m_pendingLanguageSuggestion && m_pendingLanguageSuggestion->first == op) {
        const QString code = std::exchange(m_pendingLanguageSuggestion, std::nullopt)->second;
        if (!copied && !qualityScheduled) {
            InsertionFeedback card = InsertionFeedback::of(InsertionFeedback::Kind::LanguageSuggestion);
            card.code = code;
            showFeedbackAfterPaste(card, [this, life, code] {
                if (!life.expired())
                    countLanguageSuggestionShown(code);
            });
        }
        co_return;
    }
    // Offered by the run's ending, once the history holds this dictation.
    if (!copied && !qualityScheduled && !firstPasteScheduled)
        m_featureCardsTarget = target;
}

} // namespace qh
