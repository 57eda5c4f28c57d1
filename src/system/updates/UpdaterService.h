#pragma once

#include "core/Clock.h"
#include "shell/AppUpdates.h"
#include "shell/DictationState.h"
#include "system/updates/PendingUpdateInstallCoordinator.h"
#include "system/updates/UpdateFramework.h"
#include "system/updates/UpdateRetry.h"
#include "system/updates/UpdaterDiagnostics.h"

#include <QPointer>

#include <memory>
#include <optional>

namespace qh::updates {

// The application's one owner of the update framework: it mirrors the framework's state for the
// interface, follows each update cycle into the diagnostics, offers the user-initiated check and
// the automatic-updates switch, and installs a downloaded update silently at a quiet moment:
// dictation idle, no insertion work, no meeting being recorded and the application in the
// background, retrying after each firing until the framework reports that the installation
// begins. `changed` also follows the scheduler state and the diagnostics. Main thread.
class UpdaterService final : public AppUpdates, public UpdateFrameworkDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdaterService)
public:
    struct Inputs {
        DictationPhase phase = DictationPhase::Idle;
        bool insertionWorkInProgress = false;
        std::function<bool()> isApplicationActive;
        // Brings the application forward before a user-initiated check.
        std::function<void()> activateForUserCheck;
    };

    UpdaterService(UpdateFramework *framework, Inputs inputs, Clock &clock,
                   std::unique_ptr<UpdaterRetryScheduling> retryScheduler = nullptr,
                   UpdaterRetryPolicy retryPolicy = UpdaterRetryPolicy::standard(), QObject *parent = nullptr);
    ~UpdaterService() override;

    bool canCheckForUpdates() const override { return m_canCheckForUpdates; }
    bool automaticallyChecksForUpdates() const override { return m_automaticallyChecks; }
    bool automaticallyDownloadsUpdates() const override { return m_automaticallyDownloads; }
    bool allowsAutomaticUpdates() const override { return m_allowsAutomaticUpdates; }
    std::optional<QDateTime> lastUpdateCheckDate() const { return m_lastUpdateCheckDate; }
    bool isUpdateSessionInProgress() const override { return m_sessionInProgress; }
    bool hasPendingAutomaticInstall() const override { return m_hasPendingAutomaticInstall; }
    const UpdaterSchedulerState &schedulerState() const { return m_schedulerState; }
    const UpdaterDiagnosticsSnapshot &diagnostics() const { return m_diagnostics; }
    const PendingUpdateInstallCoordinator &coordinator() const { return m_coordinator; }
    std::optional<QDateTime> nextRetryAt() const { return m_retryScheduledAt; }

    void checkForUpdates() override;
    void setAutomaticUpdatesEnabled(bool enabled) override;
    // Both automatic checks and automatic downloads: the settings switch shows on only then.
    bool automaticUpdatesEnabled() const { return m_automaticallyChecks && m_automaticallyDownloads; }

    // What the interface shows of the current cycle and of a waiting update.
    std::optional<QString> statusMessage() const override;
    std::optional<QString> pendingInstallMessage() const override;

    // How a check the user asked for ended, for a toast: up to date, downloaded, or why not.
    // None until such a check has ended, and for one that was cancelled.
    struct CheckNotice {
        bool failed = false;
        QString message;
        QDateTime finishedAt; // tells one check's notice from the next
        friend bool operator==(const CheckNotice &, const CheckNotice &) = default;
    };
    std::optional<CheckNotice> manualCheckNotice() const;

    // The silent install's inputs, kept current by the composition root.
    void setDictationPhase(DictationPhase phase);
    void setInsertionWorkInProgress(bool inProgress);
    void setMeetingActive(bool active);
    void setApplicationActive(bool active);

    // Silent install (also reached through the delegate callbacks).
    bool captureInstallOnQuit(const QString &displayVersion, std::function<void()> immediateInstallHandler);
    void attemptSilentInstall(UpdaterPendingInstallTrigger trigger);

    // UpdateFrameworkDelegate
    void didFindValidUpdate(const UpdateItem &item) override;
    void willDownloadUpdate(const UpdateItem &item, QHash<QByteArray, QByteArray> &requestHeaders) override;
    void didDownloadUpdate(const UpdateItem &item) override;
    void failedToDownloadUpdate(const UpdateItem &item, const UpdateError &error) override;
    void userDidCancelDownload() override;
    void willExtractUpdate(const UpdateItem &item) override;
    void didExtractUpdate(const UpdateItem &item) override;
    void willScheduleUpdateCheck(double delaySeconds) override;
    void willNotScheduleUpdateCheck() override;
    bool willInstallUpdateOnQuit(const UpdateItem &item, std::function<void()> immediateInstallHandler) override;
    void willInstallUpdate(const UpdateItem &item) override;
    void didAbortWithError(const UpdateError &error) override;
    void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError> &error) override;

private:
    void syncFromUpdater();
    void setSchedulerState(const UpdaterSchedulerState &state);
    void handleSessionInProgress(bool inProgress);
    void beginCycle(UpdaterCycleKind kind);
    void advanceCycle(UpdaterCycleStage stage, const std::optional<QString> &displayVersion);
    void finishCycle(UpdaterCycleKind kind, const std::optional<UpdateError> &error);
    void setDiagnostics(const UpdaterDiagnosticsSnapshot &snapshot);
    void refreshPendingInstallState();
    void scheduleSilentInstallRetry(qint64 attempt, UpdaterPendingInstallTrigger trigger, double delay);
    void cancelSilentInstallRetry(UpdaterPendingInstallTrigger reason);
    void clearPendingInstall(UpdaterPendingInstallTrigger reason);
    QString pendingVersionOrUnknown() const;
    void log(const QString &line) const;
    static QString formatted(const std::optional<QDateTime> &when, const QString &none);

    QPointer<UpdateFramework> m_framework;
    Clock &m_clock;
    std::function<void()> m_activateForUserCheck;
    PendingUpdateInstallCoordinator m_coordinator;
    std::unique_ptr<UpdaterRetryScheduling> m_retryScheduler;
    UpdaterRetryPolicy m_retryPolicy;

    bool m_canCheckForUpdates = false;
    bool m_automaticallyChecks = false;
    bool m_automaticallyDownloads = false;
    bool m_allowsAutomaticUpdates = false;
    std::optional<QDateTime> m_lastUpdateCheckDate;
    bool m_sessionInProgress = false;
    bool m_hasPendingAutomaticInstall = false;
    UpdaterSchedulerState m_schedulerState;
    UpdaterDiagnosticsSnapshot m_diagnostics = UpdaterDiagnosticsSnapshot::initial();

    std::shared_ptr<void> m_retry;
    std::optional<QDateTime> m_retryScheduledAt;
    std::optional<UpdaterCycleKind> m_pendingRequestedCycleKind;
};

} // namespace qh::updates
