/*
 * Computes panel rectangles in y-up coordinates. origin() turns an anchor and a size into a frame
 * and passes it through clamp(), while fit() takes an existing frame, picks a screen for it and
 * uses the same clamp(). QRectF still takes y as its smallest edge, so top() is the lower edge on
 * screen here and bottom() the upper one.
 */
#include "scratchpad/session/ScratchpadPlacement.h"

#include <algorithm>

namespace qh {

QRectF ScratchpadPlacement::origin(const Origin &anchor, QSizeF size, const QRectF &visible)
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPointF at;
    switch (anchor.kind) {
    case Origin::Kind::Pointer:
        at = {anchor.point.x(), anchor.point.y() - h}; // hangs down and right of the point
        break;
    case Origin::Kind::Detached:
        // With the pointer at (300, 500) and a 400 x 300 panel this gives (200, 218): the panel's
        // upper edge is at 518, so the pointer sits 100 in from the left and 18 below it.
        at = {anchor.point.x() - detachedInset, anchor.point.y() + detachedDrop - h};
        break;
    case Origin::Kind::Widget: {
        const QRectF &p = anchor.pill;
        switch (anchor.edge) {
        case WidgetEdge::Bottom:
            at = {p.center().x() - w / 2, p.bottom() + widgetGap}; // bottom() is the top edge when y grows up
            break;
        case WidgetEdge::Left:
            at = {p.right() + widgetGap, p.center().y() - h / 2};
            break;
        case WidgetEdge::Right:
            at = {p.left() - widgetGap - w, p.center().y() - h / 2};
            break;
        }
        break;
    }
    }
    const QRectF frame(at, size);
    if (visible.isEmpty())
        return frame;
    return clamp(frame, visible);
}

QRectF ScratchpadPlacement::clamp(const QRectF &frame, const QRectF &visible)
{
    const qreal w = std::min(frame.width(), visible.width());
    const qreal h = std::min(frame.height(), visible.height());
    // A 200 wide frame at x 950 in a visible range of 0 to 1000 moves to 800. One 1200 wide is
    // first cut to 1000, which leaves the left edge as its sole position.
    const qreal x = std::min(std::max(frame.x(), visible.left()), visible.left() + visible.width() - w);
    const qreal y = std::min(std::max(frame.y(), visible.top()), visible.top() + visible.height() - h);
    return {x, y, w, h};
}

QRectF ScratchpadPlacement::fit(const QRectF &frame, const QList<QRectF> &screens, const std::optional<QRectF> &fallback)
{
    for (const QRectF &screen : screens) {
        // A frame wholly on one screen stays as it is; one that straddles two is pushed onto the
        // screen chosen below.
        if (screen.contains(frame))
            return frame;
    }
    const QRectF *best = nullptr;
    qreal bestArea = 0;
    for (const QRectF &screen : screens) {
        const QRectF overlap = screen.intersected(frame);
        const qreal area = overlap.isEmpty() ? 0 : overlap.width() * overlap.height();
        if (area > bestArea) { // ties go to the earlier screen
            best = &screen;
            bestArea = area;
        }
    }
    // Stays null when the frame touches no screen with a positive area, for instance after a
    // monitor was unplugged.
    if (best)
        return clamp(frame, *best);
    if (fallback)
        return clamp(frame, *fallback);
    if (!screens.isEmpty())
        return clamp(frame, screens.first());
    return frame;
}

} // namespace qh
