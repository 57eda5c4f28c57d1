/*
 * Supplies the timing and the log names for silent-install retries. The policy turns the number of
 * the attempt just made into a wait in seconds, and the scheduler turns seconds into a clock
 * callback whose handle the caller must hold on to. Neither keeps a count of attempts, so the
 * caller does.
 */
#include "system/updates/UpdateRetry.h"

#include <algorithm>
#include <cmath>

namespace qh::updates {

double UpdaterRetryPolicy::delay(qint64 afterAttempt) const
{
    // Attempts count from 1, and 0 or less is treated as the first. With the standard policy,
    // attempts 1, 2 and 3 give 5, 15 and 30 seconds, and attempt 4 onwards gives 60. An empty list
    // always gives the capped delay.
    const qint64 index = std::max<qint64>(0, afterAttempt - 1);
    return index < steppedDelays.size() ? steppedDelays.at(index) : cappedDelay;
}

std::shared_ptr<void> ClockRetryScheduler::schedule(double seconds, std::function<void()> action)
{
    // A negative delay becomes 0, and a fraction of a nanosecond is dropped: 0.5 seconds becomes
    // 500000000.
    const auto nanoseconds = std::chrono::nanoseconds(qint64(std::floor(std::max(0.0, seconds) * 1e9)));
    return m_clock.callAfter(nanoseconds, m_context, std::move(action));
}

QString triggerDescription(UpdaterPendingInstallTrigger trigger)
{
    using T = UpdaterPendingInstallTrigger;
    switch (trigger) {
    case T::installOnQuitScheduled: return QStringLiteral("installOnQuitScheduled");
    case T::phaseChanged: return QStringLiteral("phaseChanged");
    case T::insertionWorkChanged: return QStringLiteral("insertionWorkChanged");
    case T::meetingActivityChanged: return QStringLiteral("meetingActivityChanged");
    case T::appDidResignActive: return QStringLiteral("appDidResignActive");
    case T::appDidBecomeActive: return QStringLiteral("appDidBecomeActive");
    case T::updaterPreferenceChanged: return QStringLiteral("updaterPreferenceChanged");
    case T::settingsToggleChanged: return QStringLiteral("settingsToggleChanged");
    case T::scheduledRetry: return QStringLiteral("scheduledRetry");
    case T::noPendingInstall: return QStringLiteral("noPendingInstall");
    case T::automaticDownloadsDisabled: return QStringLiteral("automaticDownloadsDisabled");
    case T::installBegan: return QStringLiteral("installBegan");
    case T::updateCycleAborted: return QStringLiteral("updateCycleAborted");
    }
    return {};
}

} // namespace qh::updates
