/*
 * Moves a number from m_from to m_to by working out its position afresh from the clock on each
 * timer tick, so a late or dropped frame changes smoothness but not timing. Each way of starting a
 * movement ends in run(), which either jumps through setValue() or records the start state and
 * lets tick() do the rest. The pulse at the end builds on the same animator and switches it on and
 * off as activity, visibility and environment values change.
 */
#include "ui/design/tokens/QHAnimator.h"

#include "ui/design/tokens/Environment.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cmath>

namespace qh {

namespace {

constexpr int frameIntervalMs = 16;

double seconds(Duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

QHAnimator::QHAnimator(QWidget *owner, double initialValue, const Clock &clock)
    : QObject(owner)
    , m_owner(owner)
    , m_clock(clock)
    , m_value(initialValue)
    , m_from(initialValue)
    , m_to(initialValue)
{
    m_timer = new QTimer(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    m_timer->setInterval(frameIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &QHAnimator::tick);
    if (owner) {
        // A subtree that turns static stops moving at once.
        m_watcher = env::watch(owner, [this](const QByteArray &key) {
            // An empty key means the owner or an ancestor changed parent, so the inherited value
            // has to be read again.
            if ((key.isEmpty() || key == qhStaticRendering.name) && isRunning() && staticRendering())
                run(m_to, std::nullopt);
        });
    }
}

QHAnimator::~QHAnimator()
{
    // The watcher is a child of the owner, not of this object, and its callback captures this, so
    // it must not outlive the animator. The pointer reads null if the owner has already deleted
    // it.
    delete m_watcher.data();
}

bool QHAnimator::reduceMotion() const
{
    return env::value(m_owner.data(), qhReduceMotion);
}

bool QHAnimator::staticRendering() const
{
    return env::value(m_owner.data(), qhStaticRendering);
}

void QHAnimator::setValue(double value)
{
    m_animation.reset();
    m_spring.reset();
    stopTimer();
    // With both ends equal, target() agrees with value() after a jump.
    m_from = m_to = value;
    if (m_value != value) {
        m_value = value;
        Q_EMIT valueChanged(m_value);
    }
}

void QHAnimator::animateTo(double target, const std::optional<QHAnimation> &animation, QHReducedMotion policy)
{
    run(target, QHMotion::resolve(animation, policy, reduceMotion(), staticRendering()));
}

void QHAnimator::animate(double target, const std::optional<QHAnimation> &animation, QHReducedMotion policy)
{
    run(target, QHMotion::resolveImperative(animation, policy, reduceMotion()));
}

double QHAnimator::currentVelocity() const
{
    if (!m_animation || !m_spring)
        return 0;
    const double t = seconds(m_clock.now() - m_start) - m_animation->delay;
    if (t <= 0)
        return 0;
    // The value is m_to + (m_from - m_to) × displacement, so its speed is the same factor times
    // the displacement's speed. Going from 0 to 100 with displacement falling at 3 per second
    // gives (0 - 100) × -3 = 300 units per second.
    return (m_from - m_to) * m_spring->velocity(t);
}

void QHAnimator::run(double target, const std::optional<QHAnimation> &animation)
{
    if (!animation) {
        // Read before setValue(), which clears m_animation; a jump from rest emits no finished().
        const bool wasRunning = isRunning();
        setValue(target);
        if (wasRunning)
            Q_EMIT finished();
        return;
    }
    // Must come first: it depends on the old ends, start time and spring, which are overwritten
    // below.
    const double velocity = currentVelocity();
    m_from = m_value;
    m_to = target;
    m_start = m_clock.now();
    m_animation = animation;
    m_spring.reset();
    // A repeating spring gets no model here, so tick() takes its position from progress() instead.
    if (animation->isSpring() && !animation->repeatsForever && animation->repeatCount <= 1) {
        // At value 40 and 300 units per second, a new target of 0 gives distance 40 and a starting
        // speed of 300 / 40 = 7.5.
        const double distance = m_from - m_to;
        // The value is target + distance × displacement, so the speed carries over as
        // velocity / distance in displacement fractions per second.
        const double v0 = distance != 0 ? velocity / distance : 0;
        m_spring = animation->springModel(v0);
        m_springDuration = m_spring->settlingTime();
    }
    if (m_from == m_to && !animation->repeatsForever && velocity == 0) {
        // m_animation is already set, so this jump counts as running and still emits finished().
        run(target, std::nullopt);
        return;
    }
    if (!m_timer->isActive())
        m_timer->start();
}

void QHAnimator::tick()
{
    if (!m_animation)
        return;
    const double elapsed = seconds(m_clock.now() - m_start);
    double fraction = 0;
    bool done = false;
    if (m_spring) {
        // Negative during the delay, which holds the fraction at 0 and the value at its start.
        const double t = elapsed - m_animation->delay;
        done = t >= m_springDuration;
        fraction = done ? 1 : (t <= 0 ? 0 : 1 - m_spring->displacement(t));
    } else {
        fraction = m_animation->progress(elapsed);
        done = m_animation->isFinished(elapsed);
    }
    // A full finish lands exactly on m_to, free of rounding; an animation that ends at another
    // fraction rests where that fraction puts it.
    const double next = done && fraction == 1 ? m_to : m_from + (m_to - m_from) * fraction;
    if (done) {
        // State is cleared before the signals go out, so a slot sees isRunning() as false and can
        // start the next movement.
        m_animation.reset();
        m_spring.reset();
        stopTimer();
        const double end = next;
        m_from = m_to = end;
    }
    if (next != m_value) {
        m_value = next;
        Q_EMIT valueChanged(m_value);
    }
    if (done)
        Q_EMIT finished();
}

void QHAnimator::stopTimer()
{
    if (m_timer)
        m_timer->stop();
}

QHBreathing::QHBreathing(QWidget *owner, double minOpacity, const Clock &clock)
    : QObject(owner)
    , m_owner(owner)
    , m_minOpacity(minOpacity)
    , m_animator(new QHAnimator(owner, 1.0, clock))
{
    // The animator was created as the owner's child; reparenting ties its lifetime to this object,
    // while it still reads the owner's environment.
    m_animator->setParent(this);
    connect(m_animator, &QHAnimator::valueChanged, this, &QHBreathing::opacityChanged);
    if (owner) {
        m_watcher = env::watch(owner, [this](const QByteArray &key) {
            if (key.isEmpty() || key == qhReduceMotion.name || key == qhStaticRendering.name)
                update();
        });
        owner->installEventFilter(this);
    }
}

bool QHBreathing::eventFilter(QObject *watched, QEvent *event)
{
    // A window hidden or shown tells each of its shown children too.
    if (watched == m_owner.data() && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        update();
    return QObject::eventFilter(watched, event);
}

QHBreathing::~QHBreathing()
{
    delete m_watcher.data();
}

void QHBreathing::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

double QHBreathing::opacity() const
{
    return m_animator->value();
}

void QHBreathing::update()
{
    const bool shown = !m_owner || m_owner->isVisible();
    const bool runs = m_active && shown && !env::value(m_owner.data(), qhReduceMotion)
        && !env::value(m_owner.data(), qhStaticRendering);
    // Repeated triggers that leave the outcome unchanged must not restart the pulse from full
    // opacity.
    if (runs == m_pulsing)
        return;
    m_pulsing = runs;
    if (runs) {
        m_animator->setValue(1.0);
        m_animator->run(m_minOpacity, QHMotion::breathing());
    } else {
        m_animator->setValue(1.0);
    }
}

} // namespace qh

#include "moc_QHAnimator.cpp"
