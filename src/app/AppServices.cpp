#include "app/AppServices.h"

#include "ai/AiAvailability.h"
#include "ai/AiLocalModels.h"
#include "ai/AiCertificateTrust.h"
#include "ai/AiNetworkSession.h"
#include "ai/AiServerKeys.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceBackend.h"
#include "ai/AiServiceSupervisor.h"
#include "meetings/feature/MeetingFeature.h"
#include "speech/models/MeetingModelStore.h"
#include "ai/EnhancementService.h"
#include "ai/adapters/AiModelStoreInstaller.h"
#include "app/ScratchpadWiring.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"
#include "ai/PipelineTraceSink.h"
#include "app/AudioWiring.h"
#include "app/DictationSurroundings.h"
#include "app/DictationWiring.h"
#include "ui/onboarding/announcements/DictationAnnouncements.h"
#include "app/HotkeyWiring.h"
#include "system/settings/LaunchPreferences.h"
#include "app/MeetingsWiring.h"
#include "platform/x11/X11GlobalShortcuts.h"
#include "platform/x11/X11FrontmostApplication.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "shell/AppLogging.h"
#include "shell/AppTips.h"
#include "shell/DictationActivity.h"
#include "audio/DictationSoundService.h"
#include "input/InputPermissions.h"
#include "shell/InteractiveTourController.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/onboarding/tour/TourSteps.h"
#include "shell/LaunchAtLogin.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "shell/PausedApps.h"
#include "speech/SupportedLanguage.h"
#include "audio/AudioInputManager.h"
#include "audio/RecordingController.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "dictation/adapters/HotkeyServiceAdapter.h"
#include "dictation/adapters/LiveAdapters.h"
#include "dictation/adapters/ShellAdapters.h"
#include "dictation/adapters/ShellModelStore.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/PipelineTraceEnhancement.h"
#include "dictation/recovery/RecoveryServices.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadShortcut.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11LatinLetters.h"
#include "platform/wayland/CompositorDesktop.h"
#include "platform/x11/X11WidgetPlatform.h"
#include "platform/x11/X11WindowStates.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/views/FloatingWidgetRoot.h"
#include "speech/models/LocalModelStore.h"
#include "platform/portal/PortalAppearanceSource.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHLetterKeys.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "platform/wayland/DisplaySession.h"
#include "ui/design/QHDesignEnvironment.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include <QJsonObject>
#include <QProcessEnvironment>
#include "insertion/context/ApplicationAliases.h"
#include "insertion/context/WritingContextPreferences.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/UserClipboard.h"
#include <QDBusConnection>
#include <QGuiApplication>
#include <QScreen>
#include "platform/canberra/CanberraSoundPlayer.h"
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/LogindClient.h"
#include "platform/dbus/LogindRecordingSleep.h"
#include "platform/dbus/ScreenSaverWatch.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseOutputMuter.h"
#include "platform/secret/LibsecretTokenStore.h"
#include "platform/secret/SecretServiceWatch.h"
#include "ai/SecretTokenProvider.h"
#include "ai/adapters/OpenAiServerProbe.h"
#include "platform/x11probe/X11Extensions.h"

#include <QCoreApplication>
#include <QTimer>

