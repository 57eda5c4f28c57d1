/*
 * Turns the views' hit regions into the panel's input shape and returns it only on a change; the
 * shape is recorded as applied at once, so the caller has to apply what it gets.
 */
#include "ui/widget/control/WidgetMouseTransparency.h"

namespace qh::widget {

std::vector<QRect> WidgetMouseTransparency::shapeOf(const std::vector<QRectF> &regions)
{
    std::vector<QRect> shape;
    shape.reserve(regions.size());
    for (const QRectF &region : regions) {
        // Rounds outwards: (0.5, 0.5) sized 10 by 10 becomes (0, 0) sized 11 by 11.
        const QRect pixels = region.toAlignedRect();
        if (!pixels.isEmpty())
            shape.push_back(pixels);
    }
    return shape;
}

std::optional<std::vector<QRect>> WidgetMouseTransparency::update(const Inputs &inputs)
{
    // Hiding still empties the shape during a press.
    if (inputs.shown && inputs.onboardingCompleted && inputs.buttonHeld)
        return std::nullopt;
    std::vector<QRect> shape;
    if (inputs.shown && inputs.onboardingCompleted && inputs.hitRegions)
        shape = shapeOf(*inputs.hitRegions);
    if (shape == m_applied)
        return std::nullopt;
    m_applied = shape;
    return shape;
}

} // namespace qh::widget
