#include "ui/meetings/notepad/MeetingNotepadDock.h"

#include <algorithm>
#include <cstdlib>

namespace qh::notepad_dock {

QRect dockFrame(const QRect &available)
{
    // 0.3 × width in integers, so that a half rounds away from zero exactly.
    const int share = (3 * available.width() + 5) / 10;
    const int width = std::min(std::max(share, kWidth), available.width());
    return QRect(available.x() + available.width() - width, available.y(), width, available.height());
}

QRect defaultFrame(const QRect &available)
{
    return QRect(available.x() + available.width() - kWidth - kInset, available.y() + kInset, kWidth, kHeight);
}

bool isDocked(const QRect &frame, const QRect &dock)
{
    return std::abs(frame.x() - dock.x()) <= kTolerance && std::abs(frame.y() - dock.y()) <= kTolerance
           && std::abs(frame.width() - dock.width()) <= kTolerance && std::abs(frame.height() - dock.height()) <= kTolerance;
}

QRect besideNotepad(const QRect &notepad, const QRect &available)
{
    return QRect(available.x(), available.y(), std::max(0, notepad.x() - available.x() - 1), available.height());
}

} // namespace qh::notepad_dock
