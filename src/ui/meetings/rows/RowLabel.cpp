/*
 * Draws one line of text, cut with an ellipsis when the widget is too narrow, and reports the size
 * the full line needs. The setters store their value and ask for a repaint, and a new text also
 * asks the layout to measure again. Colour tokens are kept by address and resolved in paintEvent,
 * so the ink follows the appearance in force when the line is drawn.
 */
#include "ui/meetings/rows/RowLabel.h"

#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

// The address of `color` is kept, so the token must outlive the label; a temporary would not do.
RowLabel::RowLabel(QString text, const QHTextStyle &style, const QHColorValue &color, QWidget *parent)
    : QWidget(parent)
    , m_text(std::move(text))
    , m_style(style)
    , m_color(&color)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(m_text);
}

void RowLabel::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void RowLabel::setColor(const QHColorValue &color)
{
    m_color = &color;
    // Ends any blend, which paintEvent would otherwise go on mixing in.
    m_towards = nullptr;
    update();
}

void RowLabel::setColor(const QHColorValue &from, const QHColorValue &to, double amount)
{
    // Tokens are compared by address, so repeated calls with the same blend cost no repaint.
    if (m_color == &from && m_towards == &to && m_amount == amount)
        return;
    m_color = &from;
    m_towards = &to;
    m_amount = amount;
    update();
}

void RowLabel::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void RowLabel::setStrikeOut(bool strike, const QString &spokenAs)
{
    m_strike = strike;
    m_strikeSpokenAs = spokenAs;
    update();
}

QSize RowLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_style.font());
    // No slack beyond the advance: a row's subtitle and its status tail read as one line of text.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(m_style.lineBoxHeight())));
}

// A minimum width of zero lets a layout squeeze the label until it elides.
QSize RowLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void RowLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_opacity);
    QFont font = m_style.font();
    font.setStrikeOut(m_strike);
    p.setFont(font);
    const QHAppearance look = QHDrawContext::of(this).appearance;
    QColor ink = m_color->resolve(look);
    if (m_towards && m_amount > 0) {
        const QColor to = m_towards->resolve(look);
        const double t = std::clamp(m_amount, 0.0, 1.0);
        // Each channel moves by the same share: red 0.2 towards 0.6 at an amount of 0.25 gives
        // 0.3.
        ink = QColor::fromRgbF(ink.redF() + (to.redF() - ink.redF()) * t, ink.greenF() + (to.greenF() - ink.greenF()) * t,
                               ink.blueF() + (to.blueF() - ink.blueF()) * t, ink.alphaF() + (to.alphaF() - ink.alphaF()) * t);
    }
    p.setPen(ink);
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, width());
    // drawText takes the baseline and not the top, hence the ascent.
    const double baseline = m_style.textShift() + metrics.ascent();
    p.drawText(QPointF(0, baseline), shown);
    if (m_strike && !m_strikeSpokenAs.isEmpty())
        QHIcon::markPainted(p, QRectF(rect()), m_strikeSpokenAs);
}

} // namespace qh

#include "moc_RowLabel.cpp"
