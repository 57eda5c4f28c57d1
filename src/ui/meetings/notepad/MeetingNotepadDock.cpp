/*
 * Works out window frames from the arguments alone, so the functions share no state and need no
 * order of calls.
 */
#include "ui/meetings/notepad/MeetingNotepadDock.h"

#include <algorithm>
#include <cstdlib>

namespace qh::notepad_dock {

QRect dockFrame(const QRect &available)
{
    // 0.3 × width in integers, so that a half rounds away from zero exactly.
    const int share = (3 * available.width() + 5) / 10;
    // The area's width is applied last and so beats the minimum: 1920 gives 576, 1600 gives 500
    // and 450 gives 450.
    const int width = std::min(std::max(share, kWidth), available.width());
    return QRect(available.x() + available.width() - width, available.y(), width, available.height());
}

QRect defaultFrame(const QRect &available)
{
    // An area 600 high gives 568; at 500 the minimum wins over the 468 that would fit.
    const int height = std::max(kMinimumHeight, std::min(kHeight, available.height() - 2 * kInset));
    return QRect(available.x() + available.width() - kWidth - kInset, available.y() + kInset, kWidth, height);
}

QRect clearOf(const QRect &available, const QRect &widget)
{
    if (!available.intersects(widget))
        return available;
    // The foot is tested first, so a small panel in the bottom right corner costs height, not
    // width.
    QRect clear = available;
    if (widget.bottom() >= available.bottom() - kTolerance && widget.top() > available.center().y())
        clear.setBottom(widget.top() - 1);
    else if (widget.right() >= available.right() - kTolerance && widget.left() > available.center().x())
        clear.setRight(widget.left() - 1);
    if (clear.width() < kMinimumWidth || clear.height() < kMinimumHeight)
        return available;
    return clear;
}

bool isDocked(const QRect &frame, const QRect &dock)
{
    return std::abs(frame.x() - dock.x()) <= kTolerance && std::abs(frame.y() - dock.y()) <= kTolerance
           && std::abs(frame.width() - dock.width()) <= kTolerance && std::abs(frame.height() - dock.height()) <= kTolerance;
}

QRect besideNotepad(const QRect &notepad, const QRect &available)
{
    // A notepad at the area's left edge would give -1, held at 0.
    return QRect(available.x(), available.y(), std::max(0, notepad.x() - available.x() - 1), available.height());
}

QRect rootPixels(const QRect &frame, const QRect &screen, double ratio)
{
    // With a screen at x 1920 and ratio 2, a frame at 2020 lands at 2120, not 4040.
    const QPoint origin = screen.topLeft();
    return QRect(origin.x() + qRound((frame.x() - origin.x()) * ratio), origin.y() + qRound((frame.y() - origin.y()) * ratio),
                 qRound(frame.width() * ratio), qRound(frame.height() * ratio));
}

} // namespace qh::notepad_dock
