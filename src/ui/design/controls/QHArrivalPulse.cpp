/*
 * Drives one fading value from 1 to 0 and paints it as a translucent fill under a row.
 * setActive(), setShown() and the row's Show event can each start the fade, and every change of
 * the value repaints the widget, which paints the fill again at its new strength. A watched row is
 * served through the event filter; a painted row has no filter, so its list must call setShown()
 * and paint() itself.
 */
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
    // Created with the row as its argument, the animator is then owned by the pulse, so it goes
    // when the pulse does.
    m_glow->setParent(this);
    row->installEventFilter(this);
    connect(m_glow, &QHAnimator::valueChanged, row, qOverload<>(&QWidget::update));
}

QHArrivalPulse::QHArrivalPulse(QWidget *list, double cornerRadius, PaintedRow, const Clock &clock)
    : QObject(list)
    , m_row(list)
    , m_cornerRadius(cornerRadius)
    , m_painted(true)
    , m_glow(new QHAnimator(list, 0, clock))
{
    m_glow->setParent(this);
    connect(m_glow, &QHAnimator::valueChanged, list, qOverload<>(&QWidget::update));
}

void QHArrivalPulse::setActive(bool active)
{
    if (active == m_active)
        return;
    m_active = active;
    // Activating a hidden row only records the state; the pulse waits until the row is shown.
    if (active && isShown())
        pulse();
}

bool QHArrivalPulse::isShown() const
{
    if (m_painted)
        return m_shown && m_row && m_row->isVisible();
    return m_row && m_row->isVisible();
}

void QHArrivalPulse::setShown(bool shown)
{
    // A watched row learns of its showing from its own events, so this call does nothing for it.
    if (!m_painted || shown == m_shown)
        return;
    m_shown = shown;
    if (shown && m_active && isShown())
        pulse();
}

void QHArrivalPulse::paint(QPainter &painter, const QRectF &rect, QHAppearance appearance) const
{
    const double strength = glow();
    if (strength <= 0)
        return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Multiplied into the opacity already set, so a list drawn at 0.5 shows a half-faded fill at
    // 0.25.
    painter.setOpacity(painter.opacity() * strength);
    painter.fillPath(QHShapeTokens::roundedRect(rect, m_cornerRadius), QHColor::mutedHover.resolve(appearance));
    painter.restore();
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
    // Starts from the full value set above, so a pulse during an earlier fade begins again at full
    // strength.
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
            // The painter ends with this block, before the row opens its own: a widget can have
            // only one active painter at a time.
            paint(painter, QRectF(m_row->rect()), QHDrawContext::of(m_row).appearance);
        }
    }
    // The base returns false, which lets the event go on to the row; returning true for a paint
    // event would leave the row's content unpainted.
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_QHArrivalPulse.cpp"
