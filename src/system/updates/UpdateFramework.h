#pragma once

#include "system/updates/UpdaterDiagnostics.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace qh::updates {

// One update the framework found.
struct UpdateItem {
    QString displayVersion;
};

// The kinds of update check the framework runs.
enum class UpdateCheckKind { userInitiated, background, information };

// What the framework tells its delegate as an update cycle runs. All on the main thread.
class UpdateFrameworkDelegate {
public:
    virtual ~UpdateFrameworkDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem &item) = 0;
    // The delegate may change the request's headers.
    virtual void willDownloadUpdate(const UpdateItem &item, QHash<QByteArray, QByteArray> &requestHeaders) = 0;
    virtual void didDownloadUpdate(const UpdateItem &item) = 0;
    virtual void failedToDownloadUpdate(const UpdateItem &item, const UpdateError &error) = 0;
    virtual void userDidCancelDownload() = 0;
    virtual void willExtractUpdate(const UpdateItem &item) = 0;
    virtual void didExtractUpdate(const UpdateItem &item) = 0;
    virtual void willScheduleUpdateCheck(double delaySeconds) = 0;
    virtual void willNotScheduleUpdateCheck() = 0;
    // The update waits for the quit; the handler installs it at once. True: the delegate takes
    // charge of installing it.
    virtual bool willInstallUpdateOnQuit(const UpdateItem &item, std::function<void()> immediateInstallHandler) = 0;
    virtual void willInstallUpdate(const UpdateItem &item) = 0;
    virtual void didAbortWithError(const UpdateError &error) = 0;
    virtual void didFinishUpdateCycle(UpdateCheckKind kind, const std::optional<UpdateError> &error) = 0;
};

// The update machinery as the update service sees it: readable and observable state, its
// preferences, a user-initiated check and the delegate it reports to. The self-updating layer
// implements it for copies that update themselves; tests use a fake.
class UpdateFramework : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual void start() = 0;
    void setDelegate(UpdateFrameworkDelegate *delegate) { m_delegate = delegate; }
    UpdateFrameworkDelegate *delegate() const { return m_delegate; }

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
    virtual bool allowsAutomaticUpdates() const = 0;
    virtual std::optional<QDateTime> lastUpdateCheckDate() const = 0;
    virtual bool sessionInProgress() const = 0;
    virtual void checkForUpdates() = 0;

Q_SIGNALS:
    void canCheckForUpdatesChanged(bool value);
    void automaticallyChecksForUpdatesChanged(bool value);
    void automaticallyDownloadsUpdatesChanged(bool value);
    void allowsAutomaticUpdatesChanged(bool value);
    void lastUpdateCheckDateChanged();
    void sessionInProgressChanged(bool value);

private:
    UpdateFrameworkDelegate *m_delegate = nullptr;
};

} // namespace qh::updates
