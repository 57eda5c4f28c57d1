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

} // namespace qh
