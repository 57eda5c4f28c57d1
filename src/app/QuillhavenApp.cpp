#include "app/QuillhavenApp.h"

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "system/settings/LaunchPreferences.h"
#include "platform/dbus/LogindSession.h"
#include "app/MainWindow.h"
#include "system/settings/PreferencesBackup.h"
#include "app/SettingsWiring.h"
#include "app/SystemWiring.h"
#include "ui/tray/TrayIconLabel.h"
#include "shell/AppLogging.h"
#include "shell/AppTips.h"
#include "shell/InteractiveTourController.h"
#include "dictation/recovery/LaunchMaintenance.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "shell/PreferencesHealth.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "platform/dbus/LogindClient.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11TaskbarEntry.h"
#include "platform/x11/X11WindowActivation.h"
#include "ui/tray/TrayMenu.h"
#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFile>
#include <QMenu>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include <memory>

namespace qh {

namespace {

// Sees a quit Qt starts itself (the session manager's Die) before Qt closes the windows for it.
class ForeignQuitFilter final : public QObject {
public:
    using QObject::QObject;
    std::function<bool()> onForeignQuit; // true: the quit is taken over

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Quit && watched == QCoreApplication::instance() && onForeignQuit)
            return onForeignQuit();
        return false;
    }
};

// Launch at login is the autostart entry's: a session restore would start a second copy, with
// arguments it does not take.
void keepOutOfSessionRestore(QSessionManager &manager)
{
    manager.setRestartHint(QSessionManager::RestartNever);
}

} // namespace

const QString QuillhavenApp::hasCompletedOnboardingKey = QStringLiteral("Quillhaven.HasCompletedOnboarding");
const QString QuillhavenApp::appearanceKey = QStringLiteral("Quillhaven.Appearance");

