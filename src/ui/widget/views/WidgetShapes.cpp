#include "ui/widget/views/WidgetShapes.h"

#include <algorithm>
#include <cmath>

namespace qh {

double WidgetMorphShape::radius(const QRectF &rect, double inset)
{
    return std::max(0.0, std::min(std::min(rect.width(), rect.height()) / 2, 24.0) - inset);
}

QPainterPath WidgetMorphShape::path(const QRectF &rect) const
{
    const double r = radius(rect, insetAmount);
    QPainterPath path;
    path.addRoundedRect(rect.adjusted(insetAmount, insetAmount, -insetAmount, -insetAmount), r, r);
    return path;
}

namespace WidgetMotion {

QEasingCurve bezier(double x1, double y1, double x2, double y2)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1, 1));
    return curve;
}

namespace {
using std::chrono::milliseconds;
WidgetMotionValue make(QEasingCurve curve, int ms) { return {std::move(curve), milliseconds(ms)}; }
} // namespace

const WidgetMotionValue &quickEase() { static const auto v = make(bezier(0.05, 0.6, 0.4, 0.95), 100); return v; }
const WidgetMotionValue &snapSpring() { static const auto v = make(QEasingCurve(QEasingCurve::OutCubic), 220); return v; }
const WidgetMotionValue &fadeOut() { static const auto v = make(QEasingCurve(QEasingCurve::OutQuad), 220); return v; }
const WidgetMotionValue &quickFadeOut() { static const auto v = make(QEasingCurve(QEasingCurve::OutQuad), 120); return v; }
const WidgetMotionValue &shortFadeOut() { static const auto v = make(QEasingCurve(QEasingCurve::OutQuad), 150); return v; }
const WidgetMotionValue &ease() { static const auto v = make(bezier(0.25, 0.1, 0.25, 1.0), 120); return v; }
const WidgetMotionValue &slowEase() { static const auto v = make(bezier(0.25, 0.1, 0.25, 1.0), 180); return v; }
const WidgetMotionValue &surfaceChange() { static const auto v = make(QEasingCurve(QEasingCurve::OutQuad), 220); return v; }
const WidgetMotionValue &settle() { static const auto v = make(QEasingCurve(QEasingCurve::OutQuad), 200); return v; }
const WidgetMotionValue &snapBack() { static const auto v = make(bezier(0.2, 0.9, 0.3, 1.0), 300); return v; }
const WidgetMotionValue &quickFadeIn() { static const auto v = make(QEasingCurve(QEasingCurve::InQuad), 120); return v; }

} // namespace WidgetMotion

} // namespace qh

namespace qh {

namespace {
const QColor black(0, 0, 0);
const QColor cardFill(26, 26, 26);
const QColor border(48, 48, 47);
const QColor idleFill(0, 0, 0, 128);
const QColor idleBorder(255, 255, 255, 128);
const QColor hoverFill(48, 48, 47);
const QColor hoverBorder(91, 91, 89);
const QColor errorBorder(238, 106, 106);
const QColor dimmedBorder(145, 145, 145);
const QColor live(16, 185, 129);
} // namespace

WidgetSurfaceStyle widgetSurfaceStyle(const WidgetSurfaceInputs &in)
{
    using Kind = WidgetPresentationState::Kind;
    const auto &s = in.state;
    if (s.kind == Kind::meeting && s.meeting) {
        if (s.meeting->isNotepadInFront)
            return {black, dimmedBorder, 2, false};
        if (s.isHovering)
            return {hoverFill, hoverBorder, 2, false};
        if (s.meeting->phase == WidgetMeetingPillState::Phase::paused)
            return {black, hoverBorder, 2, false};
        return {black, live, 2, false};
    }
    WidgetSurfaceStyle style;
    if (in.cardShown)
        style = {cardFill, border, 1, true};
    else if (s.kind == Kind::idle)
        style = {in.reduceTransparency ? black : idleFill, idleBorder, 1, false};
    else if (s.kind == Kind::idleHover)
        style = {hoverFill, hoverBorder, 1, false};
    else if (s.kind == Kind::error)
        style = {black, errorBorder, 1.5, false};
    else
        style = {black, border, 1, false};
    if (in.increasedContrast) {
        style.border = QColor(255, 255, 255, int(std::lround(0.85 * 255)));
        style.borderWidth = 1;
    }
    return style;
}

} // namespace qh
