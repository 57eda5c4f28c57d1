/*
 * Evaluates cubic easing curves whose ends are fixed at (0, 0) and (1, 1). valueAt first solves
 * for the parameter whose horizontal coordinate is the progress, then reads the height at that
 * parameter.
 */
#include "ui/design/tokens/QHTimingCurve.h"

#include <QEasingCurve>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

double curveX(double t, double x1, double x2)
{
    const double u = 1 - t;
    return 3 * u * u * t * x1 + 3 * u * t * t * x2 + t * t * t;
}

double curveSlope(double t, double x1, double x2)
{
    const double u = 1 - t;
    // The derivative of curveX by t, which Newton's step divides by.
    return 3 * u * u * x1 + 6 * u * t * (x2 - x1) + 3 * t * t * (1 - x2);
}

} // namespace

double bezierParameter(double x, double x1, double /*y1*/, double x2, double /*y2*/)
{
    constexpr double tolerance = 1e-7;
    double t = x;
    for (int step = 0; step < 8; ++step) {
        const double error = curveX(t, x1, x2) - x;
        if (std::abs(error) < tolerance)
            return t;
        const double slope = curveSlope(t, x1, x2);
        // On a nearly flat stretch the division would throw t far off, so bisection takes over.
        if (std::abs(slope) < 1e-6)
            break;
        t -= error / slope;
    }
    double low = 0;
    double high = 1;
    // Newton may have left t outside 0 to 1, so the search restarts from x. Each step halves the
    // interval, relying on curveX rising with t.
    t = x;
    for (int step = 0; step < 40; ++step) {
        const double value = curveX(t, x1, x2);
        if (std::abs(value - x) < tolerance)
            return t;
        if (value < x)
            low = t;
        else
            high = t;
        t = (low + high) / 2;
    }
    return t;
}

double bezierY(double t, double y1, double y2)
{
    const double u = 1 - t;
    return 3 * u * u * t * y1 + 3 * u * t * t * y2 + t * t * t;
}

double QHTimingCurve::valueAt(double x) const
{
    const double clamped = std::clamp(x, 0.0, 1.0);
    return bezierY(bezierParameter(clamped, x1, y1, x2, y2), y1, y2);
}

QEasingCurve easingCurve(const QHTimingCurve &curve)
{
    QEasingCurve out(QEasingCurve::BezierSpline);
    out.addCubicBezierSegment(QPointF(curve.x1, curve.y1), QPointF(curve.x2, curve.y2), QPointF(1, 1));
    return out;
}

} // namespace qh
