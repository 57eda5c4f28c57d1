#include "ui/meetings/rows/RowLabel.h"

#include "ui/design/tokens/QHDrawContext.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace qh {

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
    update();
}

void RowLabel::setOpacity(double opacity)
{
    m_opacity = opacity;
    update();
}

void RowLabel::setStrikeOut(bool strike)
{
    m_strike = strike;
    update();
}

QSize RowLabel::sizeHint() const
{
    const QFontMetricsF metrics(m_style.font());
    // No slack beyond the advance: a row's subtitle and its status tail read as one line of text.
    return QSize(int(std::ceil(metrics.horizontalAdvance(m_text))), int(std::ceil(m_style.lineBoxHeight())));
}

QSize RowLabel::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void RowLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setOpacity(m_opacity);
    QFont font = m_style.font();
    font.setStrikeOut(m_strike);
    p.setFont(font);
    p.setPen(m_color->resolve(QHDrawContext::of(this).appearance));
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(m_text, Qt::ElideRight, width());
    const double baseline = m_style.textShift() + metrics.ascent();
    p.drawText(QPointF(0, baseline), shown);
}

} // namespace qh

#include "moc_RowLabel.cpp"
