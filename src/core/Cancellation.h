#pragma once

#include <QtGlobal>

#include <atomic>
#include <functional>
#include <memory>

namespace qh {

namespace detail { struct CancellationState; }

// Read side of a cancellation flag. Cheap to copy; a default-constructed token never cancels.
// Thread-safe: any thread may ask or subscribe.
class CancellationToken {
public:
    CancellationToken() = default;

    bool isCancelled() const;
    bool canBeCancelled() const { return bool(m_state); }

    // Runs `callback` once when the source is cancelled (at once, on this thread, when it
    // already is). The callback runs on the cancelling thread; it must only post work on.
    // Returns an id for removeCallback(); 0 when the token can never cancel.
    quint64 onCancel(std::function<void()> callback) const;
    void removeCallback(quint64 id) const;

    // The raw flag for C callbacks (whisper.cpp's abort callback); never null.
    const std::atomic<bool> *flag() const;

private:
    friend class CancellationSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> m_state;
};

// Owner side: the service that starts a task keeps the source in a field and cancels it
// when the task is superseded or the service goes away.
class CancellationSource {
public:
    CancellationSource();
    ~CancellationSource() = default;

    CancellationToken token() const;
    void cancel();
    bool isCancelled() const;

private:
    std::shared_ptr<detail::CancellationState> m_state;
};

} // namespace qh
