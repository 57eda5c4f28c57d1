#include "core/Cancellation.h"

#include <map>
#include <mutex>
#include <vector>

namespace qh {

namespace detail {

struct CancellationState {
    std::atomic<bool> cancelled{false};
    std::mutex mutex;
    std::map<quint64, std::function<void()>> callbacks;
    quint64 nextId = 1;
};

} // namespace detail

namespace {

const std::atomic<bool> &neverCancelled()
{
    static const std::atomic<bool> flag{false};
    return flag;
}

} // namespace

bool CancellationToken::isCancelled() const
{
    return m_state && m_state->cancelled.load(std::memory_order_acquire);
}

quint64 CancellationToken::onCancel(std::function<void()> callback) const
{
    if (!m_state || !callback)
        return 0;
    quint64 id = 0;
    {
        std::lock_guard lock(m_state->mutex);
        id = m_state->nextId++;
        if (!m_state->cancelled.load(std::memory_order_acquire)) {
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    // Already cancelled: run at once, outside the lock so the callback may use the token.
    callback();
    return id;
}

void CancellationToken::removeCallback(quint64 id) const
{
    if (!m_state || id == 0)
        return;
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

const std::atomic<bool> *CancellationToken::flag() const
{
    return m_state ? &m_state->cancelled : &neverCancelled();
}

CancellationSource::CancellationSource()
    : m_state(std::make_shared<detail::CancellationState>())
{
}

CancellationToken CancellationSource::token() const
{
    return CancellationToken(m_state);
}

void CancellationSource::cancel()
{
    std::map<quint64, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.exchange(true, std::memory_order_acq_rel))
            return;
        callbacks.swap(m_state->callbacks);
    }
    // In registration order, outside the lock: a callback may subscribe or unsubscribe.
    for (auto &[id, callback] : callbacks)
        callback();
}

bool CancellationSource::isCancelled() const
{
    return m_state->cancelled.load(std::memory_order_acquire);
}

} // namespace qh
