#include "app/MainWindow.h"
#include "ui/onboarding/services/LiveOnboardingServices.h"

#include "app/AppServices.h"
#include "app/HotkeyWiring.h"
#include "app/MeetingsPageWiring.h"
#include "app/MeetingsWiring.h"
#include "ui/meetings/notepad/MeetingNotepadFeature.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/library/MeetingsNavigator.h"
#include "meetings/library/MeetingsLibrary.h"
#include "meetings/coordinator/MeetingCoordinator.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/meetings/setup/MeetingsSetupCard.h"
#include "input/InputPermissions.h"
#include "core/AppDefaults.h"
#include "core/PerformanceSignposts.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "dictation/recovery/FileManagerReveal.h"
#include "input/FnHotkeyTypes.h"
#include "input/HotkeyManager.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/controls/QHApplicationCommands.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/controls/QHTips.h"
#include "ui/design/controls/QHWindowAccessible.h"
#include "shell/AppUpdates.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsPanes.h"
#include "ui/main/settings/SettingsPermissions.h"
#include "ui/main/shell/ControllerDictation.h"
#include "ui/main/shell/DictationBridge.h"
#include "ui/main/home/HomePage.h"
#include "ui/main/home/HomeServiceSources.h"
#include "ui/main/shell/MainWindowCommands.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/meetings/home/MeetingModalsBridge.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ReplacementsPage.h"
#include "ui/main/style/StylePage.h"
#include "ui/meetings/tasks/MyTasksView.h"
#include "shell/PreferencesHealth.h"
#include "ui/onboarding/container/OnboardingContainerView.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/announcements/MainWindowAnnouncements.h"
#include "ui/onboarding/announcements/WhatsNewSheets.h"
#include "ui/onboarding/flow/OnboardingFlow.h"
#include "ui/onboarding/popups/ShortcutsPopup.h"
#include "ui/onboarding/popups/VoiceCommandsPopup.h"
#include "ui/onboarding/tour/CoachMarkHost.h"
#include "vocabulary/history/TranscriptHistoryStore.h"
#include "ai/EnhancementService.h"
#include "speech/models/LocalModelStore.h"
#include "app/SettingsWiring.h"
#include "app/ScratchpadWiring.h"
#include "scratchpad/notes/ScratchpadFeature.h"
#include "ui/scratchpad/windows/ScratchpadWindowManager.h"
#include "ui/scratchpad/page/ScratchpadPage.h"
#include "ui/main/settings/ControllerModelActions.h"
#include "ui/main/settings/SpeechModelPane.h"
#include "platform/dbus/AccessibilityBus.h"
#include "platform/wayland/DisplaySession.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "insertion/paste/UserClipboard.h"
#include "ui/design/overlays/ReachableWindow.h"

#include <QDesktopServices>
#include <QTimer>
#include <QPointer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QWindow>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace qh {

namespace {

const QString onboardingKey = QStringLiteral("Quillhaven.HasCompletedOnboarding");

} // namespace

struct MainWindow::Wiring {
    SettingsAttentionModel attention;
    DBusFileManagerReveal reveal;
    std::unique_ptr<MainWindowDictation> dictation;
    std::unique_ptr<MainWindowDictationBridge> bridge;
    std::unique_ptr<SpeechModelActions> modelActions;
};

MainWindow::MainWindow(AppDefaults &defaults, QWidget *parent, AnnouncementCenter *announcementCenter,
                       MainWindowAnnouncements *announcements)
    : QWidget(parent), m_defaults(defaults)
{
    registerWindowAccessible(staticMetaObject.className());
    setObjectName(QStringLiteral("main"));
    setWindowTitle(tr("Quillhaven"));
    fitToScreen();
    // The window's own header (the sidebar toggle and the theme button) below the title bar.
    constexpr int windowHeaderHeight = 44;
    m_reach = new ReachableWindow(this, windowHeaderHeight, this);
    m_stack = new QStackedLayout(this);
    // Empty places for the onboarding and the content, each filled once the services are known.
    m_stack->addWidget(new QWidget);
    m_stack->addWidget(new QWidget);
    m_completed = m_defaults.boolValue(onboardingKey);
    m_announcementCenter = announcementCenter ? announcementCenter
                                              : new AnnouncementCenter(m_defaults, [] { return QDateTime::currentDateTimeUtc(); }, this);
    m_announcements = announcements ? announcements : new MainWindowAnnouncements(*m_announcementCenter, [this] {
        return AppServices::announcementContext(m_defaults, m_services ? m_services->historyStore() : nullptr);
    }, this);
    m_wiring = std::make_unique<Wiring>();
    m_appearance = new AppAppearanceAnchor(this);
    // Controls show the pointing hand as "Quillhaven.PointerCursor" says.
    new QHPointerPreference(m_defaults, this, this);
    updateContent();
    connect(&m_defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(AppAppearances::settingKey)) {
            applyAppearance();
            return;
        }
        if (key != onboardingKey)
            return;
        const bool completed = m_defaults.boolValue(onboardingKey);
        const bool becameComplete = completed && !m_completed;
        m_completed = completed;
        if (becameComplete && m_announcements)
            m_announcements->onboardingCompleted();
        updateContent();
        if (becameComplete && isVisible() && onOnboardingCompleted)
            onOnboardingCompleted();
    });
}

