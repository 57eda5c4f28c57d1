#pragma once

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QRectF>
#include <QString>

class QPainter;
class QWidget;

// Drawing helpers shared by the folder views.
namespace qh::folders {

// A Figtree style by size, weight and line height.
QHTextStyle textStyle(double size, double weight, double lineHeight = 20, double tracking = 0, bool uppercase = false);

// One line of text in `style`, vertically centred in `rect`, elided at the end when too long.
void paintLine(QPainter &painter, const QRectF &rect, const QString &text, const QHTextStyle &style, const QColor &color,
               Qt::Alignment alignment = Qt::AlignLeft);
double lineWidth(const QString &text, const QHTextStyle &style);

// A popover's or card's face: a rounded rectangle filled with `fill`, a 1-point border inside.
void paintCard(QPainter &painter, const QRectF &rect, double radius, QHAppearance look,
               const QHColorValue &fill = QHColor::background);

// A thin horizontal divider as a child widget.
QWidget *makeDivider(QWidget *parent);

QHAppearance lookOf(const QWidget *widget);

} // namespace qh::folders
