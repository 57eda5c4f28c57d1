#include "core/WorkPriority.h"

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <thread>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace qh::detail {

void runLowered(const std::function<void()> &body)
{
    char name[16] = {};
    (void)::pthread_getname_np(::pthread_self(), name, sizeof name);
    std::thread lowered;
    try {
        lowered = std::thread([&] {
            ::pthread_setname_np(::pthread_self(), name);
            // Nice values are per thread on Linux; a refusal leaves it as the caller's.
            const auto tid = id_t(::gettid());
            errno = 0;
            const int nice = ::getpriority(PRIO_PROCESS, tid);
            if (errno == 0)
                (void)::setpriority(PRIO_PROCESS, tid, std::min(nice + kUtilityNiceIncrement, 19));
            body();
        });
    } catch (const std::system_error &) {
        body(); // no thread to spare: the work still runs, at the caller's priority
        return;
    }
    lowered.join();
}

} // namespace qh::detail
