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
#include "ui/main/shell/SidebarView.h"
#include "ui/main/shell/WindowHeader.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QDesktopServices>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>
#include <QWindow>

namespace qh {

namespace {
// The page card's outline: the kit's continuous corners, 24 at the top, 16 at the bottom.
QPainterPath pageCardShape(const QRectF &r)
{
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
        m_frame = new Frame(this);
    }
    void setPage(QWidget *page)
    {
        layout()->addWidget(page);
        m_page = page;
        // A page may ask for a thicker border (the meetings pages around a meeting).
        page->installEventFilter(this);
        m_frame->raise();
        m_frame->update();
    }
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
        if (watched == m_page && event->type() == QEvent::DynamicPropertyChange)
            m_frame->update();
        return QWidget::eventFilter(watched, event);
    }

private:
    class Frame final : public QWidget {
    public:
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
            outside = outside.subtracted(pageCardShape(bounds));
            p.fillPath(outside, QHColor::backgroundTertiary.resolve(look));
            const double width = static_cast<const PageSheet *>(parentWidget())->borderWidth();
            // A width of 0 is no border (a pen of width 0 would draw a hairline).
            if (width <= 0)
                return;
            p.setPen(QPen(QHColor::border.resolve(look), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            p.setBrush(Qt::NoBrush);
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
        return index >= 0 && index < children.size() ? children.at(index) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        return int(shown().indexOf(const_cast<QAccessibleInterface *>(child)));
    }

private:
    QList<QAccessibleInterface *> shown() const
    {
        const auto *view = static_cast<const MainWindowView *>(widget());
        QList<QAccessibleInterface *> children;
        for (int i = 0, count = QAccessibleWidget::childCount(); i < count; ++i) {
            QAccessibleInterface *c = QAccessibleWidget::child(i);
            if (c && !view->isCoveredByCard(c->object()))
                children.append(c);
        }
        return children;
    }
};

// The desktop's menu bar, less one habit: under a style that takes the keyboard to the menu bar
// when Alt is pressed and released alone, that press would be a held Alt dictation key, and the
// focus would leave the field the words are going to. The menus' mnemonics (Alt+V, Alt+H) stay.
class WindowMenuBar final : public QMenuBar {
public:
    WindowMenuBar()
    {
        // Flat, in the colour of the window's header beside it, in either look: a style's own
        // bar (Fusion's gradient) would draw a band of another colour across the window's top.
        setStyleSheet(QStringLiteral("QMenuBar { background: transparent; }"));
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ShortcutOverride) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Alt || key == Qt::Key_Meta)
                return false;
        }
        return QMenuBar::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        const QHAppearance look = QHDrawContext::of(this).appearance;
        // The titles in the look's text colour (a palette set once per look: the change repaints
        // the bar once more, then matches).
        const QColor text = QHColor::foreground.resolve(look);
        if (palette().color(QPalette::ButtonText) != text) {
            QPalette colours = palette();
            for (const QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
                colours.setColor(role, text);
            setPalette(colours);
        }
        {
            QPainter p(this);
            p.fillRect(rect(), QHColor::backgroundTertiary.resolve(look));
        }
        QMenuBar::paintEvent(event);
    }
};

} // namespace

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
    row->setContentsMargins(0, 0, 8, 8);
    row->setSpacing(0);
    m_sidebar = new SidebarView(m_services.attention, nullptr, m_clock);
    m_sidebar->onSelectPage = [this](SidebarPage page) { setSelectedPage(page); };
    m_sidebar->onHelpAction = [this](HelpMenuAction action) { performHelpAction(action); };
    m_sidebar->canCheckForUpdates = [updater = QPointer<AppUpdates>(m_services.updater)] {
        return updater && updater->canCheckForUpdates();
    };
    m_sidebar->onBadgeSeen = [this](const QString &id) { markBadgeSeen(id); };
    m_sidebar->onSettingsTapped = [this] { openGeneralSettings(); };
    row->addWidget(m_sidebar);
    m_pageCard = new PageSheet;
    m_pageCard->setObjectName(QStringLiteral("pageCard"));
    row->addWidget(m_pageCard, 1);
    column->addLayout(row, 1);

    m_layer = new ModalLayer(this, m_clock);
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
    m_context.replaceCard = [this](const AppModal &modal) { showModal(modal); };
    m_context.showPageCard = [this](PageCard card) { presentPageCard(std::move(card)); };
    m_context.requestSettings = [this](SettingsTab tab, std::optional<SettingsAnchor> anchor) {
        m_services.menuBar->setSettingsFocus(anchor);
        m_services.menuBar->setPendingSettingsRequest(tab);
    };
    m_context.requestPage = [this](SidebarPage page) { setSelectedPage(page); };

    // The window's actions, which the menu bar shows.
    int digit = 1;
    for (SidebarPage page : allSidebarPages()) {
        auto *action = new QAction(sidebarPageTitle(page), this);
        action->setCheckable(true);
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + digit++)));
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, [this, page, action] {
            action->setChecked(m_page == page);
            m_services.menuBar->setPendingPageRequest(page);
        });
        addAction(action);
        m_pageActions.append({page, action});
    }
    m_shortcutsAction = new QAction(tr("Keyboard Shortcuts"), this);
    m_shortcutsAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Slash));
    m_shortcutsAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_shortcutsAction, &QAction::triggered, this,
            [this] { m_services.menuBar->setPendingHelpRequest(HelpMenuAction::Shortcuts); });
    addAction(m_shortcutsAction);
    m_sidebarAction = new QAction(this);
    m_sidebarAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    m_sidebarAction->setShortcutContext(Qt::WindowShortcut);
    connect(m_sidebarAction, &QAction::triggered, this, [this] { toggleSidebar(); });
    addAction(m_sidebarAction);
    // The Help menu's other requests go the way the shortcuts' do; its links open at once.
    const auto helpRequest = [this](const QString &title, HelpMenuAction which) {
        auto *action = new QAction(title, this);
        connect(action, &QAction::triggered, this, [this, which] { m_services.menuBar->setPendingHelpRequest(which); });
        m_helpRequestActions.append(action);
        return action;
    };
    const auto helpLink = [this](const QString &title, HelpMenuAction which) {
        auto *action = new QAction(title, this);
        connect(action, &QAction::triggered, this, [this, which] { performHelpAction(which); });
        return action;
    };
    m_menuBar = new WindowMenuBar;
    QMenu *viewMenu = m_menuBar->addMenu(tr("&View"));
    viewMenu->addAction(m_sidebarAction);
    for (const auto &[page, action] : m_pageActions)
        viewMenu->addAction(action);
    viewMenu->addSeparator();
    QMenu *helpMenu = m_menuBar->addMenu(tr("&Help"));
    helpMenu->addAction(helpRequest(tr("What’s New"), HelpMenuAction::WhatsNew));
    helpMenu->addSeparator();
    helpMenu->addAction(m_shortcutsAction);
    helpMenu->addAction(helpRequest(tr("Voice Commands"), HelpMenuAction::VoiceCommands));
    helpMenu->addSeparator();
    helpMenu->addAction(helpRequest(tr("Tour of Quillhaven"), HelpMenuAction::AppTour));
    helpMenu->addAction(helpRequest(tr("Tour of Meetings"), HelpMenuAction::MeetingsTour));
    helpMenu->addSeparator();
    helpMenu->addAction(helpLink(tr("Release Notes"), HelpMenuAction::ReleaseNotes));
    helpMenu->addAction(helpLink(tr("Contact Support"), HelpMenuAction::ContactSupport));
    helpMenu->addAction(helpLink(tr("Quillhaven Website"), HelpMenuAction::Website));
    // Ctrl+Z: the window's undo stack, or the toast's own Undo while one offers it.
    m_undoAction = (new WindowUndoAction(this, m_undo, m_services.toasts))->action();

    connect(m_modals, &ModalOverlayController::activeModalChanged, this, &MainWindowView::syncCard);
    connect(m_services.menuBar, &MenuBarManager::pendingSettingsRequestChanged, this, &MainWindowView::handleSettingsRequest);
    connect(m_services.menuBar, &MenuBarManager::pendingPageRequestChanged, this, &MainWindowView::handlePageRequest);
    connect(m_services.menuBar, &MenuBarManager::pendingHelpRequestChanged, this, &MainWindowView::handleHelpRequest);
    connect(m_services.defaults, &AppDefaults::changed, this, [this](const QString &key) {
        if (key == sidebarCollapsedKey)
            updateSidebar();
    });
    // A due announcement waits while a card is up or a tour runs, and is offered again when the
    // card goes, the tour ends or the application comes back to the front: a turn later, so a
    // card that takes the closed one's place comes first.
    const auto offerAnnouncement = [this] {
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
            updateSidebar();
            updateActions();
            if (!m_services.tours->session())
                offerAnnouncement();
        });
    if (m_services.toasts)
        connect(m_services.toasts, &ToastCenter::currentChanged, this, &MainWindowView::updateActions);

    buildPage();
    updateSidebar();
    updateActions();
    // Requests posted before the window existed are honoured.
    handlePendingRequests();
}

