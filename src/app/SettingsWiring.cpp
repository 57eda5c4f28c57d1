#include "app/SettingsWiring.h"

#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "input/HotkeyManager.h"
#include "audio/AudioInputManager.h"

#include <QDeadlineTimer>
#include <algorithm>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSet>
#include "app/ScratchpadWiring.h"
#include "shell/InteractiveTourController.h"
#include "shell/LaunchAtLogin.h"
#include "shell/PausedApps.h"
#include "core/AppDefaults.h"
#include "core/PerformanceSignposts.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "dictation/recovery/PipelineTrace.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/wayland/DisplaySession.h"
#include "platform/wayland/SwayWindows.h"
#include "platform/wayland/WaylandToplevels.h"
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/ProcProcessInspector.h"
#include "platform/x11/X11NamedShortcuts.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "system/updates/UpdaterService.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "ui/main/settings/SettingsPermissions.h"


namespace qh {

namespace {

// The Wayland-native applications with a window, which XWayland's window list cannot show: under
// sway its tree (every window with its process and app id); elsewhere the compositor's toplevels
// where it lists them and the applications with a window on the accessibility bus, walked within
// a second at most, a quarter of it for one application. A process already listed is left out.
QList<RunningWindow> waylandNativeWindows(const QList<RunningWindow> &listed,
                                          std::unique_ptr<wayland::WaylandToplevels> &toplevels)
{
    QSet<qint64> processes;
    QSet<QString> ids;
    for (const RunningWindow &window : listed) {
        if (window.pid)
            processes.insert(*window.pid);
        ids.insert(window.applicationId);
    }
    QList<RunningWindow> found;
    const auto add = [&](const QString &id, qint32 pid, const QString &program) {
        if (id.isEmpty() || (pid > 0 && processes.contains(pid)) || (pid <= 0 && ids.contains(id)))
            return;
        found.append({id, pid > 0 ? std::optional<qint64>(pid) : std::nullopt, program});
    };
    const QProcessEnvironment session = QProcessEnvironment::systemEnvironment();
    if (const std::optional<QString> sway = wayland::SwayWindows::socketPath(session)) {
        for (const wayland::SwayFocusedWindow &window : wayland::SwayWindows(*sway).windows(500))
            add(window.appId.value_or(QString()), window.pid, ProcProcessInspector::program(window.pid).value_or(QString()));
        return found;
    }
    if (!toplevels)
        toplevels = std::make_unique<wayland::WaylandToplevels>();
    if (toplevels->isAvailable()) {
        for (const QString &id : toplevels->applicationIds())
            add(id, 0, {});
    }
    const QDeadlineTimer deadline(1000);
    const auto nextTimeout = [&deadline]() -> std::optional<double> {
        const qint64 left = deadline.remainingTime();
        return left > 0 ? std::optional(std::min(0.25, double(left) / 1000.0)) : std::nullopt;
    };
    for (const AtspiAXClient::ActiveApplication &application : AtspiAXClient::applicationsWithWindows(nextTimeout)) {
        const QString program = ProcProcessInspector::program(application.pid).value_or(QString());
        add(application.name.isEmpty() ? program : application.name, application.pid, program);
    }
    return found;
}

} // namespace

SettingsWiring::SettingsWiring(AppServices &services, updates::UpdaterService *updater, std::function<void()> restart,
                               QObject *parent)
    : QObject(parent)
    , m_reveal(std::make_unique<DBusFileManagerReveal>())
    , m_windows(ActiveWindow::on(services.x11Connection()))
{
    SettingsPaneServices &s = m_panes;
    s.defaults = &AppDefaults::shared();
    s.menuBar = services.menuBarManager();
    s.dictation = services.dictation();
    s.hotkeys = services.hotkeys() ? services.hotkeys()->manager() : nullptr;
    if (QPointer<HotkeyWiring> keys = services.hotkeys())
        s.keyLayer = [keys] { return keys ? keys->keyLayerStatus() : DictationKeyLayerStatus{}; };
    if (services.hotkeys() && services.hotkeys()->globalShortcuts()) {
        m_shortcuts = std::make_unique<X11NamedShortcuts>(*services.hotkeys()->globalShortcuts());
        s.shortcuts = m_shortcuts.get();
        connect(m_shortcuts.get(), &NamedShortcuts::changed, services.hotkeys()->manager(),
                &HotkeyManager::recordedShortcutChanged);
    }
    s.audio = services.audioInputManager();
    s.enhancement = services.enhancementService();
    s.pausedApps = services.pausedApps();
    s.widget = services.floatingWidget();
    s.updater = updater;
    s.history = services.historyStore();
    s.dictionary = services.dictionaryStore();
    s.recovery = services.recoveryCenter();
    s.writingContext = services.writingContextPreferences();
    // The screen text comes from X11 window pictures: a Wayland app's window gives none.
    s.screenTextX11AppsOnly = wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland;
    s.meetings = services.meetings();
    s.scratchpad = services.scratchpad();
    if (ScratchpadWiring *scratchpad = services.scratchpadWiring(); scratchpad && scratchpad->feature())
        s.scratchpadPreferences = &scratchpad->feature()->preferences();
    s.tokens = services.accessTokens();
    s.certificates = services.certificateTrust();
    s.aiModels = services.aiModels();
    s.localAi = services.localAi();
    s.aiServer = services.aiServer();
    s.aiServerKeys = services.aiServerKeys();
    s.aiServerProbe = services.aiServerProbe();
    s.reveal = m_reveal.get();
    s.dataFolder = AppDirectories::applicationSupport();
    s.tracingEnabled = PipelineTraceConfiguration::shared().mode != PipelineTraceMode::Off;
    // The panes' waits that the user sees (the mouse button's no-button hint, the Fn card's
    // restart offer) count a sleep in between.
    s.clock = &services.bootClock();
    s.requestAccessibility = [] {
        platform::SessionAccessibilityAccess access(QDBusConnection::sessionBus(),
                                                    [] { return InputPermissions::openAccessibilitySettings(); });
        return requestAccessibilityAccess(access);
    };
    s.openMicrophoneSettings = [] { return InputPermissions::openMicrophoneSettings(); };
    m_permissions = std::make_unique<SettingsPermissions>([] {
        return PerformanceSignposts::interval("Settings permissions", [] { return InputPermissions::currentSnapshot(); });
    }, InputPermissions::lastSnapshot());
    s.permissions = m_permissions.get();
    // The sound server is the microphone's permission here: its going and coming back is a new
    // device list, and the settings show it at once.
    if (AudioInputManager *audio = services.audioInputManager())
        connect(audio, &AudioInputManager::availableDevicesChanged, m_permissions.get(), &SettingsPermissions::refresh);
    s.restart = std::move(restart);
    const QString executable = LaunchAtLogin::runningExecutable();
    s.readLaunchAtLogin = [executable] { return LaunchAtLogin(executable).isEnabled(); };
    s.setLaunchAtLogin = [executable](bool enabled) { return LaunchAtLogin(executable).setEnabled(enabled); };
    QPointer<InteractiveTourController> tours(services.interactiveTourController());
    s.replayTour = [tours] {
        if (tours)
            tours->setPendingStart(TourKind::App);
    };
    std::weak_ptr<ActiveWindow> windows = m_windows;
    const bool wayland = wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland;
    s.applications.windows = [windows, wayland, toplevels = std::make_shared<std::unique_ptr<wayland::WaylandToplevels>>()] {
        QList<RunningWindow> list;
        if (const auto active = windows.lock()) {
            for (const ActiveWindow::Info &info : active->clientWindows())
                list.append({info.applicationId, info.pid ? std::optional<qint64>(*info.pid) : std::nullopt, {}});
        }
        // XWayland's list has no Wayland-native window: those too, but once per process.
        if (wayland)
            list += waylandNativeWindows(list, *toplevels);
        return list;
    };
    s.applications.ownApplicationId = PausedApps::ownApplicationId();
    // The launch reads the login item on the event loop's first turn, after this wiring is
    // built: the pane opened later starts from that read unless something newer is known.
    const auto takeLaunchRead = [](std::optional<bool> enabled) {
        if (enabled && !AppUpdatesSettingsPane::lastKnownLaunchAtLogin())
            AppUpdatesSettingsPane::setLastKnownLaunchAtLogin(enabled);
    };
    takeLaunchRead(services.cachedLaunchAtLogin());
    connect(&services, &AppServices::launchAtLoginRead, this, takeLaunchRead);
}

SettingsWiring::~SettingsWiring() = default;

} // namespace qh

#include "moc_SettingsWiring.cpp"
