#pragma once

#include "core/Cancellation.h"
#include "core/Clock.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <qcoro/qcorotask.h>

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace qh::dictation {

// A value that arrives once and may be awaited by any number of coroutines, before or after it
// arrived (a QCoro::Task can be awaited only once). The controller keeps its target captures
// and its model load in these, so the run, the failure path and a cancellation can each wait
// for the same capture. Main thread only.
template<typename T>
class SharedValue {
public:
    SharedValue() : m_state(std::make_shared<State>()) {}

    bool isReady() const { return m_state->value.has_value(); }
    const std::optional<T> &peek() const { return m_state->value; }

    // The first value wins; waiters resume in the order they started waiting.
    void set(T value) const
    {
        if (m_state->value)
            return;
        m_state->value.emplace(std::move(value));
        auto waiters = std::exchange(m_state->waiters, {});
        for (auto handle : waiters)
            handle.resume();
    }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume() const { return *state->value; }
        };
        return Awaiter{m_state};
    }

    // Runs `task` to its end and publishes its value.
    static SharedValue fromTask(QCoro::Task<T> task)
    {
        SharedValue shared;
        forward(shared, std::move(task));
        return shared;
    }

    static SharedValue ready(T value)
    {
        SharedValue shared;
        shared.set(std::move(value));
        return shared;
    }

private:
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

    static QCoro::Task<void> forward(SharedValue shared, QCoro::Task<T> task)
    {
        T value = co_await std::move(task);
        shared.set(std::move(value));
    }

    std::shared_ptr<State> m_state;
};

// Waits for `shared` at most `timeout` of `clock`'s time; none when the time ran out first.
template<typename T>
QCoro::Task<std::optional<T>> awaitWithTimeout(SharedValue<T> shared, Clock &clock, Duration timeout)
{
    if (shared.isReady())
        co_return *shared.peek();
    SharedValue<std::optional<T>> first;
    auto source = std::make_shared<CancellationSource>();
    [](SharedValue<T> value, SharedValue<std::optional<T>> out) -> QCoro::Task<void> {
        T v = co_await value;
        out.set(std::optional<T>(std::move(v)));
    }(shared, first);
    [](Clock *c, Duration d, CancellationToken token, SharedValue<std::optional<T>> out) -> QCoro::Task<void> {
        co_await c->sleep(d, token);
        out.set(std::nullopt);
    }(&clock, timeout, source->token(), first);
    std::optional<T> result = co_await first;
    source->cancel();
    co_return result;
}

// Waits for `shared` until `token` is cancelled; none when the cancellation came first. The
// cancellation may come from any thread: it reaches the waiter through the main event loop.
template<typename T>
QCoro::Task<std::optional<T>> awaitUnlessCancelled(SharedValue<T> shared, CancellationToken token)
{
    if (shared.isReady())
        co_return *shared.peek();
    if (token.isCancelled())
        co_return std::nullopt;
    SharedValue<std::optional<T>> first;
    [](SharedValue<T> value, SharedValue<std::optional<T>> out) -> QCoro::Task<void> {
        T v = co_await value;
        out.set(std::optional<T>(std::move(v)));
    }(shared, first);
    const quint64 subscription = token.onCancel([first] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [first] { first.set(std::nullopt); }, Qt::QueuedConnection);
    });
    std::optional<T> result = co_await first;
    token.removeCallback(subscription);
    co_return result;
}

} // namespace qh::dictation