MainWindowAnnouncements *MainWindow::announcements() const
{
    return m_announcements;
}

bool MainWindow::showsOnboarding() const
{
    return !m_completed;
}

MainWindow::~MainWindow()
{
    // Hidden first, while the window is whole: a window deleted while shown is taken out of Qt's
    // focus chain before it hides, and a field that answers the focus leaving it then (a meeting's
    // title saves its rename, and the row under it rebuilds) would build widgets into a window
    // that can no longer take them.
    hide();
    // The onboarding's view goes before the flow it shows.
    delete m_onboarding;
    // The content's pages go before the adapters they reach the services through; what they
    // set off as they go no longer reaches the content.
    delete std::exchange(m_content, nullptr);
}

void MainWindow::updateContent()
{
    buildCommands();
    buildOnboarding();
    buildContent();
    // The page that takes over takes the keyboard focus the leaving one holds (the onboarding's
    // last button, as it completes), before that one hides.
    const int index = m_completed ? 1 : 0;
    if (QWidget *coming = m_stack->widget(index); coming != m_stack->currentWidget() && isVisible()) {
        coming->show();
        handFocusToPage(this, coming);
    }
    m_stack->setCurrentIndex(index);
    // The menus' height comes on top of the content's.
    if (m_commands) {
        const int before = menuBarHeight();
        m_commands->setHasCompletedOnboarding(m_completed);
        if (m_stack->menuBar() != m_commands->menuBar())
            m_stack->setMenuBar(m_commands->menuBar());
        // A bar coming over a shown window that had none grows it by the bar's height from the
        // size the user gave it (a maximised or full-screen window already fills its
        // room), as far as the screen allows: the pages keep the room they are laid out for.
        const bool filling = windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        if (const int change = menuBarHeight() - before; m_shownOnce && change > 0 && !filling)
            resize(width(), height() + change);
        fitToScreen();
    }
    applyAppearance();
}

void MainWindow::setServices(AppServices *services)
{
    m_services = services;
    updateContent();
}

void MainWindow::buildOnboarding()
{
    if (m_onboarding || !m_services || m_completed)
        return;
    AppServices &root = *m_services;
    QPointer<widget::FloatingWidgetManager> floating = root.floatingWidget();
    m_onboardingServices = new LiveOnboardingServices(
        {
            .hotkeys = *root.hotkeys()->manager(),
            .controller = *root.dictationController(),
            .models = *root.localModelStore(),
            .audioInputs = *root.audioInputManager(),
            .recording = *root.recordingController(),
            .meetings = *root.meetings(),
            .dictionary = *root.dictionaryStore(),
            .enhancement = *root.enhancementService(),
            .levelRecorder = root.makeAudioRecorder(),
            .showWidgetPractice =
                [floating](bool practice) {
                    if (floating)
                        floating->setOnboardingPresence(practice ? widget::WidgetOnboardingPresence::practice
                                                                 : widget::WidgetOnboardingPresence::hidden);
                },
            // Toolkits expose themselves once the session's switch is on; the snapshot re-reads it.
            .enableAccessibility = [] { return platform::setAccessibilityEnabled(true); },
            .chooseModelFile = [](QWidget *parent) { return SpeechModelPanels::live(parent).chooseModelFile(); },
            .waylandSession = wayland::detectSessionType(QProcessEnvironment::systemEnvironment()) == wayland::SessionType::Wayland,
        },
        this);
    // The key step shows the settings' own dictation-key section (key menu, custom shortcut).
    m_onboardingServices->setDictationKeyPickerFactory([this](QWidget *parent) -> QWidget * {
        if (!m_settings)
            return nullptr;
        if (!m_settings->services().hotkeys)
            return nullptr;
        return new ShortcutSettingsSection(generalSettingsServices(m_settings->services()), QString(), parent,
                                           ShortcutSettingsSection::FnStatusLayout::standalone);
    });
    m_onboardingFlow = new OnboardingFlow(m_defaults, *m_onboardingServices, SystemClock::monotonic(), std::nullopt, this);
    m_onboarding = new OnboardingContainerView(*m_onboardingFlow);
    LiveOnboardingServices *services = m_onboardingServices;
    m_onboarding->setSceneInputsSource([services] {
        OnboardingSceneInputs inputs;
        inputs.keyLabel = services->keyLabel();
        inputs.keyTest = services->keyTest();
        inputs.microphone = services->microphoneMonitor();
        return inputs;
    });
    QWidget *empty = m_stack->widget(0);
    m_stack->insertWidget(0, m_onboarding);
    m_stack->removeWidget(empty);
    empty->deleteLater();
}

void MainWindow::buildCommands()
{
    if (m_commands || !m_services)
        return;
    // One bar for the window's life, so a desktop's global menu has one to take over. Until
    // onboarding is complete there is no page, card or tour to act on: the page, sidebar and
    // help items wait, the links open at once. The keys are the window's.
    m_commands = new MainWindowCommands({.defaults = &m_defaults,
                                         .menuBar = m_services->menuBarManager(),
                                         .toasts = m_services->toasts(),
                                         .openUrl = {}},
                                        m_completed, this, this);
    addApplicationMenu();
}

