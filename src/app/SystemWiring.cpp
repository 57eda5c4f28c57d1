#include "app/SystemWiring.h"

#include "app/HotkeyWiring.h"
#include "input/ExternalKeyTriggers.h"

#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/QuillhavenApp.h"
#include "shell/SingleInstance.h"
#include "shell/AppLogging.h"
#include "shell/FrontmostApplicationSource.h"
#include "system/settings/LaunchPreferences.h"
#include "app/MeetingsWiring.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "shell/TourModel.h"
#include "audio/RecordingController.h"
#include "core/AppDefaults.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "platform/dbus/LogindClient.h"
#include "system/intents/AppIntentActions.h"
#include "system/intents/SystemIntents.h"
#include "ui/tray/MeetingsMenuSection.h"
#include "ui/tray/TrayMenu.h"
#include "system/updates/SelfUpdateFramework.h"
#include "system/updates/UpdaterService.h"
#include "ui/design/Toast.h"
#include "insertion/paste/ClipboardLease.h"
#include "insertion/target/DictationTarget.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsNavigator.h"

#include <QDBusConnection>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace qh {

namespace {

using intents::NotesState;
using MenuState = menubar::MeetingsMenuSource::State;

NotesState notesState(MeetingRecordingState state)
{
    switch (state) {
    case MeetingRecordingState::Idle: return NotesState::idle;
    case MeetingRecordingState::Recording: return NotesState::recording;
    case MeetingRecordingState::Paused: return NotesState::paused;
    case MeetingRecordingState::Finishing: return NotesState::finishing;
    }
    return NotesState::idle;
}

// The meetings services as the tray menu sees them.
class TrayMeetings final : public menubar::MeetingsMenuSource {
public:
    TrayMeetings(MeetingFeatureService *feature, QObject *parent)
        : MeetingsMenuSource(parent)
        , m_feature(feature)
    {
        connect(feature, &MeetingFeatureService::recentMeetingsChanged, this, &MeetingsMenuSource::changed);
        connect(feature->coordinator(), &MeetingCoordinatorService::stateChanged, this, &MeetingsMenuSource::changed);
        connect(feature->coordinator(), &MeetingCoordinatorService::recordedSecondsChanged, this,
                &MeetingsMenuSource::changed);
        connect(feature->nextMeeting(), &NextMeetingSource::eventChanged, this, &MeetingsMenuSource::changed);
    }
    State state() const override { return State(int(notesState(m_feature->coordinator()->state()))); }
    double recordedSeconds() const override { return m_feature->coordinator()->recordedSeconds(); }
    std::optional<NextMeeting> nextMeeting() const override
    {
        const auto event = m_feature->nextMeeting()->event();
        if (!event)
            return std::nullopt;
        return NextMeeting{event->title, event->start, event->link};
    }
    QList<RecentMeeting> recentMeetings() const override
    {
        QList<RecentMeeting> out;
        for (const auto &m : m_feature->recentMeetings())
            out << RecentMeeting{m.id, m.title};
        return out;
    }
    void showNotepad() override { m_feature->showNotepad(); }
    void pause() override { m_feature->coordinator()->pause(); }
    void resume() override { m_feature->coordinator()->resume(); }
    void stop() override { m_feature->coordinator()->stopByUser(); }
    void startNotes() override { m_feature->coordinator()->startManually(); }
    void join(const QUrl &link) override { m_feature->coordinator()->join(link); }
    void openMeeting(const std::optional<QUuid> &id) override { m_feature->openMeeting(id); }

private:
    QPointer<MeetingFeatureService> m_feature;
};

// Shows a meeting, or with none the meetings home, in the main window: the tray's recent
// meetings, "All Meetings…", a question asked from outside and the setup gate all end here.
void openMeetingFromMenu(const std::optional<QUuid> &id, MeetingsNavigator *navigator, MenuBarManager *menuBar)
{
    if (navigator) {
        if (id)
            navigator->open(MeetingsNavigator::Route::meeting(*id));
        else
            navigator->goHome();
    }
    if (!menuBar)
        return;
    menuBar->setPendingPageRequest(SidebarPage::Meetings);
    menuBar->presenter().show();
}

} // namespace

