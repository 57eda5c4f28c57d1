/*
 * Turns the update framework's signals and delegate calls into mirrored flags, a diagnostics
 * snapshot and silent install attempts. Cycle events pass through beginCycle, advanceCycle and
 * finishCycle, each of which edits a copy of m_diagnostics and hands it to setDiagnostics, where
 * `changed` is emitted if something differs. A captured install lives in m_coordinator, and events
 * that may affect it end in attemptSilentInstall, which fires it, leaves it to the standing retry
 * or holds it back. m_retry and m_retryScheduledAt belong together and are set and cleared as a
 * pair. The interface texts are derived from the snapshot on request.
 */
#include "system/updates/UpdaterService.h"

#include "system/updates/UpdatesLogging.h"

#include "core/IcuFormat.h"

#include <QLocale>
#include <QTimeZone>

#include <cmath>

namespace qh::updates {

namespace {

UpdaterCycleKind cycleKind(UpdateCheckKind kind)
{
    switch (kind) {
    case UpdateCheckKind::userInitiated: return UpdaterCycleKind::manual;
    case UpdateCheckKind::information: return UpdaterCycleKind::information;
    // Background shares the return after the switch, which also catches a value outside the
    // enumerators.
    case UpdateCheckKind::background: break;
    }
    return UpdaterCycleKind::background;
}

// A found update without a version is "the available update".
std::optional<QString> versionOf(const UpdateItem &item)
{
    // An empty optional makes advanceCycle keep the version it already knows, where an empty
    // string would overwrite it.
    return item.displayVersion.isEmpty() ? std::nullopt : std::optional<QString>(item.displayVersion);
}

// Flags in the log lines read "true" or "false".
QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

// A null framework is accepted: the mirrored flags then stay false and nothing is connected or
// started. A null retryScheduler is replaced by one that runs on the given clock.
UpdaterService::UpdaterService(UpdateFramework *framework, Inputs inputs, Clock &clock,
                               std::unique_ptr<UpdaterRetryScheduling> retryScheduler, UpdaterRetryPolicy retryPolicy,
                               QObject *parent)
    : AppUpdates(parent)
    , m_framework(framework)
    , m_clock(clock)
    , m_activateForUserCheck(std::move(inputs.activateForUserCheck))
    , m_coordinator(inputs.phase, inputs.insertionWorkInProgress, std::move(inputs.isApplicationActive),
                    [this](const QString &line) { log(line); })
    , m_retryScheduler(retryScheduler ? std::move(retryScheduler)
                                      : std::make_unique<ClockRetryScheduler>(clock, this))
    , m_retryPolicy(std::move(retryPolicy))
{
    if (m_framework) {
        // The delegate is set and the signals are connected before start(), so that whatever the
        // framework reports while starting already reaches this object. The mirrored values are
        // read first, which gives the handlers below a current value to compare with.
        m_framework->setDelegate(this);
        syncFromUpdater();
        connect(m_framework, &UpdateFramework::canCheckForUpdatesChanged, this, [this](bool v) {
            // std::exchange stores the new value and returns the old one, so a repeated report of
            // the same value emits nothing. The field is already current when a slot reads it
            // back.
            if (std::exchange(m_canCheckForUpdates, v) != v) {
                Q_EMIT canCheckForUpdatesChanged(v);
                Q_EMIT changed();
            }
        });
        connect(m_framework, &UpdateFramework::allowsAutomaticUpdatesChanged, this, [this](bool v) {
            if (std::exchange(m_allowsAutomaticUpdates, v) != v)
                Q_EMIT changed();
        });
        connect(m_framework, &UpdateFramework::lastUpdateCheckDateChanged, this, [this] {
            const auto date = m_framework->lastUpdateCheckDate();
            if (std::exchange(m_lastUpdateCheckDate, date) != date)
                Q_EMIT changed();
        });
        connect(m_framework, &UpdateFramework::sessionInProgressChanged, this, &UpdaterService::handleSessionInProgress);
        // Switching checks off settles the scheduler state at once. Switching them on only lifts
        // notScheduled to unknown, since the time comes later through willScheduleUpdateCheck; a
        // time that is already known is left alone.
        connect(m_framework, &UpdateFramework::automaticallyChecksForUpdatesChanged, this, [this](bool v) {
            if (std::exchange(m_automaticallyChecks, v) != v)
                Q_EMIT changed();
            if (!v)
                setSchedulerState({UpdaterSchedulerState::Kind::notScheduled, {}});
            else if (m_schedulerState.kind == UpdaterSchedulerState::Kind::notScheduled)
                setSchedulerState({});
        });
        connect(m_framework, &UpdateFramework::automaticallyDownloadsUpdatesChanged, this, [this](bool v) {
            if (std::exchange(m_automaticallyDownloads, v) != v)
                Q_EMIT changed();
            // Runs even if the value is unchanged, and after the mirror was updated, because
            // attemptSilentInstall reads m_automaticallyDownloads.
            attemptSilentInstall(UpdaterPendingInstallTrigger::updaterPreferenceChanged);
        });
        m_framework->start();
        // The signal reports changes only, so a session that is already running is picked up here.
        // The earlier sync may have stored the flag, but starting a cycle depends on the stage and
        // not on the flag having changed.
        handleSessionInProgress(m_framework->sessionInProgress());
    }
    refreshPendingInstallState();
}

UpdaterService::~UpdaterService()
{
    // The retry is dropped before the rest is torn down. The delegate is withdrawn only if it is
    // still this object, so that a successor's registration survives; m_framework is a QPointer
    // and reads as null if the framework was destroyed first.
    m_retry.reset();
    if (m_framework && m_framework->delegate() == this)
        m_framework->setDelegate(nullptr);
}

void UpdaterService::log(const QString &line) const
{
    // Without noquote() QDebug would put the line in quotation marks and escape its special
    // characters.
    qCInfo(lcUpdater).noquote() << line;
}

QString UpdaterService::formatted(const std::optional<QDateTime> &when, const QString &none)
{
    if (!when)
        return none;
    // Medium date, short time, in the user's locale and time zone.
    return intl::formatMediumDateShortTime(*when, QLocale(), QTimeZone::systemTimeZone());
}

// ---- Mirroring -----------------------------------------------------------------------------------

void UpdaterService::syncFromUpdater()
{
    if (!m_framework)
        return;
    // Collects the result of all the writes, so that several differing values lead to one
    // `changed` and not to one each.
    bool any = false;
    const auto write = [&any](auto &field, const auto &value) {
        if (field != value) {
            field = value;
            any = true;
        }
    };
    // Kept from before the writes, because canCheckForUpdatesChanged has to go out only if this
    // one value moved.
    const bool couldCheck = m_canCheckForUpdates;
    write(m_canCheckForUpdates, m_framework->canCheckForUpdates());
    write(m_automaticallyChecks, m_framework->automaticallyChecksForUpdates());
    write(m_automaticallyDownloads, m_framework->automaticallyDownloadsUpdates());
    write(m_allowsAutomaticUpdates, m_framework->allowsAutomaticUpdates());
    write(m_lastUpdateCheckDate, m_framework->lastUpdateCheckDate());
    write(m_sessionInProgress, m_framework->sessionInProgress());
    if (couldCheck != m_canCheckForUpdates)
        Q_EMIT canCheckForUpdatesChanged(m_canCheckForUpdates);
    if (any)
        Q_EMIT changed();
    // The framework's check setting can only tell notScheduled from unknown; an actual time
    // arrives through willScheduleUpdateCheck.
    setSchedulerState(m_automaticallyChecks ? UpdaterSchedulerState{}
                                            : UpdaterSchedulerState{UpdaterSchedulerState::Kind::notScheduled, {}});
}

void UpdaterService::setSchedulerState(const UpdaterSchedulerState &state)
{
    // The state is held twice, in m_schedulerState and inside the diagnostics. Both are brought
    // into line before the single signal, so a slot never sees them disagree.
    bool any = false;
    if (!(m_schedulerState == state)) {
        m_schedulerState = state;
        any = true;
    }
    if (!(m_diagnostics.schedulerState == state)) {
        m_diagnostics.schedulerState = state;
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

void UpdaterService::setDiagnostics(const UpdaterDiagnosticsSnapshot &snapshot)
{
    // This guard is what lets callers refresh as often as they like: an equal snapshot emits
    // nothing. A new field in the snapshot types must take part in their comparison, or its
    // changes would be lost here.
    if (m_diagnostics == snapshot)
        return;
    m_diagnostics = snapshot;
    Q_EMIT changed();
}

// ---- Cycles ----------------------------------------------------------------------------------------

void UpdaterService::handleSessionInProgress(bool inProgress)
{
    if (m_sessionInProgress != inProgress) {
        m_sessionInProgress = inProgress;
        Q_EMIT changed();
    }
    // The end of a session only clears the flag. The cycle itself is closed by finishCycle, which
    // has the error to record.
    if (!inProgress)
        return;
    const UpdaterCycleStage stage = m_diagnostics.currentCycle.stage;
    // A new cycle starts only from rest. After checkForUpdates the stage is already `checking`, so
    // the session that follows neither restarts the cycle nor logs a second start. A stage of
    // waitingToInstall is kept in the same way, so a later session does not hide the waiting
    // update.
    if (stage == UpdaterCycleStage::idle || stage == UpdaterCycleStage::finished) {
        const UpdaterCycleKind kind = m_pendingRequestedCycleKind.value_or(UpdaterCycleKind::background);
        beginCycle(kind);
        log(QStringLiteral("Started %1 update cycle [pendingInstall=%2]")
                .arg(cycleKindName(kind), boolText(m_hasPendingAutomaticInstall)));
    }
    // The request is used up by the first session that starts, so that a later background session
    // is not taken for a manual one.
    m_pendingRequestedCycleKind.reset();
}

void UpdaterService::beginCycle(UpdaterCycleKind kind)
{
    UpdaterDiagnosticsSnapshot next = m_diagnostics;
    // The whole cycle is replaced, which also drops the previous update's version. Clearing
    // lastCompletedCycle withdraws the last check's notice while the new one runs; pendingInstall
    // is left as it is.
    next.currentCycle = {kind, UpdaterCycleStage::checking, std::nullopt, m_clock.wallNow()};
    next.lastCompletedCycle.reset();
    setDiagnostics(next);
}

void UpdaterService::advanceCycle(UpdaterCycleStage stage, const std::optional<QString> &displayVersion)
{
    UpdaterDiagnosticsSnapshot next = m_diagnostics;
    UpdaterCurrentCycleDiagnostics &cycle = next.currentCycle;
    // An event can arrive with no cycle open, in which case the cycle is taken to start now.
    // During an open cycle the first start time is kept.
    if (cycle.stage == UpdaterCycleStage::idle || cycle.stage == UpdaterCycleStage::finished)
        cycle.startedAt = m_clock.wallNow();
    if (!cycle.kind)
        cycle.kind = m_pendingRequestedCycleKind.value_or(UpdaterCycleKind::background);
    cycle.stage = stage;
    // An absent version leaves the known one in place: after "2.1" was found, a later event
    // without a version still shows 2.1.
    if (displayVersion)
        cycle.updateDisplayVersion = displayVersion;
    setDiagnostics(next);
}

// Both the abort and the finish callbacks end here. If both come for one cycle, the later call
// replaces the record of the earlier one, including its time and outcome.
void UpdaterService::finishCycle(UpdaterCycleKind kind, const std::optional<UpdateError> &error)
{
    UpdaterDiagnosticsSnapshot next = m_diagnostics;
    next.currentCycle.kind = kind;
    next.lastCompletedCycle = UpdaterCompletedCycleDiagnostics{kind, m_clock.wallNow(),
                                                               next.currentCycle.updateDisplayVersion,
                                                               UpdaterCompletedCycleOutcome::from(error)};
    // With an install pending the stage stays where it is, normally waitingToInstall, so the
    // status text goes on showing it after the cycle has ended. Callers that mean to drop the
    // install must clear it first.
    if (!next.pendingInstall)
        next.currentCycle.stage = UpdaterCycleStage::finished;
    m_pendingRequestedCycleKind.reset();
    setDiagnostics(next);
}

void UpdaterService::checkForUpdates()
{
    m_pendingRequestedCycleKind = UpdaterCycleKind::manual;
    // The cycle is opened before the framework is asked, so a session signal raised inside that
    // call finds the stage at `checking` and leaves this manual cycle alone.
    beginCycle(UpdaterCycleKind::manual);
    log(QStringLiteral("User initiated manual check for updates [pendingInstall=%1]")
            .arg(boolText(m_hasPendingAutomaticInstall)));
    if (m_activateForUserCheck)
        m_activateForUserCheck();
    if (m_framework)
        m_framework->checkForUpdates();
}

void UpdaterService::setAutomaticUpdatesEnabled(bool enabled)
{
    if (!m_framework)
        return;
    // Only a preference that differs is written, and its change is reported as any other: the
    // settings keep it across launches from that report.
    if (m_framework->automaticallyChecksForUpdates() != enabled)
        m_framework->setAutomaticallyChecksForUpdates(enabled);
    if (m_framework->automaticallyDownloadsUpdates() != enabled)
        m_framework->setAutomaticallyDownloadsUpdates(enabled);
    // Reads the values back rather than assuming that the writes took effect. It must precede the
    // attempt below, which decides by the mirrored m_automaticallyDownloads.
    syncFromUpdater();
    attemptSilentInstall(UpdaterPendingInstallTrigger::settingsToggleChanged);
}

// ---- Delegate ----------------------------------------------------------------------------------------

void UpdaterService::didFindValidUpdate(const UpdateItem &item)
{
    log(QStringLiteral("Found valid update %1").arg(item.displayVersion));
    // The version recorded here is carried through the later stages and into the completed-cycle
    // record.
    advanceCycle(UpdaterCycleStage::updateFound, versionOf(item));
}

void UpdaterService::willDownloadUpdate(const UpdateItem &item, QHash<QByteArray, QByteArray> &requestHeaders)
{
    // The archive's checksum and size are of its bytes as served.
    requestHeaders.insert(QByteArrayLiteral("Accept-Encoding"), QByteArrayLiteral("identity"));
    log(QStringLiteral("Will download update %1").arg(item.displayVersion));
    advanceCycle(UpdaterCycleStage::downloading, versionOf(item));
}

void UpdaterService::didDownloadUpdate(const UpdateItem &item)
{
    log(QStringLiteral("Downloaded update %1").arg(item.displayVersion));
    // The stage stays at downloading until extraction is announced; repeating it only fills in a
    // version that was not known.
    advanceCycle(UpdaterCycleStage::downloading, versionOf(item));
}

void UpdaterService::failedToDownloadUpdate(const UpdateItem &item, const UpdateError &error)
{
    log(QStringLiteral("Failed to download update %1: %2").arg(item.displayVersion, error.description));
    // A failed download does not close the cycle. Its outcome is recorded when the framework
    // reports an abort or the end of the cycle.
    advanceCycle(UpdaterCycleStage::downloading, versionOf(item));
}

void UpdaterService::userDidCancelDownload()
{
    // Only logged: whether the cycle counts as cancelled is decided by the error code that reaches
    // finishCycle.
    log(QStringLiteral("User cancelled the update download"));
}

void UpdaterService::willExtractUpdate(const UpdateItem &item)
{
    log(QStringLiteral("Will extract update %1").arg(item.displayVersion));
    advanceCycle(UpdaterCycleStage::extracting, versionOf(item));
}

void UpdaterService::didExtractUpdate(const UpdateItem &item)
{
    log(QStringLiteral("Extracted update %1").arg(item.displayVersion));
    advanceCycle(UpdaterCycleStage::extracting, versionOf(item));
}

void UpdaterService::willScheduleUpdateCheck(double delaySeconds)
{
    // Seconds become whole milliseconds, with halves rounded away from zero: 2.0625 s is 2062.5 ms
    // and gives 2063. The log line shows the delay to one decimal only.
    const QDateTime at = m_clock.wallNow().addMSecs(qint64(std::llround(delaySeconds * 1000)));
    setSchedulerState(UpdaterSchedulerState::scheduled(at));
    log(QStringLiteral("Scheduled next automatic update check for %1 [delay=%2s] [checks=%3] [downloads=%4] [lastCheck=%5]")
            .arg(formatted(at, {}), QString::number(delaySeconds, 'f', 1), boolText(m_automaticallyChecks),
                 boolText(m_automaticallyDownloads), formatted(m_lastUpdateCheckDate, QStringLiteral("never"))));
}

void UpdaterService::willNotScheduleUpdateCheck()
{
    setSchedulerState({UpdaterSchedulerState::Kind::notScheduled, {}});
    log(QStringLiteral("Will not schedule additional automatic update checks [checks=%1] [downloads=%2] [lastCheck=%3]")
            .arg(boolText(m_automaticallyChecks), boolText(m_automaticallyDownloads),
                 formatted(m_lastUpdateCheckDate, QStringLiteral("never"))));
}

bool UpdaterService::willInstallUpdateOnQuit(const UpdateItem &item, std::function<void()> immediateInstallHandler)
{
    // Ownership of the handler passes on to the pending install, which keeps it for the silent
    // attempts.
    return captureInstallOnQuit(item.displayVersion, std::move(immediateInstallHandler));
}

void UpdaterService::willInstallUpdate(const UpdateItem &item)
{
    log(QStringLiteral("Will install update %1").arg(item.displayVersion));
    // The stage moves on before the install is cleared, so the update shows as installing and not
    // as waiting once the pending entry is gone. Clearing it also ends the retries, as the
    // installation has begun.
    advanceCycle(UpdaterCycleStage::installing, versionOf(item));
    clearPendingInstall(UpdaterPendingInstallTrigger::installBegan);
}

void UpdaterService::didAbortWithError(const UpdateError &error)
{
    log(QStringLiteral("Aborted update flow with error: %1").arg(error.description));
    // Has to come before finishCycle, which would otherwise see the pending install and leave the
    // stage at waitingToInstall.
    if (m_hasPendingAutomaticInstall)
        clearPendingInstall(UpdaterPendingInstallTrigger::updateCycleAborted);
    // An abort does not say which kind of cycle it ends, so the open cycle's kind is used, then a
    // requested one, then background.
    finishCycle(m_diagnostics.currentCycle.kind.value_or(
                    m_pendingRequestedCycleKind.value_or(UpdaterCycleKind::background)),
                error);
}

void UpdaterService::didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError> &error)
{
    const UpdaterCycleKind mapped = cycleKind(kind);
    // The log calls every error an error, although the outcome may be milder: code 1001 of the own
    // domain is logged here and still recorded as noUpdate.
    if (error)
        log(QStringLiteral("Finished %1 update cycle with error: %2").arg(cycleKindName(mapped), error->description));
    else
        log(QStringLiteral("Finished %1 update cycle").arg(cycleKindName(mapped)));
    // The framework's own kind takes precedence over the one recorded when the cycle began.
    finishCycle(mapped, error);
}

// ---- Silent install ---------------------------------------------------------------------------------

void UpdaterService::setDictationPhase(DictationPhase phase)
{
    // Unlike the two setters below, this one does not compare first, so a repeated phase makes
    // another attempt. That does no more than refresh the state while a retry is standing and the
    // install is ready.
    m_coordinator.phase = phase;
    attemptSilentInstall(UpdaterPendingInstallTrigger::phaseChanged);
}

void UpdaterService::setInsertionWorkInProgress(bool inProgress)
{
    if (m_coordinator.insertionWorkInProgress == inProgress)
        return;
    // The coordinator's input must be updated before the attempt, since readiness() is asked
    // during it.
    m_coordinator.insertionWorkInProgress = inProgress;
    attemptSilentInstall(UpdaterPendingInstallTrigger::insertionWorkChanged);
}

void UpdaterService::setMeetingActive(bool active)
{
    if (m_coordinator.meetingActive == active)
        return;
    m_coordinator.meetingActive = active;
    attemptSilentInstall(UpdaterPendingInstallTrigger::meetingActivityChanged);
}

void UpdaterService::setApplicationActive(bool active)
{
    // The argument only selects the trigger and is not stored. The coordinator was given its own
    // isApplicationActive callback at construction.
    attemptSilentInstall(active ? UpdaterPendingInstallTrigger::appDidBecomeActive
                                : UpdaterPendingInstallTrigger::appDidResignActive);
}

bool UpdaterService::captureInstallOnQuit(const QString &displayVersion, std::function<void()> immediateInstallHandler)
{
    // A standing retry belongs to an earlier install. Left in place, it would make the attempt
    // below return early and delay the new install until the old time.
    cancelSilentInstallRetry(UpdaterPendingInstallTrigger::installOnQuitScheduled);
    log(QStringLiteral("Captured downloaded update %1 for install-on-quit; Quillhaven will manage silent install retries")
            .arg(displayVersion));
    // No version is passed, so the cycle keeps the one reported earlier; the pending install
    // carries displayVersion itself.
    advanceCycle(UpdaterCycleStage::waitingToInstall, std::nullopt);
    PendingUpdateInstallCoordinator::PendingInstall install;
    install.updateDisplayVersion = displayVersion;
    install.capturedAt = m_clock.wallNow();
    install.immediateInstallHandler = std::move(immediateInstallHandler);
    m_coordinator.pendingInstall = std::move(install);
    refreshPendingInstallState();
    // May run the handler before this method returns, so the pending install has to be complete
    // and visible in the diagnostics by now.
    attemptSilentInstall(UpdaterPendingInstallTrigger::installOnQuitScheduled);
    return true;
}

// Safe to call on any event, as each condition is checked anew: an install must exist, automatic
// downloads must be on, the coordinator must be ready and no retry may be standing. The state is
// refreshed after the coordinator calls, so that what they changed in its snapshot reaches the
// diagnostics.
void UpdaterService::attemptSilentInstall(UpdaterPendingInstallTrigger trigger)
{
    using Coordinator = PendingUpdateInstallCoordinator;
    refreshPendingInstallState();
    if (!m_coordinator.pendingInstall) {
        cancelSilentInstallRetry(UpdaterPendingInstallTrigger::noPendingInstall);
        return;
    }
    // The install is kept while downloads are off, merely not fired. Switching them on again leads
    // back here through the preference handler or the settings switch.
    if (!m_automaticallyDownloads) {
        cancelSilentInstallRetry(UpdaterPendingInstallTrigger::automaticDownloadsDisabled);
        refreshPendingInstallState();
        return;
    }
    // When the answer is not ready, the standing retry is dropped further down. The event that
    // brings readiness back can then fire at once instead of being stopped by m_retry.
    const Coordinator::Readiness readiness = m_coordinator.readiness();
    refreshPendingInstallState();
    if (std::holds_alternative<Coordinator::Ready>(readiness)) {
        if (m_retry)
            return; // the scheduled retry makes the next firing
        // The handler can call back into this object before this returns, for example through
        // willInstallUpdate, which clears the pending install. The result is therefore followed by
        // a fresh look at the state, here and in scheduleSilentInstallRetry.
        const Coordinator::FireResult fired = m_coordinator.fireImmediateInstallIfReady(trigger, m_clock.wallNow());
        refreshPendingInstallState();
        // Only a firing that took place earns a retry, and its attempt number selects the delay
        // from the policy.
        if (const auto *f = std::get_if<Coordinator::Fired>(&fired))
            scheduleSilentInstallRetry(f->attempt, trigger, m_retryPolicy.delay(f->attempt));
        return;
    }
    if (std::holds_alternative<Coordinator::NoPendingInstall>(readiness)) {
        cancelSilentInstallRetry(UpdaterPendingInstallTrigger::noPendingInstall);
        refreshPendingInstallState();
        return;
    }
    // Held back: the next event tries again.
    cancelSilentInstallRetry(trigger);
    refreshPendingInstallState();
}

void UpdaterService::scheduleSilentInstallRetry(qint64 attempt, UpdaterPendingInstallTrigger trigger, double delay)
{
    if (m_retry)
        return;
    // The handler may have cleared the install (a failed install aborts the cycle): nothing to retry.
    if (!m_coordinator.pendingInstall)
        return;
    // Set before the refresh, because refreshPendingInstallState copies it into the diagnostics as
    // nextRetryAt. A delay of 30 s adds 30000 ms.
    m_retryScheduledAt = m_clock.wallNow().addMSecs(qint64(std::llround(delay * 1000)));
    refreshPendingInstallState();
    log(QStringLiteral("Scheduling silent-install retry for update %1 at %2 [delay=%3s] [attempt=%4] [trigger=%5]")
            .arg(pendingVersionOrUnknown(), formatted(m_retryScheduledAt, {}), QString::number(delay, 'f', 1))
            .arg(attempt)
            .arg(triggerDescription(trigger)));
    // The scheduled callback must not rely on this object still existing; the QPointer turns null
    // when it is destroyed.
    QPointer<UpdaterService> self(this);
    m_retry = m_retryScheduler->schedule(delay, [self] {
        if (!self)
            return;
        // Must come before the attempt, which returns early while m_retry is set. With handle and
        // time cleared, the refresh also removes nextRetryAt, and the attempt can fire and
        // schedule the next retry.
        self->m_retry.reset();
        self->m_retryScheduledAt.reset();
        self->refreshPendingInstallState();
        self->attemptSilentInstall(UpdaterPendingInstallTrigger::scheduledRetry);
    });
}

void UpdaterService::cancelSilentInstallRetry(UpdaterPendingInstallTrigger reason)
{
    // Returning without a log line makes this cheap to call on every event that finds nothing to
    // retry.
    if (!m_retry)
        return;
    // The text is made before the reset below, which would leave only "unknown" to log.
    const QString at = formatted(m_retryScheduledAt, QStringLiteral("unknown"));
    m_retry.reset();
    m_retryScheduledAt.reset();
    refreshPendingInstallState();
    log(QStringLiteral("Cancelled silent-install retry for update %1 [reason=%2] [scheduledAt=%3]")
            .arg(pendingVersionOrUnknown(), triggerDescription(reason), at));
}

void UpdaterService::clearPendingInstall(UpdaterPendingInstallTrigger reason)
{
    // Read before the install is reset, or the last log line would name "unknown". Cancelling also
    // comes before the reset, because its own log line names the version.
    const QString version = pendingVersionOrUnknown();
    cancelSilentInstallRetry(reason);
    m_coordinator.pendingInstall.reset();
    refreshPendingInstallState();
    log(QStringLiteral("Cleared pending install state for update %1 [reason=%2]").arg(version, triggerDescription(reason)));
}

void UpdaterService::refreshPendingInstallState()
{
    const bool pending = m_coordinator.pendingInstall.has_value();
    if (m_hasPendingAutomaticInstall != pending) {
        m_hasPendingAutomaticInstall = pending;
        Q_EMIT changed();
    }
    // Copied after the signal above, so that diagnostics changed by a slot are not overwritten
    // with an older copy. If both the flag and the snapshot differ, `changed` goes out twice, and
    // at the first the diagnostics still hold the old pending state.
    UpdaterDiagnosticsSnapshot next = m_diagnostics;
    // Joins the coordinator's view of the install with this object's retry time, which the
    // coordinator's snapshot does not supply.
    if (const auto snapshot = m_coordinator.snapshot())
        next.pendingInstall = UpdaterPendingInstallDiagnostics::from(*snapshot, m_retryScheduledAt);
    else
        next.pendingInstall.reset();
    setDiagnostics(next);
}

QString UpdaterService::pendingVersionOrUnknown() const
{
    return m_coordinator.pendingInstall ? m_coordinator.pendingInstall->updateDisplayVersion
                                        : QStringLiteral("unknown");
}

// ---- Texts -------------------------------------------------------------------------------------------

std::optional<QString> UpdaterService::statusMessage() const
{
    const UpdaterCurrentCycleDiagnostics &cycle = m_diagnostics.currentCycle;
    // Two full phrases are kept because the name stands at the start of one sentence and inside
    // the others, and each is translated as a whole.
    const QString lower = cycle.updateDisplayVersion ? tr("update %1").arg(*cycle.updateDisplayVersion)
                                                     : tr("the available update");
    const QString capital = cycle.updateDisplayVersion ? tr("Update %1").arg(*cycle.updateDisplayVersion)
                                                       : tr("The available update");
    switch (cycle.stage) {
    case UpdaterCycleStage::checking:
        if (cycle.kind == UpdaterCycleKind::manual)
            return tr("Checking for updates…");
        if (cycle.kind == UpdaterCycleKind::information)
            return tr("Getting update information…");
        return tr("Running the scheduled check for updates…");
    case UpdaterCycleStage::updateFound:
        return tr("%1 was found and is being prepared.").arg(capital);
    case UpdaterCycleStage::downloading:
        return tr("Downloading %1…").arg(lower);
    case UpdaterCycleStage::extracting:
        return tr("Unpacking %1…").arg(lower);
    case UpdaterCycleStage::waitingToInstall:
        return tr("A downloaded update is waiting for a good moment to install.");
    case UpdaterCycleStage::installing:
        return tr("Preparing to install %1…").arg(lower);
    // At rest there is nothing to report, so the caller gets no text rather than an empty one.
    case UpdaterCycleStage::idle:
    case UpdaterCycleStage::finished:
        break;
    }
    return std::nullopt;
}

std::optional<QString> UpdaterService::pendingInstallMessage() const
{
    if (!m_diagnostics.pendingInstall)
        return std::nullopt;
    return pendingInstallText(m_diagnostics.pendingInstall->updateDisplayVersion, m_automaticallyDownloads);
}

std::optional<UpdaterService::CheckNotice> UpdaterService::manualCheckNotice() const
{
    const auto &last = m_diagnostics.lastCompletedCycle;
    // Only the latest completed cycle is considered, so a notice disappears when the next cycle
    // begins.
    if (!last || last->kind != UpdaterCycleKind::manual)
        return std::nullopt;
    using K = UpdaterCompletedCycleOutcome::Kind;
    switch (last->outcome.kind) {
    case K::cancelled:
        return std::nullopt;
    case K::failed:
        // trimmed() removes the space left after the full stop when the error has no description.
        return CheckNotice{true, tr("Couldn’t check for updates. %1").arg(last->outcome.failure.value_or(QString())).trimmed(),
                           last->finishedAt};
    case K::noUpdate:
        return CheckNotice{false, tr("Quillhaven is up to date."), last->finishedAt};
    // Success alone does not say whether an update was found; the pending install decides that
    // below.
    case K::succeeded:
        break;
    }
    // A check that found an update has it waiting (or installing); otherwise nothing was newer.
    return CheckNotice{false, pendingInstallMessage().value_or(tr("Quillhaven is up to date.")), last->finishedAt};
}

} // namespace qh::updates

#include "moc_UpdaterService.cpp"
