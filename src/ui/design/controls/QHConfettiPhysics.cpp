/*
 * Turns a seed into a set of confetti pieces and draws them at a given age. The constructor makes
 * all the random choices once per piece; frames() only reads them, so it can be asked for ages in
 * any order. Its corners, opacity and colour index go to paintConfetti(), which relies on the
 * corner order that frames() writes.
 */
#include "ui/design/controls/QHConfettiPhysics.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {
constexpr double pi = 3.14159265358979323846;
}

std::uint64_t SplitMix64::next()
{
    // The step is odd, so the state passes through all 2^64 values before one repeats.
    m_state += 0x9E3779B97F4A7C15ULL;
    std::uint64_t z = m_state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

double SplitMix64::nextUnit()
{
    // A double holds 53 significant bits, so the conversion is exact and the largest result is 1 -
    // 2^-53, never 1.
    constexpr std::uint64_t low53 = (std::uint64_t(1) << 53) - 1;
    return double(next() & low53) * 0x1.0p-53;
}

QHConfettiPhysics::QHConfettiPhysics(const Settings &s, int colorCount, std::uint64_t seed)
    : settings(s)
{
    if (s.count <= 0)
        return;
    SplitMix64 random(seed);
    const double a = s.angle * pi / 180;
    const double spread = s.spread * pi / 180;
    const int colors = std::max(colorCount, 1);
    particles.reserve(s.count);
    for (int i = 0; i < s.count; ++i) {
        // Six draws per piece in a fixed order: adding, dropping or moving one changes the burst a
        // seed gives.
        const double u1 = random.nextUnit();
        const double u2 = random.nextUnit();
        const double u3 = random.nextUnit();
        const double u4 = random.nextUnit();
        const double u5 = random.nextUnit();
        const double u6 = random.nextUnit();
        Particle p;
        // With the default angle 90 and spread 80 this runs from 130 degrees down towards 50.
        p.direction = a + spread / 2 - u1 * spread;
        p.velocity = s.startVelocity / 2 + u2 * s.startVelocity;
        p.tilt = (0.25 + 0.5 * u3) * pi;
        p.wobble = 10 * u4;
        // The cap bites from u5 = 0.6 up, so about four in ten pieces wobble at exactly 0.11.
        p.wobbleSpeed = std::min(0.05 + 0.1 * u5, 0.11);
        p.reach = u6 + 2;
        p.colorIndex = i % colors;
        p.isCircle = i % 2 == 0;
        particles.append(p);
    }
}

QList<QHConfettiPhysics::Frame> QHConfettiPhysics::frames(double t, const QPointF &origin) const
{
    QList<Frame> out;
    // Written as !(t >= 0) so that NaN gives an empty list too.
    if (!(t >= 0) || t >= settings.ticks || particles.isEmpty())
        return out;
    // Distance covered by a speed that shrinks by `decay` each tick.
    const double distance = std::abs(1 - settings.decay) < 1e-12
        ? t
        : (1 - std::pow(settings.decay, t)) / (1 - settings.decay);
    const double opacity = std::max(0.0, 1 - t / settings.ticks);
    const double k = 10 * settings.scalar;
    out.reserve(particles.size());
    for (const Particle &p : particles) {
        // At the default decay of 0.9 the distance nears 10, so a launch speed of 22 carries a
        // piece about 220 points at most; drift and fall keep growing with t.
        const double x = origin.x() + std::cos(p.direction) * p.velocity * distance + settings.drift * t;
        const double y = origin.y() - std::sin(p.direction) * p.velocity * distance + 3 * settings.gravity * t;
        const double w = p.wobble + p.wobbleSpeed * t;
        const double g = p.tilt + 0.1 * t;
        Frame f;
        f.corners = {QPointF(x, y),
                     QPointF(x + k * std::cos(w), y + p.reach * std::sin(g)),
                     QPointF(x + k * std::cos(w) + p.reach * std::cos(g), y + k * std::sin(w) + p.reach * std::sin(g)),
                     QPointF(x + p.reach * std::cos(g), y + k * std::sin(w))};
        f.isCircle = p.isCircle;
        f.colorIndex = p.colorIndex;
        f.opacity = opacity;
        out.append(f);
    }
    return out;
}

double confettiBurstLifetime(const QHConfettiPhysics::Settings &settings)
{
    return settings.ticks / 60.0 + 0.2;
}

void paintConfetti(QPainter &painter, const QList<QHConfettiPhysics::Frame> &frames, const QList<QColor> &palette)
{
    if (palette.isEmpty())
        return;
    // An ellipse seen edge-on keeps a radius of at least 1, so it does not vanish; NaN also
    // becomes 1.
    auto radius = [](double r) { return std::isnan(r) || r < 1 ? 1.0 : r; };
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const double baseOpacity = painter.opacity();
    for (const auto &f : frames) {
        painter.setOpacity(baseOpacity * f.opacity);
        painter.setBrush(palette.at(f.colorIndex % palette.size()));
        if (f.isCircle) {
            // Corner 2 minus corner 3 leaves k cos(w) across, and corner 1 minus corner 2 leaves k
            // sin(w) down, so the ellipse changes shape with the wobble alone.
            const double rx = radius(0.6 * std::abs(f.corners[2].x() - f.corners[3].x()));
            const double ry = radius(0.6 * std::abs(f.corners[1].y() - f.corners[2].y()));
            painter.drawEllipse(f.corners[0], rx, ry);
        } else {
            QPainterPath path;
            path.setFillRule(Qt::WindingFill);
            path.moveTo(f.corners[0]);
            path.lineTo(f.corners[1]);
            path.lineTo(f.corners[2]);
            path.lineTo(f.corners[3]);
            path.closeSubpath();
            painter.drawPath(path);
        }
    }
    painter.restore();
}

} // namespace qh
