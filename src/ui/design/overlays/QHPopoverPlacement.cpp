/*
 * Works out a panel's rectangle from its anchor, its mode and the host's size, without keeping any
 * state. place() settles the width first, asks the content for its height at that width, and
 * passes both to origin(), which picks a side and then clamps.
 */
#include "ui/design/overlays/QHPopoverPlacement.h"

#include <algorithm>
#include <cmath>

namespace qh {

double QHPopoverPlacement::panelWidth(const QHPopoverPlacementMode &mode, const QRectF &anchor,
                                      std::optional<double> width, double idealWidth)
{
    // A fixed width is taken as it is, outside the 160 to 280 limits.
    if (width)
        return *width;
    // An anchored panel has no upper limit: an anchor 120 wide gives 160, one 400 wide gives 400.
    if (mode.kind == QHPopoverPlacementMode::Kind::Anchored)
        return std::max(minimumWidth, anchor.width());
    return std::min(maximumWidth, std::max(minimumWidth, std::ceil(idealWidth)));
}

QPointF QHPopoverPlacement::origin(const QSizeF &bounds, const QRectF &anchor, const QHPopoverPlacementMode &mode,
                                   const QSizeF &panel)
{
    const double bw = bounds.width();
    const double bh = bounds.height();
    const double w = panel.width();
    const double h = panel.height();
    double x = 0;
    double y = 0;
    switch (mode.kind) {
    case QHPopoverPlacementMode::Kind::Anchored:
        x = mode.alignment == QHPopoverAlignment::Leading ? anchor.left() : anchor.right() - w;
        y = anchor.bottom() + anchorGap;
        // Flips above when the bottom margin would be crossed. In bounds 600 high, an anchor from
        // 500 to 530 and a panel 100 high give 534, ending at 634, past 592, so y becomes 396.
        if (y + h > bh - margin)
            y = anchor.top() - anchorGap - h;
        break;
    case QHPopoverPlacementMode::Kind::Point:
        x = anchor.left();
        if (x + w > bw - margin)
            x = anchor.left() - w;
        y = anchor.top();
        if (y + h > bh - margin)
            y = anchor.top() - h;
        break;
    case QHPopoverPlacementMode::Kind::Submenu:
        x = anchor.right() + submenuGap;
        if (x + w > bw - margin)
            x = anchor.left() - submenuGap - w;
        y = anchor.top() - submenuRise;
        // A submenu is pushed up to end at the margin rather than flipped, since it sits beside
        // its anchor.
        if (y + h > bh - margin)
            y = bh - margin - h;
        break;
    }
    // The right margin wins over the left and the top over the bottom when the panel is too big.
    const double clampedX = std::min(bw - w - margin, std::max(margin, x));
    const double clampedY = std::max(margin, std::min(bh - h - margin, y));
    return {clampedX, clampedY};
}

QRectF QHPopoverPlacement::place(const QSizeF &bounds, const QRectF &anchor, const QHPopoverPlacementMode &mode,
                                 std::optional<double> width, double idealWidth,
                                 const std::function<double(double)> &heightForWidth)
{
    const double w = panelWidth(mode, anchor, width, idealWidth);
    // Without a height function the panel gets height 0.
    const double h = heightForWidth ? heightForWidth(w) : 0;
    return QRectF(origin(bounds, anchor, mode, QSizeF(w, h)), QSizeF(w, h));
}

} // namespace qh
