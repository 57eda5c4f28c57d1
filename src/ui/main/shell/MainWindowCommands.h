#pragma once

#include "ui/main/shell/MainWindowTypes.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>

#include <functional>
#include <optional>

class QAction;
class QMenuBar;
class QWidget;

namespace qh {

class AppDefaults;
class MenuBarManager;
class ToastCenter;

// The main window's View and Help menus and their actions. View: the sidebar item ("Hide
// Sidebar"/"Show Sidebar", Ctrl+Shift+S), then one checkable item per page (Ctrl+1-7). Help:
// "What’s New", "Keyboard Shortcuts" (Ctrl+/), "Voice Commands", the two tours, then the three
// links. The page and help items post their request on the menu-bar manager, which the root view
// carries out; the sidebar item flips the stored setting the root view and the header follow; the
// links open at once. Before onboarding is complete only the links are on; without a root view's
// navigation no page is checked and the sidebar item is off. Main thread.
class MainWindowCommands : public QObject {
    Q_OBJECT
public:
    static inline const QString sidebarCollapsedKey = QStringLiteral("Quillhaven.SidebarCollapsed");

    struct Services {
        AppDefaults *defaults = nullptr;
        MenuBarManager *menuBar = nullptr;
        // Where a link no program could open is shown as an address to copy; none: nowhere.
        ToastCenter *toasts = nullptr;
        // Opens an address with the desktop's handler (QDesktopServices when absent); false when
        // nothing could open it.
        std::function<bool(const QUrl &)> openUrl;
    };

    // `host` carries the shortcuts of the items that have one (its window's keys); none: the
    // items have their keys only through the menus.
    MainWindowCommands(Services services, bool hasCompletedOnboarding, QWidget *host = nullptr, QObject *parent = nullptr);
    ~MainWindowCommands() override;

    // The root view's navigation, none while there is no root view.
    void setNavigation(const std::optional<MainWindowNavigation> &navigation);
    void setHasCompletedOnboarding(bool completed);
    bool canNavigate() const;

    // The bar over the menus; the commands own it wherever a window placed it.
    QMenuBar *menuBar() const;
    QAction *pageAction(SidebarPage page) const;
    QAction *sidebarAction() const { return m_sidebarAction; }
    QAction *shortcutsAction() const { return m_shortcutsAction; }

    // Opens one of the three links (release notes, support mail, web site); other actions are
    // not links and do nothing here.
    void openLink(HelpMenuAction action);
    // Opens an address with the desktop's handler; without one, a toast shows the address.
    void openUrl(const QUrl &url);

private:
    void update();

    Services m_services;
    bool m_completed;
    std::optional<MainWindowNavigation> m_navigation;
    QList<QPair<SidebarPage, QAction *>> m_pageActions;
    QAction *m_sidebarAction = nullptr;
    QAction *m_shortcutsAction = nullptr;
    // What's New, Voice Commands and the two tours: on with the page items.
    QList<QAction *> m_helpRequestActions;
    QPointer<QMenuBar> m_menuBar;
};

} // namespace qh
