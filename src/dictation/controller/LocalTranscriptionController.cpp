/*
 * Holds the state the dictation controller publishes and decides when a dictation may start, which
 * card is on show and where the text goes. Setters store a value first and then signal it, so a
 * slot that reads the controller back sees the new one. A card passes through showFeedback(),
 * which starts a countdown that pause, resume, finish or dismissal then act on. Timed work runs in
 * detached coroutines, which check a lifetime token after each sleep before they touch the
 * controller. The ready line is refreshed only while no recording, processing, insertion or card
 * is under way.
 */
#include "dictation/controller/LocalTranscriptionController.h"

#include "core/Graphemes.h"
#include "core/Logging.h"
#include "core/RecordingArtifactJanitor.h"
#include "dictation/controller/ControllerLogging.h"
#include "dictation/controller/ResidentMemory.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace qh {

using namespace dictation;

namespace {
double seconds(Duration d) { return std::chrono::duration<double>(d).count(); }

// An alert holds at most 300 characters: a longer message keeps its first 299 and an ellipsis.
QString alertText(const QString &message)
{
    // Counted in graphemes, so a cut does not split an emoji. A message of 300 passes whole; one
    // of 301 becomes 299 plus the ellipsis, which is 300 again.
    return graphemes::count(message) > 300 ? graphemes::truncated(message, 299) : message;
}
} // namespace

