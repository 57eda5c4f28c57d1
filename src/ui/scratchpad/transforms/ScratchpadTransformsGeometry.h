#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace qh {

// The numbers of the transforms bar's small views that follow from plain arithmetic: where the
// compact bar's popover goes, how suggestion chips wrap into rows, how bright each working dot is.
// Points are device-independent pixels, y down. Pure.
struct ScratchpadTransformsGeometry {
    // The popover over a window of `size` for an anchor (the disclosure button) in the window's
    // coordinates: at most 236 × 124, above the anchor when it does not fit below, 8 points from
    // the window's edges.
    static QRectF popoverFrame(const QRectF &anchor, QSizeF size);
    static constexpr qreal popoverMaxWidth = 236;
    static constexpr qreal popoverMaxHeight = 124;

    // One row of a chip flow: the positions of its items, its width with the spacing between
    // them, and its tallest item.
    struct Row {
        QList<int> indices;
        qreal width = 0;
        qreal height = 0;
        bool operator==(const Row &) const = default;
    };
    // Items in order at their ideal sizes; an item wider than `maxWidth` gets a row of its own.
    static QList<Row> chipRows(const QList<QSizeF> &sizes, qreal spacing, qreal maxWidth);
    // The flow's size for a proposed width (none: ideal, everything in one row).
    static QSizeF chipFlowSize(const QList<QSizeF> &sizes, qreal spacing, std::optional<qreal> proposedWidth);
    // Each item's frame inside `bounds`: rows leading-aligned, items centred on their row.
    static QList<QRectF> chipFrames(const QList<QSizeF> &sizes, qreal spacing, const QRectF &bounds);

    // The working dot `index` (0–2) at `seconds`: breathing between 0.3 and 1 every 1.2 s, each
    // 0.2 s behind the one before; 0.7 and still under reduced motion.
    static qreal workingDotOpacity(double seconds, int index, bool reduceMotion);
};

} // namespace qh
