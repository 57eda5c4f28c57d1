#pragma once

class QWidget;
struct _XDisplay;

namespace qh::x11 {

// Activation of our own windows at the user's request (a click on the tray icon, a second start,
// a shortcut) that reached us on another channel than our X connection: Qt stamps its own
// requests with the time of the last X event we received, which mutter's focus-stealing
// prevention takes as older than the user's latest input and refuses. These requests go as a
// pager's, stamped with the user's latest input as the server counts it.

// The time of the user's last key press or click, as the server counts it (its idle time says how
// long ago that was). Read on `dpy`, a connection whose events are read by no other thread: the
// answer comes back as an event. Without the screen saver extension, the time now; without an
// answer, CurrentTime.
unsigned long lastUserInputTime(_XDisplay *dpy);

// _NET_ACTIVE_WINDOW with the source of a pager or taskbar, which asks on the user's behalf.
void requestActivation(_XDisplay *dpy, unsigned long window, unsigned long userTime);

// Asks the window manager to activate `window` (a top-level widget on Qt's xcb connection) on the
// user's behalf, stamped with the user's last input read on `own`. A window not yet exposed is
// asked for again once it is: a manager ignores the request for a window it does not manage yet.
void activateOnUsersBehalf(QWidget *window, _XDisplay *own);

} // namespace qh::x11
