/*
 * Drives repaints of a clock-driven widget with a timer that runs only while there is something to
 * see. Show and hide events, environment changes and outside calls all end in refresh(), which
 * alone starts and stops the timer. A tick carries no time: the owner reads the clock when it
 * paints, so a late or dropped tick causes no drift.
 */
#include "ui/design/controls/QHFrameTimeline.h"

#include "ui/design/tokens/Environment.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace qh {

namespace {
// 2001-01-01 00:00:00 UTC in Unix milliseconds.
constexpr qint64 referenceDateMs = 978'307'200'000;
constexpr int frameIntervalMs = 16;
} // namespace

double referenceSeconds(const Clock &clock)
{
    // The subtraction is done in whole milliseconds before the division: 978307201500 ms since the
    // Unix epoch gives 1.5.
    return double(clock.wallNow().toMSecsSinceEpoch() - referenceDateMs) / 1000.0;
}

QHFrameTimeline::QHFrameTimeline(QWidget *owner, std::function<bool()> paused, const Clock &clock)
    : QObject(owner), m_owner(owner), m_paused(std::move(paused)), m_clock(clock), m_timer(new QTimer(this))
{
    m_timer->setInterval(frameIntervalMs);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] {
        if (m_owner)
            m_owner->update();
    });
    owner->installEventFilter(this);
    env::watch(owner, [this](const QByteArray &) { refresh(); });
    refresh();
}

bool QHFrameTimeline::isTicking() const
{
    return m_timer->isActive();
}

void QHFrameTimeline::refresh()
{
    // An empty rule counts as not paused.
    const bool run = m_owner && m_owner->isVisible() && !(m_paused && m_paused());
    if (run && !m_timer->isActive())
        m_timer->start();
    else if (!run && m_timer->isActive())
        m_timer->stop();
    // Repaints even when the timer has just stopped, so the owner can draw its resting look
    // instead of keeping the last moving frame.
    if (m_owner)
        m_owner->update();
}

bool QHFrameTimeline::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        refresh();
    return QObject::eventFilter(watched, event);
}

} // namespace qh

#include "moc_QHFrameTimeline.cpp"
