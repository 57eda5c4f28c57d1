#pragma once

#include "core/Clock.h"

#include <QColor>
#include <QList>
#include <QSizeF>
#include <QWidget>

#include <cstdint>

class QPainter;

namespace qh {

class QHFrameTimeline;
class SplitMix64;

// A celebration overlay: paper strips thrown up from 35 % of the height, falling under gravity
// while they spin, faded out by 3 s. Takes no input and is hidden from assistive technologies;
// draws nothing under reduce motion, and the repeatable frame at 0.9 s of the burst seeded 42
// when scenes do not animate. A new burst starts each time it is shown.
class ConfettiBurst : public QWidget {
    Q_OBJECT
public:
    struct Particle {
        double x = 0;         // start, fraction of the width
        double velocityX = 0; // points per second
        double velocityY = 0; // points per second, negative upward
        double spin = 0;      // radians per second
        QSizeF size;
        int colorIndex = 0;
        double delay = 0;     // seconds after the start
        bool operator==(const Particle &) const = default;
    };

    static constexpr double lifetime = 3.0;
    static constexpr double stillTime = 0.9;
    static constexpr std::uint64_t stillSeed = 42;

    static QList<QColor> palette();
    // A uniform value in [a, b], b included: k in 0 … 2^53 by multiply-and-reject, a + (b − a) k / 2^53.
    static double closedRange(SplitMix64 &random, double a, double b);
    static QList<Particle> generate(int count, int colorCount, std::uint64_t seed);
    // Paints the burst at `t` seconds over an area of `size`.
    static void paint(QPainter &painter, const QSizeF &size, const QList<Particle> &particles,
                      const QList<QColor> &colors, double t);

    ConfettiBurst(int particleCount, QList<QColor> colors, const Clock &clock = SystemClock::monotonic(),
                  QWidget *parent = nullptr);

    const QList<Particle> &particles() const { return m_particles; }
    // Seconds since the burst began (the still time when scenes do not animate).
    double elapsed() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool animates() const;
    bool reduceMotion() const;
    void startBurst();

    int m_count;
    QList<QColor> m_colors;
    const Clock &m_clock;
    Duration m_start{};
    QList<Particle> m_particles;
    QHFrameTimeline *m_frames;
};

} // namespace qh