void MainWindow::addApplicationMenu()
{
    QMenuBar *bar = m_commands->menuBar();
    if (!bar)
        return;
    // The application's own commands lead the bar, where an application menu stands: the
    // update check, then the commands every window of the application shares (Settings…,
    // the quit), which keep their keys and their enabled state.
    auto *menu = new QMenu(tr("&Quillhaven"), bar);
    menu->setObjectName(QStringLiteral("applicationMenu"));
    QAction *check = menu->addAction(tr("Check for Updates…"));
    check->setObjectName(QStringLiteral("checkForUpdatesCommand"));
    const QPointer<AppUpdates> updater = m_settings ? m_settings->services().updater : nullptr;
    const auto followUpdater = [check, updater] { check->setEnabled(updater && updater->canCheckForUpdates()); };
    followUpdater();
    if (updater)
        connect(updater, &AppUpdates::canCheckForUpdatesChanged, check, followUpdater);
    connect(check, &QAction::triggered, this, [updater] {
        if (updater && updater->canCheckForUpdates())
            updater->checkForUpdates();
    });
    if (const QList<QAction *> shared = QHApplicationCommands::shared().actions(); !shared.isEmpty()) {
        menu->addSeparator();
        menu->addActions(shared);
    }
    const QList<QAction *> menus = bar->actions();
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.first(), menu);
}

// What the steps that build the main content share.
struct MainWindow::ContentParts {
    AppServices &services;
    LocalTranscriptionController *controller = nullptr;
    HotkeyManager *hotkeys = nullptr;
    MeetingFeature *meetingFeature = nullptr;
    QPointer<MeetingsSetup> meetingsSetup;
    EnhancementService *enhancement = nullptr;
    // Sets the settings' attention counts from what they are made of now.
    std::function<void()> updateAttention;
};

void MainWindow::buildContent()
{
    if (m_content || !m_services || !m_completed)
        return;
    AppServices &services = *m_services;
    // What the settings' attention counts are made of: the microphone (the sound server
    // answering) and the two input permissions come from the settings' one snapshot, which the
    // General pane shows too.
    HotkeyManager *hotkeys = services.hotkeys() ? services.hotkeys()->manager() : nullptr;
    // A meetings setup that still lacks system audio or its models counts on the Meetings tab.
    MeetingFeature *meetingFeature = services.meetingsWiring() ? services.meetingsWiring()->feature() : nullptr;
    ContentParts parts{.services = services,
                       .controller = services.dictationController(),
                       .hotkeys = hotkeys,
                       .meetingFeature = meetingFeature,
                       .meetingsSetup = meetingFeature ? meetingFeature->setup() : nullptr,
                       .enhancement = services.enhancementService(),
                       .updateAttention = {}};
    parts.updateAttention = attentionUpdate(parts);
    parts.updateAttention();

    MainWindowServices view = windowServices(parts);
    MainWindowRegistry registry;
    registerDictationPages(registry, parts);
    registerFeaturePages(registry, parts);
    registerHelpCards(registry, parts);
    registerAnnouncements(view, registry, parts);
    if (parts.controller)
        m_wiring->modelActions = std::make_unique<ControllerModelActions>(*parts.controller);
    m_content = new MainWindowView(std::move(view), std::move(registry));
    buildMeetingsSetupCard(parts);
    // The meetings pages ask for their search dialog and folder editor through the navigator.
    if (meetingFeature && meetingFeature->navigator())
        new MeetingModalsBridge(*meetingFeature->navigator(), m_content->modals(), m_content);
    QWidget *empty = m_stack->widget(1);
    m_stack->insertWidget(1, m_content);
    m_stack->removeWidget(empty);
    delete empty;
    buildTours(parts);
    if (LocalTranscriptionController *controller = parts.controller) {
        Wiring &wiring = *m_wiring;
        wiring.dictation = std::make_unique<ControllerDictation>(*controller, services.dictionaryStore());
        wiring.bridge = std::make_unique<MainWindowDictationBridge>(*wiring.dictation, *m_content->context().dialogs);
        if (isVisible())
            wiring.bridge->windowAppeared();
    }
    connectCrossFeatureRules(parts);
}

SettingsPermissions *MainWindow::settingsPermissions() const
{
    return m_settings ? m_settings->services().permissions : nullptr;
}

std::function<void()> MainWindow::attentionUpdate(const ContentParts &parts)
{
    HotkeyManager *hotkeys = parts.hotkeys;
    QPointer<MeetingsSetup> meetingsSetup = parts.meetingsSetup;
    return [this, hotkeys, meetingsSetup] {
        SettingsAttentionInputs inputs = m_wiring->attention.inputs();
        // The snapshot the General pane shows, so the counts and its rows change together.
        if (SettingsPermissions *permissions = settingsPermissions()) {
            const InputPermissions::Snapshot &snapshot = permissions->snapshot();
            inputs.microphoneAuthorized = snapshot.audioServerReachable;
            inputs.accessibilityTrusted = snapshot.accessibilityTrusted;
            inputs.postEventTrusted = snapshot.postEventTrusted;
        } else if (const auto snapshot = InputPermissions::lastSnapshot()) {
            inputs.microphoneAuthorized = snapshot->audioServerReachable;
            inputs.accessibilityTrusted = snapshot->accessibilityTrusted;
            inputs.postEventTrusted = snapshot->postEventTrusted;
        }
        if (hotkeys) {
            inputs.fnIsDictationKey = hotkeys->selectedHotkey() == HotkeyOption::Fn;
            inputs.fnMonitoringActive = hotkeys->fnMonitoringStatus().is(FnHotkeyMonitoringStatus::Kind::Active);
        }
        inputs.meetingsNeedAttention = meetingsSetup && meetingsSetup->needsAttention();
        m_wiring->attention.setInputs(inputs);
    };
}

