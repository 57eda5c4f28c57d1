#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

namespace qh {

class AppUpdates;
class MenuBarManager;
class QHMenuSelect;
class SettingsButton;
class SettingsRow;
class SettingsToggleRow;
namespace widget {
class FloatingWidgetManager;
}

// The "Update automatically" detail: none while this copy may install updates in the
// background, else why not. `checksOnItsOwn`: automatic checks are on and this copy can
// really check.
std::optional<QString> automaticUpdatesDetail(bool allowsAutomaticUpdates, bool checksOnItsOwn);

// The titles of the widget's edges, bottom, left and right, each under its own key.
QStringList widgetEdgeTitles();

// The App & Updates tab: open at login, the widget's visibility and edge, the taskbar entry, the
// product tour, and updates. Each control writes straight into its service; the pane keeps only
// the login switch's displayed state. The login item is read when the pane is built and set
// away from the main thread; a counter of the user's changes keeps a late result from moving the
// switch after a newer change. Main thread.
class AppUpdatesSettingsPane final : public QWidget {
    Q_OBJECT
public:
    struct Services {
        widget::FloatingWidgetManager *widget = nullptr;
        MenuBarManager *menuBar = nullptr;
        AppUpdates *updater = nullptr;
        // The login item; each runs away from the main thread.
        std::function<bool()> readLaunchAtLogin;
        std::function<bool(bool)> setLaunchAtLogin;
        std::function<void()> onReplayProductTour;
        // Whether the desktop shows tray icons; unset: it does. Without a tray the window is
        // opened again from the app launcher, and the taskbar row says so.
        std::function<bool()> trayAvailable;
    };
    explicit AppUpdatesSettingsPane(Services services, QWidget *parent = nullptr);
    ~AppUpdatesSettingsPane() override;

    // The last login-item state anybody read or set in this process; none until then.
    static std::optional<bool> lastKnownLaunchAtLogin();
    static void setLastKnownLaunchAtLogin(std::optional<bool> enabled);

    bool launchAtLoginShown() const { return m_launchAtLogin; }
    int launchAtLoginChanges() const { return m_changes; }
    void setLaunchAtLogin(bool enabled);
    SettingsToggleRow *loginRow() const { return m_loginRow; }
    SettingsToggleRow *widgetRow() const { return m_widgetRow; }
    QHMenuSelect *edgeSelect() const { return m_edge; }
    SettingsToggleRow *taskbarRow() const { return m_taskbarRow; }
    SettingsToggleRow *automaticUpdatesRow() const { return m_autoRow; }
    SettingsRow *checkRow() const { return m_checkRow; }
    SettingsButton *checkButton() const { return m_checkButton; }

Q_SIGNALS:
    // A status read or an apply finished (tests wait on it).
    void launchAtLoginSettled();

private:
    void refreshLaunchAtLogin();
    void syncServices();

    Services m_services;
    bool m_launchAtLogin = false;
    int m_changes = 0;
    SettingsToggleRow *m_loginRow = nullptr;
    SettingsToggleRow *m_widgetRow = nullptr;
    QHMenuSelect *m_edge = nullptr;
    SettingsToggleRow *m_taskbarRow = nullptr;
    SettingsToggleRow *m_autoRow = nullptr;
    SettingsRow *m_checkRow = nullptr;
    SettingsButton *m_checkButton = nullptr;
};

} // namespace qh