MainWindowView::~MainWindowView()
{
    // Cards and pages go before the services they were built with.
    m_layer->clear();
    // The menu bar is the view's wherever its window placed it.
    delete m_menuBar.data();
}

QMenuBar *MainWindowView::menuBar() const
{
    return m_menuBar;
}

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

SettingsModalView *MainWindowView::settingsModal() const
{
    return m_settingsModal;
}

QAction *MainWindowView::pageAction(SidebarPage page) const
{
    for (const auto &[p, action] : m_pageActions) {
        if (p == page)
            return action;
    }
    return nullptr;
}

bool MainWindowView::isTourActive() const
{
    return m_services.tours && m_services.tours->session().has_value();
}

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
    if (page == SidebarPage::Meetings && !m_services.defaults->boolValue(meetingsEngagedKey))
        m_services.defaults->setValue(meetingsEngagedKey, true);
    if (page == m_page && m_pageWidget)
        return;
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
        page->show();
        handFocusToPage(m_pageCard, page);
    }
    if (leaving) {
        leaving->hide();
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
    m_header->setSidebarCollapsed(isSidebarCollapsed());
    if (m_sidebarAction)
        m_sidebarAction->setText(isSidebarCollapsed() ? tr("Show Sidebar") : tr("Hide Sidebar"));
}

