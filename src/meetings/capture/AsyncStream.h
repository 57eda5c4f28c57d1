#pragma once

#include <QFuture>
#include <QPromise>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace qh {

// An asynchronous stream of values: producers on any thread yield, one consumer awaits next()
// on a thread with an event loop and is resumed there. A stream with a limit keeps only the
// newest `limit` undelivered values. After finish() the consumer drains what is left and then
// gets none; later yields are dropped.
template<typename T>
class AsyncStream {
public:
    explicit AsyncStream(size_t limit = 0) : m_limit(limit) {}

    void yield(T value)
    {
        std::shared_ptr<QPromise<std::optional<T>>> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            if (!m_waiter) {
                m_items.push_back(std::move(value));
                if (m_limit > 0 && m_items.size() > m_limit)
                    m_items.pop_front();
                return;
            }
            waiter = std::move(m_waiter);
        }
        waiter->addResult(std::optional<T>(std::move(value)));
        waiter->finish();
    }

    void finish()
    {
        std::shared_ptr<QPromise<std::optional<T>>> waiter;
        {
            std::lock_guard lock(m_mutex);
            if (m_finished)
                return;
            m_finished = true;
            waiter = std::move(m_waiter);
        }
        if (waiter) {
            waiter->addResult(std::optional<T>());
            waiter->finish();
        }
    }

    bool isFinished() const
    {
        std::lock_guard lock(m_mutex);
        return m_finished;
    }

    // The next value without waiting: none when nothing is buffered.
    std::optional<T> tryNext()
    {
        std::lock_guard lock(m_mutex);
        if (m_items.empty())
            return std::nullopt;
        T value = std::move(m_items.front());
        m_items.pop_front();
        return value;
    }

    // The next value, or none once the stream has finished and is drained.
    QCoro::Task<std::optional<T>> next()
    {
        QFuture<std::optional<T>> future;
        {
            std::lock_guard lock(m_mutex);
            if (!m_items.empty()) {
                T value = std::move(m_items.front());
                m_items.pop_front();
                co_return std::optional<T>(std::move(value));
            }
            if (m_finished)
                co_return std::nullopt;
            m_waiter = std::make_shared<QPromise<std::optional<T>>>();
            m_waiter->start();
            future = m_waiter->future();
        }
        co_return co_await future;
    }

private:
    mutable std::mutex m_mutex;
    std::deque<T> m_items;
    std::shared_ptr<QPromise<std::optional<T>>> m_waiter;
    size_t m_limit;
    bool m_finished = false;
};

} // namespace qh
