#pragma once

#include "ui/design/tokens/QHMotion.h"

#include <QRectF>

#include <optional>

class QPainter;

namespace qh {

// The side of its anchor on which a popover or menu opens; no side counts as Below.
enum class QHPopoverSide { Below, Above };

// Where an inserted or removed overlay stands in its transition.
enum class QHTransitionPhase { AboutToAppear, Identity, Disappeared };

// How an overlay is drawn at one moment of a transition: scaled about its centre, then moved
// vertically, then faded.
struct QHTransitionState {
    double scale = 1;
    double offsetY = 0; // points, positive downward
    double opacity = 1;

    // The state `fraction` of the way from `from` to `to` (springs may overshoot past 1).
    static QHTransitionState interpolate(const QHTransitionState &from, const QHTransitionState &to, double fraction);
    // Applies the state to a painter that is about to draw an overlay filling `bounds`.
    void applyTo(QPainter &painter, const QRectF &bounds) const;

    friend bool operator==(const QHTransitionState &, const QHTransitionState &) = default;
};

// Toasts: they rise 16 points into place growing from 90 %, fully opaque, and leave rising a
// further 16 points while fading out.
struct QHToastTransition {
    QHTransitionState state(QHTransitionPhase phase) const;
    // The springs of insertion and removal.
    static const QHAnimation &insertion() { return QHMotion::toastIn(); }
    static const QHAnimation &removal() { return QHMotion::toastOut(); }
};

// Under reduce motion any transition becomes a plain cross-fade: no movement, no scaling.
QHTransitionState reducedMotionTransition(const QHTransitionState &state, QHTransitionPhase phase, bool reduceMotion);

} // namespace qh