void MainWindowView::updateActions()
{
    const MainWindowNavigation nav = navigation();
    const bool navigable = canNavigate(true, nav);
    for (const auto &[page, action] : m_pageActions) {
        action->setEnabled(navigable);
        action->setChecked(page == nav.page);
    }
    if (m_shortcutsAction)
        m_shortcutsAction->setEnabled(navigable);
    for (QAction *action : std::as_const(m_helpRequestActions))
        action->setEnabled(navigable);
    if (m_sidebarAction)
        m_sidebarAction->setEnabled(!nav.isTourActive);
    if (!m_lastNavigation || *m_lastNavigation != nav) {
        m_lastNavigation = nav;
        Q_EMIT navigationChanged();
    }
}

void MainWindowView::toggleSidebar()
{
    if (isTourActive())
        return;
    m_services.defaults->setValue(sidebarCollapsedKey, !isSidebarCollapsed());
}

QSet<QString> MainWindowView::currentNewBadges() const
{
    const auto seen = [this](const QString &id) {
        const QString key = QStringLiteral("badge.") + id;
        return m_services.hasSeenBadge ? m_services.hasSeenBadge(key) : m_seenThisRun.contains(key);
    };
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
    if (m_services.recordBadgeSeen)
        m_services.recordBadgeSeen(key);
    else
        m_seenThisRun.insert(key);
    m_sidebar->setNewBadges(currentNewBadges());
}

// --- Cards ---

void MainWindowView::runAnnouncementCheck()
{
    if (!m_services.pickAnnouncement || isTourActive() || m_modals->isPresenting())
        return;
    const std::optional<AppModal> announcement = m_services.pickAnnouncement();
    if (announcement && m_modals->present(*announcement) && m_services.announcementShown)
        m_services.announcementShown(*announcement);
}