namespace qh {

namespace {

// The system output on the sound server, or one that cannot be changed without a server.
std::shared_ptr<SystemOutputMuting> outputControl(const std::shared_ptr<PulseConnection> &pulse)
{
    if (pulse)
        return std::make_shared<PulseOutputMuter>(pulse);
    return std::make_shared<NoOutputControl>();
}

} // namespace

// What every construction step reads: the caller's settings and platform, and what is derived
// from them once.
struct AppServices::Launch {
    AppDefaults &defaults;
    AppPlatform platform;
    Clock &clock;
    // Counts the time asleep too: every time the user sees (the notices' and toasts'
    // countdowns, the meetings' and the scratchpad's delays and expiries) and the deadlines that
    // span a sleep (instant dictation, recovery). `clock` stops while the machine sleeps.
    Clock &bootClock;
    QString domain;
    bool testHost = false;
    QString appFolder;
    bool forceInteractiveTour = false;
};

AppServices::AppServices(AppDefaults &defaults, bool forceInteractiveTour, AppPlatform platform, QObject *parent)
    : QObject(parent)
{
    // Dictation and the input checks ask for the session's assistive technologies at every use:
    // from here on the launcher's change signals answer, not a call each time.
    platform::AccessibilityStatusWatch::session();
    Clock &clock = platform.clock ? *platform.clock : static_cast<Clock &>(SystemClock::monotonic());
    Clock &bootClock = platform.bootClock ? *platform.bootClock
                       : platform.clock   ? *platform.clock
                                          : static_cast<Clock &>(SystemClock::boot());
    const Launch launch{defaults,
                        std::move(platform),
                        clock,
                        bootClock,
                        defaults.domain(),
                        AppEnvironment::isTestRunnerHost(),
                        AppDirectories::applicationSupport(),
                        forceInteractiveTour};

    m_bootClock = &launch.bootClock;
    buildDesktopLook(launch);
    buildToasts(launch);
    buildSoundServerAndMute(launch);
    buildModelStore(launch);
    buildAudioInput(launch);
    buildRecordingController(launch);
    buildEnhancement(launch);
    buildPausedApps(launch);
    buildDictationController(launch);
    buildHotkeys(launch);
    buildFloatingWidget(launch);
    buildMenuBar(launch);
    buildMeetings(launch);
    buildTour(launch);
    buildScratchpad(launch);
    buildStackedMessages();
    setInputChecks();
    readLaunchAtLogin();
    connectCrossFeatureRules();
}

void AppServices::buildDesktopLook(const Launch &launch)
{
    m_logind = launch.platform.logind ? launch.platform.logind : new platform::LogindClient(QDBusConnection::systemBus(), this);

    // The design kit's services (the application's main has built them; a composition made
    // without that main builds them here), then the desktop's look (colour scheme, contrast,
    // animations), read before the first window opens and followed afterwards.
    QHDesignEnvironment::install();
    m_appearanceSource = new PortalAppearanceSource(QDBusConnection::sessionBus(), this);
    m_appearanceSource->readNow(std::chrono::milliseconds(300));
    m_appearanceSource->start();
    SystemAppearance::shared().setSource(m_appearanceSource);
    // Menus outside the windows (the widget's, the microphone menu) and the open and save dialogs
    // read the user's look as they open.
    AppAppearances::setPanelChoice([chosen = QPointer<AppDefaults>(&launch.defaults)] {
        return chosen ? AppAppearances::load(*chosen) : AppAppearance::system;
    });
    // The pointing-hand setting for every window no root hands it to: those menus, the floating
    // widget and any window of its own. The main window, the scratchpad and the meetings'
    // windows set it on their roots as well.
    new QHPointerPreference(launch.defaults, nullptr, this);
}

void AppServices::buildToasts(const Launch &launch)
{
    // Toast centre, shown by the main window.
    m_toasts = new ToastCenter(launch.bootClock, this);
    step(QStringLiteral("toasts"));
}

void AppServices::buildSoundServerAndMute(const Launch &launch)
{
    // Undo of a system-audio change left by an earlier run, off the main thread; not awaited.
    // The sound server connection made here serves every audio service. It is made without a
    // server too: it finds one that comes later, or comes back after a restart.
    if (auto connection = PulseConnection::create(QStringLiteral("Quillhaven"), PulseConnection::IfNoServer::KeepTrying);
        connection.ok()) {
        m_pulse = *connection;
    } else {
        qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("sound_server_unavailable"))
                                          .add(QStringLiteral("detail"), connection.error().detail);
    }
    // The X server connection made here serves the main thread's X11 components (none on a
    // Wayland session without XWayland).
    m_x11 = x11::X11Connection::open();
    // Panels and cards are never buttons in the taskbar, however often they are shown again.
    if (m_x11) {
        x11::keepToolWindowsOffTaskbar();
        // The list and page letter commands ("e", "j", "k") on their Latin keys under a layout
        // without Latin letters. Key codes are the server's, the same on Qt's connection.
        letterkeys::setLatinLetterLookup([x11 = std::weak_ptr<x11::X11Connection>(m_x11)](quint32 code) -> char16_t {
            const auto connection = x11.lock();
            return connection ? x11::latinLetterOfKey(connection->display(), code) : 0;
        });
    }
    m_audioMute = std::make_unique<SystemAudioMuteService>(outputControl(m_pulse),
                                                           SystemAudioMuteService::storedSettingCheck(launch.defaults, launch.domain),
                                                           SystemAudioMuteService::journalPath(launch.appFolder));
    (void)m_audioMute->undoLeftoverChange();
    step(QStringLiteral("audioMuteUndo"));
}

void AppServices::buildModelStore(const Launch &launch)
{
    // Model downloader, download journal ("Downloads") and model store.
    DictationWiring::Dependencies deps;
    deps.defaults = &launch.defaults;
    deps.clock = &launch.clock;
    deps.bootClock = &launch.bootClock;
    deps.dataFolder = launch.appFolder;
    deps.step = [this](const QString &name) { step(name); };
    m_dictation = new DictationWiring(std::move(deps), this);
    m_modelStore = new dictation::ShellModelStore(m_dictation->modelStore(), m_dictation->aiInstaller(), this);
}

void AppServices::buildAudioInput(const Launch &launch)
{
    // Input snapshot provider and audio input manager.
    AudioInputManager::MonitorFactory monitors;
    if (m_pulse) {
        m_inputSnapshots = std::make_unique<PulseInputSnapshotProvider>(m_pulse);
        monitors = [pulse = m_pulse](AudioInputHardwareMonitoring::ChangeHandler handler) -> std::unique_ptr<AudioInputHardwareMonitoring> {
            return std::make_unique<PulseInputHardwareMonitor>(pulse, std::move(handler));
        };
    } else {
        m_inputSnapshots = std::make_unique<NoInputHardware>();
    }
    m_audioInputManager = new AudioInputManager(launch.defaults, launch.domain, *m_inputSnapshots, monitors, this);
    step(QStringLiteral("audioInput"));
}

namespace {

// Its own coroutine: the argument lives in the frame, not in a lambda that may go first.
QCoro::Task<void> keepRecordingForSleep(QPointer<RecordingController> controller)
{
    if (controller)
        co_await controller->handleSystemWillSleep();
}

} // namespace

void AppServices::buildRecordingController(const Launch &)
{
    // Recording controller: it creates no recording file before the one launch cleanup of
    // kept recordings has finished, and stops a recording when the machine goes to sleep.
    m_cleanupGate = std::make_unique<ShellLaunchCleanupGate>();
    m_recordingController = new RecordingController(makeAudioRecorder(), AppDirectories::recordings(), m_audioMute.get(),
                                                  m_cleanupGate.get(), this);
    // The sleep waits (logind's delay, a few seconds at most) until the recording is stopped
    // and kept: a closed lid does not wait for the block lock a finishing dictation holds.
    auto *sleep = new platform::LogindRecordingSleep(
        *m_logind,
        [controller = QPointer<RecordingController>(m_recordingController)] { return keepRecordingForSleep(controller); },
        m_recordingController);
    connect(m_recordingController, &RecordingController::isRecordingChanged, sleep, &platform::LogindRecordingSleep::setRecording);
    m_lid = std::make_unique<LogindLidState>(m_logind);
    step(QStringLiteral("recordingController"));
}

