/*
 * Paints a two-part vector mark, a filled shape and a stroked line, by scaling the painter from a
 * fixed design square to the caller's. paintFitted() only works out which square makes the drawn
 * part fill a rectangle, then leaves the painting to paint().
 */
#include "ui/design/controls/QHApplicationMark.h"

#include "ui/design/tokens/QHIcon.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace qh::QHApplicationMark {

namespace {

constexpr double designSide = 128;
constexpr double strokeWidth = 6;

const QPainterPath &quill()
{
    // Parsed once, on first use, then shared by later paints.
    static const QPainterPath path = QHIconGlyph::parsePath(
        u"M 92 22 C 70 28 52 46 44 70 L 40 86 L 50 78 C 60 74 70 66 76 56 L 66 58 L 80 48 C 88 40 92 32 92 22 Z");
    return path;
}

const QPainterPath &strokes()
{
    static const QPainterPath path = QHIconGlyph::parsePath(u"M 44 70 L 34 98 M 58 100 Q 64 92 70 100 Q 76 108 82 100 Q 88 92 94 100");
    return path;
}

// In design units, the stroke's round ends included.
QRectF drawnBounds()
{
    // A path's bounds leave out the pen, which reaches half its width beyond the line on each
    // side.
    const double half = strokeWidth / 2;
    return quill().boundingRect().united(strokes().boundingRect().adjusted(-half, -half, half, half));
}

} // namespace

void paint(QPainter &painter, const QRectF &square, const QColor &ink)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(square.topLeft());
    painter.scale(square.width() / designSide, square.height() / designSide);
    painter.fillPath(quill(), ink);
    painter.strokePath(strokes(), QPen(ink, strokeWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.restore();
}

void paintFitted(QPainter &painter, const QRectF &rect, const QColor &ink)
{
    const QRectF bounds = drawnBounds();
    // The smaller ratio wins, so the mark fits both ways. Its bounds are 66 by 85 units around
    // (64, 64.5): a 100 by 85 rectangle at the origin gives a scale of 1 and a 128-unit square
    // starting at (-14, -22).
    const double scale = std::min(rect.width() / bounds.width(), rect.height() / bounds.height());
    // The square whose drawn mark is centred in `rect`.
    const QPointF origin = rect.center() - (bounds.center() * scale);
    paint(painter, QRectF(origin, QSizeF(designSide * scale, designSide * scale)), ink);
}

} // namespace qh::QHApplicationMark
