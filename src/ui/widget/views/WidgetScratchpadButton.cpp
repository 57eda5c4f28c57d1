/*
 * Paints the round scratchpad button and cross-fades its colours as the pointer comes and goes.
 * The pointer handlers and outside callers both go through setHovered(), which moves m_hoverAmount
 * between 0 and 1, and paintEvent() mixes the fill and border colours by that amount. onHover is
 * called from the enter and leave events, not from setHovered() itself.
 */
#include "ui/widget/views/WidgetScratchpadButton.h"

#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/widget/views/WidgetShapes.h"

#include <QPainter>
#include <QVariantAnimation>

namespace qh {

namespace {

// The hovered idle pill's colours: black and charcoal at rest, charcoal and graphite hovered.
const QColor &restFill = WidgetPalette::black;
const QColor &hoverFill = WidgetPalette::charcoal;
const QColor &restBorder = WidgetPalette::charcoal;
const QColor &hoverBorder = WidgetPalette::graphite;
const QColor &glyph = WidgetPalette::paper;

} // namespace

WidgetScratchpadButton::WidgetScratchpadButton(QWidget *parent)
    : QAbstractButton(parent)
{
    setFixedSize(side, side);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(tr("Scratchpad"));
    setObjectName(QStringLiteral("WidgetScratchpadButton"));
}

void WidgetScratchpadButton::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    // Stopping the old animation also deletes it (DeleteWhenStopped), and the QPointer then clears
    // itself. The new one starts from the present amount, so leaving at 0.4 fades from 0.4 to 0
    // without a jump.
    if (m_animation)
        m_animation->stop();
    auto *animation = new QVariantAnimation(this);
    const WidgetMotionValue motion = WidgetMotion::quickEase();
    animation->setDuration(int(motion.duration.count()));
    animation->setEasingCurve(motion.curve);
    animation->setStartValue(m_hoverAmount);
    animation->setEndValue(hovered ? 1.0 : 0.0);
    connect(animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_hoverAmount = v.toDouble();
        update();
    });
    m_animation = animation;
    // While the button is not visible the end value applies at once. The animation was never
    // started, so DeleteWhenStopped would not free it and it is deleted here.
    if (isVisible()) {
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        m_hoverAmount = hovered ? 1 : 0;
        delete animation;
        update();
    }
}

void WidgetScratchpadButton::enterEvent(QEnterEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHovered(true);
    if (onHover)
        onHover(true);
}

void WidgetScratchpadButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHovered(false);
    if (onHover)
        onHover(false);
}

void WidgetScratchpadButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(rect());
    painter.setPen(Qt::NoPen);
    painter.setBrush(mixColors(restFill, hoverFill, m_hoverAmount));
    painter.drawEllipse(circle);
    // The border lies inside the circle's edge.
    constexpr double border = 1.5;
    painter.setPen(QPen(mixColors(restBorder, hoverBorder, m_hoverAmount), border));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path, so the inset of 0.75 keeps the 1.5-px stroke between 0 and 1.5
    // px from the edge.
    painter.drawEllipse(circle.adjusted(border / 2, border / 2, -border / 2, -border / 2));
    const QRectF icon(circle.center() - QPointF(7, 7), QSizeF(14, 14));
    QHIcon::paint(painter, icon, QHIconName::msStickyNote2, glyph, QHIcon::Options{14.0, std::nullopt, false});
}

} // namespace qh

#include "moc_WidgetScratchpadButton.cpp"
