/*
 * Connects the application's services to the tray menu, the system actions and the updater.
 * Construction follows a fixed order: updates first, then the meeting callbacks, the tray menu and
 * last the actions with their bus registration. QPointer captures let a stored callback find that
 * its target is gone and do nothing. Dictation and meeting state reaches the updater first as a
 * value read during construction, then through signals. An installed update leaves its launcher
 * path in m_relaunch, which also decides whether anything is still to be installed at quit.
 */
#include "app/SystemWiring.h"

#include "app/HotkeyWiring.h"

#include "app/AppServices.h"
#include "app/QuillhavenApp.h"
#include "shell/SingleInstance.h"
#include "shell/AppLogging.h"
#include "system/settings/LaunchPreferences.h"
#include "app/MeetingsWiring.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "platform/dbus/LogindClient.h"
#include "system/intents/AppIntentActions.h"
#include "system/intents/AppIntentBindings.h"
#include "system/intents/SystemIntents.h"
#include "ui/tray/MeetingFeatureMenuSource.h"
#include "ui/tray/TrayMenu.h"
#include "system/updates/SelfUpdateFramework.h"
#include "system/updates/UpdateSettings.h"
#include "system/updates/UpdaterService.h"
#include "ui/design/overlays/ToastCenter.h"
#include "insertion/paste/ClipboardLease.h"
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

