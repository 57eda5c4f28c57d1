#include "app/AppServices.h"

#include "ai/AiAvailability.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceSupervisor.h"
#include "speech/models/MeetingModelStore.h"
#include "ai/EnhancementService.h"
#include "app/AiModelStoreInstaller.h"
#include "app/ScratchpadWiring.h"
#include "ai/PipelineTraceSink.h"
#include "app/AudioWiring.h"
#include "ui/onboarding/announcements/DictationAnnouncements.h"
#include "app/HotkeyWiring.h"
#include "input/HotkeyManager.h"
#include "system/settings/LaunchPreferences.h"
#include "app/MeetingsWiring.h"
#include "platform/x11/X11GlobalShortcuts.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrontmostApplication.h"
#include "shell/AppLogging.h"
#include "shell/AppTips.h"
#include "shell/DictationActivity.h"
#include "audio/DictationSoundService.h"
#include "input/InputPermissions.h"
#include "shell/InteractiveTourController.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/tour/TourSteps.h"
#include "shell/LaunchAtLogin.h"
#include "dictation/recovery/LaunchMaintenance.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "shell/PausedApps.h"
#include "speech/SupportedLanguage.h"
#include "audio/AudioInputManager.h"
#include "audio/AudioMeter.h"
#include "audio/RecordingController.h"
#include "audio/SystemAudioMuteService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/Logging.h"
#include "dictation/adapters/AudioAdapters.h"
#include "dictation/adapters/ClipboardDelivery.h"
#include "dictation/adapters/HistoryAdapters.h"
#include "dictation/adapters/LiveAdapters.h"
#include "dictation/adapters/RecoveryAdapters.h"
#include "dictation/adapters/ShellAdapters.h"
#include "dictation/adapters/VocabularyAdapters.h"
#include "dictation/controller/EnhancementServiceEnhancer.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/PipelineTraceEnhancement.h"
#include "dictation/recovery/RecordingJournalStore.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "meetings/feature/StackedMessageSplitter.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "scratchpad/notes/ScratchpadShortcut.h"
#include "ui/scratchpad/views/StackedMessagePreviewWindow.h"
#include "ui/main/settings/DesktopApplications.h"
#include "platform/x11/X11WidgetPlatform.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/widget/views/FloatingWidgetView.h"
#include "ui/widget/views/WidgetAttachedNotice.h"
#include "dictation/adapters/SpeechAdapters.h"
#include "speech/DictationLanguagePlan.h"
#include "speech/LocalTranscriptionService.h"
#include "speech/SpeechLogging.h"
#include "speech/VoiceActivityGate.h"
#include "speech/models/LocalModelStore.h"
#include "speech/models/ModelDownloadJournal.h"
#include "speech/models/ModelDownloadTransport.h"
#include "platform/portal/PortalAppearanceSource.h"
#include "ui/design/MenuWindow.h"
#include "ui/design/Toast.h"
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"
#include <QJsonObject>
#include <QNetworkAccessManager>
#include "dictation/adapters/InsertionAdapters.h"
#include "dictation/adapters/LearningAdapters.h"
#include "insertion/context/WritingContextPreferences.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/paste/PasteEngine.h"
#include "insertion/paste/UserClipboard.h"
#include "insertion/target/DictationTargetCapture.h"
#include "platform/atspi/AtspiAXClient.h"
#include "platform/clipboard/QtPasteboard.h"
#include "platform/x11/XInputPermissions.h"
#include "platform/x11/XKeystrokePoster.h"
#include "platform/wayland/DisplaySession.h"
#include "platform/portal/RemoteDesktopKeystrokes.h"
#include "platform/wayland/WaylandDataControlPasteboard.h"
#include "platform/wayland/WaylandToplevels.h"
#include "platform/wayland/WaylandVirtualKeyboard.h"
#include "insertion/paste/FallbackWorkspace.h"
#include "insertion/paste/RoutedKeystrokes.h"
#include "platform/x11/XWindowSystem.h"
#include <QDBusConnection>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QProcessEnvironment>
#include "platform/canberra/CanberraSoundPlayer.h"
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/dbus/LogindActivityInhibitor.h"
#include "platform/dbus/LogindClient.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"
#include "platform/pulse/PulseOutputMuter.h"
#include "platform/pulse/PulseSamplePlayer.h"
#include "platform/pulse/PulseSamplePlayerAdapter.h"
#include "platform/pulse/PulseSourceFormat.h"
#include "platform/secret/LibsecretTokenStore.h"
#include "ai/SecretTokenProvider.h"
#include "app/OpenAiServerProbe.h"
#include "platform/x11probe/X11Extensions.h"
#include "dictation/live/BeastLiveSocketTransport.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QTimer>

namespace qh {

namespace {

// The "backend" the application's AI service is started with: the user's server (its key read
// from the Secret Service first, and handed only to the service's input) or the local model.
QCoro::Task<Result<QJsonObject>> aiServiceBackend(QPointer<AiLocalModels> models, QPointer<AiServerSettings> settings,
                                                  QPointer<SecretTokenProvider> keys)
{
    if (!settings || !settings->usesServer()) {
        auto local = AiServiceSupervisor::immediate([models] { return models ? models->serviceBackend() : std::nullopt; });
        co_return co_await local();
    }
    const std::optional<AiServerSettings::Server> server = settings->server();
    if (!server)
        co_return Error{QStringLiteral("ai_server_not_set"), AiAvailability::reasonFor(settings->isConfigured()
                                                                                           ? AiAvailability::State::serverUnconfirmed
                                                                                           : AiAvailability::State::serverNotSet),
                        {}};
    QJsonObject backend{{QStringLiteral("kind"), QStringLiteral("openai")},
                        {QStringLiteral("baseUrl"), server->baseUrl.toString()},
                        {QStringLiteral("model"), server->model},
                        {QStringLiteral("insecureHttp"), server->insecureHttpConfirmed}};
    if (settings->keyGiven()) {
        std::optional<QString> key;
        if (keys) {
            auto reading = keys->token();
            key = co_await std::move(reading);
        }
        if (!key)
            co_return Error{QLatin1String(AiAvailability::kServerKeyMissing),
                            AiAvailability::reasonFor(AiAvailability::State::keyMissing), {}};
        backend.insert(QStringLiteral("apiKey"), *key);
    }
    co_return backend;
}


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

// The dictation controller as the shell sees it (the quit sequence and the dictation activity):
// every published value in the shell's types.
class ShellDictationPublisher final : public DictationControllerService {
    Q_OBJECT
public:
    ShellDictationPublisher(LocalTranscriptionController &controller, QObject *parent)
        : DictationControllerService(parent), m_controller(&controller)
    {
        using namespace dictation;
        connect(&controller, &LocalTranscriptionController::phaseChanged, this,
                [this](Phase phase) { Q_EMIT phasePublished(toShellPhase(phase)); });
        connect(&controller, &LocalTranscriptionController::deliveryStateChanged, this,
                [this] { Q_EMIT deliveryStatePublished(deliveryState()); });
        connect(&controller, &LocalTranscriptionController::recordingNoticeChanged, this,
                [this] { Q_EMIT recordingNoticePublished(recordingNotice()); });
        connect(&controller, &LocalTranscriptionController::processingNoticeChanged, this,
                [this] { Q_EMIT processingNoticePublished(processingNotice()); });
        connect(&controller, &LocalTranscriptionController::feedbackTimelineChanged, this,
                [this] { Q_EMIT feedbackTimelinePublished(feedbackTimeline()); });
    }
    DictationPhase phase() const override
    {
        return m_controller ? dictation::toShellPhase(m_controller->phase()) : DictationPhase::Idle;
    }
    DeliveryState deliveryState() const override
    {
        return m_controller ? dictation::toShellDeliveryState(m_controller->deliveryState()) : DeliveryState::idle();
    }
    std::optional<RecordingNotice> recordingNotice() const override
    {
        if (m_controller) {
            if (const auto notice = m_controller->recordingNotice())
                return dictation::toShellNotice(*notice);
        }
        return std::nullopt;
    }
    std::optional<RecordingNotice> processingNotice() const override
    {
        if (m_controller) {
            if (const auto notice = m_controller->processingNotice())
                return dictation::toShellNotice(*notice);
        }
        return std::nullopt;
    }
    std::optional<NoticeTimeline> feedbackTimeline() const override
    {
        if (m_controller) {
            if (const auto timeline = m_controller->feedbackTimeline())
                return dictation::toShellTimeline(*timeline);
        }
        return std::nullopt;
    }
    void prepareForTermination(Done done) override
    {
        if (!m_controller) {
            if (done)
                done();
            return;
        }
        (void)[](QCoro::Task<void> shutdown, Done done) -> QCoro::Task<void> {
            co_await std::move(shutdown);
            if (done)
                done();
        }(m_controller->shutdown(), std::move(done));
    }

private:
    QPointer<LocalTranscriptionController> m_controller;
};

// The model store as the quit sequence sees it.
class ShellModelStore final : public ModelStoreService {
    Q_OBJECT
public:
    ShellModelStore(LocalModelStore &store, AiModelStoreInstaller &aiModels, QObject *parent)
        : ModelStoreService(parent), m_store(&store), m_aiModels(&aiModels)
    {
    }
    // The speech models' downloads, then the AI model's: both keep their resume data.
    void pauseDownloadsForTermination(Done done) override
    {
        if (!m_store) {
            if (done)
                done();
            return;
        }
        (void)[](QCoro::Task<void> pause, QCoro::Task<void> pauseAi, Done done) -> QCoro::Task<void> {
            co_await std::move(pause);
            co_await std::move(pauseAi);
            if (done)
                done();
        }(m_store->pauseDownloadsForTermination(), m_aiModels->pause(), std::move(done));
    }

private:
    QPointer<LocalModelStore> m_store;
    AiModelStoreInstaller *m_aiModels; // the service root's, which outlives this
};

// The speech engine's own phases (audio decode, voice gate, inference) in the pipeline trace.
class SpeechPipelineTrace final : public PipelineTracing {
public:
    bool isEnabled() const override { return m_trace.isEnabled(); }
    void detail(const QUuid &run, const QString &phase, const QString &detail) override { m_trace.detail(run, phase, detail); }
    void completed(const QUuid &run, const QString &phase, Duration duration) override { m_trace.completed(run, phase, duration); }

private:
    dictation::PipelineTraceAdapter m_trace;
};

const QString kSoundServerClientName = QStringLiteral("Quillhaven");

// The messages go to the whole captured target, each pasted and followed by Return.
QCoro::Task<dictation::StackedMessages::SendResult> sendMessagesByPaste(PasteEngine *engine, QStringList messages,
                                                                        qh::DictationTarget target, std::optional<QUuid> operationId)
{
    auto sending = engine->sendMessages(std::move(messages), std::move(target), operationId);
    const PasteEngine::MessagesResult result = co_await std::move(sending);
    co_return dictation::StackedMessages::SendResult{result.sent, result.total, result.stop};
}

// The display name of a chat application the planner knows; none for any other application.
std::optional<QString> chatApplicationName(const std::optional<QString> &appId)
{
    if (!appId || !StackedMessageSplitter::isChatApplication(*appId))
        return std::nullopt;
    const auto entry = DesktopApplications::find(*appId, QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation));
    if (!entry || entry->name.isEmpty())
        return std::nullopt;
    return entry->name;
}

} // namespace

