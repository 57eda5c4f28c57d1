#pragma once

#include <QList>
#include <QObject>

#include <coroutine>
#include <utility>

namespace qh {

// Coroutines that wait for their owner to say "something changed". A signal awaited through a
// queued connection can be delivered twice when it fires twice in a row, resuming a coroutine
// that has moved on; here every waiter is resumed once, queued on the owner's thread, and the
// resumes are dropped with the owner. Waiters check their own condition again after waking.
// Main thread.
class ScratchpadWake {
public:
    explicit ScratchpadWake(QObject *owner) : m_owner(owner) {}

    struct Awaiter {
        ScratchpadWake &wake;
        bool await_ready() noexcept { return std::exchange(wake.m_pending, false); }
        void await_suspend(std::coroutine_handle<> handle) { wake.m_waiters.append(handle); }
        void await_resume() noexcept { wake.m_pending = false; }
    };

    // Resumes after the next notify(), or at once when one came since the last wait.
    Awaiter next() { return Awaiter{*this}; }

    void notify()
    {
        m_pending = true;
        const QList<std::coroutine_handle<>> waiters = std::exchange(m_waiters, {});
        for (std::coroutine_handle<> handle : waiters)
            QMetaObject::invokeMethod(m_owner, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }

private:
    QObject *m_owner;
    QList<std::coroutine_handle<>> m_waiters;
    bool m_pending = false;
};

} // namespace qh
