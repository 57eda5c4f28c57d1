/*
 * Works out positions, sizes and opacity from the arguments alone, keeping no state between calls.
 * The chip layout has one source: chipRows breaks the items into rows, and both chipFlowSize and
 * chipFrames build on its result. The two agree as long as they get the same sizes, spacing and
 * width.
 */
#include "ui/scratchpad/transforms/ScratchpadTransformsGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace qh {

QRectF ScratchpadTransformsGeometry::popoverFrame(const QRectF &anchor, QSizeF size)
{
    const qreal W = size.width(), H = size.height();
    qreal h = std::min(anchor.top() - 8, popoverMaxHeight);
    if (h < 1)
        h = 1;
    qreal y = h + anchor.bottom() + 4 > H - 8 ? anchor.top() - 4 - h : anchor.bottom() + 4;
    // The top clamp comes last, so in a window too short for both margins y ends at 8.
    y = std::min(y, H - h - 8);
    if (y < 8)
        y = 8;
    qreal w = std::min(W - 16, popoverMaxWidth);
    // Written as a negation so that a NaN width also becomes 1.
    if (!(w >= 1))
        w = 1;
    qreal x = std::max(anchor.left(), qreal(8));
    if (x > W - w - 8)
        x = W - w - 8;
    return {x, y, w, h};
}

QList<ScratchpadTransformsGeometry::Row> ScratchpadTransformsGeometry::chipRows(const QList<QSizeF> &sizes, qreal spacing, qreal maxWidth)
{
    QList<Row> rows;
    Row current;
    for (int i = 0; i < sizes.size(); ++i) {
        const QSizeF s = sizes[i];
        const qreal candidate = current.indices.isEmpty() ? s.width() : current.width + spacing + s.width();
        // A row's first item is taken whatever its width. With spacing 8 and a limit of 120,
        // widths 60, 50 and 40 give 60, then 118, then 166, which starts a second row.
        if (candidate > maxWidth && !current.indices.isEmpty()) {
            rows.append(current);
            current = Row{{i}, s.width(), s.height()};
            continue;
        }
        current.indices.append(i);
        current.width = candidate;
        current.height = std::max(current.height, s.height());
    }
    if (!current.indices.isEmpty())
        rows.append(current);
    return rows;
}

QSizeF ScratchpadTransformsGeometry::chipFlowSize(const QList<QSizeF> &sizes, qreal spacing, std::optional<qreal> proposedWidth)
{
    const QList<Row> rows = chipRows(sizes, spacing, proposedWidth.value_or(std::numeric_limits<qreal>::infinity()));
    qreal width = 0, height = 0;
    for (const Row &row : rows) {
        width = std::max(width, row.width);
        height += row.height;
    }
    // Without the check an empty list would come out one spacing below zero.
    if (!rows.isEmpty())
        height += spacing * qreal(rows.size() - 1);
    return {proposedWidth.value_or(width), height};
}

QList<QRectF> ScratchpadTransformsGeometry::chipFrames(const QList<QSizeF> &sizes, qreal spacing, const QRectF &bounds)
{
    QList<QRectF> frames(sizes.size());
    qreal y = bounds.top();
    for (const Row &row : chipRows(sizes, spacing, bounds.width())) {
        qreal x = bounds.left();
        for (int i : row.indices) {
            const QSizeF s = sizes[i];
            frames[i] = QRectF(QPointF(x, y + (row.height - s.height()) / 2), s);
            x += s.width() + spacing;
        }
        y += row.height + spacing;
    }
    return frames;
}

qreal ScratchpadTransformsGeometry::workingDotOpacity(double seconds, int index, bool reduceMotion)
{
    if (reduceMotion)
        return 0.7;
    // Before a dot's delay has passed p is negative, which cosine does not mind. p = 0 gives 0.3,
    // p = 0.6 gives 1.
    const double p = std::fmod(seconds - 0.2 * index, 1.2);
    return 0.3 + 0.7 * (0.5 - 0.5 * std::cos(2 * std::numbers::pi * p / 1.2));
}

} // namespace qh