// Declared in the order they are built; the controller goes first at the end of the process
// (AppServices' destructor), before every neighbour it points to.
struct AppServices::Dictation {
    // What a run's speech, vocabulary and learning steps note for each other.
    dictation::DictationRunNotes runNotes;
    SpeechPipelineTrace speechTrace;
    std::unique_ptr<QNetworkAccessManager> network;
    std::unique_ptr<NetworkModelDownloader> downloader;
    std::unique_ptr<AiModelStoreInstaller> aiInstaller; // the AI models' downloads, over the same transfer
    std::shared_ptr<ModelDownloadJournalStore> downloadJournal;
    std::shared_ptr<LocalModelStore> modelStore; // shared with a listing or download under way
    std::unique_ptr<LocalTranscriptionService> speech;
    std::unique_ptr<dictation::LocalModelStoreAdapter> models;
    std::unique_ptr<dictation::LocalTranscriptionAdapter> transcription;
    std::unique_ptr<dictation::ChunkedDictationTranscription> chunked;
    std::unique_ptr<PersonalDictionaryStore> dictionaryStore;
    std::unique_ptr<HunspellSpellChecker> spelling;
    std::unique_ptr<dictation::DictionaryVocabulary> vocabulary;
    std::unique_ptr<TranscriptHistoryStore> historyStore;
    std::unique_ptr<dictation::HistoryStoreAdapter> history;
    std::unique_ptr<RecordingJournalStore> journalStore;
    dictation::PipelineTraceAdapter trace;
    std::unique_ptr<dictation::RecordingControllerRecorder> recorder;
    std::unique_ptr<dictation::AudioInputDevicesAdapter> inputDevices;
    std::unique_ptr<dictation::AudioMutingAdapter> muting;
    std::unique_ptr<dictation::EnhancementServiceEnhancer> enhancer;
    std::unique_ptr<dictation::JournalStoreAdapter> journals;
    std::unique_ptr<platform::LogindActivityInhibitor> activity;
    std::unique_ptr<dictation::SoundCuesAdapter> sounds;
    // Target capture and paste over AT-SPI, XTest and the X clipboard, when the session has them.
    std::unique_ptr<AtspiAXClient> ax;
    std::unique_ptr<XKeystrokePoster> keystrokes;
    std::unique_ptr<XWindowSystem> windows;
    // In a Wayland session: the compositor's virtual keyboard for Wayland clients, the route
    // chosen at each paste, and the frontmost application from AT-SPI where X11 sees none.
    std::unique_ptr<wayland::WaylandVirtualKeyboard> virtualKeyboard;
    std::unique_ptr<RemoteDesktopKeystrokes> remoteDesktop;
    std::unique_ptr<RoutedKeystrokes> routedKeystrokes;
    std::unique_ptr<wayland::WaylandToplevels> toplevels;
    std::unique_ptr<FallbackWorkspace> workspace;
    std::unique_ptr<XInputPermissions> permissions;
    std::unique_ptr<QtPasteboard> pasteboard;
    std::unique_ptr<wayland::WaylandDataControlPasteboard> dataControl;
    std::unique_ptr<ClipboardLeaseManager> leases;
    // Where the user's own copies go (Copy buttons, Ctrl+C in our text views): through the
    // lease, which ends a running loan first, or the toolkit's clipboard without one.
    std::unique_ptr<QtPasteboard> copyFallback;
    std::unique_ptr<UserClipboard> userClipboard;
    std::unique_ptr<PasteEngine> pasteEngine;
    std::unique_ptr<WritingContextPreferences> writingContext;
    std::unique_ptr<DictationTargetCapture> targetCapture;
    dictation::CapturedTargets capturedTargets;
    std::unique_ptr<dictation::TargetCaptureAdapter> targetAdapter;
    std::unique_ptr<dictation::PasteEngineInserter> inserterAdapter;
    std::unique_ptr<dictation::CorrectionLearningAdapter> learning;
    // Without an X server or the accessibility bus: the application alone as target, the text
    // left on the clipboard.
    dictation::ApplicationOnlyTargets applicationTargets;
    std::unique_ptr<dictation::ClipboardOnlyInserter> clipboardInserter;
    // The pair the controller was given: the field's or the fallback.
    dictation::TargetCapture *targets = nullptr;
    dictation::TextInserter *inserter = nullptr;
    // Instant dictation, the audio-quality sample and the microphone facts.
    std::unique_ptr<dictation::EnhancementLiveEnvironment> liveEnvironment;
    std::unique_ptr<LiveDictationService> liveService;
    std::unique_ptr<dictation::LiveDictationAdapter> live;
    std::unique_ptr<PulseSamplePlayer> samplePlayer;
    std::unique_ptr<PulseSamplePlayerAdapter> sampleAdapter;
    std::unique_ptr<PulseSourceFormat> sourceFormats;
    std::unique_ptr<dictation::MicrophoneHardwareAdapter> microphoneHardware;
    std::unique_ptr<AnnouncementCenter> announcementCenter;
    std::unique_ptr<DictationAnnouncements> announcements;
    std::unique_ptr<LocalTranscriptionController> controller;
    // A dictation for a chat, previewed as messages and sent one by one.
    std::unique_ptr<StackedMessagePreviewWindow> messagePreview;
    std::unique_ptr<StackedMessagesRoute> stackedMessages;
    std::unique_ptr<dictation::ControllerHotkeyControl> hotkeyControl;
    std::unique_ptr<dictation::RecoveryControllerBridge> recovery;
    std::unique_ptr<WakeNotice> wake;
    std::unique_ptr<DictationRecoveryCenter> recoveryCenter;
};

