#include "doubles/FixedDictation.h"
#include "ui/main/shell/MainWindowView.h"

#include "shell/DictationActivity.h"
#include "shell/InteractiveTourController.h"
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShadow.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/QHContextMenuHook.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHTransitionEffect.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/main/shell/ModalOverlay.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/settings/SettingsAnchorGlow.h"
#include "ui/main/settings/SettingsBlocks.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsPanes.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/shell/SidebarView.h"
#include "design/AccessibilityEvents.h"
#include "ui/main/shell/WindowHeader.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScopeGuard>
#include <QStackedLayout>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>
#include <QPointer>
#include <QTemporaryDir>
#include <QAccessible>
#include <QTest>

using namespace qh;

namespace {

SettingsAnchorGlow *glowOf(QWidget *pane, SettingsAnchor anchor)
{
    QWidget *row = SettingsAnchorGlow::rowFor(pane, anchor);
    return row ? row->findChild<SettingsAnchorGlow *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

// The General pane as far as the view's deep links reach it: the three anchored rows.
QWidget *anchoredGeneralPane(MenuBarManager &focus, Clock &clock)
{
    auto *section = new SettingsSection(QStringLiteral("Dictation"));
    for (SettingsAnchor anchor : {SettingsAnchor::DictationKey, SettingsAnchor::Microphone, SettingsAnchor::Languages}) {
        auto *row = new SettingsRow(toRawValue(anchor));
        row->setObjectName(toRawValue(anchor));
        section->addRow(row);
        new SettingsAnchorGlow(row, anchor, focus, clock);
    }
    return settingsPaneColumn({section});
}

// The menu bar's menus as a reader of them sees them: each menu's title, then its items, a
// separator as "-", an item with its shortcut after a tab.
QStringList menuLines(QMenuBar *bar)
{
    QStringList lines;
    for (QAction *menuAction : bar->actions()) {
        lines << QString(menuAction->text()).remove(QLatin1Char('&')) + QLatin1Char(':');
        for (QAction *item : menuAction->menu()->actions()) {
            if (item->isSeparator()) {
                lines << QStringLiteral("-");
                continue;
            }
            const QString keys = item->shortcut().toString(QKeySequence::PortableText);
            lines << (keys.isEmpty() ? item->text() : item->text() + QLatin1Char('\t') + keys);
        }
    }
    return lines;
}

// The menu bar's item titled `title`.
QAction *menuItem(QMenuBar *bar, const QString &title)
{
    for (QAction *menuAction : bar->actions()) {
        for (QAction *item : menuAction->menu()->actions()) {
            if (item->text() == title)
                return item;
        }
    }
    return nullptr;
}

// The titles of the menu bar's items, each as "title" or "title (off)", a checked one "title ✓".
QStringList menuStates(QMenuBar *bar)
{
    QStringList states;
    for (QAction *menuAction : bar->actions()) {
        for (QAction *item : menuAction->menu()->actions()) {
            if (item->isSeparator())
                continue;
            QString state = item->text();
            if (item->isChecked())
                state += QStringLiteral(" ✓");
            if (!item->isEnabled())
                state += QStringLiteral(" (off)");
            states << state;
        }
    }
    return states;
}

// A card another area gives the window, named after its kind.
QWidget *plainCard(const AppModal &modal, const MainWindowContext &)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("card.") + toRawValue(modal.kind));
    card->setFixedSize(500, 200);
    return card;
}
} // namespace

class MainWindowViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void settingsRequestOpensTheTabAndTheFocusedRowGlowsThenClears();
    void aFocusWhoseCardClosedEarlyIsNotRevealedAgain();
    void theSidebarRowsWearTheRingOnlyFromTheKeyboard();
    void requestPostedBeforeTheWindowIsHonoured();
    void settingsRequestWhileOpenOnlySwitchesTheTab();
    void theSettingsCardIsOneContainerAReaderCanDismiss();
    void aReaderHearsTheSelectedTabAsSelectedNotAsAToggle();
    void aReaderHearsTheSidebarsMarkAsItsHeading();
    void aReaderHearsTheCurrentPageRowAsSelectedNotAsAToggle();
    void aReaderReachesOnlyTheCardWhileOneIsUp();
    void pageAndHelpRequestsCloseTheCardFirst();
    void oneCardAtATime();
    void onlyAPrimaryClickOnTheScrimClosesTheCard_data();
    void onlyAPrimaryClickOnTheScrimClosesTheCard();
    void cardsComeLeaveAndReplaceEachOtherWithTheSpring();
    void themeMenuChoiceApplies();
    void windowActions();
    void theMenuBarShowsTheWindowsActions();
    void theMenusFollowTheWindow_data();
    void theMenusFollowTheWindow();
    void choosingAMenuItem();
    void aLoneAltLeavesTheKeyboardInItsField();
    void sidebarBadgesAndAttention();
    void theCollapsedRowsDotSitsInItsIconsTopTrailingCorner();
    void aNewBadgeNodsWhenItAppearsNotWhenTheWindowComesBack();
    void pagesComeFromTheRegistry();
    void aPageSetsItsCardsBorder_data();
    void aPageSetsItsCardsBorder();
    void aPageSwitchHandsTheFocusOver();
    void thePageCardHasTheKitsCorners();
    void theSettingsCardItsSidebarAndItsShadowHaveTheKitsCorners();
    void theSettingsHeadingAndItsTourButtonShareABaseline();
    void dictatingNoticeFollowsThePhase();
    void aCardNoAreaGivesDoesNotComeUp();
    void aCardKeepsTheMenusBehindItClosed();
    void aToastAlreadyUpStaysAboveACardThatComes();
    void aDueAnnouncementWaitsForTheCardAndTheTour();
    void theWindowsFullScreenReachesTheHeaderAndTheSidebar();
    void theSidebarToggleIsRenamedOnlyWhenItChanges();
    void onAScreenSmallerThanTheDesignTheContentFitsItsWindow_data();
    void onAScreenSmallerThanTheDesignTheContentFitsItsWindow();

private:
    std::unique_ptr<MainWindowView> makeView(MainWindowRegistry registry = withCards());
    // The Help menu's cards, as other areas give them.
    static MainWindowRegistry withCards();
    DictationActivity *m_dictation = nullptr;
    InteractiveTourController *m_tours = nullptr;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<ManualClock> m_clock;
    std::unique_ptr<MenuBarManager> m_menuBar;
    std::unique_ptr<SettingsAttentionModel> m_attention;
    QList<QUrl> m_opened;
    bool m_browser = true; // whether the desktop has a handler for the addresses opened
    std::function<std::optional<AppModal>()> m_pickAnnouncement;
    std::unique_ptr<ToastCenter> m_toasts;
};

void MainWindowViewTest::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
    m_clock = std::make_unique<ManualClock>();
    m_menuBar = std::make_unique<MenuBarManager>(*m_defaults, QStringLiteral("test"), *m_clock);
    m_attention = std::make_unique<SettingsAttentionModel>();
    m_opened.clear();
    m_browser = true;
    m_toasts = std::make_unique<ToastCenter>(*m_clock);
    m_dictation = nullptr;
    m_tours = nullptr;
    m_pickAnnouncement = nullptr;
}

void MainWindowViewTest::cleanup()
{
    m_toasts.reset();
    m_menuBar.reset();
    m_attention.reset();
    m_clock.reset();
    m_defaults.reset();
    // Last: settings saved on the way out would make the folder again.
    m_dir.reset();
}

MainWindowRegistry MainWindowViewTest::withCards()
{
    MainWindowRegistry registry;
    for (AppModal::Kind kind : {AppModal::Kind::whatsNewLibrary, AppModal::Kind::shortcuts, AppModal::Kind::voiceCommands})
        registry.setCard(kind, &plainCard);
    return registry;
}

std::unique_ptr<MainWindowView> MainWindowViewTest::makeView(MainWindowRegistry registry)
{
    MainWindowServices services;
    services.defaults = m_defaults.get();
    services.menuBar = m_menuBar.get();
    services.attention = m_attention.get();
    services.clock = m_clock.get();
    services.dictation = m_dictation;
    services.openUrl = [this](const QUrl &url) {
        m_opened << url;
        return m_browser;
    };
    services.toasts = m_toasts.get();
    services.tours = m_tours;
    services.pickAnnouncement = m_pickAnnouncement;
    services.settingsPane = [this](SettingsTab tab, const MainWindowContext &) -> QWidget * {
        return tab == SettingsTab::General ? anchoredGeneralPane(*m_menuBar, *m_clock) : nullptr;
    };
    auto view = std::make_unique<MainWindowView>(services, std::move(registry));
    view->resize(1350, 850);
    view->show();
    return view;
}

