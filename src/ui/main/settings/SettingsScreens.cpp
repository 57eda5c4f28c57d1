/*
 * Registers the settings modal in many states with a screen catalogue, and lends the same panes
 * and services to other screens. Services builds real settings objects over a temporary folder and
 * a manual clock, and small in-memory classes take the place of dictation, key monitoring,
 * updates, meetings and keyrings. modal() creates the services, lets a prepare function change
 * them, takes the pointers with panes() and then builds the view. That order matters, because
 * preparing may replace service objects whose addresses the panes keep. Dialogs, server tests and
 * scrolling are applied to the finished modal, and the services are deleted when the root widget
 * or the given owner is destroyed.
 */
#include "ui/main/settings/SettingsScreens.h"

#include "speech/models/MeetingModelManifest.h"
#include "ui/design/controls/QHLanguageSelectionList.h"
#include "ui/design/controls/QHTextField.h"
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/DataPrivacySettingsPane.h"

#include "ui/main/settings/DictationKeyLayerNote.h"

#include "ai/AiAvailability.h"
#include "ai/AiCertificateTrust.h"
#include "ai/AiLocalModels.h"
#include "ai/AiServerKeys.h"
#include "ai/AiServerProbe.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "shell/AppUpdates.h"
#include "shell/ShellServices.h"
#include "shell/DictationActivity.h"
#include "shell/DictationState.h"
#include "meetings/settings/MeetingSettingValues.h"
#include "shell/MenuBarManager.h"
#include "shell/PausedApps.h"
#include "audio/AudioInputManager.h"
#include "core/AppDefaults.h"
#include "input/FnHotkeyCoordinator.h"
#include "input/HotkeyManager.h"
#include "insertion/context/WritingContextPreferences.h"
#include "ai/SecretTokenProvider.h"
#include "ai/TokenStore.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/MouseButtonRow.h"
#include "ui/scratchpad/page/ScratchpadScreenHotkeys.h"
#include "ui/main/settings/ScratchpadSettingsSection.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsPaneFactory.h"
#include "ui/main/settings/SettingsPermissions.h"
#include "ui/main/settings/ShortcutRecorder.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/screens/ScreenCatalogue.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"
#include "vocabulary/history/TranscriptHistoryStore.h"
#include "meetings/feature/MeetingsSetup.h"
#include "speech/models/ModelDownloadAdvice.h"
#include "doubles/FixedMicrophones.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPromise>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QNetworkAccessManager>

#include <qcoro/qcorofuture.h>

namespace qh {

namespace {
// Equal to SettingsModalView::cardSize, so that the card fills the screen exactly. The two are
// written separately and have to be changed together.
constexpr QSize modalSize{960, 640};

// The dictation that HotkeyManager is given to control: idle, with no operation and nothing being
// inserted. Toggling and cancelling call done at once, so a caller that waits for the end goes on
// directly. They call it without a test, so an empty std::function would throw.
class IdleDictation final : public DictationControlling {
public:
    DictationPhase phase() const override { return DictationPhase::Idle; }
    bool insertionWorkInProgress() const override { return false; }
    std::optional<QUuid> currentOperationId() const override { return std::nullopt; }
    void toggleRecording(std::function<void()> done) override { done(); }
    void cancelDictation(bool, std::function<void()> done) override { done(); }
    void showStillBusyNotice() override {}
    bool showHandsFreeLockHint(const QString &, const QUuid &) override { return false; }
    void dismissHandsFreeLockHint() override {}
};

// The state given to the floating widget's manager. It agrees with IdleDictation on the idle phase
// and reports no notice for recording or processing and no feedback timeline.
class IdleState final : public DictationStatePublisher {
public:
    DictationPhase phase() const override { return DictationPhase::Idle; }
    DeliveryState deliveryState() const override { return {}; }
    std::optional<RecordingNotice> recordingNotice() const override { return std::nullopt; }
    std::optional<RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
};

// The Fn key service without a key listener: starting, stopping and retrying do nothing, and it
// says that it runs and that the system action is ready. A screen chooses the status to show
// through publish(), and before that the status is Inactive.
class ScreenFn final : public FnHotkeyServing {
public:
    void setEventHandler(std::function<void(FnHotkeyInputEvent)>) override {}
    void setStatusHandler(std::function<void(FnHotkeyMonitoringStatus)> handler) override { m_handler = std::move(handler); }
    FnHotkeyMonitoringStatus status() const override { return m_status; }
    bool isRunning() const override { return true; }
    bool systemActionIsReady() const override { return true; }
    void start() override {}
    void stop() override {}
    void retry() override {}
    void authorizeSystemAction() override {}
    void releaseSystemAction() override {}
    void releaseForTermination() override {}
    void publish(FnHotkeyMonitoringStatus status)
    {
        // The status is stored before the handler runs, so a handler that asks status() gets the
        // new value. With no handler set yet, the value simply waits to be read.
        m_status = status;
        if (m_handler)
            m_handler(status);
    }

private:
    std::function<void(FnHotkeyMonitoringStatus)> m_handler;
    FnHotkeyMonitoringStatus m_status = FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::Inactive);
};

// Named shortcuts kept in a hash instead of being registered with the desktop. The screens start
// with an empty hash, so description() finds nothing until record() is called.
class MemoryShortcuts final : public NamedShortcuts {
public:
    QHash<QString, QString> texts;
    std::optional<QString> description(const QString &name) const override
    {
        // A name that is missing gives nullopt, which is different from a name that is stored with
        // an empty text.
        return texts.contains(name) ? std::optional<QString>(texts.value(name)) : std::nullopt;
    }
    bool record(const QString &name, quint32, quint32) override
    {
        // The pressed keys are ignored: whatever was recorded reads as Ctrl+Alt+N. The text goes
        // in before changed() is emitted, so a listener that asks for the description finds it.
        texts.insert(name, QStringLiteral("Ctrl+Alt+N"));
        Q_EMIT changed(name);
        return true;
    }
    void clear(const QString &name) override
    {
        texts.remove(name);
        Q_EMIT changed(name);
    }
};

// The update service as the screens show it: a copy that may check now, with the automatic
// switch's flags and, once an update is downloaded, the text of its wait.
class ScreenUpdates final : public AppUpdates {
public:
    bool allows = true;
    bool canCheck = true;
    bool checks = true;
    bool downloads = true;
    std::optional<QString> pending;
    bool canCheckForUpdates() const override { return canCheck; }
    bool automaticallyChecksForUpdates() const override { return checks; }
    bool automaticallyDownloadsUpdates() const override { return downloads; }
    bool allowsAutomaticUpdates() const override { return allows; }
    bool isUpdateSessionInProgress() const override { return false; }
    bool hasPendingAutomaticInstall() const override { return pending.has_value(); }
    void checkForUpdates() override {}
    void setAutomaticUpdatesEnabled(bool on) override
    {
        // One switch drives both flags, so checking and downloading cannot differ after a toggle.
        // They differ only where a screen sets the fields itself, which emits nothing.
        checks = downloads = on;
        Q_EMIT changed();
    }
    std::optional<QString> statusMessage() const override { return std::nullopt; }
    std::optional<QString> pendingInstallMessage() const override { return pending; }
};

// The meetings service for the panes, without a coordinator or a next meeting. Its preferences are
// real and write to the screen's defaults, while calendar, models and audio are plain fields.
// Writing those fields announces nothing, so the screens set them in prepare, before the pane is
// built.
class ScreenMeetings final : public MeetingFeatureService {
public:
    explicit ScreenMeetings(AppDefaults &defaults) : m_preferences(new MeetingSettingValues(defaults, this)) {}
    MeetingCoordinatorService *coordinator() const override { return nullptr; }
    NextMeetingSource *nextMeeting() const override { return nullptr; }
    void start() override {}
    bool hasPendingSummaryDrafts() const override { return false; }
    // Reports success at once, as there are no drafts to write.
    void flushSummaryDrafts(std::function<void(bool)> done) override { done(true); }
    void showFirstPendingDraft() override {}
    void showNotepad() override {}
    void pauseModelDownloads(Done done) override { done(); }
    MeetingSettingValues *preferences() const override { return m_preferences; }
    bool hasMeetings() const override { return true; }
    CalendarState calendarState() const override { return calendar; }
    CalendarState calendar = CalendarState::connected;
    // No setup unless a state sets one: the pane without its banner.
    std::optional<SetupModels> setupModels() const override { return models; }
    std::optional<SystemAudioState> systemAudio() const override { return audio; }
    bool setupNeedsAttention() const override
    {
        // Without models the answer is false, whatever the audio is. With models set, an audio
        // state other than confirmed is enough, and an unset one counts as such because an empty
        // optional differs from confirmed. For example, downloading with confirmed audio gives
        // true through the kind, and missing with needed audio gives true already at the first
        // test.
        return models && (audio != SystemAudioState::confirmed || models->kind == SetupModels::Kind::missing
                          || models->kind == SetupModels::Kind::downloading || models->kind == SetupModels::Kind::failed);
    }
    std::optional<SetupModels> models;
    std::optional<SystemAudioState> audio;

private:
    MeetingSettingValues *m_preferences;
};

class ScreenScratchpad final : public ScratchpadService {
public:
    bool hasUnsavedWork() const override { return false; }
    void saveForTermination(Done done) override { done(); }
    void revealUnsavedWork() override {}
};

// A keyring for one token, held in a public field so that a screen can fill it before the panes
// are built. The coroutines await nothing, so each has its result ready without the event loop.
class MemoryTokens final : public TokenStore {
public:
    std::optional<QString> token;
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(token); }
    QCoro::Task<bool> write(QString value) override
    {
        token = value;
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        token.reset();
        co_return true;
    }
};

