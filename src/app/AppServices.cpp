#include "app/AppServices.h"

#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "app/AudioWiring.h"
#include "app/HotkeyWiring.h"
#include "app/LaunchPreferences.h"
#include "app/StandInServices.h"
#include "app/X11FrontmostApplication.h"
#include "app/shared/AppLogging.h"
#include "app/shared/AppTips.h"
#include "app/shared/DictationActivity.h"
#include "app/shared/DictationSoundService.h"
#include "app/shared/InputPermissions.h"
#include "app/shared/InteractiveTourController.h"
#include "app/shared/LaunchAtLogin.h"
#include "app/shared/LaunchMaintenance.h"
#include "app/shared/MenuBarManager.h"
#include "app/shared/PausedApps.h"
#include "app/shared/SupportedLanguage.h"
#include "audio/AudioInputManager.h"
#include "audio/RecordingController.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "platform/canberra/CanberraSoundPlayer.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/LogindClient.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseOutputMuter.h"
#include "platform/secret/LibsecretTokenStore.h"
#include "platform/secret/SecretTokenProvider.h"
#include "platform/x11probe/X11Extensions.h"

#include <QCoreApplication>
#include <QTimer>

namespace qh {

namespace {

// The hotkey manager as the shell sees it (the quit sequence and the dictation activity).
class HotkeyServiceAdapter final : public HotkeyService {
    Q_OBJECT
public:
    HotkeyServiceAdapter(HotkeyWiring *hotkeys, QObject *parent) : HotkeyService(parent), m_hotkeys(hotkeys)
    {
        connect(hotkeys, &HotkeyWiring::dictationKeyPressedChanged, this, &HotkeyGesturePublisher::gestureStatePublished);
    }
    bool isDictationKeyPressed() const override { return m_hotkeys && m_hotkeys->isDictationKeyPressed(); }
    void releaseFnForTermination() override
    {
        if (m_hotkeys)
            m_hotkeys->releaseFnForTermination();
    }

private:
    QPointer<HotkeyWiring> m_hotkeys;
};

const QString kSoundServerClientName = QStringLiteral("Quillhaven");

} // namespace

AppServices::AppServices(AppDefaults &defaults, bool forceInteractiveTour, AppPlatform platform, QObject *parent)
    : QObject(parent)
{
    Clock &clock = platform.clock ? *platform.clock : static_cast<Clock &>(SystemClock::monotonic());
    const QString domain = defaults.domain();
    const bool testHost = AppEnvironment::isTestRunnerHost();
    const QString appFolder = AppDirectories::applicationSupport();

    m_logind = platform.logind ? platform.logind : new platform::LogindClient(QDBusConnection::systemBus(), this);

    // 1. Toast centre: part of the main window's area (stand-in: none yet).
    step(QStringLiteral("toasts"));

    // 2. Undo of a system-audio change left by an earlier run, off the main thread; not awaited.
    //    The sound server connection made here serves every audio service.
    if (auto connection = PulseConnection::create(kSoundServerClientName); connection.ok()) {
        m_pulse = *connection;
    } else {
        qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("sound_server_unavailable"))
                                          .add(QStringLiteral("detail"), connection.error().detail);
    }
    std::shared_ptr<SystemOutputMuting> output = m_pulse ? std::shared_ptr<SystemOutputMuting>(std::make_shared<PulseOutputMuter>(m_pulse))
                                                         : std::make_shared<NoOutputControl>();
    m_audioMute = std::make_unique<SystemAudioMuteService>(std::move(output), SystemAudioMuteService::storedSettingCheck(defaults, domain),
                                                           SystemAudioMuteService::journalPath(appFolder));
    (void)m_audioMute->undoLeftoverChange();
    step(QStringLiteral("audioMuteUndo"));

    // 3.-5. Model downloader, download journal and model store (stand-in).
    modelStore = new standin::ModelStore(this);
    step(QStringLiteral("modelStore"));

    // 6. Input snapshot provider and audio input manager.
    AudioInputManager::MonitorFactory monitors;
    if (m_pulse) {
        m_inputSnapshots = std::make_unique<PulseInputSnapshotProvider>(m_pulse);
        monitors = [pulse = m_pulse](AudioInputHardwareMonitoring::ChangeHandler handler) -> std::unique_ptr<AudioInputHardwareMonitoring> {
            return std::make_unique<PulseInputHardwareMonitor>(pulse, std::move(handler));
        };
    } else {
        m_inputSnapshots = std::make_unique<NoInputHardware>();
    }
    audioInputManager = new AudioInputManager(defaults, domain, *m_inputSnapshots, monitors, this);
    step(QStringLiteral("audioInput"));