LocalTranscriptionController::LocalTranscriptionController(ControllerServices services, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_clock(*services.clock)
    , m_processingClock(services.processingClock ? *services.processingClock : *services.clock)
    , m_statusMessage(tr("Getting ready…"))
{
    // Services missing from this list may be null: processingClock falls back to the main clock
    // above, while surroundings and keptRecordings are tested in the helpers that use them.
    Q_ASSERT(services.clock && services.recorder && services.inputDevices && services.transcription
             && services.models && services.enhancer && services.targets && services.inserter
             && services.journals && services.history && services.vocabulary && services.muting
             && services.sounds && services.activity && services.trace);
    // A lost microphone ends the recording; the list arrives on the main thread. While idle the
    // ready line follows the list, so that it never says "Ready to dictate." with no microphone.
    connect(m_services.inputDevices, &InputDevices::devicesChanged, this, [this] {
        if (m_phase != DictationPhase::Recording) {
            refreshReadyStatus();
            return;
        }
        const auto device = m_services.recorder->recordingDeviceId();
        // A change that concerns some other microphone leaves the recording alone: it goes on as
        // long as its own device is still listed.
        if (!device || m_services.inputDevices->availableDeviceIds().contains(*device))
            return;
        // QCoro tasks start at once and run on after their Task object is destroyed, so dropping
        // the result does not stop the handling.
        [[maybe_unused]] auto detached = handleMicrophoneLost();
    });
}

LocalTranscriptionController::~LocalTranscriptionController()
{
    // Must come before the cancellations: a cancelled sleep may resume its coroutine, which then
    // finds the token expired and returns without using this object.
    m_lifetime.reset();
    for (auto *source : {m_feedbackDismissCancel.get(), m_watchdogCancel.get(), m_privacyWatchCancel.get(),
                         m_recordingNoticeCancel.get(), m_prewarmCancel.get()}) {
        if (source)
            source->cancel();
    }
}

// ---- Published state --------------------------------------------------------------------------

void LocalTranscriptionController::updateStatusMessage(const QString &text)
{
    // An unchanged text sends no signal, so callers may set the line as often as they like. The
    // phase and delivery setters below signal on every call.
    if (text == m_statusMessage)
        return;
    m_statusMessage = text;
    Q_EMIT statusMessageChanged(text);
}

void LocalTranscriptionController::setPhase(DictationPhase phase)
{
    m_phase = phase;
    Q_EMIT phaseChanged(phase);
}

void LocalTranscriptionController::setDeliveryState(DeliveryState state)
{
    m_deliveryState = std::move(state);
    Q_EMIT deliveryStateChanged();
}

void LocalTranscriptionController::setInsertionWorkInProgress(bool inProgress)
{
    m_insertionWorkInProgress = inProgress;
    Q_EMIT insertionWorkInProgressChanged(inProgress);
}

void LocalTranscriptionController::setFeedbackTimeline(std::optional<NoticeTimeline> timeline)
{
    m_feedbackTimeline = std::move(timeline);
    Q_EMIT feedbackTimelineChanged();
}

void LocalTranscriptionController::clearActiveAlert()
{
    m_activeAlert.reset();
    Q_EMIT activeAlertChanged();
}

void LocalTranscriptionController::logMemoryUsage(const char *stage) const
{
    // Where the resident size cannot be read, nothing is logged.
    const auto kib = residentMemoryKiB();
    if (!kib)
        return;
    qCInfo(lcDictationController).noquote() << memoryLogLine(QString::fromLatin1(stage), *kib);
}

void LocalTranscriptionController::focusMainWindow()
{
    if (m_services.surroundings)
        m_services.surroundings->focusMainWindow();
}

bool LocalTranscriptionController::hasRecordedMeetings() const
{
    // With no surroundings attached this answers true, whereas isMeetingBusy() then answers false.
    return !m_services.surroundings || m_services.surroundings->hasRecordedMeetings();
}

bool LocalTranscriptionController::isMeetingBusy() const
{
    return m_services.surroundings && m_services.surroundings->meetingBusy();
}

void LocalTranscriptionController::tellRecordingKept(const QUuid &recordingId)
{
    if (m_services.keptRecordings)
        m_services.keptRecordings->recordingKept(recordingId);
}

void LocalTranscriptionController::tellRecordingResumed(const QUuid &recordingId)
{
    if (m_services.keptRecordings)
        m_services.keptRecordings->recordingResumed(recordingId);
}

void LocalTranscriptionController::trace(const QUuid &operationId, const QString &phase, const QString &detail) const
{
    m_services.trace->detail(operationId, phase, detail);
}

// ---- Feedback cards ---------------------------------------------------------------------------

void LocalTranscriptionController::showFeedback(const InsertionFeedback &card, const QString &message)
{
    // A cancelled dictation stays pending only while the card shown is the Cancelled card of that
    // same recording. Any other card, or a Cancelled card for a different recording, discards it.
    const bool keepsPendingCancel = card.kind == InsertionFeedback::Kind::Cancelled && card.recordingId
        && m_pendingCancelledDictation && m_pendingCancelledDictation->recordingId == *card.recordingId;
    if (!keepsPendingCancel)
        discardPendingCancelledDictation();
    if (card.kind != InsertionFeedback::Kind::AudioQuality)
        stopQualityPlayback();
    // showFeedbackAfterPaste() measures its delay from this moment.
    if (card.isSuccess())
        m_lastSuccessfulPasteAt = m_clock.now();
    // The state becomes Feedback before the countdown starts, because pausing, resuming and
    // finishing ignore calls made while no card is up.
    setDeliveryState(DeliveryState::showing(card));
    updateStatusMessage(message);
    scheduleFeedbackDismissal(std::chrono::duration_cast<Duration>(feedbackDisplayTime(card)));
}

void LocalTranscriptionController::scheduleFeedbackDismissal(Duration after)
{
    // One countdown is kept twice: the timer on the clock's now(), for pausing and resuming, and
    // the timeline on wall time, which is what gets published for display.
    m_feedbackTimer = NoticeDismissTimer{after, m_clock.now(), std::nullopt};
    setFeedbackTimeline(NoticeTimeline{nextNoticeEpoch(m_feedbackEpoch), m_clock.wallNow(), seconds(after), std::nullopt});
    startFeedbackDismissTask(after);
}

void LocalTranscriptionController::startFeedbackDismissTask(Duration after)
{
    // At most one dismissal is pending: starting another cancels the one before, so
    // finishFeedback() and a resume can call this without stopping the old one first.
    if (m_feedbackDismissCancel)
        m_feedbackDismissCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    m_feedbackDismissCancel = source;
    const qint64 epoch = m_feedbackEpoch;
    std::weak_ptr<int> life = m_lifetime;
    // The lambda captures nothing and gets everything as parameters. Parameters are copied into
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement.
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, Clock *clock, Duration after,
       CancellationToken token, qint64 epoch) -> QCoro::Task<void> {
        const bool slept = co_await clock->sleep(after, token);
        // The lifetime is tested before self is touched, since the controller may be gone by the
        // time the sleep ends.
        if (!slept || token.isCancelled() || life.expired())
            co_return;
        // A sleep that began for an earlier countdown does nothing once the epoch has moved on, so
        // it cannot close a later card.
        if (self->m_feedbackEpoch == epoch)
            self->dismissFeedback();
    }(this, life, &m_clock, after, source->token(), epoch);
}

