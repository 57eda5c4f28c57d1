#pragma once

#include "core/Clock.h"
#include "ui/scratchpad/views/ScratchpadViewServices.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace qh {

class AppDefaults;
class QHAnimator;
class QHOverlayHost;
class ScratchpadContentCard;
class ScratchpadEditorView;
class ScratchpadRail;
class ScratchpadTopBar;

// The app-wide "Quillhaven.Scratchpad.ToggleSidebar" signal: a window controller posts it with
// its panel (Ctrl+E); only the window view of that panel toggles its rail.
class ScratchpadSidebarToggle final : public QObject {
    Q_OBJECT
public:
    static ScratchpadSidebarToggle &instance();
    static void post(QObject *panel) { Q_EMIT instance().toggleRequested(panel); }

Q_SIGNALS:
    void toggleRequested(QObject *panel);
};

// The root view of one floating scratchpad window: the top bar, the active tab's content card
// and the rail beside it (or, in a narrow window, as a drawer over it behind an invisible scrim),
// on the window's rounded background with its overlay host for popovers, dialogs and menus. The
// rail's open state is the saved sidebar preference, except in a narrow window where the drawer
// keeps its own until the window crosses back. The rail slides open and shut when toggled from
// the keyboard or its tall buttons (a shorter ease-out under reduce motion); other changes jump.
class ScratchpadWindowView final : public QWidget {
    Q_OBJECT
public:
    ScratchpadWindowView(ScratchpadWindowModel *model, QObject *panel, const ScratchpadViewServices &services, Clock &clock,
                         std::function<void()> onToggleSize, std::function<void()> onClose, QWidget *parent = nullptr);
    ~ScratchpadWindowView() override;

    // The rail's open width for a window `width` wide, whether it lies over the editor there, and
    // the room kept free at the leading edge.
    static double openRailWidth(double width);
    static bool overlayMode(double width);
    double leadingInset() const;
    bool isRailOpen() const;
    // `animated`: the rail slides to its new width (and the note with it beside the rail).
    void setRailOpen(bool open, bool animated = false);
    // Ctrl+E: animated.
    void toggleRail();
    // How far the rail is open as shown, 0 to 1; between the two while it slides.
    double railOpening() const;
    bool isRailSliding() const;
    bool drawerShown() const;
    std::optional<bool> drawerOpen() const { return m_drawerOpen; }

    ScratchpadTopBar *topBar() const { return m_topBar; }
    ScratchpadRail *rail() const { return m_rail; }
    ScratchpadContentCard *card() const { return m_card; }
    QAbstractButton *scrim() const { return m_scrim; }
    QHOverlayHost *overlayHost() const { return m_host; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool m_closing = false; // in the destructor: the card's editor view is not kept
    bool savedOpen() const;
    void syncCard();
    void relayout();

    QPointer<ScratchpadWindowModel> m_model;
    QPointer<QObject> m_panel;
    ScratchpadViewServices m_services;
    Clock &m_clock;
    ScratchpadTopBar *m_topBar;
    ScratchpadRail *m_rail;
    QHAnimator *m_railMotion; // 0 shut, 1 open
    ScratchpadContentCard *m_card = nullptr;
    QAbstractButton *m_scrim;
    bool m_drawerWasShown = false;
    QHOverlayHost *m_host;
    QHash<QUuid, QPointer<ScratchpadEditorView>> m_editorViews;
    std::optional<bool> m_drawerOpen;
    std::optional<bool> m_lastOverlay;
    bool m_appearanceMade = false;
    bool m_savedOpen = false; // the sidebar setting when no preferences are given
};

} // namespace qh
