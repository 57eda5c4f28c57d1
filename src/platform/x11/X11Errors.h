#pragma once

class QString;
struct _XDisplay; // Xlib's Display

namespace qh::x11 {

// Xlib's default error handler ends the process on any protocol error, such as a window that
// vanished between two requests. Every Xlib connection of ours is opened after this ran once:
// errors are logged and the request that caused them simply fails.
void ensureNonFatalErrorHandler();

// A connection of its own to `displayName` (empty: $DISPLAY), opened after the handler above is
// in place; none when the display cannot be opened. The caller closes it.
_XDisplay *openDisplay(const QString &displayName);

} // namespace qh::x11