void MainWindowViewTest::settingsRequestOpensTheTabAndTheFocusedRowGlowsThenClears()
{
    auto view = makeView();
    m_menuBar->setSettingsFocus(SettingsAnchor::DictationKey);
    m_menuBar->setPendingSettingsRequest(SettingsTab::General);
    QVERIFY(!m_menuBar->pendingSettingsRequest());
    QVERIFY(view->settingsModal());
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::General);
    QVERIFY(view->modals().activeModal());
    QCOMPARE(view->modals().activeModal()->kind, AppModal::Kind::settings);

    QWidget *pane = view->settingsModal()->pane();
    SettingsAnchorGlow *glow = glowOf(pane, SettingsAnchor::DictationKey);
    QVERIFY(glow);
    QVERIFY(glow->isPulsing());
    QCOMPARE(glow->glowTarget(), 1.0);
    QVERIFY(!glowOf(pane, SettingsAnchor::Microphone)->isPulsing());

    // Up in 0.36 s, then fading.
    m_clock->advance(std::chrono::milliseconds(400));
    QCOMPARE(glow->glowTarget(), 0.0);
    // The focus is cleared 0.15 s + 3 s after it was set, not before.
    m_clock->advance(std::chrono::milliseconds(2700));
    QCOMPARE(m_menuBar->settingsFocus(), SettingsAnchor::DictationKey);
    m_clock->advance(std::chrono::milliseconds(100));
    QVERIFY(!m_menuBar->settingsFocus());
    // The settings stay open.
    QVERIFY(view->settingsModal());
}

// The settings closed before a deep link's focus was cleared take it with them: opened again
// later, they neither scroll to that row nor make it glow.
void MainWindowViewTest::aFocusWhoseCardClosedEarlyIsNotRevealedAgain()
{
    auto view = makeView();
    m_menuBar->setSettingsFocus(SettingsAnchor::Microphone);
    m_menuBar->setPendingSettingsRequest(SettingsTab::General);
    QVERIFY(view->settingsModal());
    m_clock->advance(std::chrono::milliseconds(400));
    view->closeModal();
    QVERIFY(!view->settingsModal());
    // The card has left (its spring is short), well before the focus would have been cleared.
    m_clock->advance(std::chrono::milliseconds(600));
    QVERIFY(!view->card());
    QVERIFY(!m_menuBar->settingsFocus());

    view->openGeneralSettings();
    QVERIFY(view->settingsModal());
    QVERIFY(!glowOf(view->settingsModal()->pane(), SettingsAnchor::Microphone)->isPulsing());

    // A newer focus set while the card leaves is another link's: it stays.
    view->closeModal();
    m_menuBar->setSettingsFocus(SettingsAnchor::Languages);
    m_clock->advance(std::chrono::milliseconds(600));
    QCOMPARE(m_menuBar->settingsFocus(), SettingsAnchor::Languages);
}

void MainWindowViewTest::requestPostedBeforeTheWindowIsHonoured()
{
    m_menuBar->setPendingSettingsRequest(SettingsTab::SpeechModel);
    auto view = makeView();
    QVERIFY(view->settingsModal());
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::SpeechModel);
    QVERIFY(!m_menuBar->pendingSettingsRequest());
}

void MainWindowViewTest::theSettingsCardIsOneContainerAReaderCanDismiss()
{
    auto view = makeView();
    view->openGeneralSettings();
    QVERIFY(view->settingsModal());
    QAccessibleInterface *card = QAccessible::queryAccessibleInterface(view->settingsModal());
    QVERIFY(card);
    QCOMPARE(card->text(QAccessible::Name), QStringLiteral("Settings"));
    // Its rows stay reachable through it.
    QVERIFY(card->childCount() > 0);
    QAccessibleActionInterface *actions = card->actionInterface();
    QVERIFY(actions);
    QVERIFY(actions->actionNames().contains(QStringLiteral("dismiss")));
    actions->doAction(QStringLiteral("dismiss"));
    QVERIFY(!view->modals().activeModal());
    QVERIFY(!view->settingsModal());
}

void MainWindowViewTest::aReaderHearsTheSelectedTabAsSelectedNotAsAToggle()
{
    auto view = makeView();
    view->openGeneralSettings();
    SettingsSidebar *sidebar = view->settingsModal()->sidebar();
    const auto heard = [sidebar](SettingsTab tab) {
        return QAccessible::queryAccessibleInterface(sidebar->row(tab))->state();
    };
    for (SettingsTab tab : allSettingsTabs()) {
        const QAccessible::State state = heard(tab);
        QCOMPARE(state.selected, tab == SettingsTab::General);
        QVERIFY(!state.checkable);
        QVERIFY(!state.checked);
    }
    QAccessibleInterface *meetings = QAccessible::queryAccessibleInterface(sidebar->row(SettingsTab::Meetings));
    QCOMPARE(meetings->role(), QAccessible::Button);
    meetings->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::Meetings);
    QVERIFY(heard(SettingsTab::Meetings).selected);
    QVERIFY(!heard(SettingsTab::General).selected);
    QVERIFY(!heard(SettingsTab::General).checked);
}

// The mark and the product name at the top of the sidebar are one element, the column's heading,
// whether the column is expanded or collapsed.
void MainWindowViewTest::aReaderHearsTheSidebarsMarkAsItsHeading()
{
    auto view = makeView();
    QWidget *mark = nullptr;
    for (QWidget *child : view->sidebar()->findChildren<QWidget *>()) {
        if (child->accessibleName() == QLatin1String("Quillhaven"))
            mark = child;
    }
    QVERIFY(mark);
    QAccessibleInterface *heard = QAccessible::queryAccessibleInterface(mark);
    QVERIFY(heard);
    QCOMPARE(heard->role(), QAccessible::Heading);
    QCOMPARE(heard->text(QAccessible::Name), QStringLiteral("Quillhaven"));
    QCOMPARE(heard->childCount(), 0);
}

// While a card is up the header, the sidebar and the page are not among the window's accessible
// children, so a screen reader's review stays in the card; they come back once it goes.
void MainWindowViewTest::aReaderReachesOnlyTheCardWhileOneIsUp()
{
    auto view = makeView();
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(view.get());
    QVERIFY(window);
    // Each child, as the reader walks them; one not found again at its place counts as nothing.
    const auto reached = [window] {
        QList<QObject *> objects;
        for (int i = 0; i < window->childCount(); ++i) {
            QAccessibleInterface *child = window->child(i);
            objects << (child && window->indexOfChild(child) == i ? child->object() : nullptr);
        }
        return objects;
    };
    QVERIFY(reached().contains(view->sidebar()));
    QVERIFY(reached().contains(view->header()));

    view->openGeneralSettings();
    QVERIFY(view->settingsModal());
    const QList<QObject *> covered = reached();
    QVERIFY(!covered.contains(nullptr));
    QVERIFY(!covered.contains(view->sidebar()));
    QVERIFY(!covered.contains(view->header()));
    bool cardReached = false;
    for (QObject *object : covered)
        cardReached = cardReached || (object && object->isWidgetType() && static_cast<QWidget *>(object)->isAncestorOf(view->settingsModal()));
    QVERIFY(cardReached);

    view->settingsModal()->dismiss();
    QVERIFY(reached().contains(view->sidebar()));
    QVERIFY(reached().contains(view->header()));
}

// The sidebar's rows are plain buttons: the current page's row, and Help while its menu is open,
// are heard as selected; no row is a toggle that a press turns on or off.
void MainWindowViewTest::aReaderHearsTheCurrentPageRowAsSelectedNotAsAToggle()
{
    auto view = makeView();
    SidebarView *sidebar = view->sidebar();
    const auto heard = [](QWidget *row) { return QAccessible::queryAccessibleInterface(row)->state(); };
    for (SidebarPage page : allSidebarPages()) {
        const QAccessible::State state = heard(sidebar->pageRow(page));
        QCOMPARE(state.selected, page == view->selectedPage());
        QVERIFY(!state.checkable);
        QVERIFY(!state.checked);
    }
    QAccessibleInterface *dictionary = QAccessible::queryAccessibleInterface(sidebar->pageRow(SidebarPage::Dictionary));
    QCOMPARE(dictionary->role(), QAccessible::Button);
    QCOMPARE(dictionary->actionInterface()->actionNames().value(0), QAccessibleActionInterface::pressAction());
    dictionary->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(view->selectedPage(), SidebarPage::Dictionary);
    QVERIFY(heard(sidebar->pageRow(SidebarPage::Dictionary)).selected);
    QVERIFY(!heard(sidebar->pageRow(SidebarPage::Home)).selected);
    // Pressed again, the current page's row stays selected and is still no toggle.
    dictionary->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QVERIFY(heard(sidebar->pageRow(SidebarPage::Dictionary)).selected);
    QVERIFY(!heard(sidebar->pageRow(SidebarPage::Dictionary)).checked);

    QVERIFY(!heard(sidebar->helpRow()).selected);
    QTest::mouseClick(sidebar->helpRow(), Qt::LeftButton);
    QVERIFY(heard(sidebar->helpRow()).selected);
    QVERIFY(!heard(sidebar->helpRow()).checkable);
    QVERIFY(!heard(sidebar->settingsRow()).checkable);
}