// One keyring in memory for the servers' keys, a secret for each account.
class MemoryAccountTokens final : public TokenStore {
public:
    // The hash is shared and the account is this object's own. Two stores made for the same
    // account therefore see the same secret, and a store can be thrown away without losing what it
    // wrote.
    MemoryAccountTokens(std::shared_ptr<QHash<QString, QString>> secrets, QString account)
        : m_secrets(std::move(secrets)), m_account(std::move(account))
    {
    }
    QCoro::Task<std::optional<QString>> read() override
    {
        // A missing account gives nullopt, while an empty secret that was stored would come back
        // as an empty string.
        co_return m_secrets->contains(m_account) ? std::optional<QString>(m_secrets->value(m_account)) : std::nullopt;
    }
    QCoro::Task<bool> write(QString value) override
    {
        m_secrets->insert(m_account, value);
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        m_secrets->remove(m_account);
        co_return true;
    }

private:
    std::shared_ptr<QHash<QString, QString>> m_secrets;
    QString m_account;
};

// A server that lists three models and answers the check; screens send nothing anywhere.
class ScreenServerProbe final : public AiServerProbe {
public:
    QCoro::Task<Result<QStringList>> listModels(AiServerSettings::Server, std::optional<QString>) override
    {
        // The second name is the model that useServerAi() selects, so the chosen model is found in
        // the list.
        co_return QStringList{QStringLiteral("llama3.1:8b-instruct"), QStringLiteral("qwen2.5:7b-instruct"),
                              QStringLiteral("mistral-nemo:12b")};
    }
    QCoro::Task<Outcome> test(AiServerSettings::Server server, std::optional<QString>) override
    {
        co_return Outcome{true, QCoreApplication::translate("OpenAiServerProbe", "%1 answered with %2.")
                                    .arg(server.baseUrl.host(), server.model)};
    }
};

