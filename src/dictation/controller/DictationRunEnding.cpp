// The ending of a run: the decision, the failures and the delivery to the target.
#include "dictation/controller/DictationRun.h"

#include "core/Logging.h"
#include "dictation/controller/ControllerLogging.h"
#include "dictation/controller/DictationRunState.h"

namespace qh::dictation {

using namespace runtext;

// ---- The ending ---------------------------------------------------------------------------------

QCoro::Task<DictationRun::Result> DictationRun::runEnding(std::optional<InsertionDecision> decision,
                                                          std::optional<TranscriptResult> result,
                                                          std::optional<LocalTranscriptionError> error)
{
    State &run = *m_state;
    const QUuid op = m_inputs.operationId;
    if (!m_host.isCurrentOperation(op))
        co_return stale(); // cancelled, or reset by the watchdog: the path that ended it owns everything
    m_host.cancelPhaseWatchdog();
    m_host.setPhase(DictationPhase::Idle);
    if (error)
        co_return co_await runErrorArm(*error);

    // From here to the history save the run holds what the user would lose at a quit: the
    // clipboard lent to the transcript and the transcript itself. The quit waits for this.
    const SharedValue<bool> ending = m_host.beginEnding();

    if (result)
        m_host.publishTranscript(*result);
    if (decision) {
        decision->continuityHints.languageCode = run.language;
        decision->continuityHints.protectedWords = run.dictionaryTerms;
        trace(op, QStringLiteral("insertion_decision"),
              QStringLiteral("source=%1 shouldInsert=%2 chars=%3 degradedReason=%4")
                  .arg(decisionSourceLabel(decision->source), decision->shouldInsert ? QStringLiteral("true") : QStringLiteral("false"),
                       run.secureField ? QStringLiteral("redacted") : QString::number(characterCount(decision->textToInsert)),
                       decision->degradedReason ? degradedReasonLabel(*decision->degradedReason) : QStringLiteral("none")));
    }
    const DeliveryRoute route = m_host.deliveryRoute();
    const bool practice = route.kind == DeliveryRoute::Kind::Practice;
    if (!decision || !decision->shouldInsert) {
        m_host.refreshReadyStatus();
    } else if (practice) {
        deliverToPractice(*decision);
    } else if (route.kind == DeliveryRoute::Kind::Scratchpad && route.ticket) {
        deliverToScratchpad(*decision, *route.ticket);
    } else {
        std::optional<DictationTarget> target;
        bool previewed = false;
        if (const std::optional<TargetTask> task = m_host.deliveryTargetTask()) {
            target = co_await *task;
            if (hostGone())
                co_return stale();
            if (target)
                previewed = m_host.previewStackedMessages(*decision, *target);
        }
        if (!previewed) {
            co_await performFinalInsertion(*decision, target, run.startInstant);
            if (hostGone())
                co_return stale();
        }
    }

    // Read again: the delivery awaited, and a cancel meanwhile ends the route.
    if (m_host.deliveryRoute().kind == DeliveryRoute::Kind::Paste && result && !run.recognisedText.isEmpty()) {
        m_host.watchPasteForCorrections(op, CorrectionContext{run.recognisedText, run.appliedCorrections, run.language, run.languageHints});
    }
    if (!practice && result) {
        // The recording goes only once the history has saved the result. The save outlives the
        // run: should the controller and its neighbours go before it ends (a teardown without a
        // quit), the recording stays for the recovery, which finds its words already saved.
        [](HistorySink *history, JournalStore *journals, std::weak_ptr<void> life, TranscriptResult result, QUuid op,
           std::optional<QUuid> recordingId, SharedValue<bool> ending) -> QCoro::Task<void> {
            const bool saved = co_await history->add(result, op);
            if (saved && recordingId && !life.expired())
                journals->remove(*recordingId);
            ending.set(true);
        }(&m_ports.history, &m_ports.journals, m_hostLife, *result, op, run.recordingId, ending);
        // The add above runs at once up to the save, so the history's word total and streak
        // include this dictation when a milestone is chosen.
        m_host.offerFeatureCards();
        m_host.resetOperationState();
        co_return Result{Result::Kind::Delivered, std::nullopt};
    }
    m_host.offerFeatureCards();
    if (!run.secureField)
        m_host.discardRecording(run.recordingId, m_inputs.artifact, op);
    m_host.resetOperationState();
    ending.set(true);
    co_return Result{Result::Kind::Delivered, std::nullopt};
}

QCoro::Task<DictationRun::Result> DictationRun::runErrorArm(LocalTranscriptionError error)
{
    State &run = *m_state;
    const QUuid op = m_inputs.operationId;
    m_host.resetOperationState();
    if (error.kind == LocalTranscriptionError::Kind::Cancelled) {
        if (run.recordingId) {
            trace(op, QStringLiteral("recording_cleanup"), QStringLiteral("kept_pending reason=model_replaced"));
            m_host.recordingKept(*run.recordingId);
        } else {
            m_host.deleteRecordingFile(m_inputs.artifact.fileURL, op);
        }
        m_host.refreshReadyStatus();
        co_return Result{Result::Kind::Cancelled, error};
    }
    if (error.kind == LocalTranscriptionError::Kind::NoSpeechDetected) {
        m_host.discardRecording(run.recordingId, m_inputs.artifact, op);
        trace(op, QStringLiteral("insertion_decision"), QStringLiteral("source=no_speech shouldInsert=false"));
        m_host.showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::NoSpeech), transcriptionErrorMessage(error));
        co_return Result{Result::Kind::NoSpeech, error};
    }

    const RecordingFailure failure = recordingFailure(error);
    bool kept = false;
    if (!run.recordingId) {
        m_host.deleteRecordingFile(m_inputs.artifact.fileURL, op);
    } else {
        // The captures write the recording's privacy; the decision must see it.
        if (run.startTask)
            co_await *run.startTask;
        if (run.deliveryTask)
            co_await *run.deliveryTask;
        if (hostGone())
            co_return stale();
        const std::optional<RecordingJournal> journal = co_await m_ports.journals.journal(*run.recordingId);
        if (hostGone())
            co_return stale();
        if (journal && journal->privacy == RecordingPrivacy::Recoverable) {
            m_ports.journals.update(*run.recordingId, [failure](RecordingJournal &j) { j.markFailed(failure); });
            trace(op, QStringLiteral("recording_cleanup"), QStringLiteral("kept_failed reason=") + rawValue(failure));
            m_host.recordingKept(*run.recordingId);
            kept = true;
        } else {
            m_ports.journals.remove(*run.recordingId);
            trace(op, QStringLiteral("recording_cleanup"), QStringLiteral("secret_deleted"));
        }
    }
    const Result failed{Result::Kind::Failed, error};
    if (m_host.hasOperation())
        co_return failed; // a new dictation has begun: no card for the old one
    if (kept) {
        qCCritical(lcDictationController).noquote()
            << QStringLiteral("Transcription failed; the recording is kept for Retry: %1").arg(userFacing(error).logDescription);
        m_host.showFeedback(InsertionFeedback::failedKeptForRetry(savedToRetryMessage(), *run.recordingId), savedToRetryMessage());
    } else {
        m_host.showError(userFacing(error), true);
    }
    co_return failed;
}