SystemWiring::SystemWiring(AppServices *services, platform::LogindClient *logind, std::function<void()> quit,
                           QObject *parent)
    : QObject(parent)
    , m_services(services)
{
    LocalTranscriptionController *controller = services->dictationController();
    MenuBarManager *menuBar = services->menuBarManager();
    MeetingFeatureService *meetings = services->meetings();
    const auto onboarded = [] { return AppDefaults::shared().boolValue(QuillhavenApp::hasCompletedOnboardingKey); };

    buildUpdates();

    if (MeetingFeature *feature = services->meetingsWiring() ? services->meetingsWiring()->feature() : nullptr) {
        QPointer<MeetingFeature> weak(feature);
        QPointer<MenuBarManager> bar(menuBar);
        feature->openMeeting = [weak, bar](std::optional<QUuid> id) {
            if (weak)
                openMeetingFromMenu(id, weak->navigator(), bar);
        };
        services->meetingsWiring()->setOpenCalendarSettings([bar] {
            if (bar)
                bar->openSettings(SettingsTab::Meetings);
        });
    }

    // The tray menu.
    if (meetings)
        m_meetings = new TrayMeetings(meetings, this);
    menubar::TrayMenuServices tray;
    tray.controller = controller;
    tray.activity = services->dictation();
    tray.history = services->historyStore();
    tray.models = services->localModelStore();
    tray.audio = services->audioInputManager();
    tray.enhancement = services->enhancementService();
    tray.updater = m_updater;
    tray.meetings = m_meetings;
    tray.hasCompletedOnboarding = onboarded;
    tray.openMainWindow = [menuBar](menubar::MainWindowRequest request) {
        if (!menuBar)
            return;
        switch (request) {
        case menubar::MainWindowRequest::open:
            break;
        case menubar::MainWindowRequest::settings:
            menuBar->setSettingsFocus(std::nullopt);
            menuBar->setPendingSettingsRequest(SettingsTab::General);
            break;
        case menubar::MainWindowRequest::manageModels:
            menuBar->setSettingsFocus(std::nullopt);
            menuBar->setPendingSettingsRequest(SettingsTab::SpeechModel);
            break;
        case menubar::MainWindowRequest::editLanguages:
            menuBar->setSettingsFocus(SettingsAnchor::Languages);
            menuBar->setPendingSettingsRequest(SettingsTab::General);
            break;
        }
        menuBar->presenter().show();
    };
    tray.quit = quit;
    tray.preferredLanguages = [] { return LaunchPreferences::preferredLanguages(); };
    m_trayMenu = new menubar::TrayMenu(tray, this);

    // The system actions.
    intents::AppIntentActions::Hooks hooks;
    QPointer<LocalTranscriptionController> dictation(controller);
    QPointer<RecordingController> recorder(services->recordingController());
    QPointer<MeetingFeatureService> feature(meetings);
    hooks.isOnboarded = onboarded;
    hooks.isRecording = [recorder] { return recorder && recorder->isRecording(); };
    hooks.isDictating = [dictation] { return dictation && dictation->phase() != dictation::Phase::Idle; };
    hooks.startBlocker = [dictation]() -> std::optional<QString> {
        if (!dictation)
            return QObject::tr("Quillhaven couldn’t start dictating.");
        const auto readiness = dictation->recordingStartReadiness();
        if (readiness.blocker)
            return readiness.blocker->message();
        return std::nullopt;
    };
    hooks.toggleDictation = [dictation]() -> QCoro::Task<void> {
        if (dictation)
            co_await dictation->toggleRecording();
    };
    hooks.cancelDictation = [dictation]() -> QCoro::Task<void> {
        if (dictation)
            co_await dictation->cancelDictation(true);
    };
    hooks.copyLastTranscript = [dictation] { return dictation && dictation->copyLastTranscript(); };
    hooks.notesState = [feature] {
        return feature ? notesState(feature->coordinator()->state()) : NotesState::idle;
    };
    hooks.startNotes = [feature]() -> QCoro::Task<void> {
        if (feature)
            co_await feature->coordinator()->startManually();
    };
    hooks.stopNotes = [feature]() -> QCoro::Task<void> {
        if (feature)
            co_await feature->coordinator()->stopByUser();
    };
    hooks.askAvailability = [feature] {
        if (!feature || !feature->hasAskService())
            return intents::AskAvailability::unavailable;
        return feature->notesWithAI() ? intents::AskAvailability::available : intents::AskAvailability::notesOff;
    };
    hooks.ask = [feature](const QString &question) {
        if (feature)
            feature->ask(question);
    };
    hooks.openMeetings = [menuBar] {
        menuBar->setPendingPageRequest(SidebarPage::Meetings);
        menuBar->presenter().show();
    };
    hooks.searchHistory = [menuBar](const QString &query) {
        menuBar->setPendingHistorySearch(query);
        menuBar->setPendingPageRequest(SidebarPage::Home);
        menuBar->presenter().show();
    };
    hooks.showApp = [menuBar] { menuBar->presenter().show(); };
    QPointer<FrontmostApplicationSource> frontmost(services->frontmostApplication());
    hooks.awaitUserApp = [frontmost]() -> QCoro::Task<void> {
        QStringList launchers;
        launchers = TargetApplication::systemSurfaceIds().values();
        // Made in a statement of its own: g++ 12 destroys a capturing closure inside a co_await
        // expression twice, and this one holds a guarded pointer.
        auto waiting = intents::AppIntentActions::waitForUserApplication(
            SystemClock::monotonic(),
            [frontmost] { return frontmost ? frontmost->frontmostApplicationId().value_or(QString()) : QString(); },
            launchers);
        co_await std::move(waiting);
    };
    QPointer<HotkeyWiring> keys(services->hotkeys());
    hooks.keyAction = [keys](const QString &action) {
        const std::optional<ExternalKeyAction> key = parseExternalKeyAction(action);
        ExternalKeyTriggers *external = keys ? keys->externalKeys() : nullptr;
        if (!key || !external)
            return intents::KeyActionResult::unbound;
        const ExternalKeySource source = ExternalKeySource::CompositorBinding;
        const ExternalKeyDelivery delivery = !key->isDown ? external->tap(key->trigger, source)
            : *key->isDown                                ? external->press(key->trigger, source)
                                                          : external->release(key->trigger, source);
        return delivery == ExternalKeyDelivery::Unbound ? intents::KeyActionResult::unbound
                                                        : intents::KeyActionResult::handled;
    };
    m_actions = new intents::AppIntentActions(std::move(hooks), this);
    QPointer<platform::LogindClient> login(logind);
    m_intents = new intents::SystemIntents(m_actions, [login]() -> std::optional<bool> {
        return login ? login->sessionLocked() : std::nullopt;
    }, this);
    if (!m_intents->registerOn(QDBusConnection::sessionBus()))
        qCWarning(lcApp).noquote() << "system_actions_bus_unavailable";
}

