#pragma once

#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/QHPopoverCenter.h"

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QWidget>

#include <functional>

class QScreen;

namespace qh {

class QHMenuPanel;

// One level of the menu window: a menu-sized Qt::Popup holding that level's panel. Clicks and
// pointer moves that land on another level's popup are handed to that level's panel; a click
// outside every level closes the whole menu.
class QHMenuWindowPopup final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHMenuWindowPopup)
public:
    QHMenuWindowPopup(class QHMenuWindow *owner, QHMenuPanel *panel);

    QHMenuPanel *panel() const { return m_panel; }
    // Where the panel stands in the popup: all of it, or inside the room its shadow takes.
    void placePanel(const QRect &rect);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QHMenuPanel *panelAt(const QPointF &global) const;
    void forward(QHMenuPanel *target, QMouseEvent *event);
    void setHoverTarget(QHMenuPanel *target);

    QPointer<QHMenuWindow> m_owner;
    QHMenuPanel *m_panel;
    QRect m_panelRect; // null: the whole popup
    QPointer<QHMenuPanel> m_pressTarget;
    QPointer<QHMenuPanel> m_hoverTarget;
};

// Menus outside any window (the floating widget's): each level is a menu-sized Qt::Popup inside
// the available area of the screen that holds the point. The popups' grab closes the menu on a
// click anywhere else, in this application or another, without moving the keyboard focus away
// from the window that has it. Where the desktop composites, each popup is translucent and
// larger than its menu by the menu's lg shadow (cut at the available area), so the menu shows its
// rounded corners and casts its shadow as in a window; a click on the shadow is a click outside.
// Told to cover the screen, the first level's clear room fills the available area. A menu whose
// screen goes away, or moves or changes its size, closes: it was placed in an area that is gone.
// One shared instance; one menu at a time. Main thread only.
class QHMenuWindow final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHMenuWindow)
public:
    explicit QHMenuWindow(Clock &clock = SystemClock::monotonic(), QObject *parent = nullptr);
    ~QHMenuWindow() override;

    // The design environment's (defined with it).
    static QHMenuWindow &shared();

    // Opens the rows at a global point (y down), closing any open menu first. An empty list, or
    // no screen at all, only closes; then `onClose` is dropped without running.
    void show(const QList<QHMenuItem> &items, const QPoint &globalPoint, std::function<void()> onClose);
    void close();
    bool isOpen() const { return m_open; }

    QHPopoverCenter *popovers() const { return m_popovers; }
    // The available area the open menu is placed in (global).
    QRect area() const { return m_area; }
    QHMenuWindowPopup *popup(int level) const;
    QList<QHMenuWindowPopup *> popups() const;

    // The screen holding a global point, else the primary screen (none without screens).
    static QScreen *screenAt(const QPoint &globalPoint);

    // Whether the desktop composites translucent windows now, asked as each menu level opens;
    // none (or false): the popups are opaque and exactly the menu's size.
    void setDesktopComposites(std::function<bool()> composites) { m_composites = std::move(composites); }
    // Whether the first level, where the desktop composites, covers the whole available area, its
    // clear room around the menu taking a click anywhere on that screen as one outside. Under
    // XWayland a click in a Wayland-native window reaches no grab of ours; one on our clear room
    // does, whichever window has the keyboard.
    void setCoversScreen(std::function<bool()> covers) { m_coversScreen = std::move(covers); }

private:
    friend class QHMenuWindowPopup;
    void sync();
    void popupClosedElsewhere();

    QHPopoverCenter *m_popovers;
    bool m_open = false;
    QRect m_area;
    // The screen the open menu was placed on, and the watch on its geometry.
    QPointer<QScreen> m_screen;
    QMetaObject::Connection m_screenMoved;
    std::function<void()> m_onClose;
    std::function<bool()> m_composites;
    std::function<bool()> m_coversScreen;
    QHash<QUuid, QPointer<QHMenuWindowPopup>> m_popups;
    QList<QUuid> m_order;
    bool m_syncing = false;
};

} // namespace qh