QuillhavenApp::QuillhavenApp(const QStringList &arguments, const QProcessEnvironment &environment, QObject *parent)
    : QObject(parent)
{
    // Closing the last window never ends the application; it lives on in the tray.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    AppDefaults &defaults = AppDefaults::shared();
    AppDirectories::createDirectory(AppDirectories::applicationSupport());
    AppDirectories::createDirectory(AppDirectories::recordings());

    // The delegate, with the session whose end makes a quit forced.
    m_logind = new platform::LogindClient(QDBusConnection::systemBus(), this);
    m_session = new LogindSession(m_logind, this);
    m_delegate = new AppDelegate(SystemClock::monotonic(), m_session, this);
    connect(m_delegate, &AppDelegate::terminationReplied, this, [this](bool terminate) {
        // Without a display Qt's quit would close windows it can no longer reach; the caller of
        // endWithoutDisplay() ends the process instead.
        if (!terminate || m_displayLost)
            return;
        // Qt's quit first asks every window to close and gives up if one refuses (a scratchpad
        // panel only hides, the onboarding window may minimise): the saves already ran, so the
        // event loop ends whatever the windows answered.
        m_quitting = true;
        QCoreApplication::quit();
        QCoreApplication::exit(0);
    });

    // A session manager (XSMP: Plasma, GNOME, Xfce) asks for unsaved work, then ends the
    // application with Qt's own quit, which would close every window and end the loop at once:
    // the work is saved when asked for, and that quit becomes the forced orderly quit.
    if (qGuiApp) {
        connect(qGuiApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager &manager) {
            keepOutOfSessionRestore(manager);
            saveForSessionManager();
        }, Qt::DirectConnection);
        connect(qGuiApp, &QGuiApplication::saveStateRequest, this, &keepOutOfSessionRestore, Qt::DirectConnection);
    }
    auto *quitFilter = new ForeignQuitFilter(this);
    quitFilter->onForeignQuit = [this] {
        if (m_quitting)
            return false;
        qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("quit_requested")).add(QStringLiteral("by"), QStringLiteral("session"));
        m_session->markEnding();
        return true;
    };
    QCoreApplication::instance()->installEventFilter(quitFilter);

    // Settings.
    m_forceTour = LaunchPreferences::forcesInteractiveTour(arguments, environment);
    prepareSettings();
    // Existing user, tour, tips.
    applyExistingUserRule();
    // The launch cleanup of kept recordings; nobody waits for it here.
    CleanupGate::shared().start(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
    // The service root, exactly once.
    AppPlatform platform;
    platform.logind = m_logind;
    m_services = new AppServices(defaults, m_forceTour, platform, this);
    // The widget takes the mouse and rests on screen once onboarding is complete: the flag is
    // what says so, whichever window (if any) completed it.
    connect(&defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == hasCompletedOnboardingKey && hasCompletedOnboarding() && m_services->floatingWidget())
            m_services->floatingWidget()->setOnboardingPresence(widget::WidgetOnboardingPresence::completed);
    });
    // The tray menu, the system actions (D-Bus, --action) and the update service.
    m_system = new SystemWiring(m_services, m_logind, [this] { m_delegate->requestQuit(); }, this);
    // An installed update restarts the application through the orderly quit; a quit the user
    // turns down keeps this copy running without a restart later.
    connect(m_system, &SystemWiring::relaunchRequested, m_delegate, &AppDelegate::requestQuit);
    connect(m_delegate, &AppDelegate::terminationReplied, m_system, [this](bool terminate) {
        if (!terminate)
            m_system->cancelRelaunch();
    });
    // What the settings panes work on ("Restart Quillhaven" quits and starts again).
    m_settings = new SettingsWiring(*m_services, m_system->updater(), [this] {
        AppDelegate::relaunchRequested = true;
        m_delegate->requestQuit();
    }, this);
    m_settings->setTrayAvailability([this] { return trayAvailable(); });

    auto &presenter = MainWindowPresenter::shared();
    // The window is brought forward at the user's request (the tray icon, its menu, a second
    // start), which reaches us over D-Bus or a socket rather than as an X event: on X11 the
    // window manager is asked as a taskbar asks, or mutter refuses it. On Wayland it is
    // Qt's request, with the activation token a tray host hands its item.
    if (const auto connection = m_services->x11Connection(); connection && QGuiApplication::platformName() == u"xcb")
        presenter.setWindowOps(MainWindowPresenter::WindowOps::live(
            [weak = std::weak_ptr<x11::X11Connection>(connection)](QWidget *window) {
                if (const auto own = weak.lock())
                    x11::activateOnUsersBehalf(window, own->display());
            }));
    presenter.installOpener([this] {
        openMainWindow();
        // A window opened anew is brought forward as a shown one is.
        MainWindowPresenter::shared().windowOps().makeKeyAndOrderFront(m_window);
    });
    // With "Show in taskbar" off the application stays out of the taskbar: the main window has
    // an entry only from the moment it is brought forward (the presenter makes the application
    // regular) until it closes, and loses it at once when the switch is turned off.
    m_taskbarEntry = &x11::setTaskbarEntry;
    presenter.setWindowPolicyHandler([self = QPointer<QuillhavenApp>(this)](QWidget *window, ActivationPolicy policy) {
        if (self && self->m_taskbarEntry)
            self->m_taskbarEntry(window, policy == ActivationPolicy::Regular);
    });
    addApplicationCommands();
    createTray();
    openMainWindow();
}

MainWindow *QuillhavenApp::mainWindow() const
{
    return m_window;
}

QuillhavenApp::~QuillhavenApp()
{
    MainWindowPresenter::shared().setWindowPolicyHandler(nullptr);
    MainWindowPresenter::shared().setWindowOps(MainWindowPresenter::WindowOps::live());
    delete m_window;
}