    // 7. Recording controller: it creates no recording file before the one launch cleanup of
    //    kept recordings has finished, and stops a recording when the machine goes to sleep.
    m_cleanupGate = std::make_unique<ShellLaunchCleanupGate>();
    std::unique_ptr<AudioRecorder> recorder = m_pulse ? std::unique_ptr<AudioRecorder>(std::make_unique<PulseAudioRecorder>(m_pulse))
                                                      : std::make_unique<NoAudioRecorder>();
    recordingController = new RecordingController(std::move(recorder), AppDirectories::recordings(), m_audioMute.get(),
                                                  m_cleanupGate.get(), this);
    connect(m_logind, &platform::LogindClient::prepareForSleep, recordingController, [controller = recordingController](bool start) {
        if (start)
            (void)controller->handleSystemWillSleep();
    });
    m_lid = std::make_unique<LogindLidState>(m_logind);
    step(QStringLiteral("recordingController"));

    // 8. Enhancement. W1: the access token comes from the desktop's secret store, never from
    //    the settings, and is never logged.
    m_accessTokens = new SecretTokenProvider(std::make_unique<LibsecretTokenStore>(), this);
    m_trace = std::make_unique<NullPipelineTrace>();
    EnhancementService::Options enhancementOptions;
    enhancementOptions.defaultsDomainName = domain;
    enhancementOptions.preferredLanguages = LaunchPreferences::preferredLanguages();
    enhancementOptions.supportedLanguageCodes = &SupportedLanguage::supportedCodes;
    enhancementService = new EnhancementService(defaults, clock, *m_trace, enhancementOptions, this);
    enhancementService->setAuthorization(m_accessTokens);
    step(QStringLiteral("enhancementService"));

    // 9.-11. Dictionary, history and writing-context preferences: other areas.
    step(QStringLiteral("stores"));

    // 12. Paused applications, over the active window of the X server.
    if (platform.frontmost) {
        m_frontmost = platform.frontmost;
    } else {
        auto *x11 = new X11FrontmostApplication(QString(), this);
        if (!testHost)
            x11->startObserving();
        m_frontmost = x11;
    }
    pausedApps = new PausedApps(defaults, m_frontmost, !testHost, this);
    step(QStringLiteral("pausedApps"));

    // 13.-15. Recording journal, transcription and the dictation controller (stand-in). W2 (the
    //    controller's sleep step) comes with the real controller; until then a recording is
    //    stopped and system audio restored when the machine goes to sleep.
    transcriptionController = new standin::DictationController(this);
    step(QStringLiteral("transcriptionController"));

    // 16. Recovery centre: its launch scan waits for the one launch cleanup of kept recordings.
    CleanupGate::shared().start(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
    step(QStringLiteral("recoveryCenter"));

    // 17. Resuming interrupted model downloads: the model store's task (stand-in: nothing).
    // The dictation cues, for the hotkey manager's lock cue and the dictation controller.
    m_sounds = std::make_unique<DictationSoundService>(defaults, domain,
                                                       platform.soundPlayer ? platform.soundPlayer : std::make_shared<CanberraSoundPlayer>());

    // 18. Hotkeys over the X server's listeners, with the paused applications (W10).
    m_hotkeys = new HotkeyWiring(defaults, clock, !testHost, pausedApps, m_frontmost, this);
    m_hotkeys->setPlaySystemSound([sounds = m_sounds.get()](const QString &) { sounds->playLockCue(); });
    hotkeyManager = new HotkeyServiceAdapter(m_hotkeys, this);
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

    // What input needs of the system, asked each time a snapshot is taken.
    InputPermissions::setChecks({
        [] { return platform::accessibilityEnabled().value_or(false); },
        [] { return probeX11Extensions().xtest; },
        [] { return probeX11Extensions().xinput2; },
        [] { return PulseConnection::create(kSoundServerClientName).ok(); },
    });

    // 39. Read whether the application starts at login, for the settings pane's first showing.
    QTimer::singleShot(0, this, [this] {
        m_launchAtLogin = LaunchAtLogin(QCoreApplication::applicationFilePath()).isEnabled();
    });
    step(QStringLiteral("launchAtLogin"));
}

AppServices::~AppServices()
{
    // The services go before the sources they hold by reference: the hotkey manager before its
    // listeners (inside the wiring), the audio services before the sound server connection, the
    // mute service and the cleanup gate, the enhancement service before its token provider.
    delete m_hotkeys;
    m_hotkeys = nullptr;
    hotkeyManager = nullptr;
    delete recordingController;
    recordingController = nullptr;
    delete audioInputManager;
    audioInputManager = nullptr;
    delete enhancementService;
    enhancementService = nullptr;
    m_sounds.reset();
    m_lid.reset();
    m_cleanupGate.reset();
    m_inputSnapshots.reset();
    m_audioMute.reset();
    m_pulse.reset();
}

} // namespace qh

#include "AppServices.moc"
