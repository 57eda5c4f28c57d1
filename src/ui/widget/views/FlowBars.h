#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <array>
#include <optional>

namespace qh {

// The recording bars' arithmetic: level windows, smoothing, the bell envelope and the travelling
// wave. Times are seconds on a clock that only moves forward.
namespace FlowBars {

inline constexpr int barCount = 10;
inline constexpr QSizeF frameSize{46, 18};

struct Level {
    double sum = 0;
    int count = 0;
    std::optional<double> windowStart;
    double target = 0;
    bool operator==(const Level &) const = default;
};

struct Dynamics {
    double value = 0;
    std::optional<double> lastStep;
    bool operator==(const Dynamics &) const = default;
};

// One meter reading (average power, 0...1 scaled by 3) at `now`: closes a 0.15 s window into the
// target, then smooths toward it in 1/60 s steps (at most 120 at once).
void addReading(Level &level, Dynamics &dynamics, double averagePower, double now);

// The keyframe ease (cubic Bézier (0.42, 0), (0.58, 1), solved by bisection).
double ease(double u);
// The wave factor at `x` seconds into bar's cycle (1 before its start).
double waveFactor(double x);
double envelope(int bar);

// The ten scales at `elapsed` seconds since the signal began; `still` drops the wave.
std::array<double, barCount> scales(double value, bool hasSignal, double elapsed, bool still);
QColor barColor(bool hasSignal);
// Bar `index` of a given scale within a canvas of `size`.
QRectF barRect(int index, double scale, const QSizeF &size, bool vertical);

// Spinner spoke opacity at `t` seconds (spoke 0 points up, the rest clockwise).
double spokeOpacity(int spoke, double t);
inline const QColor spinnerColor{163, 148, 199};

} // namespace FlowBars

} // namespace qh