void LocalTranscriptionController::dismissFeedback()
{
    discardPendingCancelledDictation();
    stopQualityPlayback();
    stopFeedbackCountdown();
    // Guarded so that a delivery in the Inserting state is not reset to idle. It also has to
    // precede refreshReadyStatus(), which returns early while a card is up.
    if (m_deliveryState.isFeedback())
        setDeliveryState(DeliveryState::idle());
    refreshReadyStatus();
    logMemoryUsage("after feedback dismiss");
}

void LocalTranscriptionController::clearFeedbackForRecording()
{
    // The same clean-up as dismissFeedback(), but without the ready line, so the status text stays
    // as it is for the caller to set.
    discardPendingCancelledDictation();
    stopQualityPlayback();
    stopFeedbackCountdown();
    if (m_deliveryState.isFeedback())
        setDeliveryState(DeliveryState::idle());
}

void LocalTranscriptionController::stopFeedbackCountdown()
{
    if (m_feedbackDismissCancel) {
        m_feedbackDismissCancel->cancel();
        m_feedbackDismissCancel.reset();
    }
    m_feedbackTimer.reset();
    // Signals only when a timeline was published, so stopping an idle countdown is silent.
    if (m_feedbackTimeline)
        setFeedbackTimeline(std::nullopt);
}

void LocalTranscriptionController::pauseFeedbackCountdown()
{
    // A second pause is ignored; it would otherwise move the point at which the countdown stopped.
    if (!m_deliveryState.isFeedback() || !m_feedbackTimer || m_feedbackTimer->isPaused())
        return;
    const Duration now = m_clock.now();
    m_feedbackTimer->pause(now);
    if (m_feedbackDismissCancel)
        m_feedbackDismissCancel->cancel();
    if (m_feedbackTimeline) {
        NoticeTimeline timeline = *m_feedbackTimeline;
        // The published timeline is frozen at the timer's progress, so the display stands still
        // while no dismissal is pending.
        timeline.pausedProgress = m_feedbackTimer->progress(now);
        setFeedbackTimeline(timeline);
    }
}

void LocalTranscriptionController::resumeFeedbackCountdown()
{
    // Does nothing unless the countdown was paused, so a stray call cannot prolong a running one.
    // A card of 5 s paused after 3 s gets 5 s again, not the remaining 2 s.
    if (!m_deliveryState.isFeedback() || !m_feedbackTimer || !m_feedbackTimer->isPaused())
        return;
    // The countdown starts over with the card's full time.
    m_feedbackTimer->startedAt = m_clock.now();
    m_feedbackTimer->pausedAt.reset();
    setFeedbackTimeline(NoticeTimeline{nextNoticeEpoch(m_feedbackEpoch), m_clock.wallNow(), seconds(m_feedbackTimer->duration),
                                       std::nullopt});
    startFeedbackDismissTask(m_feedbackTimer->duration);
}

void LocalTranscriptionController::finishFeedback(Duration after)
{
    if (!m_deliveryState.isFeedback())
        return;
    // Without a timer, pausing and resuming return early, so the card now closes after the given
    // time and can no longer be held open.
    m_feedbackTimer.reset();
    // A running timeline is frozen where it stands; one already paused keeps its progress.
    if (m_feedbackTimeline && !m_feedbackTimeline->pausedProgress) {
        NoticeTimeline timeline = *m_feedbackTimeline;
        timeline.pausedProgress = timeline.progress(m_clock.wallNow());
        setFeedbackTimeline(timeline);
    }
    startFeedbackDismissTask(after);
}

