#pragma once

#include "core/Clock.h"

#include <QObject>

#include <functional>

namespace qh::detail {

// Starts a single-shot timer on the calling thread that calls `fire` once after `duration` of
// the clock of `kind` (a Boot timer keeps counting while the machine sleeps). The returned
// object owns the timer: deleting it stops it. It has no parent.
QObject *startClockTimer(Clock::Kind kind, Duration duration, std::function<void()> fire);

} // namespace qh::detail
