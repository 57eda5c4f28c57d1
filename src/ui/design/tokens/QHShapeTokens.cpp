#include "ui/design/tokens/QHShapeTokens.h"

#include <algorithm>

namespace qh::QHShapeTokens {

namespace {

// The continuous corner, in units of its radius, from where it leaves the straight edge to the
// middle of the corner (the other half mirrors it): three cubic curves whose curvature grows
// from zero, as the platform's continuous corners do.
constexpr double extent = 1.52866483;

struct Corner {
    QPointF corner;   // the rectangle's corner point
    QPointF alongIn;  // unit vector along the incoming edge (toward the corner)
    QPointF alongOut; // unit vector along the outgoing edge (away from the corner)
};

void addContinuousCorner(QPainterPath &path, const Corner &c, double r)
{
    // Points in a frame where u runs along the incoming edge toward the corner and v along the
    // outgoing edge away from it, both measured from the corner.
    const auto at = [&](double u, double v) { return c.corner - c.alongIn * u + c.alongOut * v; };
    path.lineTo(at(extent * r, 0));
    path.cubicTo(at(1.08849323 * r, 0), at(0.86840689 * r, 0.02022796 * r), at(0.66993427 * r, 0.06549600 * r));
    path.cubicTo(at(0.37282409 * r, 0.16597690 * r), at(0.16597690 * r, 0.37282409 * r), at(0.06549600 * r, 0.66993427 * r));
    path.cubicTo(at(0.02022796 * r, 0.86840689 * r), at(0, 1.08849323 * r), at(0, extent * r));
}

void addCircularCorner(QPainterPath &path, const Corner &c, double r)
{
    constexpr double k = 0.5522847498; // 4/3 tan(pi/8)
    const auto at = [&](double u, double v) { return c.corner - c.alongIn * u + c.alongOut * v; };
    path.lineTo(at(r, 0));
    path.cubicTo(at(r * (1 - k), 0), at(0, r * (1 - k)), at(0, r));
}

} // namespace

QPainterPath roundedRect(const QRectF &rect, const QHCornerRadii &radii, QHCornerStyle style)
{
    QPainterPath path;
    if (rect.isEmpty())
        return path;
    const double limit = std::min(rect.width(), rect.height()) / 2;
    const Corner corners[4] = {
        {rect.topRight(), QPointF(1, 0), QPointF(0, 1)},
        {rect.bottomRight(), QPointF(0, 1), QPointF(-1, 0)},
        {rect.bottomLeft(), QPointF(-1, 0), QPointF(0, -1)},
        {rect.topLeft(), QPointF(0, -1), QPointF(1, 0)},
    };
    const double wanted[4] = {radii.topRight, radii.bottomRight, radii.bottomLeft, radii.topLeft};
    double r[4];
    bool continuous[4];
    for (int i = 0; i < 4; ++i) {
        r[i] = std::clamp(wanted[i], 0.0, limit);
        // A continuous corner needs 1.53 radii of edge on each side; where the edges are too
        // short for that the corner falls back to a circular one, which needs only one.
        continuous[i] = style == QHCornerStyle::continuous && r[i] * extent <= limit;
    }
    // Start on the top edge, where the top-left corner ends.
    path.moveTo(rect.topLeft() + QPointF(r[3] * (continuous[3] ? extent : 1.0), 0));
    for (int i = 0; i < 4; ++i) {
        if (r[i] <= 0)
            path.lineTo(corners[i].corner);
        else if (continuous[i])
            addContinuousCorner(path, corners[i], r[i]);
        else
            addCircularCorner(path, corners[i], r[i]);
    }
    path.closeSubpath();
    return path;
}

QPainterPath roundedRect(const QRectF &rect, double radius, QHCornerStyle style)
{
    return roundedRect(rect, QHCornerRadii{radius, radius, radius, radius}, style);
}

QPainterPath capsule(const QRectF &rect)
{
    return roundedRect(rect, std::min(rect.width(), rect.height()) / 2, QHCornerStyle::circular);
}

} // namespace qh::QHShapeTokens