bool LocalTranscriptionController::copyLastTranscript()
{
    const QList<TranscriptResult> transcripts = m_services.history->transcripts();
    // Takes the first entry in the history's order that was not dismissed. Its enhanced text wins
    // over the locally cleaned one, and that over the raw text. With no such entry the result is
    // false and the clipboard is not touched.
    for (const TranscriptResult &t : transcripts) {
        if (t.dismissed)
            continue;
        const QString text = t.enhancedText ? *t.enhancedText : t.localCleanText ? *t.localCleanText : t.rawText;
        return m_services.inserter->copyText(text);
    }
    return false;
}

// ---- Follow-up cards ----------------------------------------------------------------------------

bool LocalTranscriptionController::canShowFollowUpCard() const
{
    // A follow-up gives way to a recording, processing, an insertion and any card that is not
    // quiet.
    if (m_phase != DictationPhase::Idle || m_insertionWorkInProgress)
        return false;
    switch (m_deliveryState.kind) {
    case DeliveryState::Kind::Idle: return true;
    case DeliveryState::Kind::Inserting: return false;
    case DeliveryState::Kind::Feedback: return m_deliveryState.feedback && m_deliveryState.feedback->isQuiet();
    }
    return false;
}

void LocalTranscriptionController::showFeedbackAfterPaste(const InsertionFeedback &card, std::function<void()> onShow)
{
    // Shortly after the pasted card, counted from when it appeared.
    Duration delay = std::chrono::milliseconds(880);
    // With a paste card 300 ms old the wait is 580 ms; with one 2 s old it is zero, not negative.
    // If no success was recorded, the full 880 ms apply.
    if (m_lastSuccessfulPasteAt)
        delay = std::max(Duration::zero(), delay - (m_clock.now() - *m_lastSuccessfulPasteAt));
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, InsertionFeedback card, std::function<void()> onShow,
       Duration delay) -> QCoro::Task<void> {
        co_await self->m_clock.sleep(delay);
        // This sleep has no cancellation token, so the state is checked on waking: a new dictation
        // may have begun meanwhile, or the controller may be gone.
        if (life.expired() || !self->canShowFollowUpCard())
            co_return;
        // Never over an informational card, only over the pasted card, and not over one that is
        // still saying why the AI's text was left out.
        if (const auto &shown = self->m_deliveryState.feedback; shown && (!shown->isSuccess() || shown->saysWhy()))
            co_return;
        // Runs only once the card is certain to appear, so a caller can record here that it was
        // shown.
        if (onShow)
            onShow();
        // Passing the current status text leaves the status line unchanged.
        self->showFeedback(card, self->m_statusMessage);
    }(this, m_lifetime, card, std::move(onShow), delay);
}

// ---- Operation identity -------------------------------------------------------------------------

bool LocalTranscriptionController::isCurrentOperation(const QUuid &operationId) const
{
    return m_currentOperationId && *m_currentOperationId == operationId;
}

void LocalTranscriptionController::resetOperationState()
{
    // Everything tied to the ending operation is dropped together, so that late results find no
    // current operation to match in isCurrentOperation().
    cancelLiveDictation();
    clearRecordingNotices();
    clearProcessingNotices();
    m_deliveryRoute = DeliveryRoute{};
    m_currentOperationId.reset();
    m_currentRecordingId.reset();
    cancelRecordingPrivacyWatch();
    // Captures in flight are dropped, not cancelled: their journal writes concern their own recording.
    m_startTargetTask.reset();
    m_deliveryTargetTask.reset();
    m_finalInsertionClaimedOperationId.reset();
    cancelLiveTranscriber();
    // The ending operation's inference is no longer wanted: whisper.cpp stops at its next pass.
    if (const auto abort = std::exchange(m_asrAbort, {}))
        abort->cancel();
}