void QuillhavenApp::prepareSettings()
{
    AppDefaults &defaults = AppDefaults::shared();
    const QString domain = AppDefaults::domainName();
    const QString preferencesFile = defaults.filePath();
    const StoredPreferencesStatus status = LaunchPreferences::readStatus(defaults, domain, preferencesFile);
    LaunchPreferences::logStatus(status);
    const QStringList languages = LaunchPreferences::preferredLanguages();
    defaults.registerDefaults(LaunchPreferences::registeredDefaults(languages));
    PreferencesBackup::start(status, defaults, domain, preferencesFile, LaunchPreferences::registeredDefaults(languages),
                             AppDirectories::applicationSupport() + QLatin1Char('/') + PreferencesBackup::fileName,
                             PreferencesHealth::shared(), SystemClock::monotonic(), this);
    // Migrations work on what is stored; settings that cannot be read hand out only the restored
    // copy, which must never be written back (unless the file was set aside and saved again).
    if (status.kind != StoredPreferencesStatus::Kind::Unreadable || defaults.setAsideFile())
        LaunchPreferences::migrateStoredPreferences(defaults, domain);
}

void QuillhavenApp::applyExistingUserRule()
{
    AppDefaults &defaults = AppDefaults::shared();
    const QString domain = AppDefaults::domainName();
    bool existingUser = defaults.storedBool(QStringLiteral("Quillhaven.HasSeededDictionary"), domain).value_or(false);
    if (!existingUser)
        existingUser = QFile::exists(AppDirectories::applicationSupport() + QStringLiteral("/PersonalDictionary.json"));
    if (existingUser)
        defaults.setValue(hasCompletedOnboardingKey, true);
    if (!m_forceTour)
        InteractiveTourController::markAppTourSeenForExistingUser(existingUser, defaults, domain);
    AppTips::configure(defaults.storedInt(InteractiveTourController::appTourVersionKey, domain).value_or(0) > 0);
}

bool QuillhavenApp::hasCompletedOnboarding() const
{
    return AppDefaults::shared().boolValue(hasCompletedOnboardingKey);
}