// Every service the panes show, in a temporary folder, on the screen's fixed clock.
struct Services : QObject {
    // The members held by value, such as fn, microphones and dictationControl, exist before this
    // body runs, so their addresses can be handed out here. The defaults come first because nearly
    // all the later services take them.
    explicit Services(ScreenContext &context) : clock(context.clock())
    {
        defaults = std::make_unique<AppDefaults>(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Screens"));
        HotkeyManager::Listeners listeners;
        // The manager gets the ScreenFn of this object, which is how a status that a screen
        // publishes can reach it.
        listeners.fnHotkeyService = &fn;
        hotkeys = std::make_unique<HotkeyManager>(dictationControl, *defaults, clock, false, listeners);
        AudioInputDevice studio{1, QStringLiteral("usb-studio"), QStringLiteral("Studio Microphone"), {}};
        studio.transport.kind = AudioDeviceTransport::Kind::Usb;
        AudioInputDevice laptop{2, QStringLiteral("builtin"), QStringLiteral("Laptop Microphone"), {}};
        laptop.transport.kind = AudioDeviceTransport::Kind::BuiltIn;
        AudioInputDevice loop{3, QStringLiteral("loop"), QStringLiteral("Monitor of Speakers"), {}};
        loop.transport.kind = AudioDeviceTransport::Kind::Virtual;
        // The device list and the default are filled in before AudioInputManager is created over
        // them. The default is ID 2, the laptop's microphone, although the studio microphone
        // stands first in the list.
        microphones.current.availableDevices = {studio, laptop, loop};
        microphones.current.defaultInputDeviceID = 2;
        audio = std::make_unique<AudioInputManager>(*defaults, QStringLiteral("Screens"), microphones,
                                                    [](auto) { return std::make_unique<UnwatchedMicrophones>(); });
        certificates = std::make_unique<AiCertificateTrust>(*defaults);
        EnhancementService::Options options;
        // The starting state has a service address, and aiModels, localAi and aiServer stay null.
        // useLocalAi() replaces this enhancement service by one without an address.
        options.proxyUrl = QUrl(QStringLiteral("https://ai.example.org"));
        enhancement = std::make_unique<EnhancementService>(*defaults, clock, trace, network, options);
        enhancement->setSelectedLanguages({QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                           QStringLiteral("es"), QStringLiteral("it")});
        paused = std::make_unique<PausedApps>(*defaults, nullptr, false);
        activity = std::make_unique<DictationActivity>(clock);
        menuBar = std::make_unique<MenuBarManager>(*defaults, QStringLiteral("Screens"), clock);
        writing = std::make_unique<WritingContextPreferences>(*defaults);
        history = std::make_unique<TranscriptHistoryStore>(dir.filePath(QStringLiteral("History.json")), *defaults, clock);
        dictionary = std::make_unique<PersonalDictionaryStore>(dir.filePath(QStringLiteral("Dictionary.json")), *defaults);
        // The widget's settings without its panel: it stays hidden as during onboarding.
        widget::FloatingWidgetManager::Dependencies widgetDeps;
        widgetDeps.controller = &dictationState;
        widgetDeps.onboarding = widget::WidgetOnboardingPresence::hidden;
        widgetDeps.defaults = defaults.get();
        widgetDeps.domain = QStringLiteral("Screens");
        widgetDeps.clock = &clock;
        floatingWidget = std::make_unique<widget::FloatingWidgetManager>(std::move(widgetDeps));
        meetings = std::make_unique<ScreenMeetings>(*defaults);
        auto store = std::make_unique<MemoryTokens>();
        // The provider takes ownership of the store. The plain pointer stays behind so that a
        // screen can still put a token in, and it is valid as long as tokens holds the provider.
        tokenStore = store.get();
        tokens = std::make_unique<SecretTokenProvider>(std::move(store));
        // The folder has to exist first, since opening a QFile for writing creates no directories.
        QDir(dir.path()).mkpath(QStringLiteral("applications"));
        // Writes a minimal desktop entry, so that an application ID has a name to show. The ID
        // becomes the file name: org.example.Racer is written to
        // applications/org.example.Racer.desktop with the name Starfield Racer. If the file can't
        // be opened, the entry is left out without a message.
        const auto entry = [this](const QString &id, const QString &name) {
            QFile file(dir.filePath(QStringLiteral("applications/") + id + QStringLiteral(".desktop")));
            if (file.open(QIODevice::WriteOnly))
                file.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nIcon=applications-games\n").arg(name).toUtf8());
        };
        entry(QStringLiteral("org.example.Racer"), QStringLiteral("Starfield Racer"));
        entry(QStringLiteral("org.example.Chess"), QStringLiteral("Chess"));
        applicationInfo = std::make_unique<ApplicationInfoCache>(QStringList{dir.filePath(QStringLiteral("applications"))});
        // The shortcut is stored before the preferences are created over the same defaults, and
        // the binding is refreshed once they exist. The one scratchpadHotkeys object fills both of
        // the constructor's hotkey arguments.
        defaults->setValue(ScratchpadShortcutBinding::shortcutKey, ScratchpadPreferences::suggestedShortcut().stored());
        scratchpadPreferences = std::make_unique<ScratchpadPreferences>(*defaults, scratchpadHotkeys, scratchpadHotkeys);
        scratchpadPreferences->shortcutBinding().refresh();
    }

    // AI on this computer instead of a service address: the application's own service, with a
    // model of the recommended size when `withModel`.
    void useLocalAi(bool withModel)
    {
        const QString folder = dir.filePath(QStringLiteral("Models/AI"));
        if (withModel) {
            QDir().mkpath(folder);
            // The first entry of the built-in catalogue counts as the recommended model. Other
            // screens use the same entry for their downloads, so a new order in the catalogue
            // changes them all.
            const AiCatalogueModel &recommended = AiCatalogueModel::builtIns().constFirst();
            QFile file(QDir(folder).filePath(recommended.file));
            if (file.open(QIODevice::WriteOnly))
                file.resize(recommended.bytes); // sparse: the size is what the row shows
            defaults->setValue(AiLocalModels::selectedModelKey, recommended.file);
        }
        // The lambda ignores its argument and returns 2 to the power of 40, which is
        // 1,099,511,627,776, so the pane doesn't depend on the disk of the computer it runs on.
        // The cast comes before the shift, because a 32-bit int can't hold the result.
        aiModels = std::make_unique<AiLocalModels>(folder, *defaults, [](const QString &) { return std::optional<qint64>(qint64(1) << 40); },
                                                   &installer);
        AiServiceSupervisor::Options local;
        // The lambda keeps the plain address of the models, so aiModels has to outlive localAi.
        // The destructor keeps to that by resetting localAi first.
        local.backend = AiServiceSupervisor::immediate([models = aiModels.get()] { return models->serviceBackend(); });
        localAi = std::make_unique<AiServiceSupervisor>(std::move(local), clock);
        EnhancementService::Options options;
        // The assignment deletes the service made in the constructor once the new one is built.
        // Pointers taken earlier through panes() would then point to a deleted object, so this
        // function has to run before panes(). The languages are set again on the new object, now
        // two instead of five.
        enhancement = std::make_unique<EnhancementService>(*defaults, clock, trace, network, options);
        enhancement->setSelectedLanguages({QStringLiteral("en"), QStringLiteral("de")});
        enhancement->setTarget(localAi.get());
        aiServer = std::make_unique<AiServerSettings>(*defaults);
        // The shared pointer is copied into the factory, so each store it makes works on the same
        // secrets. A key that useServerAi() inserts later is therefore found as well.
        serverKeys = std::make_unique<AiServerKeys>(*aiServer, [secrets = serverSecrets](const QString &account, const QString &) {
            return std::make_unique<MemoryAccountTokens>(secrets, account);
        });
        AiAvailability::Sources sources;
        sources.localService = localAi.get();
        sources.localModels = aiModels.get();
        sources.server = aiServer.get();
        sources.certificates = certificates.get();
        availability = std::make_unique<AiAvailability>(std::move(sources));
        // Connected last, when the local service, the models, the server settings and the
        // certificates that it draws on are all in place.
        enhancement->setAvailability(availability.get());
    }

    // AI on the user's server at `address`, with a model chosen and a key stored.
    void useServerAi(const QString &address)
    {
        // Creates aiServer and its key stores, which are null until then; without it the next line
        // would use a null pointer. No model file is written, since the server has its own models.
        useLocalAi(false);
        aiServer->setWhere(AiServerSettings::Where::server);
        aiServer->setBaseUrl(address);
        aiServer->setModel(QStringLiteral("qwen2.5:7b-instruct"));
        // The account comes from the server's origin, so the address has to be set before this
        // line. The stored secret and the flag that a key was given are separate, and both are set
        // for the same origin.
        serverSecrets->insert(AiServerKeys::accountFor(aiServer->origin()), QStringLiteral("stored"));
        aiServer->setKeyGiven(aiServer->origin(), true);
    }

    // Copies plain pointers to the services as they are at this moment. It has to be called after
    // useLocalAi() or useServerAi(), and the result may not be used after this object is deleted.
    // Services that were not created, such as aiModels with a service address, go out as null.
    SettingsPaneServices panes()
    {
        SettingsPaneServices s;
        s.aiModels = aiModels.get();
        s.localAi = localAi.get();
        s.aiServer = aiServer.get();
        s.aiServerKeys = serverKeys.get();
        // The probe is a member that exists in any case, so it is passed on only together with the
        // server settings it belongs to.
        s.aiServerProbe = aiServer ? &serverProbe : nullptr;
        s.defaults = defaults.get();
        s.menuBar = menuBar.get();
        s.dictation = activity.get();
        s.clock = &clock;
        s.hotkeys = hotkeys.get();
        s.audio = audio.get();
        s.enhancement = enhancement.get();
        s.pausedApps = paused.get();
        s.shortcuts = &shortcuts;
        s.updater = &updates;
        s.widget = floatingWidget.get();
        s.history = history.get();
        s.dictionary = dictionary.get();
        s.writingContext = writing.get();
        s.meetings = meetings.get();
        s.scratchpad = &scratchpad;
        s.scratchpadPreferences = scratchpadPreferences.get();
        s.tokens = tokens.get();
        s.certificates = certificates.get();
        s.dataFolder = dir.path();
        s.tracingEnabled = true;
        s.permissions = &permissionState;
        // The inputs are copied into the callback, so changing keyLayer afterwards has no effect
        // on it. Without inputs the callback stays empty.
        if (keyLayer)
            s.keyLayer = [layer = *keyLayer] { return describeDictationKeyLayer(layer); };
        s.requestAccessibility = [] { return std::optional<QString>(); };
        s.readLaunchAtLogin = [] { return true; };
        s.setLaunchAtLogin = [](bool on) { return on; };
        // An empty list of windows keeps the applications that happen to run on the computer out
        // of the picture.
        s.applications.windows = [] { return QList<RunningWindow>{}; };
        s.applicationInfo = applicationInfo.get();
        return s;
    }

    QTemporaryDir dir;
    ManualClock &clock;
    NullPipelineTrace trace;
    QNetworkAccessManager network; // never used: the screens send nothing
    IdleDictation dictationControl;
    IdleState dictationState;
    ScreenFn fn;
    FixedMicrophones microphones;
    MemoryShortcuts shortcuts;
    ScreenUpdates updates;
    ScreenScratchpad scratchpad;
    ScratchpadScreenHotkeys scratchpadHotkeys;
    MemoryTokens *tokenStore = nullptr;
    InputPermissions::Snapshot permissions{true, true, true, true, QStringLiteral("quillhaven"), {}, 0, false, {}};
    // The reader looks at permissions only when a snapshot is first asked for. A screen can
    // therefore change the fields in prepare, and the pane shows the changed values without a
    // refresh.
    SettingsPermissions permissionState{[this] { return permissions; }};
    // A Wayland desktop's key layer; none: an X11 session, where nothing is said.
    std::optional<DictationKeyLayerInputs> keyLayer;
    std::unique_ptr<AppDefaults> defaults;
    std::unique_ptr<HotkeyManager> hotkeys;
    std::unique_ptr<AudioInputManager> audio;
    // Screens start no transfer: a download ends at once, as one without a connection does,
    // or stays where it is (`runsAt`, a share of the model), or was paused before (`kept` bytes).
    struct OfflineInstaller final : AiModelInstaller {
        std::optional<double> runsAt;
        std::optional<qint64> kept;
        QPromise<void> never; // ends the running download with the screen
        QCoro::Task<Status> install(AiCatalogueModel model, QString, Progress progress) override
        {
            if (runsAt) {
                // With runsAt at 0.37, a model of 1,000,000,000 bytes reports 370,000,000 as done.
                // The report comes before the wait, because nothing after the wait would reach the
                // row while the screen is up.
                progress(qint64(double(model.bytes) * *runsAt), model.bytes);
                never.start();
                QFuture<void> waiting = never.future();
                // Nothing in this class finishes the promise, so the coroutine stays here and the
                // download appears to be running for as long as the installer lives.
                co_await waiting;
            }
            // Reached at once when runsAt is unset. The error carries a code and an empty text.
            co_return Error{QStringLiteral("model_download"), QString(), {}};
        }
        QCoro::Task<void> pause() override { co_return; }
        QCoro::Task<void> cancel(AiCatalogueModel) override { co_return; }
        std::optional<qint64> pausedBytes(const AiCatalogueModel &) const override { return kept; }
    } installer;
    std::unique_ptr<AiLocalModels> aiModels;
    std::unique_ptr<AiServiceSupervisor> localAi;
    std::unique_ptr<AiServerSettings> aiServer;
    std::shared_ptr<QHash<QString, QString>> serverSecrets = std::make_shared<QHash<QString, QString>>();
    std::unique_ptr<AiServerKeys> serverKeys;
    ScreenServerProbe serverProbe;
    std::unique_ptr<AiCertificateTrust> certificates;
    std::unique_ptr<AiAvailability> availability;
    std::unique_ptr<EnhancementService> enhancement;
    std::unique_ptr<PausedApps> paused;
    std::unique_ptr<DictationActivity> activity;
    std::unique_ptr<MenuBarManager> menuBar;
    std::unique_ptr<WritingContextPreferences> writing;
    std::unique_ptr<TranscriptHistoryStore> history;
    std::unique_ptr<PersonalDictionaryStore> dictionary;
    std::unique_ptr<widget::FloatingWidgetManager> floatingWidget;
    std::unique_ptr<ScreenMeetings> meetings;
    std::unique_ptr<SecretTokenProvider> tokens;
    std::unique_ptr<ApplicationInfoCache> applicationInfo;
    std::unique_ptr<ScratchpadPreferences> scratchpadPreferences;

    // Releases users before what they use: enhancement before availability, availability before
    // the certificates, the local service and the server settings it draws on, and localAi before
    // aiModels. This body runs before the members are destroyed, so the defaults, fn, the
    // installer and the temporary folder are still there while these services shut down. A service
    // added to this struct needs its place in this order if it uses another one.
    ~Services() override
    {
        scratchpadPreferences.reset();
        tokens.reset();
        floatingWidget.reset();
        meetings.reset();
        dictionary.reset();
        history.reset();
        writing.reset();
        menuBar.reset();
        activity.reset();
        paused.reset();
        enhancement.reset();
        availability.reset();
        certificates.reset();
        localAi.reset();
        serverKeys.reset();
        aiServer.reset();
        aiModels.reset();
        audio.reset();
        hotkeys.reset();
    }
};

// Plain pointers to the parts of one built screen. Deleting root takes the view and the services
// with it, so none of the pointers may be used after that, and copying a Modal copies no
// ownership.
struct Modal {
    QWidget *root;
    SettingsModalView *view;
    QHOverlayHost *host;
    Services *services;
};

// The modal on its own content with an overlay host, as the main window shows it.
Modal modal(ScreenContext &context, SettingsTab tab, const std::function<void(Services &)> &prepare = {})
{
    auto *root = new QWidget;
    root->setObjectName(QStringLiteral("settingsScreen"));
    // The services outlive the views that use them: they go once the root's children are gone.
    auto *services = new Services(context);
    // A QWidget deletes its children in its own destructor, and QObject's destructor emits
    // destroyed() after that. The view and its pane are therefore gone before the services they
    // point to.
    QObject::connect(root, &QObject::destroyed, services, [services] { delete services; });
    // Has to run before panes() below: useLocalAi() and useServerAi() replace the enhancement
    // service, and panes() copies its address.
    if (prepare)
        prepare(*services);
    auto *host = new QHOverlayHost(root, context.clock());
    SettingsModalView::Inputs inputs;
    inputs.menuBar = services->menuBar.get();
    inputs.dictation = services->activity.get();
    inputs.clock = &context.clock();
    inputs.onDismiss = [] {};
    const SettingsPaneServices panes = services->panes();
    QHDialogCenter *dialogs = host->dialogs();
    // The callback holds its own copy of the service pointers, because it is called again whenever
    // the view builds a pane. The function for switching tabs does nothing, so a link to another
    // tab leaves the screen as it is.
    inputs.panes = [panes, dialogs](SettingsTab shown) { return buildSettingsPane(shown, panes, dialogs, [](SettingsTab) {}); };
    auto *view = new SettingsModalView(tab, std::move(inputs), root);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    auto *anchor = new AppAppearanceAnchor(root);
    // The appearance comes from the context, so one factory can give the screen in each appearance
    // that is asked for.
    anchor->setChoice(context.appearance());
    return {root, view, host, services};
}

template<typename T>
T *paneOf(const Modal &m)
{
    // Searches the view's whole tree of children for the type. It gives null when another tab is
    // shown, since the panes of the other tabs don't exist then.
    return m.view->findChild<T *>();
}

// Scrolls the pane so that the widget stands in view, once the window is shown.
void scrollTo(ScreenContext &context, const Modal &m, QWidget *target)
{
    // The scrolling happens later, and the target may be deleted by then; the QPointer turns null
    // in that case. A null target passed in, or a view without a scroll area, also ends without
    // scrolling.
    QPointer<QWidget> shown = target;
    context.afterShown([view = m.view, shown] {
        // The margins are 0 across and 200 down, so the target keeps some of its surroundings in
        // view instead of sticking to an edge.
        if (auto *scroll = view->scrollArea(); scroll && shown)
            scroll->ensureWidgetVisible(shown, 0, 200);
    });
}

using Factory = std::function<QWidget *(ScreenContext &)>;
} // namespace

