/*
 * Answers whether a waiting update may be installed at this moment, and runs its install handler
 * when nothing stands in the way. Firing goes through the same readiness check that callers can
 * ask for directly, so both give the same reasons. Bookkeeping such as the attempt count and the
 * last deferral lives inside the pending install and goes away with it.
 */
#include "system/updates/PendingUpdateInstallCoordinator.h"

namespace qh::updates {

using Coordinator = PendingUpdateInstallCoordinator;

QString Coordinator::DeferralReason::logDescription() const
{
    switch (kind) {
    case Kind::busy:
        return QStringLiteral("phase=") + dictationPhaseName(phase);
    case Kind::insertionWorkInProgress:
        return QStringLiteral("post-dictation insertion work is still active");
    case Kind::meetingActive:
        return QStringLiteral("a meeting is being recorded");
    case Kind::applicationActive:
        return QStringLiteral("Quillhaven is active");
    }
    return {};
}

Coordinator::PendingUpdateInstallCoordinator(DictationPhase phase, bool insertionWorkInProgress,
                                             std::function<bool()> isApplicationActive,
                                             std::function<void(const QString &)> log)
    : phase(phase)
    , insertionWorkInProgress(insertionWorkInProgress)
    , m_isApplicationActive(std::move(isApplicationActive))
    , m_log(std::move(log))
{
}

// Slices off the base part, so callers get a copy of the facts without the install handler.
std::optional<Coordinator::PendingInstallSnapshot> Coordinator::snapshot() const
{
    if (!pendingInstall)
        return std::nullopt;
    return static_cast<const PendingInstallSnapshot &>(*pendingInstall);
}

Coordinator::Readiness Coordinator::readiness()
{
    if (!pendingInstall)
        return NoPendingInstall{};
    // The first match wins, so a busy phase during a meeting reports only the phase. The activity
    // callback is asked last, and an empty one counts as not active.
    std::optional<DeferralReason> reason;
    if (phase != DictationPhase::Idle)
        reason = DeferralReason{DeferralReason::Kind::busy, phase};
    else if (insertionWorkInProgress)
        reason = DeferralReason{DeferralReason::Kind::insertionWorkInProgress};
    else if (meetingActive)
        reason = DeferralReason{DeferralReason::Kind::meetingActive};
    else if (m_isApplicationActive && m_isApplicationActive())
        reason = DeferralReason{DeferralReason::Kind::applicationActive};
    if (!reason) {
        // Forgetting the reason lets the same one be logged again if it returns after a ready
        // spell.
        pendingInstall->lastDeferralReason.reset();
        return Ready{};
    }
    // One line per change of reason, not per question.
    if (pendingInstall->lastDeferralReason != reason) {
        // A busy reason also compares its phase, so moving from one non-idle phase to another logs
        // a new line.
        pendingInstall->lastDeferralReason = reason;
        if (m_log)
            m_log(QStringLiteral("Deferring install for update %1 because %2")
                      .arg(pendingInstall->updateDisplayVersion, reason->logDescription()));
    }
    return *reason;
}

Coordinator::FireResult Coordinator::fireImmediateInstallIfReady(UpdaterPendingInstallTrigger trigger,
                                                                 const QDateTime &now)
{
    if (!pendingInstall)
        return NoPendingInstall{};
    const Readiness ready = readiness();
    if (const auto *reason = std::get_if<DeferralReason>(&ready))
        return *reason;
    if (std::holds_alternative<NoPendingInstall>(ready))
        return NoPendingInstall{};
    // The attempt is recorded before the handler runs, because pendingInstall may be gone
    // afterwards; the returned number comes from the local copy.
    pendingInstall->attemptCount += 1;
    pendingInstall->lastAttemptAt = now;
    pendingInstall->lastDeferralReason.reset();
    const qint64 attempt = pendingInstall->attemptCount;
    if (m_log)
        // One pass over the pattern: a "%1" in the feed's version stays text.
        m_log(QStringLiteral("Firing immediate install for update %1 [trigger=%2] [attempt=%3]")
                  .arg(pendingInstall->updateDisplayVersion, triggerDescription(trigger), QString::number(attempt)));
    // A copy: the handler may replace or clear the pending install.
    const auto handler = pendingInstall->immediateInstallHandler;
    if (handler)
        handler();
    return Fired{attempt};
}

} // namespace qh::updates
