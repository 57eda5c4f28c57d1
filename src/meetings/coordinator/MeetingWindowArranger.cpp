/*
 * Fits a call's window into the space left of the notepad and later undoes it. `arrange` remembers
 * the original frame together with the frame read back after the move, and `restore` compares the
 * current frame with the latter to tell whether the window was moved since.
 */
#include "meetings/coordinator/MeetingWindowArranger.h"

#include "meetings/coordinator/CoordinatorLogging.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace qh {

namespace {
bool within(int a, int b, int slack) { return std::abs(a - b) <= slack; }
} // namespace

MeetingWindowArranger::MeetingWindowArranger(Windows windows, std::function<bool()> isTrusted)
    : m_windows(std::move(windows)), m_isTrusted(std::move(isTrusted))
{
}

MeetingWindowArranger::Outcome MeetingWindowArranger::arrange(qint32 processID, const QRect &besideNotepad, const QRect &visibleFrame,
                                                              double scale)
{
    // Written as a negation so that NaN falls back to 1.0 as well.
    if (!(scale > 0))
        scale = 1.0;
    if (m_isTrusted && !m_isTrusted())
        return Outcome::NotTrusted;
    const auto window = m_windows.movableWindow ? m_windows.movableWindow(processID) : std::nullopt;
    // Asked only when no movable window was found, to tell a window out of reach from one that
    // refuses.
    if (!window && m_windows.hasReachableWindow && !m_windows.hasReachableWindow(processID))
        return Outcome::Unreachable;
    if (!window || !m_windows.setFrame)
        return Outcome::NotMovable;
    // At scale 1.5 the gap rounds to 2 pixels and the slack below to 3; a notepad at x 1200 in a
    // frame starting at 0 then leaves a width of 1198.
    const int gap = std::max(1, int(std::lround(scale)));
    const int width = std::max(0, besideNotepad.x() - visibleFrame.x() - gap);
    const QRect target(visibleFrame.x(), visibleFrame.y(), width, visibleFrame.height());
    const std::optional<QRect> placed = m_windows.setFrame(window->first, target);
    if (!placed || placed->width() <= 0 || placed->height() <= 0)
        return Outcome::NotMovable;
    const int slack = std::max(2, int(std::lround(2 * scale)));
    if (m_placement) {
        m_placement->placed = *placed; // arranged again: the first original frame stays
        m_placement->slack = slack;
    } else {
        m_placement = Placement{window->first, window->second, *placed, slack};
    }
    qCInfo(lcMeetingWindows).noquote() << QStringLiteral("Arranged the call's window beside the notepad");
    return Outcome::Arranged;
}

void MeetingWindowArranger::restore()
{
    // Taken out before any check, so each early return forgets the placement too and a second call
    // does nothing.
    const std::optional<Placement> placement = std::exchange(m_placement, std::nullopt);
    if (!placement || !m_windows.frame || !m_windows.setFrame)
        return;
    const std::optional<QRect> now = m_windows.frame(placement->window);
    if (!now)
        return;
    const QRect &p = placement->placed;
    const int slack = placement->slack;
    if (within(now->x(), p.x(), slack) && within(now->y(), p.y(), slack) && within(now->width(), p.width(), slack)
        && within(now->height(), p.height(), slack))
        (void)m_windows.setFrame(placement->window, placement->original);
}

} // namespace qh