// Shows a meeting, or with none the meetings home, in the main window: the tray's recent
// meetings, "All Meetings…", a question asked from outside and the setup gate all end here.
void openMeetingFromMenu(const std::optional<QUuid> &id, MeetingsNavigator *navigator, MenuBarManager *menuBar)
{
    // A missing navigator loses just the choice of meeting; the window still opens on the meetings
    // page.
    if (navigator) {
        if (id)
            navigator->open(MeetingsNavigator::Route::meeting(*id));
        else
            navigator->goHome();
    }
    if (!menuBar)
        return;
    // Route and page request are both set before show(), so the window comes up with its
    // destination already decided.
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
    // Read from the settings at each call, so the tray and the actions see onboarding completed
    // without being rebuilt.
    const auto onboarded = [] { return AppDefaults::shared().boolValue(QuillhavenApp::hasCompletedOnboardingKey); };

    // Must run before the tray is filled in: TrayMenuServices copies the m_updater pointer, which
    // would otherwise still be null. In a build without QUILLHAVEN_SELF_UPDATE it stays null and
    // the tray is given no updater.
    buildUpdates();

    if (MeetingFeature *feature = services->meetingsWiring() ? services->meetingsWiring()->feature() : nullptr) {
        QPointer<MeetingFeature> weak(feature);
        QPointer<MenuBarManager> bar(menuBar);
        // The feature stores this callback in itself, so it holds the feature weakly and asks for
        // the navigator at the time of the call.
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
        m_meetings = new menubar::MeetingFeatureMenuSource(meetings, this);
    // Filled in completely before TrayMenu is constructed from it. Without a meetings service, the
    // meetings entry stays null.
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
    tray.defaults = &AppDefaults::shared();
    tray.onboardingKey = QuillhavenApp::hasCompletedOnboardingKey;
    tray.openMainWindow = [bar = QPointer(menuBar)](menubar::MainWindowRequest request) {
        if (bar)
            menubar::showMainWindow(*bar, request);
    };
    tray.quit = quit;
    tray.preferredLanguages = [] { return LaunchPreferences::preferredLanguages(); };
    m_trayMenu = new menubar::TrayMenu(tray, this);

    // The system actions.
    intents::AppIntentActions::Hooks hooks;
    // The hooks are moved into AppIntentActions below, so each binding has to be made before that;
    // a later one would change an emptied object.
    hooks.isOnboarded = onboarded;
    intents::bindDictation(hooks, controller, services->recordingController());
    intents::bindMeetings(hooks, meetings);
    intents::bindMainWindow(hooks, menuBar);
    intents::bindUserApplication(hooks, services->frontmostApplication(), SystemClock::monotonic());
    QPointer<HotkeyWiring> keys(services->hotkeys());
    // The external keys are looked up at each use instead of once here, and a destroyed
    // HotkeyWiring yields null.
    intents::bindExternalKeys(hooks, [keys] { return keys ? keys->externalKeys() : nullptr; });
    m_actions = new intents::AppIntentActions(std::move(hooks), this);
    QPointer<platform::LogindClient> login(logind);
    // Without a logind client the lock state is nullopt, which stays distinct from a definite "not
    // locked".
    m_intents = new intents::SystemIntents(m_actions, [login]() -> std::optional<bool> {
        return login ? login->sessionLocked() : std::nullopt;
    }, this);
    // A failed registration is logged and construction goes on: actions arriving over the instance
    // socket call run() directly and don't depend on this bus.
    if (!m_intents->registerOn(QDBusConnection::sessionBus()))
        qCWarning(lcApp).noquote() << "system_actions_bus_unavailable";
}

SystemWiring::~SystemWiring() = default;

void SystemWiring::serveActions(SingleInstance *instance)
{
    QPointer<intents::SystemIntents> intents(m_intents);
    instance->setActionHandler([intents](const QString &name, const QString &text,
                                         std::function<void(const SingleInstance::ActionReply &)> reply) {
        // Once the actions object is gone the sender still gets an answer, instead of waiting for
        // a reply that never comes.
        if (!intents) {
            reply({QStringLiteral("blocked"), QString()});
            return;
        }
        // This lambda captures nothing because it is a temporary, destroyed at the end of the
        // statement while its coroutine may still be suspended in run(). Parameters taken by value
        // are copied into the coroutine frame and live until the reply is sent; captures, or
        // references to name and text, could dangle after the first suspension.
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
    // A non-empty m_relaunch means an update was already installed in this run, so nothing is
    // installed a second time. After cancelRelaunch() the path is empty and this branch is open
    // again.
    if (auto *framework = qobject_cast<updates::SelfUpdateFramework *>(m_framework); framework && m_relaunch.isEmpty())
        framework->installPendingAtQuit();
#endif
}

void SystemWiring::buildUpdates()
{
#if QUILLHAVEN_SELF_UPDATE
    updates::SelfUpdateFramework::Config config;
    config.feedUrl = QUrl(QStringLiteral(QUILLHAVEN_UPDATE_FEED_URL));
    config.runningVersion = QCoreApplication::applicationVersion();
    // Self-updating copies live in the user's data folder: versions/<version>, `current` and the
    // launcher that starts it.
    config.layout.root = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/quillhaven");
    // The kernel's link gives the file actually running, whatever name or symbolic link it was
    // started through.
    config.executablePath = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    config.keys = updates::trustedUpdateKeys();
    // Stored settings go into the config before the framework is constructed from it; keep() below
    // needs the finished framework.
    updates::UpdateSettings::read(AppDefaults::shared(), config);
    QPointer<SystemWiring> self(this);
    // The new copy starts once this process has ended and let go of the instance lock.
    config.relaunch = [self](const QString &launcher) {
        if (!self)
            return;
        // Stored before the signal, so a directly connected slot can already read
        // relaunchCommand().
        self->m_relaunch = launcher;
        Q_EMIT self->relaunchRequested();
    };
    // The next check and the silent-install retries count the time the machine sleeps: a daily
    // check on a laptop that suspends each night is still daily, and the time the diagnostics
    // give for it holds.
    Clock &clock = m_services->bootClock();
    auto *framework = new updates::SelfUpdateFramework(config, clock, this);
    m_framework = framework;
    updates::UpdateSettings::keep(*framework, AppDefaults::shared());

    updates::UpdaterService::Inputs inputs;
    LocalTranscriptionController *controller = m_services->dictationController();
    // Insertion work lasts until the paste is done and the user's clipboard is back.
    QPointer<LocalTranscriptionController> dictation(controller);
    QPointer<ClipboardLeaseManager> leases(m_services->clipboardLeases());
    const auto pendingRestore = [leases] { return leases && leases->hasPendingRestore(); };
    // Either source alone keeps this true. When the paste is done but the clipboard is not yet
    // restored, it gives false || true, so the work still counts as in progress.
    const auto insertionWork = [dictation, pendingRestore] {
        return (dictation && dictation->insertionWorkInProgress()) || pendingRestore();
    };
    // The signals connected below report later changes, so the phase at this moment has to be read
    // here.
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
    m_updater = new updates::UpdaterService(framework, inputs, clock, nullptr,
                                            updates::UpdaterRetryPolicy::standard(), this);
    QPointer<updates::UpdaterService> updater(m_updater);
    if (controller) {
        connect(controller, &LocalTranscriptionController::phaseChanged, m_updater,
                [updater](DictationPhase phase) { updater->setDictationPhase(phase); });
        connect(controller, &LocalTranscriptionController::insertionWorkInProgressChanged, m_updater,
                [updater, insertionWork] { updater->setInsertionWorkInProgress(insertionWork()); });
    }
    // Both signals recompute the combined value instead of passing on their own, so one source
    // finishing can't clear the flag while the other is still busy.
    if (leases)
        connect(leases, &ClipboardLeaseManager::hasPendingRestoreChanged, m_updater,
                [updater, insertionWork] { updater->setInsertionWorkInProgress(insertionWork()); });
    if (MeetingFeatureService *meetings = m_services->meetings()) {
        MeetingCoordinatorService *coordinator = meetings->coordinator();
        // The plain coordinator pointer is valid inside this slot because the coordinator is the
        // sender, and its connections end with it.
        connect(coordinator, &MeetingCoordinatorService::stateChanged, m_updater, [updater, coordinator] {
            updater->setMeetingActive(coordinator->state() != MeetingRecordingState::Idle);
        });
        // A meeting already under way holds the install back from now, not from its next change.
        m_updater->setMeetingActive(coordinator->state() != MeetingRecordingState::Idle);
    }
    connect(qApp, &QGuiApplication::applicationStateChanged, m_updater, [updater](Qt::ApplicationState state) {
        updater->setApplicationActive(state == Qt::ApplicationActive);
    });
    // A check the user asked for ends in a toast: up to date, or why not.
    QPointer<ToastCenter> toasts(m_services->toasts());
    // The slot keeps the finish time of the last notice it showed, since changed() can fire again
    // while the same notice stands. A check finished at 10:00 gives one toast however often the
    // signal repeats; one finished at 10:05 gives another. The empty initial value equals no time,
    // so the first notice is shown.
    connect(m_updater, &updates::UpdaterService::changed, this,
            [updater, toasts, told = std::optional<QDateTime>()]() mutable {
                const auto notice = updater->manualCheckNotice();
                if (!toasts || !notice || told == notice->finishedAt)
                    return;
                told = notice->finishedAt;
                ToastCenter::Toast toast;
                toast.kind = notice->failed ? ToastCenter::Toast::Kind::error : ToastCenter::Toast::Kind::success;
                toast.message = notice->message;
                toasts->show(toast, std::chrono::seconds(3));
            });
#endif
}

} // namespace qh

#include "moc_SystemWiring.cpp"
