#include "ai/EnhancementService.h"
#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/MeetingsWiring.h"
#include "app/MainWindow.h"
#include "app/SystemWiring.h"
#include "system/updates/UpdaterService.h"
#include "system/settings/PreferencesBackup.h"
#include "app/QuillhavenApp.h"
#include "shell/AppTips.h"
#include "shell/InteractiveTourController.h"
#include "shell/MainWindowPresenter.h"
#include "shell/MenuBarManager.h"
#include "shell/SystemSession.h"
#include "audio/RecordingController.h"
#include "core/AppDefaults.h"
#include "core/EventWait.h"
#include "dictation/adapters/ClipboardDelivery.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/meetings/home/MeetingsHomeView.h"
#include "ui/meetings/home/MeetingsRoutes.h"
#include "ui/design/overlays/ToastCenter.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/feature/MeetingsSetup.h"
#include "ui/design/controls/QHBanner.h"
#include "ui/main/settings/AppUpdatesSettingsPane.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/design/overlays/TooltipPresenter.h"
#include "ui/design/tokens/AppAppearance.h"
#include "platform/portal/PortalAppearanceSource.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/overlays/QHDialogLayer.h"
#include "ui/main/settings/MeetingsSettingsPane.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/MeetingsSetupBanner.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/onboarding/announcements/WhatsNewSheets.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "ui/onboarding/popups/VoiceCommandsPopup.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/control/FloatingWidgetState.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/questions/AskPageView.h"
#include "ui/meetings/tasks/MyTasksView.h"
#include "ui/meetings/tasks/MeetingTasksTab.h"
#include "meetings/document/MeetingDocument.h"
#include "ui/meetings/home/MeetingPageDestination.h"
#include "ui/meetings/page/MeetingPageModel.h"
#include "ui/meetings/page/MeetingPageView.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/library/MeetingsLibrary.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QScopeGuard>
#include <QTest>

using namespace qh;

namespace {

// A field that builds a widget beside it when the focus leaves it, as a meeting's title does: its
// rename is saved, and when the save is done before it is waited for, the row under the title
// rebuilds its pills at once.
class BuildsOnFocusOut final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;
    static inline int built = 0;

protected:
    void focusOutEvent(QFocusEvent *event) override
    {
        QLineEdit::focusOutEvent(event);
        new QWidget(parentWidget());
        ++built;
    }
};

} // namespace

