#pragma once

#include <QColor>
#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>

#include <chrono>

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

// The widget's shared motion values: a curve and a duration each (the spring is the design
// system's critically damped approximation as an ease-out).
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
