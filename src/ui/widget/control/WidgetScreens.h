#pragma once

#include "ui/widget/control/WidgetGeometry.h"

#include <QList>

#include <vector>

class QScreen;
class QWidget;

namespace qh::widget {

// The one conversion between Qt's global coordinates (top-left of the virtual desktop, y down)
// and the widget's desktop space (bottom-left of the primary screen, y up) and display space
// (top-left of the primary screen, y down).
class WidgetScreenSpace {
public:
    // How Qt scales one screen: it keeps the screen's native top-left corner and divides the
    // rest of it by the scale, so root pixels on that screen map about that corner.
    struct ScreenScale {
        QRectF native; // root pixels
        double devicePixelRatio = 1;
        friend bool operator==(const ScreenScale &, const ScreenScale &) = default;
    };

    explicit WidgetScreenSpace(const QRectF &primaryGeometry = {}, std::vector<ScreenScale> screens = {})
        : m_primary(primaryGeometry), m_screens(std::move(screens))
    {
    }
    // From the application's screens; an empty space without screens. A value: a worker thread
    // may convert with it.
    static WidgetScreenSpace current();

    QRectF toDesktop(const QRectF &global) const;
    QPointF toDesktop(QPointF global) const;
    QRectF fromDesktop(const QRectF &desktop) const;
    QPointF fromDesktop(QPointF desktop) const;
    // A pointer position names the pixel right of and below it; in y-up space that pixel's
    // minimum corner is one row lower, so the top row of a screen stays on that screen.
    QPointF pointerToDesktop(QPointF global) const { return toDesktop(global + QPointF(0, 1)); }
    QRectF toDisplay(const QRectF &global) const { return global.translated(-m_primary.topLeft()); }
    QRectF fromDisplay(const QRectF &display) const { return display.translated(m_primary.topLeft()); }
    // The top-left corner (Qt global) of a panel of `size` whose bottom-left corner is `origin`.
    QPointF panelTopLeft(QPointF origin, const QSizeF &size) const;
    // A rectangle of root pixels (the X server's) in Qt's global coordinates, scaled about the
    // corner of the screen it lies on (where its centre is, else the one it overlaps most);
    // unchanged on no screen.
    QRectF fromRootPixels(const QRectF &root) const;

private:
    QRectF m_primary;
    std::vector<ScreenScale> m_screens;
};

// Snapshots of Qt's screens, in Qt's order. When the window list (X11) holds docks that reserve
// room, a screen's visible frame is its frame less the struts of the docks on it and the list's
// bounds are converted from root pixels; otherwise it is Qt's available geometry (the work area).
// Linux has no safe-area insets.
std::vector<FloatingWidgetScreenSnapshot> snapshotScreens(const QList<QScreen *> &screens, const WidgetScreenSpace &space,
                                                          const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows);
FloatingWidgetScreenSnapshot snapshotScreen(QScreen *screen, const WidgetScreenSpace &space,
                                            const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows);
// A window list from root pixels into display space.
std::vector<FloatingWidgetWindowServerWindowSnapshot> toDisplaySpace(std::vector<FloatingWidgetWindowServerWindowSnapshot> windows,
                                                                     const WidgetScreenSpace &space);
// A stable id per output name; none for a nameless screen.
std::optional<std::uint32_t> displayIdOf(const QScreen *screen);

// The screen the widget belongs on: under the pointer, else the panel's, else the primary, else
// the first; null only without any screen.
QScreen *targetScreen(const QWidget *panel, QPointF pointerGlobal,
                      const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows = {});
std::optional<FloatingWidgetCursorScreenIdentity> currentCursorScreenIdentity(QPointF pointerGlobal);

} // namespace qh::widget
