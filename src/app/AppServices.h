#pragma once

#include "app/ShellServices.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

namespace qh {

class AppDefaults;
class Clock;
class DictationActivity;
class FrontmostApplicationSource;
class InteractiveTourController;
class MenuBarManager;
class PausedApps;

// The platform sources the service root hands to services.
struct AppPlatform {
    // The frontmost application for paused applications; none until the X11 source is wired.
    FrontmostApplicationSource *frontmost = nullptr;
    Clock *clock = nullptr; // defaults to the monotonic system clock
};

// The composition root: builds every long-lived service once, in a fixed order, connects them
// and starts the once-per-launch work; then keeps them for the life of the process. Services of
// areas that have not landed yet are stand-ins behind the shell's interfaces (StandInServices.h).
// Main thread.
class AppServices : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppServices)
public:
    AppServices(AppDefaults &defaults, bool forceInteractiveTour, AppPlatform platform = {}, QObject *parent = nullptr);
    ~AppServices() override;

    // Fields in the order they are kept.
    ModelStoreService *modelStore = nullptr;
    DictationControllerService *transcriptionController = nullptr;
    HotkeyService *hotkeyManager = nullptr;
    PausedApps *pausedApps = nullptr;
    DictationActivity *dictation = nullptr; // owned by the floating widget (a stand-in for now)
    MenuBarManager *menuBarManager = nullptr;
    InteractiveTourController *interactiveTourController = nullptr;
    MeetingFeatureService *meetings = nullptr;
    ScratchpadService *scratchpad = nullptr;

    // The cached launch-at-login state the settings pane shows before it asks again.
    std::optional<bool> cachedLaunchAtLogin() const { return m_launchAtLogin; }
    // The order in which the construction steps ran, for diagnostics and tests.
    const QStringList &constructionLog() const { return m_log; }

private:
    void step(const QString &name) { m_log.append(name); }

    QStringList m_log;
    std::optional<bool> m_launchAtLogin;
};

} // namespace qh