SystemWiring::~SystemWiring() = default;

void SystemWiring::serveActions(SingleInstance *instance)
{
    QPointer<intents::SystemIntents> intents(m_intents);
    instance->setActionHandler([intents](const QString &name, const QString &text,
                                         std::function<void(const SingleInstance::ActionReply &)> reply) {
        if (!intents) {
            reply({QStringLiteral("blocked"), QString()});
            return;
        }
        [](QPointer<intents::SystemIntents> intents, QString name, QString text,
           std::function<void(const SingleInstance::ActionReply &)> reply) -> QCoro::Task<void> {
            const intents::AppIntentOutcome outcome = co_await intents->run(name, text);
            reply({outcome.code(), outcome.message().value_or(QString())});
        }(intents, name, text, std::move(reply));
    });
}

void SystemWiring::installUpdateAtQuit()
{
#if QUILLHAVEN_SELF_UPDATE
    if (auto *framework = qobject_cast<updates::SelfUpdateFramework *>(m_framework); framework && m_relaunch.isEmpty())
        framework->installPendingAtQuit();
#endif
}

void SystemWiring::buildUpdates()
{
#if QUILLHAVEN_SELF_UPDATE
    AppDefaults &defaults = AppDefaults::shared();
    static const QString checksKey = QStringLiteral("Quillhaven.AutomaticallyChecksForUpdates");
    static const QString downloadsKey = QStringLiteral("Quillhaven.AutomaticallyDownloadsUpdates");
    static const QString lastCheckKey = QStringLiteral("Quillhaven.LastUpdateCheck");
    updates::SelfUpdateFramework::Config config;
    config.feedUrl = QUrl(QStringLiteral(QUILLHAVEN_UPDATE_FEED_URL));
    config.runningVersion = QCoreApplication::applicationVersion();
    // Self-updating copies live in the user's data folder: versions/<version>, `current` and the
    // launcher that starts it.
    config.layout.root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quillhaven");
    config.executablePath = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    config.keys = updates::trustedUpdateKeys();
    config.automaticallyChecks = !defaults.contains(checksKey) || defaults.boolValue(checksKey);
    config.automaticallyDownloads = !defaults.contains(downloadsKey) || defaults.boolValue(downloadsKey);
    if (const QDateTime last = defaults.value(lastCheckKey).toDateTime(); last.isValid())
        config.lastCheck = last;
    QPointer<SystemWiring> self(this);
    // The new copy starts once this process has ended and let go of the instance lock.
    config.relaunch = [self](const QString &launcher) {
        if (!self)
            return;
        self->m_relaunch = launcher;
        Q_EMIT self->relaunchRequested();
    };
    auto *framework = new updates::SelfUpdateFramework(config, SystemClock::monotonic(), this);
    m_framework = framework;
    connect(framework, &updates::UpdateFramework::automaticallyChecksForUpdatesChanged, this,
            [](bool on) { AppDefaults::shared().setValue(checksKey, on); });
    connect(framework, &updates::UpdateFramework::automaticallyDownloadsUpdatesChanged, this,
            [](bool on) { AppDefaults::shared().setValue(downloadsKey, on); });
    connect(framework, &updates::SelfUpdateFramework::lastCheckRecorded, this,
            [](const QDateTime &when) { AppDefaults::shared().setValue(lastCheckKey, when); });

    updates::UpdaterService::Inputs inputs;
    LocalTranscriptionController *controller = m_services->dictationController();
    // Insertion work lasts until the paste is done and the user's clipboard is back.
    QPointer<LocalTranscriptionController> dictation(controller);
    QPointer<ClipboardLeaseManager> leases(m_services->clipboardLeases());
    const auto pendingRestore = [leases] { return leases && leases->hasPendingRestore(); };
    const auto insertionWork = [dictation, pendingRestore] {
        return (dictation && dictation->insertionWorkInProgress()) || pendingRestore();
    };
    if (controller)
        inputs.phase = controller->phase();
    inputs.insertionWorkInProgress = insertionWork();
    inputs.isApplicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    inputs.activateForUserCheck = [] {
        // At once, and once more on the next turn if the desktop has not activated it yet.
        MainWindowPresenter::shared().show();
        QTimer::singleShot(0, qApp, [] {
            if (QGuiApplication::applicationState() != Qt::ApplicationActive)
                MainWindowPresenter::shared().show();
        });
    };
    m_updater = new updates::UpdaterService(framework, inputs, SystemClock::monotonic(), nullptr,
                                            updates::UpdaterRetryPolicy::standard(), this);
    QPointer<updates::UpdaterService> updater(m_updater);
    if (controller) {
        connect(controller, &LocalTranscriptionController::phaseChanged, m_updater,
                [updater](dictation::Phase phase) { updater->setDictationPhase(phase); });
        connect(controller, &LocalTranscriptionController::insertionWorkInProgressChanged, m_updater,
                [updater, insertionWork] { updater->setInsertionWorkInProgress(insertionWork()); });
    }
    if (leases)
        connect(leases, &ClipboardLeaseManager::hasPendingRestoreChanged, m_updater,
                [updater, insertionWork] { updater->setInsertionWorkInProgress(insertionWork()); });
    if (MeetingFeatureService *meetings = m_services->meetings()) {
        MeetingCoordinatorService *coordinator = meetings->coordinator();
        connect(coordinator, &MeetingCoordinatorService::stateChanged, m_updater, [updater, coordinator] {
            updater->setMeetingActive(coordinator->state() != MeetingRecordingState::Idle);
        });
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, m_updater, [updater](Qt::ApplicationState state) {
        updater->setApplicationActive(state == Qt::ApplicationActive);
    });
    // A check the user asked for ends in a toast: up to date, or why not.
    QPointer<ToastCenter> toasts(m_services->toasts());
    connect(m_updater, &updates::UpdaterService::changed, this,
            [updater, toasts, told = std::optional<QDateTime>()]() mutable {
                const auto notice = updater->manualCheckNotice();
                if (!toasts || !notice || told == notice->finishedAt)
                    return;
                told = notice->finishedAt;
                ToastCenter::Toast toast;
                toast.kind = notice->failed ? ToastCenter::Toast::Kind::error : ToastCenter::Toast::Kind::success;
                toast.message = notice->message;
                toasts->show(toast, std::chrono::seconds(4));
            });
#endif
}

} // namespace qh

#include "moc_SystemWiring.cpp"
