#pragma once

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qh {

// How urgently a piece of background work runs against the rest of the machine.
// - Utility: long work nobody waits on right now (a meeting transcribed while the call runs): its
//   thread's nice value is raised by kUtilityNiceIncrement, so that work the user waits for (a
//   dictation, an interface) gets the processors first.
// - UserInitiated: work the user waits for: at the thread's own priority, the process's.
enum class WorkPriority { Utility, UserInitiated };

inline constexpr int kUtilityNiceIncrement = 5;

namespace detail {
// Runs `body` on a new thread lowered to utility, named as the caller, and joins it; runs it in
// place when no thread can be made.
void runLowered(const std::function<void()> &body);
} // namespace detail

// Runs `fn` at `priority` before returning its result, blocking the caller as a call in place
// would. UserInitiated runs it in place. Utility runs it on a thread of its own made for the
// call: a long-lived thread lowered in place could not be raised again without privilege
// (RLIMIT_NICE), so the caller keeps its priority for the next call. Threads `fn` starts (those
// of a ggml inference) inherit the lowered value. Exceptions reach the caller.
template<typename Fn>
auto runAtPriority(WorkPriority priority, Fn &&fn) -> std::invoke_result_t<Fn>
{
    using R = std::invoke_result_t<Fn>;
    if (priority == WorkPriority::UserInitiated)
        return std::forward<Fn>(fn)();
    std::exception_ptr failure;
    if constexpr (std::is_void_v<R>) {
        detail::runLowered([&] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
    } else {
        std::optional<R> result;
        detail::runLowered([&] {
            try {
                result.emplace(fn());
            } catch (...) {
                failure = std::current_exception();
            }
        });
        if (failure)
            std::rethrow_exception(failure);
        return std::move(*result);
    }
}

} // namespace qh
