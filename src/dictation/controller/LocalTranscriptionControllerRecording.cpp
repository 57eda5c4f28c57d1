// Starting, stopping and interrupting a recording; target captures; muting; the privacy watch;
// the phase watchdog; cancellation, undo and shutdown.
#include "dictation/controller/LocalTranscriptionController.h"

#include "core/Logging.h"
#include "dictation/controller/ControllerLogging.h"
#include "insertion/context/Destination.h"

#include <QCoreApplication>
#include <QCoroTimer>
#include <QFile>

#include <cmath>

namespace qh {

using namespace dictation;
using namespace std::chrono_literals;

// ---- Start --------------------------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::startRecording(std::optional<ScratchpadTicket> ticket)
{
    // The start runs in stages: readiness and permission, then the operation and its route, then
    // the recorder, and only then the journal, model loading, target capture and mute. Until the
    // operation id is set, an early return has no operation to undo.
    if (m_phase != DictationPhase::Idle)
        co_return;
    if (m_correctionLearning)
        m_correctionLearning->cancelWatch();
    m_pendingPasteReceipt.reset();

    RecordingStartReadiness readiness = recordingStartReadiness();
    if (readiness.blocker) {
        handleStartBlocker(*readiness.blocker);
        co_return;
    }

    // Every wait below checks the controller is still there when it resumes (a teardown without a quit).
    const std::weak_ptr<int> life = m_lifetime;
    MicrophonePermission permission = m_services.recorder->refreshMicrophonePermission();
    // Only an undecided permission leads to a request. After a grant the state is read afresh, and
    // the test below works on that reading.
    if (permission == MicrophonePermission::NotDetermined) {
        const bool granted = co_await m_services.recorder->requestMicrophonePermission();
        if (life.expired())
            co_return;
        if (!granted) {
            updateStatusMessage(tr("Microphone access is required to record audio."));
            const QString card = tr("Microphone access is required.");
            showFeedback(InsertionFeedback::recordingError(card), card);
            co_return;
        }
        permission = m_services.recorder->refreshMicrophonePermission();
    }
    if (permission != MicrophonePermission::Authorized) {
        updateStatusMessage(tr("Microphone access is denied. Open Settings to allow access."));
        const QString card = tr("Microphone access denied.");
        showFeedback(InsertionFeedback::recordingError(card), card);
        co_return;
    }
    // The permission request can stay open for a long time, and another start may have gone
    // through meanwhile.
    if (m_phase != DictationPhase::Idle)
        co_return;

    clearFeedbackForRecording();
    // Asked a second time because the model or the device may have changed during the permission
    // request. The model and device used below come from this answer, not the first.
    readiness = recordingStartReadiness();
    if (readiness.blocker) {
        handleStartBlocker(*readiness.blocker);
        co_return;
    }
    const ModelItem model = *readiness.model;
    const quint32 deviceId = readiness.deviceId;

    const QUuid op = QUuid::createUuid();
    // What the window system tells at once picks the route. The whole lookup (a Wayland client's
    // process can take a walk over the accessibility bus) goes on while the microphone opens:
    // only the target capture waits for it.
    const std::optional<TargetApplication> frontmost = m_services.targets->frontmost();
    m_deliveryRoute = chooseDeliveryRoute(frontmost, ticket);
    // Stays empty on the scratchpad route. That emptiness later picks the branch that resolves
    // privacy without capturing a target.
    std::optional<FrontmostLookup> lookup;
    if (m_deliveryRoute.kind != DeliveryRoute::Kind::Scratchpad)
        lookup = FrontmostLookup::fromTask(m_services.targets->lookUpFrontmost());
    // From here on the id stands for this dictation. After each wait, isCurrentOperation(op) tells
    // whether it still owns the controller's state or has been cancelled or replaced.
    m_currentOperationId = op;
    m_finalInsertionClaimedOperationId.reset();
    m_run.reset(); // a run gone stale finishes on its own; the new dictation's comes at the stop
    setPhase(DictationPhase::Recording);
    abortRecoveryRun(); // a new dictation takes the speech engine

    m_services.trace->record(QStringLiteral("dictation_operation_started"), op,
                             {{QStringLiteral("model"), m_services.trace->modelLabel(model.name)},
                              {QStringLiteral("deviceID"), QString::number(deviceId)},
                              {QStringLiteral("targetCategory"), QStringLiteral("missing")}});

    // Made before the recorder starts, because the tap is handed to the recorder at its start.
    const std::shared_ptr<void> liveTap = startInstantDictation(op, frontmost);

    const bool tracing = m_services.trace->isEnabled();
    const Duration recorderStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("recorder_start"), QStringLiteral("start"));

    auto starting = m_services.recorder->startRecording(deviceId, liveTap);
    Result<QString, RecorderError> started = co_await std::move(starting);
    if (life.expired())
        co_return; // the recorder's file, if any, is the recovery's to find
    if (tracing)
        m_services.trace->completed(op, QStringLiteral("recorder_start"), m_clock.now() - recorderStart);

    // The sound is restored whoever owns the state now, but the reset, the Idle phase and the
    // error belong only to a dictation that is still current. A cancel during the start has
    // already done its own reset.
    if (!started) {
        co_await restoreSystemAudio();
        if (life.expired())
            co_return;
        if (isCurrentOperation(op)) {
            resetOperationState();
            cancelModelLoading();
            setPhase(DictationPhase::Idle);
            showError(started.error().userFacing(), true);
        }
        co_return;
    }

    if (!isCurrentOperation(op)) {
        // Cancelled while the recorder was starting: the new recording belongs to nobody.
        const auto orphan = co_await m_services.recorder->stopRecording();
        // The file is deleted directly: the journal is begun only further down, so there is no
        // entry to remove for it.
        if (orphan && !life.expired())
            deleteRecordingFile(orphan->fileURL, op);
        co_return;
    }

    // Has to come before captureStartTarget, which copies m_currentRecordingId as it is called.
    // Begun later, the capture would have no recording whose privacy it could raise.
    const std::optional<QUuid> recordingId = beginRecordingJournal(started.value());
    // A practice recording is marked secret at once, so the paths that keep a failed or cancelled
    // recording delete this one.
    if (m_deliveryRoute.kind == DeliveryRoute::Kind::Practice && recordingId)
        m_services.journals->update(*recordingId, [](RecordingJournal &j) { j.raisePrivacy(RecordingPrivacy::Secret); });

