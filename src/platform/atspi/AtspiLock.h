#pragma once

#include <mutex>

namespace qh {

// libatspi is not thread-safe and its time-out is process-wide: every AT-SPI call of every
// client in the process runs under this one lock.
std::recursive_mutex &atspiProcessLock();

} // namespace qh