void MainWindowViewTest::settingsRequestWhileOpenOnlySwitchesTheTab()
{
    auto view = makeView();
    view->openGeneralSettings();
    QWidget *card = view->card();
    QVERIFY(card);
    // A focus that names a row of another pane scrolls nowhere and is still cleared.
    m_menuBar->setSettingsFocus(SettingsAnchor::Microphone);
    m_menuBar->setPendingSettingsRequest(SettingsTab::Meetings);
    QCOMPARE(view->card(), card);
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::Meetings);
    QVERIFY(!view->settingsModal()->meetingsTourButton()->isHidden());
    m_clock->advance(std::chrono::milliseconds(3200));
    QVERIFY(!m_menuBar->settingsFocus());
    // Alt+Down steps to the next tab, wrapping at the end.
    QTest::keyClick(view->settingsModal(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(view->settingsModal(), Qt::Key_Down, Qt::AltModifier);
    QTest::keyClick(view->settingsModal(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::General);
    QCOMPARE(view->settingsTab(), SettingsTab::General);
    QTest::keyClick(view->settingsModal(), Qt::Key_Down);
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::General);
}

void MainWindowViewTest::pageAndHelpRequestsCloseTheCardFirst()
{
    auto view = makeView();
    m_menuBar->setPendingHelpRequest(HelpMenuAction::WhatsNew);
    QVERIFY(view->modals().activeModal());
    QCOMPARE(view->modals().activeModal()->kind, AppModal::Kind::whatsNewLibrary);
    m_menuBar->setPendingPageRequest(SidebarPage::Dictionary);
    QVERIFY(!view->modals().isPresenting());
    QCOMPARE(view->selectedPage(), SidebarPage::Dictionary);
    QCOMPARE(view->sidebar()->selectedPage(), SidebarPage::Dictionary);

    view->showModal(AppModal::of(AppModal::Kind::shortcuts));
    m_menuBar->setPendingHelpRequest(HelpMenuAction::MicrophoneAndLanguages);
    QVERIFY(view->settingsModal());
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::General);

    m_menuBar->setPendingHelpRequest(HelpMenuAction::ReleaseNotes);
    QVERIFY(!view->modals().isPresenting());
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.last().path(), QStringLiteral("/release-notes"));
    m_menuBar->setPendingHelpRequest(HelpMenuAction::ContactSupport);
    QCOMPARE(m_opened.last().scheme(), QStringLiteral("mailto"));
    QVERIFY(!m_toasts->current());

    // Without a browser the help links still lead somewhere: the address, to copy by hand.
    m_browser = false;
    m_menuBar->setPendingHelpRequest(HelpMenuAction::ReleaseNotes);
    QVERIFY(m_toasts->current());
    QVERIFY(m_toasts->current()->message.startsWith(QStringLiteral("No web browser could open the page.")));
    QVERIFY(m_toasts->current()->message.endsWith(m_opened.last().toString()));
    m_menuBar->setPendingHelpRequest(HelpMenuAction::ContactSupport);
    QVERIFY(m_toasts->current()->message.startsWith(QStringLiteral("No mail program could open the message.")));
    // The address is to be read and typed elsewhere: it stays eight seconds, no longer.
    QVERIFY(!m_toasts->current()->undo);
    m_clock->advance(std::chrono::milliseconds(7999));
    QVERIFY(m_toasts->current());
    m_clock->advance(std::chrono::milliseconds(1));
    QVERIFY(!m_toasts->current());
    m_browser = true;

    // Meetings marks the visit.
    QVERIFY(!m_defaults->boolValue(MainWindowView::meetingsEngagedKey));
    m_menuBar->setPendingPageRequest(SidebarPage::Meetings);
    QVERIFY(m_defaults->boolValue(MainWindowView::meetingsEngagedKey));
}

void MainWindowViewTest::oneCardAtATime()
{
    auto view = makeView();
    const MainWindowContext &context = view->context();
    QVERIFY(context.presentCard(AppModal::of(AppModal::Kind::shortcuts)));
    QWidget *card = view->card();
    QVERIFY(!context.presentCard(AppModal::of(AppModal::Kind::voiceCommands)));
    QVERIFY(!context.presentCard(AppModal::of(AppModal::Kind::shortcuts)));
    QCOMPARE(view->card(), card);
    QVERIFY(!view->pageAction(SidebarPage::Home)->isEnabled());
    // A card that leads to another replaces itself.
    context.replaceCard(AppModal::of(AppModal::Kind::voiceCommands));
    QVERIFY(view->modals().activeModal());
    QCOMPARE(view->modals().activeModal()->kind, AppModal::Kind::voiceCommands);

    // A click on the card keeps it; a click beside it on the scrim closes it.
    card = view->card();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(10, 10));
    QVERIFY(view->modals().isPresenting());
    QTest::mouseClick(card->parentWidget(), Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(!view->modals().isPresenting());
    QVERIFY(view->pageAction(SidebarPage::Home)->isEnabled());

    // Escape inside the card closes it.
    QVERIFY(context.presentCard(AppModal::of(AppModal::Kind::whatsNewLibrary)));
    QTest::keyClick(view->card(), Qt::Key_Escape);
    QVERIFY(!view->modals().isPresenting());
}

void MainWindowViewTest::onlyAPrimaryClickOnTheScrimClosesTheCard_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("closes");
    QTest::newRow("left") << Qt::LeftButton << true;
    QTest::newRow("right") << Qt::RightButton << false;
    QTest::newRow("middle") << Qt::MiddleButton << false;
}

void MainWindowViewTest::onlyAPrimaryClickOnTheScrimClosesTheCard()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, closes);
    auto view = makeView();
    QVERIFY(view->context().presentCard(AppModal::of(AppModal::Kind::shortcuts)));
    QWidget *scrim = view->card()->parentWidget();
    // A click closes it, not the press that starts it: a press the user carries onto the card
    // and lets go there keeps what the card holds.
    QTest::mousePress(scrim, button, {}, QPoint(5, 5));
    QVERIFY(view->modals().isPresenting());
    QTest::mouseRelease(scrim, button, {}, view->card()->geometry().center());
    QVERIFY(view->modals().isPresenting());
    QTest::mouseClick(scrim, button, {}, QPoint(5, 5));
    QCOMPARE(view->modals().isPresenting(), !closes);
    if (!closes)
        return;
    // The second press of a double click on the scrim lands on the card that came in the
    // closed one's place: it is no click of its own and keeps that card.
    QVERIFY(view->context().presentCard(AppModal::of(AppModal::Kind::voiceCommands)));
    QMouseEvent second(QEvent::MouseButtonDblClick, QPointF(5, 5), scrim->mapToGlobal(QPointF(5, 5)), button, button, {});
    QApplication::sendEvent(scrim, &second);
    QTest::mouseRelease(scrim, button, {}, QPoint(5, 5));
    QVERIFY(view->modals().isPresenting());
    // A double click whose first press fell on the card is a click on the scrim all the same.
    QMouseEvent onScrim(QEvent::MouseButtonDblClick, QPointF(5, 5), scrim->mapToGlobal(QPointF(5, 5)), button, button, {});
    QApplication::sendEvent(scrim, &onScrim);
    QTest::mouseRelease(scrim, button, {}, QPoint(5, 5));
    QVERIFY(!view->modals().isPresenting());
}

