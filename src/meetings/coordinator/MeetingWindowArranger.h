#pragma once

#include <QRect>

#include <functional>
#include <optional>

namespace qh {

// Puts the call's window beside the meeting notepad and back where it was afterwards, unless the
// user moved or resized it meanwhile. Frames are in root-window pixels (origin at the top left).
// What touches the desktop comes in through `Windows`. Main thread.
class MeetingWindowArranger final {
public:
    struct Windows {
        // The process's window that can be moved (not full screen), with its frame.
        std::function<std::optional<std::pair<quint64, QRect>>(qint32 pid)> movableWindow;
        // The window's current frame; none once it is gone.
        std::function<std::optional<QRect>(quint64 window)> frame;
        // Moves and resizes the window; the frame it has afterwards, none when unreadable.
        std::function<std::optional<QRect>(quint64 window, QRect frame)> setFrame;
        // Whether the process shows a window this desktop lets another program move at all (an
        // X11 one, full screen or not); a Wayland client's own windows are out of reach. Unset:
        // every process counts as reachable.
        std::function<bool(qint32 pid)> hasReachableWindow;
    };
    struct Placement {
        quint64 window = 0;
        QRect original; // before the first arrangement
        QRect placed;   // as read back after the last one
        int slack = 2;  // how far the user may have nudged it, in pixels: 2 device-independent ones
    };
    // NotMovable: the window is there but refused (full screen, no size back); Unreachable: the
    // process has no window this desktop lets us move.
    enum class Outcome { Arranged, NotTrusted, NotMovable, Unreachable };

    explicit MeetingWindowArranger(Windows windows, std::function<bool()> isTrusted = [] { return true; });

    // Fills the visible frame left of the notepad (a gap of 1 device-independent pixel) with the
    // call's window. `scale` is the screen's device pixel ratio: the gap and the restore's slack
    // are device-independent, the frames are not.
    Outcome arrange(qint32 processID, const QRect &besideNotepad, const QRect &visibleFrame, double scale = 1.0);
    // Puts the arranged window back when it still stands where it was put (2 device-independent
    // pixels of slack); the placement is forgotten either way.
    void restore();
    const std::optional<Placement> &placement() const { return m_placement; }

private:
    Windows m_windows;
    std::function<bool()> m_isTrusted;
    std::optional<Placement> m_placement;
};

} // namespace qh