// One application object per process, as in the application itself: the first launch of an
// existing user (a personal dictionary on disk).
class tst_QuillhavenApp : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_home;
    std::unique_ptr<QuillhavenApp> m_app;

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("data"))));
        QFile dictionary(m_home.filePath(QStringLiteral("data/PersonalDictionary.json")));
        QVERIFY(dictionary.open(QIODevice::WriteOnly));
        dictionary.write("{}");
        dictionary.close();
        // Open at login was turned on from a build folder that has since been installed.
        QVERIFY(QDir().mkpath(m_home.filePath(QStringLiteral("config/autostart"))));
        QFile autostart(m_home.filePath(QStringLiteral("config/autostart/org.quillhaven.Quillhaven.desktop")));
        QVERIFY(autostart.open(QIODevice::WriteOnly));
        autostart.write("[Desktop Entry]\nType=Application\nName=Quillhaven\nExec=\"/home/someone/quillhaven/build/src/quillhaven\"\n");
        autostart.close();
        m_app = std::make_unique<QuillhavenApp>(QStringList{QStringLiteral("quillhaven")}, QProcessEnvironment());
    }

    void settingsArePrepared()
    {
        AppDefaults &defaults = AppDefaults::shared();
        QCOMPARE(defaults.stringValue(QStringLiteral("Quillhaven.Style.global")), QStringLiteral("casual"));
        // Existing user: onboarding counts as done and the app tour as seen.
        QVERIFY(defaults.boolValue(QuillhavenApp::hasCompletedOnboardingKey));
        QCOMPARE(defaults.storedInt(InteractiveTourController::appTourVersionKey, AppDefaults::domainName()), 1);
        QVERIFY(AppTips::isConfigured());
        QVERIFY(PreferencesBackup::current() != nullptr);
        PreferencesBackup::current()->flush();
        QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("data/PreferencesBackup.json"))));
        QVERIFY(!QFile::exists(m_home.filePath(QStringLiteral("data/Preferences.plist"))));
        QVERIFY(QFile::exists(m_home.filePath(QStringLiteral("data/Recordings"))));
    }

    // The launch finds the autostart entry naming another copy and points it at this one; the
    // settings pane starts with the switch on.
    void openAtLoginStartsTheRunningCopy()
    {
        const QString path = m_home.filePath(QStringLiteral("config/autostart/org.quillhaven.Quillhaven.desktop"));
        const QByteArray exec = "Exec=\"" + QFile::encodeName(QCoreApplication::applicationFilePath()) + "\"\n";
        const auto entry = [path] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        QTRY_VERIFY(entry().contains(exec));
        QTRY_VERIFY(m_app->services()->cachedLaunchAtLogin().value_or(false));
        // A pane that cannot read the entry yet shows what the launch read.
        AppUpdatesSettingsPane pane(AppUpdatesSettingsPane::Services{});
        QVERIFY(pane.launchAtLoginShown());
        QVERIFY(pane.loginRow()->isOn());
    }

    void servicesAreBuiltOnceInOrder()
    {
        const QStringList log = m_app->services()->constructionLog();
        QVERIFY(log.indexOf(QStringLiteral("pausedApps")) < log.indexOf(QStringLiteral("transcriptionController")));
        QVERIFY(log.indexOf(QStringLiteral("floatingWidget")) < log.indexOf(QStringLiteral("menuBarManager")));
        QVERIFY(log.indexOf(QStringLiteral("menuBarManager")) < log.indexOf(QStringLiteral("interactiveTourController")));
        QCOMPARE(log.last(), QStringLiteral("launchAtLogin"));
        QCOMPARE(m_app->services()->interactiveTourController()->launchMode(), InteractiveTourController::LaunchMode::Standard);
    }

    // The real dictation controller drives the shell: idle at start, held back by the missing
    // speech model (a fresh home has none), and in charge of a sleep during a recording.
    void dictationControllerIsWired()
    {
        AppServices *services = m_app->services();
        const QStringList log = services->constructionLog();
        QVERIFY(log.indexOf(QStringLiteral("recordingJournal")) < log.indexOf(QStringLiteral("transcriptionController")));
        QVERIFY(log.indexOf(QStringLiteral("transcriptionController")) < log.indexOf(QStringLiteral("hotkeyManager")));

        LocalTranscriptionController *controller = services->dictationController();
        QVERIFY(controller);
        QCOMPARE(controller->phase(), DictationPhase::Idle);
        QCOMPARE(services->transcriptionController()->phase(), DictationPhase::Idle);
        const auto readiness = controller->recordingStartReadiness();
        QVERIFY(readiness.blocker);
        QCOMPARE(readiness.blocker->kind, dictation::StartBlocker::Kind::ModelSelection);
        QVERIFY(services->recordingController()->onSystemWillSleep);
        // One announcement log, seeded at launch, for the dictation cards and the main window.
        QVERIFY(services->announcementCenter());
        QVERIFY(services->announcementCenter()->log().milestonesSeeded);
    }

    // A unit run has no display: target capture and paste fall back to the application alone as
    // target and the text left on the clipboard.
    void withoutADisplayDictationsEndOnTheClipboard()
    {
        AppServices *services = m_app->services();
        QVERIFY(!services->hasFieldInsertion());
        QVERIFY(!services->clipboardLeases());
        QVERIFY(dynamic_cast<dictation::ApplicationOnlyTargets *>(services->dictationTargets()));
        auto *inserter = dynamic_cast<dictation::ClipboardOnlyInserter *>(services->dictationInserter());
        QVERIFY(inserter);
        QVERIFY(inserter->copyText(QStringLiteral("left for the user")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("left for the user"));
    }

    void endingTheAppTourMarksTipsFinished()
    {
        auto *tours = m_app->services()->interactiveTourController();
        QVERIFY(AppTips::hasFinishedTour()); // an existing user has seen the tour
        AppTips::setHasFinishedTour(false);
        const TourStep step{QStringLiteral("one"), {TourTargetID::SidebarHome}, {}, {}, TourPlacement::right(), 8, TourArt::Home, std::nullopt};
        tours->start(TourKind::Meetings, QList<TourStep>{step});
        tours->end(InteractiveTourController::EndReason::Skipped);
        QVERIFY(!AppTips::hasFinishedTour());
        tours->start(TourKind::App, QList<TourStep>{step});
        tours->end(InteractiveTourController::EndReason::Interrupted);
        QVERIFY(AppTips::hasFinishedTour());
    }

    void mainWindowShowsContent()
    {
        MainWindow *window = m_app->mainWindow();
        QVERIFY(window);
        QCOMPARE(window->objectName(), QStringLiteral("main"));
        // Sized for its screen (the offscreen one is smaller than the designed 1350x850).
        const QSize available = window->screen()->availableGeometry().size();
        QVERIFY(window->width() <= available.width() && window->height() <= available.height());
        // The content's designed minimum, with the menu bar's height on top.
        QVERIFY(window->content() && window->content()->menuBar());
        const QSize bar(0, window->content()->menuBar()->height());
        QCOMPARE(window->minimumSize(), (MainWindow::minimumContentSize + bar).boundedTo(window->size()));
        QVERIFY(!window->showsOnboarding());
        QCOMPARE(MainWindowPresenter::shared().mainWindow(), window);
        // The delegate got its references when the content appeared.
        QCOMPARE(m_app->delegate()->menuBarManager.data(), m_app->services()->menuBarManager());
        // The window records in the services' announcement log: two logs would overwrite each other.
        QCOMPARE(window->announcementCenter(), m_app->services()->announcementCenter());
    }

    // Every page has its sidebar row and opens a real page, and both tours run.
    void everyPageIsBuilt()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        for (SidebarPage page : allSidebarPages()) {
            QVERIFY2(content->sidebar()->pageRow(page), qPrintable(toRawValue(page)));
            content->setSelectedPage(page);
            QVERIFY2(!content->page()->children().isEmpty(), qPrintable(toRawValue(page)));
        }
        content->setSelectedPage(SidebarPage::Home);

        auto *tours = m_app->services()->interactiveTourController();
        for (TourKind kind : allTourKinds()) {
            tours->start(kind);
            QVERIFY2(tours->session(), qPrintable(toRawValue(kind)));
            tours->end(InteractiveTourController::EndReason::Interrupted);
        }
    }

    // Help > What's New opens the real sheet over the window.
    void whatsNewOpensTheSheet()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        m_app->services()->menuBarManager()->setPendingHelpRequest(HelpMenuAction::WhatsNew);
        auto *sheet = qobject_cast<WhatsNewView *>(content->card());
        QVERIFY(sheet);
        QVERIFY(!sheet->currentEntry().title.isEmpty());
        content->dismissModal();
        QVERIFY(!content->card());
    }

    // A what's-new entry that opens a settings tab closes the library and, a turn later, opens
    // the settings there; a card that came up in that turn stays, and the settings are dropped.
    void whatsNewSettingsActionOpensOnlyAnEmptyLayer_data()
    {
        QTest::addColumn<bool>("cardComesMeanwhile");
        QTest::newRow("empty layer") << false;
        QTest::newRow("a card came up meanwhile") << true;
    }

    void whatsNewSettingsActionOpensOnlyAnEmptyLayer()
    {
        QFETCH(bool, cardComesMeanwhile);
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        m_app->services()->menuBarManager()->setPendingHelpRequest(HelpMenuAction::WhatsNew);
        auto *sheet = qobject_cast<WhatsNewView *>(content->card());
        QVERIFY(sheet);
        while (sheet->currentEntry().action.kind != WhatsNewEntry::Action::Kind::OpenSettings) {
            const int index = sheet->index();
            sheet->next();
            QVERIFY2(sheet->index() != index, "no entry opens a settings tab");
        }
        const SettingsTab tab = sheet->currentEntry().action.tab;
        QVERIFY(sheet->actionButton());
        sheet->actionButton()->click();
        QVERIFY(!content->modals().isPresenting());
        if (cardComesMeanwhile)
            QVERIFY(content->context().presentCard(AppModal::of(AppModal::Kind::shortcuts)));
        // Zero-time timers fire in the order they were started: this one runs after the action's.
        bool turned = false;
        QTimer::singleShot(0, content, [&turned] { turned = true; });
        QVERIFY(processEventsUntil([&turned] { return turned; }, 5000));
        QVERIFY(content->modals().isPresenting());
        if (cardComesMeanwhile) {
            QCOMPARE(content->modals().activeModal()->kind, AppModal::Kind::shortcuts);
        } else {
            QCOMPARE(content->modals().activeModal()->kind, AppModal::Kind::settings);
            QCOMPARE(content->settingsTab(), tab);
        }
        content->dismissModal();
    }

    // A "New" badge the user has seen stays gone: in this window, and at the next launch, which
    // reads the announcement log back from the settings.
    void seenBadgesStayGone()
    {
        MainWindow *window = m_app->mainWindow();
        QVERIFY(window && window->content());
        const QString page = QStringLiteral("scratchpad");
        QVERIFY(window->content()->currentNewBadges().contains(page));
        window->content()->markBadgeSeen(page);
        QVERIFY(!window->content()->currentNewBadges().contains(page));
        AnnouncementCenter nextLaunch(AppDefaults::shared(), [] { return QDateTime::currentDateTimeUtc(); });
        QVERIFY(nextLaunch.hasBeenSeen(QStringLiteral("badge.") + page));
        QVERIFY(!nextLaunch.hasBeenSeen(QStringLiteral("badge.help")));
    }

    // This copy cannot update itself, so the Help menu's "Check for Updates…" is disabled, as
    // the tray's is, and the action no longer raises an error toast: the settings' Updates pane
    // says why.
    void checkForUpdatesIsDisabledWhileTheServiceCannotCheck()
    {
        MainWindow *window = m_app->mainWindow();
        QVERIFY(window && window->content());
        QVERIFY(m_app->system());
        updates::UpdaterService *updater = m_app->system()->updater();
        QVERIFY(updater);
        QVERIFY(!updater->canCheckForUpdates());
        SidebarView *sidebar = window->content()->sidebar();
        sidebar->helpRow()->click();
        QVERIFY(sidebar->helpMenu()->isPresented());
        QHPopoverCenter *center = QHOverlayHost::popoversOf(sidebar);
        QVERIFY(center && center->current() && center->current()->menu);
        const QHMenuItem::Action *check = nullptr;
        for (const QHMenuItem &item : center->current()->menu->items) {
            const auto *action = std::get_if<QHMenuItem::Action>(&item.row);
            if (action && action->id == QLatin1String("checkForUpdates"))
                check = action;
        }
        QVERIFY(check);
        QVERIFY(!check->isEnabled);
        sidebar->helpMenu()->setPresented(false);

        ToastCenter *toasts = m_app->services()->toasts();
        QVERIFY(toasts);
        QSignalSpy shown(toasts, &ToastCenter::currentChanged);
        window->content()->performHelpAction(HelpMenuAction::CheckForUpdates);
        QCOMPARE(shown.count(), 0);
    }

    // Help's Voice Commands card, open while AI Enhancement is turned off and on again: its rows
    // follow in place, the same rows, so a reader on one keeps their place.
    void voiceCommandsFollowEnhancementInPlace()
    {
        MainWindow *window = m_app->mainWindow();
        QVERIFY(window && window->content());
        EnhancementService *enhancement = m_app->services()->enhancementService();
        QVERIFY(enhancement);
        window->content()->performHelpAction(HelpMenuAction::VoiceCommands);
        VoiceCommandsPopup *card = nullptr;
        QVERIFY(processEventsUntil([&] { return (card = window->content()->findChild<VoiceCommandsPopup *>()) != nullptr; }, 5000));
        QList<QPointer<SettingsRow>> rows;
        for (SettingsRow *row : card->findChildren<SettingsRow *>())
            rows << row;
        QVERIFY(!rows.isEmpty());
        const bool was = enhancement->isEnabled();
        for (const bool on : {!was, was}) {
            enhancement->setEnabled(on);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCOMPARE(card->aiRowsDimmed(), !on);
            for (const QPointer<SettingsRow> &row : std::as_const(rows))
                QVERIFY(row);
        }
        window->content()->dismissModal();
    }

    // The widget's menu rows and its cards' "open" buttons bring the main window up where
    // they point: Settings on the General tab, the transcript history on the Home page.
    void widgetOpensTheMainWindowWhereItPoints()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        widget::FloatingWidgetManager *widget = m_app->services()->floatingWidget();
        QVERIFY(widget);
        const auto perform = [widget](const QString &id) {
            for (const QHMenuItem &item : widget->makeMenuItems()) {
                if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row); action && action->id == id) {
                    action->perform();
                    return true;
                }
            }
            return false;
        };

        content->setSelectedPage(SidebarPage::Dictionary);
        QVERIFY(perform(QStringLiteral("settings")));
        QTRY_VERIFY(content->settingsModal());
        QCOMPARE(content->settingsTab(), SettingsTab::General);

        QVERIFY(perform(QStringLiteral("history")));
        QTRY_COMPARE(content->selectedPage(), SidebarPage::Home);
        QVERIFY(!content->settingsModal());

        content->setSelectedPage(SidebarPage::Dictionary);
        widget->state().openHome();
        QTRY_COMPARE(content->selectedPage(), SidebarPage::Home);
    }

    // A meetings setup still waiting for system audio or its models counts on the settings'
    // Meetings tab, as the other settings that need the user do.
    void meetingsSetupCountsInTheSettings()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        MeetingsSetup *setup = m_app->services()->meetingsWiring()->feature()->setup();
        QVERIFY(setup->needsAttention()); // a fresh home has not confirmed system audio
        m_app->services()->menuBarManager()->openSettings(SettingsTab::Meetings);
        QTRY_VERIFY(content->settingsModal());
        QCOMPARE(content->settingsModal()->sidebar()->row(SettingsTab::Meetings)->attention(), 1);
        content->closeModal();
    }

    // With the taskbar entry off, the App & Updates tab says where the window opens from again:
    // the application's own reading of the tray, so a desktop without one names the launcher.
    void taskbarRowFollowsTheTray_data()
    {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QString>("detail");
        QTest::newRow("tray") << true << QStringLiteral("Without the taskbar entry, open Quillhaven from the tray icon.");
        QTest::newRow("no tray") << false << QStringLiteral("Without the taskbar entry, open Quillhaven from your app launcher.");
    }

    void taskbarRowFollowsTheTray()
    {
        QFETCH(bool, tray);
        QFETCH(QString, detail);
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        m_app->setTrayAvailability([tray] { return tray; });
        MenuBarManager *menuBar = m_app->services()->menuBarManager();
        const bool shown = menuBar->showInDock();
        // Put back for the tests after, whatever this one finds.
        const auto restore = qScopeGuard([&] {
            content->closeModal();
            menuBar->setShowInDock(shown);
            m_app->setTrayAvailability(nullptr);
        });
        menuBar->setShowInDock(false);
        menuBar->openSettings(SettingsTab::AppUpdates);
        QTRY_VERIFY(content->settingsModal());
        SettingsToggleRow *row = nullptr;
        QTRY_VERIFY((row = content->settingsModal()->findChild<SettingsToggleRow *>(QStringLiteral("showInTaskbar"))));
        QCOMPARE(row->detail(), std::optional<QString>(detail));
    }

    // The Meetings tab opens with what meeting notes still lack at its top, as the feature's
    // setup says it, with the action that fixes it; the banner goes once nothing is lacking.
    void meetingsPaneShowsWhatTheSetupLacks()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        MeetingsSetup *setup = m_app->services()->meetingsWiring()->feature()->setup();
        QVERIFY(setup->needsAttention());
        m_app->services()->menuBarManager()->openSettings(SettingsTab::Meetings);
        QTRY_VERIFY(content->settingsModal());
        auto *pane = content->settingsModal()->findChild<MeetingsSettingsPane *>();
        QVERIFY(pane);
        MeetingsSetupBanner *banner = pane->setupBanner();
        QVERIFY(banner);
        QTRY_VERIFY(banner->isVisible());
        using K = MeetingsSetup::Models::Kind;
        const K models = setup->models().kind;
        const bool aboutModels = models == K::Missing || models == K::Downloading || models == K::Failed;
        QCOMPARE(banner->banner()->message(), aboutModels ? QStringLiteral("Meeting notes need a download first")
                                                          : QStringLiteral("Meetings can’t hear the others yet"));
        if (!aboutModels && setup->systemAudio() != MeetingsSetup::SystemAudio::Checking) {
            QVERIFY(banner->button());
            QCOMPARE(banner->button()->text(), QStringLiteral("Allow…"));
        }
        // System audio heard once (the models already there): nothing is lacking any more.
        if (models == K::Ready) {
            m_app->services()->meetingsWiring()->preferences()->confirmSystemAudio(QDateTime::currentDateTimeUtc());
            QTRY_VERIFY(!setup->needsAttention());
            QTRY_VERIFY(banner->isHidden());
        }
        content->closeModal();
    }

    // The keyboard stays in the Settings card over the Meetings page: the Languages dialog over
    // it hands the focus back to "Change" when Done closes it, Tab goes round the card and never
    // reaches the page behind, and Escape still closes Settings.
    void focusStaysInTheSettingsCard()
    {
        MainWindow *window = m_app->mainWindow();
        MainWindowView *content = window->content();
        QVERIFY(content);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        content->setSelectedPage(SidebarPage::Meetings);
        m_app->services()->menuBarManager()->openSettings(SettingsTab::General);
        QTRY_VERIFY(content->settingsModal());
        SettingsModalView *modal = content->settingsModal();
        const auto insideModal = [modal] {
            QWidget *focus = QApplication::focusWidget();
            return focus && (focus == modal || modal->isAncestorOf(focus));
        };
        QAbstractButton *change = nullptr;
        QTRY_VERIFY((change = modal->findChild<QAbstractButton *>(QStringLiteral("changeLanguages"))) && change->isVisible());
        change->setFocus();
        change->click();
        QHDialogCenter *dialogs = content->overlays()->dialogs();
        QTRY_VERIFY(dialogs->current());
        QWidget *dialog = qobject_cast<QHDialogLayer *>(content->overlays()->dialogLayer())->card();
        QHButton *done = nullptr;
        for (QHButton *b : dialog->findChildren<QHButton *>())
            done = b->text() == QStringLiteral("Done") ? b : done;
        QVERIFY(done);
        done->click();
        QVERIFY(!dialogs->current());
        QTRY_COMPARE(QApplication::focusWidget(), change);
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY2(insideModal(), qPrintable(QStringLiteral("Tab %1 left Settings for %2").arg(i + 1)
                                                   .arg(QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                                                                    : "nothing")));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!content->settingsModal());
        content->setSelectedPage(SidebarPage::Home);
    }

    // The widget's fade and drag overlay ask its window system whether to move; on X11 the
    // answer is the desktop's reduce-motion setting.
    void widgetFollowsTheDesktopsReducedMotion()
    {
        class Desktop final : public SystemAppearanceSource {
        public:
            SystemAppearanceValues v;
            SystemAppearanceValues values() const override { return v; }
        } desktop;
        auto *portal = m_app->services()->findChild<PortalAppearanceSource *>();
        QVERIFY(portal);
        const auto restore = qScopeGuard([portal] { SystemAppearance::shared().setSource(portal); });
        const widget::FloatingWidgetPlatform &platform = m_app->services()->floatingWidget()->platform();
        desktop.v.reduceMotion = true;
        SystemAppearance::shared().setSource(&desktop);
        QVERIFY(platform.reduceMotion());
        desktop.v.reduceMotion = false;
        Q_EMIT desktop.changed();
        QVERIFY(!platform.reduceMotion());
    }

    // The application's commands lead the window's menu bar, as an application menu does: the
    // update check (off: this copy cannot update itself), Settings… on Ctrl+, which opens the
    // General settings, and the quit.
    void theApplicationMenuLeadsTheMenuBar()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content && content->menuBar());
        const QList<QAction *> menus = content->menuBar()->actions();
        QVERIFY(!menus.isEmpty() && menus.first()->menu());
        QCOMPARE(QString(menus.first()->text()).remove(QLatin1Char('&')), QStringLiteral("Quillhaven"));
        QStringList titles;
        QHash<QString, QAction *> items;
        for (QAction *item : menus.first()->menu()->actions()) {
            if (item->isSeparator())
                continue;
            titles << item->text();
            items.insert(item->text(), item);
        }
        QCOMPARE(titles, (QStringList{QStringLiteral("Check for Updates…"), QStringLiteral("Settings…"),
                                      QStringLiteral("Quit Quillhaven")}));
        QVERIFY(!items.value(QStringLiteral("Check for Updates…"))->isEnabled());
        QAction *settings = items.value(QStringLiteral("Settings…"));
        QVERIFY(settings->isEnabled());
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        QCOMPARE(items.value(QStringLiteral("Quit Quillhaven"))->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        settings->trigger();
        QTRY_VERIFY(content->settingsModal());
        QCOMPARE(content->settingsModal()->selectedTab(), SettingsTab::General);
        content->closeModal();
    }

    // The settings' sidebar ends with the update control: this copy runs from a build folder
    // and cannot check, so the check button is there, disabled.
    void settingsSidebarOffersTheUpdateCheck()
    {
        MainWindowView *content = m_app->mainWindow()->content();
        QVERIFY(content);
        m_app->services()->menuBarManager()->openSettings(SettingsTab::General);
        QTRY_VERIFY(content->settingsModal());
        auto *check = qobject_cast<QHIconButton *>(content->settingsModal()->sidebar()->updateControl());
        QVERIFY(check);
        QVERIFY(!check->isEnabled());
        // It tells the same truth as Help's check, not that all is up to date.
        const QString tooltip = check->findChild<TooltipModifier *>()->content().text;
        QVERIFY2(tooltip.contains(QStringLiteral("can’t")) && !tooltip.contains(QStringLiteral("Up to date")), qPrintable(tooltip));
        content->closeModal();
    }

    // The tray's recent meetings and "All Meetings…" (and the meetings feature itself) open a
    // meeting or the meetings home and bring the main window back, also once it was closed.
    void openingAMeetingBringsTheWindowBack()
    {
        MeetingFeature *feature = m_app->services()->meetingsWiring()->feature();
        QVERIFY(feature && feature->navigator());
        MeetingsNavigator *navigator = feature->navigator();
        // A stored meeting the library knows: the library drops routes to meetings that are
        // gone, and its refresh may end while the window comes back.
        MeetingRecord record;
        record.id = QUuid::createUuid();
        record.startedAt = QDateTime::currentDateTimeUtc().addSecs(-7200);
        record.title = QStringLiteral("Brought back");
        record.phase = MeetingPhase::Ready;
        feature->store()->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            if (s.index())
                s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        });
        QVERIFY(feature->library());
        QCoro::waitFor(feature->library()->refresh());
        m_app->mainWindow()->close();
        QTRY_VERIFY(!m_app->mainWindow());

        const QUuid meeting = record.id;
        m_app->services()->meetings()->openMeeting(meeting);
        QCOMPARE(navigator->current(), MeetingsNavigator::Route::meeting(meeting));
        QTRY_VERIFY(m_app->mainWindow() && m_app->mainWindow()->isVisible());

        m_app->services()->meetings()->openMeeting(std::nullopt);
        QCOMPARE(navigator->routes().size(), size_t(1));
        QCOMPARE(navigator->current(), MeetingsNavigator::Route::home());
    }

    // The Meetings row leads to the meetings' own page, My Tasks to the tasks page, and opening a meeting from outside shows
    // that meeting's page in it.
    void theMeetingsPageIsComposed()
    {
        MainWindowView *content = m_app->mainWindow() ? m_app->mainWindow()->content() : nullptr;
        QVERIFY(content);
        content->setSelectedPage(SidebarPage::Tasks);
        QVERIFY(qobject_cast<MyTasksView *>(content->page()));
        content->setSelectedPage(SidebarPage::Meetings);
        auto *routes = qobject_cast<MeetingsRoutes *>(content->page());
        QVERIFY(routes);
        QVERIFY(qobject_cast<MeetingsHomeView *>(routes->shownPage()));
        QCOMPARE(routes->property(MeetingsRoutes::pageSheetBorderProperty).toInt(), 1);

        // A stored meeting, which the library knows: one it does not know is closed as one that
        // went as soon as the library answers, which may come before the page is looked at.
        MeetingFeature *meetings = m_app->services()->meetingsWiring()->feature();
        QVERIFY(meetings && meetings->store());
        MeetingRecord record;
        record.id = QUuid::createUuid();
        record.startedAt = QDateTime::currentDateTimeUtc().addSecs(-3600);
        record.title = QStringLiteral("Composed");
        record.phase = MeetingPhase::Ready;
        meetings->store()->sync([&](MeetingStore &s) {
            QDir().mkpath(s.meetingFolder(record.id));
            (void)s.writeFile(record.toJson().value(), QStringLiteral("meeting.json"), record.id);
            if (s.index())
                s.updateIndex(record.id, MeetingStore::IndexEntry::fromRecord(record));
        });
        // The library knows the meeting first, or its page would be closed as one that went.
        QVERIFY(meetings->library());
        QCoro::waitFor(meetings->library()->refresh());
        QVERIFY(std::any_of(meetings->library()->entries().begin(), meetings->library()->entries().end(),
                            [&](const auto &entry) { return entry.id == record.id; }));

        content->setSelectedPage(SidebarPage::Home);
        const QUuid meeting = record.id;
        m_app->services()->meetings()->openMeeting(meeting);
        QTRY_COMPARE(content->selectedPage(), SidebarPage::Meetings);
        routes = qobject_cast<MeetingsRoutes *>(content->page());
        QVERIFY(routes);
        QVERIFY(routes->destination());
        QCOMPARE(routes->shownPage(), routes->destination());
        QCOMPARE(routes->destination()->id(), meeting);
        QCOMPARE(routes->property(MeetingsRoutes::pageSheetBorderProperty).toInt(), 4);
        m_app->services()->meetings()->openMeeting(std::nullopt);
        QTRY_VERIFY(qobject_cast<MeetingsHomeView *>(routes->shownPage()));

        // Opened again, the stored meeting's page shows its own Tasks tab, not the stand-in.
        // What became of the route and the library meanwhile, should the page not come.
        QStringList happened;
        QElapsedTimer sinceOpen;
        sinceOpen.start();
        MeetingsNavigator *navigator = meetings->navigator();
        const QMetaObject::Connection routeWatch = connect(navigator, &MeetingsNavigator::stackChanged, this, [&] {
            const auto route = navigator->currentRoute();
            happened << QStringLiteral("%1 ms: route %2%3").arg(sinceOpen.elapsed()).arg(int(route.kind))
                            .arg(route.kind == MeetingsNavigator::Route::Kind::Meeting ? (route.id == record.id ? QStringLiteral(" (this meeting)") : QStringLiteral(" (another)")) : QString());
        });
        const QMetaObject::Connection libraryWatch = connect(meetings->library(), &MeetingsLibrary::entriesChanged, this, [&] {
            const auto &entries = meetings->library()->entries();
            happened << QStringLiteral("%1 ms: library of %2 (this meeting %3)").arg(sinceOpen.elapsed()).arg(entries.size())
                            .arg(std::any_of(entries.begin(), entries.end(), [&](const auto &e) { return e.id == record.id; }) ? QStringLiteral("in") : QStringLiteral("out"));
        });
        const auto unwatch = qScopeGuard([&] {
            disconnect(routeWatch);
            disconnect(libraryWatch);
        });
        m_app->services()->meetings()->openMeeting(record.id);
        // The destination builds its page once the meeting is read: look again each time.
        const auto showsTasksTab = [routes] {
            auto *page = routes->destination() ? qobject_cast<MeetingPageView *>(routes->destination()->page()) : nullptr;
            if (!page)
                return false;
            page->model().setTab(MeetingPageTab::Tasks);
            return page->findChild<MeetingTasksTab *>() != nullptr;
        };
        // What stood on screen instead, should the page not come.
        const auto shown = [routes] {
            MeetingPageDestination *destination = routes->destination();
            if (!destination)
                return QStringLiteral("no meeting destination; shown: %1")
                    .arg(routes->shownPage() ? QString::fromLatin1(routes->shownPage()->metaObject()->className()) : QStringLiteral("nothing"));
            MeetingDocument *document = destination->document();
            return QStringLiteral("destination of %1 (shown: %2), page %3, document %4 (loaded: %5)")
                .arg(destination->id().toString(), routes->shownPage() == destination ? QStringLiteral("yes") : QStringLiteral("no"),
                     destination->page() ? QString::fromLatin1(destination->page()->metaObject()->className()) : QStringLiteral("none"),
                     document ? document->id().toString() : QStringLiteral("none"),
                     document && document->hasLoaded() ? QStringLiteral("yes") : QStringLiteral("no"));
        };
        // The meeting is read on the store's thread: on two busy cores that took over five seconds.
        QTRY_VERIFY2_WITH_TIMEOUT(showsTasksTab(), qPrintable(shown() + QStringLiteral("; ") + happened.join(QStringLiteral("; "))), 30000);
        m_app->services()->meetings()->openMeeting(std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<MeetingsHomeView *>(routes->shownPage()), 30000);
        // "Open Past Chats" and the ask route: the questions page, whenever the library has its
        // question session.
        MeetingFeature *feature = m_app->services()->meetingsWiring()->feature();
        QVERIFY(feature && feature->navigator());
        feature->navigator()->open(MeetingsNavigator::Route::ask());
        if (feature->libraryAsk())
            QTRY_VERIFY(qobject_cast<AskPageView *>(routes->shownPage()));
        feature->navigator()->goHome();
        content->setSelectedPage(SidebarPage::Home);
    }

    // "Show in taskbar" off takes the open window out of the taskbar; brought forward again it
    // has its entry, and turning the switch back on keeps it.
    void showInTaskbarReachesTheMainWindow()
    {
        QList<std::pair<QWidget *, bool>> applied;
        m_app->setTaskbarEntry([&applied](QWidget *window, bool shown) { applied.append({window, shown}); });
        const auto guard = qScopeGuard([this] { m_app->setTaskbarEntry({}); });
        MenuBarManager *menuBar = m_app->services()->menuBarManager();
        QWidget *window = m_app->mainWindow();
        menuBar->setShowInDock(false);
        QTRY_VERIFY(!applied.isEmpty());
        QCOMPARE(applied.last(), std::make_pair(window, false));
        MainWindowPresenter::shared().show();
        QCOMPARE(applied.last(), std::make_pair(window, true));
        const qsizetype before = applied.size();
        menuBar->setShowInDock(true);
        QTRY_COMPARE(applied.size(), before + 1);
        QCOMPARE(applied.last(), std::make_pair(window, true));
    }

    void closingTheWindowDoesNotQuit()
    {
        QVERIFY(!QApplication::quitOnLastWindowClosed());
        m_app->mainWindow()->close();
        QTRY_VERIFY(!m_app->mainWindow());
        MainWindowPresenter::shared().show(); // opens a new one
        QTRY_VERIFY(m_app->mainWindow() && m_app->mainWindow()->isVisible());
    }

    // The announcement of the launch is the process's: a window closed after showing one and
    // opened again asks the same choice, which shows nothing more in this launch.
    void aWindowOpenedAgainShowsNoSecondAnnouncement()
    {
        MainWindowAnnouncements *announcements = m_app->services()->mainWindowAnnouncements();
        QVERIFY(announcements);
        QCOMPARE(m_app->mainWindow()->announcements(), announcements);
        announcements->markShown({MainWindowAnnouncement::Kind::WhatsNew, {}});
        m_app->mainWindow()->close();
        QTRY_VERIFY(!m_app->mainWindow());
        MainWindowPresenter::shared().show();
        QTRY_VERIFY(m_app->mainWindow() && m_app->mainWindow()->isVisible());
        QCOMPARE(m_app->mainWindow()->announcements(), announcements);
        QVERIFY(m_app->mainWindow()->announcements()->shownThisLaunch());
        QCOMPARE(m_app->mainWindow()->announcements()->pick(), std::nullopt);
    }

    // Qt's own quit (the session manager's Die) would close every window and end the loop: it
    // becomes the forced orderly quit. Near the end: the session stays ended.
    void aQuitQtStartsIsTheForcedOrderlyQuit()
    {
        QSignalSpy replies(m_app->delegate(), &AppDelegate::terminationReplied);
        QEvent quit(QEvent::Quit);
        QCoreApplication::sendEvent(qApp, &quit);
        QVERIFY(m_app->session()->isEnding());
        QVERIFY(m_app->delegate()->terminationAttempt().has_value());
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
    }

    void quitIsAnswered()
    {
        // The window's Quit is Ctrl+Q whatever the desktop's theme binds.
        QAction *quit = nullptr;
        for (QAction *a : m_app->mainWindow()->actions())
            quit = a->text() == QStringLiteral("Quit Quillhaven") ? a : quit;
        QVERIFY(quit);
        QCOMPARE(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QSignalSpy replies(m_app->delegate(), &AppDelegate::terminationReplied);
        m_app->delegate()->requestQuit();
        QTRY_COMPARE(replies.count(), 1);
        QCOMPARE(replies.first().first().toBool(), true);
    }

    // Last: the application ends here, with its window shown and a field in it holding the focus.
    // That field hears the focus leave while the window is still whole: Qt takes a window it
    // deletes out of its focus chain before it hides it, and a widget built then crashed.
    void theWindowGoesWithTheApplicationAfterItsFocus()
    {
        MainWindowPresenter::shared().show();
        QTRY_VERIFY(m_app->mainWindow() && m_app->mainWindow()->isVisible());
        QWidget *window = m_app->mainWindow();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        auto *field = new BuildsOnFocusOut(window);
        field->show();
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        const QPointer<QWidget> gone(window);
        BuildsOnFocusOut::built = 0;
        m_app->delegate()->applicationWillTerminate();
        m_app.reset();
        QVERIFY(gone.isNull());
        QCOMPARE(BuildsOnFocusOut::built, 1);
    }

    void cleanupTestCase()
    {
        if (!m_app)
            return;
        m_app->delegate()->applicationWillTerminate();
        m_app.reset();
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    tst_QuillhavenApp test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_QuillhavenApp.moc"