void MainWindowViewTest::cardsComeLeaveAndReplaceEachOtherWithTheSpring()
{
    for (const bool reduceMotion : {false, true}) {
        auto view = makeView();
        env::set(view.get(), qhReduceMotion, reduceMotion);
        auto *layer = view->findChild<ModalLayer *>();
        QVERIFY(layer);
        const auto advance = [&](int ms) {
            m_clock->advance(std::chrono::milliseconds(ms));
            for (QHAnimator *animator : layer->findChildren<QHAnimator *>(Qt::FindDirectChildrenOnly))
                animator->tick();
        };
        const auto stateOf = [](QWidget *card) {
            auto *effect = qobject_cast<QHTransitionEffect *>(card->graphicsEffect());
            return effect ? std::optional(effect->state()) : std::nullopt;
        };
        const MainWindowContext &context = view->context();
        // Come: the card grows from 0.9 as it fades in.
        QVERIFY(context.presentCard(AppModal::of(AppModal::Kind::shortcuts)));
        QPointer<QWidget> first = view->card();
        advance(30);
        QVERIFY(stateOf(first) && stateOf(first)->opacity > 0 && stateOf(first)->opacity < 1);
        QCOMPARE(stateOf(first)->scale < 1, !reduceMotion);
        advance(1000);
        QVERIFY(first && !first->graphicsEffect());

        // Replaced: the content changes in place, the old card fading out where it stands while
        // the new one fades in; the layer stays.
        context.replaceCard(AppModal::of(AppModal::Kind::voiceCommands));
        QPointer<QWidget> second = view->card();
        QCOMPARE(layer->leavingCard(), first.data());
        QVERIFY(first->testAttribute(Qt::WA_TransparentForMouseEvents));
        advance(30);
        QVERIFY(stateOf(first) && stateOf(second));
        QVERIFY(stateOf(first)->opacity < 1 && stateOf(second)->opacity > 0 && stateOf(second)->opacity < 1);
        QCOMPARE(stateOf(first)->scale, 1.0);
        QCOMPARE(stateOf(second)->scale, 1.0);
        advance(1000);
        QVERIFY(!layer->leavingCard());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!first);
        QVERIFY(layer->isVisible());

        // Closed: the page takes clicks at once, the card shrinks and fades, then the layer goes.
        QTest::keyClick(second, Qt::Key_Escape);
        QVERIFY(!view->modals().isPresenting());
        QVERIFY(!view->card());
        QCOMPARE(layer->leavingCard(), second.data());
        QVERIFY(layer->isVisible());
        QVERIFY(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(view->pageAction(SidebarPage::Home)->isEnabled());
        advance(30);
        QVERIFY(stateOf(second) && stateOf(second)->opacity > 0 && stateOf(second)->opacity < 1);
        QCOMPARE(stateOf(second)->scale < 1, !reduceMotion);
        advance(1000);
        QVERIFY(!layer->isVisible());
        QVERIFY(!layer->leavingCard());
        QVERIFY(!layer->testAttribute(Qt::WA_TransparentForMouseEvents));

        // A card asked for while one leaves comes at once, and the leaving one goes.
        QVERIFY(context.presentCard(AppModal::of(AppModal::Kind::shortcuts)));
        QPointer<QWidget> third = view->card();
        view->dismissModal();
        QVERIFY(context.presentCard(AppModal::of(AppModal::Kind::whatsNewLibrary)));
        QVERIFY(!layer->leavingCard());
        QVERIFY(third->isHidden());
        QVERIFY(layer->isVisible() && !layer->testAttribute(Qt::WA_TransparentForMouseEvents));
    }
}

void MainWindowViewTest::themeMenuChoiceApplies()
{
    auto view = makeView();
    auto *anchor = new AppAppearanceAnchor(view.get());
    QTest::mouseClick(view->header()->themeButton(), Qt::LeftButton);
    QHPopoverCenter *popovers = view->overlays()->popovers();
    QVERIFY(popovers->current());
    QVERIFY(popovers->current()->menu);
    const QList<QHMenuItem> items = popovers->current()->menu->items;
    QCOMPARE(items.size(), 3);
    QStringList ids;
    const QHMenuItem::Choice *dark = nullptr;
    for (const QHMenuItem &item : items) {
        ids << item.id();
        const auto *choice = std::get_if<QHMenuItem::Choice>(&item.row);
        QVERIFY(choice);
        // Nothing stored: System is the chosen one.
        QCOMPARE(choice->isSelected, choice->id == QStringLiteral("system"));
        if (choice->id == QStringLiteral("dark"))
            dark = choice;
    }
    QCOMPARE(ids, (QStringList{QStringLiteral("light"), QStringLiteral("dark"), QStringLiteral("system")}));
    dark->perform();
    QCOMPARE(m_defaults->stringValue(QString::fromLatin1(AppAppearances::settingKey)), QStringLiteral("dark"));
    anchor->setChoice(AppAppearances::load(*m_defaults));
    QTRY_VERIFY(isDark(AppAppearanceAnchor::appearanceOf(view.get())));
    // The button shows the sun in the dark.
    QTRY_COMPARE(view->header()->themeButton()->iconName(), QHIconName::sun);
}

