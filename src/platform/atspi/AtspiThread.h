#pragma once

#include <QtGlobal>

#include <functional>
#include <future>
#include <optional>
#include <type_traits>
#include <utility>

namespace qh {

// The one thread that makes every libatspi call of the process.
//
// libatspi keeps process-wide state that nothing guards: its bus connection, the applications'
// caches, the queue of deferred events, the time-out of the next call. Its bus is dispatched
// from GSources of one GMainContext, and the events it defers run from an idle source there.
// By default that context is GLib's default one, which the main thread's event loop (Qt's GLib
// dispatcher) iterates: a worker's call and the main loop's dispatch then ran libatspi on two
// threads at once. This thread runs a GMainContext of its own, pushed as its thread-default and
// handed to libatspi (`atspi_set_main_context`), so libatspi's bus and sources are dispatched
// here and nowhere else, between the jobs. Callers on any thread hand it jobs: `run` waits for
// the result, `post` does not; jobs run one at a time, in the order they came, each applying
// its own time-out first. A job that calls `run` or `post` runs that at once.
//
// There is one per process because libatspi's state is per process. It starts on first use and
// is never stopped: elements may still be released while the process exits, and an exit must
// not wait on an application that does not answer.
class AtspiThread {
public:
    static AtspiThread &instance();
    // How many event signals of this process's own objects were dropped before libatspi read
    // them (what the tests and the bench read).
    static quint64 ownEventsDropped();

    AtspiThread(const AtspiThread &) = delete;
    AtspiThread &operator=(const AtspiThread &) = delete;

    // True on this thread.
    bool isCurrent() const;

    // Runs `job` here and returns its result; an exception it throws is thrown to the caller.
    template<typename Job>
    std::invoke_result_t<Job &> run(Job &&job)
    {
        using R = std::invoke_result_t<Job &>;
        if (isCurrent())
            return job();
        if constexpr (std::is_void_v<R>) {
            wait([&job] { job(); });
        } else {
            std::optional<R> result;
            wait([&job, &result] { result.emplace(job()); });
            return std::move(*result);
        }
    }

    // Queues `job` without waiting for it (the release of a libatspi object).
    void post(std::function<void()> job);

    // On this thread: connects libatspi to the accessibility bus on the first call and keeps
    // it here; false where the bus cannot be reached (then for the life of the process).
    bool connect();
    // What connect() answered, on any thread without waiting for a job; none before it ran.
    std::optional<bool> connected() const;

private:
    AtspiThread();
    ~AtspiThread() = delete;
    void wait(const std::function<void()> &job);

    struct Private;
    Private *const d;
};

} // namespace qh
