#pragma once

#include "shell/MainWindowRequests.h"
#include "shell/TourModel.h"
#include "core/Clock.h"
#include "ui/main/shell/ModalOverlay.h"

#include <QMap>
#include <QPointer>

#include <functional>
#include <optional>

class QUndoStack;
class QWidget;

namespace qh {

class AppDefaults;
class MenuBarManager;
class QHDialogCenter;
class QHPopoverCenter;
class ToastCenter;

// What the main window gives each page and card it builds: the window's own toasts, undo stack
// (Ctrl+Z), in-window dialog and popover layers and clock, and the requests a page may make of
// the window. Pages bring their own services (their factories capture them); this is only the
// window's side. Valid for the life of the window; main thread.
struct MainWindowContext {
    AppDefaults *defaults = nullptr;
    MenuBarManager *menuBar = nullptr;
    ToastCenter *toasts = nullptr;
    QUndoStack *undoStack = nullptr;
    QHDialogCenter *dialogs = nullptr;
    QHPopoverCenter *popovers = nullptr;
    Clock *clock = nullptr;
    QWidget *window = nullptr;

    // Shows a card unless one is up already; answers whether it did.
    std::function<bool(const AppModal &)> presentCard;
    // Closes the card that is up (a card's own cancel, save and close).
    std::function<void()> dismissCard;
    // Swaps the card that is up for another (a card that leads to another).
    std::function<void(const AppModal &)> replaceCard;
    // Shows a page's card (an add or edit popup, the list import) as the window's one card,
    // unless one is up already.
    std::function<void(PageCard)> showPageCard;
    // Opens the settings on a tab, optionally glowing a setting, as the menu bar would.
    std::function<void(SettingsTab, std::optional<SettingsAnchor>)> requestSettings;
    // Selects a page.
    std::function<void(SidebarPage)> requestPage;
};

// Builds a page's widget (a new one each time the page is selected).
using MainWindowPageFactory = std::function<QWidget *(const MainWindowContext &context)>;
// Builds the widget inside a modal card for a modal of its kind; it draws its own card.
using MainWindowCardFactory = std::function<QWidget *(const AppModal &modal, const MainWindowContext &context)>;

// The pages and cards the main window can show, by page and by modal kind. A page with no
// factory shows an empty page card; a card with no factory never comes up (nothing presents
// one). The application fills it before the window is built; each
// area adds its own (Home, Dictionary and Replacements come from their pages' area, Style from
// this one).
class MainWindowRegistry {
public:
    void setPage(SidebarPage page, MainWindowPageFactory factory) { m_pages.insert(page, std::move(factory)); }
    MainWindowPageFactory page(SidebarPage page) const { return m_pages.value(page); }
    bool hasPage(SidebarPage page) const { return m_pages.contains(page); }

    void setCard(AppModal::Kind kind, MainWindowCardFactory factory) { m_cards.insert(kind, std::move(factory)); }
    MainWindowCardFactory card(AppModal::Kind kind) const { return m_cards.value(kind); }
    bool hasCard(AppModal::Kind kind) const { return m_cards.contains(kind); }

private:
    QMap<SidebarPage, MainWindowPageFactory> m_pages;
    QMap<AppModal::Kind, MainWindowCardFactory> m_cards;
};

} // namespace qh