void MainWindowViewTest::windowActions()
{
    auto view = makeView();
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    QTest::keyClick(view.get(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(view->selectedPage(), SidebarPage::Meetings);
    QVERIFY(view->pageAction(SidebarPage::Meetings)->isChecked());
    // Ctrl+2 again keeps Meetings.
    QTest::keyClick(view.get(), Qt::Key_2, Qt::ControlModifier);
    QCOMPARE(view->selectedPage(), SidebarPage::Meetings);

    QCOMPARE(view->sidebar()->width(), 216);
    QCOMPARE(view->sidebarAction()->text(), QStringLiteral("Hide Sidebar"));
    QTest::keyClick(view.get(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(m_defaults->boolValue(MainWindowView::sidebarCollapsedKey));
    QCOMPARE(view->sidebar()->columnWidth(), 60);
    // The titles fade with the width rather than vanishing as the column starts to narrow.
    SidebarRow *home = view->sidebar()->pageRow(SidebarPage::Home);
    QCOMPARE(home->titleOpacity(), 1.0);
    m_clock->advance(std::chrono::milliseconds(30));
    QTRY_VERIFY(home->titleOpacity() < 1);
    QVERIFY(home->titleOpacity() > 0);
    m_clock->advance(std::chrono::seconds(1));
    QTRY_COMPARE(view->sidebar()->width(), 60);
    QCOMPARE(home->titleOpacity(), 0.0);
    QCOMPARE(view->sidebarAction()->text(), QStringLiteral("Show Sidebar"));
    QCOMPARE(view->header()->sidebarToggle()->accessibleName(), QStringLiteral("Show sidebar"));
    QCOMPARE(env::value(view->header()->sidebarToggle(), qhIconStroke), 2.1);

    // While a card is up the page actions are off; the sidebar one still works.
    view->openGeneralSettings();
    QVERIFY(!view->pageAction(SidebarPage::Home)->isEnabled());
    QVERIFY(!view->shortcutsAction()->isEnabled());
    QVERIFY(view->sidebarAction()->isEnabled());
    view->dismissModal();
    QTest::keyClick(view.get(), Qt::Key_Slash, Qt::ControlModifier);
    QVERIFY(view->modals().activeModal());
    QCOMPARE(view->modals().activeModal()->kind, AppModal::Kind::shortcuts);
}

// Tab walks the sidebar's rows (the pages, Settings, Help): the one it stands on wears the kit's
// ring; a click's focus draws none.
void MainWindowViewTest::theSidebarRowsWearTheRingOnlyFromTheKeyboard()
{
    auto view = makeView();
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    SidebarView *sidebar = view->sidebar();
    for (SidebarRow *row : {sidebar->pageRow(SidebarPage::Home), sidebar->pageRow(SidebarPage::Scratchpad), sidebar->settingsRow(),
                            sidebar->helpRow()}) {
        QVERIFY(row);
        const QString name = row->accessibleName();
        sidebar->setFocus(Qt::OtherFocusReason);
        const QImage rest = row->grab().toImage();
        row->setFocus(Qt::MouseFocusReason);
        QVERIFY2(row->hasFocus() && !QHFocusRing::shows(row), qPrintable(name));
        QVERIFY2(row->grab().toImage() == rest, qPrintable(name));

        view->header()->sidebarToggle()->setFocus(Qt::OtherFocusReason);
        for (int i = 0; i < 100 && QApplication::focusWidget() != row; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QVERIFY2(QApplication::focusWidget() == row, qPrintable(name));
        QVERIFY2(QHFocusRing::shows(row), qPrintable(name));
        QVERIFY2(row->grab().toImage() != rest, qPrintable(name));
    }
}

// The View and Help menus hold the window's own actions, in their order, with their shortcuts:
// one action per command, so the menus and the keys never disagree.
void MainWindowViewTest::theMenuBarShowsTheWindowsActions()
{
    auto view = makeView();
    QMenuBar *bar = view->menuBar();
    QVERIFY(bar);
    const QStringList expected{
        QStringLiteral("View:"),
        QStringLiteral("Hide Sidebar\tCtrl+Shift+S"),
        QStringLiteral("Home\tCtrl+1"),
        QStringLiteral("Meetings\tCtrl+2"),
        QStringLiteral("My Tasks\tCtrl+3"),
        QStringLiteral("Dictionary\tCtrl+4"),
        QStringLiteral("Replacements\tCtrl+5"),
        QStringLiteral("Style\tCtrl+6"),
        QStringLiteral("Scratchpad\tCtrl+7"),
        QStringLiteral("-"),
        QStringLiteral("Help:"),
        QStringLiteral("What’s New"),
        QStringLiteral("-"),
        QStringLiteral("Keyboard Shortcuts\tCtrl+/"),
        QStringLiteral("Voice Commands"),
        QStringLiteral("-"),
        QStringLiteral("Tour of Quillhaven"),
        QStringLiteral("Tour of Meetings"),
        QStringLiteral("-"),
        QStringLiteral("Release Notes"),
        QStringLiteral("Contact Support"),
        QStringLiteral("Quillhaven Website"),
    };
    QCOMPARE(menuLines(bar), expected);
    QCOMPARE(menuItem(bar, QStringLiteral("Hide Sidebar")), view->sidebarAction());
    QCOMPARE(menuItem(bar, QStringLiteral("Keyboard Shortcuts")), view->shortcutsAction());
    for (SidebarPage page : allSidebarPages()) {
        QAction *item = menuItem(bar, sidebarPageTitle(page));
        QCOMPARE(item, view->pageAction(page));
        QVERIFY(item->isCheckable());
    }
    // The bar's title follows the stored setting, whoever changes it (the header's toggle).
    m_defaults->setValue(MainWindowView::sidebarCollapsedKey, true);
    QVERIFY(menuItem(bar, QStringLiteral("Show Sidebar")));
}

void MainWindowViewTest::theMenusFollowTheWindow_data()
{
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("items");
    const auto items = [](const char *list) { return QString::fromUtf8(list).split(QLatin1Char('|')); };
    QTest::newRow("nothing up") << QStringLiteral("nothing")
                                << items("Hide Sidebar|Home ✓|Meetings|My Tasks|Dictionary|Replacements|Style|Scratchpad|"
                                         "What’s New|Keyboard Shortcuts|Voice Commands|Tour of Quillhaven|Tour of Meetings|"
                                         "Release Notes|Contact Support|Quillhaven Website");
    // Under a card the sidebar still folds and the links still open.
    QTest::newRow("the settings up")
        << QStringLiteral("card")
        << items("Hide Sidebar|Home ✓ (off)|Meetings (off)|My Tasks (off)|Dictionary (off)|Replacements (off)|Style (off)|"
                 "Scratchpad (off)|What’s New (off)|Keyboard Shortcuts (off)|Voice Commands (off)|"
                 "Tour of Quillhaven (off)|Tour of Meetings (off)|Release Notes|Contact Support|Quillhaven Website");
    QTest::newRow("a tour runs")
        << QStringLiteral("tour")
        << items("Hide Sidebar (off)|Home ✓ (off)|Meetings (off)|My Tasks (off)|Dictionary (off)|Replacements (off)|"
                 "Style (off)|Scratchpad (off)|What’s New (off)|Keyboard Shortcuts (off)|Voice Commands (off)|"
                 "Tour of Quillhaven (off)|Tour of Meetings (off)|Release Notes|Contact Support|Quillhaven Website");
}

void MainWindowViewTest::theMenusFollowTheWindow()
{
    QFETCH(QString, state);
    QFETCH(QStringList, items);
    InteractiveTourController tours(*m_defaults, QStringLiteral("test"), InteractiveTourController::LaunchMode::Standard,
                                    [](TourKind) { return QList<TourStep>{}; });
    tours.markAppTourSeenForExistingUser(true, *m_defaults, QStringLiteral("test"));
    m_tours = &tours;
    auto view = makeView();
    if (state == QLatin1String("card"))
        view->openGeneralSettings();
    if (state == QLatin1String("tour")) {
        const TourStep step{QStringLiteral("one"), {TourTargetID::SidebarHome}, {}, {}, TourPlacement::right(), 8, TourArt::Home, std::nullopt};
        tours.start(TourKind::App, QList<TourStep>{step});
    }
    QCOMPARE(menuStates(view->menuBar()), items);
    view.reset();
    m_tours = nullptr;
}

// An item asks what its key asks: a page, a help card; choosing the page shown keeps it. The
// links open at once, leaving a card up as it is, and the sidebar item folds the sidebar under it.
void MainWindowViewTest::choosingAMenuItem()
{
    auto view = makeView();
    QMenuBar *bar = view->menuBar();
    const auto card = [&view]() -> std::optional<AppModal::Kind> {
        const std::optional<AppModal> &active = view->modals().activeModal();
        return active ? std::optional(active->kind) : std::nullopt;
    };
    menuItem(bar, QStringLiteral("Dictionary"))->trigger();
    QCOMPARE(view->selectedPage(), SidebarPage::Dictionary);
    QCOMPARE(view->sidebar()->selectedPage(), SidebarPage::Dictionary);
    menuItem(bar, QStringLiteral("Dictionary"))->trigger();
    QCOMPARE(view->selectedPage(), SidebarPage::Dictionary);
    QVERIFY(menuStates(bar).contains(QStringLiteral("Dictionary ✓")));
    QVERIFY(!menuStates(bar).contains(QStringLiteral("Home ✓")));

    menuItem(bar, QStringLiteral("Voice Commands"))->trigger();
    QVERIFY(card() == AppModal::Kind::voiceCommands);
    menuItem(bar, QStringLiteral("Release Notes"))->trigger();
    QCOMPARE(m_opened.size(), 1);
    QCOMPARE(m_opened.last().path(), QStringLiteral("/release-notes"));
    menuItem(bar, QStringLiteral("Contact Support"))->trigger();
    QCOMPARE(m_opened.last().scheme(), QStringLiteral("mailto"));
    menuItem(bar, QStringLiteral("Quillhaven Website"))->trigger();
    QCOMPARE(m_opened.last(), HelpLinks::websiteURL());
    QVERIFY(card() == AppModal::Kind::voiceCommands);
    menuItem(bar, QStringLiteral("Hide Sidebar"))->trigger();
    QVERIFY(m_defaults->boolValue(MainWindowView::sidebarCollapsedKey));
    view->dismissModal();

    menuItem(bar, QStringLiteral("What’s New"))->trigger();
    QVERIFY(card() == AppModal::Kind::whatsNewLibrary);
    view->dismissModal();
    menuItem(bar, QStringLiteral("Keyboard Shortcuts"))->trigger();
    QVERIFY(card() == AppModal::Kind::shortcuts);
}

// A held Alt can be the dictation key: pressed and released alone it leaves the keyboard in the
// field the words go to, even under a style that would take it to the menu bar. Alt+V still
// opens the View menu.
void MainWindowViewTest::aLoneAltLeavesTheKeyboardInItsField()
{
    const std::unique_ptr<QStyle> altNavigating(QStyleFactory::create(QStringLiteral("Windows")));
    QVERIFY(altNavigating);
    auto view = makeView();
    QWidget window;
    auto *column = new QVBoxLayout(&window);
    auto *field = new QLineEdit;
    column->addWidget(field);
    column->setMenuBar(view->menuBar());
    QMenuBar *bar = view->menuBar();
    bar->setStyle(altNavigating.get());
    QVERIFY(bar->style()->styleHint(QStyle::SH_MenuBar_AltKeyNavigation, nullptr, bar));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    field->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), field);

    QTest::keyPress(field, Qt::Key_Alt, Qt::AltModifier);
    QTest::keyRelease(field, Qt::Key_Alt, Qt::AltModifier);
    QCoreApplication::processEvents();
    QCOMPARE(QApplication::focusWidget(), field);
    QVERIFY(!bar->activeAction());

    QMenu *viewMenu = bar->actions().constFirst()->menu();
    QTest::keyClick(field, Qt::Key_V, Qt::AltModifier);
    QTRY_VERIFY(viewMenu->isVisible());
    viewMenu->close();
    // The bar goes with the view, out of the window that placed it.
    view.reset();
    QVERIFY(!window.findChild<QMenuBar *>());
}

void MainWindowViewTest::sidebarBadgesAndAttention()
{
    auto view = makeView();
    SidebarView *sidebar = view->sidebar();
    QCOMPARE(sidebar->newBadges(), (QSet<QString>{QStringLiteral("help"), QStringLiteral("meetings"), QStringLiteral("scratchpad")}));
    QVERIFY(sidebar->pageRow(SidebarPage::Meetings)->showsNewBadge());
    QTest::mouseClick(sidebar->pageRow(SidebarPage::Meetings), Qt::LeftButton);
    QCOMPARE(view->selectedPage(), SidebarPage::Meetings);
    QVERIFY(!sidebar->newBadges().contains(QStringLiteral("meetings")));
    QTest::mouseClick(sidebar->helpRow(), Qt::LeftButton);
    QVERIFY(sidebar->helpMenu()->isPresented());
    QVERIFY(sidebar->helpRow()->isSelected());
    QVERIFY(!sidebar->newBadges().contains(QStringLiteral("help")));
    QCOMPARE(view->overlays()->popovers()->current()->menu->items.size(), 16);

    QCOMPARE(sidebar->settingsRow()->attentionCount(), 0);
    m_attention->setPermissions(false, true);
    QCOMPARE(sidebar->settingsRow()->attentionCount(), 1);
    m_defaults->setValue(MainWindowView::sidebarCollapsedKey, true);
    QVERIFY(sidebar->settingsRow()->showsAttentionDot());
}

// Collapsed, a row that needs attention wears an 8 × 8 dot in its icon's top trailing corner,
// pushed 3 right and 2 up: inside the corner, not centred on it (which would put it 4 further
// out, against the row's edge).
void MainWindowViewTest::theCollapsedRowsDotSitsInItsIconsTopTrailingCorner()
{
    auto view = makeView();
    SidebarRow *row = view->sidebar()->settingsRow();
    m_attention->setPermissions(false, true);
    m_defaults->setValue(MainWindowView::sidebarCollapsedKey, true);
    QVERIFY(row->showsAttentionDot());
    QImage image(row->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    row->render(&image, {}, {}, QWidget::DrawChildren);
    const QColor dot = QHColor::destructive.resolve(QHDrawContext::of(row).appearance);
    // The icon's frame is 20 × 20, 8 in from the leading edge and centred.
    const QRectF icon(8, (row->height() - 20) / 2.0, 20, 20);
    const QRectF expected(icon.right() - 8 + 3, icon.top() - 2, 8, 8);
    const auto at = [&image](QPointF p) { return image.pixelColor(p.toPoint()); };
    QCOMPARE(at(expected.center()).rgb(), dot.rgb());
    // Where a dot centred on the corner would reach, beyond the expected one, nothing is drawn.
    const QPointF beyond(icon.right() + 3, icon.top() - 4);
    QVERIFY(!expected.adjusted(-1, -1, 1, 1).contains(beyond));
    QCOMPARE(at(beyond).alpha(), 0);
}

// The "New" badge nods once as it appears, and again when it reappears (the sidebar expanded
// again); a window restored from the dock or another desktop shows it as it was, still.
void MainWindowViewTest::aNewBadgeNodsWhenItAppearsNotWhenTheWindowComesBack()
{
    auto view = makeView();
    SidebarRow *row = view->sidebar()->pageRow(SidebarPage::Scratchpad);
    QVERIFY(row->showsNewBadge());
    QWidget *badge = nullptr;
    for (QWidget *child : row->findChildren<QWidget *>())
        if (child->accessibleName() == QLatin1String("New"))
            badge = child;
    QVERIFY(badge && badge->isVisible());
    auto *nod = badge->findChild<QHAnimator *>();
    QVERIFY(nod);
    QVERIFY(nod->isRunning());
    nod->setValue(1); // nodded into place

    view->setWindowState(Qt::WindowMinimized);
    view->setWindowState(Qt::WindowNoState);
    QVERIFY(badge->isVisible());
    QCOMPARE(nod->value(), 1.0);
    QVERIFY(!nod->isRunning());

    m_defaults->setValue(MainWindowView::sidebarCollapsedKey, true);
    m_defaults->setValue(MainWindowView::sidebarCollapsedKey, false);
    QVERIFY(badge->isVisible());
    QVERIFY(nod->isRunning());
}

void MainWindowViewTest::pagesComeFromTheRegistry()
{
    MainWindowRegistry registry;
    const MainWindowContext *seen = nullptr;
    registry.setPage(SidebarPage::Dictionary, [&seen](const MainWindowContext &context) {
        seen = &context;
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("dictionaryPage"));
        return page;
    });
    auto view = makeView(std::move(registry));
    // No area gave Home: its card stays empty.
    QVERIFY(view->page());
    QVERIFY(view->page()->children().isEmpty());
    view->setSelectedPage(SidebarPage::Dictionary);
    QCOMPARE(view->page()->objectName(), QStringLiteral("dictionaryPage"));
    QVERIFY(seen);
    QCOMPARE(seen->undoStack, view->undoStack());
    QVERIFY(seen->dialogs);
    // A page's settings request goes through the menu-bar manager like any other.
    seen->requestSettings(SettingsTab::AiEnhancement, std::nullopt);
    QCOMPARE(view->settingsModal()->selectedTab(), SettingsTab::AiEnhancement);
}

// A page publishes its card's border width; a page that publishes none has the 1-point border.
// The card's top edge, in the middle, is drawn in the border colour as deep as the width, and in
// the page's background below it (or all through, without a border).
void MainWindowViewTest::aPageSetsItsCardsBorder_data()
{
    QTest::addColumn<QVariant>("published");
    QTest::addColumn<int>("width");
    QTest::newRow("none") << QVariant() << 1;
    QTest::newRow("thicker") << QVariant(4.0) << 4;
    QTest::newRow("no border") << QVariant(0.0) << 0;
}

void MainWindowViewTest::aPageSetsItsCardsBorder()
{
    QFETCH(QVariant, published);
    QFETCH(int, width);
    MainWindowRegistry registry;
    registry.setPage(SidebarPage::Dictionary, [published](const MainWindowContext &) {
        auto *page = new QWidget;
        if (published.isValid())
            page->setProperty("qhPageSheetBorder", published);
        return page;
    });
    auto view = makeView(std::move(registry));
    view->setSelectedPage(SidebarPage::Dictionary);
    auto *card = view->findChild<QWidget *>(QStringLiteral("pageCard"));
    QVERIFY(card);
    const QImage picture = card->grab().toImage();
    const qreal scale = picture.devicePixelRatio();
    const QHAppearance look = QHDrawContext::of(card).appearance;
    const QColor border = QHColor::border.resolve(look);
    const QColor background = QHColor::background.resolve(look);
    const auto near = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 && std::abs(a.blue() - b.blue()) <= 3;
    };
    const int x = int(picture.width() / 2);
    for (int y = 0; y < 6; ++y) {
        const QColor seen = picture.pixelColor(x, int(y * scale));
        const QColor wanted = y < width ? border : background;
        QVERIFY2(near(seen, wanted), qPrintable(QStringLiteral("row %1: %2, wanted %3").arg(y).arg(seen.name(), wanted.name())));
    }
}

// What `widget` grabs before anything is drawn on it: its window background, as grab() fills it.
// Grabs come in the format their window's backing store has; compared in one.
static QImage opaque(const QImage &image)
{
    return image.convertToFormat(QImage::Format_RGB32);
}

static QPixmap blankLike(const QWidget *widget, const QImage &grabbed)
{
    QWidget reference;
    reference.setPalette(widget->palette());
    reference.setFixedSize(widget->size());
    QPixmap blank(grabbed.size());
    blank.setDevicePixelRatio(grabbed.devicePixelRatio());
    reference.render(&blank);
    return blank;
}

// The page card is cut by the kit's continuous corners (24 at the top, 16 at the bottom), pixel
// for pixel, and its border follows the same outline: not a circular-cornered look-alike, whose
// corners stand off the kit's by a fraction of a point.
void MainWindowViewTest::thePageCardHasTheKitsCorners()
{
    auto view = makeView();
    auto *card = view->findChild<QWidget *>(QStringLiteral("pageCard"));
    QVERIFY(card);
    const QImage drawn = opaque(card->grab().toImage());
    QPixmap expected = blankLike(card, drawn);
    {
        const QHAppearance look = QHDrawContext::of(card).appearance;
        const QHCornerRadii radii{24, 24, 16, 16};
        const QRectF bounds(QPointF(0, 0), QSizeF(card->size()));
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(QHShapeTokens::roundedRect(bounds, radii), QHColor::background.resolve(look));
        QPainterPath outside;
        outside.addRect(bounds);
        p.fillPath(outside.subtracted(QHShapeTokens::roundedRect(bounds, radii)), QHColor::backgroundTertiary.resolve(look));
        p.setPen(QPen(QHColor::border.resolve(look), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), radii));
    }
    QCOMPARE(drawn, opaque(expected.toImage()));
}

// The settings card, the leading corners of its sidebar and the shadow under it all take the
// kit's continuous 12-point corners. Compared where nothing but the card's chrome is drawn: the
// top-left corner (the sidebar's fill over the card's, under the border) and the top-right one.
// The shadow is compared with one the kit casts for a card of the same size.
void MainWindowViewTest::theSettingsCardItsSidebarAndItsShadowHaveTheKitsCorners()
{
    auto view = makeView();
    view->openGeneralSettings();
    QWidget *card = view->settingsModal();
    QVERIFY(card);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // At rest: the entrance draws the card and its shadow through an effect.
    auto *layer = view->findChild<ModalLayer *>();
    QVERIFY(layer);
    m_clock->advance(std::chrono::seconds(1));
    for (QHAnimator *animator : layer->findChildren<QHAnimator *>(Qt::FindDirectChildrenOnly))
        animator->tick();
    QVERIFY(!card->graphicsEffect());
    const QImage drawn = opaque(card->grab().toImage());
    const qreal scale = drawn.devicePixelRatio();
    QPixmap expected = blankLike(card, drawn);
    const QHAppearance look = QHDrawContext::of(card).appearance;
    {
        const QRectF bounds(QPointF(0, 0), QSizeF(card->size()));
        QPainter p(&expected);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(QHShapeTokens::roundedRect(bounds, 12), QHColor::shadeWhite.resolve(look));
        p.fillPath(QHShapeTokens::roundedRect(QRectF(0, 0, 208, bounds.height()), QHCornerRadii{12, 0, 0, 12}),
                   QHColor::backgroundTertiary.resolve(look));
        p.setPen(QPen(QHColor::border.resolve(look), 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 11.5));
    }
    const QImage wanted = opaque(expected.toImage());
    const auto corner = [scale](const QImage &image, QPoint at, int side) {
        return image.copy(QRect(at * scale, QSize(side, side) * scale));
    };
    // The sidebar's own rows begin 8 points in.
    QCOMPARE(corner(drawn, QPoint(0, 0), 8), corner(wanted, QPoint(0, 0), 8));
    QCOMPARE(corner(drawn, QPoint(card->width() - 20, 0), 20), corner(wanted, QPoint(card->width() - 20, 0), 20));

    QHShadowBackdrop *shadow = nullptr;
    for (QHShadowBackdrop *candidate : view->findChildren<QHShadowBackdrop *>()) {
        if (candidate->parentWidget() == card->parentWidget() && candidate->isVisible()
            && candidate->geometry().contains(card->geometry()))
            shadow = candidate;
    }
    QVERIFY(shadow && !shadow->graphicsEffect());
    QWidget host;
    host.resize(card->width() + 200, card->height() + 200);
    auto *target = new QWidget(&host);
    target->setGeometry(QRect(QPoint(100, 100), card->size()));
    auto *kits = new QHShadowBackdrop(target, QHShadow::xl, [](const QRectF &r) { return QHShapeTokens::roundedRect(r, 12); });
    kits->setAppearance(shadow->appearance());
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QTRY_COMPARE(kits->size(), shadow->size());
    QCOMPARE(shadow->grab().toImage(), kits->grab().toImage());
}

// The Meetings tab's heading and its "Tour of Meetings" button stand on one baseline: the
// letters of the button's label end on the line the heading's letters end on, not higher up
// where the bottoms of the two boxes meet. Measured on the drawn card: the lowest row of ink
// under each text's first letters ("M", "To"), which sit on the baseline.
void MainWindowViewTest::theSettingsHeadingAndItsTourButtonShareABaseline()
{
    auto view = makeView();
    m_menuBar->setPendingSettingsRequest(SettingsTab::Meetings);
    SettingsModalView *card = view->settingsModal();
    QVERIFY(card);
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    auto *layer = view->findChild<ModalLayer *>();
    QVERIFY(layer);
    m_clock->advance(std::chrono::seconds(1));
    for (QHAnimator *animator : layer->findChildren<QHAnimator *>(Qt::FindDirectChildrenOnly))
        animator->tick();
    QHButton *tour = card->meetingsTourButton();
    QVERIFY(tour && tour->isVisible());
    ListText *heading = nullptr;
    for (ListText *text : card->findChildren<ListText *>()) {
        if (&text->style() == &QHTextStyle::serifHeading)
            heading = text;
    }
    QVERIFY(heading && heading->text() == QStringLiteral("Meetings"));
    QCoreApplication::processEvents();

    const QImage drawn = opaque(card->grab().toImage());
    const qreal scale = drawn.devicePixelRatio();
    const auto far = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 120;
    };
    // The lowest row, in card points, holding ink in columns [left, right) of `area`.
    const auto inkBottom = [&](const QRect &area, int left, int right, const QColor &paper) {
        int bottom = -1;
        for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y) {
            for (int x = int(left * scale); x < int(right * scale); ++x) {
                if (far(drawn.pixelColor(x, y), paper))
                    bottom = y;
            }
        }
        return bottom < 0 ? -1.0 : (bottom + 1) / scale;
    };
    // The first column, in card points, holding ink in `area` from `from` on.
    const auto inkLeft = [&](const QRect &area, int from, const QColor &paper) {
        for (int x = int(from * scale); x < int((area.right() + 1) * scale); ++x) {
            for (int y = int(area.top() * scale); y < int((area.bottom() + 1) * scale); ++y) {
                if (far(drawn.pixelColor(x, y), paper))
                    return int(x / scale);
            }
        }
        return -1;
    };

    const QRect title(heading->mapTo(card, QPoint(0, 0)), heading->size());
    const QColor page = drawn.pixelColor(int((title.left() - 4) * scale), int(title.center().y() * scale));
    const int titleLeft = inkLeft(title, title.left(), page);
    QVERIFY(titleLeft >= 0);
    const double titleBaseline = inkBottom(title, titleLeft, titleLeft + 10, page);

    // Inside the button, clear of its border: its fill, then the label's first letters.
    const QRect button = QRect(tour->mapTo(card, QPoint(0, 0)), tour->size()).adjusted(3, 3, -3, -3);
    const QColor fill = drawn.pixelColor(int((button.left() + 1) * scale), int(button.center().y() * scale));
    const int labelLeft = inkLeft(button, button.left(), fill);
    QVERIFY(labelLeft >= 0);
    const double labelBaseline = inkBottom(button, labelLeft, labelLeft + 10, fill);

    QVERIFY2(std::abs(titleBaseline - labelBaseline) <= 1.0,
             qPrintable(QStringLiteral("heading ends at %1, the button's label at %2").arg(titleBaseline).arg(labelBaseline)));
}

