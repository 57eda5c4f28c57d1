/*
 * Turns meter readings into bar scales, rectangles and colours, and computes spinner opacity.
 * addReading keeps its state in the caller's Level and Dynamics; the other functions depend on
 * their arguments alone. scales multiplies envelope by waveFactor, which shapes its keyframes with
 * ease, and barRect lays out one scale.
 */
#include "ui/widget/views/FlowBars.h"

#include "ui/design/tokens/QHShapeTokens.h"

#include <algorithm>
#include <cmath>

namespace qh::FlowBars {

namespace {
// Seconds subtracted from elapsed: a positive delay holds a bar still at first, a negative one
// starts it mid-cycle.
constexpr std::array<double, barCount> delays = {0, 0.1, 0.2, 0.3, 0.4, -0.5, -0.4, -0.3, -0.2, -0.1};
constexpr std::array<double, 6> keyTimes = {0, 0.2, 0.4, 0.8, 0.9, 1.0};
constexpr std::array<double, 6> keyValues = {1.0, 1.2, 1.5, 1.1, 1.3, 1.0};
constexpr double step = 1.0 / 60.0;
} // namespace

void addReading(Level &level, Dynamics &dynamics, double averagePower, double now)
{
    if (!level.windowStart)
        level.windowStart = now;
    const double sample = std::clamp(averagePower * 3, 0.0, 1.0);
    level.sum += sample;
    level.count += 1;
    if (now - *level.windowStart >= 0.15) {
        level.target = level.sum / level.count;
        level.sum = 0;
        level.count = 0;
        level.windowStart = now;
    }

    if (!dynamics.lastStep) {
        dynamics.lastStep = now;
        return;
    }
    // Only whole steps are consumed, so a remainder carries over: 0.025 s gives 1.5, one step now
    // and half kept.
    const double due = (now - *dynamics.lastStep) / step;
    // A huge gap would overflow the count; 120 steps is all that is ever applied.
    if (!(due >= 1))
        return;
    const long long steps = due > 1e15 ? static_cast<long long>(1e15) : static_cast<long long>(due);
    // Rounding down to hundredths lets a fall reach 0 but stops a rise short: toward 1 it settles
    // at 0.94.
    for (long long i = 0; i < std::min<long long>(steps, 120); ++i)
        dynamics.value = std::floor((dynamics.value * 0.85 + level.target * 0.15) * 100) / 100;
    *dynamics.lastStep += double(steps) * step;
}

double ease(double u)
{
    u = std::clamp(u, 0.0, 1.0);
    double t = u;
    double lower = 0;
    double upper = 1;
    const auto x = [](double t) { return 3 * (1 - t) * (1 - t) * t * 0.42 + 3 * (1 - t) * t * t * 0.58 + t * t * t; };
    for (int i = 0; i < 24; ++i) {
        const double xt = x(t);
        if (std::abs(xt - u) < 1e-6)
            break;
        if (xt < u) {
            lower = t;
            t = (t + upper) / 2;
        } else {
            upper = t;
            t = (lower + t) / 2;
        }
    }
    return 3 * (1 - t) * t * t + t * t * t;
}

double waveFactor(double x)
{
    if (x < 0)
        return 1;
    const double p = x - std::floor(x);
    size_t k = 1;
    while (k < keyTimes.size() - 1 && p > keyTimes[k])
        ++k;
    // For x = 1.3, p is 0.3, halfway from 0.2 to 0.4, giving 1.2 + 0.3 * 0.5 = 1.35.
    const double u = (p - keyTimes[k - 1]) / (keyTimes[k] - keyTimes[k - 1]);
    return keyValues[k - 1] + (keyValues[k] - keyValues[k - 1]) * ease(u);
}

double envelope(int bar)
{
    // Symmetric about the middle: bars 4 and 5 get about 0.995, bars 0 and 9 about 0.578.
    const double d = 4.5 - bar;
    return 1 - d * d / 48;
}

std::array<double, barCount> scales(double value, bool hasSignal, double elapsed, bool still)
{
    std::array<double, barCount> result;
    if (!hasSignal) {
        result.fill(1);
        return result;
    }
    const double amp = std::max(value * 5, 1.0);
    for (int i = 0; i < barCount; ++i) {
        const double base = std::max(envelope(i), 0.0) * amp;
        result[size_t(i)] = still ? base : waveFactor(elapsed - delays[size_t(i)]) * base;
    }
    return result;
}

QColor barColor(bool hasSignal) { return hasSignal ? WidgetPalette::white : WidgetPalette::whiteVeil40; }

QRectF barRect(int index, double scale, const QSizeF &size, bool vertical)
{
    const double longSide = vertical ? size.height() : size.width();
    // Ten 2-wide bars and nine 2-wide gaps make 38; on a 46 side the first starts at 4.
    const double position = (longSide - 38) / 2 + 4 * index;
    if (vertical)
        return QRectF((size.width() - 2 * scale) / 2, position, 2 * scale, 2);
    return QRectF(position, (size.height() - 2 * scale) / 2, 2, 2 * scale);
}

double spokeOpacity(int spoke, double t)
{
    // Eight spokes 0.1375 s apart fill the 1.1 s cycle, so the peak moves one spoke on at each
    // interval.
    const double a = ((7 - spoke) * 0.1375 + t) / 1.1;
    return 0.88 - 0.73 * (a - std::floor(a));
}

} // namespace qh::FlowBars