void AppServices::buildEnhancement(const Launch &launch)
{
    // Enhancement. The access token comes from the desktop's secret store, never from the
    // settings, and is never logged.
    m_accessTokens = new SecretTokenProvider(launch.platform.makeTokenStore ? launch.platform.makeTokenStore()
                                                                            : std::make_unique<LibsecretTokenStore>(),
                                             this);
    // The AI service's connections accept a certificate beyond the system's authorities only as
    // the user said: that server's own, or a CA file's (or SSL_CERT_FILE's).
    m_certificateTrust = new AiCertificateTrust(launch.defaults, this);
    // No cookies stored or sent and no cache: each request says so too.
    m_aiNetwork = new AiNetworkSession(this);
    m_aiNetwork->setCertificateTrust(m_certificateTrust);
    // The enhancement client's steps and timings go to the same pipeline trace as the
    // dictation's, so a traced run shows them and the timing export holds them.
    m_trace = std::make_unique<DictationPipelineTraceSink>();
    EnhancementService::Options enhancementOptions;
    enhancementOptions.defaultsDomainName = launch.domain;
    enhancementOptions.preferredLanguages = LaunchPreferences::preferredLanguages();
    enhancementOptions.supportedLanguageCodes = &SupportedLanguage::supportedCodes;
    // The boot clock, as the dictation's: a recording's start and the last answer are compared.
    m_enhancementService = new EnhancementService(launch.defaults, launch.bootClock, *m_trace, *m_aiNetwork, enhancementOptions, this);
    m_enhancementService->setAuthorization(m_accessTokens);
    // One answer to whether the AI service can be reached (no address, no Secret Service, no
    // token), read by every feature that sends text and every page that says what is sent.
    AiAvailability::Sources sources;
    sources.serviceUrl = m_enhancementService->resolvedProxyUrl();
    sources.certificates = m_certificateTrust;
    SecretTokenProvider *tokens = m_accessTokens;
    sources.secretServiceReachable = [tokens] { return tokens->isStoreAvailable(); };
    sources.hasToken = [tokens] { return SecretTokenProvider::hasTokenIn(tokens); };
    if (!sources.serviceUrl) {
        buildLocalAi(launch);
        sources.localService = m_localAi;
        sources.localModels = m_aiModels;
        sources.server = m_aiServer;
        sources.serverKeys = m_aiServerKeys;
    }
    auto *availability = new AiAvailability(std::move(sources), this);
    connect(m_accessTokens, &SecretTokenProvider::tokenChanged, availability, &AiAvailability::refresh);
    // A keyring started after the application: the token and the server's key are read then.
    auto *keyring = new SecretServiceWatch(this);
    connect(keyring, &SecretServiceWatch::appeared, m_accessTokens, &SecretTokenProvider::storeAppeared);
    if (m_aiServerKeys)
        connect(keyring, &SecretServiceWatch::appeared, m_aiServerKeys, &AiServerKeys::storeAppeared);
    connect(keyring, &SecretServiceWatch::appeared, availability, &AiAvailability::refresh);
    m_enhancementService->setAvailability(availability);
    step(QStringLiteral("enhancementService"));
}

void AppServices::buildLocalAi(const Launch &launch)
{
    // Without a service address, AI runs on this computer: the application's own service
    // (quillhaven-ai beside this binary) with the model chosen in the AI pane.
    // A model keeps the same headroom on the volume as the speech models do.
    const auto usableSpace = [](const QString &folder) -> std::optional<qint64> {
        const auto free = MeetingModelStore::volumeAvailableCapacity(folder);
        return free ? std::optional<qint64>(*free - MeetingModelStore::kHeadroomBytes) : std::nullopt;
    };
    m_aiModels = new AiLocalModels(m_dictation->aiInstaller().root(), launch.defaults, usableSpace, &m_dictation->aiInstaller(), this);
    // Or the user's own OpenAI-compatible server, through the same service.
    m_aiServer = new AiServerSettings(launch.defaults, this);
    AiServerKeys::StoreFactory keyStores = launch.platform.makeServerKeyStore;
    if (!keyStores)
        keyStores = [](const QString &account, const QString &label) -> std::unique_ptr<TokenStore> {
            return std::make_unique<LibsecretTokenStore>(account, label);
        };
    m_aiServerKeys = new AiServerKeys(*m_aiServer, std::move(keyStores), this);
    m_aiServerProbe = std::make_unique<OpenAiServerProbe>(m_certificateTrust);
    AiServiceSupervisor::Options local;
    local.program = launch.platform.aiServiceProgram.isEmpty()
        ? AiServiceSupervisor::locateProgram(QCoreApplication::applicationDirPath())
        : launch.platform.aiServiceProgram;
    local.backend = [models = QPointer(m_aiModels), server = QPointer(m_aiServer), key = QPointer(m_aiServerKeys),
                     certificates = QPointer(m_certificateTrust)] { return aiServiceBackend(models, server, key, certificates); };
    // A model left loaded before a sleep is let go at the wake once its idle time has passed.
    local.idleClock = &launch.bootClock;
    m_localAi = new AiServiceSupervisor(std::move(local), launch.clock, this);
    // A new model, or a changed server or key, is used from the next request on.
    connect(m_aiModels, &AiLocalModels::changed, m_localAi, &AiServiceSupervisor::stop);
    connect(m_aiServer, &AiServerSettings::changed, m_localAi, &AiServiceSupervisor::restart);
    connect(m_aiServerKeys, &AiServerKeys::keyChanged, m_localAi, &AiServiceSupervisor::restart);
    // The service's connections to the user's server take the trust it was started with; a
    // model on this computer has none to take.
    connect(m_certificateTrust, &AiCertificateTrust::trustChanged, m_localAi, [service = m_localAi, server = m_aiServer] {
        if (server->usesServer())
            service->restart();
    });
    m_enhancementService->setTarget(m_localAi);
}

