#pragma once

#include <QRect>
#include <QRectF>

#include <optional>
#include <vector>

namespace qh::widget {

// Where the widget's panel takes the mouse. On X11 the panel's input shape is the union of the
// views' hit regions (panel-local, top-left origin), so the X server sends every other click to
// the windows below without a pointer monitor. The shape is empty (all clicks pass) while the
// widget is hidden or onboarding has not completed, and it does not change while a button is
// held, so a press keeps its window until the release.
class WidgetMouseTransparency {
public:
    struct Inputs {
        bool shown = false;
        bool onboardingCompleted = false;
        bool buttonHeld = false;
        const std::vector<QRectF> *hitRegions = nullptr;
    };

    // The new input shape when it differs from the applied one; none when nothing changes.
    std::optional<std::vector<QRect>> update(const Inputs &inputs);
    const std::vector<QRect> &appliedShape() const { return m_applied; }
    bool takesMouse() const { return !m_applied.empty(); }

    // Whole pixels covering each region (the views report fractional rectangles).
    static std::vector<QRect> shapeOf(const std::vector<QRectF> &regions);

private:
    std::vector<QRect> m_applied;
};

} // namespace qh::widget
