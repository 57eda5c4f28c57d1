#pragma once

#include "ui/design/overlays/QHPopoverCenter.h"

#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

namespace qh {

// Where a panel goes against its anchor inside the host's bounds, keeping 8 points clear of
// every edge where it can.
struct QHPopoverPlacement {
    static constexpr double margin = 8;
    static constexpr double minimumWidth = 160;
    static constexpr double maximumWidth = 280; // point and submenu panels
    static constexpr double anchorGap = 4;
    static constexpr double submenuGap = 6 + 2;
    static constexpr double submenuRise = 6;

    // The panel's width: the fixed width; else, anchored, at least 160 and the anchor's width;
    // else the content's ideal width rounded up to a whole point within 160 to 280.
    static double panelWidth(const QHPopoverPlacementMode &mode, const QRectF &anchor, std::optional<double> width,
                             double idealWidth);
    // The panel's top-left corner for its size, in the bounds' coordinates (origin 0, 0).
    static QPointF origin(const QSizeF &bounds, const QRectF &anchor, const QHPopoverPlacementMode &mode,
                          const QSizeF &panel);
    // The panel's frame: width as above, height from the content at that width. A submenu that
    // would cover one of `covered` (the menus it stands on beyond its parent, which it meets when
    // it has to open on the left of its row) moves below it, else above it, where the bounds
    // leave room.
    static QRectF place(const QSizeF &bounds, const QRectF &anchor, const QHPopoverPlacementMode &mode,
                        std::optional<double> width, double idealWidth,
                        const std::function<double(double width)> &heightForWidth, const QList<QRectF> &covered = {});
    // The frames of the menus below `level`'s parent (levels 0 to level − 2) among `frames`,
    // given in level order.
    static QList<QRectF> grandparents(const QList<QRectF> &frames, qsizetype level);
};

} // namespace qh
