// Transcribing kept recordings again for the recovery center, yielding to any new dictation.
#include "dictation/controller/LocalTranscriptionController.h"

#include "dictation/controller/ControllerLogging.h"

namespace qh {

using namespace dictation;

namespace {
// Turns one kept audio file into a finished transcript: it loads the selected model, transcribes
// the whole file, corrects the words from the vocabulary, then either keeps the local text or asks
// the enhancer for a better one. A single m_recoveryRun marks the run in progress; its id decides
// who may clear it, and its cancellation source lets another part of the controller stop the model
// and speech work. Waits on the services are followed by a lifetime check before members are
// touched again, and later by a check for an abort while speech work is going on.
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }
} // namespace

// Looks at the insertion flags as well as the phase, so text still being delivered counts as busy.
// It ignores m_recoveryRun on purpose of its callers: a run in progress asks it again before
// unloading the model, and only the start adds its own test for a second run.
bool LocalTranscriptionController::canStartRecoveryTranscription() const
{
    return m_phase == DictationPhase::Idle && !m_currentOperationId && !m_insertionWorkInProgress
        && m_deliveryState.kind != DeliveryState::Kind::Inserting && !m_services.recorder->isRecording();
}

// Only signals. m_recoveryRun stays set until the coroutine notices and ends itself, so a new
// recovery cannot start while the old one is still unwinding.
void LocalTranscriptionController::abortRecoveryRun()
{
    if (m_recoveryRun)
        m_recoveryRun->abort->cancel();
}

// The id must match, so a run that ends late cannot clear the mark of a newer one. Ending the same
// run twice does nothing.
void LocalTranscriptionController::endRecoveryRun(const QUuid &id)
{
    if (m_recoveryRun && m_recoveryRun->id == id)
        m_recoveryRun.reset();
}