    startModelLoading(model, op);
    if (lookup) {
        captureStartTarget(*lookup, op);
    } else {
        // Drops the task of an earlier dictation, which a stop or cancel of this one would
        // otherwise wait for and take as its start target. With no capture to do it, the live
        // handle's privacy is settled right here from secure input alone.
        m_startTargetTask.reset();
        if (m_liveHandle && m_liveHandle->operationId() == op) {
            // The note is ours: no text around its caret is sent.
            const bool secureInput = m_services.targets->secureInputEnabled();
            trace(op, QStringLiteral("instant"),
                  QStringLiteral("privacy=%1 route=scratchpad").arg(secureInput ? QStringLiteral("denied") : QStringLiteral("cleared")));
            m_liveHandle->resolvePrivacy(!secureInput);
            m_liveHandle->updateContext(std::nullopt, scratchpadDestination(*m_deliveryRoute.ticket));
        }
    }

    scheduleMicrophoneNotice(deviceId, op);
    prepareTermCorrection();
    startLiveTranscriber(model, op, started.value());
    m_services.enhancer->warmUpForRecording(op, m_clock.now());

    // The mute waits for the start cue, rounded up to whole milliseconds, plus 30 ms. A cue of
    // 0.25 s gives 250 + 30 = 280 ms; no cue, or one of zero length, leaves the delay at zero.
    Duration muteDelay{};
    if (const auto cue = m_services.sounds->playStartSound(); cue && *cue > 0)
        muteDelay = std::chrono::milliseconds(qint64(std::ceil(*cue * 1000.0)) + 30);
    scheduleDictationMute(op, muteDelay);

    updateStatusMessage(tr("Listening…"));
    trace(op, QStringLiteral("recording"), QStringLiteral("started model=%1 device=%2").arg(m_services.trace->modelLabel(model.name)).arg(deviceId));
}

// Begins loading while the user is still speaking. The result sits in a shared value that the
// dictation's run can wait for; a load left from before is cancelled first. The coroutine gets the
// engine and not the controller, so it can outlive the controller without touching it.
void LocalTranscriptionController::startModelLoading(const ModelItem &model, const QUuid &operationId)
{
    cancelModelLoading();
    auto source = std::make_shared<CancellationSource>();
    m_modelLoadingCancel = source;
    // The speech detector comes with the model, so the release's run finds both in memory; the
    // unload after the dictation gives both back. A load cancelled meanwhile (the dictation was
    // cancelled and its model unloaded) loads no detector after it.
    m_modelLoading = SharedValue<Result<void, LocalTranscriptionError>>::fromTask(
        [](TranscriptionEngine *engine, std::weak_ptr<int> life, ModelItem model, QUuid operationId,
           CancellationToken token) -> QCoro::Task<Result<void, LocalTranscriptionError>> {
            auto loading = engine->loadModel(model, operationId, token);
            Result<void, LocalTranscriptionError> loaded = co_await std::move(loading);
            if (loaded && !token.isCancelled() && !life.expired()) {
                auto detector = engine->loadVoiceActivityModel();
                co_await std::move(detector);
            }
            // The model's own result is what the waiter sees; the detector's outcome does not
            // change it.
            co_return loaded;
        }(m_services.transcription, m_lifetime, model, operationId, source->token()));
}

// Cancels through the token and drops the shared value. With nothing loading it has no effect, so
// the reset paths call it without asking.
void LocalTranscriptionController::cancelModelLoading()
{
    if (m_modelLoadingCancel)
        m_modelLoadingCancel->cancel();
    m_modelLoadingCancel.reset();
    m_modelLoading.reset();
}

// ---- Journal link and privacy watch -------------------------------------------------------------

std::optional<QUuid> LocalTranscriptionController::beginRecordingJournal(const QString &audioPath)
{
    // An audio path that yields no recording id leaves the dictation without journal and watch.
    // Callers then hold no id, and the paths that clean up delete the audio file itself instead of
    // a journal entry.
    const std::optional<QUuid> id = m_services.journals->recordingId(audioPath);
    if (!id)
        return std::nullopt;
    // Set before the watch starts, since the watch ends itself once this field no longer names its
    // recording.
    m_currentRecordingId = id;
    m_services.journals->begin(*id, m_clock.wallNow());
    startRecordingPrivacyWatch(*id);
    return id;
}

void LocalTranscriptionController::cancelRecordingPrivacyWatch()
{
    if (m_privacyWatchCancel)
        m_privacyWatchCancel->cancel();
    m_privacyWatchCancel.reset();
}

// Looks at secure input for as long as the recording runs, because the user can move to a password
// field after the start capture has been made. It ends on the first finding, on cancel, when
// another recording is current, or when the recorder stops.
void LocalTranscriptionController::startRecordingPrivacyWatch(const QUuid &recordingId)
{
    cancelRecordingPrivacyWatch();
    auto source = std::make_shared<CancellationSource>();
    m_privacyWatchCancel = source;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, QUuid id, CancellationToken token) -> QCoro::Task<void> {
        while (!token.isCancelled() && !life.expired()) {
            // The application in front matters only under secure input; it is asked at once.
            const bool secureInput = self->m_services.targets->secureInputEnabled();
            const auto frontmost = secureInput ? self->m_services.targets->frontmost() : std::nullopt;
            // The destination classifier's terminals, named as the start capture names them (a
            // terminal under an id of its own by its program), so the watch and the capture agree.
            const std::optional<QString> classified = frontmost ? frontmost->classifiedId() : std::nullopt;
            // A terminal in front is exempt from the rule. With secure input on and no known
            // application in front, terminal is false and the recording counts as secret.
            const bool terminal = classified && ApplicationTables::isTerminal(*classified);
            if (secureInput && !terminal) {
                // One finding settles the matter for the whole recording, even if the user leaves
                // the field again, so the watch has nothing more to do and returns.
                self->m_services.journals->update(id, [](RecordingJournal &j) { j.raisePrivacy(RecordingPrivacy::Secret); });
                if (const auto handle = self->m_liveHandle) {
                    self->trace(handle->operationId(), QStringLiteral("instant"), QStringLiteral("privacy=denied_mid_recording"));
                    handle->resolvePrivacy(false);
                }
                co_return;
            }
            // Looks every 250 ms instead of every second while there is a live handle, since that
            // handle must be told of a refusal as well.
            co_await self->m_clock.sleep(self->m_liveHandle ? Duration(250ms) : Duration(1s), token);
            if (life.expired() || token.isCancelled() || self->m_currentRecordingId != id
                || !self->m_services.recorder->isRecording())
                co_return;
        }
    }(this, m_lifetime, recordingId, source->token());
}

// ---- Dictation-time muting ----------------------------------------------------------------------