void QuillhavenApp::openMainWindow()
{
    auto &presenter = MainWindowPresenter::shared();
    if (!m_window) {
        // The services' announcement log: one log for the window and the dictation cards.
        m_window = new MainWindow(AppDefaults::shared(), nullptr, m_services ? m_services->announcementCenter() : nullptr,
                                  m_services ? m_services->mainWindowAnnouncements() : nullptr);
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        connect(m_window, &MainWindow::contentShown, this, &QuillhavenApp::onWindowContentShown);
        m_window->installEventFilter(this);
        m_window->onOnboardingCompleted = [this] {
            // The widget follows the completion flag on its own; meeting detection starts now.
            if (m_services && m_services->meetings())
                m_services->meetings()->start();
        };
        QHApplicationCommands::shared().join(m_window);
        m_window->setToastCenter(m_services->toasts());
        m_window->setSettingsWiring(m_settings);
        m_window->setServices(m_services);
        presenter.setMainWindow(m_window);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QuillhavenApp::addApplicationCommands()
{
    // One action each for the whole application: a second Ctrl+Q in another window would share
    // the key, and Qt runs neither of two shortcuts on one key.
    auto *settings = new QAction(tr("Settings…"), this);
    settings->setObjectName(QStringLiteral("settingsCommand"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    connect(settings, &QAction::triggered, this, [this] {
        if (hasCompletedOnboarding() && m_services)
            m_services->menuBarManager()->openSettings(SettingsTab::General);
    });
    // Until onboarding is complete there are no settings to open, and an enabled command would
    // take Ctrl+, from the field that has the focus.
    settings->setEnabled(hasCompletedOnboarding());
    connect(&AppDefaults::shared(), &AppDefaults::changed, settings, [this, settings](const QString &key) {
        if (key == hasCompletedOnboardingKey)
            settings->setEnabled(hasCompletedOnboarding());
    });
    auto *quit = new QAction(tr("Quit Quillhaven"), this);
    quit->setObjectName(QStringLiteral("quitCommand"));
    // Ctrl+Q whatever the desktop theme says: some themes bind nothing to the standard Quit key.
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    connect(quit, &QAction::triggered, m_delegate, &AppDelegate::requestQuit);
    QHApplicationCommands::shared().add(settings);
    QHApplicationCommands::shared().add(quit);
}

void QuillhavenApp::saveForSessionManager()
{
    qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("session_save_requested"));
    m_delegate->saveForSession();
}

void QuillhavenApp::endWithoutDisplay()
{
    m_displayLost = true;
    qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("display_lost"));
    // A restart would only meet the same missing display.
    AppDelegate::relaunchRequested = false;
    m_delegate->terminateWithoutEventLoop();
    m_delegate->applicationWillTerminate();
    AppDefaults::shared().sync();
}

void QuillhavenApp::reopen()
{
    // A minimised window counts as visible to Qt, yet the user sees none of it.
    m_delegate->applicationShouldHandleReopen(m_window && m_window->isVisible() && !m_window->isMinimized());
}

void QuillhavenApp::onWindowContentShown()
{
    // Launch task 1: the delegate's references for an orderly quit.
    m_delegate->menuBarManager = m_services->menuBarManager();
    m_delegate->hotkeyManager = m_services->hotkeyManager();
    m_delegate->transcriptionController = m_services->transcriptionController();
    m_delegate->meetingCoordinator = m_services->meetings()->coordinator();
    m_delegate->meetingFeature = m_services->meetings();
    m_delegate->scratchpad = m_services->scratchpad();
    m_delegate->modelStore = m_services->modelStore();
    // Launch task 2: meeting detection only once onboarding is complete.
    if (hasCompletedOnboarding())
        m_services->meetings()->start();
}

bool QuillhavenApp::eventFilter(QObject *watched, QEvent *event)
{
    // A close turned down here must not reach the window, whose own handler would accept it.
    if (event->type() == QEvent::Close && watched == m_window && !m_quitting && m_window->showsOnboarding())
        return !onboardingWindowClosing(static_cast<QCloseEvent *>(event));
    return QObject::eventFilter(watched, event);
}

bool QuillhavenApp::trayAvailable() const
{
    return m_trayAvailable ? m_trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

bool QuillhavenApp::onboardingWindowClosing(QCloseEvent *event)
{
    // Until onboarding is complete the widget stays away, so the window is the only sign that
    // the application runs. Without a tray to show its icon, closing would leave an invisible
    // process: the window goes to the taskbar instead, from where it (or the next launch)
    // brings onboarding back.
    if (!trayAvailable()) {
        event->ignore();
        m_window->showMinimized();
        qCInfo(lcMainWindow).noquote() << "Onboarding window minimised: no tray to reopen it from";
        return false;
    }
    // Closed: the practice ends with the window, so the widget no longer shows it. The tray's
    // icon, its "Open Quillhaven" and the next launch bring onboarding back at the saved step.
    if (m_services->floatingWidget()
        && m_services->floatingWidget()->onboardingPresence() == widget::WidgetOnboardingPresence::practice)
        m_services->floatingWidget()->setOnboardingPresence(widget::WidgetOnboardingPresence::hidden);
    qCInfo(lcMainWindow).noquote() << "Onboarding window closed; the tray icon stays";
    return true;
}

void QuillhavenApp::createTray()
{
    m_tray = new QSystemTrayIcon(this);
    m_tray->setContextMenu(m_system->trayMenu()->menu());
    connect(m_tray, &QSystemTrayIcon::activated, this, [](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger)
            MainWindowPresenter::shared().show();
    });
    m_trayLabel = new TrayIconLabel(m_services->dictation(), m_services->meetings()->coordinator(),
                                    m_services->meetings()->nextMeeting(), m_tray, SystemClock::boot(), this);
    m_tray->show();
}

} // namespace qh

#include "moc_QuillhavenApp.cpp"
