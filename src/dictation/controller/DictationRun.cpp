// The run of a stopped recording: transcription, correction, replacements, the enhancement
// policy and enhancement under its deadline. Its ending and the delivery are in
// DictationRunEnding.cpp.
#include "dictation/controller/DictationRun.h"

#include "core/Logging.h"
#include "dictation/controller/ControllerLogging.h"
#include "dictation/controller/DictationRunState.h"
#include "dictation/controller/ResidentMemory.h"

#include <algorithm>

namespace qh::dictation {

using namespace std::chrono_literals;
using namespace runtext;

namespace {
// The words around the caret that term correction may use: text read from the field only when
// the privacy gate let it be read; text recognised on the screen was only read where allowed.
std::optional<InsertionContext> correctionContext(const std::optional<DictationTarget> &target)
{
    // With no target, or a target whose context was not captured, correction still runs, only
    // without surrounding words.
    if (!target || !target->context)
        return std::nullopt;
    using Gate = ContextPrivacyGate::Decision;
    // A target without a gate decision counts as allowed. Password-like targets do not get this
    // far, since both callers skip correction for them; for any other refusal, field text is
    // dropped here and screen text passes.
    const bool gateAllowed = target->contextGate.value_or(Gate::Allowed) == Gate::Allowed;
    if (!gateAllowed && target->context->source != InsertionContext::Source::Screen)
        return std::nullopt;
    return target->context;
}

void logMemoryUsage(const char *stage)
{
    // The reading is optional: without a figure nothing is logged, and the run goes on either way.
    const auto kib = residentMemoryKiB();
    if (!kib)
        return;
    qCInfo(lcDictationController).noquote() << memoryLogLine(QString::fromLatin1(stage), *kib);
}
} // namespace

// The lifetime token is taken here, while the host is certainly alive. Each later hostGone() asks
// this weak pointer and never the host reference, which may dangle by then.
DictationRun::DictationRun(Inputs inputs, Ports ports, Host &host)
    : m_inputs(std::move(inputs))
    , m_ports(std::move(ports))
    , m_host(host)
    , m_hostLife(host.lifetime())
    , m_state(std::make_unique<State>())
{
}

// The destructor is defined here because State is only declared in the header, and unique_ptr
// needs the complete type to delete it.
DictationRun::~DictationRun() = default;

void DictationRun::trace(const QUuid &operationId, const QString &phase, const QString &detail) const
{
    m_ports.trace.detail(operationId, phase, detail);
}

void DictationRun::logStale() const
{
    qCInfo(lcDictationController).noquote()
        << QStringLiteral("Ignoring stale pipeline result for run %1").arg(m_inputs.operationId.toString(QUuid::WithoutBraces));
}

// ---- Enhancement under a deadline ---------------------------------------------------------------

QCoro::Task<qh::Result<EnhancementRunResult, EnhancementFailure>>
DictationRun::enhanceWithTimeout(Clock &clock, Enhancer &enhancerPort, QString text,
                                 std::optional<vocabulary::EnhancementVocabulary> vocabulary,
                                 std::optional<EnhancementDestination> destination, QList<EnhancementTermHint> hints,
                                 QUuid runId, CancellationToken callerCancellation)
{
    using Outcome = qh::Result<EnhancementRunResult, EnhancementFailure>;
    // A caller already cancelled gets its answer at once; nothing is sent to the AI service.
    if (callerCancellation.isCancelled())
        co_return Outcome(EnhancementFailure{std::nullopt, EnhancementDeadlineError::Cancelled});

    // The race lives in this coroutine's frame, so it stays alive until the await below has its
    // answer.
    EnhancementTimeoutRace<Enhancer::RunResult> race(clock);
    Enhancer *enhancer = &enhancerPort;
    // The limit is a floating-point number of seconds, 6.0, so it takes an explicit cast to become
    // the clock's Duration.
    const Duration deadline = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(enhancementTimeoutSeconds));
    // The request holds its own copies of the text, vocabulary, destination and hints, but only a
    // pointer to the enhancer, which must therefore outlive it. It listens to the token the race
    // hands it; the caller's token goes to the race itself.
    const EnhancementTimeoutRace<Enhancer::RunResult>::Operation operation = [=](CancellationToken token) {
        return enhancer->enhance(text, vocabulary, destination, hints, runId, token);
    };
    auto racing = race.run(deadline, operation, callerCancellation);
    auto raced = co_await std::move(racing);
    // Two results are nested. The outer one fails when the race ended the request (deadline or
    // cancellation), and then there is no service error to report.
    if (!raced)
        co_return Outcome(EnhancementFailure{std::nullopt, raced.error()});
    // The inner result is the enhancer's own answer. Cancelled only fills the deadline field here:
    // degradedReason() looks at the service error first and does not read that field when one is
    // set.
    if (!raced.value())
        co_return Outcome(EnhancementFailure{raced.value().error(), EnhancementDeadlineError::Cancelled});
    co_return Outcome(raced.value().value());
}

