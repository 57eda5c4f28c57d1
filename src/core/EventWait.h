#pragma once

#include <functional>

namespace qh {

// Runs this thread's events until `done` holds or `timeoutMs` has passed (-1: no limit), and
// returns done(). Between events the thread sleeps in the event loop, waking every few
// milliseconds to ask again: a loop of bare processEvents() calls spins a processor, which on a
// small machine takes it from the very work being waited for (whisper.cpp's threads spin at a
// barrier until all of them arrive).
bool processEventsUntil(const std::function<bool()> &done, int timeoutMs = -1);

// Runs this thread's events for `ms` milliseconds, sleeping between them.
void processEventsFor(int ms);

// Delivers only the calls queued to this thread (queued slots and invocations, and the
// completions of the futures that coroutines await) until `done` holds or `timeoutMs` has
// passed, and returns done(). The event loop itself does not run: no timer fires, no socket or
// window-system event is read and nothing is repainted. For work that must end where the loop
// may not turn again (the display has gone, and the toolkit ends the process in its next turn).
bool deliverQueuedCallsUntil(const std::function<bool()> &done, int timeoutMs);

} // namespace qh