// Gives another screen a builder for the settings panes, over services that live until owner is
// destroyed. The builder holds plain pointers, so neither it nor a pane it made may be used after
// that.
std::function<QWidget *(SettingsTab, QHDialogCenter *)> settingsScreenPanes(ScreenContext &context, MenuBarManager &menuBar,
                                                                            QObject *owner)
{
    auto *services = new Services(context);
    QObject::connect(owner, &QObject::destroyed, services, [services] { delete services; });
    // As the application runs without a service address: AI on this computer, a model chosen.
    services->useLocalAi(true);
    SettingsPaneServices panes = services->panes();
    // The caller's menu bar manager replaces the one in the services, so that the panes and the
    // caller's own views share one object. This changes the copy alone.
    panes.menuBar = &menuBar;
    return [panes](SettingsTab tab, QHDialogCenter *dialogs) { return buildSettingsPane(tab, panes, dialogs, [](SettingsTab) {}); };
}

// The services in their starting state, with a service address and no AI on this computer, for a
// caller that builds its own views. They are deleted with owner, and the returned pointers end
// with them.
SettingsPaneServices settingsScreenServices(ScreenContext &context, QObject *owner)
{
    auto *services = new Services(context);
    QObject::connect(owner, &QObject::destroyed, services, [services] { delete services; });
    return services->panes();
}

