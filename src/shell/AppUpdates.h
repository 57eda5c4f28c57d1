#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qh {

// The application's own updates as the settings and the tray show and drive them: whether a
// check can run now, the automatic-updates switch, and the texts of the running cycle and of a
// downloaded update that waits. The update service implements it. Main thread.
class AppUpdates : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppUpdates)
public:
    using QObject::QObject;

    virtual bool canCheckForUpdates() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    // False for a copy that cannot update itself; the switch then waits.
    virtual bool allowsAutomaticUpdates() const = 0;
    virtual bool isUpdateSessionInProgress() const = 0;
    // A downloaded update waits for a quiet moment (or for the quit) to install.
    virtual bool hasPendingAutomaticInstall() const = 0;

    virtual void checkForUpdates() = 0;
    // Both automatic checks and automatic downloads.
    virtual void setAutomaticUpdatesEnabled(bool enabled) = 0;

    // What the interface shows of the current cycle and of a waiting update.
    virtual std::optional<QString> statusMessage() const = 0;
    virtual std::optional<QString> pendingInstallMessage() const = 0;

    // The waiting update's text: it installs in a quiet moment when updates download on their
    // own, otherwise at the quit. One text for the service and the screens that show it.
    static QString pendingInstallText(const QString &version, bool installsInBackground);

Q_SIGNALS:
    // Any published value changed.
    void changed();
    void canCheckForUpdatesChanged(bool value);
};

} // namespace qh
