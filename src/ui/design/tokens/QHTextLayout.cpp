/*
 * Breaks text into lines of a fixed height and measures, lists or draws them. Nothing laid out is
 * kept: size, idealWidth, lines and draw each run layOut again from the stored text, style and
 * alignment, so their results agree as long as they are given the same width. Drawing with a line
 * limit first asks lines whether text was cut, and only then draws line by line. A separate helper
 * divides one line between two texts.
 */
#include "ui/design/tokens/QHTextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace qh {

namespace {

// One layout per paragraph, held by shared pointer because a QTextLayout cannot be copied. Width
// is that of the widest line, and lines counts across all paragraphs.
struct Laid {
    QList<std::shared_ptr<QTextLayout>> paragraphs;
    double width = 0;
    int lines = 0;
};

Laid layOut(const QString &text, const QHTextStyle &style, Qt::Alignment alignment, double width)
{
    Laid laid;
    const QFont font = style.font();
    const double lineBox = style.lineBoxHeight();
    // A non-positive width becomes a huge one, so that lines end only at paragraph ends.
    const double wrapWidth = width > 0 ? width : std::numeric_limits<double>::max() / 4;
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    // split keeps empty parts, so two newlines in a row leave an empty paragraph between them.
    for (const QString &paragraph : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_shared<QTextLayout>(paragraph, font);
        layout->setTextOption(option);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            line.setLineWidth(width > 0 ? width : wrapWidth);
            // The position counts lines over all paragraphs, not within this one: with a 20-point
            // box the third line of the text sits at 40. That is why draw can use one origin for
            // every paragraph.
            line.setPosition(QPointF(0, laid.lines * lineBox));
            laid.width = std::max(laid.width, line.naturalTextWidth());
            ++laid.lines;
        }
        layout->endLayout();
        laid.paragraphs.append(layout);
    }
    return laid;
}

} // namespace

QHTextLayout::QHTextLayout(QString text, const QHTextStyle &style, Qt::Alignment alignment)
    : m_text(std::move(text)), m_style(style), m_alignment(alignment)
{
}

QSizeF QHTextLayout::size(double width) const
{
    const Laid laid = layOut(m_text, m_style, m_alignment, width);
    return QSizeF(std::ceil(laid.width), laid.lines * m_style.lineBoxHeight());
}

double QHTextLayout::idealWidth() const
{
    return std::ceil(layOut(m_text, m_style, m_alignment, 0).width);
}

QStringList QHTextLayout::lines(double width, int maxLines) const
{
    const Laid laid = layOut(m_text, m_style, m_alignment, width > 0 ? width : idealWidth());
    QStringList out;
    for (const auto &layout : laid.paragraphs) {
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            out << layout->text().mid(line.textStart(), line.textLength());
        }
    }
    if (maxLines < 0 || out.size() <= maxLines)
        return out;
    // What the last line would have to hold, elided to the width.
    const QString rest = out.mid(std::max(0, maxLines - 1)).join(QLatin1Char(' ')).simplified();
    // With five lines and a limit of three, the first two stay and lines three to five, joined by
    // spaces, are elided into the third. A limit of 0 leaves the list empty.
    out = out.mid(0, std::max(0, maxLines - 1));
    if (maxLines > 0)
        out << QFontMetricsF(m_style.font()).elidedText(rest + QStringLiteral(" \u2026"), Qt::ElideRight,
                                                          width > 0 ? width : idealWidth());
    return out;
}

void QHTextLayout::draw(QPainter &painter, const QPointF &topLeft, double width, int maxLines, const QColor &color) const
{
    const QStringList shown = lines(width, maxLines);
    // An ellipsis at the end of a full list is the sign that text was cut. Anything shorter is
    // drawn from the full layout.
    if (maxLines < 0 || shown.size() < maxLines || shown.isEmpty() || !shown.last().endsWith(QChar(0x2026))) {
        draw(painter, topLeft, width, color);
        return;
    }
    // Each line on its own, in the line boxes the full text would use.
    for (int i = 0; i < shown.size(); ++i)
        QHTextLayout(shown.at(i), m_style, m_alignment).draw(painter, topLeft + QPointF(0, i * m_style.lineBoxHeight()), width, color);
}

void QHTextLayout::draw(QPainter &painter, const QPointF &topLeft, double width, const QColor &color) const
{
    const Laid laid = layOut(m_text, m_style, m_alignment, width > 0 ? width : idealWidth());
    painter.save();
    painter.setPen(color);
    // The shift moves the letters inside their boxes; the boxes themselves stay where size counts
    // them.
    const QPointF origin = topLeft + QPointF(0, m_style.textShift());
    for (const auto &layout : laid.paragraphs)
        layout->draw(&painter, origin);
    painter.restore();
}

std::pair<double, double> qhSharedLineWidths(double first, double second, double available)
{
    available = std::max(0.0, available);
    if (first + second <= available)
        return {first, second};
    // Widths 30 and 100 in 100 give 30 and 70; 80 and 90 in 100 give 50 each. The two results then
    // add up to what is available.
    if (first <= second) {
        const double kept = std::min(first, available / 2);
        return {kept, available - kept};
    }
    const double kept = std::min(second, available / 2);
    return {available - kept, kept};
}

} // namespace qh
