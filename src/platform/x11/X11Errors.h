#pragma once

#include <functional>

class QString;
struct _XDisplay; // Xlib's Display

namespace qh::x11 {

// Xlib's default error handler ends the process on any protocol error, such as a window that
// vanished between two requests. Every Xlib connection of ours is opened after this ran once:
// errors are logged and the request that caused them simply fails.
void ensureNonFatalErrorHandler();

// A connection of its own to `displayName` (empty: $DISPLAY), opened after the handler above is
// in place; none when the display cannot be opened. The caller closes it, unless the connection
// failed on another thread (connectionFailed): Xlib then keeps that thread's lock on it, and
// closing would wait for it forever.
_XDisplay *openDisplay(const QString &displayName);

// The X server going away under the application (the end of a session, a killed Xvfb) breaks
// every connection at once. Xlib's answer, and the toolkit's, is exit() from whichever thread
// noticed first while the others still run: two threads then ran the static destructors at once.
// Installed once on the main thread, after the QApplication exists (the toolkit installs its own
// handler there), this makes the calls on a broken connection of ours simply fail, and hands the
// loss, once, to `onLost` on the main thread: queued from wherever it was noticed, or at once
// when the toolkit reports that its own connection broke, since it ends the process right after
// that report. `onLost` is meant to end the process. Installing again starts over (tests).
void handleDisplayLoss(std::function<void()> onLost);
// Connections opened elsewhere (the toolkit's own Xlib connection): a loss noticed on them is
// handled the same way instead of ending the process.
void watchConnection(_XDisplay *display);
// True once a connection of this process lost the X server, and whether `display` did.
bool isDisplayLost();
bool connectionFailed(_XDisplay *display);
// Whether `message` is the toolkit's report that its X connection broke.
bool isBrokenConnectionMessage(const QString &message);

} // namespace qh::x11
