#pragma once

#include <qcoro/qcorotask.h>

namespace qh {

// The once-per-process cleanup of kept recordings at launch. The first caller starts it, later
// callers wait for the same run. Nothing may create a recording file before it has finished.
// The launch maintenance of the app shell implements it.
class LaunchCleanupGate {
public:
    virtual ~LaunchCleanupGate() = default;
    virtual QCoro::Task<void> waitForCleanup() = 0;
};

} // namespace qh
