#include "meetings/detection/MeetingCallSurface.h"

namespace qh {

bool MeetingCallSurface::isMissing(const QSet<QString> &presentWindows, const QSet<QString> &presentTabs) const
{
    if (!complete)
        return false;
    if (!presentWindows.isEmpty() && !windows.contains(presentWindows))
        return false;
    if (!presentTabs.isEmpty() && !tabs.contains(presentTabs))
        return false;
    if (tab)
        return !presentTabs.contains(*tab);
    return !presentWindows.contains(window);
}

} // namespace qh