void AppServices::buildPausedApps(const Launch &launch)
{
    // Paused applications, over the active window of the X server.
    if (!launch.testHost)
        m_compositorDesktop = wayland::CompositorDesktopWatch::forSession(QProcessEnvironment::systemEnvironment());
    if (launch.platform.frontmost) {
        m_frontmost = launch.platform.frontmost;
    } else {
        auto *x11 = new X11FrontmostApplication(m_x11, this);
        if (!launch.testHost)
            x11->startObserving();
        // X11 sees no switch between two Wayland-native windows; the compositor that tells them
        // has them told at once (a call scan, the pause's look), not at the next poll.
        if (m_compositorDesktop) {
            connect(m_compositorDesktop.get(), &wayland::CompositorDesktopWatch::desktopChanged, x11,
                    [x11](const QString &reason) {
                        if (reason == u"app activation")
                            x11->compositorActivated();
                    });
        }
        m_frontmost = x11;
    }
    m_pausedApps = new PausedApps(launch.defaults, m_frontmost, !launch.testHost, this);
    // Paused as "Never read text in" excludes: under every name of the application's desktop entry.
    m_pausedApps->setAliases([dirs = ApplicationAliases::standardApplicationDirs()](const QStringList &ids) {
        return ApplicationAliases::of(ids, dirs);
    });
    step(QStringLiteral("pausedApps"));
}

void AppServices::buildDictationController(const Launch &launch)
{
    // The stores, the dictation controller over the real services through their
    // adapters, the recovery centre; the model downloads an earlier run left unfinished resume.
    m_sounds = std::make_unique<DictationSoundService>(launch.defaults, launch.domain,
                                                       launch.platform.soundPlayer ? launch.platform.soundPlayer
                                                                                   : std::make_shared<CanberraSoundPlayer>());
    // The controller's cards and alerts follow the meetings and the menu bar, built after it.
    m_surroundings = std::make_unique<DictationSurroundings>();
    DictationWiring::ControllerDependencies deps;
    deps.surroundings = m_surroundings.get();
    deps.recordings = m_recordingController;
    deps.inputs = m_audioInputManager;
    deps.inputSnapshots = m_inputSnapshots.get();
    deps.mute = m_audioMute.get();
    deps.enhancement = m_enhancementService;
    deps.logind = m_logind;
    deps.sounds = m_sounds.get();
    deps.toasts = m_toasts;
    deps.pulse = m_pulse;
    deps.x11 = m_x11;
    deps.lid = m_lid.get();
    deps.screenTextTimeLimit = launch.platform.screenTextTimeLimit;
    // Our posted keys would land in a note window that holds the keyboard: copy instead.
    deps.noteHasKeyboard = [self = QPointer<AppServices>(this)] {
        return self && self->m_scratchpad && self->m_scratchpad->noteHasKeyboard();
    };
    m_dictation->buildController(std::move(deps));
    m_transcriptionController = m_dictation->publisher();
    // A Wayland client with the focus is no X11 window: the pause asks what the paste asks, and
    // looks again while an application is paused.
    auto *x11Frontmost = qobject_cast<X11FrontmostApplication *>(m_frontmost);
    if (FallbackWorkspace *workspace = m_dictation->workspace(); x11Frontmost && workspace && workspace->hasFallback()) {
        // The looks never wait on the accessibility bus: the walk runs on the workspace's thread.
        // A press asks for a walk begun at the press (a switch less than the looks' second ago
        // counts) and waits for it 250 ms at most: a walk takes milliseconds where every
        // application answers; where one does not, the press goes on with the last answer.
        x11Frontmost->setFallback(
            [dictation = QPointer<DictationWiring>(m_dictation)]() -> QStringList {
                FallbackWorkspace *workspace = dictation ? dictation->workspace() : nullptr;
                return workspace ? FallbackWorkspace::namesOf(workspace->frontmostApplicationKnown()) : QStringList{};
            },
            [paused = QPointer<PausedApps>(m_pausedApps)] { return paused && !paused->applicationIds().isEmpty(); },
            [dictation = QPointer<DictationWiring>(m_dictation)]() -> QStringList {
                FallbackWorkspace *workspace = dictation ? dictation->workspace() : nullptr;
                return workspace ? FallbackWorkspace::namesOf(
                                       workspace->frontmostApplicationFresh(std::chrono::milliseconds(250)))
                                 : QStringList{};
            });
        workspace->setLookedUpHandler([frontmost = QPointer<X11FrontmostApplication>(x11Frontmost)] {
            if (frontmost)
                frontmost->fallbackChanged();
        });
    }
}