AppServices::AppServices(AppDefaults &defaults, bool forceInteractiveTour, AppPlatform platform, QObject *parent)
    : QObject(parent)
{
    Clock &clock = platform.clock ? *platform.clock : static_cast<Clock &>(SystemClock::monotonic());
    // Counts the time asleep too: deadlines that span a sleep (instant dictation, recovery).
    Clock &bootClock = platform.clock ? *platform.clock : static_cast<Clock &>(SystemClock::boot());
    const QString domain = defaults.domain();
    const bool testHost = AppEnvironment::isTestRunnerHost();
    const QString appFolder = AppDirectories::applicationSupport();

    m_logind = platform.logind ? platform.logind : new platform::LogindClient(QDBusConnection::systemBus(), this);

    // The desktop's look (colour scheme, contrast, animations), read before the first window
    // opens and followed afterwards.
    m_appearanceSource = new PortalAppearanceSource(QDBusConnection::sessionBus(), this);
    m_appearanceSource->readNow(std::chrono::milliseconds(300));
    m_appearanceSource->start();
    SystemAppearance::shared().setSource(m_appearanceSource);
    // Menus outside the windows (the widget's, the microphone menu) read the user's look as they
    // open.
    QHMenuWindow::shared().setAppearanceChoice([chosen = QPointer<AppDefaults>(&defaults)] {
        return chosen ? AppAppearances::load(*chosen) : AppAppearance::system;
    });

    // 1. Toast centre, shown by the main window.
    toasts = new ToastCenter(clock, this);
    step(QStringLiteral("toasts"));

    // 2. Undo of a system-audio change left by an earlier run, off the main thread; not awaited.
    //    The sound server connection made here serves every audio service.
    if (auto connection = PulseConnection::create(kSoundServerClientName); connection.ok()) {
        m_pulse = *connection;
    } else {
        qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("sound_server_unavailable"))
                                          .add(QStringLiteral("detail"), connection.error().detail);
    }
    // The X server connection made here serves the main thread's X11 components (none on a
    // Wayland session without XWayland).
    m_x11 = x11::X11Connection::open();
    std::shared_ptr<SystemOutputMuting> output = m_pulse ? std::shared_ptr<SystemOutputMuting>(std::make_shared<PulseOutputMuter>(m_pulse))
                                                         : std::make_shared<NoOutputControl>();
    m_audioMute = std::make_unique<SystemAudioMuteService>(std::move(output), SystemAudioMuteService::storedSettingCheck(defaults, domain),
                                                           SystemAudioMuteService::journalPath(appFolder));
    (void)m_audioMute->undoLeftoverChange();
    step(QStringLiteral("audioMuteUndo"));

    // 3.-5. Model downloader, download journal ("Downloads") and model store.
    m_dictation = std::make_unique<Dictation>();
    Dictation &dict = *m_dictation;
    dict.network = std::make_unique<QNetworkAccessManager>();
    dict.downloader = std::make_unique<NetworkModelDownloader>(dict.network.get());
    dict.downloadJournal = std::make_shared<ModelDownloadJournalStore>(QDir(appFolder).filePath(QStringLiteral("Downloads")));
    LocalModelStore::Config modelConfig;
    modelConfig.defaults = &defaults;
    modelConfig.downloader = dict.downloader.get();
    modelConfig.journalStore = dict.downloadJournal;
    modelConfig.clock = &clock;
    modelConfig.mirror = SpeechModelMirror::fromEnvironment(); // a local stand-in host, for tests
    dict.modelStore = std::make_shared<LocalModelStore>(std::move(modelConfig));
    // The AI models' downloads share the transfer; they are used when AI runs on this computer.
    dict.aiInstaller = std::make_unique<AiModelStoreInstaller>(QDir(appFolder).filePath(QStringLiteral("Models/AI")), *dict.downloader);
    modelStore = new ShellModelStore(*dict.modelStore, *dict.aiInstaller, this);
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
    m_accessTokens = new SecretTokenProvider(platform.makeTokenStore ? platform.makeTokenStore()
                                                                     : std::make_unique<LibsecretTokenStore>(),
                                             this);
    // The enhancement client's steps and timings go to the same pipeline trace as the
    // dictation's, so a traced run shows them and the timing export holds them.
    m_trace = std::make_unique<DictationPipelineTraceSink>();
    EnhancementService::Options enhancementOptions;
    enhancementOptions.defaultsDomainName = domain;
    enhancementOptions.preferredLanguages = LaunchPreferences::preferredLanguages();
    enhancementOptions.supportedLanguageCodes = &SupportedLanguage::supportedCodes;
    enhancementService = new EnhancementService(defaults, clock, *m_trace, enhancementOptions, this);
    enhancementService->setAuthorization(m_accessTokens);
    // One answer to whether the AI service can be reached (no address, no Secret Service, no
    // token), read by every feature that sends text and every page that says what is sent.
    {
        AiAvailability::Sources sources;
        sources.serviceUrl = enhancementService->resolvedProxyUrl();
        SecretTokenProvider *tokens = m_accessTokens;
        sources.secretServiceReachable = [tokens] { return tokens->isStoreAvailable(); };
        // The coroutine keeps its own copy of the pointer: the closure may go before it ends.
        sources.hasToken = [tokens] {
            return [](QPointer<SecretTokenProvider> store) -> QCoro::Task<bool> {
                if (!store)
                    co_return false;
                auto reading = store->hasToken();
                co_return co_await std::move(reading);
            }(tokens);
        };
        // Without a service address, AI runs on this computer: the application's own service
        //    (quillhaven-ai beside this binary) with the model chosen in the AI pane.
        if (!sources.serviceUrl) {
            // A model keeps the same headroom on the volume as the speech models do.
            const auto usableSpace = [](const QString &folder) -> std::optional<qint64> {
                const auto free = MeetingModelStore::volumeAvailableCapacity(folder);
                return free ? std::optional<qint64>(*free - MeetingModelStore::kHeadroomBytes) : std::nullopt;
            };
            aiModels = new AiLocalModels(dict.aiInstaller->root(), defaults, usableSpace, dict.aiInstaller.get(), this);
            // Or the user's own OpenAI-compatible server, through the same service.
            aiServer = new AiServerSettings(defaults, this);
            aiServerKey = new SecretTokenProvider(platform.makeServerKeyStore
                                                      ? platform.makeServerKeyStore()
                                                      : std::make_unique<LibsecretTokenStore>(QStringLiteral("ai-server"),
                                                                                              QStringLiteral("Quillhaven AI server key")),
                                                  this);
            m_aiServerProbe = std::make_unique<OpenAiServerProbe>();
            AiServiceSupervisor::Options local;
            local.program = platform.aiServiceProgram.isEmpty()
                ? AiServiceSupervisor::locateProgram(QCoreApplication::applicationDirPath())
                : platform.aiServiceProgram;
            local.backend = [models = QPointer(aiModels), server = QPointer(aiServer), key = QPointer(aiServerKey)] {
                return aiServiceBackend(models, server, key);
            };
            localAi = new AiServiceSupervisor(std::move(local), clock, this);
            // A new model, or a changed server or key, is used from the next request on.
            connect(aiModels, &AiLocalModels::changed, localAi, &AiServiceSupervisor::stop);
            connect(aiServer, &AiServerSettings::changed, localAi, &AiServiceSupervisor::restart);
            connect(aiServerKey, &SecretTokenProvider::tokenChanged, localAi, &AiServiceSupervisor::restart);
            enhancementService->setTarget(localAi);
            sources.localService = localAi;
            sources.localModels = aiModels;
            sources.server = aiServer;
        }
        auto *availability = new AiAvailability(std::move(sources), this);
        connect(m_accessTokens, &SecretTokenProvider::tokenChanged, availability, &AiAvailability::refresh);
        enhancementService->setAvailability(availability);
    }
    step(QStringLiteral("enhancementService"));

    // 9.-11. The Dictionary ("PersonalDictionary.json") with the spell check of its term hints,
    //    and the transcript history ("TranscriptHistory.json"); the writing-context preferences
    //    come with target capture (step 15).
    dict.dictionaryStore = std::make_unique<PersonalDictionaryStore>(QDir(appFolder).filePath(QStringLiteral("PersonalDictionary.json")),
                                                                     defaults);
    // A Dictionary that cannot be written keeps its changes in memory; the user hears of it once.
    connect(dict.dictionaryStore.get(), &PersonalDictionaryStore::saveFailed, toasts, [toasts = toasts](const QString &message) {
        ToastCenter::Toast toast;
        toast.message = message;
        toast.kind = ToastCenter::Toast::Kind::error;
        toasts->show(std::move(toast), std::chrono::seconds(5));
    });
    dict.spelling = std::make_unique<HunspellSpellChecker>();
    dictation::DictionaryVocabulary::Options vocabularyOptions;
    vocabularyOptions.trace = &dict.trace;
    vocabularyOptions.clock = &clock;
    vocabularyOptions.notes = &dict.runNotes;
    dict.vocabulary = std::make_unique<dictation::DictionaryVocabulary>(*dict.dictionaryStore, dict.spelling.get(),
                                                                        std::move(vocabularyOptions));
    dict.historyStore = std::make_unique<TranscriptHistoryStore>(QDir(appFolder).filePath(QStringLiteral("TranscriptHistory.json")),
                                                                 defaults, clock);
    dict.history = std::make_unique<dictation::HistoryStoreAdapter>(*dict.historyStore, clock);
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

    // 13. Recording journal store over the Recordings folder.
    dict.journalStore = std::make_unique<RecordingJournalStore>(AppDirectories::recordings());
    step(QStringLiteral("recordingJournal"));

    // 14. Early language detection: read once from the process environment (below, with the
    //     controller).
    // 15. The dictation controller over the real services, through their adapters.
    m_sounds = std::make_unique<DictationSoundService>(defaults, domain,
                                                       platform.soundPlayer ? platform.soundPlayer : std::make_shared<CanberraSoundPlayer>());
    dict.recorder = std::make_unique<dictation::RecordingControllerRecorder>(*recordingController);
    dict.inputDevices = std::make_unique<dictation::AudioInputDevicesAdapter>(*audioInputManager);
    dict.muting = std::make_unique<dictation::AudioMutingAdapter>(*m_audioMute);
    dict.enhancer = std::make_unique<dictation::EnhancementServiceEnhancer>(*enhancementService);
    dict.journals = std::make_unique<dictation::JournalStoreAdapter>(*dict.journalStore);
    dict.activity = std::make_unique<platform::LogindActivityInhibitor>(*m_logind);
    dict.sounds = std::make_unique<dictation::SoundCuesAdapter>(*m_sounds);
    // The engines' own chatter goes into our log category, not onto standard error.
    routeSpeechEngineLogs();
    // The transcription service with the default decoding options and the bundled voice gate.
    dict.speech = std::make_unique<LocalTranscriptionService>(WhisperDecodingOptions::defaults(),
                                                              std::shared_ptr<VoiceActivityGating>(WhisperVoiceActivityGate::fromResources()),
                                                              &dict.speechTrace);
    dict.models = std::make_unique<dictation::LocalModelStoreAdapter>(dict.modelStore);
    dict.transcription = std::make_unique<dictation::LocalTranscriptionAdapter>(*dict.speech, *dict.models, &dict.runNotes);
    dictation::ModelStore *models = dict.models.get();
    dictation::TranscriptionEngine *transcription = dict.transcription.get();
    if ((m_fieldInsertion = buildInsertion(defaults, clock))) {
        dict.targets = dict.targetAdapter.get();
        dict.inserter = dict.inserterAdapter.get();
    } else {
        dict.clipboardInserter = std::make_unique<dictation::ClipboardOnlyInserter>([](const QString &text) {
            // Without a GUI application (a headless run) there is no clipboard to write.
            auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
            QClipboard *clipboard = gui ? QGuiApplication::clipboard() : nullptr;
            if (!clipboard)
                return false;
            clipboard->setText(text);
            return true;
        });
        dict.targets = &dict.applicationTargets;
        dict.inserter = dict.clipboardInserter.get();
    }
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        dict.copyFallback = std::make_unique<QtPasteboard>(QGuiApplication::clipboard());
        dict.userClipboard = std::make_unique<UserClipboard>(dict.leases.get(), *dict.copyFallback);
    }
    dictation::TargetCapture *targets = dict.targets;
    dictation::TextInserter *inserter = dict.inserter;
    dictation::ControllerServices services;
    services.clock = &clock;
    services.recorder = dict.recorder.get();
    services.inputDevices = dict.inputDevices.get();
    services.transcription = transcription;
    services.models = models;
    services.enhancer = dict.enhancer.get();
    services.targets = targets;
    services.inserter = inserter;
    services.journals = dict.journals.get();
    services.history = dict.history.get();
    services.vocabulary = dict.vocabulary.get();
    services.muting = dict.muting.get();
    services.sounds = dict.sounds.get();
    services.activity = dict.activity.get();
    services.trace = &dict.trace;
    services.defaults = &defaults;
    dict.controller = std::make_unique<LocalTranscriptionController>(services);
    LocalTranscriptionController *controller = dict.controller.get();
    QSet<QString> languageCodes;
    for (const SupportedLanguage &language : SupportedLanguage::all())
        languageCodes.insert(language.code);
    controller->setSupportedLanguageCodes(std::move(languageCodes));
    const EarlyLanguageDetectionConfiguration early = EarlyLanguageDetectionConfiguration::fromProcessEnvironment();
    controller->setLanguageDetection({early.isEnabled, double(early.minimumProbability)});
    // Committed chunks are transcribed while the user speaks, on the model loaded for the dictation.
    dictation::ChunkedDictationTranscription::Options chunking;
    chunking.earlyDetection = early;
    chunking.clock = &clock;
    chunking.notes = &dict.runNotes;
    dict.chunked = std::make_unique<dictation::ChunkedDictationTranscription>(
        *dict.speech, dictation::ChunkedDictationTranscription::bundledVoiceActivity(), std::move(chunking));
    controller->setChunkedTranscription(dict.chunked.get());
    // Correction learning reads the pasted field through the same accessibility client.
    if (m_fieldInsertion) {
        dictation::CorrectionLearningAdapter::Environment learning;
        learning.ax = dict.ax.get();
        learning.frontmost = [windows = dict.workspace.get()] { return windows->frontmostApplication(); };
        learning.policy = [preferences = dict.writingContext.get(), enhancement = QPointer<EnhancementService>(enhancementService)] {
            return preferences->policy(enhancement && enhancement->isEnabled());
        };
        learning.clock = &clock;
        learning.notes = &dict.runNotes;
        learning.trace = &dict.trace;
        dict.learning = std::make_unique<dictation::CorrectionLearningAdapter>(*dict.dictionaryStore, *dict.spelling,
                                                                               std::move(learning));
        controller->connectCorrectionLearning(dict.learning.get());
    }
    // Instant dictation: the AI service's live endpoint, reached with the enhancement service's
    // settings and the secret store's access token (m_accessTokens, the enhancement service's
    // provider) while the desktop's network monitor says the network is there; one WebSocket per
    // dictation, fed from the recorder's tap.
    dict.liveEnvironment = std::make_unique<dictation::EnhancementLiveEnvironment>(*enhancementService);
    dict.liveService = std::make_unique<LiveDictationService>(*dict.liveEnvironment, bootClock);
    dict.liveService->isOnline = dictation::monitorNetworkReachability();
    dict.liveService->makeTransport = [] { return std::make_shared<BeastLiveSocketTransport>(); };
    dict.live = std::make_unique<dictation::LiveDictationAdapter>(
        *dict.liveService, [enhancement = QPointer<EnhancementService>(enhancementService), &defaults,
                            dictionary = dict.dictionaryStore.get()](const QUuid &operationId) {
            return enhancement ? dictation::makeLiveInitFrame(operationId, *enhancement, defaults, dictionary->vocabularyWords())
                               : LiveInitFrame{};
        });
    controller->setLiveDictation(dict.live.get());
    // The audio-quality card's sample plays on the sound server; the microphone check reads the
    // source's transport and rate there and the lid from logind.
    if (m_pulse) {
        dict.samplePlayer = std::make_unique<PulseSamplePlayer>(m_pulse);
        dict.sampleAdapter = std::make_unique<PulseSamplePlayerAdapter>(*dict.samplePlayer);
        controller->setSamplePlayer(dict.sampleAdapter.get());
        dict.sourceFormats = std::make_unique<PulseSourceFormat>(m_pulse);
    }
    dict.microphoneHardware = std::make_unique<dictation::MicrophoneHardwareAdapter>(*m_inputSnapshots, m_lid.get(),
                                                                                     dict.sourceFormats.get());
    controller->setMicrophoneHardware(dict.microphoneHardware.get());
    // The announcement log, seeded at every launch with what the history already reached (so
    // only thresholds still ahead are celebrated); the cards after a dictation read and record it.
    dict.announcementCenter = std::make_unique<AnnouncementCenter>(defaults, [wall = &clock] { return wall->wallNow(); });
    dict.announcementCenter->seedMilestones(dict.history->totalWordCount(), dict.history->streakDays());
    dict.announcements = std::make_unique<DictationAnnouncements>(*dict.announcementCenter);
    controller->setAnnouncements(dict.announcements.get());
    controller->focusMainWindow = [] { MainWindowPresenter::shared().show(); };
    // The signal health of the recording drives the notice under the recording pill.
    connect(recordingController->signalModel(), &RecordingSignalModel::issueChanged, controller,
            &LocalTranscriptionController::refreshRecordingNotice);
    // W2: a sleep during a recording is the dictation controller's to handle.
    //     A recording the controller does not own (none of its dictations) is still stopped and
    //     the system audio put back, as the recording controller does without the hook.
    recordingController->onSystemWillSleep = [weak = QPointer<LocalTranscriptionController>(controller),
                                              recordings = QPointer<RecordingController>(recordingController),
                                              muting = m_audioMute.get()]() -> QCoro::Task<void> {
        if (weak && weak->phase() == dictation::Phase::Recording) {
            co_await weak->handleSystemWillSleep();
            co_return;
        }
        if (!recordings)
            co_return;
        (void)co_await recordings->stopRecording();
        if (recordings)
            co_await muting->restoreAfterDictation();
    };
    controller->refreshReadyStatus();
    transcriptionController = new ShellDictationPublisher(*controller, this);
    dict.hotkeyControl = std::make_unique<dictation::ControllerHotkeyControl>(*controller);
    dict.recovery = std::make_unique<dictation::RecoveryControllerBridge>(*controller);
    step(QStringLiteral("transcriptionController"));

    // 16. Recovery centre: its launch scan waits for the one launch cleanup of kept recordings,
    //     then it transcribes what that cleanup kept, and what the controller keeps from now on,
    //     whenever the controller is idle; a wake from sleep gives it another go.
    CleanupGate::shared().start(&LaunchMaintenance::cleanupRecordings, LaunchMaintenance::recordingsQueue());
    dict.wake = std::make_unique<WakeNotice>();
    connect(m_logind, &platform::LogindClient::prepareForSleep, dict.wake.get(), [wake = dict.wake.get()](bool start) {
        if (!start)
            Q_EMIT wake->didWake();
    });
    dict.recoveryCenter = dictation::makeRecoveryCenter(*dict.recovery, *dict.history, *dict.journalStore, bootClock,
                                                        dict.wake.get());
    step(QStringLiteral("recoveryCenter"));

    // 17. Resume the model downloads an earlier run left unfinished; not awaited.
    (void)controller->resumeInterruptedModelDownloads();

    // 18. Hotkeys over the X server's listeners, with the paused applications (W10).
    m_hotkeys = new HotkeyWiring(defaults, clock, !testHost, pausedApps, m_frontmost, *dict.hotkeyControl,
                                 dict.wake.get(), this);
    m_hotkeys->setPlaySystemSound([sounds = m_sounds.get()](const QString &) { sounds->playLockCue(); });
    hotkeyManager = new HotkeyServiceAdapter(m_hotkeys, this);
    step(QStringLiteral("hotkeyManager"));

    // 19.-20. The floating widget, which creates and binds the one dictation activity. It stays
    //     away until onboarding is complete (a first run has no flag yet); the application object
    //     tells it when onboarding completes. Its hidden hour and drag delays run on the boot
    //     clock; a wake re-places and re-evaluates it.
    {
        widget::FloatingWidgetManager::Dependencies widgetDeps;
        widgetDeps.controller = transcriptionController;
        widgetDeps.hotkeys = hotkeyManager;
        widgetDeps.onboarding = defaults.storedBool(QStringLiteral("Quillhaven.HasCompletedOnboarding"), domain).value_or(false)
            ? widget::WidgetOnboardingPresence::completed
            : widget::WidgetOnboardingPresence::hidden;
        widgetDeps.defaults = &defaults;
        widgetDeps.domain = domain;
        widgetDeps.clock = &SystemClock::boot();
        // A microphone chosen in the widget's menus, as the input manager's own choice.
        const auto chooseMicrophone = [inputs = QPointer<AudioInputManager>(audioInputManager)](const MicrophoneChoice &choice) {
            if (!inputs)
                return;
            if (choice.deviceID)
                inputs->selectDevice(*choice.deviceID);
            else
                inputs->useSystemDefault();
        };
        widgetDeps.makeRootView = [clock = widgetDeps.clock, chooseMicrophone, ctl = QPointer<LocalTranscriptionController>(controller),
                                   hotkeyControl = dict.hotkeyControl.get(), inputs = QPointer<AudioInputManager>(audioInputManager),
                                   enhancement = QPointer<EnhancementService>(enhancementService),
                                   announcements = dict.announcements.get(),
                                   keys = QPointer<HotkeyWiring>(m_hotkeys), recordings = QPointer<RecordingController>(recordingController),
                                   self = QPointer<AppServices>(this)](
                                      widget::FloatingWidgetState &state, DictationActivity &activity) -> QWidget * {
            auto *root = new FloatingWidgetView(state, activity, *clock);
            // The widget's Scratchpad button: the window comes up beside it, or the scratchpad hides.
            state.toggleScratchpad = [self, root, &state](QRectF pill) {
                if (self && self->m_scratchpad)
                    self->m_scratchpad->toggleFromWidget(QRectF(root->mapToGlobal(pill.topLeft()), pill.size()), state.edge());
            };
            if (recordings)
                root->setAudioMeter(recordings->audioMeterModel());
            // The card's buttons reach the controller while it lives.
            WidgetCardServices &s = root->services;
            s.undoLearnedWord = [ctl](const QUuid &id) { if (ctl) ctl->undoLearnedWord(id); };
            s.undoCancel = [ctl](const QUuid &id) { if (ctl) ctl->undoCancel(id); };
            s.retryKeptRecording = [ctl](const QUuid &id) { if (ctl) ctl->retryKeptRecording(id); };
            s.addLanguage = [ctl](const QString &code) { if (ctl) ctl->addLanguage(code); };
            s.focusMainWindow = [ctl] { if (ctl && ctl->focusMainWindow) ctl->focusMainWindow(); };
            s.openAccessibilitySettings = [] { InputPermissions::openAccessibilitySettings(); };
            s.finishFeedback = [ctl](Duration after) { if (ctl) ctl->finishFeedback(after); };
            s.dismissFeedback = [ctl] { if (ctl) ctl->dismissFeedback(); };
            s.holdFeedback = [ctl] { if (ctl) ctl->pauseFeedbackCountdown(); };
            s.resumeFeedback = [ctl] { if (ctl) ctl->resumeFeedbackCountdown(); };
            // A click on the pill starts or stops a dictation as the dictation key's tap does.
            s.toggleRecording = [hotkeyControl] { hotkeyControl->toggleRecording({}); };
            s.hotkeyLabel = [keys]() -> std::optional<QString> {
                return keys && keys->manager() ? keys->manager()->selectedHotkeyShortLabel() : std::nullopt;
            };
            s.cancelDictation = [ctl] { if (ctl) (void)ctl->cancelDictation(true); };
            s.selectMicrophone = [ctl](const MicrophoneChoice &choice) {
                if (ctl)
                    (void)ctl->switchMicrophone(choice.deviceID);
            };
            s.useMicrophone = chooseMicrophone;
            s.openMicrophoneMenu = [inputs](const QPoint &at, std::function<void(const MicrophoneChoice &)> chosen) {
                if (inputs)
                    QHMenuWindow::shared().show(microphoneMenuItems(*inputs, std::move(chosen)), at, [] {});
            };
            s.listenToDictation = [ctl] { if (ctl) ctl->playQualitySample(); };
            s.enableInstantDictation = [ctl, enhancement, announcements] {
                if (enhancement)
                    enhancement->setInstantDictationEnabled(true);
                // Taken from the introduction card, whose action this is: it is not offered again.
                if (announcements)
                    announcements->instantDictationTurnedOn();
                if (ctl)
                    ctl->updateStatusMessage(QCoreApplication::translate("FloatingWidgetView", "Instant dictation is on."));
            };
            return root;
        };
        // The context menu: microphones, the history's newest transcript, the shared menu window.
        widgetDeps.audioInputs = audioInputManager;
        widgetDeps.selectMicrophone = chooseMicrophone;
        widgetDeps.canCopyLastTranscript = [history = dict.historyStore.get()] {
            const auto &all = history->transcripts();
            return std::any_of(all.begin(), all.end(), [](const HistoryTranscript &t) { return !t.dismissed; });
        };
        widgetDeps.copyLastTranscript = [ctl = QPointer<LocalTranscriptionController>(controller)] {
            if (ctl)
                (void)ctl->copyLastTranscript();
        };
        if (!testHost)
            widgetDeps.platform = std::make_shared<x11::X11WidgetPlatform>(
                m_x11, [] { return SystemAppearance::shared().values().reduceMotion; });
        floatingWidget = new widget::FloatingWidgetManager(std::move(widgetDeps), this);
        dictation = floatingWidget->dictation();
        connect(m_logind, &platform::LogindClient::prepareForSleep, floatingWidget, [widget = floatingWidget](bool start) {
            if (!start)
                widget->handleWake();
        });
        floatingWidget->setFrontmostAppPaused(pausedApps->isFrontmostPaused());
        connect(pausedApps, &PausedApps::frontmostPausedChanged, floatingWidget,
                &widget::FloatingWidgetManager::setFrontmostAppPaused);
        // Escape during a drag arrives through the hotkey manager's interception.
        m_hotkeys->setOnEscapeDuringDrag([widget = QPointer(floatingWidget)] {
            if (widget)
                widget->cancelDrag();
        });
        floatingWidget->onDragActiveChanged = [keys = QPointer(m_hotkeys)](bool active) {
            if (keys)
                keys->setWidgetDragActive(active);
        };
    }
    step(QStringLiteral("floatingWidget"));

    // 21. Menu-bar manager over the shared presenter.
    menuBarManager = new MenuBarManager(defaults, domain, clock, nullptr, this);
    step(QStringLiteral("menuBarManager"));
    // W3: the dictation controller brings the main window forward through the menu-bar manager.
    controller->focusMainWindow = [menuBar = QPointer<MenuBarManager>(menuBarManager)] {
        if (menuBar)
            menuBar->presenter().show();
    };
    // The widget's menu rows and cards bring the main window forward where they point.
    floatingWidget->openSettings = [menuBar = QPointer<MenuBarManager>(menuBarManager)] {
        if (menuBar)
            menuBar->openSettings(SettingsTab::General);
    };
    const auto openPage = [menuBar = QPointer<MenuBarManager>(menuBarManager)](SidebarPage page) {
        if (!menuBar)
            return;
        menuBar->setPendingPageRequest(page);
        menuBar->presenter().show();
    };
    floatingWidget->openHistory = [openPage] { openPage(SidebarPage::Home); };
    floatingWidget->openMeetings = [openPage] { openPage(SidebarPage::Meetings); };

    // 22.-27. Main-window operations, meetings feature and its wirings.
    {
        MeetingsWiring::Dependencies deps;
        deps.defaults = &defaults;
        deps.clock = &clock;
        deps.clipboard = dict.userClipboard.get();
        deps.dataFolder = appFolder;
        deps.pulse = m_pulse;
        deps.output = m_pulse ? std::shared_ptr<SystemOutputMuting>(std::make_shared<PulseOutputMuter>(m_pulse))
                              : std::shared_ptr<SystemOutputMuting>(std::make_shared<NoOutputControl>());
        deps.inputs = audioInputManager;
        deps.mute = m_audioMute.get();
        deps.logind = m_logind;
        deps.frontmost = m_frontmost;
        deps.dictation = dictation;
        deps.selectedModel = [models = std::weak_ptr<LocalModelStore>(dict.modelStore)]() -> std::optional<std::pair<QString, bool>> {
            const auto store = models.lock();
            const auto item = store ? store->selectedModel() : std::nullopt;
            if (!item || !item->filePath)
                return std::nullopt;
            return std::make_pair(*item->filePath, item->languageMode == ModelLanguageMode::English);
        };
        deps.languages = [enhancement = QPointer<EnhancementService>(enhancementService)] {
            QStringList codes = enhancement ? QStringList(enhancement->selectedLanguages().values()) : QStringList();
            codes.sort();
            return codes;
        };
        deps.dictionary = dict.dictionaryStore.get();
        deps.spellChecker = dict.spelling.get();
        deps.enhancement = enhancementService;
        deps.authorization = m_accessTokens;
        deps.shortcuts = m_hotkeys->globalShortcuts();
        deps.externalKeys = m_hotkeys->externalKeys();
        deps.hotkeys = m_hotkeys->manager();
        deps.platformSources = !testHost;
        m_meetings = new MeetingsWiring(std::move(deps), this);
        meetings = m_meetings->service();
        floatingWidget->bindMeetings(m_meetings->widgetCoordinator(), m_meetings->widgetNotepad(),
                                     [feature = QPointer<MeetingFeatureService>(meetings)](const QUuid &id) {
                                         if (feature)
                                             feature->openMeeting(id);
                                     });
        // The notepad keeps clear of the floating widget: at the foot of the screen the widget's
        // cards would cover the notepad's foot, and its ended notice with it.
        if (MeetingNotepadFeature *notepad = m_meetings->notepadFeature()) {
            notepad->panel()->setAvailableArea([widget = QPointer<QWidget>(floatingWidget->panel())](const QWidget *window)
                                                   -> std::optional<QRect> {
                QScreen *screen = window && window->screen() ? window->screen() : QGuiApplication::primaryScreen();
                if (!screen)
                    return std::nullopt;
                return widget ? notepad_dock::clearOf(screen->availableGeometry(), widget->geometry()) : screen->availableGeometry();
            });
        }
    }
    step(QStringLiteral("meetings"));
    // W13: a meeting that records, or a meeting notice on the widget (a call offered, notes
    // ready), keeps the dictation controller's cards and notices away.
    controller->isMeetingBusy = [feature = QPointer<MeetingFeatureService>(meetings),
                                 widget = QPointer<widget::FloatingWidgetManager>(floatingWidget)] {
        if (feature && feature->coordinator() && feature->coordinator()->state() != MeetingRecordingState::Idle)
            return true;
        return widget && widget->state().meetingNotice().has_value();
    };
    // The instant path also stays off while a meeting records or a call is going on, recorded or
    // not: its stream would compete with the call for the connection.
    dict.liveService->meetingBusy = [wiring = QPointer<MeetingsWiring>(m_meetings)] {
        const MeetingCoordinator *coordinator = wiring ? wiring->coordinator() : nullptr;
        return coordinator && (coordinator->state() != MeetingCoordinator::State::Idle || coordinator->callInProgress());
    };
    // W9: a long dictation suggests meetings only to someone who never recorded one.
    controller->hasRecordedMeetings = [wiring = QPointer<MeetingsWiring>(m_meetings)] {
        return !wiring || wiring->hasRecordedMeetings();
    };

    // 28. Update service: another area.
    // 29. Tour controller; its end handler marks the app tour finished for the tips (W17).
    interactiveTourController = new InteractiveTourController(
        defaults, domain,
        forceInteractiveTour ? InteractiveTourController::LaunchMode::ForceOnEveryLaunch
                             : InteractiveTourController::LaunchMode::Standard,
        [](TourKind kind) {
            // No step points at a page the window does not show.
            const QList<TourStep> steps = TourSteps::standardSteps(kind);
            return withAvailablePages(steps);
        },
        this);
    interactiveTourController->onEnd = [](TourKind kind, InteractiveTourController::EndReason) {
        if (kind == TourKind::App && AppTips::isConfigured())
            AppTips::setHasFinishedTour(true);
    };
    step(QStringLiteral("interactiveTourController"));

    // 30.-31. Announcements: another area.
    // 33.-38. Scratchpad feature: notes, AI transforms, its shortcut and dictation into notes.
    {
        ScratchpadWiring::Dependencies deps;
        deps.dataDirectory = appFolder;
        deps.defaults = &defaults;
        deps.clock = &clock;
        deps.shortcuts = m_hotkeys->globalShortcuts();
        deps.externalKeys = m_hotkeys->externalKeys();
        deps.hotkeys = m_hotkeys->manager();
        deps.controller = controller;
        deps.enhancement = enhancementService;
        deps.authorization = m_accessTokens;
        deps.inputObserver = m_hotkeys->inputObserver();
        deps.spellChecker = m_dictation->spelling.get();
        deps.dictionary = m_dictation->dictionaryStore.get();
        deps.clipboard = m_dictation->userClipboard.get();
        m_scratchpad = new ScratchpadWiring(std::move(deps), this);
        scratchpad = m_scratchpad->service();
        // The widget offers its Scratchpad button as the scratchpad's setting says, and names
        // the scratchpad's shortcut in the button's tooltip.
        ScratchpadPreferences &preferences = m_scratchpad->feature()->preferences();
        ScratchpadShortcutBinding &binding = preferences.shortcutBinding();
        const auto followScratchpad = [state = QPointer<widget::FloatingWidgetState>(&floatingWidget->state()),
                                       prefs = QPointer<ScratchpadPreferences>(&preferences),
                                       shortcut = QPointer<ScratchpadShortcutBinding>(&binding)] {
            if (!state || !prefs || !shortcut)
                return;
            state->setShowsScratchpadButton(prefs->showsWidgetButton());
            const std::optional<ScratchpadShortcut> active = shortcut->active();
            state->setScratchpadShortcutLabel(active ? std::optional<QString>(active->description()) : std::nullopt);
        };
        followScratchpad();
        connect(&preferences, &ScratchpadPreferences::changed, floatingWidget, followScratchpad);
        connect(&binding, &ScratchpadShortcutBinding::activeChanged, floatingWidget, followScratchpad);
    }
    step(QStringLiteral("scratchpad"));

    // Stacked messages: with the setting on, a dictation for a chat is split into sentences,
    // checked in the Message Preview and sent through the paste engine, Return after each.
    {
        Dictation &dict = *m_dictation;
        QPointer<LocalTranscriptionController> ctl(controller);
        dict.messagePreview = std::make_unique<StackedMessagePreviewWindow>(
            m_scratchpad->desktop(), &defaults,
            [ctl](QStringList messages, dictation::StackedMessagePreview preview) {
                if (!ctl)
                    return;
                (void)[](QCoro::Task<void> sending) -> QCoro::Task<void> {
                    co_await std::move(sending);
                }(ctl->sendStackedMessages(std::move(messages), std::move(preview)));
            },
            [ctl](QStringList messages) {
                if (ctl)
                    ctl->copyStackedMessages(messages);
            });
        StackedMessagesRoute::Parts parts;
        parts.enabled = [d = &defaults] { return d->boolValue(QStringLiteral("Quillhaven.StackedMessages.Enabled")); };
        parts.plan = &StackedMessageSplitter::messages;
        parts.appName = &chatApplicationName;
        if (dict.pasteEngine) {
            parts.canPostEvents = [keys = dict.routedKeystrokes.get()] { return keys->canPost(); };
            parts.send = [engine = dict.pasteEngine.get(), targets = &dict.capturedTargets](
                             QStringList messages, dictation::DictationTarget target, std::optional<QUuid> operationId) {
                return sendMessagesByPaste(engine, std::move(messages), targets->original(target), operationId);
            };
        }
        dict.stackedMessages = std::make_unique<StackedMessagesRoute>(*dict.messagePreview, std::move(parts));
        controller->setStackedMessages(dict.stackedMessages.get());
    }
    step(QStringLiteral("stackedMessages"));

    // What input needs of the system, asked each time a snapshot is taken.
    InputPermissions::setChecks({
        [] { return platform::accessibilityEnabled().value_or(false); },
        [] { return probeX11Extensions().xtest; },
        [] { return probeX11Extensions().xinput2; },
        [] { return PulseConnection::create(kSoundServerClientName).ok(); },
    });

    // 39. Read whether the application starts at login, for the settings pane's first showing.
    // An entry written by a copy that was installed or moved since starts this one from now on.
    QTimer::singleShot(0, this, [this] {
        LaunchAtLogin launch(LaunchAtLogin::runningExecutable());
        launch.followExecutable();
        m_launchAtLogin = launch.isEnabled();
    });
    step(QStringLiteral("launchAtLogin"));
}