void LocalTranscriptionController::cancelLiveTranscriber()
{
    // Cancelled before the reference is dropped; the activity is released with the transcriber it
    // was begun for.
    if (m_transcriber)
        m_transcriber->cancel();
    m_transcriber.reset();
    m_transcriberActivity.reset();
}

void LocalTranscriptionController::startLiveTranscriber(const ModelItem &model, const QUuid &operationId,
                                                        const QString &recordingPath)
{
    // The previous transcriber is stopped even if the checks below then return without starting a
    // new one.
    cancelLiveTranscriber();
    if (!m_chunkedTranscription || !m_modelLoading)
        return;
    m_transcriber = m_chunkedTranscription->start(model, operationId, recordingPath, makeLanguagePlan(model), *m_modelLoading);
    // No transcriber may come back from start(); then no activity is begun either.
    if (m_transcriber)
        m_transcriberActivity = m_services.activity->begin(tr("Transcribing a dictation as it is spoken"));
}

// ---- Recording files ----------------------------------------------------------------------------

void LocalTranscriptionController::deleteRecordingFile(const QString &path, const QUuid &runId)
{
    // The recordings folder is handed over as the bound for the deletion. The outcome goes to the
    // trace alone, so a failed deletion does not hold up the caller.
    const auto result = RecordingArtifactJanitor::deleteArtifact(path, m_services.journals->recordingsFolder());
    QString code;
    switch (result) {
    case RecordingArtifactJanitor::Deletion::Deleted: code = QStringLiteral("deleted"); break;
    case RecordingArtifactJanitor::Deletion::Missing: code = QStringLiteral("already_missing"); break;
    case RecordingArtifactJanitor::Deletion::Refused: code = QStringLiteral("skipped_unmanaged"); break;
    case RecordingArtifactJanitor::Deletion::Failed: code = QStringLiteral("delete_failed"); break;
    }
    trace(runId, QStringLiteral("recording_cleanup"), code);
}

void LocalTranscriptionController::discardRecording(const std::optional<QUuid> &recordingId,
                                                    const RecordingArtifact &artifact, const QUuid &runId)
{
    // A recording with an id is removed through its journal; the path is used only for one without
    // an id. With neither, there is nothing to do.
    if (recordingId) {
        m_services.journals->remove(*recordingId);
        trace(runId, QStringLiteral("recording_cleanup"), QStringLiteral("deleted"));
    } else if (!artifact.fileURL.isEmpty()) {
        deleteRecordingFile(artifact.fileURL, runId);
    }
}

// ---- Readiness and the toggle -------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::toggleRecording()
{
    // The recorder's own state decides, not the phase, so a toggle during processing goes to
    // startRecording().
    if (m_services.recorder->isRecording())
        co_await stopRecording();
    else
        co_await startRecording(std::nullopt);
}

LocalTranscriptionController::RecordingStartReadiness LocalTranscriptionController::recordingStartReadiness() const
{
    // The first obstacle found is the one reported, so the order matters: with neither a model nor
    // a microphone, the user hears about the model. A missing microphone still leaves the model
    // filled in, so callers have to test isReady() first.
    RecordingStartReadiness readiness;
    auto blocked = [&](StartBlocker blocker) {
        readiness.blocker = blocker;
        return readiness;
    };
    if (isProcessing())
        return blocked(StartBlocker{StartBlocker::Kind::Busy, m_phase, {}});
    if (m_insertionWorkInProgress)
        return blocked(StartBlocker{StartBlocker::Kind::InsertionInProgress, DictationPhase::Idle, {}});
    if (m_services.recorder->isRecording())
        return blocked(StartBlocker{StartBlocker::Kind::AlreadyRecording, DictationPhase::Idle, {}});
    if (const auto issue = m_services.models->selectionIssue())
        return blocked(StartBlocker{StartBlocker::Kind::ModelSelection, DictationPhase::Idle, *issue});
    const auto model = m_services.models->selectedModel();
    // No issue was reported and yet no model is selected: the default issue stands for no
    // downloaded models.
    if (!model)
        return blocked(StartBlocker{StartBlocker::Kind::ModelSelection, DictationPhase::Idle, ModelSelectionIssue{}});
    readiness.model = *model;
    const auto device = m_services.inputDevices->selectedDeviceId();
    // Device id 0 counts as no device, in line with the default of deviceId.
    if (!device || *device == 0)
        return blocked(StartBlocker{StartBlocker::Kind::MissingInputDevice, DictationPhase::Idle, {}});
    readiness.deviceId = *device;
    return readiness;
}

