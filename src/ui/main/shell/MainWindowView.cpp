/*
 * Builds the main window's content, a header and a sidebar around one page card, and decides which
 * page and which modal card are up. Sidebar clicks, the Help menu, requests posted on the menu bar
 * manager and calls from pages through `m_context` end either in `setSelectedPage`, which swaps
 * the page widget, or in `m_modals`. A change there comes back as `activeModalChanged` to
 * `syncCard`, which builds the card or clears the layer. The collapsed sidebar is stored in the
 * defaults and reaches the widgets through their change signal. After page, card and tour changes
 * `updateActions` hands the new navigation state to the window's commands.
 */
#include "ui/main/shell/MainWindowView.h"

#include "shell/AppUpdates.h"
#include "shell/DictationActivity.h"
#include "shell/InteractiveTourController.h"
#include "shell/MenuBarManager.h"
#include "core/AppDefaults.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/design/overlays/ToastCenter.h"
#include "ui/main/pagekit/PageUndo.h"
#include "ui/main/settings/SettingsModalView.h"
#include "ui/main/settings/SettingsSidebar.h"
#include "ui/main/settings/SettingsTabs.h"
#include "ui/main/shell/MainWindowCommands.h"
#include "ui/main/shell/SidebarView.h"
#include "ui/main/shell/WindowHeader.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