LiveDictationService *AppServices::liveDictation() const
{
    return m_dictation->liveService.get();
}

AppServices::~AppServices()
{
    // The services go before the sources they hold by reference: the hotkey manager before its
    // listeners (inside the wiring), the audio services before the sound server connection, the
    // mute service and the cleanup gate, the enhancement service before its token provider.
    // The Message Preview goes before the scratchpad desktop its panel watches.
    if (m_dictation) {
        if (m_dictation->controller)
            m_dictation->controller->setStackedMessages(nullptr);
        m_dictation->stackedMessages.reset();
        m_dictation->messagePreview.reset();
    }
    // The scratchpad goes before the hotkeys and the dictation controller it reaches.
    delete m_scratchpad;
    m_scratchpad = nullptr;
    scratchpad = nullptr;
    delete m_hotkeys;
    m_hotkeys = nullptr;
    hotkeyManager = nullptr;
    // The dictation controller before the neighbours it points to; the recording controller
    // must no longer call into it.
    delete transcriptionController;
    transcriptionController = nullptr;
    if (recordingController)
        recordingController->onSystemWillSleep = nullptr;
    if (m_dictation) {
        m_dictation->recoveryCenter.reset(); // before the bridge whose callbacks it holds
        m_dictation->recovery.reset();
        m_dictation->hotkeyControl.reset();
        m_dictation->controller.reset();
    }
    m_dictation.reset();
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

bool AppServices::buildInsertion(AppDefaults &defaults, Clock &clock)
{
    Dictation &dict = *m_dictation;
    // The clipboard is the GUI application's; a headless run has none.
    auto *gui = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    QClipboard *clipboard = gui ? QGuiApplication::clipboard() : nullptr;
    auto windows = std::make_unique<XWindowSystem>(m_x11, clock);
    auto keystrokes = std::make_unique<XKeystrokePoster>(m_x11, clock);
    // The accessibility bus's own switch first: asking the registry when it is off can stall.
    const bool accessibility = windows->isAvailable() && platform::accessibilityEnabled().value_or(false)
        && AtspiAXClient::isAvailable();
    if (!clipboard || !windows->isAvailable() || !keystrokes->isAvailable() || !accessibility) {
        qCWarning(lcApp).noquote() << LogEvent(QStringLiteral("field_insertion_unavailable"))
                                          .add(QStringLiteral("clipboard"), clipboard ? QStringLiteral("yes") : QStringLiteral("no"))
                                          .add(QStringLiteral("x11"), windows->isAvailable() ? QStringLiteral("yes") : QStringLiteral("no"))
                                          .add(QStringLiteral("xtest"), keystrokes->isAvailable() ? QStringLiteral("yes") : QStringLiteral("no"))
                                          .add(QStringLiteral("atspi"), accessibility ? QStringLiteral("yes") : QStringLiteral("no"));
        return false;
    }
    dict.windows = std::move(windows);
    dict.keystrokes = std::move(keystrokes);
    dict.ax = std::make_unique<AtspiAXClient>(QStringLiteral(".ax.dictation"));
    XWindowSystem *x11 = dict.windows.get();
    const bool wayland = wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland;
    PasteCapabilities caps;
    caps.waylandSession = wayland;
    caps.xtest = dict.keystrokes->isAvailable();
    caps.ourWindowsOnX11 = QGuiApplication::platformName() == u"xcb";
    if (wayland) {
        dict.virtualKeyboard = std::make_unique<wayland::WaylandVirtualKeyboard>(clock);
        caps.virtualKeyboard = dict.virtualKeyboard->isAvailable();
        // GNOME and KDE give clients no virtual keyboard; their RemoteDesktop portal asks the user
        // once. A portal without it makes the post fail, which leaves the text on the clipboard.
        const wayland::Desktop desktop = wayland::detectDesktop(QProcessEnvironment::systemEnvironment());
        if (!caps.virtualKeyboard && (desktop == wayland::Desktop::Gnome || desktop == wayland::Desktop::Kde)) {
            AppDefaults *store = &defaults;
            const QString key = QStringLiteral("Quillhaven.RemoteDesktopRestoreToken");
            dict.remoteDesktop = std::make_unique<RemoteDesktopKeystrokes>(
                QDBusConnection::sessionBus(), [store, key] { return store->stringValue(key); },
                [store, key](const QString &token) { store->setValue(key, token); });
            caps.remoteDesktop = true;
        }
        dict.dataControl = std::make_unique<wayland::WaylandDataControlPasteboard>();
        caps.dataControl = dict.dataControl->isAvailable();
        if (!caps.dataControl)
            dict.dataControl.reset();
    }
    RoutedKeystrokes::Posters posters;
    posters.xtest = dict.keystrokes.get();
    posters.virtualKeyboard = dict.virtualKeyboard.get();
    posters.remoteDesktop = dict.remoteDesktop.get();
    dict.routedKeystrokes = std::make_unique<RoutedKeystrokes>(caps, posters, [x11, wayland]() -> FocusedIsX11 {
        // In an X11 session every window is an X11 window; in a Wayland one, XWayland's active
        // window is none while a Wayland client has the focus.
        return wayland ? FocusedIsX11(x11->activeWindow() != 0) : FocusedIsX11(true);
    });
    if (wayland) {
        dict.toplevels = std::make_unique<wayland::WaylandToplevels>();
        if (!dict.toplevels->isAvailable())
            dict.toplevels.reset();
    }
    wayland::WaylandToplevels *toplevels = dict.toplevels.get();
    dict.workspace = std::make_unique<FallbackWorkspace>(*x11, [wayland, toplevels]() -> std::optional<TargetApplication> {
        if (!wayland)
            return std::nullopt;
        // The compositor's application id names the application as its desktop entry does (the
        // terminal tables go by it); AT-SPI gives the process. A client without AT-SPI (foot)
        // has no process we can learn.
        const std::optional<QString> listed = toplevels ? toplevels->activeApplicationId() : std::nullopt;
        const auto active = AtspiAXClient::activeApplication(0.5);
        if (!active)
            return listed ? std::optional(TargetApplication{0, listed}) : std::nullopt;
        std::optional<QString> id = listed;
        if (!id && !active->name.isEmpty())
            id = active->name;
        else if (!id)
            if (QFile comm(QStringLiteral("/proc/%1/comm").arg(active->pid)); comm.open(QIODevice::ReadOnly))
                id = QString::fromLocal8Bit(comm.readAll()).trimmed();
        return TargetApplication{active->pid, id};
    });
    qCInfo(lcApp).noquote() << LogEvent(QStringLiteral("paste_routes"))
                                   .add(QStringLiteral("session"), wayland ? QStringLiteral("wayland") : QStringLiteral("x11"))
                                   .add(QStringLiteral("xtest"), caps.xtest ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("virtual_keyboard"), caps.virtualKeyboard ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("remote_desktop"), caps.remoteDesktop ? QStringLiteral("yes") : QStringLiteral("no"))
                                   .add(QStringLiteral("clipboard"), clipboardRouteCode(PasteRoutes::clipboardRoute(caps)));
    RoutedKeystrokes *keys = dict.routedKeystrokes.get();
    dict.permissions = std::make_unique<XInputPermissions>([] { return AtspiAXClient::isAvailable(); },
                                                           [keys] { return keys->canPost(); });
    dict.pasteboard = std::make_unique<QtPasteboard>(clipboard);
    // Data-control is the whole clipboard of a Wayland session; XWayland's CLIPBOARD is only
    // bridged to Wayland clients while an X11 window has the focus.
    Pasteboard *borrowed = dict.dataControl ? static_cast<Pasteboard *>(dict.dataControl.get()) : dict.pasteboard.get();
    dict.leases = std::make_unique<ClipboardLeaseManager>(*borrowed, clock);
    PasteEngineEnvironment environment;
    // Our posted keys would land in a note window that holds the keyboard: copy instead.
    environment.scratchpadBlocksSyntheticInput = [self = QPointer<AppServices>(this)] {
        return self && self->m_scratchpad && self->m_scratchpad->noteHasKeyboard();
    };
    // The meeting notepad holds editors too: while it has the keyboard, text stays with us.
    environment.ownPanelHasKeyboard = [] { return MeetingNotepadWindow::ownPanelHasKeyboard(); };
    environment.workspace = dict.workspace.get();
    environment.permissions = dict.permissions.get();
    environment.ax = dict.ax.get();
    environment.keystrokes = dict.routedKeystrokes.get();
    environment.clipboard = dict.leases.get();
    environment.clock = &clock;
    // The engine's steps (focus check, clipboard, Ctrl+V, verification) in the pipeline trace.
    environment.trace = [trace = &dict.trace](const QUuid &operationId, const QString &phase, const QString &detail) {
        trace->detail(operationId, phase, detail);
    };
    dict.pasteEngine = std::make_unique<PasteEngine>(environment);
    dict.writingContext = std::make_unique<WritingContextPreferences>(defaults);
    DictationTargetCapture::Services capture;
    capture.ax = dict.ax.get();
    capture.clock = &clock;
    capture.accessibilityTrusted = [] { return AtspiAXClient::isAvailable(); };
    capture.policy = [preferences = dict.writingContext.get(), enhancement = QPointer<EnhancementService>(enhancementService)] {
        return preferences->policy(enhancement && enhancement->isEnabled());
    };
    capture.isElectron = &DictationTargetCapture::isElectronApplication;
    dict.targetCapture = std::make_unique<DictationTargetCapture>(capture);
    dict.targetAdapter = std::make_unique<dictation::TargetCaptureAdapter>(*dict.targetCapture, *dict.workspace, dict.capturedTargets);
    dict.inserterAdapter = std::make_unique<dictation::PasteEngineInserter>(*dict.pasteEngine, *dict.leases, dict.capturedTargets);
    return true;
}

LocalTranscriptionController *AppServices::dictationController() const
{
    return m_dictation ? m_dictation->controller.get() : nullptr;
}

dictation::TargetCapture *AppServices::dictationTargets() const
{
    return m_dictation ? m_dictation->targets : nullptr;
}

dictation::TextInserter *AppServices::dictationInserter() const
{
    return m_dictation ? m_dictation->inserter : nullptr;
}

AnnouncementCenter *AppServices::announcementCenter() const
{
    return m_dictation ? m_dictation->announcementCenter.get() : nullptr;
}

DictationRecoveryCenter *AppServices::recoveryCenter() const
{
    return m_dictation ? m_dictation->recoveryCenter.get() : nullptr;
}

TranscriptHistoryStore *AppServices::historyStore() const
{
    return m_dictation ? m_dictation->historyStore.get() : nullptr;
}

ClipboardLeaseManager *AppServices::clipboardLeases() const
{
    return m_dictation ? m_dictation->leases.get() : nullptr;
}

UserClipboard *AppServices::userClipboard() const
{
    return m_dictation ? m_dictation->userClipboard.get() : nullptr;
}

PersonalDictionaryStore *AppServices::dictionaryStore() const
{
    return m_dictation ? m_dictation->dictionaryStore.get() : nullptr;
}

LocalModelStore *AppServices::localModelStore() const
{
    return m_dictation ? m_dictation->modelStore.get() : nullptr;
}

WritingContextPreferences *AppServices::writingContextPreferences() const
{
    return m_dictation ? m_dictation->writingContext.get() : nullptr;
}

std::unique_ptr<AudioRecorder> AppServices::makeAudioRecorder() const
{
    if (m_pulse)
        return std::make_unique<PulseAudioRecorder>(m_pulse);
    return std::make_unique<NoAudioRecorder>();
}

} // namespace qh

#include "AppServices.moc"

#include "moc_AppServices.cpp"