void LocalTranscriptionController::scheduleDictationMute(const QUuid &operationId, Duration after)
{
    // Replaces an earlier mute and starts a new one after the delay. Token and done value are
    // stored as a pair: restoreSystemAudio cancels through the first and waits on the second.
    if (m_muteCancel)
        m_muteCancel->cancel();
    auto source = std::make_shared<CancellationSource>();
    SharedValue<bool> done;
    m_muteCancel = source;
    m_muteDone = done;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, QUuid op, Duration after, CancellationToken token,
       SharedValue<bool> done) -> QCoro::Task<void> {
        if (after > Duration::zero())
            co_await self->m_clock.sleep(after, token);
        else
            co_await QCoro::sleepFor(std::chrono::milliseconds(0)); // without a cue the start still ends first
        // The done value is set on this path too. Without it restoreSystemAudio, and the stop or
        // cancel behind it, would wait forever for a mute that was given up.
        if (life.expired() || token.isCancelled() || !self->isCurrentOperation(op)) {
            done.set(false);
            co_return;
        }
        const bool tracing = self->m_services.trace->isEnabled();
        const Duration muteStart = tracing ? self->m_clock.now() : Duration{};
        if (tracing)
            self->trace(op, QStringLiteral("audio_mute"), QStringLiteral("start"));
        // Not interrupted once begun. A cancel arriving now has its restore wait until the mute is
        // through, so the two calls reach the muting service in that order.
        co_await self->m_services.muting->muteForDictation();
        if (tracing && !life.expired())
            self->m_services.trace->completed(op, QStringLiteral("audio_mute"), self->m_clock.now() - muteStart);
        done.set(true);
    }(this, m_lifetime, operationId, after, source->token(), done);
}

// Ends a pending or running mute, then gives the sound back. A mute still waiting for the cue
// wakes through its token and reports false; one already made has set its value, so the wait is
// over at once.
QCoro::Task<void> LocalTranscriptionController::restoreSystemAudio()
{
    if (m_muteCancel) {
        const std::weak_ptr<int> life = m_lifetime;
        // Both members are emptied before the wait. A second restore arriving meanwhile finds no
        // mute to end and goes straight to the service.
        auto source = std::exchange(m_muteCancel, {});
        auto done = *m_muteDone;
        m_muteDone.reset();
        source->cancel();
        co_await done; // a mute already talking to the service finishes first
        if (life.expired())
            co_return;
    }
    co_await m_services.muting->restoreAfterDictation();
}

// ---- Target capture -----------------------------------------------------------------------------

void LocalTranscriptionController::captureStartTarget(FrontmostLookup frontmost, const QUuid &operationId)
{
    // Finds out where the dictation began. The result is a shared task, so the delivery capture, a
    // cancel and the keeping of a recording can all wait for the same answer.
    m_startTargetTask = TargetTask::fromTask(
        [](LocalTranscriptionController *self, std::weak_ptr<int> life, FrontmostLookup frontmost, QUuid op,
           std::optional<QUuid> recordingId) -> QCoro::Task<std::optional<DictationTarget>> {
            const std::optional<TargetApplication> app = co_await frontmost;
            if (life.expired())
                co_return std::nullopt;
            if (!app) {
                self->resolveInstantPrivacy(op, std::nullopt, false, std::nullopt); // no application: refused
                co_return std::nullopt;
            }
            DictationTarget target = co_await self->captureWithInstantVerdict(*app, op);
            if (life.expired())
                co_return target;
            self->trace(op, QStringLiteral("target_start"), target.traceFields());
            const bool secureInput = self->m_services.targets->secureInputEnabled();
            if (recordingId) {
                const RecordingPrivacy level = recordingPrivacy(target, secureInput);
                // The journal is updated before the task yields its target. Code that waits for
                // the task and then reads the journal therefore finds the capture's privacy level
                // already asked for.
                self->m_services.journals->update(*recordingId, [level](RecordingJournal &j) { j.raisePrivacy(level); });
            }
            co_return target;
        }(this, m_lifetime, std::move(frontmost), operationId, m_currentRecordingId));
}

void LocalTranscriptionController::captureDeliveryTarget(const QUuid &operationId)
{
    // Only the paste route needs a place to deliver to. The other routes clear the task, so the
    // target of an earlier dictation is not taken for this one's.
    if (m_deliveryRoute.kind != DeliveryRoute::Kind::Paste) {
        m_deliveryTargetTask.reset();
        return;
    }
    // Asked at the release, awaited with the capture: the recorder stops without waiting for it.
    const FrontmostLookup lookup = FrontmostLookup::fromTask(m_services.targets->lookUpFrontmost());
    m_deliveryTargetTask =
        TargetTask::fromTask([](LocalTranscriptionController *self, std::weak_ptr<int> life, FrontmostLookup lookup,
                                std::optional<TargetTask> startTask, QUuid op,
                                std::optional<QUuid> recordingId) -> QCoro::Task<std::optional<DictationTarget>> {
            // The start target is awaited first and is the fallback throughout. The two are then
            // resolved into one, and either may be empty: the start when no application was found,
            // the release when a surface of the shell was in front.
            std::optional<DictationTarget> start;
            if (startTask)
                start = co_await *startTask;
            if (life.expired())
                co_return start;
            const std::optional<TargetApplication> frontmost = co_await lookup;
            if (life.expired())
                co_return start;
            std::optional<DictationTarget> release;
            // Launchers, run dialogs and the shell's own surfaces are never taken as the release
            // target: the text goes back to the field the dictation started in. The one rule the
            // resolution and the paste engine read too, so all three agree on what a launcher is.
            if (frontmost && !frontmost->isOwnApplication() && !frontmost->isSystemSurface())
                release = co_await self->m_services.targets->capture(*frontmost, false, {});
            if (life.expired())
                co_return start;
            const std::optional<DictationTarget> resolved = self->m_services.targets->resolve(start, release);
            // For the trace only. Process and application id must both match, so a second process
            // of the same application does not count as following the release.
            const bool followsRelease = resolved && release
                && resolved->application.processIdentifier == release->application.processIdentifier
                && resolved->application.applicationId == release->application.applicationId;
            self->trace(op, QStringLiteral("target_release"),
                        (resolved ? resolved->traceFields() : QStringLiteral("none")) + QStringLiteral(" followsRelease=")
                            + (followsRelease ? QStringLiteral("true") : QStringLiteral("false")));
            if (recordingId) {
                // The target may have changed since the start, so the level is worked out again
                // from the resolved one. Text meant for a password field at the release makes the
                // recording's level depend on that field too.
                const RecordingPrivacy level = recordingPrivacy(resolved, self->m_services.targets->secureInputEnabled());
                self->m_services.journals->update(*recordingId, [level](RecordingJournal &j) { j.raisePrivacy(level); });
            }
            co_return resolved;
        }(this, m_lifetime, lookup, m_startTargetTask, operationId, m_currentRecordingId));

    // Save the user's clipboard while the run transcribes, so the paste's lease can restore it.
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, QUuid op) -> QCoro::Task<void> {
        // Runs beside the capture and holds up neither the recorder's stop nor the transcription.
        co_await self->m_clock.sleep(200ms);
        if (life.expired())
            co_return;
        const bool tracing = self->m_services.trace->isEnabled();
        const Duration started = tracing ? self->m_clock.now() : Duration{};
        if (tracing)
            self->trace(op, QStringLiteral("clipboard_backup"), QStringLiteral("start"));
        const QString outcome = co_await self->m_services.inserter->prepareBackup();
        if (life.expired())
            co_return;
        if (tracing)
            self->m_services.trace->completed(op, QStringLiteral("clipboard_backup"), self->m_clock.now() - started);
        self->trace(op, QStringLiteral("clipboard_backup"), outcome);
    }(this, m_lifetime, operationId);
}

