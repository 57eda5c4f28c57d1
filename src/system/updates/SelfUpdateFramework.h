#pragma once

#include "core/Clock.h"
#include "system/updates/UpdateFramework.h"
#include "system/updates/UpdatePackage.h"

#include <QNetworkAccessManager>
#include <QPointer>

#include <functional>
#include <memory>

namespace qh::updates {

// Updates for copies that live in the per-user version folders: it reads the feed, downloads
// the archive, checks it (size, SHA-256, signature, signed version and file name), unpacks it
// into staging and hands the delegate the install, which swaps `current` and relaunches through
// the launcher. A copy anywhere else (a build folder, a distribution's package) checks nothing.
// Main thread.
class SelfUpdateFramework final : public UpdateFramework {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelfUpdateFramework)
public:
    struct Config {
        QUrl feedUrl;
        QString runningVersion;
        UpdateLayout layout;
        QString executablePath; // this process's binary (/proc/self/exe)
        QList<SigningKey> keys;
        bool allowLoopbackHttp = false; // tests serve the feed on this machine
        Duration checkInterval = std::chrono::hours(24);
        bool automaticallyChecks = true;
        bool automaticallyDownloads = true;
        std::optional<QDateTime> lastCheck;
        // Starts the installed copy through the launcher and ends this one.
        std::function<void(const QString &launcher)> relaunch;
    };

    SelfUpdateFramework(Config config, Clock &clock, QObject *parent = nullptr);
    ~SelfUpdateFramework() override;

    // Installs a downloaded update that is still waiting (no relaunch): the application quits.
    void installPendingAtQuit();

    // Whether this copy runs from the per-user version folders (and so may update itself).
    bool isSelfUpdatingCopy() const;
    QString launcherPath() const { return m_config.layout.root + QStringLiteral("/quillhaven"); }

    void start() override;
    bool canCheckForUpdates() const override;
    bool automaticallyChecksForUpdates() const override { return m_config.automaticallyChecks; }
    void setAutomaticallyChecksForUpdates(bool on) override;
    bool automaticallyDownloadsUpdates() const override { return m_config.automaticallyDownloads; }
    void setAutomaticallyDownloadsUpdates(bool on) override;
    bool allowsAutomaticUpdates() const override { return isSelfUpdatingCopy(); }
    std::optional<QDateTime> lastUpdateCheckDate() const override { return m_config.lastCheck; }
    bool sessionInProgress() const override { return m_session; }
    void checkForUpdates() override;

Q_SIGNALS:
    void lastCheckRecorded(const QDateTime &when);

private:
    QCoro::Task<void> runCycle(UpdateCheckKind kind);
    QCoro::Task<std::optional<UpdateError>> download(UpdateCandidate candidate, QString target);
    void scheduleNextCheck();
    void setSession(bool on);
    // Swaps the staged copy in; `relaunch` starts it through the launcher afterwards.
    bool install(const UpdateCandidate &candidate, const QString &staging, bool relaunch);
    Result<void, QString> writeLauncher() const;

    struct Staged {
        UpdateCandidate candidate;
        QString staging;
    };

    Config m_config;
    Clock &m_clock;
    std::optional<Staged> m_staged; // unpacked, waiting to be installed
    QNetworkAccessManager *m_network;
    bool m_session = false;
    std::shared_ptr<void> m_nextCheck;
};

} // namespace qh::updates
