// The main window as the application composes it: the whole service root and the window,
// offscreen. The Dictionary and Replacements pages' popups and the list import are the window's
// one card, so a card that is up refuses them, the window's page actions wait for them, and a
// request from outside the window closes them first; the sidebar's "New" badges follow the
// meetings setup; the settings' permission rows and attention counts show one snapshot.
#include "app/AppServices.h"
#include "app/MainWindow.h"
#include "app/MeetingsWiring.h"
#include "app/SettingsWiring.h"
#include "meetings/feature/MeetingFeature.h"
#include "meetings/feature/MeetingsSetup.h"
#include "meetings/feature/MeetingsSetupChecklist.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/onboarding/announcements/AnnouncementCenter.h"
#include "core/AppDefaults.h"
#include "dictation/controller/LocalTranscriptionController.h"
#include "shell/InteractiveTourController.h"
#include "shell/MenuBarManager.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHTextArea.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/main/shell/MainWindowView.h"
#include "ui/main/settings/GeneralSettingsPane.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "input/InputPermissions.h"
#include "platform/dbus/AccessibilityBus.h"
#include "ui/main/vocabulary/DictionaryPage.h"
#include "ui/main/vocabulary/ListImportModal.h"
#include "ui/main/vocabulary/ReplacementsPage.h"
#include "ui/main/vocabulary/VocabularyPopups.h"
#include "ui/meetings/setup/MeetingsSetupCard.h"
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"
#include "ui/onboarding/tour/CoachMark.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QAction>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_MainWindowComposition : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;
    std::unique_ptr<SettingsWiring> m_settings;
    std::unique_ptr<MainWindow> m_window;

    MainWindowView &view() const { return *m_window->content(); }
    std::optional<AppModal::Kind> activeKind() const
    {
        const std::optional<AppModal> &active = view().modals().activeModal();
        return active ? std::optional(active->kind) : std::nullopt;
    }
    template <typename Page>
    Page *showPage(SidebarPage which)
    {
        view().setSelectedPage(which);
        Page *page = nullptr;
        [&] { QTRY_VERIFY((page = view().findChild<Page *>()) && page->isVisible()); }();
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        m_defaults->setValue(QStringLiteral("Quillhaven.HasCompletedOnboarding"), true);
        // A user who has seen the tours: none takes the window elsewhere.
        m_defaults->setValue(InteractiveTourController::appTourVersionKey, 1);
        m_defaults->setValue(InteractiveTourController::meetingsTourVersionKey, 1);
        m_services = std::make_unique<AppServices>(*m_defaults, false);
        m_settings = std::make_unique<SettingsWiring>(*m_services, nullptr, [] {});
        m_window = std::make_unique<MainWindow>(*m_defaults, nullptr, m_services->announcementCenter());
        m_window->setSettingsWiring(m_settings.get());
        m_window->setServices(m_services.get());
        m_window->resize(MainWindow::defaultSize);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(m_window->content());
        // This launch's announcement, if one is due, is not what these tests look at.
        QCoreApplication::processEvents();
        view().dismissModal();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_settings.reset();
        m_services.reset();
        m_defaults.reset();
    }

    void cleanup() { view().dismissModal(); }

    void aPagesPopupIsTheWindowsCard()
    {
        auto *page = showPage<DictionaryPage>(SidebarPage::Dictionary);
        page->header()->addButton()->click();
        QCOMPARE(activeKind(), AppModal::Kind::dictionaryAdd);
        QVERIFY(qobject_cast<AddVocabularyPopup *>(view().card()));
        QVERIFY(!view().overlays()->dialogs()->current());
        // The window's page actions wait for the card, as for any other.
        QVERIFY(view().navigation().isModalPresenting);
        QVERIFY(!view().pageAction(SidebarPage::Replacements)->isEnabled());

        // A second request while it is up is refused; the card stays as it was.
        QWidget *card = view().card();
        page->header()->importButton()->click();
        QCOMPARE(activeKind(), AppModal::Kind::dictionaryAdd);
        QCOMPARE(view().card(), card);

        // A page request from outside the window closes the card first.
        m_services->menuBarManager()->setPendingPageRequest(SidebarPage::Replacements);
        QCOMPARE(activeKind(), std::nullopt);
        QCOMPARE(view().selectedPage(), SidebarPage::Replacements);
    }

    // The window's menu bar stands right above the content, out of a card's scrim, with the
    // application's menu and then the content's View and Help menus: a page item opens its
    // page, and under a card the sidebar item and the three links stay on.
    void theMenuBarAboveTheContentOpensThePages()
    {
        auto *bar = m_window->findChild<QMenuBar *>();
        QVERIFY(bar);
        QCOMPARE(bar, view().menuBar());
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->geometry().bottom() + 1, view().geometry().top());
        QCOMPARE(view().geometry().bottom(), m_window->height() - 1);
        QStringList menus;
        QHash<QString, QAction *> items;
        for (QAction *menu : bar->actions()) {
            menus << QString(menu->text()).remove(QLatin1Char('&'));
            if (menu->menu()->objectName() == QLatin1String("applicationMenu"))
                continue;
            for (QAction *item : menu->menu()->actions())
                if (!item->isSeparator())
                    items.insert(item->text(), item);
        }
        QCOMPARE(menus, (QStringList{QStringLiteral("Quillhaven"), QStringLiteral("View"), QStringLiteral("Help")}));
        QCOMPARE(items.size(), 16);
        for (QAction *item : std::as_const(items))
            QVERIFY2(item->isEnabled(), qPrintable(item->text()));

        items.value(QStringLiteral("Dictionary"))->trigger();
        QCOMPARE(view().selectedPage(), SidebarPage::Dictionary);
        QTRY_VERIFY(qobject_cast<DictionaryPage *>(view().page()) && view().page()->isVisible());
        QVERIFY(items.value(QStringLiteral("Dictionary"))->isChecked());

        view().openGeneralSettings();
        QStringList on;
        for (QAction *item : std::as_const(items))
            if (item->isEnabled())
                on << item->text();
        on.sort();
        QCOMPARE(on, (QStringList{QStringLiteral("Contact Support"), QStringLiteral("Hide Sidebar"),
                                  QStringLiteral("Quillhaven Website"), QStringLiteral("Release Notes")}));
    }

    // The menu bar's height comes on top of the content's, not out of it: at the window's
    // smallest the content is still the design's 720 high (the test screen is narrower than
    // the design, not lower).
    void theMenuBarLeavesTheContentItsSmallestSize()
    {
        QMenuBar *bar = view().menuBar();
        QVERIFY(bar && bar->isVisible() && bar->height() > 0);
        QVERIFY(m_window->screen()->availableGeometry().height() >= MainWindow::minimumContentSize.height() + bar->height());
        const QSize before = m_window->size();
        const auto restore = qScopeGuard([&] { m_window->resize(before); });
        m_window->resize(1, 1);
        QTRY_COMPARE(m_window->size(), m_window->minimumSize());
        QTRY_COMPARE(view().height(), MainWindow::minimumContentSize.height());
        QCOMPARE(view().width(), m_window->width());
    }

    void anotherCardRefusesThePagesRequests()
    {
        auto *page = showPage<ReplacementsPage>(SidebarPage::Replacements);
        view().openGeneralSettings();
        QCOMPARE(activeKind(), AppModal::Kind::settings);
        page->header()->addButton()->click();
        page->header()->importButton()->click();
        QCOMPARE(activeKind(), AppModal::Kind::settings);
        QVERIFY(!view().findChild<AddReplacementPopup *>());
        QVERIFY(!view().findChild<ListImportModal *>());
    }

    // Adding closes the card; a duplicate keeps it open, and the card grows to show its warning.
    void theCardFollowsItsPopup()
    {
        PersonalDictionaryStore *store = m_services->dictionaryStore();
        const size_t rules = store->wordReplacements().size();
        auto *page = showPage<ReplacementsPage>(SidebarPage::Replacements);
        page->header()->addButton()->click();
        QCOMPARE(activeKind(), AppModal::Kind::replacementAdd);
        auto *popup = qobject_cast<AddReplacementPopup *>(view().card());
        QVERIFY(popup);
        popup->form()->phraseField()->setText(QStringLiteral("my address"));
        popup->form()->textArea()->setText(QStringLiteral("12 Example Street, Springfield"));
        popup->submit();
        QCOMPARE(activeKind(), std::nullopt);
        QCOMPARE(store->wordReplacements().size(), rules + 1);

        page->header()->addButton()->click();
        QTRY_VERIFY((popup = qobject_cast<AddReplacementPopup *>(view().card())) && popup->isVisible());
        const int before = popup->height();
        popup->form()->phraseField()->setText(QStringLiteral("My Address"));
        popup->form()->textArea()->setText(QStringLiteral("elsewhere"));
        popup->submit();
        QVERIFY(popup->showsDuplicateWarning());
        QCOMPARE(activeKind(), AppModal::Kind::replacementAdd);
        QTRY_VERIFY(popup->height() > before);
        QCOMPARE(popup->height(), popup->heightForWidth(popup->width()));

        // Escape in the card closes it, as a click on the scrim would.
        QTest::keyClick(popup->form()->phraseField(), Qt::Key_Escape);
        QCOMPARE(activeKind(), std::nullopt);
    }

    // The sidebar reads its badges again whenever the meetings setup changes.
    void theMeetingsBadgeFollowsTheSetup()
    {
        MeetingsSetup *setup = m_services->meetingsWiring()->feature()->setup();
        const QString meetings = QStringLiteral("meetings");
        QCOMPARE(view().sidebar()->newBadges().contains(meetings), !setup->isReady());
        // Recorded as seen elsewhere than through this sidebar: the next change of the setup
        // takes the badge away.
        m_services->announcementCenter()->recordShown(QStringLiteral("badge.meetings"), AnnouncementRule::badgeOnce());
        Q_EMIT setup->modelsChanged();
        QVERIFY(!view().sidebar()->newBadges().contains(meetings));
    }

    // The General pane's Permissions rows and the settings sidebar's count read one snapshot:
    // Allow… in the pane takes the Accessibility row and its count away together, and
    // assistive technologies turned off in the desktop's settings bring both back once the
    // application is active again.
    void settingsPermissionsShowOneSnapshot()
    {
        const auto before = platform::accessibilityEnabled();
        QVERIFY2(before, "no session bus: run the test through scripts/test-env");
        const auto restore = qScopeGuard([on = *before] { platform::setAccessibilityEnabled(on); });
        QVERIFY(platform::setAccessibilityEnabled(false));
        view().openGeneralSettings();
        auto *modal = view().findChild<SettingsModalView *>();
        QVERIFY(modal);
        QTRY_VERIFY(modal->isVisible());
        auto *pane = modal->pane() ? modal->pane()->findChild<GeneralSettingsPane *>() : nullptr;
        QVERIFY(pane);
        const auto offered = [pane] { return pane->permissions()->rowTitles().contains(QStringLiteral("Accessibility")); };
        const auto count = [modal] { return modal->sidebar()->row(SettingsTab::General)->attention(); };
        QVERIFY(offered());
        const int missing = count();
        QVERIFY(missing >= 1);

        pane->permissions()->allowAccessibility();
        QCOMPARE(platform::accessibilityEnabled(), std::optional(true));
        QVERIFY(!offered());
        QCOMPARE(count(), missing - 1);

        QVERIFY(platform::setAccessibilityEnabled(false));
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(offered());
        QCOMPARE(count(), missing);
    }

    // No application asks for the microphone here: it is there while the sound server answers.
    // A silent sound server is the General pane's Microphone row and one more on the General
    // tab's count, and its return takes both away.
    void aSilentSoundServerCountsOnTheGeneralTab()
    {
        static bool soundServer = true;
        InputPermissions::setChecks({[] { return true; }, [] { return true; }, [] { return true; }, [] { return soundServer; }});
        const auto restore = qScopeGuard([] {
            soundServer = true;
            InputPermissions::setChecks({[] { return platform::sessionAssistiveTechnologiesOn().value_or(false); },
                                         [] { return true; }, [] { return true; }, [] { return true; }});
        });
        view().openGeneralSettings();
        auto *modal = view().findChild<SettingsModalView *>();
        QVERIFY(modal);
        QTRY_VERIFY(modal->isVisible());
        auto *pane = modal->pane() ? modal->pane()->findChild<GeneralSettingsPane *>() : nullptr;
        QVERIFY(pane);
        const auto offered = [pane] { return pane->permissions()->rowTitles().contains(QStringLiteral("Microphone")); };
        const auto count = [modal] { return modal->sidebar()->row(SettingsTab::General)->attention(); };
        QVERIFY(!offered());
        const int before = count();

        soundServer = false;
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(offered());
        QCOMPARE(count(), before + 1);

        soundServer = true;
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(!offered());
        QCOMPARE(count(), before);
    }

    // A restore from minimised is not the window appearing: the dictation alert on screen keeps
    // its one dialog and the status line is not refreshed. Hidden and shown again, the window
    // refreshes it and still shows the alert once; OK leaves no copy behind.
    void anAlertShowsOnceAcrossMinimiseAndReopen()
    {
        LocalTranscriptionController *controller = m_services->dictationController();
        QVERIFY(controller);
        QHDialogCenter *dialogs = view().overlays()->dialogs();
        controller->showError(UserFacingError{QStringLiteral("Recording failed"), QStringLiteral("Try again."),
                                              QStringLiteral("Recording failed."), QStringLiteral("test")},
                              false);
        QCOMPARE(dialogs->current()->title, QStringLiteral("Recording failed"));
        const QString marker = QStringLiteral("status from the last dictation");
        controller->updateStatusMessage(marker);

        m_window->showMinimized();
        QTRY_VERIFY(m_window->isMinimized());
        m_window->showNormal();
        QTRY_VERIFY(!m_window->isMinimized());
        QCoreApplication::processEvents();
        QCOMPARE(dialogs->queuedCount(), 0);
        QCOMPARE(controller->statusMessage(), marker);

        m_window->hide();
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
        QVERIFY(controller->statusMessage() != marker);
        QCOMPARE(dialogs->queuedCount(), 0);
        dialogs->performDefaultAction();
        QVERIFY(!dialogs->current());
        QVERIFY(!controller->activeAlert());
    }

    // The sidebar's setup card ticks "Take the tour" as soon as the meetings tour it started
    // ends, without waiting for the next launch: ended by the controller, or by the user going
    // through the coach marks to Done.
    void theSetupCardTicksTheTourWhenItEnds_data()
    {
        QTest::addColumn<bool>("throughTheCards");
        QTest::newRow("ended") << false;
        QTest::newRow("Next to Done") << true;
    }
    void theSetupCardTicksTheTourWhenItEnds()
    {
        QFETCH(bool, throughTheCards);
        using Kind = MeetingsSetupChecklist::State::Kind;
        m_defaults->remove(InteractiveTourController::meetingsTourVersionKey);
        m_defaults->setValue(MeetingsSetupChecklist::engagedKey, true);
        auto *card = m_window->findChild<MeetingsSetupCard *>();
        QVERIFY(card);
        QTRY_VERIFY(card->checklistCard());
        MeetingsSetupChecklistRow *row = card->checklistCard()->row(MeetingsSetupChecklist::Step::Tour);
        QVERIFY(row);
        QCOMPARE(row->state().kind, Kind::Pending);
        row->mainPart()->click();
        InteractiveTourController *tours = m_services->interactiveTourController();
        QTRY_VERIFY(tours->session().has_value());
        QCOMPARE(tours->session()->kind, TourKind::Meetings);
        if (throughTheCards) {
            while (tours->session()) {
                CoachMarkCard *coach = nullptr;
                QTRY_VERIFY((coach = m_window->findChild<CoachMarkCard *>()) && coach->isVisible());
                const int index = tours->session()->index;
                coach->nextButton()->click();
                QTRY_VERIFY(!tours->session() || tours->session()->index != index);
            }
        } else {
            tours->end(InteractiveTourController::EndReason::Finished);
        }
        QTRY_COMPARE(row->state().kind, Kind::Done);
        // What the card shows: the sidebar's card, visible, ticked.
        auto *shown = m_window->findChild<MeetingsSetupCard *>();
        QTRY_VERIFY(shown && shown->isVisible() && shown->checklistCard());
        QCOMPARE(shown->checklistCard()->row(MeetingsSetupChecklist::Step::Tour)->state().kind, Kind::Done);
    }
};

QTEST_MAIN(tst_MainWindowComposition)
#include "tst_MainWindowComposition.moc"
