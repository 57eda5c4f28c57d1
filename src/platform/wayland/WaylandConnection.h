#pragma once

struct wl_display;
struct wl_registry;
struct wl_registry_listener;

namespace qh::wayland {

// The steps every client of ours takes on its own connection to the compositor.

// Connects to the session's compositor and has its globals announced to `listener` before it
// returns; false where there is no compositor or the connection broke.
bool connectToGlobals(wl_display *&display, wl_registry *&registry, const wl_registry_listener *listener, void *data);
// Reads what the compositor has sent without waiting for more, dispatches it, and sends what is
// queued.
void dispatchPending(wl_display *display);

} // namespace qh::wayland