void AppServices::buildHotkeys(const Launch &launch)
{
    // Hotkeys over the X server's listeners, with the paused applications. The Fn key's upkeep
    // follows this session's return (a user or VT switch) as well as a wake.
    auto *sessionActivation = new WakeNotice(this);
    connect(m_logind, &platform::LogindClient::sessionBecameActive, sessionActivation, &WakeNotice::didWake);
    m_hotkeys = new HotkeyWiring(launch.defaults, launch.clock, m_x11, !launch.testHost, m_pausedApps, m_frontmost,
                                 *m_dictation->hotkeyControl(), m_dictation->wake(), sessionActivation, this);
    m_hotkeys->setPlaySystemSound([sounds = m_sounds.get()](const QString &) { sounds->playLockCue(); });
    m_hotkeyManager = new dictation::HotkeyServiceAdapter(*m_hotkeys->manager(), m_hotkeys->fnCoordinator(), this);
    step(QStringLiteral("hotkeyManager"));
}

void AppServices::buildFloatingWidget(const Launch &launch)
{
    // The floating widget, which creates and binds the one dictation activity. It stays
    // away until onboarding is complete (a first run has no flag yet); the application object
    // tells it when onboarding completes. Its hidden hour, drag delays and its own cards' 6 s
    // run on the application's boot clock, as the toasts' and the notices' countdowns do; a wake
    // re-places and re-evaluates it.
    LocalTranscriptionController *controller = m_dictation->controller();
    widget::FloatingWidgetManager::Dependencies widgetDeps;
    widgetDeps.controller = m_transcriptionController;
    widgetDeps.hotkeys = m_hotkeyManager;
    widgetDeps.onboarding = launch.defaults.storedBool(QStringLiteral("Quillhaven.HasCompletedOnboarding"), launch.domain).value_or(false)
        ? widget::WidgetOnboardingPresence::completed
        : widget::WidgetOnboardingPresence::hidden;
    widgetDeps.defaults = &launch.defaults;
    widgetDeps.domain = launch.domain;
    widgetDeps.clock = &launch.bootClock;
    // A microphone chosen in the widget's menus, as the input manager's own choice.
    const auto chooseMicrophone = [inputs = QPointer<AudioInputManager>(m_audioInputManager)](const MicrophoneChoice &choice) {
        if (!inputs)
            return;
        if (choice.deviceID)
            inputs->selectDevice(*choice.deviceID);
        else
            inputs->useSystemDefault();
    };
    {
        const FloatingWidgetRootServices root{
            *widgetDeps.clock, *controller, *m_dictation->hotkeyControl(), *m_audioInputManager, *m_enhancementService,
            *m_recordingController, *m_hotkeys->manager(), chooseMicrophone,
            [announcements = m_dictation->announcements()] {
                if (announcements)
                    announcements->instantDictationTurnedOn();
            },
            // The scratchpad is built after the widget: reached when the button is pressed.
            [self = QPointer<AppServices>(this)](QRectF pill, WidgetEdge edge) {
                if (self && self->m_scratchpad)
                    self->m_scratchpad->toggleFromWidget(pill, edge);
            }};
        widgetDeps.makeRootView = [root](widget::FloatingWidgetState &state, DictationActivity &activity) {
            return makeFloatingWidgetRoot(state, activity, root);
        };
    }
    // The context menu: microphones, the history's newest transcript, the shared menu window.
    widgetDeps.audioInputs = m_audioInputManager;
    widgetDeps.selectMicrophone = chooseMicrophone;
    widgetDeps.canCopyLastTranscript = [history = m_dictation->historyStore()] {
        const auto &all = history->transcripts();
        return std::any_of(all.begin(), all.end(), [](const HistoryTranscript &t) { return !t.dismissed; });
    };
    widgetDeps.copyLastTranscript = [ctl = QPointer<LocalTranscriptionController>(controller)] {
        // The widget's menu closes and nothing shows the copy: a reader hears it.
        if (ctl && ctl->copyLastTranscript())
            QHAnnouncer::announceInApplication(QCoreApplication::translate("AppServices", "Copied to the clipboard"));
    };
    if (!launch.testHost)
        widgetDeps.platform = std::make_shared<x11::X11WidgetPlatform>(
            m_x11, [] { return SystemAppearance::shared().values().reduceMotion; }, m_compositorDesktop);
    m_floatingWidget = new widget::FloatingWidgetManager(std::move(widgetDeps), this);
    m_dictationActivity = m_floatingWidget->dictation();
    // Menus outside any window cast their shadow where the desktop composites, as the widget's
    // panel is translucent there.
    QHMenuWindow::shared().setDesktopComposites([widget = QPointer(m_floatingWidget)] {
        return widget && widget->platform().hasCompositor();
    });
    // In a Wayland session the menu's clear room covers its screen: a click in a Wayland-native
    // window there reaches no grab of ours.
    const bool waylandSession =
        wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland;
    QHMenuWindow::shared().setCoversScreen([waylandSession] { return waylandSession; });
    // The widget keeps its place once the machine, the screens or this session come back.
    connect(m_logind, &platform::LogindClient::prepareForSleep, m_floatingWidget, [widget = m_floatingWidget](bool start) {
        if (!start)
            widget->handleWake();
    });
    connect(m_logind, &platform::LogindClient::sessionBecameActive, m_floatingWidget,
            &widget::FloatingWidgetManager::handleWake);
    auto *screenSaver = new platform::ScreenSaverWatch(QDBusConnection::sessionBus(), m_floatingWidget);
    connect(screenSaver, &platform::ScreenSaverWatch::screensWoke, m_floatingWidget, &widget::FloatingWidgetManager::handleWake);
    m_floatingWidget->setFrontmostAppPaused(m_pausedApps->isFrontmostPaused());
    connect(m_pausedApps, &PausedApps::frontmostPausedChanged, m_floatingWidget,
            &widget::FloatingWidgetManager::setFrontmostAppPaused);
    step(QStringLiteral("floatingWidget"));
}