MainWindowServices MainWindow::windowServices(const ContentParts &parts)
{
    AppServices &services = parts.services;
    Wiring &wiring = *m_wiring;
    const std::function<void()> updateAttention = parts.updateAttention;
    MainWindowServices view;
    view.defaults = &m_defaults;
    // The window's times (the upcoming rows' minute, a card's countdown) go on while the
    // machine sleeps, so a wake shows the present at once.
    view.clock = &services.bootClock();
    view.menuBar = services.menuBarManager();
    view.commands = m_commands;
    view.tours = services.interactiveTourController();
    view.toasts = services.toasts();
    view.showsToasts = false; // the window's own host shows them over everything
    view.dictation = services.dictation();
    view.attention = &wiring.attention;
    // The sidebar's "New" badges are remembered in the announcement log, so a page once visited
    // stays without its badge across launches.
    AnnouncementCenter *center = m_announcementCenter;
    view.hasSeenBadge = [center](const QString &id) { return center->hasBeenSeen(id); };
    view.recordBadgeSeen = [center](const QString &id) { center->recordShown(id, AnnouncementRule::badgeOnce()); };
    view.meetingsSetupReady = [meetings = QPointer<MeetingsWiring>(services.meetingsWiring())] {
        return meetings && meetings->setupReady();
    };
    view.refreshPermissions = [this, updateAttention] {
        // A read that differs reaches the counts through the snapshot's own change.
        if (SettingsPermissions *permissions = settingsPermissions()) {
            permissions->refresh();
            return;
        }
        PerformanceSignposts::interval("Settings permissions", [] { return InputPermissions::currentSnapshot(); });
        updateAttention();
    };
    // Help › Check for Updates… is disabled while the update service cannot check (a copy that
    // cannot update itself, a check already running); the settings' Updates pane says why.
    {
        QPointer<AppUpdates> updater = m_settings ? m_settings->services().updater : nullptr;
        view.updater = updater;
        view.checkForUpdates = [updater] {
            if (updater && updater->canCheckForUpdates())
                updater->checkForUpdates();
        };
    }
    // Every tab's pane over the settings' services; the Speech Model pane over the model store
    // and the dictation controller.
    view.settingsPane = [this](SettingsTab tab, const MainWindowContext &context) -> QWidget * {
        if (tab == SettingsTab::SpeechModel) {
            if (LocalModelStore *store = m_services->localModelStore(); store && m_wiring->modelActions)
                return settingsPaneColumn({new SpeechModelSettingsPane(*store, *m_wiring->modelActions, context.dialogs,
                                                                       &m_wiring->reveal)});
            return nullptr;
        }
        if (!m_settings)
            return nullptr;
        const auto request = context.requestSettings;
        return buildSettingsPane(tab, m_settings->services(), context.dialogs, [request](SettingsTab other) {
            if (request)
                request(other, std::nullopt);
        });
    };
    return view;
}

void MainWindow::registerDictationPages(MainWindowRegistry &registry, const ContentParts &parts)
{
    AppServices *root = &parts.services;
    LocalTranscriptionController *controller = parts.controller;
    HotkeyManager *hotkeys = parts.hotkeys;
    EnhancementService *enhancement = parts.enhancement;
    registry.setPage(SidebarPage::Style, [enhancement](const MainWindowContext &context) -> QWidget * {
        StylePage::Inputs inputs;
        inputs.defaults = context.defaults;
        inputs.tips = &QHTipStore::shared();
        inputs.enhancementEnabled = enhancement && enhancement->isEnabled();
        inputs.availability = enhancement ? enhancement->availability() : nullptr;
        inputs.bannerApplications = StylePage::defaultBannerApplications();
        inputs.fullName = systemFullUserName();
        auto request = context.requestSettings;
        inputs.onTurnOn = [request] { request(SettingsTab::AiEnhancement, std::nullopt); };
        auto *page = new StylePage(inputs);
        if (enhancement)
            QObject::connect(enhancement, &EnhancementService::enabledChanged, page, &StylePage::setEnhancementEnabled);
        return page;
    });
    // The pages' requests of the window, from the window's context.
    const auto pageRequests = [](const MainWindowContext &context) {
        PageRequests requests;
        requests.openSettings = context.requestSettings;
        requests.openPage = context.requestPage;
        // The pages' popups and the list import are the window's one card.
        requests.showCard = context.showPageCard;
        return requests;
    };
    registry.setPage(SidebarPage::Home, [root, controller, hotkeys, pageRequests](const MainWindowContext &context) -> QWidget * {
        HomePageContext home;
        home.history = root->historyStore();
        home.menuBar = context.menuBar;
        home.toasts = context.toasts;
        home.undoStack = context.undoStack;
        home.clock = context.clock;
        home.fullName = systemFullUserName;
        if (UserClipboard *clipboard = root->userClipboard())
            home.copyText = [clipboard](const QString &text) { return qh::copyText(*clipboard, text); };
        home.requests = pageRequests(context);
        home.keptRecordings = new RecoveryCenterRecordings(root->recoveryCenter());
        home.status = new ServiceHomeStatus(controller, root->localModelStore(), hotkeys, &PreferencesHealth::shared(),
                                            root->audioInputManager());
        NextMeetingSource *nextMeeting = root->meetings() ? root->meetings()->nextMeeting() : nullptr;
        // Without a calendar pick there is no next-meeting card.
        home.meetings = nextMeeting ? new CalendarHomeMeetings(nextMeeting, root->meetings()->coordinator()) : nullptr;
        auto *page = new HomePage(home);
        // The sources live as long as the page that reads them.
        for (QObject *source : std::initializer_list<QObject *>{home.keptRecordings, home.status, home.meetings})
            if (source)
                source->setParent(page);
        return page;
    });
    const auto vocabularyContext = [root, pageRequests](const MainWindowContext &context) {
        VocabularyPageContext vocabulary;
        vocabulary.store = root->dictionaryStore();
        vocabulary.toasts = context.toasts;
        vocabulary.undoStack = context.undoStack;
        vocabulary.clock = context.clock;
        vocabulary.requests = pageRequests(context);
        return vocabulary;
    };
    registry.setPage(SidebarPage::Dictionary, [vocabularyContext](const MainWindowContext &context) -> QWidget * {
        return new DictionaryPage(vocabularyContext(context));
    });
    registry.setPage(SidebarPage::Replacements, [vocabularyContext](const MainWindowContext &context) -> QWidget * {
        return new ReplacementsPage(vocabularyContext(context));
    });
}

