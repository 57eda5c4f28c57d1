#pragma once

#include "platform/dbus/LogindClient.h"

#include <QObject>

#include <qcoro/qcorotask.h>

#include <functional>

namespace qh::platform {

// A dictation that records when the machine goes to sleep is stopped and kept for recovery
// before the machine sleeps: while one records, a logind "sleep" delay lock is held (a closed
// lid goes to sleep through block locks, not through delays), and it is let go once the sleep
// handling is done. After the wake the lock is taken again while the recording goes on.
// Main thread.
class LogindRecordingSleep final : public QObject {
    Q_OBJECT

public:
    using BeforeSleep = std::function<QCoro::Task<void>()>;

    LogindRecordingSleep(LogindClient &logind, BeforeSleep beforeSleep, QObject *parent = nullptr);

    // Follows the recording: a start asks for the lock without waiting for logind's answer (the
    // start is not held up by the bus), a stop lets it go.
    void setRecording(bool recording);
    bool holdsLock() const { return bool(m_lock); }

private:
    void takeLock();
    QCoro::Task<void> sleepComing();

    LogindClient &m_logind;
    BeforeSleep m_beforeSleep;
    bool m_recording = false;
    bool m_sleeping = false;
    bool m_asking = false; // a lock asked for, not yet answered
    InhibitorLock m_lock;
};

} // namespace qh::platform