// ---- Delivery -----------------------------------------------------------------------------------

void DictationRun::deliverToPractice(const InsertionDecision &decision)
{
    if (!m_host.claimFinalInsertion(decision))
        return;
    const State &run = *m_state;
    const int corrections = run.termOutcome ? run.termOutcome->appliedCount : 0;
    const QString &rawText = run.recognisedText.isEmpty() ? decision.textToInsert : run.recognisedText;
    PracticeDictationResult result;
    result.text = decision.textToInsert;
    result.stickers = PracticeDictationResult::stickersFor(rawText, decision.textToInsert, corrections);
    result.audioDuration = m_inputs.artifact.duration;
    result.speechDuration = run.speechSpan;
    trace(decision.operationId, QStringLiteral("insertion"),
          QStringLiteral("route=practice stickers=%1").arg(result.stickers.size()));
    if (dictation::PracticeReceiver *receiver = m_host.practiceReceiver()) {
        receiver->record(result);
        m_host.showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::Inserted), tr("Ready to dictate."));
    } else {
        m_ports.inserter.copyText(decision.textToInsert);
        m_host.refreshReadyStatus();
    }
}

void DictationRun::deliverToScratchpad(const InsertionDecision &decision, const ScratchpadTicket &ticket)
{
    if (!m_host.claimFinalInsertion(decision)) {
        m_host.refreshReadyStatus();
        return;
    }
    const ScratchpadReceiver::Delivery delivery = m_ports.scratchpad
        ? m_ports.scratchpad->insertDictation(decision.textToInsert, ticket, decision.continuityHints)
        : ScratchpadReceiver::Delivery{};
    const bool inserted = delivery.inserted;
    trace(decision.operationId, QStringLiteral("insertion"),
          QStringLiteral("route=scratchpad outcome=%1 rules=%2")
              .arg(inserted ? QStringLiteral("inserted") : QStringLiteral("copied"), delivery.rules.join(QLatin1Char(','))));
    if (inserted) {
        m_host.showFeedback(InsertionFeedback::of(decision.degradedReason ? InsertionFeedback::Kind::LocalCleanFallback
                                                                   : InsertionFeedback::Kind::Inserted),
                     tr("Added to your note."));
    } else if (m_ports.inserter.copyText(decision.textToInsert)) {
        m_host.showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::CopiedToClipboard),
                     tr("The note was closed, so it’s copied. Press Ctrl+V to paste."));
    } else {
        // Nothing reached the clipboard: the card must not say it did. The transcript is in the
        // history, where the paste route's same message sends the user.
        const QString message = pasteFallbackMessage(InsertionResult::FallbackReason::PasteboardWriteFailed);
        m_host.showFeedback(InsertionFeedback::recordingError(message), message);
    }
}