void MainWindow::registerFeaturePages(MainWindowRegistry &registry, const ContentParts &parts)
{
    AppServices &services = parts.services;
    MeetingFeature *meetingFeature = parts.meetingFeature;
    if (ScratchpadWiring *scratchpad = services.scratchpadWiring()) {
        QPointer<ScratchpadWiring> wiring(scratchpad);
        registry.setPage(SidebarPage::Scratchpad, [wiring](const MainWindowContext &context) -> QWidget * {
            if (!wiring)
                return nullptr;
            ScratchpadFeature *feature = wiring->feature();
            ScratchpadPageServices page;
            page.library = &feature->library();
            page.preferences = &feature->preferences();
            page.dialogs = context.dialogs;
            page.toggleScratchpad = [wiring] {
                if (wiring)
                    wiring->windows()->toggle();
            };
            page.openNote = [wiring](const QUuid &id) {
                if (wiring)
                    wiring->windows()->open(id, std::nullopt);
            };
            page.deleteNote = [wiring](const QUuid &id) {
                if (wiring)
                    wiring->feature()->deleteNote(id, {});
            };
            return new ScratchpadPage(std::move(page));
        });
    }
    // The pages' copies go through the clipboard that ends a dictation's loan first.
    if (MeetingFeature *feature = meetingFeature; feature && services.userClipboard()) {
        QPointer<MeetingFeature> weak(feature);
        QPointer<MeetingNotepadFeature> notepad(services.meetingsWiring()->notepadFeature());
        UserClipboard *clipboard = services.userClipboard();
        registry.setPage(SidebarPage::Meetings, [this, weak, notepad, clipboard](const MainWindowContext &context) -> QWidget * {
            if (!weak)
                return nullptr;
            return MeetingsPageWiring::buildPage(*weak, notepad, context, *clipboard, [this] {
                if (m_content)
                    m_content->startTour(TourKind::Meetings);
            });
        });
        MeetingsPageWiring::registerCards(registry, *feature);
    }
    // My Tasks, over the meetings library; a task's meeting opens on the Meetings page.
    if (meetingFeature && meetingFeature->library()) {
        QPointer<MeetingFeature> feature(meetingFeature);
        registry.setPage(SidebarPage::Tasks, [feature](const MainWindowContext &context) -> QWidget * {
            MyTasksContext tasks;
            tasks.library = feature->library();
            tasks.toasts = context.toasts;
            tasks.undoStack = context.undoStack;
            tasks.clock = context.clock ? context.clock : &SystemClock::monotonic();
            tasks.openMeeting = [feature](const QUuid &meeting, std::optional<MeetingPageTab> tab, std::optional<QString> line) {
                if (!feature)
                    return;
                // The page first, then the tab and the task's source line on top of it. A line
                // asks for no tab: it brings the Transcript itself, and a requested tab would take
                // back whatever tab the user picks next each time the page becomes current.
                feature->openMeeting(meeting);
                feature->navigator()->open(MeetingsNavigator::Route::meeting(meeting, line ? std::nullopt : tab),
                                           std::nullopt, line);
            };
            // The window's search dialog takes the request, as from the Meetings page.
            tasks.searchMeetings = [feature] {
                if (feature && feature->navigator())
                    feature->navigator()->setSearchRequest(MeetingSearchSeed{});
            };
            return new MyTasksView(std::move(tasks));
        });
    }
}