void AppServices::buildMenuBar(const Launch &launch)
{
    // Menu-bar manager over the shared presenter.
    m_menuBarManager = new MenuBarManager(launch.defaults, launch.domain, launch.clock, nullptr, this);
    step(QStringLiteral("menuBarManager"));
}

void AppServices::buildMeetings(const Launch &launch)
{
    // Main-window operations, meetings feature and its wirings.
    MeetingsWiring::Dependencies deps;
    deps.defaults = &launch.defaults;
    deps.clock = &launch.bootClock;
    deps.clipboard = m_dictation->userClipboard();
    deps.dataFolder = launch.appFolder;
    deps.pulse = m_pulse;
    deps.x11 = m_x11;
    deps.output = outputControl(m_pulse);
    deps.inputs = m_audioInputManager;
    deps.mute = m_audioMute.get();
    deps.logind = m_logind;
    deps.frontmost = m_frontmost;
    deps.dictation = m_dictationActivity;
    deps.selectedModel = [models = m_dictation->sharedModelStore()]() -> std::optional<std::pair<QString, bool>> {
        const auto store = models.lock();
        const auto item = store ? store->selectedModel() : std::nullopt;
        if (!item || !item->fileURL)
            return std::nullopt;
        return std::make_pair(*item->fileURL, item->languageMode == WhisperLanguageMode::English);
    };
    deps.languages = [enhancement = QPointer<EnhancementService>(m_enhancementService)] {
        QStringList codes = enhancement ? QStringList(enhancement->selectedLanguages().values()) : QStringList();
        codes.sort();
        return codes;
    };
    deps.dictionary = m_dictation->dictionaryStore();
    deps.spellChecker = m_dictation->spelling();
    deps.enhancement = m_enhancementService;
    deps.network = m_aiNetwork;
    deps.shortcuts = m_hotkeys->globalShortcuts();
    deps.externalKeys = m_hotkeys->externalKeys();
    deps.hotkeys = m_hotkeys->manager();
    deps.platformSources = !launch.testHost;
    deps.connectivity = launch.platform.meetingConnectivity;
    m_meetings = new MeetingsWiring(std::move(deps), this);
    m_meetingFeature = m_meetings->service();
    // The meeting packs' transfers lose their connection in a sleep as the speech models' do.
    connect(m_dictation->wake(), &WakeNotice::didWake, m_meetings, [feature = m_meetings->feature()] {
        if (MeetingModelStore *models = feature->models())
            models->retryAfterWake();
    });
    step(QStringLiteral("meetings"));
}

void AppServices::buildTour(const Launch &launch)
{
    // Tour controller; its end handler marks the app tour finished for the tips.
    m_interactiveTourController = new InteractiveTourController(
        launch.defaults, launch.domain,
        launch.forceInteractiveTour ? InteractiveTourController::LaunchMode::ForceOnEveryLaunch
                                    : InteractiveTourController::LaunchMode::Standard,
        [](TourKind kind) { return TourSteps::standardSteps(kind); },
        this);
    m_interactiveTourController->onEnd = [](TourKind kind, InteractiveTourController::EndReason) {
        if (kind == TourKind::App && AppTips::isConfigured())
            AppTips::setHasFinishedTour(true);
    };
    step(QStringLiteral("interactiveTourController"));
    // The main window's announcement of each launch, over the dictation's announcement log;
    // every window of the process asks this one, so a launch shows at most one.
    if (AnnouncementCenter *center = announcementCenter()) {
        m_mainWindowAnnouncements = new MainWindowAnnouncements(*center, [this, &defaults = launch.defaults] {
            return announcementContext(defaults, historyStore());
        }, this);
    }
    step(QStringLiteral("mainWindowAnnouncements"));
}

MainWindowAnnouncements::Context AppServices::announcementContext(AppDefaults &defaults, TranscriptHistoryStore *history)
{
    MainWindowAnnouncements::Context context;
    context.currentVersion = applicationShortVersion();
    const QDateTime completedAt = defaults.value(OnboardingFlow::completedAtKey).toDateTime();
    if (completedAt.isValid())
        context.onboardingCompletedAt = completedAt;
    if (history) {
        context.totalWords = history->overallMetrics().totalWordCount;
        context.lastDictationDay = history->lastActiveDay();
    }
    return context;
}

