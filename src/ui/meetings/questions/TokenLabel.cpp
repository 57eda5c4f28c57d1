#include "ui/meetings/questions/TokenLabel.h"

#include "ui/design/tokens/QHDrawContext.h"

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