void MainWindow::registerHelpCards(MainWindowRegistry &registry, const ContentParts &parts)
{
    AppServices *root = &parts.services;
    HotkeyManager *hotkeys = parts.hotkeys;
    EnhancementService *enhancement = parts.enhancement;
    // The Help menu's reference cards.
    registry.setCard(AppModal::Kind::voiceCommands, [enhancement](const AppModal &, const MainWindowContext &context) -> QWidget * {
        VoiceCommandsPopup::State state;
        QPointer<EnhancementService> service(enhancement);
        state.aiEnabled = [service] { return service && service->isEnabled(); };
        state.languages = [service] { return service ? service->selectedLanguages() : QSet<QString>(); };
        auto *popup = new VoiceCommandsPopup(std::move(state), context.dismissCard);
        if (enhancement) {
            QObject::connect(enhancement, &EnhancementService::enabledChanged, popup, &VoiceCommandsPopup::refresh);
            QObject::connect(enhancement, &EnhancementService::selectedLanguagesChanged, popup, &VoiceCommandsPopup::refresh);
        }
        return popup;
    });
    registry.setCard(AppModal::Kind::shortcuts, [this, hotkeys, root](const AppModal &, const MainWindowContext &context) -> QWidget * {
        ShortcutsPopup::Services popup;
        if (m_settings) {
            const SettingsPaneServices &s = m_settings->services();
            popup.shortcuts = s.shortcuts;
            if (s.hotkeys) {
                popup.onCapturing = [keys = QPointer<HotkeyManager>(s.hotkeys)](bool capturing) {
                    if (keys)
                        keys->setCapturingShortcut(capturing);
                };
                popup.dictationSection = [general = generalSettingsServices(s)](QWidget *parent) -> QWidget * {
                    return new ShortcutSettingsSection(general, QCoreApplication::translate("ShortcutsPopup", "Dictation"), parent);
                };
            }
        }
        QPointer<HotkeyManager> keys(hotkeys);
        popup.customDictationKey = [keys] { return keys && keys->selectedHotkey() == HotkeyOption::Custom; };
        ToastCenter *toasts = context.toasts;
        popup.toast = [toasts](const QString &message) {
            if (!toasts)
                return;
            ToastCenter::Toast toast;
            toast.message = message;
            toast.kind = ToastCenter::Toast::Kind::success;
            toasts->show(toast, std::chrono::seconds(3));
        };
        for (SidebarPage page : allSidebarPages())
            popup.pageTitles << sidebarPageTitle(page);
        const auto replace = context.replaceCard;
        popup.onVoiceCommands = [replace] {
            if (replace)
                replace(AppModal::of(AppModal::Kind::voiceCommands));
        };
        popup.onClose = context.dismissCard;
        if (ScratchpadWiring *scratchpad = root->scratchpadWiring())
            popup.scratchpadShortcut = &scratchpad->feature()->preferences().shortcutBinding();
        popup.dialogs = context.dialogs;
        auto *card = new ShortcutsPopup(std::move(popup));
        if (keys)
            QObject::connect(keys, &HotkeyManager::selectedHotkeyChanged, card, &ShortcutsPopup::refresh);
        return card;
    });

}

void MainWindow::registerAnnouncements(MainWindowServices &view, MainWindowRegistry &registry, const ContentParts &parts)
{
    AppServices &services = parts.services;
    HotkeyManager *hotkeys = parts.hotkeys;
    // The launch's announcement and the what's-new library. Acting closes the sheet without a
    // dismissal and carries the entry's action out; closing an announcement records one.
    const QPointer<MainWindowAnnouncements> announcements = m_announcements;
    view.pickAnnouncement = [announcements]() -> std::optional<AppModal> {
        const std::optional<MainWindowAnnouncement> picked = announcements ? announcements->pick() : std::nullopt;
        if (!picked)
            return std::nullopt;
        return AppModal::of(AppModal::Kind::announcement, QVariant::fromValue(*picked));
    };
    view.announcementShown = [announcements](const AppModal &modal) {
        if (announcements)
            announcements->markShown(modal.payload.value<MainWindowAnnouncement>());
    };
    view.announcementClosed = [announcements](const AppModal &modal) {
        if (announcements)
            announcements->center().recordDismissed(modal.payload.value<MainWindowAnnouncement>().recordID());
    };
    const std::function<bool()> setupReady = view.meetingsSetupReady;
    const QPointer<MeetingsWiring> meetingsWiring = services.meetingsWiring();
    const auto perform = [this, setupReady, meetingsWiring](const MainWindowContext &context) {
        return [this, context, setupReady, meetingsWiring](const WhatsNewEntry::Action &action) {
            if (context.dismissCard)
                context.dismissCard();
            using K = WhatsNewEntry::Action::Kind;
            switch (action.kind) {
            case K::OpenSettings: {
                // A turn later, and only onto an empty layer: a card that came up meanwhile (an
                // announcement offered as this one went) stays, and the settings are dropped.
                const SettingsTab tab = action.tab;
                QPointer<MainWindowView> content = m_content;
                QTimer::singleShot(0, m_content, [content, tab] {
                    if (content)
                        content->openSettings(tab);
                });
                break;
            }
            case K::OpenPage:
                context.requestPage(action.page);
                break;
            case K::OpenPastChats:
                context.requestPage(SidebarPage::Meetings);
                if (MeetingFeature *feature = meetingsWiring ? meetingsWiring->feature() : nullptr) {
                    if (MeetingsNavigator *navigator = feature->navigator())
                        navigator->open(MeetingsNavigator::Route::ask());
                }
                break;
            case K::OpenMeetingsSetup:
                context.requestPage(SidebarPage::Meetings);
                if (setupReady && setupReady())
                    m_content->startTour(TourKind::Meetings);
                break;
            case K::StartMeetingsTour:
                m_content->startTour(TourKind::Meetings);
                break;
            case K::StartAppTour:
                m_content->startTour(TourKind::App);
                break;
            }
        };
    };
    // Through the view, which shows the address when no browser can open it.
    const auto openUrl = [this](const QUrl &url) { m_content->openUrl(url); };
    registry.setCard(AppModal::Kind::announcement,
                     [this, hotkeys, perform, openUrl](const AppModal &modal, const MainWindowContext &context) -> QWidget * {
        const auto announcement = modal.payload.value<MainWindowAnnouncement>();
        const auto close = [this] { m_content->closeModal(); };
        if (announcement.kind == MainWindowAnnouncement::Kind::WelcomeBack) {
            // Fn where no key of this keyboard reports it dictates nothing: the card speaks of the
            // dictation key instead, as Home does.
            const bool fnUnwatched = hotkeys && hotkeys->selectedHotkey() == HotkeyOption::Fn
                                     && hotkeys->fnMonitoringStatus().isFailed(FnHotkeyFailureReason::EventTapUnavailable);
            const QString key = hotkeys && !fnUnwatched ? hotkeys->selectedHotkeyShortLabel().value_or(QString()) : QString();
            return new WelcomeBackView(announcement.entries, key, {perform(context), close});
        }
        if (announcement.entries.isEmpty())
            return nullptr;
        return new WhatsNewView(announcement.entries, {perform(context), close, openUrl, HelpLinks::preferredLanguageCode({})});
    });
    registry.setCard(AppModal::Kind::whatsNewLibrary,
                     [perform, openUrl](const AppModal &, const MainWindowContext &context) -> QWidget * {
        const QList<WhatsNewEntry> entries = WhatsNewEntry::entriesUpTo(applicationShortVersion());
        if (entries.isEmpty())
            return nullptr;
        return new WhatsNewView(entries, {perform(context), context.dismissCard, openUrl, HelpLinks::preferredLanguageCode({})});
    });
}

