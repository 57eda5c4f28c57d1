#include "platform/dbus/LogindRecordingSleep.h"

#include <QPointer>

namespace qh::platform {

LogindRecordingSleep::LogindRecordingSleep(LogindClient &logind, BeforeSleep beforeSleep, QObject *parent)
    : QObject(parent), m_logind(logind), m_beforeSleep(std::move(beforeSleep))
{
    connect(&logind, &LogindClient::prepareForSleep, this, [this](bool start) {
        if (start) {
            (void)sleepComing();
            return;
        }
        m_sleeping = false;
        takeLock();
    });
}

void LogindRecordingSleep::setRecording(bool recording)
{
    m_recording = recording;
    if (recording)
        takeLock();
    else if (!m_sleeping)
        m_lock.reset();
    // While the machine goes to sleep the recording stops from inside the sleep handling, which
    // goes on after that (the recording kept or deleted, the audio restored): the lock is let go
    // when that handling ends.
}

void LogindRecordingSleep::takeLock()
{
    if (!m_recording || m_sleeping || m_lock || m_asking)
        return;
    m_asking = true;
    m_logind.inhibitAsync(QStringLiteral("sleep"), tr("Keeping a dictation for recovery"), QStringLiteral("delay"), this,
                          [this](InhibitorLock lock) {
                              m_asking = false;
                              // A lock that comes once the recording has ended, or as the machine
                              // goes to sleep, is let go at once.
                              if (m_recording && !m_sleeping)
                                  m_lock = std::move(lock);
                          });
}

QCoro::Task<void> LogindRecordingSleep::sleepComing()
{
    m_sleeping = true;
    QPointer<LogindRecordingSleep> self(this);
    if (m_beforeSleep)
        co_await m_beforeSleep();
    // The recording is stopped and kept: the machine may sleep now. After an early wake the lock
    // stays only while the recording goes on.
    if (self && (self->m_sleeping || !self->m_recording))
        self->m_lock.reset();
}

} // namespace qh::platform

#include "moc_LogindRecordingSleep.cpp"
