#pragma once

#include "ui/design/overlays/OverlayTransition.h"

#include <QGraphicsEffect>

namespace qh {

// Draws a widget in one state of its transition: scaled about its centre and faded (the
// vertical offset is the widget's own position, which its host moves). Widgets can't be scaled
// otherwise; this draws their picture scaled.
class QHTransitionEffect final : public QGraphicsEffect {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHTransitionEffect)
public:
    explicit QHTransitionEffect(QObject *parent = nullptr) : QGraphicsEffect(parent) {}

    const QHTransitionState &state() const { return m_state; }
    void setState(const QHTransitionState &state);

protected:
    void draw(QPainter *painter) override;

private:
    QHTransitionState m_state;
};

} // namespace qh
