#pragma once

#include "ui/main/settings/SettingsPaneFactory.h"

#include <QObject>

#include <memory>

namespace qh {

class ActiveWindow;
class SettingsPermissions;
class AppServices;
class X11GlobalShortcuts;
namespace updates {
class UpdaterService;
}

// What the settings panes reach of the application: the services of the root, and the desktop
// pieces they need (the window list for the add-app menu, the named shortcuts over X11, the
// accessibility switch over D-Bus, the login item). Main thread.
class SettingsWiring final : public QObject {
    Q_OBJECT
public:
    SettingsWiring(AppServices &services, updates::UpdaterService *updater, std::function<void()> restart,
                   QObject *parent = nullptr);
    ~SettingsWiring() override;

    const SettingsPaneServices &services() const { return m_panes; }
    // Whether the desktop shows tray icons, as the application itself decides it.
    void setTrayAvailability(std::function<bool()> available) { m_panes.trayAvailable = std::move(available); }

private:
    SettingsPaneServices m_panes;
    std::unique_ptr<NamedShortcuts> m_shortcuts;
    std::unique_ptr<FileManagerReveal> m_reveal;
    std::unique_ptr<SettingsPermissions> m_permissions;
    std::shared_ptr<ActiveWindow> m_windows;
};

} // namespace qh
