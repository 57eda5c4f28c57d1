#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>

#include <chrono>

class QPainter;

namespace qh {

// The pill's outline: a capsule while it is thin, 24-px corners once it is taller and wider than
// 48. An inset pulls the outline in and shrinks the radius by as much, so it stays concentric.
struct WidgetMorphShape {
    double insetAmount = 0;

    static double radius(const QRectF &rect, double inset = 0);
    QPainterPath path(const QRectF &rect) const;
    WidgetMorphShape inset(double amount) const { return {insetAmount + amount}; }
};

// The pill's paint as one comparable value; the root animates every change of it.
struct WidgetSurfaceStyle {
    QColor fill;
    QColor border;
    double borderWidth = 0;
    bool showsShadow = false;
    bool operator==(const WidgetSurfaceStyle &) const = default;
};

// The outline as drawn at one moment: its rectangle, the corner radius the outline's rule gives
// that rectangle, its paint and how strongly its drop shadow shows (0 to 1).
struct WidgetOutlineFrame {
    QRectF rect;
    WidgetSurfaceStyle style;
    double shadow = 0;
    double radius() const { return WidgetMorphShape::radius(rect); }
};

// The outline on its way from one frame to another: the pill growing into a card, a card into
// the next one or back into the pill. The rectangle and the paint move by the eased progress;
// the corners are recomputed for every rectangle, so a capsule rounds out into 24-px corners as
// it grows rather than stretching.
struct WidgetOutlineMorph {
    WidgetOutlineFrame from;
    WidgetOutlineFrame to;
    WidgetOutlineFrame at(double eased) const;
};

// Fills the outline, casts its shadow and strokes its border inside the edge.
void paintWidgetOutline(QPainter &painter, const WidgetOutlineFrame &frame);

// The widget's shared motion values: a curve and a duration each (the spring's curve is the
// design system's critically damped spring, its duration the time it takes to settle).
struct WidgetMotionValue {
    QEasingCurve curve;
    std::chrono::milliseconds duration;
};
namespace WidgetMotion {
const WidgetMotionValue &quickEase();
const WidgetMotionValue &snapSpring();
const WidgetMotionValue &fadeOut();
const WidgetMotionValue &quickFadeOut();
const WidgetMotionValue &shortFadeOut();
const WidgetMotionValue &ease();
const WidgetMotionValue &slowEase();
const WidgetMotionValue &surfaceChange();
const WidgetMotionValue &settle();
const WidgetMotionValue &snapBack();
const WidgetMotionValue &quickFadeIn();
QEasingCurve bezier(double x1, double y1, double x2, double y2);
} // namespace WidgetMotion

} // namespace qh

#include "ui/widget/model/WidgetPresentation.h"

namespace qh {

// The pill's paint for what the widget shows. `cardShown`: a card fills the panel.
struct WidgetSurfaceInputs {
    WidgetPresentationState state;
    bool cardShown = false;
    bool reduceTransparency = false;
    bool increasedContrast = false;
};
WidgetSurfaceStyle widgetSurfaceStyle(const WidgetSurfaceInputs &inputs);

} // namespace qh
