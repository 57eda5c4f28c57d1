#pragma once

#include "core/Clock.h"
#include "ui/widget/control/WidgetGeometry.h"

#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <optional>

namespace qh {
class QHAnimator;
}

namespace qh::widget {

// Where a drag runs: the display's frame and the frame the widget is placed in there (visible
// frame on the desktop, safe-area frame with the chrome hidden), both in desktop space (y up).
struct FloatingWidgetDragGeometry {
    QRectF screenFrame;
    QRectF placementFrame;

    // Where the pill would sit on an edge, desktop space.
    QPointF anchor(WidgetEdge edge) const;
    // The target capsule of an edge, in overlay coordinates (the display's top-left, y down).
    QRectF targetRect(WidgetEdge edge) const;
    // A desktop point in overlay coordinates.
    QPointF toOverlay(QPointF desktop) const;
    // The edge nearest to a desktop point: another edge wins only when strictly nearer than the
    // current one, so ties never change it.
    WidgetEdge nearestEdge(QPointF desktop, WidgetEdge current) const;

    friend bool operator==(const FloatingWidgetDragGeometry &, const FloatingWidgetDragGeometry &) = default;
};

// One drag of the widget: dragging, then dropping on an edge or cancelling.
class FloatingWidgetDragSession : public QObject {
    Q_OBJECT
public:
    enum class Phase { dragging, dropping, cancelling };

    FloatingWidgetDragSession(const FloatingWidgetDragGeometry &geometry, WidgetEdge originalEdge, QPointF cursor);

    const FloatingWidgetDragGeometry &geometry() const { return m_geometry; }
    WidgetEdge originalEdge() const { return m_originalEdge; }
    QPointF cursor() const { return m_cursor; } // overlay coordinates
    WidgetEdge nearest() const { return m_nearest; }
    Phase phase() const { return m_phase; }
    std::optional<WidgetEdge> droppingEdge() const { return m_dropEdge; }
    bool isShown() const { return m_shown; }
    // Where the token is drawn: the pointer, or the drop edge's anchor while dropping.
    QPointF tokenPosition() const;

    // A move in desktop space; returns whether the nearest edge changed.
    bool moveTo(QPointF desktop);
    void drop();
    void cancel();
    void setShown(bool shown);

Q_SIGNALS:
    void changed();

private:
    FloatingWidgetDragGeometry m_geometry;
    WidgetEdge m_originalEdge;
    QPointF m_cursor;
    WidgetEdge m_nearest;
    Phase m_phase = Phase::dragging;
    std::optional<WidgetEdge> m_dropEdge;
    bool m_shown = false;
};

// The full-screen overlay of a drag: a dimmed display with a target capsule at each edge, the
// nearest one brighter, and a round token under the pointer. It never takes the mouse (the pill
// keeps the grab) and never the focus. Where windows cannot be translucent it draws the picture
// of the display taken when the drag began under its dimming. It fades in (0.12 s) when shown and
// out (0.2 s) when hidden, the token glides to the drop edge (0.3 s), and a capsule becoming or
// ceasing to be the nearest changes over 0.15 s; under reduce motion the first three are a
// 0.12 s fade and the nearest capsule is not enlarged.
class FloatingWidgetDragOverlay : public QWidget {
    Q_OBJECT
public:
    FloatingWidgetDragOverlay(FloatingWidgetDragSession &session, const QRect &globalGeometry, QPixmap background,
                              bool reduceMotion, const Clock &clock = SystemClock::monotonic());
    bool hasBackground() const { return !m_background.isNull(); }
    // The drawn state now: the stack's opacity, the token's centre (overlay coordinates) and how
    // far each edge's capsule has gone towards its nearest look (0 to 1).
    double opacity() const;
    QPointF tokenPosition() const;
    double nearness(WidgetEdge edge) const;

    // The token under the pointer: a black disc with the waveform glyph and a soft shadow below.
    static constexpr double tokenDiameter = 30;
    static constexpr double tokenGlyphSize = 13;
    static constexpr double tokenGlyphStroke = 2.25;
    static constexpr double tokenShadowRadius = 6;
    static constexpr double tokenShadowOffset = 2;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void follow();
    QHAnimator *nearAnimator(WidgetEdge edge) const;
    bool reducesMotion() const;
    const QImage &tokenShadow(double ratio) const;

    FloatingWidgetDragSession &m_session;
    QPixmap m_background;
    bool m_reduceMotion;
    QHAnimator *m_shown;
    QHAnimator *m_glide;
    std::array<QHAnimator *, 3> m_near{};
    bool m_wasShown = false;
    bool m_gliding = false;
    QPointF m_glideFrom;
    WidgetEdge m_nearest;
    mutable QImage m_tokenShadow;
};

} // namespace qh::widget