// ---- Stop ---------------------------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::stopRecording()
{
    const std::optional<ModelItem> model = m_services.models->selectedModel();
    // The model may have been deleted while the user spoke. The recording then ends as an
    // interruption, which can keep the audio for a later try.
    if (!model) {
        co_await finishRecordingWithoutModel();
        co_return;
    }
    // Every wait below checks the controller is still there when it resumes (a teardown without a
    // quit): the stop ends there, touching none of it, and the recording stays for the recovery.
    const std::weak_ptr<int> life = m_lifetime;
    if (!m_currentOperationId)
        co_return;
    const QUuid op = *m_currentOperationId;
    // Copied before the first wait, as are the operation and the release time: a cancel or the
    // watchdog can reset the members while this coroutine is suspended.
    const std::optional<QUuid> recordingId = m_currentRecordingId;
    // Held by this local until the coroutine ends, so it covers the transcription and delivery in
    // runDictation as well as the stop.
    const std::shared_ptr<void> activity = m_services.activity->begin(tr("Finishing a dictation"));
    const Duration releasedAt = m_clock.now();

    // Leaves the Recording phase before the recorder is awaited. A lost microphone or a suspend
    // arriving during the stop then finds another phase in endInterruptedRecording and returns, so
    // the recording is not ended twice.
    beginTranscribingPhase(op);
    if (m_liveHandle)
        m_liveHandle->armCommit(); // before the recorder stops, never after

    const bool tracing = m_services.trace->isEnabled();
    Duration stepStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("recorder_stop"), QStringLiteral("start"));
    const std::optional<RecordingArtifact> artifact = co_await m_services.recorder->stopRecording();
    if (life.expired())
        co_return;
    if (tracing)
        m_services.trace->completed(op, QStringLiteral("recorder_stop"), m_clock.now() - stepStart);
    m_services.trace->recordRecordingStopped(op, artifact);

    // The final pass starts only from a complete capture. With a capture issue, or no recording at
    // all, the live transcriber is not told of an end.
    if (artifact && !artifact->captureIssue && m_transcriber)
        m_transcriber->recordingEnded(artifact->sampleCount); // starts the final pass once
    cancelRecordingPrivacyWatch();
    // The journal follows the file: a recording that exists is marked stopped with its length,
    // which a later retry needs, while an entry without audio is removed.
    if (recordingId) {
        if (artifact) {
            const QDateTime now = m_clock.wallNow();
            const double duration = artifact->duration;
            m_services.journals->update(*recordingId, [now, duration](RecordingJournal &j) { j.markStopped(now, duration); });
        } else {
            m_services.journals->remove(*recordingId);
        }
    }

    stepStart = tracing ? m_clock.now() : Duration{};
    if (tracing)
        trace(op, QStringLiteral("audio_unmute"), QStringLiteral("start"));
    // Comes before the stop sound, which would otherwise play into the muted output.
    co_await restoreSystemAudio();
    if (life.expired())
        co_return;
    if (tracing)
        m_services.trace->completed(op, QStringLiteral("audio_unmute"), m_clock.now() - stepStart);
    m_services.sounds->playStopSound();

    if (!isCurrentOperation(op))
        co_return; // a cancel, the watchdog or a lost microphone owns the dictation now

    // The journal entry is already gone by now. What remains is to release the state and the
    // model, return to Idle and tell the user.
    if (!artifact) {
        resetOperationState();
        cancelModelLoading();
        co_await m_services.transcription->unloadModel();
        if (life.expired())
            co_return;
        setPhase(DictationPhase::Idle);
        showError(RecorderError{RecorderError::Kind::MissingRecording, {}}.userFacing(), true);
        co_return;
    }
    co_await runDictation(*artifact, *model, op, releasedAt);
    if (life.expired())
        co_return; // the controller went without a quit
    m_services.transcription->returnFreedMemory(); // the run's samples, detector and model are gone
    releaseSpellingLater();
}

// Shared by a normal stop and by a kept recording transcribed again. The delivery capture is taken
// first, using the route and the start task as they stand. The phase is set before the watchdog is
// armed for it.
void LocalTranscriptionController::beginTranscribingPhase(const QUuid &operationId)
{
    clearRecordingNotices();
    captureDeliveryTarget(operationId);
    setPhase(DictationPhase::Transcribing);
    armWatchdog(transcribingWatchdogLimit, DictationPhase::Transcribing, QStringLiteral("transcribing"), operationId);
    updateStatusMessage(tr("Transcribing…"));
}

// ---- Phase watchdog -----------------------------------------------------------------------------

void LocalTranscriptionController::cancelPhaseWatchdog()
{
    // Also used when none is armed; the reset leaves the slot empty for the next one.
    if (m_watchdogCancel)
        m_watchdogCancel->cancel();
    m_watchdogCancel.reset();
}

// Limits how long a phase may last. There is a single watchdog, so arming it for a phase ends the
// previous one. It fires only if its sleep ran to the end and both operation and phase are
// unchanged; a dictation that has moved on is left alone.
void LocalTranscriptionController::armWatchdog(Duration limit, DictationPhase phase, const QString &label, const QUuid &operationId)
{
    cancelPhaseWatchdog();
    auto source = std::make_shared<CancellationSource>();
    m_watchdogCancel = source;
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, Duration limit, DictationPhase phase, QString label,
       QUuid op, CancellationToken token) -> QCoro::Task<void> {
        const bool slept = co_await self->m_processingClock.sleep(limit, token);
        if (!slept || token.isCancelled() || life.expired())
            co_return;
        if (!self->isCurrentOperation(op) || self->m_phase != phase)
            co_return;
        co_await self->watchdogFired(limit, label, op);
    }(this, m_lifetime, limit, phase, label, operationId, source->token());
}