DegradedReason DictationRun::degradedReason(const EnhancementFailure &failure)
{
    // Without a service error the race decided. Running past 6 seconds gives Timeout; a
    // cancellation, such as the quit, gives Network.
    if (!failure.service)
        return failure.deadline == EnhancementDeadlineError::TimedOut ? DegradedReason::Timeout : DegradedReason::Network;
    // There is no default case, so a compiler that warns about unhandled enumerators can point at
    // a new kind. Until it gets a case of its own, it ends as ProviderError below.
    switch (failure.service->kind()) {
    case EnhancementError::Kind::RequestTooLarge: return DegradedReason::InvalidResponse;
    case EnhancementError::Kind::HttpError: return DegradedReason::ProviderError;
    case EnhancementError::Kind::NetworkError:
        // A timeout reported by the network layer gets the same reason as one declared by the
        // race, so both look alike from here on.
        return failure.service->network().kind == NetworkFailure::Kind::TimedOut ? DegradedReason::Timeout
                                                                                 : DegradedReason::Network;
    case EnhancementError::Kind::ProxyNotConfigured:
    case EnhancementError::Kind::InvalidResponse:
    case EnhancementError::Kind::EmptyResponse: return DegradedReason::InvalidResponse;
    }
    return DegradedReason::ProviderError;
}

// ---- The stages before the decision -------------------------------------------------------------

