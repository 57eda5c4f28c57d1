#pragma once

#include "ui/design/overlays/QHPopoverCenter.h"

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
    // The panel's frame: width as above, height from the content at that width, at origin().
    static QRectF place(const QSizeF &bounds, const QRectF &anchor, const QHPopoverPlacementMode &mode,
                        std::optional<double> width, double idealWidth,
                        const std::function<double(double width)> &heightForWidth);
};

} // namespace qh
