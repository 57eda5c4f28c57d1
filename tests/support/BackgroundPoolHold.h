#pragma once

// Keeps every thread of the background pool busy until released: work queued there meanwhile (a
// check of staged files, a digest, a file read) waits behind it, so a test can make its owner go
// while that work is still to answer.

#include "core/BackgroundPool.h"

#include <QSemaphore>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace qh::test {

class BackgroundPoolHold {
public:
    BackgroundPoolHold() : m_threads(backgroundPool().maxThreadCount())
    {
        for (int i = 0; i < m_threads; ++i) {
            backgroundPool().start([gates = m_gates] {
                gates->started.release();
                gates->release.acquire();
            });
        }
        m_gates->started.acquire(m_threads);
    }
    ~BackgroundPoolHold() { release(); }
    BackgroundPoolHold(const BackgroundPoolHold &) = delete;
    BackgroundPoolHold &operator=(const BackgroundPoolHold &) = delete;

    void release()
    {
        if (std::exchange(m_held, false))
            m_gates->release.release(m_threads);
    }

private:
    struct Gates {
        QSemaphore started, release;
    };
    std::shared_ptr<Gates> m_gates = std::make_shared<Gates>();
    int m_threads;
    bool m_held = true;
};

} // namespace qh::test
