#pragma once

#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace qh {

namespace x11 { class X11Connection; }

// Moves and resizes other applications' top-level windows on X11: through the window manager
// with _NET_MOVERESIZE_WINDOW where it supports it, else directly. Frames are the window as the
// user sees it, in root pixels: the client area with the manager's title bar and borders
// (_NET_FRAME_EXTENTS), less the shadow of a client that draws its own (_GTK_FRAME_EXTENTS). On
// the shared connection; main thread.
class X11WindowMover final {
public:
    // Absent without a connection.
    static std::unique_ptr<X11WindowMover> open(std::shared_ptr<x11::X11Connection> connection);
    ~X11WindowMover();
    X11WindowMover(const X11WindowMover &) = delete;
    X11WindowMover &operator=(const X11WindowMover &) = delete;

    // None once the window is gone.
    std::optional<QRect> frame(quint64 window) const;
    bool isFullScreen(quint64 window) const;
    // The frame as it reads back once the move has landed (or after a short wait for the window
    // manager); none when the window is gone.
    std::optional<QRect> setFrame(quint64 window, const QRect &frame) const;

private:
    struct Private;
    explicit X11WindowMover(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

} // namespace qh
