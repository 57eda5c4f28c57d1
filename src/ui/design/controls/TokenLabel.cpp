#include "ui/design/controls/TokenLabel.h"

#include "ui/design/tokens/QHDrawContext.h"

#include <algorithm>
#include <cmath>

namespace qh {

TokenLabel::TokenLabel(const QString &text, const QHColorValue &color, QWidget *parent) : QLabel(text, parent), m_color(&color)
{
    setTextFormat(Qt::PlainText);
}

void TokenLabel::setColor(const QHColorValue &color)
{
    m_color = &color;
    update();
}

void TokenLabel::setTextStyle(const QHTextStyle &style)
{
    setFont(style.font());
    m_lineBox = int(std::ceil(style.lineBoxHeight()));
    updateGeometry();
}

int TokenLabel::atLeast(int height) const
{
    const QMargins margins = contentsMargins();
    return m_lineBox > 0 ? std::max(height, m_lineBox + margins.top() + margins.bottom()) : height;
}

QSize TokenLabel::sizeHint() const
{
    const QSize size = QLabel::sizeHint();
    return {size.width(), atLeast(size.height())};
}

QSize TokenLabel::minimumSizeHint() const
{
    const QSize size = QLabel::minimumSizeHint();
    return {size.width(), atLeast(size.height())};
}

int TokenLabel::heightForWidth(int width) const
{
    const int height = QLabel::heightForWidth(width);
    return height < 0 ? height : atLeast(height);
}

void TokenLabel::paintEvent(QPaintEvent *event)
{
    const QColor ink = m_color->resolve(QHDrawContext::of(this).appearance);
    if (palette().color(QPalette::WindowText) != ink) {
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, ink);
        colours.setColor(QPalette::Text, ink);
        setPalette(colours);
    }
    QLabel::paintEvent(event);
}

} // namespace qh

#include "moc_TokenLabel.cpp"
