/*
 * Defines the value types that describe the updater at one moment: its schedule, the running
 * cycle, an install that waits and the last cycle that ended. UpdaterDiagnosticsSnapshot gathers
 * them, and default construction gives the state before anything has happened. They are compared
 * by value, which lets the updater service announce a snapshot only when it differs from the one
 * it holds.
 */
#pragma once

#include "system/updates/PendingUpdateInstallCoordinator.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace qh::updates {

enum class UpdaterCycleKind { manual, background, information };
QString cycleKindName(UpdaterCycleKind kind);

// The stages follow a cycle's progress, but waitingToInstall can outlast the cycle: the service
// leaves it standing while an install is pending.
enum class UpdaterCycleStage { idle, checking, updateFound, downloading, extracting, waitingToInstall, installing, finished };

// An error that ended an update cycle. Errors of the update layer's own domain carry its codes.
struct UpdateError {
    static inline const QString ownDomain = QStringLiteral("org.quillhaven.updates");
    enum Code { noUpdateFound = 1001, installationCancelled = 4007, installationDeferred = 4008 };

    // An error built without a domain counts as the update layer's own, so its code is then read
    // against the enumerators above.
    QString domain = ownDomain;
    int code = 0;
    QString description;
};

struct UpdaterCompletedCycleOutcome {
    enum class Kind { failed, succeeded, noUpdate, cancelled };
    Kind kind = Kind::succeeded;
    std::optional<QString> failure; // the error's description, for `failed`

    static UpdaterCompletedCycleOutcome from(const std::optional<UpdateError> &error);
    // The description takes part in the comparison, so two failures with different texts are
    // different outcomes.
    friend bool operator==(const UpdaterCompletedCycleOutcome &, const UpdaterCompletedCycleOutcome &) = default;
};

struct UpdaterSchedulerState {
    // `unknown` stands for checks that are on with no time reported yet, `notScheduled` for none
    // to come.
    enum class Kind { scheduled, unknown, notScheduled };
    Kind kind = Kind::unknown;
    QDateTime at; // when scheduled

    static UpdaterSchedulerState scheduled(const QDateTime &at) { return {Kind::scheduled, at}; }
    friend bool operator==(const UpdaterSchedulerState &a, const UpdaterSchedulerState &b)
    {
        // The time counts only for `scheduled`; two `notScheduled` states are equal whatever `at`
        // holds.
        return a.kind == b.kind && (a.kind != Kind::scheduled || a.at == b.at);
    }
};

struct UpdaterCurrentCycleDiagnostics {
    // Empty until a first cycle begins; a finished cycle keeps its kind here.
    std::optional<UpdaterCycleKind> kind;
    UpdaterCycleStage stage = UpdaterCycleStage::idle;
    std::optional<QString> updateDisplayVersion;
    std::optional<QDateTime> startedAt;

    static UpdaterCurrentCycleDiagnostics idle() { return {}; }
    friend bool operator==(const UpdaterCurrentCycleDiagnostics &, const UpdaterCurrentCycleDiagnostics &) = default;
};

struct UpdaterPendingInstallDiagnostics {
    QString updateDisplayVersion;
    QDateTime capturedAt;
    std::optional<QDateTime> lastAttemptAt;
    qint64 attemptCount = 0;
    std::optional<PendingUpdateInstallCoordinator::DeferralReason> lastDeferralReason;
    // Comes from the service's own retry timing, not from the coordinator's snapshot, and is empty
    // while no retry is scheduled.
    std::optional<QDateTime> nextRetryAt;

    static UpdaterPendingInstallDiagnostics from(const PendingUpdateInstallCoordinator::PendingInstallSnapshot &snapshot,
                                                 const std::optional<QDateTime> &nextRetryAt);
    friend bool operator==(const UpdaterPendingInstallDiagnostics &, const UpdaterPendingInstallDiagnostics &) = default;
};

struct UpdaterCompletedCycleDiagnostics {
    UpdaterCycleKind kind = UpdaterCycleKind::background;
    QDateTime finishedAt;
    // Copied from the current cycle as it ends, so it is empty if no version was reported.
    std::optional<QString> updateDisplayVersion;
    UpdaterCompletedCycleOutcome outcome;
    friend bool operator==(const UpdaterCompletedCycleDiagnostics &, const UpdaterCompletedCycleDiagnostics &) = default;
};

struct UpdaterDiagnosticsSnapshot {
    UpdaterSchedulerState schedulerState;
    UpdaterCurrentCycleDiagnostics currentCycle;
    std::optional<UpdaterPendingInstallDiagnostics> pendingInstall;
    std::optional<UpdaterCompletedCycleDiagnostics> lastCompletedCycle;

    static UpdaterDiagnosticsSnapshot initial() { return {}; }
    friend bool operator==(const UpdaterDiagnosticsSnapshot &, const UpdaterDiagnosticsSnapshot &) = default;
};

} // namespace qh::updates
