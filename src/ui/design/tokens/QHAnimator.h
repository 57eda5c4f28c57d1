#pragma once

#include "core/Clock.h"
#include "ui/design/tokens/QHMotion.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QTimer;
class QWidget;

namespace qh {

// Drives one number along the design system's motion: timing curves, springs (a spring that is
// retargeted mid-flight keeps its speed), delays and repetition, under the reduce-motion and
// static-rendering values of its owner widget's environment. Frames come from a timer that runs
// only while something moves; positions come from the injected clock, so a test advances a
// ManualClock and calls tick(). Main thread only; the owner widget is also the QObject parent.
class QHAnimator final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHAnimator)
public:
    explicit QHAnimator(QWidget *owner, double initialValue = 0, const Clock &clock = SystemClock::monotonic());
    ~QHAnimator() override;

    double value() const { return m_value; }
    double target() const { return m_to; }
    bool isRunning() const { return m_animation.has_value(); }
    // The animation that runs now, after the reduced-motion rules.
    const std::optional<QHAnimation> &runningAnimation() const { return m_animation; }

    // Jumps to `value` and stops any animation.
    void setValue(double value);

    // A change of state that the view shows (the declarative rule): no animation under static
    // rendering; under reduce motion the policy decides.
    void animateTo(double target, const std::optional<QHAnimation> &animation, QHReducedMotion policy);
    // A change made in answer to an event (a click, a hover, a timer): the reduce-motion rule
    // only; static rendering plays no part.
    void animate(double target, const std::optional<QHAnimation> &animation, QHReducedMotion policy);
    // Runs an animation already resolved (none: jump).
    void run(double target, const std::optional<QHAnimation> &animation);

    // Recomputes the value for the clock's present time.
    void tick();

    bool reduceMotion() const;
    bool staticRendering() const;

Q_SIGNALS:
    void valueChanged(double value);
    // The animation reached its end (never for one that repeats forever).
    void finished();

private:
    double currentVelocity() const;
    void stopTimer();

    QPointer<QWidget> m_owner;
    QPointer<QObject> m_watcher;
    const Clock &m_clock;
    QTimer *m_timer = nullptr;
    double m_value = 0;
    double m_from = 0;
    double m_to = 0;
    Duration m_start{};
    std::optional<QHAnimation> m_animation;
    std::optional<QHSpring> m_spring; // the spring in flight, with its starting speed
    double m_springDuration = 0;
};

// A slow opacity pulse between 1 and a minimum, 0.6 s each way, for as long as it is active and
// neither reduce motion nor static rendering is on; otherwise the opacity is 1 at once.
class QHBreathing final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHBreathing)
public:
    QHBreathing(QWidget *owner, double minOpacity, const Clock &clock = SystemClock::monotonic());
    ~QHBreathing() override;

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // Pulses while active and its owner is shown: a hidden window's indicator (a panel closed
    // while its suggestions load, a page left) wakes nobody 60 times a second.
    bool isPulsing() const { return m_pulsing; }
    double opacity() const;

Q_SIGNALS:
    void opacityChanged(double opacity);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void update();

    QPointer<QWidget> m_owner;
    QPointer<QObject> m_watcher;
    double m_minOpacity;
    bool m_active = false;
    bool m_pulsing = false;
    QHAnimator *m_animator;
};

} // namespace qh
