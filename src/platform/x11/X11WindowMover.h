#pragma once

#include <QRect>
#include <QString>

#include <memory>
#include <optional>

namespace qh {

namespace x11 { class X11Connection; }

// Moves and resizes other applications' top-level windows on X11: through the window manager
// with _NET_MOVERESIZE_WINDOW where it supports it, else directly. Frames are the client area in
// root pixels. On the shared connection; main thread.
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
