#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

namespace qh::detail {

// Lets any thread post work to a receiver that may be destroyed meanwhile: once closed (by
// the receiver's owner, on the receiver's thread) posting does nothing.
class ClockMailbox {
public:
    explicit ClockMailbox(QObject *receiver) : m_receiver(receiver) {}

    void post(std::function<void()> work)
    {
        std::lock_guard lock(m_mutex);
        if (m_receiver)
            QMetaObject::invokeMethod(m_receiver, std::move(work), Qt::QueuedConnection);
    }

    // Returns false when it was already closed.
    bool close()
    {
        std::lock_guard lock(m_mutex);
        const bool wasOpen = m_receiver != nullptr;
        m_receiver = nullptr;
        return wasOpen;
    }

private:
    std::mutex m_mutex;
    QObject *m_receiver;
};

} // namespace qh::detail
