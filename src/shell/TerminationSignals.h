#pragma once

#include <functional>

class QSocketNotifier;

namespace qh {

// SIGTERM, SIGHUP and SIGINT arrive when the session ends (systemd stops the session's processes)
// or when someone asks the process to stop: each runs `handler` on the main thread's event loop,
// so that the quit that follows is forced, but orderly. A signal that arrives before the loop runs
// waits in the socket until it does. Once per process; none when the socket pair cannot be made.
QSocketNotifier *watchTerminationSignals(std::function<void()> handler);

} // namespace qh