// Forces a stuck dictation back to Idle and then decides what becomes of its recording. The phase
// is reset first, so the user can dictate again while the journal is still being settled.
QCoro::Task<void> LocalTranscriptionController::watchdogFired(Duration limit, QString label, QUuid operationId)
{
    const qint64 limitSeconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
    qCCritical(lcDictationController).noquote()
        << QStringLiteral("Phase watchdog fired: %1 exceeded %2s — force-resetting").arg(label).arg(limitSeconds);
    trace(operationId, QStringLiteral("watchdog"), QStringLiteral("timeout phase=") + label);

    // Taken before resetOperationState, since the decision about the recording further down needs
    // the id and both captures.
    const std::optional<QUuid> recordingId = m_currentRecordingId;
    const std::optional<TargetTask> startTask = m_startTargetTask;
    const std::optional<TargetTask> deliveryTask = m_deliveryTargetTask;
    // Should the controller go meanwhile (a teardown without a quit), each wait ends the reset there.
    const std::weak_ptr<int> life = m_lifetime;
    co_await restoreSystemAudio();
    if (life.expired())
        co_return;
    resetOperationState();
    cancelModelLoading();
    co_await m_services.transcription->unloadModel();
    if (life.expired())
        co_return;
    setPhase(DictationPhase::Idle);

    bool kept = false;
    if (recordingId) {
        // The captures are awaited for their effect and not for their targets: each raises the
        // journal's privacy, which is read right after. Reading sooner could keep a recording that
        // a capture was about to mark secret.
        if (startTask)
            co_await *startTask;
        if (deliveryTask)
            co_await *deliveryTask;
        if (life.expired())
            co_return;
        const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(*recordingId);
        if (life.expired())
            co_return;
        // Kept only with a journal that says Recoverable. A secret recording and one whose journal
        // is not found both go the other way and are removed.
        if (journal && journal->privacy == RecordingPrivacy::Recoverable) {
            m_services.journals->update(*recordingId, [](RecordingJournal &j) { j.markFailed(RecordingFailure::TimedOut); });
            trace(operationId, QStringLiteral("recording_cleanup"), QStringLiteral("kept_failed reason=timedOut"));
            tellRecordingKept(*recordingId);
            kept = true;
        } else {
            m_services.journals->remove(*recordingId);
            trace(operationId, QStringLiteral("recording_cleanup"), QStringLiteral("secret_deleted"));
        }
    }
    // Several waits have passed since the phase went to Idle. If the user has begun another
    // dictation, its display is not overwritten with news of the old one.
    if (!m_currentOperationId) {
        if (kept) {
            showFeedback(InsertionFeedback::recordingError(tookTooLongMessage()), tookTooLongMessage());
        } else {
            m_activeAlert = AppAlert{tr("Processing Timeout"), tr("Processing took too long and was cancelled. Please try again.")};
            Q_EMIT activeAlertChanged();
            const QString text = tr("Processing took too long and was cancelled.");
            showFeedback(InsertionFeedback::recordingError(text), text);
        }
    }
    refreshReadyStatus();
}

// ---- Interrupted recordings ---------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::handleSystemWillSleep()
{
    co_await endInterruptedRecording(Interruption::Sleep);
}

// Reached from stopRecording when no model is selected. It shares its ending with a suspend and a
// lost microphone, which differ mainly in what they keep and what they tell the user.
QCoro::Task<void> LocalTranscriptionController::finishRecordingWithoutModel()
{
    co_await endInterruptedRecording(Interruption::NoModel);
}

QCoro::Task<void> LocalTranscriptionController::handleMicrophoneLost()
{
    co_await endInterruptedRecording(Interruption::MicrophoneLost);
}

// Decides whether an interrupted recording may be offered for a retry, and returns true only if it
// was kept. The start capture is awaited and its level put in the journal first, so the decision
// rests on the field the user dictated into. Otherwise the recording is removed.
QCoro::Task<bool> LocalTranscriptionController::keepCandidate(QUuid recordingId, std::optional<TargetTask> startTask,
                                                              RecordingFailure failure, QUuid runId)
{
    const std::weak_ptr<int> life = m_lifetime;
    std::optional<DictationTarget> start;
    if (startTask)
        start = co_await *startTask;
    if (life.expired())
        co_return false; // the recording stays for the recovery
    const RecordingPrivacy level = recordingPrivacy(start, m_services.targets->secureInputEnabled());
    m_services.journals->update(recordingId, [level](RecordingJournal &j) { j.raisePrivacy(level); });
    const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(recordingId);
    if (life.expired())
        co_return false;
    if (journal && journal->privacy == RecordingPrivacy::Recoverable) {
        // The failure is stored with the recording, so the journal holds the reason it was not
        // transcribed.
        m_services.journals->update(recordingId, [failure](RecordingJournal &j) { j.markFailed(failure); });
        trace(runId, QStringLiteral("recording_cleanup"), QStringLiteral("kept_failed reason=") + rawValue(failure));
        tellRecordingKept(recordingId);
        co_return true;
    }
    m_services.journals->remove(recordingId);
    trace(runId, QStringLiteral("recording_cleanup"), QStringLiteral("secret_deleted"));
    co_return false;
}

