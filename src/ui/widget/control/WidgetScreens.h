#pragma once

#include "ui/widget/control/WidgetGeometry.h"

#include <QList>

class QScreen;
class QWidget;

namespace qh::widget {

// The one conversion between Qt's global coordinates (top-left of the virtual desktop, y down)
// and the widget's desktop space (bottom-left of the primary screen, y up) and display space
// (top-left of the primary screen, y down).
class WidgetScreenSpace {
public:
    explicit WidgetScreenSpace(const QRectF &primaryGeometry = {}) : m_primary(primaryGeometry) {}
    // From the application's primary screen; an empty space without screens.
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

private:
    QRectF m_primary;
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