QCoro::Task<DictationRun::StageOutcome> DictationRun::runStages()
{
    // There are three ways out: stale (the operation or the host is gone), an error, or an empty
    // outcome. Only the empty one promises that run.text, run.target and the lengths are filled in
    // for start().
    State &run = *m_state;
    const QUuid op = m_inputs.operationId;
    if (!m_host.isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    // A faulty capture is not transcribed at all, so the live transcriber and the model load,
    // whose results nobody would collect, are both cancelled first.
    if (m_inputs.artifact.captureIssue) {
        m_host.cancelLiveTranscriber();
        m_host.cancelModelLoading();
        co_return StageOutcome{false, LocalTranscriptionError::recordingCaptureFailed(*m_inputs.artifact.captureIssue)};
    }

    // Instant dictation first: the server's text when it arrived in time.
    auto resolving = m_host.resolveInstant(m_inputs.artifact, op);
    const InstantResolution resolution = co_await std::move(resolving);
    // The order matters here and after every other await: m_host is a plain reference, so
    // hostGone() must be asked before anything is called on it.
    if (hostGone() || !m_host.isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    // When the server heard no speech the run ends here; the local model is not asked for a second
    // opinion.
    if (resolution.kind == InstantResolution::Kind::NoSpeech)
        co_return StageOutcome{false, LocalTranscriptionError::noSpeechDetected()};
    QStringList selected = m_ports.enhancer.selectedLanguages();
    // Sorting makes the list independent of the order the enhancer returns. It is used as the
    // language fallback below and kept as the run's language hints.
    std::sort(selected.begin(), selected.end());
    std::optional<ASRTranscription> instant;
    // NoSpeech has already returned, so only Formatted and Raw enter. Both must carry a result,
    // because it is dereferenced without a check.
    if (resolution.kind != InstantResolution::Kind::Local) {
        m_host.skipModelLoad(); // the local model is not needed
        m_host.cancelLiveTranscriber();
        const LiveResult &result = *resolution.result;
        // The server's text counts as one segment, in the language it names (else the one selected).
        instant = ASRTranscription{};
        instant->text = result.raw;
        // The language the server named wins. If it named none and only "en" is selected, the
        // language becomes "en"; with two languages selected, or none, it stays unknown.
        instant->diagnostics = WhisperRunDiagnostics{
            1, result.language ? result.language : (selected.size() == 1 ? std::optional<QString>(selected.first()) : std::nullopt)};
        // Missing timings count as 0 ms.
        run.asrDurationMs = int(result.timings.value_or(LiveResult::Timings{}).commitToAsrFinalMs.value_or(0)); // whole milliseconds
        run.languageCertain = true;
        run.isCloud = true;
        // The formatted text is only set aside. The stages below work on the raw text, so run.text
        // is ready for the cases where start() may not use the formatted one.
        if (resolution.kind == InstantResolution::Kind::Formatted) {
            run.formatted = result;
            run.sentNearbyText = resolution.sentNearbyText;
        }
    }
    if (!instant) {
        // run.startInstant must already be set, which start() does before it calls this method.
        auto transcribing = m_host.runLocalASR(m_inputs.artifact, m_inputs.model, op, run.startInstant);
        const LocalAsrStage stage = co_await std::move(transcribing);
        if (hostGone() || stage.stale)
            co_return StageOutcome{true, {}};
        if (stage.error)
            co_return StageOutcome{false, stage.error};
        // A stage that is neither stale nor failed must carry a transcription: it is dereferenced
        // below.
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
    // Sound quality is judged only for recordings transcribed locally, and not in practice.
    if (m_host.deliveryRoute().kind != DeliveryRoute::Kind::Practice && !run.isCloud)
        m_host.evaluateAudioQuality(transcription, m_inputs.model, run.languageCertain, op);
    // After a local transcription this is the first direct check of the operation; until here only
    // the stage's own stale flag was looked at.
    if (!m_host.isCurrentOperation(op))
        co_return StageOutcome{true, {}};

    // Delivery target.
    if (const std::optional<TargetTask> task = m_host.deliveryTargetTask())
        run.target = co_await *task;
    if (hostGone())
        co_return StageOutcome{true, {}};
    run.secureField = run.target && run.target->isSecureField();
    if (!m_host.isCurrentOperation(op))
        co_return StageOutcome{true, {}};

    // Term correction never reads a password field.
    TermOutcome outcome{transcription.text, 0, {}};
    // When correction is skipped, the outcome keeps the recognised text with no corrections and no
    // hints, and the replacements further down still apply. Without a target, correction runs with
    // no context.
    if (!run.target
        || (!run.target->isSecureField() && run.target->contextGate != ContextPrivacyGate::Decision::PasswordLike)) {
        auto correcting = m_ports.vocabulary.correct(transcription.text, run.language, m_inputs.model, op,
                                                     correctionContext(run.target));
        outcome = co_await std::move(correcting);
    }
    if (hostGone() || !m_host.isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    run.termOutcome = outcome;
    run.appliedCorrections = outcome.appliedCount;

    run.languageHints = selected;
    run.dictionaryTerms = m_ports.vocabulary.protectedTerms();
    // Code points are counted, not UTF-16 units, so an emoji such as U+1F600 counts as 1 and not
    // 2. The count is taken before the replacements, and it is the one start() compares with its
    // 6000 limit.
    run.correctedLength = int(outcome.text.toUcs4().size());

    // The switch is read once, so a "start" entry always gets its completion even if tracing
    // changes in between.
    const bool tracing = m_ports.trace.isEnabled();
    const Duration replacementsStart = tracing ? m_ports.clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("dictionary_replacements"), QStringLiteral("start"));
    run.text = m_ports.vocabulary.applyReplacements(outcome.text);
    if (tracing)
        m_ports.trace.completed(op, QStringLiteral("dictionary_replacements"), m_ports.clock.now() - replacementsStart);
    // For a secure field not even the length of the text goes into the trace.
    trace(op, QStringLiteral("dictionary_replacements"),
          run.secureField ? QStringLiteral("secure_field") : QStringLiteral("chars=%1").arg(characterCount(run.text)));
    logMemoryUsage("after transcription");
    if (!m_host.isCurrentOperation(op))
        co_return StageOutcome{true, {}};
    co_return StageOutcome{};
}

// ---- The run ------------------------------------------------------------------------------------

QCoro::Task<DictationRun::Result> DictationRun::start()
{
    // State is filled in step by step and never reset, so a second start would mix two runs. The
    // assertion only acts in builds that have assertions enabled.
    Q_ASSERT(!m_started);
    m_started = true;
    const RecordingArtifact &artifact = m_inputs.artifact;
    const QUuid operationId = m_inputs.operationId;
    State &run = *m_state;
    // Two starting points are kept. If the key was released at 10.0 s and this line runs at 10.2
    // s, startInstant is 10.0 while startMono, the base of transcriptionDuration, is about 10.2.
    run.startInstant = m_inputs.releasedAt.value_or(m_ports.clock.now());
    const Duration startMono = m_ports.clock.now();
    run.recordingId = m_ports.journals.recordingId(artifact.fileURL);
    // A recording known to the journal lends its id to the transcript, so the two can be matched;
    // otherwise the transcript gets a fresh id.
    run.resultId = run.recordingId.value_or(QUuid::createUuid());
    m_host.scheduleSlowProcessingNotice(operationId, artifact.duration);
    run.startTask = m_host.startTargetTask();
    run.deliveryTask = m_host.deliveryTargetTask();

    const StageOutcome stages = co_await runStages();
    if (hostGone())
        co_return stale();
    const bool tracing = m_ports.trace.isEnabled();
    // A delivery follows a good run: its model is freed once that is over (returnFreedMemory()).
    auto unloadModel = [&](bool freeLater) -> QCoro::Task<void> {
        // A coroutine lambda reads its captures through the closure object, so it must be awaited
        // while that local still exists, as each call here does at once. It returns nothing, so
        // the caller has to ask hostGone() again afterwards.
        const Duration started = tracing ? m_ports.clock.now() : Duration{};
        if (tracing)
            trace(operationId, QStringLiteral("model_unload"), QStringLiteral("start"));
        if (freeLater)
            co_await m_ports.transcription.unloadModelFreeingLater();
        else
            co_await m_ports.transcription.unloadModel();
        if (hostGone())
            co_return;
        if (tracing)
            m_ports.trace.completed(operationId, QStringLiteral("model_unload"), m_ports.clock.now() - started);
        logMemoryUsage("after model unload");
    };

    // Stale and failed runs unload the model too, freeing it straight away. A stale one still
    // passes through runEnding(), with neither a decision nor an error.
    if (stages.stale || stages.error) {
        if (stages.stale)
            logStale();
        co_await unloadModel(false);
        if (hostGone())
            co_return stale();
        co_return co_await runEnding(std::nullopt, std::nullopt, stages.stale ? std::nullopt : stages.error);
    }

    // The model is unloaded once per run, before any AI request.
    co_await unloadModel(true);
    if (hostGone())
        co_return stale();
    // This comes after the unload and before any decision, so every run into a secure field that
    // gets this far gives up its recording, whatever the delivery does.
    if (run.secureField)
        m_host.discardRecording(run.recordingId, m_inputs.artifact, operationId);
    // The unload has been awaited by now, so its time is part of this duration.
    run.transcriptionDuration = seconds(m_ports.clock.now() - startMono);

    const TranscriptLength length = transcriptLength(run.text);
    const int words = length.words;
    const int characters = length.characters;
    const bool substantial = length.substantial();
    m_ports.trace.record(QStringLiteral("asr_completed"), operationId,
                         {{QStringLiteral("transcriptionDurationMs"), QString::number(run.asrDurationMs, 'f', 1)},
                          {QStringLiteral("rawChars"), run.secureField ? kMissing : QString::number(characters)},
                          {QStringLiteral("wordCount"), run.secureField ? kMissing : QString::number(words)},
                          {QStringLiteral("model"), m_ports.trace.modelLabel(m_inputs.model.name)},
                          {QStringLiteral("whisperLanguage"), run.language.value_or(kMissing)},
                          {QStringLiteral("whisperSegments"), run.segmentCount ? QString::number(*run.segmentCount) : kMissing}});

    // ---- Enhancement policy ----
    const bool available = m_ports.enhancer.isAvailable();
    // The first matching reason wins, so secure_field hides all others. A corrected length of 6000
    // still passes; 6001 gives transcript_too_long_for_deadline. These strings are compared again
    // below to choose the path, so renaming one changes the control flow and not just the trace.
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
    m_ports.trace.record(QStringLiteral("enhancement_policy_selected"), operationId,
                         {{QStringLiteral("policy"), policy},
                          {QStringLiteral("reason"), reason},
                          {QStringLiteral("transcriptChars"), run.secureField ? kMissing : QString::number(characters)}});

    // rawText is run.text, which already has term correction and replacements in it, and not the
    // recogniser's literal output. capturedAt is the moment of this call.
    auto makeResult = [&](FinalizationRoute route) {
        TranscriptResult result;
        result.id = run.resultId;
        result.rawText = run.text;
        result.modelDisplayName = m_inputs.model.displayName;
        result.finalizationRoute = route;
        result.capturedAt = m_ports.clock.wallNow();
        result.audioDuration = m_inputs.artifact.duration;
        result.transcriptionDuration = run.transcriptionDuration;
        return result;
    };
    // An empty text still makes a decision, but one with shouldInsert false.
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
        co_return co_await runEnding(makeDecision(run.text, InsertionDecisionSource::RawSkippedEnhancement), std::nullopt,
                                     std::nullopt);
    }
    // The server's formatting is used only where the policy would also allow enhancement by
    // content and field. With no enhancer configured, a password-like field or an overlong
    // transcript, the raw text takes the local path below instead.
    const bool formattedRow = run.formatted && (reason == QStringLiteral("substantial_transcript") || reason == QStringLiteral("short_transcript"));
    if (formattedRow) {
        // The server already formatted the text: correct and replace it like a local one.
        auto correcting = m_ports.vocabulary.correct(run.formatted->text, run.language, m_inputs.model, operationId,
                                                     correctionContext(run.target));
        // The first correction worked on the raw text, so the formatted one needs its own. This
        // outcome is not stored: run.termOutcome goes on describing the raw text.
        const TermOutcome corrected = co_await std::move(correcting);
        if (hostGone())
            co_return stale();
        // Once the operation has ended elsewhere, the run returns without runEnding(), so a late
        // text is neither delivered nor recorded from here.
        if (!m_host.isCurrentOperation(operationId)) {
            logStale();
            co_return stale();
        }
        const QString text = m_ports.vocabulary.applyReplacements(corrected.text);
        trace(operationId, QStringLiteral("instant"),
              QStringLiteral("delivered=formatted path=")
                  + run.formatted->timings.value_or(LiveResult::Timings{}).commitPath.value_or(QStringLiteral("unknown")));
        TranscriptResult result = makeResult(FinalizationRoute::Enhanced);
        result.enhancedText = text;
        // No request of its own was made for this text, hence no enhancement time.
        result.enhancementDuration = 0;
        result.enhancementModelID = run.formatted->metadata.value_or(LiveResult::Metadata{}).formatterModel;
        // A policy version "v3" gives "instant-v3"; without one the profile reads "instant-l1".
        result.enhancementPromptProfile = QStringLiteral("instant-")
            + run.formatted->metadata.value_or(LiveResult::Metadata{}).promptPolicyVersion.value_or(QStringLiteral("l1"));
        InsertionDecision decision = makeDecision(text, InsertionDecisionSource::Enhanced);
        decision.continuityHints.aiUsedNearbyText = run.sentNearbyText;
        co_return co_await runEnding(decision, result, std::nullopt);
    }
    // Every remaining reason but substantial_transcript ends here: the text goes out without an AI
    // request. localCleanText is set only when spoken commands changed something, so an unset one
    // means the inserted text equals rawText.
    if (policy != QStringLiteral("worker_owned")) {
        const QString spoken = m_ports.vocabulary.applySpokenCommands(run.text, run.language);
        TranscriptResult result = makeResult(FinalizationRoute::LocalOnly);
        if (spoken != run.text)
            result.localCleanText = spoken;
        co_return co_await runEnding(makeDecision(spoken, InsertionDecisionSource::RawSkippedEnhancement), result,
                                     std::nullopt);
    }

    // A dictation that ended (cancelled, reset by the watchdog) while the model unloaded never
    // sends its text to the AI service.
    if (!m_host.isCurrentOperation(operationId)) {
        logStale();
        co_return stale();
    }

    // The request waits on the AI service anyway: the model's memory goes back meanwhile.
    m_ports.transcription.returnFreedMemory();
    m_host.setPhase(DictationPhase::Enhancing);
    // The watchdog's 90 seconds lie far above the 6 second deadline, so a slow request is normally
    // settled by the race and falls back to the local text.
    m_host.armWatchdog(enhancingWatchdogLimit, DictationPhase::Enhancing, QStringLiteral("enhancing"), operationId);

    QStringList hintTerms;
    if (run.termOutcome) {
        for (const TermHintPair &hint : run.termOutcome->hints)
            hintTerms << hint.term;
    }
    // Ranking by the text around the caret would let the choice of terms tell the service what
    // is there: only text that may be shared with it takes part.
    std::optional<QString> nearby;
    if (run.target && run.target->context && run.target->sharesContextWithAI) {
        const InsertionContext &context = *run.target->context;
        // A missing selection still takes its place between the spaces: "Dear" and "thanks" give
        // "Dear  thanks" with two spaces.
        nearby = QStringList{context.before, context.selection.value_or(QString()), context.after}.join(QLatin1Char(' '));
    }
    const vocabulary::EnhancementVocabulary payload = m_ports.vocabulary.vocabularyPayload(run.text, hintTerms, nearby);
    if (payload.wasTruncated())
        trace(operationId, QStringLiteral("enhancement_vocabulary"),
              QStringLiteral("included=%1 total=%2 truncated=true").arg(payload.includedTerms).arg(payload.totalTerms));
    // The clock starts after the vocabulary is built. What follows, including the term hints and
    // the work on the returned text, counts as enhancement time.
    run.enhancementStart = m_ports.clock.now();

    const std::optional<EnhancementDestination> destination = m_host.enhancementDestination(run.target);

    QList<EnhancementTermHint> corrections;
    if (run.termOutcome) {
        for (const TermHintPair &hint : run.termOutcome->hints)
            corrections.append(EnhancementTermHint{hint.heard, hint.term});
    }
    std::optional<QString> destinationText;
    // Only the parts that exist are joined, one per line: "Hi" before the caret and "Bye" after
    // it, with no selection, give two lines. Without nearby text the value stays unset.
    if (destination && destination->hasNearbyText()) {
        QStringList parts;
        for (const auto &part : {destination->before, destination->selection, destination->after}) {
            if (part)
                parts << *part;
        }
        destinationText = parts.join(QLatin1Char('\n'));
    }
    const std::optional<QString> language = run.language;
    Vocabulary *vocabulary = &m_ports.vocabulary;
    const QList<EnhancementTermHint> termHints = EnhancementTermHint::hints(
        corrections, run.text, payload.terms, destinationText, [vocabulary, language](const QString &word) {
            // The callback answers whether a word counts as correctly spelled. The dictionary is
            // asked only for exactly "en" or "es"; with an unknown language, or a code such as
            // "en-US", every word passes.
            if (!language || (*language != QStringLiteral("en") && *language != QStringLiteral("es")))
                return true;
            const bool hasLetter = std::any_of(word.begin(), word.end(), [](QChar c) { return c.isLetter(); });
            // A word without any letter, such as "2024", passes without a dictionary lookup.
            return !hasLetter || vocabulary->isCorrectlySpelled(word, *language);
        });

    // The shutdown token is the caller's cancellation, so a quit ends the request before its
    // deadline. This answer arrives as a failure, not as an exception.
    const auto enhanced = co_await enhanceWithTimeout(m_ports.clock, m_ports.enhancer, run.text, payload, destination, termHints,
                                                      operationId, m_ports.shutdown);
    if (hostGone())
        co_return stale();
    if (!m_host.isCurrentOperation(operationId)) {
        logStale();
        co_return stale();
    }
    if (enhanced) {
        const EnhancementRunResult &value = enhanced.value();
        // Rewrite patterns are applied to the AI service's text only; the local paths use spoken
        // commands instead.
        const QString text = m_ports.vocabulary.applyRewritePatterns(value.text);
        TranscriptResult result = makeResult(FinalizationRoute::Enhanced);
        result.enhancedText = text;
        result.enhancementDuration = seconds(m_ports.clock.now() - run.enhancementStart);
        // An empty model or policy name leaves its field unset instead of storing an empty string.
        if (!value.telemetry.model.isEmpty())
            result.enhancementModelID = value.telemetry.model;
        if (!value.telemetry.promptPolicyVersion.isEmpty())
            result.enhancementPromptProfile = value.telemetry.promptPolicyVersion;
        InsertionDecision decision = makeDecision(text, InsertionDecisionSource::Enhanced);
        decision.continuityHints.aiUsedNearbyText = value.sentNearbyText;
        co_return co_await runEnding(decision, result, std::nullopt);
    }

    const EnhancementFailure &failure = enhanced.error();
    // The same reason goes into the trace, the transcript and the decision, so the three cannot
    // disagree.
    const DegradedReason why = degradedReason(failure);
    // The "6000.0" below is enhancementTimeoutSeconds in milliseconds, written out by hand, so the
    // two have to change together. It is also recorded when the network layer reported the
    // timeout.
    m_ports.trace.record(QStringLiteral("enhancement_failed_or_timeout"), operationId,
                         {{QStringLiteral("errorClass"), failure.service ? QStringLiteral("EnhancementError")
                                                                         : QStringLiteral("EnhancementDeadlineError")},
                          {QStringLiteral("timeoutMs"), why == DegradedReason::Timeout ? QStringLiteral("6000.0") : kMissing},
                          {QStringLiteral("degradedReason"), degradedReasonLabel(why)},
                          {QStringLiteral("retryCount"), kMissing},
                          {QStringLiteral("fallbackUsed"), QStringLiteral("true")}});
    // The fallback starts again from run.text, just like the local path, so a failed enhancement
    // costs time but no words.
    const QString spoken = m_ports.vocabulary.applySpokenCommands(run.text, run.language);
    TranscriptResult result = makeResult(FinalizationRoute::LocalCleanFallback);
    if (spoken != run.text)
        result.localCleanText = spoken;
    result.enhancementFailed = true;
    result.degradedReason = why;
    result.enhancementDuration = seconds(m_ports.clock.now() - run.enhancementStart);
    InsertionDecision decision = makeDecision(spoken, InsertionDecisionSource::LocalCleanFallback);
    // Only an untrusted certificate and a stopped service get a message of their own below; for
    // other failures the decision carries the reason alone.
    decision.degradedReason = why;
    // A refused certificate holds until the user trusts it: the card says so and where.
    if (failure.service && failure.service->kind() == EnhancementError::Kind::NetworkError
        && failure.service->network().kind == NetworkFailure::Kind::UntrustedCertificate)
        decision.fallbackMessage =
            tr("Pasted without AI Enhancement: the AI service’s certificate isn’t trusted. See Settings › AI Enhancement.");
    // The AI service on this computer ended under the request: no connection was at fault.
    if (failure.service && failure.service->kind() == EnhancementError::Kind::NetworkError
        && failure.service->network().kind == NetworkFailure::Kind::ServiceStopped)
        decision.fallbackMessage = tr("Pasted without AI Enhancement: the AI service stopped while it worked on the text.");
    co_return co_await runEnding(decision, result, std::nullopt);
}

} // namespace qh::dictation
