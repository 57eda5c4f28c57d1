/*
 * Converts an update cycle's raw results into the diagnostics' value types. Nothing here keeps
 * state, so each result depends on the arguments alone.
 */
#include "system/updates/UpdaterDiagnostics.h"

namespace qh::updates {

QString cycleKindName(UpdaterCycleKind kind)
{
    switch (kind) {
    case UpdaterCycleKind::manual: return QStringLiteral("manual");
    case UpdaterCycleKind::background: return QStringLiteral("background");
    case UpdaterCycleKind::information: return QStringLiteral("information");
    }
    // Reached only by a value outside the enumerators, which then gets a null string.
    return {};
}

UpdaterCompletedCycleOutcome UpdaterCompletedCycleOutcome::from(const std::optional<UpdateError> &error)
{
    using K = Kind;
    if (!error)
        return {K::succeeded, std::nullopt};
    // Codes count only within the own domain: 1001 there means no update, while 1001 from another
    // domain falls through to failed and keeps its description.
    if (error->domain == UpdateError::ownDomain) {
        if (error->code == UpdateError::noUpdateFound)
            return {K::noUpdate, std::nullopt};
        if (error->code == UpdateError::installationCancelled || error->code == UpdateError::installationDeferred)
            return {K::cancelled, std::nullopt};
    }
    return {K::failed, error->description};
}

UpdaterPendingInstallDiagnostics
UpdaterPendingInstallDiagnostics::from(const PendingUpdateInstallCoordinator::PendingInstallSnapshot &snapshot,
                                       const std::optional<QDateTime> &nextRetryAt)
{
    // Aggregate initialisation goes by position, so this order must follow the struct's member
    // order.
    return {snapshot.updateDisplayVersion, snapshot.capturedAt, snapshot.lastAttemptAt, snapshot.attemptCount,
            snapshot.lastDeferralReason, nextRetryAt};
}

} // namespace qh::updates
