#include "core/EventWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

namespace qh {

bool processEventsUntil(const std::function<bool()> &done, int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    // Wakes the wait below when nothing else happens, for the next look at `done` and the
    // deadline.
    QTimer tick;
    tick.start(2);
    while (!done()) {
        if (deadline.hasExpired())
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

void processEventsFor(int ms)
{
    const QDeadlineTimer deadline(ms);
    processEventsUntil([&deadline] { return deadline.hasExpired(); });
}

} // namespace qh
