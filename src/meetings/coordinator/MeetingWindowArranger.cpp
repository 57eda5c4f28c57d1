#include "meetings/coordinator/MeetingWindowArranger.h"

#include "core/Logging.h"

#include <QLoggingCategory>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace qh {

namespace {
Q_LOGGING_CATEGORY(lcMeetingWindows, "quillhaven.meetings.coordinator.arranger", QtInfoMsg)

bool within(int a, int b, int slack) { return std::abs(a - b) <= slack; }
} // namespace

MeetingWindowArranger::MeetingWindowArranger(Windows windows, std::function<bool()> isTrusted)
    : m_windows(std::move(windows)), m_isTrusted(std::move(isTrusted))
{
}

MeetingWindowArranger::Outcome MeetingWindowArranger::arrange(qint32 processID, const QRect &besideNotepad, const QRect &visibleFrame)
{
    if (m_isTrusted && !m_isTrusted())
        return Outcome::NotTrusted;
    const auto window = m_windows.movableWindow ? m_windows.movableWindow(processID) : std::nullopt;
    if (!window && m_windows.hasReachableWindow && !m_windows.hasReachableWindow(processID))
        return Outcome::Unreachable;
    if (!window || !m_windows.setFrame)
        return Outcome::NotMovable;
    const int width = std::max(0, besideNotepad.x() - visibleFrame.x() - 1);
    const QRect target(visibleFrame.x(), visibleFrame.y(), width, visibleFrame.height());
    const std::optional<QRect> placed = m_windows.setFrame(window->first, target);
    if (!placed || placed->width() <= 0 || placed->height() <= 0)
        return Outcome::NotMovable;
    if (m_placement)
        m_placement->placed = *placed; // arranged again: the first original frame stays
    else
        m_placement = Placement{window->first, window->second, *placed};
    qCInfo(lcMeetingWindows).noquote() << LogEvent(QStringLiteral("call_window_arranged"));
    return Outcome::Arranged;
}

void MeetingWindowArranger::restore()
{
    const std::optional<Placement> placement = std::exchange(m_placement, std::nullopt);
    if (!placement || !m_windows.frame || !m_windows.setFrame)
        return;
    const std::optional<QRect> now = m_windows.frame(placement->window);
    if (!now)
        return;
    const QRect &p = placement->placed;
    if (within(now->x(), p.x(), 2) && within(now->y(), p.y(), 2) && within(now->width(), p.width(), 2)
        && within(now->height(), p.height(), 2))
        (void)m_windows.setFrame(placement->window, placement->original);
}

} // namespace qh
