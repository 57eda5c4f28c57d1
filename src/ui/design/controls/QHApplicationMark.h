#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace qh {

// The application's mark, a quill over a line of speech, in one colour (a template: the caller
// gives the ink). Drawn on a 128-unit design square, as in the application icon.
namespace QHApplicationMark {

// The design square mapped onto `square` (the mark takes its middle half).
void paint(QPainter &painter, const QRectF &square, const QColor &ink);
// The mark's drawn outline fitted into `rect`, centred, keeping its proportions.
void paintFitted(QPainter &painter, const QRectF &rect, const QColor &ink);

} // namespace QHApplicationMark

} // namespace qh
