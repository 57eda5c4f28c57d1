/*
 * Paints a widget's picture in a given transition state: setState repaints only on a change, and
 * draw passes a full-size opaque widget straight through, skips an invisible one and scales and
 * fades the rest.
 */
#include "ui/design/overlays/QHTransitionEffect.h"

#include <QPainter>

namespace qh {

void QHTransitionEffect::setState(const QHTransitionState &state)
{
    if (state == m_state)
        return;
    m_state = state;
    update();
}

void QHTransitionEffect::draw(QPainter *painter)
{
    if (m_state.scale == 1 && m_state.opacity >= 1) {
        drawSource(painter);
        return;
    }
    if (m_state.opacity <= 0)
        return;
    QPoint offset;
    const QPixmap picture = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
    if (picture.isNull())
        return;
    painter->save();
    const QRectF bounds(offset, picture.deviceIndependentSize());
    QHTransitionState drawn = m_state;
    // The host's move already carries the offset; applied here too, it would count twice.
    drawn.offsetY = 0;
    drawn.applyTo(*painter, bounds);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawPixmap(offset, picture);
    painter->restore();
}

} // namespace qh

#include "moc_QHTransitionEffect.cpp"