// The page coming in takes the focus the leaving page holds before that one hides (the sentinel
// sees the focus taken otherwise): its first control that Tab reaches, or the page itself when it
// takes the focus; the sidebar row a user opened a page from keeps the focus.
void MainWindowViewTest::aPageSwitchHandsTheFocusOver()
{
    const auto pageWith = [](const char *name, bool focusable) {
        return [name, focusable](const MainWindowContext &) {
            auto *page = new QWidget;
            page->setObjectName(QString::fromLatin1(name));
            if (focusable)
                page->setFocusPolicy(Qt::StrongFocus);
            auto *column = new QVBoxLayout(page);
            auto *picture = new QPushButton(QStringLiteral("Picture"));
            picture->setFocusPolicy(Qt::NoFocus);
            column->addWidget(picture);
            auto *field = new QLineEdit;
            field->setObjectName(QString::fromLatin1(name) + QStringLiteral("Field"));
            column->addWidget(field);
            return page;
        };
    };
    MainWindowRegistry registry = withCards();
    registry.setPage(SidebarPage::Home, pageWith("home", false));
    registry.setPage(SidebarPage::Dictionary, pageWith("dictionary", false));
    registry.setPage(SidebarPage::Replacements, pageWith("replacements", true));
    auto view = makeView(std::move(registry));
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    auto *homeField = view->page()->findChild<QLineEdit *>();
    QVERIFY(homeField);
    homeField->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), homeField);

    view->setSelectedPage(SidebarPage::Dictionary);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("dictionaryField"));
    view->setSelectedPage(SidebarPage::Replacements);
    QCOMPARE(QApplication::focusWidget(), view->page());

    QWidget *row = nullptr;
    for (QWidget *w : view->sidebar()->findChildren<QWidget *>())
        if (!row && w->isVisible() && (w->focusPolicy() & Qt::TabFocus))
            row = w;
    QVERIFY(row);
    row->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), row);
    view->setSelectedPage(SidebarPage::Home);
    QCOMPARE(QApplication::focusWidget(), row);
}

