/*
 * Keeps a list of short-lived confetti bursts and paints them over a widget. burst() lists a new
 * entry and asks the clock to take it off again later; both changes emit burstsChanged, on which
 * the layer starts or stops its repaint timer. A timer shot merely calls update(): the paint then
 * works out the frames afresh from a burst's seed and its age on the centre's clock, so no
 * particle state is carried from one paint to the next.
 */
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/controls/QHAnnouncer.h"

#include "ui/design/tokens/Environment.h"

#include <QPainter>
#include <QTimer>

#include <chrono>

namespace qh {

QHEffectsCenter::QHEffectsCenter(Clock &clock, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
{
}

QHEffectsCenter::~QHEffectsCenter() = default;

void QHEffectsCenter::burst(const QPointF &origin, std::uint64_t seed)
{
    const QUuid id = QUuid::createUuid();
    m_bursts.append({id, origin, m_clock.now(), seed});
    const auto lifetime = std::chrono::duration_cast<Duration>(std::chrono::duration<double>(confettiBurstLifetime()));
    // The handle is the only thing keeping the removal: it goes with the centre.
    m_removals.insert(id, m_clock.callAfter(lifetime, this, [this, id] {
        m_removals.remove(id);
        const auto removed = m_bursts.removeIf([&id](const Burst &b) { return b.id == id; });
        // A listener reads bursts() during the signal, so the list is changed first; with no entry
        // removed there is nothing to tell.
        if (removed > 0)
            Q_EMIT burstsChanged();
    }));
    Q_EMIT burstsChanged();
}

QHEffectsLayer::QHEffectsLayer(QHEffectsCenter *center, QList<QColor> palette, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
    , m_palette(std::move(palette))
    , m_timer(new QTimer(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Only drawing: no element of the window's tree, nor what a point under it hits.
    qhLeaveOutOfAccessibleTree(this);
    m_timer->setTimerType(Qt::PreciseTimer);
    // About 60 repaints a second. The interval does not set the speed of the animation: a late
    // shot shows a later tick, not a slower burst.
    m_timer->setInterval(16);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    if (center) {
        connect(center, &QHEffectsCenter::burstsChanged, this, [this] {
            refreshTimer();
            update();
        });
    }
    refreshTimer();
}

bool QHEffectsLayer::isAnimating() const
{
    return m_timer->isActive();
}

void QHEffectsLayer::refreshTimer()
{
    const bool run = m_center && !m_center->bursts().isEmpty() && !env::value(this, qhStaticRendering);
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run)
        m_timer->stop();
}

bool QHEffectsLayer::event(QEvent *event)
{
    // Either event can change the static rendering value this widget sees, which decides whether
    // the timer may run.
    if (event->type() == EnvironmentChangeEvent::eventType() || event->type() == QEvent::ParentChange)
        refreshTimer();
    return QWidget::event(event);
}

QList<QList<QHConfettiPhysics::Frame>> QHEffectsLayer::currentFrames() const
{
    QList<QList<QHConfettiPhysics::Frame>> all;
    if (!m_center)
        return all;
    const bool isStatic = env::value(this, qhStaticRendering);
    const Duration now = m_center->clock().now();
    for (const auto &burst : m_center->bursts()) {
        const std::uint64_t seed = isStatic ? staticSeed : burst.seed;
        // Age in ticks of a sixtieth of a second: half a second after the start gives tick 30.
        const double tick = isStatic ? staticTick : std::chrono::duration<double>(now - burst.start).count() * 60;
        const QHConfettiPhysics physics(QHConfettiPhysics::Settings::burst(), int(m_palette.size()), seed);
        all.append(physics.frames(tick, burst.origin));
    }
    return all;
}

void QHEffectsLayer::paintEvent(QPaintEvent *)
{
    const auto all = currentFrames();
    if (all.isEmpty())
        return;
    QPainter painter(this);
    for (const auto &frames : all)
        paintConfetti(painter, frames, m_palette);
}

} // namespace qh

#include "moc_QHEffectsCenter.cpp"
