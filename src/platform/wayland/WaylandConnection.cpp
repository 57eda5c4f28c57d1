/*
 * Opens a Wayland connection whose registry reports to the caller's listener, and pumps such a
 * connection's events without blocking.
 */
#include "platform/wayland/WaylandConnection.h"

#include <wayland-client.h>

#include <poll.h>

namespace qh::wayland {

bool connectToGlobals(wl_display *&display, wl_registry *&registry, const wl_registry_listener *listener, void *data)
{
    display = wl_display_connect(nullptr);
    if (!display)
        return false;
    registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, listener, data);
    return wl_display_roundtrip(display) >= 0;
}

void dispatchPending(wl_display *display)
{
    if (!display)
        return;
    // Fails while events still wait in the queue; nothing is read then, and they are dispatched
    // below. A prepare that succeeds must end in a read or a cancel.
    if (wl_display_prepare_read(display) == 0) {
        pollfd p{wl_display_get_fd(display), POLLIN, 0};
        if (::poll(&p, 1, 0) > 0)
            wl_display_read_events(display);
        else
            wl_display_cancel_read(display);
    }
    wl_display_dispatch_pending(display);
    wl_display_flush(display);
}

} // namespace qh::wayland
