#pragma once

#include <QLoggingCategory>
#include <qcoro/qcorotask.h>

#include <type_traits>
#include <utility>

Q_DECLARE_LOGGING_CATEGORY(lcSignposts)

namespace qh {

// Named marks around short, user-facing work, written as timed log intervals in the
// "quillhaven.core.signposts" category (debug level: off unless the category is switched on, and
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

template<typename T>
inline constexpr bool isTask = false;
template<typename T>
inline constexpr bool isTask<QCoro::Task<T>> = true;

template<typename Body>
    requires(!isTask<std::invoke_result_t<Body>>)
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

// The same around the asynchronous body that `start` starts: tasks run at once when called, so
// the interval begins before `start` is called, not only before the task is awaited.
template<typename Start>
    requires isTask<std::invoke_result_t<Start &>>
auto interval(const char *name, Start start) -> std::invoke_result_t<Start &>
{
    IntervalState state = begin(name);
    auto body = start();
    if constexpr (std::is_same_v<decltype(body), QCoro::Task<void>>) {
        co_await std::move(body);
        end(state);
    } else {
        auto result = co_await std::move(body);
        end(state);
        co_return result;
    }
}

} // namespace PerformanceSignposts

} // namespace qh