void MainWindowView::closeModal()
{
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

bool MainWindowView::presentPageCard(PageCard card)
{
    const std::optional<AppModal::Kind> kind = appModalKindFromRaw(card.modal);
    if (!kind || m_modals->isPresenting())
        return false;
    const AppModal modal = AppModal::of(*kind, card.payload);
    m_pageCardShown = HeldPageCard{modal, std::move(card)};
    return m_modals->present(modal);
}

void MainWindowView::openGeneralSettings()
{
    openSettings(SettingsTab::General);
}

void MainWindowView::openSettings(SettingsTab tab)
{
    m_settingsTab = tab;
    m_modals->present(AppModal::of(AppModal::Kind::settings));
}

bool MainWindowView::isCoveredByCard(const QObject *child) const
{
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
        pageCardClosed = std::move(m_pageCardShown->card.onClosed);
        m_pageCardShown.reset();
    }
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
        m_modals->setActiveModal(std::nullopt);
        return;
    }
    updateActions();
}

QWidget *MainWindowView::buildCard(const AppModal &modal)
{
    m_settingsModal = nullptr;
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
        connect(view, &SettingsModalView::tabChanged, this, [this](SettingsTab tab) { m_settingsTab = tab; });
        m_settingsModal = view;
        return view;
    }
    if (m_pageCardShown && m_pageCardShown->modal == modal && m_pageCardShown->card.build) {
        // Its own close, cancel and save end it, unless another card has taken its place.
        return m_pageCardShown->card.build(m_layer, [this, modal] {
            if (m_modals->activeModal() == modal)
                dismissModal();
        });
    }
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
    m_services.menuBar->setPendingSettingsRequest(std::nullopt);
    endTourForRequest();
    m_settingsTab = *tab;
    const std::optional<AppModal> &active = m_modals->activeModal();
    if (active && active->kind == AppModal::Kind::settings) {
        if (m_settingsModal)
            m_settingsModal->setSelectedTab(*tab);
        return;
    }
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
    if (m_modals->isPresenting())
        closeModal();
    performHelpAction(*action);
}

void MainWindowView::performHelpAction(HelpMenuAction action)
{
    using K = AppModal::Kind;
    switch (action) {
    case HelpMenuAction::WhatsNew:
        m_modals->present(AppModal::of(K::whatsNewLibrary));
        break;
    case HelpMenuAction::ReleaseNotes:
        // The application ships English only, so its first localisation is "en".
        openUrl(HelpLinks::releaseNotesURL(applicationShortVersion(), HelpLinks::preferredLanguageCode({})));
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
    case HelpMenuAction::ContactSupport:
        openUrl(HelpLinks::supportMailURL(applicationShortVersion(), applicationBuildVersion(), QSysInfo::prettyProductName()));
        break;
    case HelpMenuAction::Website:
        openUrl(HelpLinks::websiteURL());
        break;
    }
}

void MainWindowView::startTour(TourKind kind)
{
    if (m_services.tours)
        m_services.tours->setPendingStart(kind);
}

void MainWindowView::openUrl(const QUrl &url)
{
    const bool opened = m_services.openUrl ? m_services.openUrl(url) : QDesktopServices::openUrl(url);
    if (opened || !m_services.toasts)
        return;
    // No browser or mail program is set up: the address is still there to copy by hand.
    ToastCenter::Toast toast;
    toast.kind = ToastCenter::Toast::Kind::error;
    toast.message = url.scheme() == QLatin1String("mailto")
        ? tr("No mail program could open the message. Write to %1.").arg(url.path())
        : tr("No web browser could open the page. Its address is %1").arg(url.toString());
    m_services.toasts->show(std::move(toast), std::chrono::seconds(8));
}

// --- Window ---

void MainWindowView::updateChrome()
{
    const bool fullScreen = window()->windowState().testFlag(Qt::WindowFullScreen);
    const WindowChrome chrome = WindowChrome::desktopTitleBar(fullScreen);
    if (chrome == m_chrome)
        return;
    m_chrome = chrome;
    m_header->setChrome(chrome);
    updateSidebar();
}

void MainWindowView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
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
    p.fillRect(rect(), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

} // namespace qh

#include "moc_MainWindowView.cpp"