void MainWindow::buildMeetingsSetupCard(const ContentParts &parts)
{
    AppServices &services = parts.services;
    MeetingFeature *meetingFeature = parts.meetingFeature;
    QPointer<MeetingsSetup> meetingsSetup = parts.meetingsSetup;
    // The sidebar's meetings setup card, where the window has a Meetings page for it to open.
    if (MeetingsLibrary *library = meetingFeature ? meetingFeature->library() : nullptr;
        meetingsSetup && library && m_content->sidebar()->pageRow(SidebarPage::Meetings)) {
        MainWindowView *content = m_content;
        auto *card = new MeetingsSetupCard({*meetingsSetup, m_defaults, *content->context().clock, *content->overlays()->dialogs(),
                                            content->overlays()->effects(), [library = QPointer<MeetingsLibrary>(library)] { return library && !library->entries().empty(); }});
        connect(library, &MeetingsLibrary::entriesChanged, card, &MeetingsSetupCard::meetingsChanged);
        connect(card, &MeetingsSetupCard::openMeetings, content, [content] { content->setSelectedPage(SidebarPage::Meetings); });
        connect(card, &MeetingsSetupCard::tour, content, [content] { content->performHelpAction(HelpMenuAction::MeetingsTour); });
        content->sidebar()->setSetupCard(card, MeetingsSetupCard::kBleed);
        if (MeetingCoordinator *coordinator = services.meetingsWiring()->coordinator()) {
            const auto idle = [content, coordinator] { content->sidebar()->setMeetingIdle(coordinator->state() == MeetingCoordinator::State::Idle); };
            connect(coordinator, &MeetingCoordinator::stateChanged, content, idle);
            idle();
        }
    }
}

void MainWindow::buildTours(const ContentParts &parts)
{
    AppServices &services = parts.services;
    MeetingFeature *meetingFeature = parts.meetingFeature;
    if (services.interactiveTourController()) {
        // The guided tours run over the window's content; the sidebar's rows are their targets.
        MainWindowView *content = m_content;
        CoachMarkHost::Window hooks;
        hooks.page = [content] { return content->selectedPage(); };
        QPointer<MeetingsNavigator> meetingsNavigator = meetingFeature ? meetingFeature->navigator() : nullptr;
        hooks.showPage = [content, meetingsNavigator](SidebarPage page) {
            // A step on the Meetings page shows its home with the past notes, where its targets are.
            if (page == SidebarPage::Meetings && meetingsNavigator && content->selectedPage() != page) {
                meetingsNavigator->goHome();
                meetingsNavigator->setHomeTab(MeetingsNavigator::HomeTab::Past);
            }
            content->setSelectedPage(page);
        };
        hooks.closeModal = [content] { content->closeModal(); };
        hooks.prepareMeetingsTour = [this, meetingsNavigator] {
            // Also from a meeting already open on the Meetings page: the tour's targets are on the home.
            if (meetingsNavigator) {
                meetingsNavigator->goHome();
                meetingsNavigator->setHomeTab(MeetingsNavigator::HomeTab::Past);
            }
            m_defaults.setValue(MainWindowView::meetingsEngagedKey, true);
        };
        hooks.target = [content](TourTargetID id) -> QWidget * {
            if (id == TourTargetID::SidebarSettings)
                return content->sidebar()->settingsRow();
            for (SidebarPage page : allSidebarPages())
                if (sidebarPageTourTarget(page) == id)
                    return content->sidebar()->pageRow(page);
            // Other areas mark their targets with the "qhTourTarget" property.
            for (QWidget *widget : content->findChildren<QWidget *>())
                if (widget->property("qhTourTarget").toString() == toRawValue(id))
                    return widget;
            return nullptr;
        };
        new CoachMarkHost(*services.interactiveTourController(), m_content, std::move(hooks), m_content);
    }
}

