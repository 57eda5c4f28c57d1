#include "app/AppServices.h"

#include "app/StandInServices.h"
#include "app/shared/AppTips.h"
#include "app/shared/DictationActivity.h"
#include "app/shared/InteractiveTourController.h"
#include "app/shared/LaunchAtLogin.h"
#include "app/shared/LaunchMaintenance.h"
#include "app/shared/MenuBarManager.h"
#include "app/shared/PausedApps.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QTimer>

namespace qh {

AppServices::AppServices(AppDefaults &defaults, bool forceInteractiveTour, AppPlatform platform, QObject *parent)
    : QObject(parent)
{
    Clock &clock = platform.clock ? *platform.clock : static_cast<Clock &>(SystemClock::monotonic());
    const QString domain = defaults.domain();
    const bool testHost = AppEnvironment::isTestRunnerHost();

    // 1. Toast centre: part of the main window's area (stand-in: none yet).
    step(QStringLiteral("toasts"));
    // 2. Undo of a system-audio change left by an earlier run: the audio area's mute service
    //    starts it; nothing to do until it is wired here.
    step(QStringLiteral("audioMuteUndo"));
    // 3.-5. Model downloader, download journal and model store (stand-in).
    modelStore = new standin::ModelStore(this);
    step(QStringLiteral("modelStore"));
    // 6.-7. Input snapshot provider, audio input manager and recording controller: the audio
    //    area's services, wired here when it lands.
    step(QStringLiteral("audioInput"));
    // 8.-11. Enhancement (its access token comes from the keyring, never from settings),
    //    dictionary, history and writing-context preferences: other areas.
    step(QStringLiteral("stores"));
    // 12. Paused applications.
    pausedApps = new PausedApps(defaults, platform.frontmost, !testHost, this);
    step(QStringLiteral("pausedApps"));
    // 13.-15. Recording journal, transcription and the dictation controller (stand-in).
    transcriptionController = new standin::DictationController(this);
    step(QStringLiteral("transcriptionController"));
    // 16. Recovery centre: its launch scan waits for the one launch cleanup of kept recordings.
    CleanupGate::shared().start(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
    step(QStringLiteral("recoveryCenter"));
    // 17. Resuming interrupted model downloads: the model store's task (stand-in: nothing).
    // 18. Hotkeys (stand-in).
    hotkeyManager = new standin::Hotkeys(this);
    step(QStringLiteral("hotkeyManager"));
    // 19.-20. The floating widget creates and binds the one dictation activity.
    dictation = new DictationActivity(SystemClock::boot(), this);
    dictation->bind(transcriptionController, hotkeyManager);
    step(QStringLiteral("floatingWidget"));
    // 21. Menu-bar manager over the shared presenter.
    menuBarManager = new MenuBarManager(defaults, domain, clock, nullptr, this);
    step(QStringLiteral("menuBarManager"));
    // 22.-27. Main-window operations, meetings feature and its wirings (stand-in feature).
    meetings = new standin::MeetingFeature(this);
    step(QStringLiteral("meetings"));
    // 28. Update service: another area.
    // 29. Tour controller; its end handler marks the app tour finished for the tips (W17).
    interactiveTourController = new InteractiveTourController(
        defaults, domain,
        forceInteractiveTour ? InteractiveTourController::LaunchMode::ForceOnEveryLaunch
                             : InteractiveTourController::LaunchMode::Standard,
        // The onboarding area supplies the standard step lists; until then no tour starts.
        [](TourKind) { return QList<TourStep>(); }, this);
    interactiveTourController->onEnd = [](TourKind kind, InteractiveTourController::EndReason) {
        if (kind == TourKind::App && AppTips::isConfigured())
            AppTips::setHasFinishedTour(true);
    };
    step(QStringLiteral("interactiveTourController"));
    // 30.-31. Announcements: another area.
    // 33.-38. Scratchpad feature (stand-in).
    scratchpad = new standin::Scratchpad(this);
    step(QStringLiteral("scratchpad"));
    // 39. Read whether the application starts at login, for the settings pane's first showing.
    QTimer::singleShot(0, this, [this] {
        m_launchAtLogin = LaunchAtLogin(QCoreApplication::applicationFilePath()).isEnabled();
    });
    step(QStringLiteral("launchAtLogin"));
}

AppServices::~AppServices() = default;

} // namespace qh
