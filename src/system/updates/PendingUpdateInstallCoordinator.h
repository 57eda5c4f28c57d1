#pragma once

#include "shell/DictationState.h"
#include "system/updates/UpdateRetry.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace qh::updates {

// Holds the one downloaded update that waits to be installed and decides, each time it is
// asked, whether the silent install may run now or why it must wait. It never clears the
// pending install itself and subscribes to nothing: its owner keeps the inputs current and asks.
// Main thread.
class PendingUpdateInstallCoordinator {
public:
    struct DeferralReason {
        enum class Kind { busy, insertionWorkInProgress, meetingActive, applicationActive };
        Kind kind = Kind::busy;
        DictationPhase phase = DictationPhase::Idle; // busy

        QString logDescription() const;
        friend bool operator==(const DeferralReason &a, const DeferralReason &b)
        {
            return a.kind == b.kind && (a.kind != Kind::busy || a.phase == b.phase);
        }
    };

    struct PendingInstallSnapshot {
        QString updateDisplayVersion;
        QDateTime capturedAt;
        std::optional<QDateTime> lastAttemptAt;
        qint64 attemptCount = 0;
        std::optional<DeferralReason> lastDeferralReason;
        friend bool operator==(const PendingInstallSnapshot &, const PendingInstallSnapshot &) = default;
    };

    struct PendingInstall : PendingInstallSnapshot {
        std::function<void()> immediateInstallHandler;
    };

    struct NoPendingInstall {
        friend bool operator==(NoPendingInstall, NoPendingInstall) { return true; }
    };
    struct Ready {
        friend bool operator==(Ready, Ready) { return true; }
    };
    struct Fired {
        qint64 attempt = 0;
        friend bool operator==(Fired, Fired) = default;
    };
    using Readiness = std::variant<NoPendingInstall, DeferralReason, Ready>;
    using FireResult = std::variant<DeferralReason, Fired, NoPendingInstall>;

    PendingUpdateInstallCoordinator(DictationPhase phase, bool insertionWorkInProgress,
                                    std::function<bool()> isApplicationActive, std::function<void(const QString &)> log);

    DictationPhase phase = DictationPhase::Idle;
    bool insertionWorkInProgress = false;
    bool meetingActive = false;
    std::optional<PendingInstall> pendingInstall;

    std::optional<PendingInstallSnapshot> snapshot() const;
    Readiness readiness();
    FireResult fireImmediateInstallIfReady(UpdaterPendingInstallTrigger trigger, const QDateTime &now);

private:
    std::function<bool()> m_isApplicationActive;
    std::function<void(const QString &)> m_log;
};

} // namespace qh::updates