void MainWindowViewTest::dictatingNoticeFollowsThePhase()
{
    FixedDictation controller;
    DictationActivity activity(*m_clock);
    activity.bind(&controller);
    m_dictation = &activity;
    auto view = makeView();
    view->openGeneralSettings();
    int refreshes = view->settingsModal()->permissionRefreshes();
    QVERIFY(!view->settingsModal()->showsDictatingNotice());
    controller.publish(DictationPhase::Recording);
    QVERIFY(view->settingsModal()->showsDictatingNotice());
    controller.publish(DictationPhase::Transcribing);
    controller.publish(DictationPhase::Enhancing);
    QVERIFY(view->settingsModal()->showsDictatingNotice());
    controller.publish(DictationPhase::Idle);
    // The activity holds the processing phase a moment before it turns idle.
    m_clock->advance(DictationActivity::settleDelay);
    QTRY_VERIFY(!view->settingsModal()->showsDictatingNotice());
    QVERIFY(refreshes >= 1);
    view.reset();
}

// Cards no area gives (here the meetings pages' search and folder editor) never come up: no empty
// or placeholder card over the page.
void MainWindowViewTest::aCardNoAreaGivesDoesNotComeUp()
{
    auto view = makeView();
    for (AppModal::Kind kind : {AppModal::Kind::meetingSearch, AppModal::Kind::meetingFolderEditor}) {
        view->showModal(AppModal::of(kind));
        QVERIFY(!view->modals().isPresenting());
        QVERIFY(!view->card());
        QVERIFY(view->pageAction(SidebarPage::Home)->isEnabled());
    }
    // The next card still comes up.
    QVERIFY(view->context().presentCard(AppModal::of(AppModal::Kind::shortcuts)));
    QCOMPARE(view->card()->objectName(), QStringLiteral("card.shortcuts"));
}