void AppServices::buildScratchpad(const Launch &launch)
{
    // Scratchpad feature: notes, AI transforms, its shortcut and dictation into notes.
    ScratchpadWiring::Dependencies deps;
    deps.dataDirectory = launch.appFolder;
    deps.defaults = &launch.defaults;
    deps.clock = &launch.bootClock;
    // The hot keys' clock: the X server's grabs and the desktop's bindings time their presses on it.
    deps.keyClock = &launch.clock;
    deps.shortcuts = m_hotkeys->globalShortcuts();
    deps.externalKeys = m_hotkeys->externalKeys();
    deps.hotkeys = m_hotkeys->manager();
    deps.controller = m_dictation->controller();
    deps.enhancement = m_enhancementService;
    deps.network = m_aiNetwork;
    deps.sendsToAi = !launch.testHost;
    deps.inputObserver = m_hotkeys->inputObserver();
    deps.x11 = m_x11;
    deps.spellChecker = m_dictation->spelling();
    // English, and each other language the user speaks whose dictionary is installed: a note in
    // Spanish is not underlined word by word.
    deps.spellingLanguages = [enhancement = QPointer<EnhancementService>(m_enhancementService),
                              checker = m_dictation->spelling(), found = std::make_shared<QHash<QString, bool>>()] {
        QStringList codes{QStringLiteral("en")};
        QStringList selected = enhancement ? QStringList(enhancement->selectedLanguages().values()) : QStringList();
        selected.sort();
        for (const QString &code : std::as_const(selected)) {
            if (code == codes.first() || !checker)
                continue;
            auto known = found->constFind(code);
            if (known == found->cend())
                known = found->insert(code, checker->findsDictionary(code));
            if (*known)
                codes.append(code);
        }
        return codes;
    };
    deps.dictionary = m_dictation->dictionaryStore();
    deps.clipboard = m_dictation->userClipboard();
    m_scratchpad = new ScratchpadWiring(std::move(deps), this);
    m_scratchpadService = m_scratchpad->service();
    step(QStringLiteral("scratchpad"));
}

StackedMessagePreviewWindow *AppServices::messagePreview() const
{
    return m_dictation ? m_dictation->messagePreview() : nullptr;
}

void AppServices::buildStackedMessages()
{
    m_dictation->buildStackedMessages(m_scratchpad->desktop());
    if (StackedMessagePreviewWindow *preview = m_dictation->messagePreview()) {
        ScratchpadWiring *scratchpad = m_scratchpad;
        preview->configure = [scratchpad](QWidget *panel) { scratchpad->configureMessagePreview(panel); };
        preview->present = [scratchpad](QWidget *panel) { scratchpad->presentMessagePreview(panel); };
    }
    step(QStringLiteral("stackedMessages"));
}

void AppServices::setInputChecks()
{
    // What input needs of the system, asked each time a snapshot is taken.
    InputPermissions::setChecks({
        [] { return platform::sessionAssistiveTechnologiesOn().value_or(false); },
        [] { return probeX11Extensions().xtest; },
        [] { return probeX11Extensions().xinput2; },
        // The services' own connection, which follows the server: connecting anew here waited
        // on the main thread (the settings ask as they open) for a server that takes the
        // connection without answering yet, as one started by its socket after a restart does.
        [pulse = std::weak_ptr<PulseConnection>(m_pulse)] {
            const auto connection = pulse.lock();
            return connection && connection->isConnected();
        },
    });
}

void AppServices::readLaunchAtLogin()
{
    // Read whether the application starts at login, for the settings pane's first showing.
    // An entry written by a copy that was installed or moved since starts this one from now on.
    QTimer::singleShot(0, this, [this] {
        LaunchAtLogin launch(LaunchAtLogin::runningExecutable());
        launch.followExecutable();
        m_launchAtLogin = launch.isEnabled();
        Q_EMIT launchAtLoginRead(*m_launchAtLogin);
    });
    step(QStringLiteral("launchAtLogin"));
}

void AppServices::connectCrossFeatureRules()
{
    // Escape during a drag arrives through the hotkey manager's interception.
    m_hotkeys->setOnEscapeDuringDrag([widget = QPointer(m_floatingWidget)] {
        if (widget)
            widget->cancelDrag();
    });
    m_floatingWidget->onDragActiveChanged = [keys = QPointer(m_hotkeys)](bool active) {
        if (keys)
            keys->setWidgetDragActive(active);
    };

    // The dictation controller brings the main window forward through the menu-bar manager.
    m_surroundings->showMainWindowThrough(m_menuBarManager);
    // The widget's menu rows and cards bring the main window forward where they point.
    m_floatingWidget->openSettings = [menuBar = QPointer<MenuBarManager>(m_menuBarManager)] {
        if (menuBar)
            menuBar->openSettings(SettingsTab::General);
    };
    const auto openPage = [menuBar = QPointer<MenuBarManager>(m_menuBarManager)](SidebarPage page) {
        if (!menuBar)
            return;
        menuBar->setPendingPageRequest(page);
        menuBar->presenter().show();
    };
    m_floatingWidget->openHistory = [openPage] { openPage(SidebarPage::Home); };
    m_floatingWidget->openMeetings = [openPage] { openPage(SidebarPage::Meetings); };

    // The widget shows the meetings' notices and notepad, and opens a meeting from them.
    m_floatingWidget->bindMeetings(m_meetings->widgetCoordinator(), m_meetings->widgetNotepad(),
                                 [feature = QPointer<MeetingFeatureService>(m_meetingFeature)](const QUuid &id) {
                                     if (feature)
                                         feature->openMeeting(id);
                                 });
    // The notepad keeps clear of the floating widget: at the foot of the screen the widget's
    // cards would cover the notepad's foot, and its ended notice with it.
    if (MeetingNotepadFeature *notepad = m_meetings->notepadFeature()) {
        notepad->panel()->setAvailableArea([widget = QPointer<QWidget>(m_floatingWidget->panel())](const QWidget *window)
                                               -> std::optional<QRect> {
            QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
            if (!screen)
                return std::nullopt;
            return widget ? notepad_dock::clearOf(screen->availableGeometry(), widget->geometry()) : screen->availableGeometry();
        });
    }
    // A meeting that records, or a meeting notice on the widget (a call offered, notes
    // ready), keeps the dictation controller's cards and notices away; a long dictation suggests
    // meetings only to someone who never recorded one.
    m_surroundings->followMeetings(m_meetings, m_floatingWidget);
    // The instant path also stays off while a meeting records or a call is going on, recorded or
    // not: its stream would compete with the call for the connection.
    m_dictation->liveService()->meetingBusy = [wiring = QPointer<MeetingsWiring>(m_meetings)] {
        const MeetingCoordinator *coordinator = wiring ? wiring->coordinator() : nullptr;
        return coordinator && (coordinator->state() != MeetingCoordinator::State::Idle || coordinator->callInProgress());
    };

    // The widget offers its Scratchpad button as the scratchpad's setting says, and names the
    // scratchpad's shortcut in the button's tooltip.
    ScratchpadPreferences &preferences = m_scratchpad->feature()->preferences();
    ScratchpadShortcutBinding &binding = preferences.shortcutBinding();
    const auto followScratchpad = [state = QPointer<widget::FloatingWidgetState>(&m_floatingWidget->state()),
                                   prefs = QPointer<ScratchpadPreferences>(&preferences),
                                   shortcut = QPointer<ScratchpadShortcutBinding>(&binding)] {
        if (!state || !prefs || !shortcut)
            return;
        state->setShowsScratchpadButton(prefs->showsWidgetButton());
        const std::optional<ScratchpadShortcut> active = shortcut->active();
        state->setScratchpadShortcutLabel(active ? std::optional<QString>(active->description()) : std::nullopt);
    };
    followScratchpad();
    connect(&preferences, &ScratchpadPreferences::changed, m_floatingWidget, followScratchpad);
    connect(&binding, &ScratchpadShortcutBinding::activeChanged, m_floatingWidget, followScratchpad);
}