QCoro::Task<void> DictationRun::performFinalInsertion(InsertionDecision decision, std::optional<DictationTarget> target,
                                                      Duration stoppedAt)
{
    if (!m_host.claimFinalInsertion(decision)) {
        m_host.refreshReadyStatus();
        co_return;
    }
    const QUuid op = decision.operationId;
    m_host.stopFeedbackCountdown();
    m_host.clearProcessingNotices();
    m_host.setInsertionWorkInProgress(true);
    m_host.setDeliveryState(DeliveryState::inserting());

    const bool secure = target && target->isSecureField();
    const QString insertedChars = secure ? kMissing : QString::number(characterCount(decision.textToInsert));
    m_ports.trace.record(QStringLiteral("final_insert_started"), op,
                         {{QStringLiteral("insertedChars"), insertedChars},
                          {QStringLiteral("targetCategory"), target ? target->fieldCategory() : kMissing},
                          {QStringLiteral("stopToFinalTextMs"), QString::number(milliseconds(m_ports.clock.now() - stoppedAt), 'f', 1)}});
    auto stopToPasteCommandMs = std::make_shared<std::optional<double>>();
    const bool tracing = m_ports.trace.isEnabled();
    const Duration insertionStart = tracing ? m_ports.clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("insertion"), QStringLiteral("start"));

    // The inserter may report after the run is gone; the host's lifetime guards the calls.
    const std::weak_ptr<void> life = m_hostLife;
    Host *host = &m_host;
    Clock *clock = &m_ports.clock;
    // Named, not a temporary inside co_await: g++ 12 destroys such temporaries twice.
    const TextInserter::ProgressHandler onProgress =
        [host, clock, life, op, stoppedAt, stopToPasteCommandMs](const InsertionProgress &progress) {
            if (life.expired())
                return;
            if (progress.kind == InsertionProgress::Kind::PasteCommandPosted) {
                if (!*stopToPasteCommandMs)
                    *stopToPasteCommandMs = milliseconds(clock->now() - stoppedAt);
                if (host->isCurrentOperation(op) && host->deliveryState().kind == DeliveryState::Kind::Inserting)
                    host->showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PasteSent), tr("Pasted into the active app."));
            } else if (host->isCurrentOperation(op)) {
                host->notePasteReceipt(op, progress.receipt);
            }
        };
    auto insertion = m_ports.inserter.insert(decision.textToInsert, decision.continuityHints, target, op, onProgress);
    InsertionResult result = co_await std::move(insertion);
    if (hostGone())
        co_return;
    if (tracing)
        m_ports.trace.completed(op, QStringLiteral("insertion"), m_ports.clock.now() - insertionStart);
    m_host.setInsertionWorkInProgress(false);
    if (result.kind == InsertionResult::Kind::CopiedToClipboard && result.undeliveredText
        && !result.undeliveredText->isEmpty() && !result.undeliveredCopied) {
        // The rest of a delivery that stopped part-way is the user's to paste. The inserter has
        // normally left it on the clipboard as it stopped (writing it again would hand a
        // clipboard manager a second, identical entry); only when it could not is it copied here.
        // When it cannot be written the user is told so; the history keeps the whole transcript
        // either way.
        const bool wrote = m_ports.inserter.copyText(*result.undeliveredText);
        trace(op, QStringLiteral("insertion_clipboard"),
              QStringLiteral("rest chars=%1 wrote=%2")
                  .arg(secure ? kMissing : QString::number(characterCount(*result.undeliveredText)),
                       wrote ? QStringLiteral("true") : QStringLiteral("false")));
        using R = InsertionResult::FallbackReason;
        if (!wrote)
            result.reason = R::PasteboardWriteFailed;
        else if (result.reason == R::PasteboardWriteFailed)
            // The inserter's own copy failed, this one went through: the rest is there to paste.
            result.reason = result.partlyDelivered ? R::PartialPaste : R::PasteNotConsumed;
    }
    const QString fallbackCode = result.reason ? InsertionResult::reasonCode(*result.reason) : kMissing;
    const bool copied = result.kind == InsertionResult::Kind::CopiedToClipboard;
    m_ports.trace.record(
        QStringLiteral("final_insert_completed"), op,
        {{QStringLiteral("insertedChars"), insertedChars},
         {QStringLiteral("totalStopToInsertMs"), QString::number(milliseconds(m_ports.clock.now() - stoppedAt), 'f', 1)},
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
    const bool stillInserting = m_host.deliveryState().kind == DeliveryState::Kind::Inserting;
    // The user's own text went in: a refused answer, or a reason of its own (a refused
    // certificate), is said on the card; the other reasons only in the status line.
    InsertionFeedback fallback = InsertionFeedback::of(InsertionFeedback::Kind::LocalCleanFallback);
    if (decision.degradedReason == DegradedReason::InvalidResponse || decision.fallbackMessage)
        fallback.message = degradedText;
    switch (result.kind) {
    case InsertionResult::Kind::PasteCommandPosted:
        if (degraded)
            m_host.showFeedback(fallback, degradedText);
        else if (stillInserting)
            m_host.showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PasteSent), tr("Pasted into the active app."));
        break;
    case InsertionResult::Kind::ConfirmedInsertion:
        if (degraded)
            m_host.showFeedback(fallback, degradedText);
        else if (stillInserting || result.route == InsertionResult::Route::MenuPaste)
            m_host.showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::Inserted), tr("Pasted into the text field."));
        break;
    case InsertionResult::Kind::CopiedToClipboard: {
        using R = InsertionResult::FallbackReason;
        const R reason = result.reason.value_or(R::PasteNotConsumed);
        const QString message = pasteFallbackMessage(reason, result.pasteChord);
        // The card names the keys that paste where the text was meant to go, as the message
        // does; xterm without its selection has no key that pastes the clipboard.
        const auto copied = [&](InsertionFeedback::Kind kind) {
            InsertionFeedback card = InsertionFeedback::of(kind);
            if (reason != R::SelectionUnavailable)
                card.pasteKeys = pasteKeysLabel(result.pasteChord);
            return card;
        };
        switch (reason) {
        case R::PostEventUnavailable: m_host.showFeedback(InsertionFeedback::of(InsertionFeedback::Kind::PermissionRequired), message); break;
        case R::PasteboardWriteFailed:
        case R::SecureFieldNotPasted: m_host.showFeedback(InsertionFeedback::recordingError(message), message); break;
        case R::PartialPaste: m_host.showFeedback(copied(InsertionFeedback::Kind::CopiedRest), message); break;
        default: m_host.showFeedback(copied(InsertionFeedback::Kind::CopiedToClipboard), message); break;
        }
        break;
    }
    }

    m_host.offerPasteFollowUps(op, target, copied);
}

} // namespace qh::dictation
