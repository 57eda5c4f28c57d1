#pragma once

#include "insertion/paste/InsertionTypes.h"

#include <QImage>
#include <QRect>

#include <memory>

namespace qh {

class Clock;

namespace x11 {
class X11Connection;
}

// The window system as the insertion code sees it on X11: the frontmost application (the EWMH
// active window, else the window holding the input focus), its Linux application id, activation,
// window geometry and moves through EWMH, and an image of a window. Main thread, on the shared
// X connection.
class XWindowSystem final : public InsertionWorkspace {
public:
    // Unavailable without `connection` (no X display could be opened).
    XWindowSystem(std::shared_ptr<x11::X11Connection> connection, Clock &clock);
    ~XWindowSystem() override;
    Q_DISABLE_COPY_MOVE(XWindowSystem)

    bool isAvailable() const;

    std::optional<TargetApplication> frontmostApplication() override;
    QCoro::Task<bool> activate(qint32 processIdentifier, Duration timeout) override;

    // The top-level window of the frontmost application, 0 when none.
    quint64 activeWindow() const;
    std::optional<qint32> windowProcess(quint64 window) const;
    std::optional<QString> applicationId(quint64 window, qint32 pid) const;
    std::optional<QRect> windowFrame(quint64 window) const;
    // Asks the window manager (or, without one, the X server) to move and resize the window.
    bool moveWindow(quint64 window, const QRect &frame);
    // Mapped top-level windows of a process at the ordinary level (no docks, menus, tooltips or
    // notifications of its own) with their frames, front to back.
    QList<std::pair<quint64, QRect>> windowsOfProcess(qint32 pid) const;
    // The window's pixels, the size of its frame: its own where windows are composited, else as
    // the screen shows them (blank where it lies off the screen).
    QImage windowImage(quint64 window) const;

private:
    struct Private;
    std::unique_ptr<Private> const d;
};

} // namespace qh