LiveDictationService *AppServices::liveDictation() const
{
    return m_dictation->liveService();
}

AppServices::~AppServices()
{
    // The services go before the sources they hold by reference: the hotkey manager before its
    // listeners (inside the wiring), the audio services before the sound server connection, the
    // mute service and the cleanup gate, the enhancement service before its token provider.
    // The Message Preview goes before the scratchpad desktop its panel watches.
    if (m_dictation)
        m_dictation->releaseStackedMessages();
    // The scratchpad goes before the hotkeys and the dictation controller it reaches.
    delete m_scratchpad;
    m_scratchpad = nullptr;
    m_scratchpadService = nullptr;
    delete m_hotkeys;
    m_hotkeys = nullptr;
    m_hotkeyManager = nullptr;
    // The announcements before the log they record in.
    delete m_mainWindowAnnouncements;
    m_mainWindowAnnouncements = nullptr;
    // The dictation controller before the neighbours it points to.
    m_transcriptionController = nullptr;
    delete m_dictation;
    m_dictation = nullptr;
    delete m_recordingController;
    m_recordingController = nullptr;
    delete m_audioInputManager;
    m_audioInputManager = nullptr;
    delete m_enhancementService;
    m_enhancementService = nullptr;
    m_sounds.reset();
    m_lid.reset();
    m_cleanupGate.reset();
    m_inputSnapshots.reset();
    m_audioMute.reset();
    m_pulse.reset();
    // The AI session goes after every child that may still have a request on it: set again, it
    // is the last of the children the QObject destructor deletes.
    if (m_aiNetwork) {
        m_aiNetwork->setParent(nullptr);
        m_aiNetwork->setParent(this);
    }
}

LocalTranscriptionController *AppServices::dictationController() const { return m_dictation ? m_dictation->controller() : nullptr; }
dictation::TargetCapture *AppServices::dictationTargets() const { return m_dictation ? m_dictation->targets() : nullptr; }
dictation::TextInserter *AppServices::dictationInserter() const { return m_dictation ? m_dictation->inserter() : nullptr; }
AnnouncementCenter *AppServices::announcementCenter() const { return m_dictation ? m_dictation->announcementCenter() : nullptr; }
DictationRecoveryCenter *AppServices::recoveryCenter() const { return m_dictation ? m_dictation->recoveryCenter() : nullptr; }
TranscriptHistoryStore *AppServices::historyStore() const { return m_dictation ? m_dictation->historyStore() : nullptr; }
ClipboardLeaseManager *AppServices::clipboardLeases() const { return m_dictation ? m_dictation->leases() : nullptr; }
PasteEngine *AppServices::pasteEngine() const { return m_dictation ? m_dictation->pasteEngine() : nullptr; }
UserClipboard *AppServices::userClipboard() const { return m_dictation ? m_dictation->userClipboard() : nullptr; }
PersonalDictionaryStore *AppServices::dictionaryStore() const { return m_dictation ? m_dictation->dictionaryStore() : nullptr; }
HunspellSpellChecker *AppServices::spellChecker() const { return m_dictation ? m_dictation->spelling() : nullptr; }
LocalModelStore *AppServices::localModelStore() const { return m_dictation ? &m_dictation->modelStore() : nullptr; }
WritingContextPreferences *AppServices::writingContextPreferences() const { return m_dictation ? m_dictation->writingContext() : nullptr; }

bool AppServices::hasSoundServer() const { return m_pulse && m_pulse->isConnected(); }

bool AppServices::hasFieldInsertion() const { return m_dictation && m_dictation->hasFieldInsertion(); }

std::unique_ptr<AudioRecorder> AppServices::makeAudioRecorder() const
{
    if (m_pulse)
        return std::make_unique<PulseAudioRecorder>(m_pulse);
    return std::make_unique<NoAudioRecorder>();
}

} // namespace qh

#include "moc_AppServices.cpp"
