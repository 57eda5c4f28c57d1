#pragma once

#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>

#include <functional>

class QCloseEvent;
class QSystemTrayIcon;
class QWidget;

namespace qh {

class AppDelegate;
class AppServices;
class MainWindow;
class SystemSession;
class SettingsWiring;
class SystemWiring;
class TrayIconLabel;

namespace platform { class LogindClient; }

// The application object: prepares the settings, applies the existing-user rule, starts the
// launch cleanup, builds the service root once, and shows the main window and the tray icon.
// Main thread; one per process.
class QuillhavenApp : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuillhavenApp)
public:
    QuillhavenApp(const QStringList &arguments, const QProcessEnvironment &environment, QObject *parent = nullptr);
    ~QuillhavenApp() override;

    AppDelegate *delegate() const { return m_delegate; }
    AppServices *services() const { return m_services; }
    SystemSession *session() const { return m_session; }
    SystemWiring *system() const { return m_system; }
    MainWindow *mainWindow() const;
    bool forcesInteractiveTour() const { return m_forceTour; }

    // Shows the main window, creating it when it is gone.
    void openMainWindow();

    // The session manager asks for unsaved work before the session ends (XSMP's SaveYourself,
    // also a checkpoint): saved before this returns.
    void saveForSessionManager();
    // The X server has gone: the forced quit and its last steps run here without the event loop
    // and without touching a window. The caller then ends the process at once.
    void endWithoutDisplay();
    // A second start's request: a window that is shown and not minimised stays as it is;
    // otherwise the presenter brings the window forward (restoring a minimised one).
    void reopen();

    // Whether a desktop tray shows the application's icon (a StatusNotifier host or an XEmbed
    // tray); replaceable for tests.
    void setTrayAvailability(std::function<bool()> available) { m_trayAvailable = std::move(available); }
    // How a window gains or loses its taskbar entry (the X11 window state by default);
    // replaceable for tests.
    void setTaskbarEntry(std::function<void(QWidget *, bool)> apply) { m_taskbarEntry = std::move(apply); }

    static const QString hasCompletedOnboardingKey;
    static const QString appearanceKey;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void prepareSettings();
    void applyExistingUserRule();
    void createTray();
    // Quit (Ctrl+Q) and Settings… (Ctrl+,), which every window of ours that takes the keyboard carries.
    void addApplicationCommands();
    void onWindowContentShown();
    bool hasCompletedOnboarding() const;
    // Whether the window may close.
    bool onboardingWindowClosing(QCloseEvent *event);

    bool m_forceTour = false;
    platform::LogindClient *m_logind = nullptr;
    SystemSession *m_session = nullptr;
    AppDelegate *m_delegate = nullptr;
    AppServices *m_services = nullptr;
    QPointer<MainWindow> m_window;
    SystemWiring *m_system = nullptr;
    SettingsWiring *m_settings = nullptr;
    QSystemTrayIcon *m_tray = nullptr;
    TrayIconLabel *m_trayLabel = nullptr;
    std::function<bool()> m_trayAvailable;
    bool trayAvailable() const;
    std::function<void(QWidget *, bool)> m_taskbarEntry;
    bool m_quitting = false;
    bool m_displayLost = false;
};

} // namespace qh
