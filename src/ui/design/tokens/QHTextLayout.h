#pragma once

#include "ui/design/tokens/QHTextStyle.h"

#include <QColor>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <utility>

class QPainter;

namespace qh {

// Lays out and draws wrapped text in a text style: every line takes exactly the style's line
// height, and the letters are drawn the style's text shift below the top of their line box.
class QHTextLayout {
public:
    QHTextLayout(QString text, const QHTextStyle &style, Qt::Alignment alignment = Qt::AlignLeft);

    // The size the text takes when wrapped at `width` (the widest line's width; a non-positive
    // width lays it out on one line per paragraph).
    QSizeF size(double width) const;
    // The width of the text on one line per paragraph.
    double idealWidth() const;
    void draw(QPainter &painter, const QPointF &topLeft, double width, const QColor &color) const;
    // The same, at most `maxLines` lines: when more text follows, the last line drawn ends in an
    // ellipsis instead of being cut.
    void draw(QPainter &painter, const QPointF &topLeft, double width, int maxLines, const QColor &color) const;
    // The texts of the lines drawn at `width`, at most `maxLines` of them (negative: all), the
    // last ending in an ellipsis when text was left out.
    QStringList lines(double width, int maxLines = -1) const;

    const QString &text() const { return m_text; }
    const QHTextStyle &style() const { return m_style; }

private:
    QString m_text;
    QHTextStyle m_style;
    Qt::Alignment m_alignment;
};

// The widths two texts sharing a line get, out of `available` (the line less its gaps), from the
// widths they would take whole: each keeps its own while both fit; otherwise the shorter keeps its
// own up to half and the longer takes the rest, so only what does not fit is cut.
std::pair<double, double> qhSharedLineWidths(double first, double second, double available);

} // namespace qh