// The common ending for the three interruptions. It clears the operation, stops the recorder,
// restores the sound, sets Idle and then settles the recording by kind; a suspend settles it
// before the sound and the model are dealt with.
QCoro::Task<void> LocalTranscriptionController::endInterruptedRecording(Interruption kind)
{
    // The phase stays Recording until the recorder has stopped; the operation is cleared at
    // once, so a second device change meanwhile finds the recording already ending.
    if (kind != Interruption::NoModel && (m_phase != DictationPhase::Recording || !m_currentOperationId))
        co_return;
    // Every wait below checks the controller is still there when it resumes (a teardown without a
    // quit): the ending stops there, touching none of it, and the recording stays for the recovery.
    const std::weak_ptr<int> life = m_lifetime;
    const std::optional<QUuid> recordingId = m_currentRecordingId;
    // A missing model can be found without a current operation. The fresh id then serves only to
    // tie the trace lines of this ending together.
    const QUuid runId = m_currentOperationId.value_or(QUuid::createUuid());
    const std::optional<TargetTask> startTask = m_startTargetTask;
    // Read while the recorder still runs on this recording; it later decides whether a recording
    // cut off by a lost microphone is worth keeping.
    const bool heard = m_services.recorder->hasHeardSignal();

    cancelPhaseWatchdog();
    cancelRecordingPrivacyWatch();
    resetOperationState();
    cancelModelLoading();
    const std::optional<RecordingArtifact> artifact = co_await m_services.recorder->stopRecording();
    if (life.expired())
        co_return;
    const QDateTime now = m_clock.wallNow();

    // The recording is settled here, ahead of the sound and the model, because the machine may be
    // suspended before those are finished.
    if (kind == Interruption::Sleep && recordingId) {
        if (!artifact) {
            m_services.journals->remove(*recordingId);
        } else {
            const double duration = artifact->duration;
            m_services.journals->update(*recordingId, [now, duration](RecordingJournal &j) { j.markStopped(now, duration); });
            // A recording made in a password field is never kept, not even for a moment: the start
            // capture has raised its journal to secret (it is waited for briefly, since the machine
            // is about to sleep).
            std::optional<DictationTarget> start;
            // The outer optional is empty on a timeout, the inner one when there was no target.
            // value_or folds both into an empty start, and the journal is then judged by the level
            // it already has.
            if (startTask)
                start = (co_await awaitWithTimeout(*startTask, m_clock, 300ms)).value_or(std::nullopt);
            if (life.expired())
                co_return;
            const RecordingPrivacy level = recordingPrivacy(start, m_services.targets->secureInputEnabled());
            if (start)
                m_services.journals->update(*recordingId, [level](RecordingJournal &j) { j.raisePrivacy(level); });
            const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(*recordingId);
            if (life.expired())
                co_return;
            // Only a recording marked secret is removed. The others stay as stopped, without a
            // failure, since nothing went wrong with them but the suspend.
            if (journal && journal->privacy == RecordingPrivacy::Secret) {
                m_services.journals->remove(*recordingId);
                trace(runId, QStringLiteral("recording_cleanup"), QStringLiteral("secret_deleted"));
            } else {
                trace(runId, QStringLiteral("recording_cleanup"), QStringLiteral("kept_pending reason=sleep"));
                tellRecordingKept(*recordingId);
            }
        }
    }

    co_await restoreSystemAudio();
    if (life.expired())
        co_return;
    // Left out when no model is selected; deleteModel makes its own unload for a selected model it
    // has deleted.
    if (kind != Interruption::NoModel)
        co_await m_services.transcription->unloadModel();
    if (life.expired())
        co_return;
    setPhase(DictationPhase::Idle);

    switch (kind) {
    case Interruption::Sleep:
        refreshReadyStatus();
        co_return;
    case Interruption::NoModel: {
        bool kept = false;
        // With a file and a journal the recording may be kept for when a model is there. A file
        // without a journal is deleted directly, and a journal without a file is removed.
        if (recordingId && artifact) {
            const double duration = artifact->duration;
            m_services.journals->update(*recordingId, [now, duration](RecordingJournal &j) { j.markStopped(now, duration); });
            kept = co_await keepCandidate(*recordingId, startTask, RecordingFailure::ModelUnavailable, runId);
            if (life.expired())
                co_return;
        } else if (artifact) {
            deleteRecordingFile(artifact->fileURL, runId);
        } else if (recordingId) {
            m_services.journals->remove(*recordingId);
        }
        // Shown only if no new dictation has taken over while the recording was being judged.
        if (!m_currentOperationId) {
            if (kept)
                showFeedback(InsertionFeedback::recordingError(savedToRetryMessage()), savedToRetryMessage());
            else
                refreshReadyStatus();
        }
        co_return;
    }
    case Interruption::MicrophoneLost: {
        trace(runId, QStringLiteral("recording_cleanup"),
              QStringLiteral("microphone_lost heard=") + (heard ? QStringLiteral("true") : QStringLiteral("false")));
        bool kept = false;
        // Worth keeping only if a signal was heard and it lasted at least 0.3 s. A recording of
        // 0.2 s, or ten seconds of silence, goes to the next branch and is removed.
        if (recordingId && artifact && heard && artifact->duration >= 0.3) {
            const double duration = artifact->duration;
            m_services.journals->update(*recordingId, [now, duration](RecordingJournal &j) { j.markStopped(now, duration); });
            kept = co_await keepCandidate(*recordingId, startTask, RecordingFailure::MicrophoneLost, runId);
            if (life.expired())
                co_return;
        } else if (recordingId) {
            m_services.journals->remove(*recordingId);
            trace(runId, QStringLiteral("recording_cleanup"), QStringLiteral("deleted"));
        } else if (artifact) {
            deleteRecordingFile(artifact->fileURL, runId);
        }
        // The card carries the recording's id only if it was kept, so it has no recording to refer
        // to after a deletion.
        if (!m_currentOperationId)
            showFeedback(InsertionFeedback::microphoneLost(kept ? recordingId : std::nullopt),
                         tr("The microphone was disconnected"));
        co_return;
    }
    }
}

// ---- Cancellation and undo ----------------------------------------------------------------------

QCoro::Task<void> LocalTranscriptionController::cancelDictation(bool keepingRecording)
{
    // Ends the dictation in whatever phase it is. With keepingRecording the audio may be held for
    // an undo; switchMicrophone passes false, because it starts over at once. These values are
    // copied first, as the reset below clears the operation's state.
    const std::optional<QUuid> recordingId = m_currentRecordingId;
    const std::optional<QUuid> op = m_currentOperationId;
    const std::optional<TargetTask> startTask = m_startTargetTask;
    const std::optional<TargetTask> deliveryTask = m_deliveryTargetTask;
    const DictationPhase phaseAtCancel = m_phase;
    const QUuid traceId = op.value_or(QUuid::createUuid());

    cancelPhaseWatchdog();
    // Done before the first wait. A start or stop suspended elsewhere finds on resuming that its
    // operation is no longer current and leaves the state alone.
    resetOperationState();
    cancelModelLoading();
    // Should the controller go meanwhile (a teardown without a quit), each wait ends the cancel
    // there and the recording stays for the recovery.
    const std::weak_ptr<int> life = m_lifetime;
    const std::optional<RecordingArtifact> artifact = co_await m_services.recorder->stopRecording();
    if (life.expired())
        co_return;
    co_await restoreSystemAudio();
    if (life.expired())
        co_return;
    co_await m_services.transcription->unloadModel();
    if (life.expired())
        co_return;
    setPhase(DictationPhase::Idle);

    std::optional<CancelledDictation> cancelled;
    // The phase from before the reset counts here, as the phase is Idle by now in either case. A
    // cancel without a dictation has nothing to undo.
    if (keepingRecording && phaseAtCancel != DictationPhase::Idle)
        cancelled = co_await makeCancelledDictation(recordingId, artifact, startTask, deliveryTask);
    if (life.expired())
        co_return;

    // Judging the recording took several waits. If a dictation or an insertion has started since,
    // its display must not give way to an undo card, so the recording falls through to the
    // deletion below.
    if (cancelled && !m_currentOperationId && m_phase == DictationPhase::Idle && !m_insertionWorkInProgress) {
        trace(traceId, QStringLiteral("cancel"), QStringLiteral("kept_for_undo"));
        m_pendingCancelledDictation = cancelled;
        showFeedback(InsertionFeedback::cancelled(cancelled->recordingId), tr("Dictation cancelled."));
        co_return;
    }
    // A recording prepared for undo but not offered, one refused for undo and one not to be kept
    // are removed through the journal. The file is deleted directly only where there was no
    // journal.
    if (cancelled) {
        m_services.journals->remove(cancelled->recordingId);
        trace(traceId, QStringLiteral("recording_cleanup"), QStringLiteral("deleted"));
    } else if (recordingId) {
        m_services.journals->remove(*recordingId);
        trace(traceId, QStringLiteral("recording_cleanup"), QStringLiteral("deleted"));
    } else if (artifact) {
        deleteRecordingFile(artifact->fileURL, traceId);
    }
    trace(traceId, QStringLiteral("cancel"), QStringLiteral("deleted"));
    refreshReadyStatus();
}