// Adds the settings screens to the catalogue by name. Each factory creates its own Services with
// its own temporary folder, so a state set for one screen doesn't carry over to the next. Settings
// that a pane reads while it is built go into the prepare function; what needs the pane itself,
// such as opening a dialog, follows after modal() returns.
void registerSettingsScreens(ScreenCatalogue &catalogue)
{
    const auto add = [&catalogue](const QString &name, Factory factory) {
        // The names get a common prefix: "general" is registered as "settings-pane-general".
        catalogue.add(QStringLiteral("settings-pane-") + name, modalSize, std::move(factory));
    };
    add(QStringLiteral("general"), [](ScreenContext &c) {
        return modal(c, SettingsTab::General, [](Services &s) {
            // These IDs match the desktop entries written by Services, so the paused applications
            // have names to show: Starfield Racer and Chess.
            s.paused->add(QStringLiteral("org.example.Racer"));
            s.paused->add(QStringLiteral("org.example.Chess"));
        }).root;
    });
    add(QStringLiteral("general-permissions"), [](ScreenContext &c) {
        return modal(c, SettingsTab::General, [](Services &s) {
            // Changing the snapshot's source is enough, because it is first read when the pane
            // asks for it.
            s.permissions.accessibilityTrusted = false;
            s.permissions.postEventTrusted = false;
        }).root;
    });
    // A sway session whose key bindings are not yet added, and GNOME's toggle-only shortcut.
    const auto wayland = [](const QString &desktop) {
        DictationKeyLayerInputs in;
        in.waylandSession = true;
        in.desktop = desktop;
        in.x11Keys = true;
        return in;
    };
    // The helper is captured by value here and in the screens below, since the factory may run
    // after this function has returned and its local variables are gone.
    add(QStringLiteral("general-wayland-sway"), [wayland](ScreenContext &c) {
        return modal(c, SettingsTab::General, [wayland](Services &s) { s.keyLayer = wayland(QStringLiteral("sway")); }).root;
    });
    add(QStringLiteral("general-wayland-gnome"), [wayland](ScreenContext &c) {
        return modal(c, SettingsTab::General, [wayland](Services &s) { s.keyLayer = wayland(QStringLiteral("gnome")); }).root;
    });
    // The GNOME button pressed: the shortcut is added, its keys left to GNOME's Settings.
    add(QStringLiteral("general-wayland-gnome-added"), [wayland](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::General, [wayland](Services &s) { s.keyLayer = wayland(QStringLiteral("gnome")); });
        if (auto *note = m.root->findChild<DictationKeyLayerNote *>()) {
            // The replacement only reports that the shortcut was added, so pressing the button
            // changes nothing on the desktop that runs the screens. It has to be set before
            // addGnomeShortcut() is called.
            note->setAddShortcut([](const GnomeCustomShortcut &) { return GnomeCustomShortcuts::Result::Added; });
            note->addGnomeShortcut();
        }
        return m.root;
    });
    add(QStringLiteral("general-key-dialog-wayland-sway"), [wayland](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::General, [wayland](Services &s) { s.keyLayer = wayland(QStringLiteral("sway")); });
        paneOf<GeneralSettingsPane>(m)->openDictationKeyDialog();
        return m.root;
    });
    add(QStringLiteral("general-fn"), [](ScreenContext &c) {
        return modal(c, SettingsTab::General, [](Services &s) {
            s.hotkeys->setSelectedHotkey(HotkeyOption::Fn);
            s.fn.publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::PermissionRequired));
        }).root;
    });
    // Registers a General screen with one of the pane's dialogs open; the member pointer says
    // which one. With fn true the Fn key is selected and its monitoring has failed to write the
    // system action; with fn false a custom key is selected and no status is published.
    const auto dialogScreen = [add](const QString &name, void (GeneralSettingsPane::*open)(), bool fn) {
        add(name, [open, fn](ScreenContext &c) {
            Modal m = modal(c, SettingsTab::General, [fn](Services &s) {
                s.hotkeys->setSelectedHotkey(fn ? HotkeyOption::Fn : HotkeyOption::Custom);
                if (fn)
                    s.fn.publish(FnHotkeyMonitoringStatus::failed(FnHotkeyFailureReason::SystemActionWriteFailed));
            });
            // The modal above is built on the General tab, which is what makes this lookup find
            // the pane.
            GeneralSettingsPane *pane = paneOf<GeneralSettingsPane>(m);
            (pane->*open)();
            return m.root;
        });
    };
    dialogScreen(QStringLiteral("general-key-dialog"), &GeneralSettingsPane::openDictationKeyDialog, false);
    dialogScreen(QStringLiteral("general-key-dialog-fn"), &GeneralSettingsPane::openDictationKeyDialog, true);
    // Two buttons in the dialog's narrow row: they go under the texts, the title keeps its line.
    add(QStringLiteral("general-key-dialog-fn-set-up"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::General, [](Services &s) {
            s.hotkeys->setSelectedHotkey(HotkeyOption::Fn);
            s.fn.publish(FnHotkeyMonitoringStatus::of(FnHotkeyMonitoringStatus::Kind::SystemActionRequired));
        });
        paneOf<GeneralSettingsPane>(m)->openDictationKeyDialog();
        return m.root;
    });
    dialogScreen(QStringLiteral("general-microphone-dialog"), &GeneralSettingsPane::openMicrophoneDialog, false);
    dialogScreen(QStringLiteral("general-languages-dialog"), &GeneralSettingsPane::openLanguagesDialog, false);
    // Filtered down to one language: the card fits its shorter list.
    add(QStringLiteral("general-languages-dialog-filtered"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::General);
        paneOf<GeneralSettingsPane>(m)->openLanguagesDialog();
        // The filter is set after the window is shown, so the dialog first has its full list and
        // then shrinks. processEvents() then handles the events that are waiting, among them
        // posted layout requests, before control goes back.
        c.afterShown([root = QPointer<QWidget>(m.root)] {
            if (auto *list = root ? root->findChild<QHLanguageSelectionList *>() : nullptr)
                list->setSearchText(QStringLiteral("deu"));
            QCoreApplication::processEvents();
        });
        return m.root;
    });
    // Four states of the mouse button row. State 0 leaves it alone, 1 starts a recording, 2 starts
    // one and lets time pass, and 3 binds a button. Each of them scrolls to the row.
    for (const auto &[name, state] : {std::pair{"mouse-idle", 0}, std::pair{"mouse-recording", 1}, std::pair{"mouse-hint", 2},
                                      std::pair{"mouse-bound", 3}}) {
        // The init-capture makes a plain int of the structured binding, which can't be captured by
        // its own name before C++20.
        add(QLatin1String(name), [state = state](ScreenContext &c) {
            Modal m = modal(c, SettingsTab::General);
            GeneralSettingsPane *pane = paneOf<GeneralSettingsPane>(m);
            MouseButtonRow *row = pane->mouseRow();
            // The button is bound on the live manager after the pane was built, so this screen
            // depends on the row following a later change.
            if (state == 3)
                m.services->hotkeys->setMouseButton(MouseButton::fromX11Button(8));
            if (state == 1 || state == 2) {
                row->startRecording();
                // The clock is manual, so ten seconds pass at once. The recording has to be
                // started first for its timers to be among those that run out.
                if (state == 2)
                    c.clock().advance(std::chrono::seconds(10));
            }
            scrollTo(c, m, row);
            return m.root;
        });
    }
    add(QStringLiteral("general-scratchpad"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::General);
        if (auto *pane = paneOf<GeneralSettingsPane>(m))
            scrollTo(c, m, pane->scratchpad());
        return m.root;
    });
    add(QStringLiteral("general-scratchpad-dialog"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::General, [](Services &s) {
            // Stored before the pane is built, so that the dialog opens with this choice already
            // made.
            s.scratchpadPreferences->setOpenBehavior(ScratchpadOpenBehavior::OpenInNewTab);
        });
        if (auto *pane = paneOf<GeneralSettingsPane>(m))
            pane->scratchpad()->openBehaviorDialog();
        return m.root;
    });
    // This computer, as the application runs without a service address; "ai-proxy" with one.
    add(QStringLiteral("ai"), [](ScreenContext &c) {
        return modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.useLocalAi(true); }).root;
    });
    // Without a prepare function the services keep the address from their constructor.
    add(QStringLiteral("ai-proxy"), [](ScreenContext &c) { return modal(c, SettingsTab::AiEnhancement).root; });
    add(QStringLiteral("ai-token"), [](ScreenContext &c) {
        // Written straight into the store, past the provider and before the pane exists, so the
        // pane finds it when it first reads.
        return modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.tokenStore->token = QStringLiteral("stored"); }).root;
    });
    add(QStringLiteral("ai-local-no-model"),
        [](ScreenContext &c) { return modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.useLocalAi(false); }).root; });
    // A catalogue model on its way, with Cancel beside Pause; the same download paused.
    add(QStringLiteral("ai-local-downloading"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::AiEnhancement, [](Services &s) {
            // Has to be set before the download starts, because install() looks at it once at its
            // beginning.
            s.installer.runsAt = 0.37;
            s.useLocalAi(false);
            // The lambda is a coroutine and its closure is gone after this statement, so the
            // models come in as a parameter, which is copied into the coroutine's frame; a capture
            // would be left dangling at the first wait. The returned task is dropped, and the
            // coroutine goes on waiting without it.
            [](AiLocalModels *models) -> QCoro::Task<void> {
                (void)co_await models->download(AiCatalogueModel::builtIns().constFirst());
            }(s.aiModels.get());
        });
        if (auto *pane = paneOf<AIEnhancementSettingsPane>(m))
            scrollTo(c, m, pane->catalogueRow(0));
        return m.root;
    });
    add(QStringLiteral("ai-local-paused"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::AiEnhancement, [](Services &s) {
            // Multiplying before dividing keeps the integer result exact to the byte:
            // 1,000,000,000 gives 370,000,000, the share shown by the running download. Dividing
            // 37 by 100 first would give 0.
            s.installer.kept = AiCatalogueModel::builtIns().constFirst().bytes * 37 / 100;
            s.useLocalAi(false);
        });
        if (auto *pane = paneOf<AIEnhancementSettingsPane>(m))
            scrollTo(c, m, pane->catalogueRow(0));
        return m.root;
    });
    add(QStringLiteral("ai-server"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.useServerAi(QStringLiteral("https://ai.example.org/v1")); });
        // The test is started on the built pane and answered by ScreenServerProbe, so no
        // connection is made. This screen stays at the top of the pane, and the next one scrolls
        // to the row with the answer.
        if (auto *pane = paneOf<AIEnhancementSettingsPane>(m))
            pane->testServer();
        return m.root;
    });
    add(QStringLiteral("ai-server-test"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.useServerAi(QStringLiteral("https://ai.example.org/v1")); });
        if (auto *pane = paneOf<AIEnhancementSettingsPane>(m)) {
            pane->testServer();
            scrollTo(c, m, pane->serverTestRow());
        }
        return m.root;
    });
    add(QStringLiteral("ai-server-insecure"), [](ScreenContext &c) {
        // The address uses http instead of https, which is what this screen and its dialog are
        // about. The model and the stored key are the same as on the https screens.
        Modal m = modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.useServerAi(QStringLiteral("http://gpu.lan:8000/v1")); });
        if (auto *pane = paneOf<AIEnhancementSettingsPane>(m))
            scrollTo(c, m, pane->serverModelRow());
        return m.root;
    });
    add(QStringLiteral("ai-server-insecure-dialog"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::AiEnhancement, [](Services &s) { s.useServerAi(QStringLiteral("http://gpu.lan:8000/v1")); });
        if (auto *pane = paneOf<AIEnhancementSettingsPane>(m))
            pane->confirmInsecureHttp();
        return m.root;
    });
    // The server certificate of a team's service address ("ai-proxy-…") and of the user's own
    // server ("ai-server-…"): refused, with its fingerprint, Trust… and CA File…; trusted; checked
    // against a CA file in use; and the confirmation that names the fingerprint.
    enum class Certificate { untrusted, trusted, authorityFile, confirmation };
    // Registers one certificate state for either kind of address. The state is put into the
    // services first, and the pane is then scrolled to its certificate row or, for the
    // confirmation, asked to open its dialog.
    const auto certificateScreen = [add](const QString &name, bool server, Certificate state) {
        add(name, [server, state](ScreenContext &c) {
            Modal m = modal(c, SettingsTab::AiEnhancement, [server, state](Services &s) {
                if (server)
                    s.useServerAi(QStringLiteral("https://ai.example.org/v1"));
                // This is the address the constructor gives as its service address, and
                // useServerAi() gets the same one with /v1 added. One origin can therefore carry
                // the certificate state for both kinds of screen.
                const QString origin = AiServerSettings::originOf(QUrl(QStringLiteral("https://ai.example.org")));
                // The 64 hex digits give 32 bytes, the length of a SHA-256 digest.
                const QByteArray sha256 =
                    QByteArray::fromHex("3a910c5e77d208b46f1ea933c05d82e7149b6af02cd845b162779a0ef31c88d4");
                switch (state) {
                case Certificate::untrusted:
                // The confirmation starts from the same refusal as the untrusted screen, since it
                // is that refused certificate which the dialog asks about. The two part further
                // down, where the pane is used.
                case Certificate::confirmation: {
                    AiCertificateRefusal refusal;
                    refusal.sha256 = sha256;
                    refusal.subject = QStringLiteral("ai.example.org");
                    refusal.issuer = QStringLiteral("Team Authority");
                    refusal.trustable = true;
                    // Looked up under the context of AiCertificateTrust, so a translation made for
                    // that class is used here too.
                    refusal.reason = QCoreApplication::translate(
                        "AiCertificateTrust", "its certificate isn’t signed by an authority this computer trusts");
                    s.certificates->refused(origin, refusal);
                    break;
                }
                // Trust is recorded directly, with no refusal before it.
                case Certificate::trusted: s.certificates->trust(origin, sha256); break;
                case Certificate::authorityFile:
                    // Named, not read: nothing connects here.
                    s.defaults->setValue(AiCertificateTrust::authorityFileKey, QStringLiteral("/home/ada/Documents/team-ca.pem"));
                    break;
                }
            });
            if (auto *pane = paneOf<AIEnhancementSettingsPane>(m)) {
                if (state == Certificate::confirmation)
                    pane->trustCertificate();
                else
                    scrollTo(c, m, pane->certificateRow());
            }
            return m.root;
        });
    };
    // Two places with four states make eight screens, with names such as
    // "settings-pane-ai-server-certificate-ca-file".
    for (const bool server : {false, true}) {
        const QString place = server ? QStringLiteral("ai-server-certificate-") : QStringLiteral("ai-proxy-certificate-");
        certificateScreen(place + QStringLiteral("untrusted"), server, Certificate::untrusted);
        certificateScreen(place + QStringLiteral("trusted"), server, Certificate::trusted);
        certificateScreen(place + QStringLiteral("ca-file"), server, Certificate::authorityFile);
        certificateScreen(place + QStringLiteral("confirmation"), server, Certificate::confirmation);
    }
    add(QStringLiteral("app-updates"), [](ScreenContext &c) { return modal(c, SettingsTab::AppUpdates).root; });
    // Takes a finished modal, scrolls to the row that checks for updates and returns the root. The
    // modal may be a temporary, because scrollTo() copies the pointers it needs for later.
    const auto updatesInView = [](ScreenContext &c, const Modal &m) {
        if (auto *pane = paneOf<AppUpdatesSettingsPane>(m))
            scrollTo(c, m, pane->checkRow());
        return m.root;
    };
    add(QStringLiteral("app-updates-not-allowed"), [updatesInView](ScreenContext &c) {
        return updatesInView(c, modal(c, SettingsTab::AppUpdates, [](Services &s) {
                                 // A copy that cannot update itself cannot check either.
                                 s.updates.allows = false;
                                 s.updates.canCheck = false;
                                 s.updates.downloads = false;
                             }));
    });
    add(QStringLiteral("app-updates-pending"), [updatesInView](ScreenContext &c) {
        return updatesInView(c, modal(c, SettingsTab::AppUpdates, [](Services &s) {
                                 // The text is made by AppUpdates itself, so the screen's wording
                                 // follows the application's.
                                 s.updates.pending = AppUpdates::pendingInstallText(QStringLiteral("2.4.1"), true);
                             }));
    });
    add(QStringLiteral("data-privacy"), [](ScreenContext &c) { return modal(c, SettingsTab::DataPrivacy).root; });
    add(QStringLiteral("data-privacy-local-ai"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::DataPrivacy, [](Services &s) { s.useLocalAi(true); });
        if (auto *pane = paneOf<DataPrivacySettingsPane>(m))
            scrollTo(c, m, pane->meetingsNotesRow());
        return m.root;
    });
    add(QStringLiteral("meetings"), [](ScreenContext &c) { return modal(c, SettingsTab::Meetings).root; });
    add(QStringLiteral("meetings-local-ai"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::Meetings, [](Services &s) { s.useLocalAi(true); });
        if (auto *pane = paneOf<MeetingsSettingsPane>(m))
            scrollTo(c, m, pane->instructionsField());
        return m.root;
    });
    // What meeting notes still lack, at the top of the pane: the models to download, then their
    // download under way.
    add(QStringLiteral("meetings-setup-download"), [](ScreenContext &c) {
        return modal(c, SettingsTab::Meetings, [](Services &s) {
                   MeetingFeatureService::SetupModels missing{MeetingFeatureService::SetupModels::Kind::missing};
                   missing.missingBytes = MeetingModelManifest::bundledDownloadSize();
                   // The fields are set while the pane doesn't exist yet. Here both the missing
                   // models and the audio call for attention in setupNeedsAttention().
                   s.meetings->models = missing;
                   s.meetings->audio = MeetingFeatureService::SystemAudioState::needed;
               }).root;
    });
    add(QStringLiteral("meetings-setup-downloading"), [](ScreenContext &c) {
        return modal(c, SettingsTab::Meetings, [](Services &s) {
                   MeetingFeatureService::SetupModels running{MeetingFeatureService::SetupModels::Kind::downloading};
                   // The total comes from the manifest, so the share shown follows the size of the
                   // bundled models, while the bytes done stay fixed. If the models ever became
                   // smaller than 496,000,000 bytes, this number would have to go down too.
                   running.done = 496'000'000;
                   running.total = MeetingModelManifest::bundledDownloadSize();
                   s.meetings->models = running;
                   s.meetings->audio = MeetingFeatureService::SystemAudioState::confirmed;
               }).root;
    });
    // A download of the models that found no network says so, and what to do.
    add(QStringLiteral("meetings-setup-offline"), [](ScreenContext &c) {
        return modal(c, SettingsTab::Meetings,
                     [](Services &s) {
                         MeetingFeatureService::SetupModels failed{MeetingFeatureService::SetupModels::Kind::failed};
                         // The cause of the failure and the advice are set together, as the advice
                         // alone doesn't say which step failed. The audio is confirmed, so the
                         // failed models are the one thing that calls for attention.
                         failed.failure = MeetingFeatureService::SetupModels::Failure::download;
                         failed.failureAdvice = modelDownloadAdvice(ModelDownloadCause::Offline);
                         s.meetings->models = failed;
                         s.meetings->audio = MeetingFeatureService::SystemAudioState::confirmed;
                     })
            .root;
    });
    // English only, with "Balanced" chosen for dictation: the offer says which model would
    // transcribe meetings without it.
    add(QStringLiteral("meetings-setup-offline-fallback"), [](ScreenContext &c) {
        return modal(c, SettingsTab::Meetings,
                     [](Services &s) {
                         MeetingsSetup::Models offline =
                             MeetingsSetup::Models::failedDownload(ModelDownloadCause::Offline);
                         // The fallback has to be named before withoutDownloadText() reads the
                         // struct below. The advice is made from the same struct's cause, so both
                         // texts speak of one failure.
                         offline.fallback = QStringLiteral("Balanced");
                         MeetingFeatureService::SetupModels failed{MeetingFeatureService::SetupModels::Kind::failed};
                         failed.failure = MeetingFeatureService::SetupModels::Failure::download;
                         failed.failureAdvice = modelDownloadAdvice(offline.cause);
                         failed.withoutDownload = MeetingsSetup::withoutDownloadText(offline);
                         s.meetings->models = failed;
                         s.meetings->audio = MeetingFeatureService::SystemAudioState::confirmed;
                     })
            .root;
    });
    add(QStringLiteral("meetings-calendar-denied"), [](ScreenContext &c) {
        Modal m = modal(c, SettingsTab::Meetings, [](Services &s) {
            // The calendar is switched on in the preferences while access to it is denied, and the
            // row is built from both. The preferences are the real ones, so the value goes through
            // the screen's own defaults.
            s.meetings->calendar = MeetingFeatureService::CalendarState::denied;
            s.meetings->preferences()->setValue(MeetingSettingValues::Key::calendarEnabled, true);
        });
        if (auto *pane = paneOf<MeetingsSettingsPane>(m))
            scrollTo(c, m, pane->calendarRow());
        return m.root;
    });
}

} // namespace qh