namespace qh {

namespace {
// The page card's outline: the kit's continuous corners, 24 at the top, 16 at the bottom.
QPainterPath pageCardShape(const QRectF &r)
{
    // The fill, the cut corners and the border all use this one outline, so they meet at the same
    // curve.
    return QHShapeTokens::roundedRect(r, QHCornerRadii{24, 24, 16, 16});
}

// The card the selected page stands in: the `background` fill under the page, and over it the
// window's colour outside the rounded outline (so the page's corners are cut) and the border.
class PageSheet final : public QWidget {
public:
    PageSheet()
    {
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        // The frame stays out of the layout and gets the card's whole rectangle in `resizeEvent`,
        // so it lies over the page instead of sharing the space with it.
        m_frame = new Frame(this);
    }
    // Adds a page without taking the former one out; `buildPage` removes that from the layout
    // first. A former page keeps this filter until it is deleted, and the comparison with `m_page`
    // in `eventFilter` ignores its changes.
    void setPage(QWidget *page)
    {
        layout()->addWidget(page);
        m_page = page;
        // A page may ask for a thicker border (the meetings pages around a meeting).
        page->installEventFilter(this);
        // A newly added child stacks above its older siblings, so without this the page would
        // cover the cut corners and the border.
        m_frame->raise();
        m_frame->update();
    }
    // A page that never set the property, or no page at all, gives a border of 1. A value that is
    // set but can't be read as a number gives 0, which draws no border.
    double borderWidth() const
    {
        const QVariant width = m_page ? m_page->property("qhPageSheetBorder") : QVariant();
        return width.isValid() ? width.toDouble() : 1.0;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(pageCardShape(QRectF(rect())), QHColor::background.resolve(QHDrawContext::of(this).appearance));
    }
    void resizeEvent(QResizeEvent *) override
    {
        m_frame->setGeometry(rect());
        m_frame->raise();
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A change to any dynamic property of the page repaints the frame; the width is read
        // afresh while painting, so nothing is cached here.
        if (watched == m_page && event->type() == QEvent::DynamicPropertyChange)
            m_frame->update();
        return QWidget::eventFilter(watched, event);
    }

private:
    class Frame final : public QWidget {
    public:
        // The frame covers the page completely and would take its clicks if it weren't transparent
        // to the mouse.
        explicit Frame(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QHAppearance look = QHDrawContext::of(this).appearance;
            const QRectF bounds(rect());
            QPainterPath outside;
            outside.addRect(bounds);
            // What remains is the four corner slivers between the rectangle and the rounded
            // outline. Painted over the page, they hide its square corners without a mask.
            outside = outside.subtracted(pageCardShape(bounds));
            p.fillPath(outside, QHColor::backgroundTertiary.resolve(look));
            // The cast holds because `PageSheet`'s constructor is the one place that makes a
            // `Frame`, with itself as the parent.
            const double width = static_cast<const PageSheet *>(parentWidget())->borderWidth();
            // A width of 0 is no border (a pen of width 0 would draw a hairline).
            if (width <= 0)
                return;
            p.setPen(QPen(QHColor::border.resolve(look), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
            // A pen is centred on its path, so half the width goes inwards to keep the stroke
            // inside the card. With a width of 3 on a card 100 wide, the path runs from 1.5 to
            // 98.5 and the stroke covers 0 to 3 and 97 to 100.
            const double inset = width / 2;
            p.drawPath(pageCardShape(bounds.adjusted(inset, inset, -inset, -inset)));
        }
    };
    Frame *m_frame;
    QPointer<QWidget> m_page;
};

// The view's accessible children, less the content a card covers (the bridge lists children and
// their places by these three).
class MainWindowAccessible final : public QAccessibleWidget {
public:
    explicit MainWindowAccessible(QWidget *view) : QAccessibleWidget(view, QAccessible::Client) {}

    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<QAccessibleInterface *> children = shown();
        // An index past the filtered list gives null, also when the unfiltered list is longer
        // because a card covers some children.
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Gives -1 for a covered child, in keeping with `child` and `childCount`, which read the
        // same list. The cast is needed because the list holds non-const pointers; nothing is
        // changed through it.
        return int(shown().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    // Built anew on each call, since a card coming up or going changes the answer without any
    // child being added or removed.
    QList<QAccessibleInterface *> shown() const
    {
        const auto *view = static_cast<const MainWindowView *>(widget());
        QList<QAccessibleInterface *> children;
        // The base class is named explicitly here and below: the overrides in this class call
        // `shown`, so a plain virtual call would recurse without end.
        for (int i = 0, count = QAccessibleWidget::childCount(); i < count; ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (c && !view->isCoveredByCard(c->object()))
                children.append(c);
        }
        return children;
    }
};

} // namespace

// `defaults` and `menuBar` are required and used without a check; `updater`, `tours`, `toasts` and
// `commands` may be null. The order in the body matters: `m_context` has to be filled and
// `m_commands` made before the first page is built, because the page factory receives the context
// and `updateActions` uses the commands. `m_clock` reads the member `m_services`, as the parameter
// has been moved from by then, so `m_services` must stay declared before it.
MainWindowView::MainWindowView(MainWindowServices services, MainWindowRegistry registry, QWidget *parent)
    : QWidget(parent)
    , m_services(std::move(services))
    , m_registry(std::move(registry))
    , m_clock(m_services.clock ? *m_services.clock : SystemClock::monotonic())
    , m_modals(new ModalOverlayController(std::nullopt, this))
    , m_undo(new QUndoStack(this))
{
    Q_ASSERT(m_services.defaults && m_services.menuBar);
    setObjectName(QStringLiteral("mainWindowView"));
    registerControlAccessible("qh::MainWindowView",
                              [](QObject *o) -> QAccessibleInterface * { return new MainWindowAccessible(static_cast<QWidget *>(o)); });
    // The window carries the design's minimum, bounded by its screen: a minimum here too would
    // cut the content off at the window's edge on a screen smaller than the design.

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new WindowHeader(*m_services.defaults);
    m_header->onToggleSidebar = [this] { toggleSidebar(); };
    column->addWidget(m_header);
    auto *row = new QHBoxLayout;
    // The sidebar runs down to the window's bottom edge; only the page card stands 8 in from
    // the right and bottom edges.
    row->setContentsMargins(0, 0, 8, 0);
    row->setSpacing(0);
    m_sidebar = new SidebarView(m_services.attention, nullptr, m_clock);
    m_sidebar->onSelectPage = [this](SidebarPage page) { setSelectedPage(page); };
    m_sidebar->onHelpAction = [this](HelpMenuAction action) { performHelpAction(action); };
    // The guarded pointer lets the menu answer false once the updater has been destroyed.
    m_sidebar->canCheckForUpdates = [updater = QPointer<AppUpdates>(m_services.updater)] {
        return updater && updater->canCheckForUpdates();
    };
    m_sidebar->onBadgeSeen = [this](const QString &id) { markBadgeSeen(id); };
    m_sidebar->onSettingsTapped = [this] { openGeneralSettings(); };
    row->addWidget(m_sidebar);
    m_pageCard = new PageSheet;
    m_pageCard->setObjectName(QStringLiteral("pageCard"));
    auto *cardColumn = new QVBoxLayout;
    cardColumn->setContentsMargins(0, 0, 0, 8);
    cardColumn->addWidget(m_pageCard);
    row->addLayout(cardColumn, 1);
    column->addLayout(row, 1);

    m_layer = new ModalLayer(this, m_clock);
    // A dismissal from the layer goes through `closeModal`, which reports an announcement as
    // closed. `dismissCard` below goes through `dismissModal`, which doesn't.
    m_layer->onDismiss = [this] { closeModal(); };
    m_overlays = new QHOverlayHost(this, m_clock);
    if (m_services.toasts && m_services.showsToasts)
        m_toastHost = new ToastHost(m_services.toasts, this, m_clock);

    m_context.defaults = m_services.defaults;
    m_context.menuBar = m_services.menuBar;
    m_context.toasts = m_services.toasts;
    m_context.undoStack = m_undo;
    m_context.dialogs = m_overlays->dialogs();
    m_context.popovers = m_overlays->popovers();
    m_context.clock = &m_clock;
    m_context.window = this;
    m_context.presentCard = [this](const AppModal &modal) { return m_modals->present(modal); };
    m_context.dismissCard = [this] { dismissModal(); };
    // Sets the active modal directly, so it takes the place of a card that is already up, while
    // `presentCard` asks the controller and passes its answer back.
    m_context.replaceCard = [this](const AppModal &modal) { showModal(modal); };
    m_context.showPageCard = [this](PageCard card) { presentPageCard(std::move(card)); };
    m_context.requestSettings = [this](SettingsTab tab, std::optional<SettingsAnchor> anchor) {
        // The anchor is stored before the tab because posting the tab sets off
        // `handleSettingsRequest`, which may bring the settings up at once. A request without an
        // anchor overwrites an earlier one.
        m_services.menuBar->setSettingsFocus(anchor);
        m_services.menuBar->setPendingSettingsRequest(tab);
    };
    // Goes straight to the page: unlike `handlePageRequest`, it neither closes a card nor ends a
    // tour.
    m_context.requestPage = [this](SidebarPage page) { setSelectedPage(page); };

    // The window's View and Help menus; made here, their keys are the view's own.
    m_commands = m_services.commands ? m_services.commands
                                     : new MainWindowCommands({.defaults = m_services.defaults,
                                                               .menuBar = m_services.menuBar,
                                                               .toasts = m_services.toasts,
                                                               .openUrl = m_services.openUrl},
                                                              true, this, this);
    // Ctrl+Z: the window's undo stack, or the toast's own Undo while one offers it.
    m_undoAction = (new WindowUndoAction(this, m_undo, m_services.toasts))->action();

    // Slots connected directly run in the order of connection, so the card is built or cleared
    // here before the announcement handler below looks at the same change.
    connect(m_modals, &ModalOverlayController::activeModalChanged, this, &MainWindowView::syncCard);
    connect(m_services.menuBar, &MenuBarManager::pendingSettingsRequestChanged, this, &MainWindowView::handleSettingsRequest);
    connect(m_services.menuBar, &MenuBarManager::pendingPageRequestChanged, this, &MainWindowView::handlePageRequest);
    connect(m_services.menuBar, &MenuBarManager::pendingHelpRequestChanged, this, &MainWindowView::handleHelpRequest);
    // `toggleSidebar` just writes the key; the widgets follow from here, so a write from elsewhere
    // has the same effect.
    connect(m_services.defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == sidebarCollapsedKey)
            updateSidebar();
    });
    // A due announcement waits while a card is up or a tour runs, and is offered again when the
    // card goes, the tour ends or the application comes back to the front: a turn later, so a
    // card that takes the closed one's place comes first.
    const auto offerAnnouncement = [this] {
        // Until the first show nothing is offered; the launch step in `showEvent` makes the first
        // check itself.
        if (m_launched)
            QTimer::singleShot(0, this, &MainWindowView::runAnnouncementCheck);
    };
    connect(m_modals, &ModalOverlayController::activeModalChanged, this, [this, offerAnnouncement] {
        if (!m_modals->activeModal())
            offerAnnouncement();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [offerAnnouncement](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            offerAnnouncement();
    });
    if (m_services.tours)
        connect(m_services.tours, &InteractiveTourController::sessionChanged, this, [this, offerAnnouncement] {
            // Both depend on the session: a tour forces the sidebar open, and `isTourActive` is
            // part of the navigation state.
            updateSidebar();
            updateActions();
            if (!m_services.tours->session())
                offerAnnouncement();
        });
    if (m_services.toasts)
        connect(m_services.toasts, &ToastCenter::currentChanged, this, &MainWindowView::updateActions);

    // Called directly rather than through `setSelectedPage`, so the initial page comes up without
    // a `pageChanged` signal.
    buildPage();
    updateSidebar();
    updateActions();
    // Requests posted before the window existed are honoured.
    handlePendingRequests();
}

// Cards hold callbacks into this view. Clearing the layer in the body lets them go while the
// members still exist; child widgets are otherwise deleted by the base class, after the members
// are gone.
MainWindowView::~MainWindowView()
{
    // Cards and pages go before the services they were built with.
    m_layer->clear();
    // Menus that outlive the view no longer show its page, card or tour.
    if (m_commands && m_commands->parent() != this)
        m_commands->setNavigation(std::nullopt);
}

QMenuBar *MainWindowView::menuBar() const
{
    return m_commands->menuBar();
}

// Each handler returns at once when nothing is pending. The order shows when several are: a page
// or help request closes the settings card that a settings request has just put up.
void MainWindowView::handlePendingRequests()
{
    handleSettingsRequest();
    handlePageRequest();
    handleHelpRequest();
}

QWidget *MainWindowView::card() const
{
    return m_layer->card();
}

// Null unless the built-in settings view is up; a settings card that comes from the registry isn't
// tracked here.
SettingsModalView *MainWindowView::settingsModal() const
{
    return m_settingsModal;
}

QAction *MainWindowView::pageAction(SidebarPage page) const
{
    return m_commands->pageAction(page);
}

// Looks at the running session; a start that is still pending doesn't count.
bool MainWindowView::isTourActive() const
{
    return m_services.tours && m_services.tours->session().has_value();
}

// The stored choice, not what is on screen: `updateSidebar` overrides it while a tour runs.
bool MainWindowView::isSidebarCollapsed() const
{
    return m_services.defaults->boolValue(sidebarCollapsedKey);
}

MainWindowNavigation MainWindowView::navigation() const
{
    return {m_page, m_modals->isPresenting(), isTourActive()};
}

void MainWindowView::setSelectedPage(SidebarPage page)
{
    // Stands before the early return, so choosing the page already shown counts too. The check
    // keeps the key from being written again on later visits.
    if (page == SidebarPage::Meetings && !m_services.defaults->boolValue(meetingsEngagedKey))
        m_services.defaults->setValue(meetingsEngagedKey, true);
    // Without a page widget the build goes ahead even for the same page.
    if (page == m_page && m_pageWidget)
        return;
    // `buildPage` reads `m_page`, so this comes first. The signal goes out last, when the new
    // page, the sidebar and the actions agree.
    m_page = page;
    m_sidebar->setSelectedPage(page);
    buildPage();
    updateActions();
    Q_EMIT pageChanged(page);
}

void MainWindowView::buildPage()
{
    // The page leaving stays where it is, out of the layout, until the new one took its place.
    const QPointer<QWidget> leaving = m_pageWidget;
    // Removing a widget from a layout neither hides it nor changes its parent, so the old page
    // stays visible inside the card.
    if (leaving)
        m_pageCard->layout()->removeWidget(leaving);
    const MainWindowPageFactory factory = m_registry.page(m_page);
    QWidget *page = factory ? factory(m_context) : nullptr;
    if (!page)
        page = new QWidget; // no area gave this page: the card stays empty
    m_pageWidget = page;
    static_cast<PageSheet *>(m_pageCard)->setPage(page);
    // The new page shows and takes the focus the leaving one holds before that one hides: a
    // keyboard or screen-reader user lands on the new page, not wherever a hidden focus goes.
    if (leaving && m_pageCard->isVisible()) {
        // Adding the page to the layout doesn't show it at once, and a hidden widget can't take
        // the focus.
        page->show();
        handFocusToPage(m_pageCard, page);
    }
    if (leaving) {
        leaving->hide();
        // The page change may have been asked for by the leaving page itself through
        // `requestPage`; deleting it here would destroy an object whose code is still running.
        leaving->deleteLater();
    }
}

void MainWindowView::updateSidebar()
{
    // A running tour shows the sidebar expanded, whatever is stored.
    const bool collapsed = isSidebarCollapsed() && !isTourActive();
    m_sidebar->setCollapsed(collapsed);
    m_sidebar->setFullScreen(m_chrome.isFullScreen);
    m_sidebar->setNewBadges(currentNewBadges());
    // The header gets the stored choice. During a tour with the sidebar stored as collapsed, the
    // sidebar is told false and the header true.
    m_header->setSidebarCollapsed(isSidebarCollapsed());
}

void MainWindowView::updateActions()
{
    const MainWindowNavigation nav = navigation();
    // Passed on even when nothing in it changed, as after a toast change. The signal below goes
    // out just for a new value, and on the first call, when there is no last one.
    m_commands->setNavigation(nav);
    if (!m_lastNavigation || *m_lastNavigation != nav) {
        m_lastNavigation = nav;
        Q_EMIT navigationChanged();
    }
}

void MainWindowView::toggleSidebar()
{
    // `updateSidebar` ignores the stored value during a tour, so a toggle then would change
    // nothing on screen until the tour ended.
    if (isTourActive())
        return;
    m_services.defaults->setValue(sidebarCollapsedKey, !isSidebarCollapsed());
}

QSet<QString> MainWindowView::currentNewBadges() const
{
    // The id "help" is looked up as "badge.help". Without a `hasSeenBadge` service the answer
    // comes from a set that lasts as long as this view.
    const auto seen = [this](const QString &id) {
        const QString key = QStringLiteral("badge.") + id;
        return m_services.hasSeenBadge ? m_services.hasSeenBadge(key) : m_seenThisRun.contains(key);
    };
    // Without the service the setup counts as not ready, so the badge stays until it has been
    // seen.
    const bool meetingsReady = m_services.meetingsSetupReady && m_services.meetingsSetupReady();
    QSet<QString> badges;
    if (!seen(QStringLiteral("help")))
        badges.insert(QStringLiteral("help"));
    if (!meetingsReady && !seen(QStringLiteral("meetings")))
        badges.insert(QStringLiteral("meetings"));
    if (!seen(QStringLiteral("scratchpad")))
        badges.insert(QStringLiteral("scratchpad"));
    return badges;
}

void MainWindowView::refreshNewBadges()
{
    m_sidebar->setNewBadges(currentNewBadges());
}

void MainWindowView::markBadgeSeen(const QString &id)
{
    const QString key = QStringLiteral("badge.") + id;
    // `recordBadgeSeen` and `hasSeenBadge` have to be supplied together: with the first alone, the
    // key would never reach the set that `currentNewBadges` then reads, and the badge would stay.
    if (m_services.recordBadgeSeen)
        m_services.recordBadgeSeen(key);
    else
        m_seenThisRun.insert(key);
    m_sidebar->setNewBadges(currentNewBadges());
}

// --- Cards ---

void MainWindowView::runAnnouncementCheck()
{
    // The checks come before the pick, so `pickAnnouncement` isn't asked while its result couldn't
    // be shown.
    if (!m_services.pickAnnouncement || isTourActive() || m_modals->isPresenting())
        return;
    const std::optional<AppModal> announcement = m_services.pickAnnouncement();
    // `announcementShown` is told after the controller accepted the card, so a refused one isn't
    // recorded as shown.
    if (announcement && m_modals->present(*announcement) && m_services.announcementShown)
        m_services.announcementShown(*announcement);
}

void MainWindowView::closeModal()
{
    // A copy, taken because the active modal is cleared below; the service is told while the card
    // is still the active one.
    const std::optional<AppModal> active = m_modals->activeModal();
    if (active && active->kind == AppModal::Kind::announcement && m_services.announcementClosed)
        m_services.announcementClosed(*active);
    m_modals->setActiveModal(std::nullopt);
}

void MainWindowView::dismissModal()
{
    m_modals->setActiveModal(std::nullopt);
}

void MainWindowView::showModal(const AppModal &modal)
{
    m_modals->setActiveModal(modal);
}

// Refuses an unknown kind and a card that comes while another is up. In both cases `onClosed`
// isn't called, since the card was never held.
bool MainWindowView::presentPageCard(PageCard card)
{
    const std::optional<AppModal::Kind> kind = appModalKindFromRaw(card.modal);
    if (!kind || m_modals->isPresenting())
        return false;
    const AppModal modal = AppModal::of(*kind, card.payload);
    // Held before `present`, because presenting leads through `syncCard` to `buildCard`, which
    // looks for the card here. The modal is made first, as the card's payload is moved away in
    // this line.
    m_pageCardShown = HeldPageCard{modal, std::move(card)};
    return m_modals->present(modal);
}

void MainWindowView::openGeneralSettings()
{
    openSettings(SettingsTab::General);
}

void MainWindowView::openSettings(SettingsTab tab)
{
    // Set before presenting, since `buildCard` opens the settings on this tab.
    m_settingsTab = tab;
    m_modals->present(AppModal::of(AppModal::Kind::settings));
}

bool MainWindowView::isCoveredByCard(const QObject *child) const
{
    // Just these three lie under a card; other children, such as the modal layer, stay reachable.
    // A null child counts as not covered.
    return m_modals->isPresenting() && child && (child == m_header || child == m_sidebar || child == m_pageCard);
}

void MainWindowView::syncCard()
{
    const std::optional<AppModal> &active = m_modals->activeModal();
    // The settings going (closed, or another card in their place) end their deep link's reveal.
    if (m_settingsModal && !(active && active->kind == AppModal::Kind::settings))
        m_settingsModal->leave();
    // A page's card that gave its place up, however it closed, is told once.
    std::function<void()> pageCardClosed;
    if (m_pageCardShown && active != m_pageCardShown->modal) {
        // The callback is moved out and the holder emptied before it is called, so a nested change
        // of card can't tell the page a second time.
        pageCardClosed = std::move(m_pageCardShown->card.onClosed);
        m_pageCardShown.reset();
    }
    // Runs on leaving the method, the early return included, once the layer and the actions have
    // settled. A callback that puts up another card therefore doesn't start a new sync in the
    // middle of this one.
    const auto notify = qScopeGuard([&pageCardClosed] {
        if (pageCardClosed)
            pageCardClosed();
    });
    if (!active) {
        m_layer->setCard(nullptr);
        m_settingsModal = nullptr;
    } else if (QWidget *card = buildCard(*active)) {
        m_layer->setCard(card);
    } else {
        // No area gives this card: nothing comes up.
        m_layer->setCard(nullptr);
        m_settingsModal = nullptr;
        // Clearing the modal brings this method round again through `activeModalChanged`, and that
        // run updates the actions, hence the return.
        m_modals->setActiveModal(std::nullopt);
        return;
    }
    updateActions();
}

QWidget *MainWindowView::buildCard(const AppModal &modal)
{
    // Cleared first, so that a card of another kind leaves no pointer to the former settings view.
    m_settingsModal = nullptr;
    // A settings card in the registry takes precedence over the built-in view.
    if (modal.kind == AppModal::Kind::settings && !m_registry.hasCard(AppModal::Kind::settings)) {
        SettingsModalView::Inputs inputs;
        inputs.menuBar = m_services.menuBar;
        inputs.attention = m_services.attention;
        inputs.dictation = m_services.dictation;
        inputs.clock = &m_clock;
        inputs.refreshPermissions = m_services.refreshPermissions;
        inputs.updater = m_services.updater;
        inputs.onDismiss = [this] { dismissModal(); };
        inputs.onStartMeetingsTour = [this] {
            dismissModal();
            startTour(TourKind::Meetings);
        };
        inputs.panes = [this](SettingsTab tab) -> QWidget * {
            return m_services.settingsPane ? m_services.settingsPane(tab, m_context) : nullptr;
        };
        auto *view = new SettingsModalView(m_settingsTab, std::move(inputs));
        // Keeps the tab the user moved to, so settings brought up without naming a tab, as through
        // `presentCard`, open there.
        connect(view, &SettingsModalView::tabChanged, this, [this](SettingsTab tab) { m_settingsTab = tab; });
        m_settingsModal = view;
        return view;
    }
    // A page card without a `build` function falls through to the registry's factory for its kind.
    if (m_pageCardShown && m_pageCardShown->modal == modal && m_pageCardShown->card.build) {
        // Its own close, cancel and save end it, unless another card has taken its place.
        return m_pageCardShown->card.build(m_layer, [this, modal] {
            if (m_modals->activeModal() == modal)
                dismissModal();
        });
    }
    // Null when no factory is registered or the factory declines; `syncCard` then takes the modal
    // down again.
    const MainWindowCardFactory factory = m_registry.card(modal.kind);
    return factory ? factory(modal, m_context) : nullptr;
}

// --- Requests ---

void MainWindowView::endTourForRequest()
{
    if (isTourActive())
        m_services.tours->end(InteractiveTourController::EndReason::Interrupted);
}

void MainWindowView::handleSettingsRequest()
{
    const std::optional<SettingsTab> tab = m_services.menuBar->pendingSettingsRequest();
    if (!tab)
        return;
    // Emptied before acting on it: the change signal calls this handler again, and the second call
    // finds nothing and returns. `tab` is a copy and keeps its value.
    m_services.menuBar->setPendingSettingsRequest(std::nullopt);
    endTourForRequest();
    m_settingsTab = *tab;
    const std::optional<AppModal> &active = m_modals->activeModal();
    // Settings already up change tab in place instead of being rebuilt.
    if (active && active->kind == AppModal::Kind::settings) {
        if (m_settingsModal)
            m_settingsModal->setSelectedTab(*tab);
        return;
    }
    // Goes through `closeModal`, so an announcement that has to make way is still reported as
    // closed.
    if (active)
        closeModal();
    m_modals->present(AppModal::of(AppModal::Kind::settings));
}

void MainWindowView::handlePageRequest()
{
    const std::optional<SidebarPage> page = m_services.menuBar->pendingPageRequest();
    if (!page)
        return;
    m_services.menuBar->setPendingPageRequest(std::nullopt);
    endTourForRequest();
    // The card goes even when the requested page is the current one, in which case
    // `setSelectedPage` changes nothing more.
    if (m_modals->isPresenting())
        closeModal();
    setSelectedPage(*page);
}

void MainWindowView::handleHelpRequest()
{
    const std::optional<HelpMenuAction> action = m_services.menuBar->pendingHelpRequest();
    if (!action)
        return;
    m_services.menuBar->setPendingHelpRequest(std::nullopt);
    endTourForRequest();
    // Room is made before the action runs, as several actions present a card of their own. The
    // sidebar calls `performHelpAction` directly and skips this step.
    if (m_modals->isPresenting())
        closeModal();
    performHelpAction(*action);
}

void MainWindowView::performHelpAction(HelpMenuAction action)
{
    using K = AppModal::Kind;
    // There is no default case, so a compiler that checks enum switches can point out a new action
    // that isn't handled.
    switch (action) {
    case HelpMenuAction::WhatsNew:
        m_modals->present(AppModal::of(K::whatsNewLibrary));
        break;
    case HelpMenuAction::CheckForUpdates:
        if (m_services.checkForUpdates)
            m_services.checkForUpdates();
        break;
    case HelpMenuAction::Shortcuts:
        m_modals->present(AppModal::of(K::shortcuts));
        break;
    case HelpMenuAction::VoiceCommands:
        m_modals->present(AppModal::of(K::voiceCommands));
        break;
    case HelpMenuAction::MicrophoneAndLanguages:
        m_settingsTab = SettingsTab::General;
        m_modals->present(AppModal::of(K::settings));
        break;
    case HelpMenuAction::AppTour:
        startTour(TourKind::App);
        break;
    case HelpMenuAction::MeetingsTour:
        startTour(TourKind::Meetings);
        break;
    case HelpMenuAction::ReleaseNotes:
    case HelpMenuAction::ContactSupport:
    case HelpMenuAction::Website:
        m_commands->openLink(action);
        break;
    }
}

void MainWindowView::startTour(TourKind kind)
{
    // Leaves the start pending with the controller instead of running the tour here; without a
    // tour service nothing happens.
    if (m_services.tours)
        m_services.tours->setPendingStart(kind);
}

void MainWindowView::openUrl(const QUrl &url)
{
    m_commands->openUrl(url);
}

// --- Window ---

void MainWindowView::updateChrome()
{
    const bool fullScreen = window()->windowState().testFlag(Qt::WindowFullScreen);
    const WindowChrome chrome = WindowChrome::desktopTitleBar(fullScreen);
    // Show and state events arrive more often than the full-screen state changes, so an equal
    // value stops here. A real change, from {0, 22, false} to {0, 22, true} for instance, reaches
    // the header and, through `updateSidebar`, the sidebar.
    if (chrome == m_chrome)
        return;
    m_chrome = chrome;
    m_header->setChrome(chrome);
    updateSidebar();
}

void MainWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Later shows, such as after hiding the window, skip the launch step. The flag is set before
    // the timer, so a second show within the same turn can't queue it twice.
    if (!m_launched) {
        m_launched = true;
        // After the pending requests, one turn later: the launch tour when it is due.
        QTimer::singleShot(0, this, [this] {
            if (m_services.tours)
                m_services.tours->requestAppTourAtLaunchIfNeeded();
            // A tour asked for at launch comes first; the announcement waits until it ends.
            if (!m_services.tours || !m_services.tours->pendingStart())
                runAnnouncementCheck();
        });
    }
    // Window state events go to the top-level widget, so a view inside another window has to watch
    // that one. The watch moves along if the view is later shown in a different window; when the
    // view is its own window, `changeEvent` covers it.
    if (window() != this && m_watchedWindow != window()) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = window();
        m_watchedWindow->installEventFilter(this);
    }
    updateChrome();
}

void MainWindowView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        updateChrome();
}

bool MainWindowView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watchedWindow && event->type() == QEvent::WindowStateChange)
        updateChrome();
    return QWidget::eventFilter(watched, event);
}

void MainWindowView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The same colour that `Frame` paints outside the card's corners. The two have to change
    // together, or the corners would stand out from the window.
    p.fillRect(rect(), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_MainWindowView.cpp"
