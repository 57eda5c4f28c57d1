#pragma once

#include "core/Clock.h"
#include "ui/design/controls/QHConfettiPhysics.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <memory>

class QTimer;

namespace qh {

// The one-shot celebration effects of one window. A burst stays listed for its lifetime
// (130 ticks plus 0.2 s) on a clock that keeps counting across sleep, then goes by itself.
// Main thread only; removals pending when the centre goes are dropped.
class QHEffectsCenter final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHEffectsCenter)
public:
    struct Burst {
        QUuid id;
        QPointF origin;  // overlay-host coordinates, y downward
        Duration start{}; // on the centre's clock
        std::uint64_t seed = 0;
        friend bool operator==(const Burst &, const Burst &) = default;
    };

    explicit QHEffectsCenter(Clock &clock = SystemClock::boot(), QObject *parent = nullptr);
    ~QHEffectsCenter() override;

    const QList<Burst> &bursts() const { return m_bursts; }
    Clock &clock() const { return m_clock; }

    void burst(const QPointF &origin, std::uint64_t seed);

Q_SIGNALS:
    void burstsChanged();

private:
    Clock &m_clock;
    QList<Burst> m_bursts;
    QHash<QUuid, std::shared_ptr<void>> m_removals;
};

// Draws every live burst of a centre over the whole window. It takes no mouse events and is
// hidden from accessibility; it redraws each frame only while bursts are live and the static
// rendering value is off. With static rendering every burst draws the still picture of seed 42
// at tick 24 at its own origin. The palette holds the four confetti colours.
class QHEffectsLayer final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHEffectsLayer)
public:
    QHEffectsLayer(QHEffectsCenter *center, QList<QColor> palette, QWidget *parent = nullptr);

    static constexpr std::uint64_t staticSeed = 42;
    static constexpr double staticTick = 24;

    bool isAnimating() const;
    // The frames drawn now, burst by burst.
    QList<QList<QHConfettiPhysics::Frame>> currentFrames() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void refreshTimer();

    QPointer<QHEffectsCenter> m_center;
    QList<QColor> m_palette;
    QTimer *m_timer;
};

} // namespace qh
