#include "ui/design/controls/QHArrivalPulse.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QPainter>
#include <QWidget>

namespace qh {

QHArrivalPulse::QHArrivalPulse(QWidget *row, double cornerRadius, const Clock &clock)
    : QObject(row)
    , m_row(row)
    , m_cornerRadius(cornerRadius)
    , m_glow(new QHAnimator(row, 0, clock))
{
    m_glow->setParent(this);
    row->installEventFilter(this);
    connect(m_glow, &QHAnimator::valueChanged, row, qOverload<>(&QWidget::update));
}

void QHArrivalPulse::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    if (active && m_row && m_row->isVisible())
        pulse();
}

double QHArrivalPulse::glow() const
{
    return std::clamp(m_glow->value(), 0.0, 1.0);
}

void QHArrivalPulse::setGlow(double glow)
{
    m_glow->setValue(glow);
}

void QHArrivalPulse::pulse()
{
    // Visible at once, then the slow fade (the same under reduce motion: it is a single fade).
    m_glow->setValue(1);
    m_glow->animateTo(0, QHMotion::arrivalPulse(), QHReducedMotion::Keep);
}

bool QHArrivalPulse::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_row) {
        if (event->type() == QEvent::Show && m_active) {
            pulse();
        } else if (event->type() == QEvent::Paint && glow() > 0) {
            // Painted before the row's own paint event, so it lies under the content.
            QPainter painter(m_row);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setOpacity(glow());
            painter.fillPath(QHShapeTokens::roundedRect(QRectF(m_row->rect()), m_cornerRadius),
                             QHColor::mutedHover.resolve(QHDrawContext::of(m_row).appearance));
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_QHArrivalPulse.cpp"
