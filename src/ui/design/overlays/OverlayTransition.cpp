/*
 * Works out how an overlay looks while it comes and goes: the state for a phase, the blend of two
 * states, and their effect on a painter.
 */
#include "ui/design/overlays/OverlayTransition.h"

#include <QPainter>

namespace qh {

QHTransitionState QHTransitionState::interpolate(const QHTransitionState &from, const QHTransitionState &to,
                                                 double fraction)
{
    auto mix = [fraction](double a, double b) { return a + (b - a) * fraction; };
    QHTransitionState s;
    s.scale = mix(from.scale, to.scale);
    s.offsetY = mix(from.offsetY, to.offsetY);
    // Only opacity is clamped: at fraction 1.1, a scale from 0.9 to 1 gives 1.01, but an opacity
    // from 0 to 1 stays 1.
    s.opacity = qBound(0.0, mix(from.opacity, to.opacity), 1.0);
    return s;
}

void QHTransitionState::applyTo(QPainter &painter, const QRectF &bounds) const
{
    const QPointF centre = bounds.center();
    // The painter applies the last transform first, so the offset is not scaled: 16 points stay 16
    // at scale 0.9.
    painter.translate(0, offsetY);
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);
    painter.setOpacity(painter.opacity() * opacity);
}

QHTransitionState QHToastTransition::state(QHTransitionPhase phase) const
{
    switch (phase) {
    case QHTransitionPhase::AboutToAppear:
        return {0.9, 16, 1};
    case QHTransitionPhase::Identity:
        return {};
    case QHTransitionPhase::Disappeared:
        return {1, -16, 0};
    }
    return {};
}

QHTransitionState reducedMotionTransition(const QHTransitionState &state, QHTransitionPhase phase, bool reduceMotion)
{
    if (!reduceMotion)
        return state;
    return {1, 0, phase == QHTransitionPhase::Identity ? 1.0 : 0.0};
}

} // namespace qh
