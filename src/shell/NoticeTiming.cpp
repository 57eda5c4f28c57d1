/*
 * Turns elapsed time into a 0...1 countdown fraction, from monotonic durations or wall-clock
 * dates, and hands out increasing epoch numbers.
 */
#include "shell/NoticeTiming.h"

#include <algorithm>
#include <limits>

namespace qh {

void NoticeDismissTimer::pause(Duration at)
{
    if (!pausedAt)
        pausedAt = at;
}

double NoticeDismissTimer::progress(Duration now) const
{
    if (duration <= Duration::zero())
        return 1.0;
    // A paused timer measures up to its pause instant and ignores `now`: started at 10, paused at
    // 13 with duration 6, it stays at 0.5.
    const Duration end = pausedAt.value_or(now);
    const double fraction = double((end - startedAt).count()) / double(duration.count());
    return std::clamp(fraction, 0.0, 1.0);
}

double NoticeTimeline::progress(const QDateTime &date) const
{
    if (pausedProgress)
        return *pausedProgress;
    if (duration <= 0)
        return 1.0;
    const double elapsed = double(startDate.msecsTo(date)) / 1000.0;
    return std::clamp(elapsed / duration, 0.0, 1.0);
}

qint64 nextNoticeEpoch(qint64 &counter)
{
    if (counter == std::numeric_limits<qint64>::max())
        qFatal("notice epoch overflow");
    return ++counter;
}

} // namespace qh