// An announcement that falls due while a card is up or a tour runs comes up once the card has
// gone, once the tour has ended, or when the application comes back to the front.
void MainWindowViewTest::aCardKeepsTheMenusBehindItClosed()
{
    auto view = makeView(withCards());
    QHContextMenuRegistry *menus = view->overlays()->contextMenus();
    const auto menu = [](const QString &id) {
        return QList<QHMenuItem>{QHMenuItem{QHMenuItem::Action{id, id, {}, {}, {}, false, true, [] {}}}};
    };
    // A row of the page, under the middle of the window where the card comes up.
    auto *row = new QWidget(view.get());
    row->setGeometry(0, 0, view->width(), view->height());
    row->show();
    row->lower();
    QHContextMenuRegion::attach(row, [menu] { return menu(QStringLiteral("row")); });
    const QPointF middle(view->width() / 2.0, view->height() / 2.0);
    QVERIFY(menus->showMenuAt(middle));
    view->overlays()->popovers()->dismiss();

    QVERIFY(view->context().presentCard(AppModal::of(AppModal::Kind::shortcuts)));
    QVERIFY(!menus->showMenuAt(middle));
    QVERIFY(!menus->showMenuAt(QPointF(5, 5))); // on the dimmed backdrop too
    // The card's own regions still open theirs.
    QHContextMenuRegion::attach(view->card(), [menu] { return menu(QStringLiteral("card")); });
    QVERIFY(menus->showMenuAt(middle));
    view->overlays()->popovers()->dismiss();

    QTest::keyClick(view->card(), Qt::Key_Escape);
    QVERIFY(!view->modals().isPresenting());
    QVERIFY(menus->showMenuAt(middle));
}

// A toast that is up when a card comes (a deletion's Undo, then Ctrl+N at once) stays over the
// card and its scrim: its Undo can still be pressed. So do the overlays' layers.
void MainWindowViewTest::aToastAlreadyUpStaysAboveACardThatComes()
{
    auto view = makeView();
    ToastCenter::Toast toast;
    toast.message = QStringLiteral("\u201Cmy email\u201D deleted.");
    toast.undo = ToastCenter::UndoAction{QStringLiteral("Undo"), [] {}, true};
    m_toasts->show(toast, std::chrono::seconds(5));
    auto *shown = view->findChild<ToastView *>();
    QVERIFY(shown);
    const auto onTop = [&view](QWidget *w) {
        QWidget *hit = view->childAt(w->mapTo(view.get(), w->rect().center()));
        return hit && (hit == w || w->isAncestorOf(hit));
    };
    QVERIFY(onTop(shown));
    view->openGeneralSettings();
    QVERIFY(view->settingsModal());
    QVERIFY(onTop(shown));
    // A card that takes the first one's place keeps it under the toast too.
    view->showModal(AppModal::of(AppModal::Kind::shortcuts));
    QVERIFY(onTop(shown));
    const QList<QObject *> children = view->children();
    const auto stackIndex = [&children](QObject *o) { return children.indexOf(o); };
    QVERIFY(stackIndex(view->overlays()->popoverLayer()) > stackIndex(view->findChild<ModalLayer *>()));
}

void MainWindowViewTest::aDueAnnouncementWaitsForTheCardAndTheTour()
{
    InteractiveTourController tours(*m_defaults, QStringLiteral("test"), InteractiveTourController::LaunchMode::Standard,
                                    [](TourKind) { return QList<TourStep>{}; });
    tours.markAppTourSeenForExistingUser(true, *m_defaults, QStringLiteral("test"));
    m_tours = &tours;
    bool due = false;
    m_pickAnnouncement = [&due]() -> std::optional<AppModal> {
        if (!due)
            return std::nullopt;
        due = false;
        return AppModal::of(AppModal::Kind::announcement);
    };
    MainWindowRegistry registry = withCards();
    registry.setCard(AppModal::Kind::announcement, &plainCard);
    auto view = makeView(std::move(registry));
    const MainWindowContext &context = view->context();
    const auto shows = [&view] {
        return view->modals().activeModal() && view->modals().activeModal()->kind == AppModal::Kind::announcement;
    };
    QTest::qWait(10); // the launch's check found nothing due

    QVERIFY(context.presentCard(AppModal::of(AppModal::Kind::shortcuts)));
    due = true;
    view->dismissModal();
    QTRY_VERIFY(shows());
    view->dismissModal();

    const TourStep step{QStringLiteral("one"), {TourTargetID::SidebarHome}, {}, {}, TourPlacement::right(), 8, TourArt::Home, std::nullopt};
    tours.start(TourKind::App, QList<TourStep>{step});
    due = true;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTest::qWait(10);
    QVERIFY(!view->modals().isPresenting()); // not over a running tour
    tours.end(InteractiveTourController::EndReason::Finished);
    QTRY_VERIFY(shows());
    view->dismissModal();

    due = true;
    Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    QTRY_VERIFY(shows());
}

// The window fits a screen smaller than the design (its minimum is bounded by the screen): the
// content is laid out in the window it has, not cut off at its bottom or right edge.
void MainWindowViewTest::onAScreenSmallerThanTheDesignTheContentFitsItsWindow_data()
{
    QTest::addColumn<QSize>("window");
    QTest::newRow("as designed") << QSize(1350, 850);
    QTest::newRow("1366x768 laptop under a top bar") << QSize(1350, 699);
    QTest::newRow("1280x720 at 150 % under a top bar") << QSize(1200, 650);
    QTest::newRow("1024x768") << QSize(1024, 720);
}

void MainWindowViewTest::onAScreenSmallerThanTheDesignTheContentFitsItsWindow()
{
    QFETCH(QSize, window);
    auto view = makeView();
    QWidget host;
    auto *layout = new QStackedLayout(&host);
    layout->addWidget(view.get());
    // The view is the test's: the host gives it back however the test ends.
    const auto giveBack = qScopeGuard([&] {
        layout->removeWidget(view.get());
        view->setParent(nullptr);
    });
    host.setMinimumSize(window);
    host.resize(window);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QCOMPARE(view->size(), window);
    const QRect sidebar(view->sidebar()->mapTo(&host, QPoint(0, 0)), view->sidebar()->size());
    QVERIFY2(host.rect().contains(sidebar), qPrintable(QDebug::toString(sidebar)));
    // The sidebar runs down to the window's bottom edge (its footer 12 above it); the margin
    // below is the page card's alone.
    QCOMPARE(sidebar.bottom(), window.height() - 1);
    // The page card keeps its 8-point margin to the window's right and bottom edges.
    const QWidget *card = view->findChild<QWidget *>(QStringLiteral("pageCard"));
    QVERIFY(card);
    const QRect page(card->mapTo(&host, QPoint(0, 0)), card->size());
    QCOMPARE(page.right(), window.width() - 1 - 8);
    QCOMPARE(page.bottom(), window.height() - 1 - 8);
}

// The desktop keeps its own title bar: the window's full screen, entered and left through the
// window that holds the view, is what the header and the sidebar follow.
void MainWindowViewTest::theWindowsFullScreenReachesTheHeaderAndTheSidebar()
{
    auto view = makeView();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view.get());
    window.resize(1350, 850);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!view->header()->chrome().isFullScreen);
    QCOMPARE(view->sidebar()->columnWidth(), 216);
    window.setWindowState(Qt::WindowFullScreen);
    QVERIFY(view->header()->chrome().isFullScreen);
    QCOMPARE(view->sidebar()->columnWidth(), 256);
    // The column takes its width with the window, at once: only folding it is animated.
    QCOMPARE(view->sidebar()->width(), 256);
    window.setWindowState(Qt::WindowNoState);
    QVERIFY(!view->header()->chrome().isFullScreen);
    QCOMPARE(view->sidebar()->columnWidth(), 216);
    QCOMPARE(view->sidebar()->width(), 216);
    layout->removeWidget(view.get());
    view->setParent(nullptr);
}

// The window gives its header the sidebar's state at each change of the tour, the full screen or
// the stored setting: the toggle's name is told to a reader only when it changes (the sentinel
// fails one told again unchanged).
void MainWindowViewTest::theSidebarToggleIsRenamedOnlyWhenItChanges()
{
    auto view = makeView();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QWidget *toggle = view->header()->sidebarToggle();
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Hide sidebar"));
    test::AccessibilityEvents told;
    view->header()->setSidebarCollapsed(false);
    QCOMPARE(told.objects(QAccessible::NameChanged).count(toggle), 0);
    view->header()->setSidebarCollapsed(true);
    view->header()->setSidebarCollapsed(true);
    QCOMPARE(told.objects(QAccessible::NameChanged).count(toggle), 1);
    QCOMPARE(toggle->accessibleName(), QStringLiteral("Show sidebar"));
}

QTEST_MAIN(MainWindowViewTest)
#include "tst_MainWindowView.moc"
