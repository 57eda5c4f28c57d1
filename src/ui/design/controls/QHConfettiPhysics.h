#pragma once

#include <QColor>
#include <QList>
#include <QPointF>

#include <array>
#include <cstdint>

class QPainter;

namespace qh {

// The SplitMix64 generator: repeatable randomness from a 64-bit seed.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t seed)
        : m_state(seed)
    {
    }
    std::uint64_t next();
    // Uniform in [0, 1): the low 53 bits of one step, scaled.
    double nextUnit();

private:
    std::uint64_t m_state;
};

// A confetti burst in closed form: every frame is computed afresh from the seed and the age in
// ticks (1/60 s), so equal seeds and ages draw equal pictures and nothing is kept between frames.
struct QHConfettiPhysics {
    struct Settings {
        int count = 40;
        double startVelocity = 22; // points per tick
        double spread = 80;        // degrees
        double angle = 90;         // degrees, counter-clockwise from +x (90 is straight up)
        double gravity = 0.9;      // steady fall of 3 × gravity points per tick
        double decay = 0.9;        // speed factor per tick
        double scalar = 0.8;       // wobble size factor
        int ticks = 130;           // lifetime
        double drift = 0;          // sideways points per tick

        // The settings every burst uses.
        static Settings burst() { return {}; }
        friend bool operator==(const Settings &, const Settings &) = default;
    };

    struct Particle {
        double direction = 0; // radians
        double velocity = 0;
        double tilt = 0;
        double wobble = 0;
        double wobbleSpeed = 0;
        double reach = 0;
        int colorIndex = 0;
        bool isCircle = false;
        friend bool operator==(const Particle &, const Particle &) = default;
    };

    struct Frame {
        std::array<QPointF, 4> corners;
        bool isCircle = false;
        int colorIndex = 0;
        double opacity = 1;
        friend bool operator==(const Frame &, const Frame &) = default;
    };

    QHConfettiPhysics(const Settings &settings, int colorCount, std::uint64_t seed);

    // One frame per particle at `tick` (fractional ticks allowed) around `origin` (y grows
    // downward); empty before the start, from the lifetime's end on, or without particles.
    QList<Frame> frames(double tick, const QPointF &origin) const;

    Settings settings;
    QList<Particle> particles;
};

// Seconds a burst stays in the effects centre: its lifetime plus 0.2 s drawing nothing.
double confettiBurstLifetime(const QHConfettiPhysics::Settings &settings = QHConfettiPhysics::Settings::burst());

// Paints the frames in order, each in palette[colorIndex % palette size] at its own opacity:
// ellipses centred on the first corner, the others as closed quadrilaterals.
void paintConfetti(QPainter &painter, const QList<QHConfettiPhysics::Frame> &frames, const QList<QColor> &palette);

} // namespace qh
