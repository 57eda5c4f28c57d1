#pragma once

#include "core/Clock.h"
#include "ui/main/shell/MainWindowCommands.h"
#include "ui/main/shell/MainWindowContext.h"
#include "ui/main/shell/MainWindowTypes.h"
#include "ui/main/shell/ModalOverlay.h"

#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QHBoxLayout;
class QMenuBar;
class QUndoStack;

namespace qh {

class AppDefaults;
class AppUpdates;
class DictationActivity;
class InteractiveTourController;
class MenuBarManager;
class QHOverlayHost;
class SettingsAttentionModel;
class SettingsModalView;
class SidebarView;
class ToastCenter;
class ToastHost;
class WindowHeader;

// What the main window's root view works with. The defaults and the menu-bar manager are
// required; everything else may be absent (tests, screens), and its part then does nothing.
struct MainWindowServices {
    AppDefaults *defaults = nullptr;
    MenuBarManager *menuBar = nullptr;
    // The window's View and Help menus, when the window keeps them beyond the view (the view
    // tells them its navigation while it lives); none: the view makes its own.
    MainWindowCommands *commands = nullptr;
    InteractiveTourController *tours = nullptr;
    ToastCenter *toasts = nullptr;
    // Whether the view shows the toasts itself (else its window does).
    bool showsToasts = true;
    DictationActivity *dictation = nullptr;
    SettingsAttentionModel *attention = nullptr;
    Clock *clock = nullptr;
    // The pane of a settings tab; none, or a null answer: an empty pane.
    std::function<QWidget *(SettingsTab, const MainWindowContext &)> settingsPane;
    // Reads the input permissions again (the settings modal asks when it shows).
    std::function<void()> refreshPermissions;
    std::function<void()> checkForUpdates;
    // The settings sidebar's update control follows it; none: no control.
    AppUpdates *updater = nullptr;
    // Opens an address with the desktop's handler (QDesktopServices when absent); false when
    // nothing could open it, and the view then shows the address in a toast.
    std::function<bool(const QUrl &)> openUrl;
    // The "New" badges' record (kept for this run when absent).
    std::function<bool(const QString &badgeId)> hasSeenBadge;
    std::function<void(const QString &badgeId)> recordBadgeSeen;
    // Whether the meetings setup is complete (false until the meetings area says so).
    std::function<bool()> meetingsSetupReady;
    // The announcement of this launch, if one is due (an `announcement` modal), and the record
    // of its presentation and of its closing (not of acting on it).
    std::function<std::optional<AppModal>()> pickAnnouncement;
    std::function<void(const AppModal &)> announcementShown;
    std::function<void(const AppModal &)> announcementClosed;
};

// The main window's content once onboarding is done: the header across the top, the sidebar,
// the selected page in its rounded card, and one modal card at a time over everything with the
// scrim. It carries out the requests posted on the menu-bar manager (settings at a tab, a page,
// a help action; each taken and cleared once), closes an open card for them, and offers the
// window's actions with their shortcuts (Ctrl+1-7 over the shown pages, Ctrl+/, Ctrl+Shift+S,
// Ctrl+Z), which its menu bar's View and Help menus show. A page it does not show is never
// selected; a card no area gives is not shown. Dialogs, popovers and toasts draw over the cards.
// Main thread.
class MainWindowView : public QWidget {
    Q_OBJECT
public:
    static inline const QString sidebarCollapsedKey = MainWindowCommands::sidebarCollapsedKey;
    static inline const QString meetingsEngagedKey = QStringLiteral("Quillhaven.MeetingsSetupEngaged");

    MainWindowView(MainWindowServices services, MainWindowRegistry registry = {}, QWidget *parent = nullptr);
    ~MainWindowView() override;

    SidebarPage selectedPage() const { return m_page; }
    void setSelectedPage(SidebarPage page);
    SettingsTab settingsTab() const { return m_settingsTab; }
    ModalOverlayController &modals() const { return *m_modals; }
    MainWindowNavigation navigation() const;
    bool isTourActive() const;
    bool isSidebarCollapsed() const;

