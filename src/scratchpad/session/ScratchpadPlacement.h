#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace qh {

// Where a scratchpad panel goes. The rules are stated in screen coordinates with the origin at
// the bottom left of the main screen and y growing upwards, a frame's origin being its
// bottom-left corner; flip() converts to and from Qt's top-left, y-down global coordinates.
// Pure; main thread or any.
struct ScratchpadPlacement {
    enum class WidgetEdge { Bottom, Left, Right };

    // The anchor of a placement.
    struct Origin {
        enum class Kind { Pointer, Widget, Detached };
        Kind kind = Kind::Pointer;
        QPointF point;          // pointer, detached
        QRectF pill;            // widget
        WidgetEdge edge = WidgetEdge::Bottom;

        static Origin pointer(QPointF p) { return {Kind::Pointer, p, {}, WidgetEdge::Bottom}; }
        static Origin widget(QRectF pill, WidgetEdge edge) { return {Kind::Widget, {}, pill, edge}; }
        static Origin detached(QPointF p) { return {Kind::Detached, p, {}, WidgetEdge::Bottom}; }
        // The point that chooses the screen: the anchor's point, or the pill's centre.
        QPointF referencePoint() const { return kind == Kind::Widget ? pill.center() : point; }
    };

    // Offsets of a detached tab's window from the pointer that holds it.
    static constexpr qreal detachedInset = 100;
    static constexpr qreal detachedDrop = 18;
    static constexpr qreal widgetGap = 8;

    // The panel's frame for an anchor on a screen's visible frame (empty: no screen).
    static QRectF origin(const Origin &anchor, QSizeF size, const QRectF &visible);
    // The frame moved, and shrunk if need be, into the visible frame.
    static QRectF clamp(const QRectF &frame, const QRectF &visible);
    // The frame onto the screen it lies on or overlaps most, else the fallback, else the first.
    static QRectF fit(const QRectF &frame, const QList<QRectF> &screens, const std::optional<QRectF> &fallback);

    // Between Qt's global coordinates and the y-up ones; `mainBottom` is the bottom edge of the
    // main screen's geometry in Qt's coordinates. Its own inverse.
    static QRectF flip(const QRectF &rect, qreal mainBottom) { return {rect.x(), mainBottom - rect.y() - rect.height(), rect.width(), rect.height()}; }
    static QPointF flip(QPointF point, qreal mainBottom) { return {point.x(), mainBottom - point.y()}; }
};

} // namespace qh
