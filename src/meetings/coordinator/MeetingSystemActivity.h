#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace qh {

// The system's idle and sleep as a recording meets them: logind on Linux. A returned handle
// holds its lock until it goes; an empty one means the lock was refused (or there is no login
// manager), so the caller may ask again later. Main thread.
class MeetingSystemActivity : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MeetingSystemActivity)

public:
    using QObject::QObject;
    ~MeetingSystemActivity() override = default;

    // Keeps the session from going idle while a meeting records.
    virtual std::shared_ptr<void> holdAwake(const QString &why) = 0;
    // Delays sleep while the handle lives, so that a stop has time to write down its reason.
    virtual std::shared_ptr<void> delaySleep(const QString &why) = 0;

Q_SIGNALS:
    // The system is about to sleep (true) or has woken again (false).
    void sleepChanged(bool start);
};

} // namespace qh
