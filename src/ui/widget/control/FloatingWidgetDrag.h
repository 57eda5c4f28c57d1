#pragma once

#include "ui/widget/control/WidgetGeometry.h"

#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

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
// of the display taken when the drag began under its dimming.
class FloatingWidgetDragOverlay : public QWidget {
    Q_OBJECT
public:
    FloatingWidgetDragOverlay(FloatingWidgetDragSession &session, const QRect &globalGeometry, QPixmap background,
                              bool reduceMotion);
    bool hasBackground() const { return !m_background.isNull(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    FloatingWidgetDragSession &m_session;
    QPixmap m_background;
    bool m_reduceMotion;
};

} // namespace qh::widget
