#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

namespace qh {

class AppServices;
class SingleInstance;
namespace intents {
class AppIntentActions;
class SystemIntents;
} // namespace intents
namespace menubar {
class MeetingsMenuSource;
class TrayMenu;
} // namespace menubar
namespace updates {
class UpdateFramework;
class UpdaterService;
} // namespace updates
namespace platform {
class LogindClient;
}

// The application's ways in from outside its windows, bound to the services: the tray menu, the
// system actions (D-Bus and "--action" through the single-instance socket) and the update
// service. Main thread; built once by the application object.
class SystemWiring final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemWiring)
public:
    SystemWiring(AppServices *services, platform::LogindClient *logind, std::function<void()> quit,
                 QObject *parent = nullptr);
    ~SystemWiring() override;

    menubar::TrayMenu *trayMenu() const { return m_trayMenu; }
    intents::SystemIntents *intents() const { return m_intents; }
    updates::UpdaterService *updater() const { return m_updater; }

    // Answers the actions that later starts send over the instance socket.
    void serveActions(SingleInstance *instance);

    // The launcher to start once this process has ended (an installed update), if any.
    QString relaunchCommand() const { return m_relaunch; }
    void cancelRelaunch() { m_relaunch.clear(); }
    // Installs a downloaded update still waiting for the quit.
    void installUpdateAtQuit();

Q_SIGNALS:
    // An update was installed: the application should quit and start again through `launcher`.
    void relaunchRequested();

private:
    void buildUpdates();

    QPointer<AppServices> m_services;
    menubar::MeetingsMenuSource *m_meetings = nullptr;
    menubar::TrayMenu *m_trayMenu = nullptr;
    intents::AppIntentActions *m_actions = nullptr;
    intents::SystemIntents *m_intents = nullptr;
    updates::UpdateFramework *m_framework = nullptr;
    updates::UpdaterService *m_updater = nullptr;
    QString m_relaunch;
};

} // namespace qh
