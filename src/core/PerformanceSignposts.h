#pragma once

#include <QLoggingCategory>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcSignposts)

namespace qh {

// Named marks around short, user-facing work, written as timed log intervals in the
// "quillhaven.signposts" category (debug level: off unless the category is switched on, and
// then each mark costs one check). Names are static texts; marks carry no payload. Any thread.
namespace PerformanceSignposts {

struct IntervalState {
    const char *name = nullptr;
    quint64 id = 0;
    qint64 beganNs = 0;
    bool open = true;
};

bool enabled();
void event(const char *name);
IntervalState begin(const char *name);
// Ends an interval once; ending it again logs "[Error] Interval already ended".
void end(IntervalState &state);

template<typename Body>
auto interval(const char *name, Body &&body) -> std::invoke_result_t<Body>
{
    IntervalState state = begin(name);
    struct Ender {
        IntervalState &state;
        ~Ender() { end(state); }
    } ender{state};
    return std::forward<Body>(body)();
}

// The same around an asynchronous body: begins before it, ends once it has finished.
template<typename T>
QCoro::Task<T> interval(const char *name, QCoro::Task<T> body)
{
    IntervalState state = begin(name);
    if constexpr (std::is_void_v<T>) {
        co_await std::move(body);
        end(state);
    } else {
        T result = co_await std::move(body);
        end(state);
        co_return result;
    }
}

} // namespace PerformanceSignposts

} // namespace qh
