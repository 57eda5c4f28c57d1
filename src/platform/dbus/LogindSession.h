#pragma once

#include "shell/SystemSession.h"

#include <memory>

namespace qh {

namespace platform { class LogindClient; }

// The session's end as logind tells it. A delay lock on shutdown is held from launch, because
// logind only waits for locks taken before it announces the shutdown; it is released once the
// forced quit has saved, and taken again when a shutdown is cancelled.
class LogindSession final : public SystemSession {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindSession)
public:
    explicit LogindSession(platform::LogindClient *logind, QObject *parent = nullptr);
    ~LogindSession() override;

    void releaseShutdownHold() override;
    bool holdsShutdownLock() const { return bool(m_lock); }

private:
    void takeLock();

    platform::LogindClient *m_logind;
    std::shared_ptr<void> m_lock;
};

} // namespace qh
