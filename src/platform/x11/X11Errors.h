#pragma once

namespace qh::x11 {

// Xlib's default error handler ends the process on any protocol error, such as a window that
// vanished between two requests. Every Xlib connection of ours is opened after this ran once:
// errors are logged and the request that caused them simply fails.
void ensureNonFatalErrorHandler();

} // namespace qh::x11