// Prepares a cancelled recording for undo, or returns nothing if it cannot be offered. It must
// have a journal marked Recoverable, an audio file still on disk, no capture issue and at least
// 0.3 s of sound.
QCoro::Task<std::optional<LocalTranscriptionController::CancelledDictation>>
LocalTranscriptionController::makeCancelledDictation(std::optional<QUuid> recordingId, std::optional<RecordingArtifact> artifact,
                                                     std::optional<TargetTask> startTask, std::optional<TargetTask> deliveryTask)
{
    if (!recordingId)
        co_return std::nullopt;
    const std::weak_ptr<int> life = m_lifetime;
    // The recorder returns nothing if it had already been stopped, as in a cancel during
    // transcription. The recording is then described from its journal: 2.5 s at 16000 samples a
    // second give 40000 samples. A journal without a duration ends the attempt.
    if (!artifact) {
        const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(*recordingId);
        if (life.expired() || !journal || !journal->audioDuration)
            co_return std::nullopt;
        const double duration = std::max(0.0, *journal->audioDuration);
        artifact = RecordingArtifact{m_services.journals->audioPath(*recordingId), qint64(16000 * duration), duration, std::nullopt};
    }
    if (artifact->captureIssue || artifact->duration < 0.3 || !QFile::exists(artifact->fileURL))
        co_return std::nullopt;
    // Waits up to 300 ms for each capture, so that the privacy level it puts in the journal is
    // there when the journal is read below. The undo card is thus held back by about 0.6 s at most
    // on their account.
    if (startTask)
        co_await awaitWithTimeout(*startTask, m_clock, 300ms);
    if (deliveryTask)
        co_await awaitWithTimeout(*deliveryTask, m_clock, 300ms);
    if (life.expired())
        co_return std::nullopt;
    const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(*recordingId);
    if (life.expired() || !journal || journal->privacy != RecordingPrivacy::Recoverable)
        co_return std::nullopt;
    const double duration = artifact->duration;
    const QDateTime now = m_clock.wallNow();
    m_services.journals->update(*recordingId, [duration, now](RecordingJournal &j) { j.markCancelled(duration, now); });
    co_return CancelledDictation{*recordingId, *artifact};
}

// Gives up the undo for good and deletes its recording. The member is emptied first, so an undo
// card still on screen finds nothing to act on.
void LocalTranscriptionController::discardPendingCancelledDictation()
{
    if (!m_pendingCancelledDictation)
        return;
    const QUuid id = m_pendingCancelledDictation->recordingId;
    m_pendingCancelledDictation.reset();
    m_services.journals->remove(id);
}

// Transcribes a cancelled recording after all. The id must match the pending one, so a card left
// from an earlier cancel has no effect.
void LocalTranscriptionController::undoCancel(const QUuid &recordingId)
{
    if (!m_pendingCancelledDictation || m_pendingCancelledDictation->recordingId != recordingId)
        return;
    // Taken out of the member before the run is tried, so a second click on the same card finds
    // nothing pending and cannot start the recording twice.
    const CancelledDictation pending = *std::exchange(m_pendingCancelledDictation, std::nullopt);
    if (startKeptRecordingRun(recordingId, pending.artifact, QStringLiteral("undone")))
        return;
    if (!QFile::exists(pending.artifact.fileURL)) {
        // Its audio went meanwhile: nothing is left to try again, and the card must not say
        // otherwise (nor the recovery list offer a retry that can never run).
        m_services.journals->remove(recordingId);
        const QString text = tr("The recording is gone, so it couldn’t be transcribed.");
        showFeedback(InsertionFeedback::recordingError(text), text);
        return;
    }
    // The audio is there but the run could not begin, for instance because a dictation is active.
    // Marked as failed, the recording leaves its cancelled state and can be tried again.
    m_services.journals->update(recordingId, [](RecordingJournal &j) { j.markFailed(RecordingFailure::TranscriptionFailed); });
    tellRecordingKept(recordingId);
    showFeedback(InsertionFeedback::recordingError(savedToRetryMessage()), savedToRetryMessage());
}

// Closes the card at once and reads the journal afterwards, so the click is answered without
// waiting. If the run cannot start, the recording is announced as kept again.
void LocalTranscriptionController::retryKeptRecording(const QUuid &recordingId)
{
    stopFeedbackCountdown();
    setDeliveryState(DeliveryState::idle());
    refreshReadyStatus();
    [](LocalTranscriptionController *self, std::weak_ptr<int> life, QUuid id) -> QCoro::Task<void> {
        const std::optional<RecordingArtifact> artifact = co_await self->keptRecordingArtifact(id);
        if (life.expired() || !artifact)
            co_return;
        if (!self->startKeptRecordingRun(id, *artifact, QStringLiteral("retried")))
            self->tellRecordingKept(id);
    }(this, m_lifetime, recordingId);
}

// Describes a kept recording from its journal alone, since the recorder's result is long gone. It
// returns nothing without a recorded length or when the journal is not Recoverable. A length of 3
// s stands for 48000 samples; a negative one is taken as zero.
QCoro::Task<std::optional<RecordingArtifact>> LocalTranscriptionController::keptRecordingArtifact(QUuid recordingId)
{
    const std::weak_ptr<int> life = m_lifetime;
    const std::optional<RecordingJournal> journal = co_await m_services.journals->journal(recordingId);
    if (life.expired() || !journal || journal->privacy != RecordingPrivacy::Recoverable || !journal->audioDuration)
        co_return std::nullopt;
    const double duration = std::max(0.0, *journal->audioDuration);
    co_return RecordingArtifact{m_services.journals->audioPath(recordingId), qint64(16000 * duration), duration, std::nullopt};
}