void MainWindow::connectCrossFeatureRules(const ContentParts &parts)
{
    HotkeyManager *hotkeys = parts.hotkeys;
    QPointer<MeetingsSetup> meetingsSetup = parts.meetingsSetup;
    const std::function<void()> updateAttention = parts.updateAttention;
    // The settings' attention counts follow the permissions, the dictation key and the meetings
    // setup.
    if (SettingsPermissions *permissions = settingsPermissions())
        connect(permissions, &SettingsPermissions::changed, this, updateAttention);
    if (hotkeys) {
        connect(hotkeys, &HotkeyManager::selectedHotkeyChanged, this, updateAttention);
        connect(hotkeys, &HotkeyManager::fnMonitoringStatusChanged, this, updateAttention);
    }
    if (meetingsSetup) {
        connect(meetingsSetup, &MeetingsSetup::systemAudioChanged, this, updateAttention);
        connect(meetingsSetup, &MeetingsSetup::modelsChanged, this, updateAttention);
    }
    if (m_announcements)
        connect(m_announcements, &MainWindowAnnouncements::generationChanged, m_content, &MainWindowView::runAnnouncementCheck);
    // The Meetings row loses its "New" badge as soon as the setup is ready, seen or not.
    if (meetingsSetup) {
        const auto refreshBadges = [this] {
            if (m_content)
                m_content->refreshNewBadges();
        };
        connect(meetingsSetup, &MeetingsSetup::systemAudioChanged, this, refreshBadges);
        connect(meetingsSetup, &MeetingsSetup::modelsChanged, this, refreshBadges);
    }
}

void MainWindow::applyAppearance()
{
    const AppAppearance choice = m_completed ? AppAppearances::load(m_defaults) : AppAppearance::light;
    if (choice != m_appearance->choice())
        m_appearance->setChoice(choice);
}

void MainWindow::setToastCenter(ToastCenter *toasts)
{
    delete m_toastHost;
    m_toastHost = toasts ? new ToastHost(toasts, this) : nullptr;
}

MainWindow::Sizes MainWindow::sizesForScreen(const QSize &available, const QMargins &frame, int above)
{
    const QSize room = available.shrunkBy(frame).expandedTo(QSize(1, 1));
    const QSize extra(0, std::max(0, above));
    Sizes sizes;
    sizes.size = (defaultSize + extra).boundedTo(room);
    sizes.minimum = (minimumContentSize + extra).boundedTo(room);
    return sizes;
}

int MainWindow::menuBarHeight() const
{
    // A bar the desktop shows in its own global menu takes nothing from the window.
    const auto *bar = m_stack ? qobject_cast<const QMenuBar *>(m_stack->menuBar()) : nullptr;
    return bar && !bar->isHidden() && !bar->isNativeMenuBar() ? bar->sizeHint().height() : 0;
}

QMargins MainWindow::windowFrame() const
{
    // Once shown, the window manager's real frame is known.
    if (!isVisible())
        return assumedFrame;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    return QMargins(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom());
}

QSize MainWindow::screenRoom() const
{
    const QScreen *screen = this->screen();
    if (!screen)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    return screen->availableGeometry().size().shrunkBy(windowFrame()).expandedTo(QSize(1, 1));
}

MainWindow::Sizes MainWindow::screenSizes() const
{
    const int above = menuBarHeight();
    const QScreen *screen = this->screen();
    if (!screen)
        return {defaultSize + QSize(0, above), minimumContentSize + QSize(0, above)};
    return sizesForScreen(screen->availableGeometry().size(), windowFrame(), above);
}

void MainWindow::fitToScreen()
{
    const Sizes sizes = screenSizes();
    setMinimumSize(sizes.minimum);
    if (!screen() || !m_shownOnce) {
        resize(sizes.size);
        return;
    }
    // A shown window keeps the size the user gave it, as far as the screen has room for it.
    if (const QSize room = screenRoom(); width() > room.width() || height() > room.height())
        resize(size().boundedTo(room));
}

void MainWindow::watchScreen(QScreen *screen)
{
    disconnect(m_screenConnection);
    if (screen)
        m_screenConnection = connect(screen, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(); });
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_shownOnce) {
        m_shownOnce = true;
        // Moved to another screen, or panels added: fit again.
        if (QWindow *window = windowHandle()) {
            connect(window, &QWindow::screenChanged, this, [this](QScreen *screen) {
                watchScreen(screen);
                fitToScreen();
            });
            watchScreen(window->screen());
        }
        fitToScreen();
        Q_EMIT contentShown();
    }
    // A screen may have gone while the window was hidden.
    m_reach->fitNow();
    // Each time the window comes on screen: dictation readiness, the model, the Dictionary seed.
    // A restore from minimised is the window system's show, not the window appearing again.
    if (!event->spontaneous() && m_wiring && m_wiring->bridge && m_completed)
        m_wiring->bridge->windowAppeared();
}

} // namespace qh

#include "moc_MainWindow.cpp"
