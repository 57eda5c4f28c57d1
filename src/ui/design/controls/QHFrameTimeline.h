#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QTimer;
class QWidget;

namespace qh {

// Seconds since 2001-01-01 00:00:00 UTC on the clock's wall time. Clock-driven views take their
// phase from it, so equal views on screen move in step and a rebuilt view continues where the
// others are.
double referenceSeconds(const Clock &clock);

// Repaints its owner once per display frame (about 60 a second) while the owner is visible and
// the `paused` rule says no. The owner reads the time of each frame from now(); nothing is kept
// between frames. The rule is asked again whenever the owner is shown or hidden, an environment
// value it sees changes, or refresh() is called. A child of the owner.
class QHFrameTimeline final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHFrameTimeline)
public:
    QHFrameTimeline(QWidget *owner, std::function<bool()> paused, const Clock &clock = SystemClock::monotonic());

    double now() const { return referenceSeconds(m_clock); }
    const Clock &clock() const { return m_clock; }
    // True while frames are being drawn.
    bool isTicking() const;
    void refresh();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    std::function<bool()> m_paused;
    const Clock &m_clock;
    QTimer *m_timer;
};

} // namespace qh