// Runs a recording from disk through the steps of a normal dictation, without the recorder. All
// refusals come before the first change, so after a false the caller can still mark or announce
// the recording as before. True means the run has begun, not that it succeeded.
bool LocalTranscriptionController::startKeptRecordingRun(const QUuid &recordingId, const RecordingArtifact &artifact,
                                                         const QString &reason)
{
    if (m_phase != DictationPhase::Idle || m_insertionWorkInProgress || m_currentOperationId)
        return false;
    // A kept file is transcribed without a microphone: the one that was unplugged mid-dictation
    // may not be back when the user asks for what they said.
    const RecordingStartReadiness readiness = recordingStartReadiness();
    if ((readiness.blocker && readiness.blocker->kind != StartBlocker::Kind::MissingInputDevice) || !readiness.model
        || !QFile::exists(artifact.fileURL))
        return false;
    const ModelItem model = *readiness.model;

    tellRecordingResumed(recordingId);
    m_services.journals->update(recordingId, [](RecordingJournal &j) { j.resetToStopped(); });
    stopFeedbackCountdown();
    setDeliveryState(DeliveryState::idle());

    const QUuid op = QUuid::createUuid();
    // The same fields as at a fresh start, set before the captures and the model loading that
    // depend on them. A stale run or claim from an earlier dictation must not be taken for this
    // one's.
    m_currentOperationId = op;
    m_currentRecordingId = recordingId;
    m_finalInsertionClaimedOperationId.reset();
    m_run.reset();
    abortRecoveryRun();
    m_services.trace->record(QStringLiteral("dictation_operation_started"), op,
                             {{QStringLiteral("model"), m_services.trace->modelLabel(model.name)},
                              {QStringLiteral("deviceID"), QStringLiteral("missing")},
                              {QStringLiteral("targetCategory"), QStringLiteral("missing")}});
    trace(op, QStringLiteral("kept_recording"), reason);
    startModelLoading(model, op);
    // The text goes where the user is now, not to the application in front when the recording was
    // made.
    m_deliveryRoute = chooseDeliveryRoute(m_services.targets->frontmost(), std::nullopt);
    // Must come before beginTranscribingPhase, whose delivery capture copies the start task. In
    // the other order it would resolve against an earlier task or none.
    if (m_deliveryRoute.kind != DeliveryRoute::Kind::Scratchpad)
        captureStartTarget(FrontmostLookup::fromTask(m_services.targets->lookUpFrontmost()), op);
    beginTranscribingPhase(op);

    [](LocalTranscriptionController *self, std::weak_ptr<int> life, RecordingArtifact artifact, ModelItem model,
       QUuid op) -> QCoro::Task<void> {
        const std::shared_ptr<void> activity = self->m_services.activity->begin(tr("Finishing a dictation"));
        // No release time is passed, because no key or button ended this recording just now.
        co_await self->runDictation(artifact, model, op, std::nullopt);
        if (life.expired())
            co_return;
        self->m_services.transcription->returnFreedMemory();
        self->releaseSpellingLater();
    }(this, m_lifetime, artifact, model, op);
    return true;
}

// ---- Shutdown -----------------------------------------------------------------------------------

SharedValue<bool> LocalTranscriptionController::beginEnding()
{
    // Endings already finished are dropped here, so the list does not grow with each dictation.
    // The value returned and the one in the list share their state: setting the one marks the
    // other as ready.
    std::erase_if(m_endingsInFlight, [](const SharedValue<bool> &ending) { return ending.isReady(); });
    SharedValue<bool> ending;
    m_endingsInFlight.push_back(ending);
    return ending;
}

// Gives the endings one allowance between them, not one each. With 5 s allowed and a first ending
// that takes 3 s, the second has 2 s left; once the time is used up, the rest are passed over.
QCoro::Task<void> LocalTranscriptionController::awaitEndingsInFlight(Duration allowance)
{
    const Duration deadline = m_clock.now() + allowance;
    // The list is moved out before the waits, so an ending registered meanwhile cannot change the
    // vector being walked.
    const std::vector<SharedValue<bool>> endings = std::exchange(m_endingsInFlight, {});
    for (const SharedValue<bool> &ending : endings) {
        const Duration left = deadline - m_clock.now();
        if (ending.isReady() || left <= Duration::zero())
            continue;
        auto waiting = awaitWithTimeout(ending, m_clock, left);
        if (!co_await std::move(waiting))
            qCWarning(lcDictationController).noquote() << LogEvent(QStringLiteral("quit_cut_ending_short"));
    }
}

QCoro::Task<void> LocalTranscriptionController::shutdown()
{
    // A delivery under way may have posted its Ctrl+V already: giving the user's clipboard back
    // now would let the target paste that instead of the transcript, and the transcript would
    // never reach the history. The run's ending goes on for a bounded time first.
    auto endings = awaitEndingsInFlight(quitEndingAllowance);
    co_await std::move(endings);
    // Only after the endings have had their time, since this gives the clipboard back even if a
    // paste is still relying on it.
    m_services.inserter->finishActiveLease();
    cancelPhaseWatchdog();
    if (m_asrAbort)
        m_asrAbort->cancel();
    // A run still waiting for its model has not taken its live transcriber yet.
    cancelLiveTranscriber();
    m_shutdownCancel.cancel();
    cancelPrewarm(false); // the name of the loaded model stays; the model is unloaded below
    abortRecoveryRun();
    if (m_correctionLearning)
        m_correctionLearning->cancelWatch();
    // The offer to undo does not outlive the process, so the recording held for it is deleted
    // here.
    discardPendingCancelledDictation();
    // A recording under way at quit is closed and marked stopped, not transcribed, and its journal
    // keeps the length. Id and start task are copied before the reset for that purpose.
    if (m_services.recorder->isRecording()) {
        const std::optional<QUuid> recordingId = m_currentRecordingId;
        const std::optional<TargetTask> startTask = m_startTargetTask;
        resetOperationState();
        cancelModelLoading();
        const std::optional<RecordingArtifact> artifact = co_await m_services.recorder->stopRecording();
        if (recordingId && artifact) {
            const QDateTime now = m_clock.wallNow();
            const double duration = artifact->duration;
            m_services.journals->update(*recordingId, [now, duration](RecordingJournal &j) { j.markStopped(now, duration); });
            if (startTask) {
                // Both levels of the optional are tested: the outer one is empty when 300 ms were
                // not enough, the inner one when no target was found. The privacy level is raised
                // only from a real target.
                if (const auto target = co_await awaitWithTimeout(*startTask, m_clock, 300ms); target && *target) {
                    const RecordingPrivacy level = recordingPrivacy(*target, m_services.targets->secureInputEnabled());
                    m_services.journals->update(*recordingId, [level](RecordingJournal &j) { j.raisePrivacy(level); });
                }
            }
        } else if (recordingId) {
            m_services.journals->remove(*recordingId);
        }
    }
    // Runs even if nothing was being recorded, since a mute may still be pending or in force from
    // a dictation that was cut short.
    co_await restoreSystemAudio();
    // The recogniser's work ends before the process does: whisper.cpp's threads must not run
    // while its globals go.
    co_await m_services.transcription->shutdown();
    // Comes last, so that the journal changes made above, the stopped mark and the privacy level
    // among them, are included in what is flushed.
    auto flushing = m_services.journals->flush();
    co_await std::move(flushing);
}

} // namespace qh