void LocalTranscriptionController::refreshReadyStatus()
{
    // Leaves the line alone while something else owns it, such as a card's message or a recording.
    if (m_phase != DictationPhase::Idle || m_deliveryState.kind != DeliveryState::Kind::Idle || m_insertionWorkInProgress)
        return;
    const RecordingStartReadiness readiness = recordingStartReadiness();
    updateStatusMessage(readiness.blocker ? readiness.blocker->message() : tr("Ready to dictate."));
}

void LocalTranscriptionController::handleStartBlocker(const StartBlocker &blocker)
{
    qCInfo(lcDictationController).noquote() << QStringLiteral("Recording start blocked: %1").arg(blocker.logCode());
    switch (blocker.kind) {
    // A model problem needs the user's choice, so it brings up the main window with an alert. A
    // missing microphone gets an alert and a card, and the passing states below just a status
    // line.
    case StartBlocker::Kind::ModelSelection: {
        focusMainWindow();
        const QString message = alertText(blocker.issue.alertMessage());
        m_activeAlert = AppAlert{blocker.issue.alertTitle(), message};
        Q_EMIT activeAlertChanged();
        updateStatusMessage(blocker.issue.message());
        return;
    }
    case StartBlocker::Kind::MissingInputDevice:
        showError(RecorderError{RecorderError::Kind::MissingInputDevice, {}}.userFacing(), true);
        return;
    case StartBlocker::Kind::Busy:
    case StartBlocker::Kind::InsertionInProgress:
    case StartBlocker::Kind::AlreadyRecording:
        updateStatusMessage(blocker.message());
        return;
    }
}

void LocalTranscriptionController::showError(const UserFacingError &error, bool asFeedback)
{
    qCCritical(lcDictationController).noquote()
        << QStringLiteral("Error: %1 — %2").arg(error.logDescription, error.message);
    const QString message = alertText(error.message);
    // The alert carries the shortened message, while the log above has the full one.
    m_activeAlert = AppAlert{error.title, message};
    Q_EMIT activeAlertChanged();
    updateStatusMessage(error.statusMessage);
    // showFeedback() also discards a pending cancelled dictation; without asFeedback that and the
    // card on show stay untouched.
    if (asFeedback)
        showFeedback(InsertionFeedback::recordingError(error.statusMessage), error.statusMessage);
}

// ---- Routes -------------------------------------------------------------------------------------

LocalTranscriptionController::DeliveryRoute
LocalTranscriptionController::chooseDeliveryRoute(const std::optional<TargetApplication> &frontmost,
                                                  const std::optional<ScratchpadTicket> &ticket) const
{
    // An explicit ticket wins over everything. Next comes the practice receiver when the
    // application itself is in front, then a focused note, and otherwise a paste. With both a
    // practice receiver and a focused note, the text therefore goes to practice.
    if (ticket)
        return DeliveryRoute{DeliveryRoute::Kind::Scratchpad, ticket};
    if (frontmost && frontmost->isOwnApplication() && practiceReceiver())
        return DeliveryRoute{DeliveryRoute::Kind::Practice, std::nullopt};
    if (m_scratchpadReceiver) {
        if (auto focused = m_scratchpadReceiver->ticketForFocusedNote())
            return DeliveryRoute{DeliveryRoute::Kind::Scratchpad, focused};
    }
    return DeliveryRoute{};
}

} // namespace qh

#include "moc_LocalTranscriptionController.cpp"
