/*
 * Measures and paints the tooltip bubble. setContent stores the strings and resizes the widget to
 * sizeHint, which adds up text widths, line heights and padding; paintEvent repeats the same sums
 * to place each line. The two must change together, or text is cut off or sits off centre. The
 * bubble has a translucent background and takes no mouse events, so the controls beneath still get
 * them.
 */
#include "ui/widget/views/WidgetTooltip.h"

#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/widget/model/WidgetNotification.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
QFont textFont() { return WidgetNotification::widgetFont(15, 400); }
QFont shortcutFont() { return WidgetNotification::widgetFont(15, 700); }
QFont hintFont() { return WidgetNotification::widgetFont(13, 400); }
const QColor &hintColor = WidgetPalette::stone;
const QColor &border = WidgetPalette::charcoal;

double lineHeight(const QFont &font, double minimum) { return std::max(minimum, std::ceil(QFontMetricsF(font).height())); }
} // namespace

WidgetTooltip::WidgetTooltip(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void WidgetTooltip::setContent(const QString &text, const std::optional<QString> &shortcut, const std::optional<QString> &hint)
{
    m_text = text;
    m_shortcut = shortcut;
    m_hint = hint;
    resize(sizeHint());
    updateGeometry();
    update();
}

// The 28 and 12 are the padding of both sides together. Text 80 wide with a 30-wide shortcut makes
// a first line of 114, so 142 by 32 when the lines keep their minimum heights, and 50 high with a
// hint no wider than that.
QSize WidgetTooltip::sizeHint() const
{
    double first = WidgetNotification::textWidth(m_text, textFont());
    if (m_shortcut)
        first += 4 + WidgetNotification::textWidth(*m_shortcut, shortcutFont());
    double width = first;
    double height = lineHeight(textFont(), 20);
    if (m_hint) {
        width = std::max(width, double(WidgetNotification::textWidth(*m_hint, hintFont())));
        height += lineHeight(hintFont(), 18);
    }
    return QSize(int(std::ceil(width + 28)), int(std::ceil(height + 12)));
}

void WidgetTooltip::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bubble(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(bubble, 16, 16);
    painter.setPen(QPen(border, 1));
    painter.setBrush(Qt::NoBrush);
    // Moving in by half a pixel keeps the 1-px stroke inside the widget, and the radius shrinks by
    // as much.
    painter.drawRoundedRect(bubble.adjusted(0.5, 0.5, -0.5, -0.5), 15.5, 15.5);

    const double firstHeight = lineHeight(textFont(), 20);
    double first = WidgetNotification::textWidth(m_text, textFont());
    if (m_shortcut)
        first += 4 + WidgetNotification::textWidth(*m_shortcut, shortcutFont());
    // Centres text and shortcut as one group, which matters when a wider hint has set the width.
    double x = (width() - first) / 2;
    painter.setPen(WidgetPalette::white);
    painter.setFont(textFont());
    painter.drawText(QRectF(x, 6, first + 1, firstHeight), Qt::AlignLeft | Qt::AlignVCenter, m_text);
    if (m_shortcut) {
        x += WidgetNotification::textWidth(m_text, textFont()) + 4;
        painter.setFont(shortcutFont());
        painter.drawText(QRectF(x, 6, width() - x, firstHeight), Qt::AlignLeft | Qt::AlignVCenter, *m_shortcut);
    }
    if (m_hint) {
        painter.setFont(hintFont());
        painter.setPen(hintColor);
        painter.drawText(QRectF(14, 6 + firstHeight, width() - 28, lineHeight(hintFont(), 18)), Qt::AlignHCenter | Qt::AlignVCenter, *m_hint);
    }
}

} // namespace qh

#include "moc_WidgetTooltip.cpp"