QCoro::Task<LocalTranscriptionController::RecoveryOutcome>
LocalTranscriptionController::transcribeRecoveredRecording(QString audioPath, RecordingJournal journal,
                                                           CancellationToken cancellation)
{
    using K = RecoveryOutcome::Kind;
    const std::optional<ModelItem> model = m_services.models->selectedModel();
    // A refusal gives the same empty outcome as an abort. Nothing is awaited between this test and
    // setting m_recoveryRun, so a second call cannot slip in between.
    if (!canStartRecoveryTranscription() || m_recoveryRun || !model || cancellation.isCancelled())
        co_return RecoveryOutcome{};
    const RecoveryRun run{QUuid::createUuid(), std::make_shared<CancellationSource>()};
    m_recoveryRun = run;
    // The caller's cancellation is passed on to the run's own source, so that token and
    // abortRecoveryRun both end in the one token the speech work watches. The callback shares
    // ownership of the source.
    const quint64 forwarding = cancellation.onCancel([abort = run.abort] { abort->cancel(); });
    // Its destructor takes the callback off the caller's token at whichever co_return ends the
    // coroutine, so none is left behind on a token that outlives the run.
    struct Unsubscribe {
        CancellationToken token;
        quint64 id;
        ~Unsubscribe() { token.removeCallback(id); }
    } unsubscribe{cancellation, forwarding};
    cancelPrewarm(false);
    const CancellationToken aborted = run.abort->token();
    // Should the controller go while this waits (a teardown without a quit), every wait ends the
    // run there, deferred: the recording stays for the next recovery.
    const std::weak_ptr<int> life = m_lifetime;
    trace(run.id, QStringLiteral("recovery"), QStringLiteral("start attempts=%1").arg(journal.automaticAttempts));

    // Turns an error into an outcome and ends the run. An abort returns before the unload, leaving
    // the model as it is. A missing model gives the empty outcome instead of Failed, so no failure
    // is reported against the recording itself. The captures are references into this coroutine's
    // frame, so it must be awaited here and not handed on.
    auto route = [&](const LocalTranscriptionError &error) -> QCoro::Task<RecoveryOutcome> {
        if (error.kind == LocalTranscriptionError::Kind::TranscriptionAborted
            || error.kind == LocalTranscriptionError::Kind::Cancelled) {
            endRecoveryRun(run.id);
            co_return RecoveryOutcome{};
        }
        // A dictation may have begun during the wait that failed and may need the loaded model, so
        // it is unloaded only while the controller is still free.
        if (canStartRecoveryTranscription())
            co_await m_services.transcription->unloadModel();
        if (life.expired())
            co_return RecoveryOutcome{};
        // Comes after the unload: clearing the mark earlier would let another recovery begin
        // loading while this one is still unloading.
        endRecoveryRun(run.id);
        if (error.kind == LocalTranscriptionError::Kind::NoSpeechDetected)
            co_return RecoveryOutcome{K::NoSpeech, std::nullopt, std::nullopt};
        if (error.kind == LocalTranscriptionError::Kind::ModelUnavailable)
            co_return RecoveryOutcome{};
        qCCritical(lcDictationController).noquote()
            << QStringLiteral("Recovery transcription failed: %1").arg(transcriptionErrorMessage(error));
        co_return RecoveryOutcome{K::Failed, std::nullopt, recordingFailure(error)};
    };

    auto loading = m_services.transcription->loadModel(*model, run.id, aborted);
    const Result<void, LocalTranscriptionError> loaded = co_await std::move(loading);
    if (life.expired())
        co_return RecoveryOutcome{};
    if (!loaded)
        co_return co_await route(loaded.error());
    // The speech detector is made ready with the model, so the whole-file pass (and its measured
    // duration) is the transcription alone.
    auto gateLoading = m_services.transcription->loadVoiceActivityModel();
    co_await std::move(gateLoading);
    if (life.expired())
        co_return RecoveryOutcome{};
    // Loading the speech detector takes no abort token, so an abort during that wait is first
    // noticed here.
    if (aborted.isCancelled()) {
        endRecoveryRun(run.id);
        co_return RecoveryOutcome{};
    }

    TranscriptionEngine::Request request;
    request.audioPath = audioPath;
    request.model = *model;
    request.readsIncompleteAudio = true;
    request.abort = aborted;
    request.runId = run.id;
    const DictationLanguagePlan plan = makeLanguagePlan(*model);
    // Whisper mode sets neither a hint nor candidates.
    if (plan.mode == DictationLanguagePlan::Mode::Fixed)
        request.languageHint = plan.fixedCode;
    else if (plan.mode == DictationLanguagePlan::Mode::Detect)
        request.languageCandidates = plan.candidates;
    const Duration started = m_clock.now();
    auto transcribing = m_services.transcription->transcribe(request);
    const Result<ASRTranscription, LocalTranscriptionError> transcribed = co_await std::move(transcribing);
    if (life.expired())
        co_return RecoveryOutcome{};
    if (!transcribed)
        co_return co_await route(transcribed.error());
    const double transcriptionDuration = seconds(m_clock.now() - started);
    // An abort can arrive just as the transcription succeeds. The text is then dropped, and the
    // model is left loaded because this return comes before the unload.
    if (aborted.isCancelled()) {
        endRecoveryRun(run.id);
        co_return RecoveryOutcome{};
    }
    if (canStartRecoveryTranscription())
        co_await m_services.transcription->unloadModel();
    if (life.expired())
        co_return RecoveryOutcome{};

    const ASRTranscription transcription = transcribed.value();
    // The field the recording was meant for is long gone: the Dictionary alone.
    auto correcting = m_services.vocabulary->correct(transcription.text, transcriptLanguage(transcription), *model, run.id,
                                                     std::nullopt);
    const TermOutcome outcome = co_await std::move(correcting);
    if (life.expired())
        co_return RecoveryOutcome{};
    const QString rawText = m_services.vocabulary->applyReplacements(outcome.text);
    const TranscriptLength length = transcriptLength(rawText);
    // Tested after the replacements, so a text they leave blank is also reported as no speech and
    // not as an empty transcript.
    if (length.trimmed.isEmpty()) {
        endRecoveryRun(run.id);
        co_return RecoveryOutcome{K::NoSpeech, std::nullopt, std::nullopt};
    }
    // The length is counted in code points, so an emoji stored as two QChars counts once. Exactly
    // 6000 still goes to the enhancer; 6001 stays local.
    const bool enhance =
        m_services.enhancer->isAvailable() && length.trimmed.toUcs4().size() <= 6000 && length.substantial();

    TranscriptResult result;
    result.id = journal.id;
    result.rawText = rawText;
    result.modelDisplayName = model->displayName;
    // Without a stop time it is worked out from the start: a duration of 2.5 s adds 2500 ms, and
    // an unknown duration leaves the creation time itself.
    result.capturedAt = journal.stoppedAt ? *journal.stoppedAt
                                          : journal.createdAt.addMSecs(qint64(journal.audioDuration.value_or(0) * 1000));
    result.audioDuration = journal.audioDuration.value_or(0);
    result.transcriptionDuration = transcriptionDuration;
    result.recoveredAt = m_clock.wallNow();
    const QString spoken = m_services.vocabulary->applySpokenCommands(rawText, transcriptLanguage(transcription));

    if (!enhance) {
        result.finalizationRoute = FinalizationRoute::LocalOnly;
        if (spoken != rawText)
            result.localCleanText = spoken;
        endRecoveryRun(run.id);
        co_return RecoveryOutcome{K::Transcribed, result, std::nullopt};
    }

    const Duration enhancementStart = m_clock.now();
    QStringList hintTerms;
    QList<EnhancementTermHint> corrections;
    for (const TermHintPair &hint : outcome.hints) {
        hintTerms << hint.term;
        corrections.append(EnhancementTermHint{hint.heard, hint.term});
    }
    const vocabulary::EnhancementVocabulary payload = m_services.vocabulary->vocabularyPayload(rawText, hintTerms, std::nullopt);
    const std::optional<QString> language = transcriptLanguage(transcription);
    Vocabulary *vocabulary = m_services.vocabulary;
    // The callback answers whether a word is spelled correctly. Outside English and Spanish it
    // says yes without asking the speller, and so it does for a word without letters, such as
    // "2024".
    const QList<EnhancementTermHint> termHints = EnhancementTermHint::hints(
        corrections, rawText, payload.terms, std::nullopt, [vocabulary, language](const QString &word) {
            if (!language || (*language != QStringLiteral("en") && *language != QStringLiteral("es")))
                return true;
            const bool hasLetter = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
            return !hasLetter || vocabulary->isCorrectlySpelled(word, *language);
        });
    // The run's own abort is not passed on: from here the caller's token counts, or the shutdown
    // token if the caller's can never be cancelled.
    auto enhancing = DictationRun::enhanceWithTimeout(m_clock, *m_services.enhancer, rawText, payload, std::nullopt, termHints, run.id,
                                        cancellation.canBeCancelled() ? cancellation : m_shutdownCancel.token());
    const auto enhanced = co_await std::move(enhancing);
    if (life.expired())
        co_return RecoveryOutcome{};
    result.enhancementDuration = seconds(m_clock.now() - enhancementStart);
    // The recording counts as transcribed either way. A failed or timed-out enhancement falls back
    // to the local text and notes the reason.
    if (enhanced) {
        result.finalizationRoute = FinalizationRoute::Enhanced;
        result.enhancedText = m_services.vocabulary->applyRewritePatterns(enhanced.value().text);
        if (!enhanced.value().telemetry.model.isEmpty())
            result.enhancementModelID = enhanced.value().telemetry.model;
        if (!enhanced.value().telemetry.promptPolicyVersion.isEmpty())
            result.enhancementPromptProfile = enhanced.value().telemetry.promptPolicyVersion;
    } else {
        result.finalizationRoute = FinalizationRoute::LocalCleanFallback;
        result.enhancementFailed = true;
        result.degradedReason = DictationRun::degradedReason(enhanced.error());
        if (spoken != rawText)
            result.localCleanText = spoken;
    }
    endRecoveryRun(run.id);
    co_return RecoveryOutcome{K::Transcribed, result, std::nullopt};
}

} // namespace qh
