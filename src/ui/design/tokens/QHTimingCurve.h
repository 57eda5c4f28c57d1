#pragma once

class QEasingCurve;

namespace qh {

// The control points of a cubic Bézier easing curve from (0, 0) to (1, 1).
struct QHTimingCurve {
    double x1 = 0;
    double y1 = 0;
    double x2 = 1;
    double y2 = 1;

    // The eased value at linear progress x (clamped to 0…1).
    double valueAt(double x) const;

    friend bool operator==(const QHTimingCurve &, const QHTimingCurve &) = default;
};

// The same curve for Qt's animations.
QEasingCurve easingCurve(const QHTimingCurve &curve);

// The curve parameter t at which the curve's horizontal coordinate is x: Newton's method from
// t = x, then bisection when Newton stalls. Only x1 and x2 matter; y1 and y2 are taken so that a
// call site names a whole curve. Callers clamp x to 0…1.
double bezierParameter(double x, double x1, double y1, double x2, double y2);

// The curve's vertical coordinate at parameter t.
double bezierY(double t, double y1, double y2);

} // namespace qh