    // The parts, for tests and screens.
    const MainWindowContext &context() const { return m_context; }
    SidebarView *sidebar() const { return m_sidebar; }
    WindowHeader *header() const { return m_header; }
    QWidget *page() const { return m_pageWidget; }
    QWidget *card() const;
    SettingsModalView *settingsModal() const;
    QHOverlayHost *overlays() const { return m_overlays; }
    QUndoStack *undoStack() const { return m_undo; }
    QAction *pageAction(SidebarPage page) const;
    QAction *sidebarAction() const { return m_commands->sidebarAction(); }
    QAction *shortcutsAction() const { return m_commands->shortcutsAction(); }
    // The View and Help menus over the actions above. The window that holds the view places it
    // above the view (`QLayout::setMenuBar`), out of the reach of a card's scrim, which leaves the
    // sidebar item and the links usable under a card; its commands own it wherever it is placed.
    QMenuBar *menuBar() const;
    QSet<QString> currentNewBadges() const;
    // The content a card covers, `child` one of the view's own: the header, the sidebar and the
    // page while a card is up. Left out of the accessibility tree meanwhile, so a screen
    // reader's review stays in the card.
    bool isCoveredByCard(const QObject *child) const;

    // The root view's operations.
    // Shows the launch's announcement unless a tour runs or a card is up.
    void runAnnouncementCheck();
    void closeModal();
    void dismissModal();
    void showModal(const AppModal &modal);
    // A page's card as the window's card of the kind it names; refused while a card is up.
    bool presentPageCard(PageCard card);
    void openGeneralSettings();
    // Presents the settings at `tab`; refused, like every presentation, while a card is up.
    void openSettings(SettingsTab tab);
    void performHelpAction(HelpMenuAction action);
    void startTour(TourKind kind);
    void markBadgeSeen(const QString &id);
    // Reads the "New" badges again (the meetings setup became ready, say).
    void refreshNewBadges();
    void toggleSidebar();
    // Opens an address with the desktop's handler; without one, a toast shows the address.
    void openUrl(const QUrl &url);
    // Takes each pending request of the menu-bar manager (posted before the window existed).
    void handlePendingRequests();

Q_SIGNALS:
    void navigationChanged();
    void pageChanged(SidebarPage page);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void handleSettingsRequest();
    void handlePageRequest();
    void handleHelpRequest();
    void endTourForRequest();
    void syncCard();
    QWidget *buildCard(const AppModal &modal);
    void buildPage();
    void updateSidebar();
    void updateActions();
    void updateChrome();

    MainWindowServices m_services;
    MainWindowRegistry m_registry;
    Clock &m_clock;
    MainWindowContext m_context;
    ModalOverlayController *m_modals;
    QUndoStack *m_undo;
    QHOverlayHost *m_overlays;
    ToastHost *m_toastHost = nullptr;
    WindowHeader *m_header;
    SidebarView *m_sidebar;
    QWidget *m_pageCard;
    QPointer<QWidget> m_pageWidget;
    class ModalLayer *m_layer;
    QPointer<SettingsModalView> m_settingsModal;
    // The page's card while its modal is the active one.
    struct HeldPageCard {
        AppModal modal;
        PageCard card;
    };
    std::optional<HeldPageCard> m_pageCardShown;
    SidebarPage m_page = SidebarPage::Home;
    SettingsTab m_settingsTab = SettingsTab::General;
    WindowChrome m_chrome = WindowChrome::desktopTitleBar(false);
    QSet<QString> m_seenThisRun;
    QPointer<MainWindowCommands> m_commands;
    QAction *m_undoAction = nullptr;
    std::optional<MainWindowNavigation> m_lastNavigation;
    QPointer<QWidget> m_watchedWindow;
    bool m_launched = false;
};

} // namespace qh
