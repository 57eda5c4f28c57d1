/*
 * Builds text styles and paints the single lines and card faces that the folder widgets draw by
 * hand. The paint helpers leave the caller's pen, brush, font and render hints as they found them,
 * so they can be called in any order within one paint event.
 */
#include "ui/meetings/folders/FolderViewKit.h"

#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/QHSurfaces.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace qh::folders {

QHTextStyle textStyle(double size, double weight, double lineHeight, double tracking, bool uppercase)
{
    QHTextStyle style;
    style.spec.family = QHFontFamily::figtree;
    style.spec.size = size;
    style.spec.weight = weight;
    style.lineHeight = lineHeight;
    style.tracking = tracking;
    style.uppercase = uppercase;
    return style;
}

void paintLine(QPainter &painter, const QRectF &rect, const QString &text, const QHTextStyle &style, const QColor &color,
               Qt::Alignment alignment)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    // Cut with the metrics of the font that draws it, so the ellipsis falls where the line really
    // reaches the end of the rectangle.
    const QString shown = metrics.elidedText(text, Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(rect, int(alignment | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    painter.restore();
}

double lineWidth(const QString &text, const QHTextStyle &style)
{
    return QFontMetricsF(style.font()).horizontalAdvance(text);
}

void paintCard(QPainter &painter, const QRectF &rect, double radius, QHAppearance look, const QHColorValue &fill)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(QHShapeTokens::roundedRect(rect, radius), fill.resolve(look));
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.setBrush(Qt::NoBrush);
    // A pen 1 wide lies half on each side of its path. Moved in by 0.5, the border covers 0 to 1
    // inside the edge, and a radius of 16 becomes 15.5 so the corner stays parallel to the fill's.
    painter.drawPath(QHShapeTokens::roundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5));
    painter.restore();
}

QWidget *makeDivider(QWidget *parent) { return new QHDivider(parent); }

QHAppearance lookOf(const QWidget *widget) { return QHDrawContext::of(widget).appearance; }

} // namespace qh::folders
