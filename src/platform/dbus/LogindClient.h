#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>

#include <memory>
#include <optional>

namespace qh::platform {

// A held logind inhibitor lock; released when the last copy goes.
using InhibitorLock = std::shared_ptr<void>;

// The login manager (org.freedesktop.login1 on the system bus): inhibitor locks, the lid state,
// the sleep and shutdown announcements and this process's session coming back to the front. Absent logind is not an error: reads answer
// "unknown" (none) and locks are not taken. Main thread; replies are awaited synchronously with
// a short timeout (but for inhibitAsync), signals arrive on the main thread.
class LogindClient : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LogindClient)
public:
    explicit LogindClient(QDBusConnection bus = QDBusConnection::systemBus(), QObject *parent = nullptr);
    ~LogindClient() override;

    static const QString serviceName;

    // Whether logind answers on the bus.
    bool isAvailable() const;

    // The lid state, or none when unknown (no logind, no lid switch reported). Safe from any
    // thread (the microphone check reads it on a thread of its own): it only calls on the bus.
    std::optional<bool> lidClosed() const;

    // Whether this process's session is locked (the session's LockedHint), or none when unknown.
    std::optional<bool> sessionLocked() const;

    // Takes an inhibitor lock. `what` is a colon-separated list ("shutdown", "sleep", "idle",
    // "shutdown:sleep"), `mode` "delay" or "block". Null when logind refuses or is absent.
    InhibitorLock inhibit(const QString &what, const QString &why, const QString &mode = QStringLiteral("delay"));
    // The same without waiting on the bus: `done` gets the lock (null when refused or absent)
    // on `context`'s thread, unless `context` is gone by then (the lock is then let go).
    void inhibitAsync(const QString &what, const QString &why, const QString &mode, QObject *context,
                      std::function<void(InhibitorLock)> done);

Q_SIGNALS:
    // `start` true just before the machine sleeps / shuts down, false after it resumed or the
    // shutdown was cancelled. Holders of delay locks release them when ready.
    void prepareForSleep(bool start);
    void prepareForShutdown(bool start);
    // This process's session became the active one again (a user switch or a VT switch back).
    void sessionBecameActive();

private Q_SLOTS:
    void onPrepareForSleep(bool start);
    void onPrepareForShutdown(bool start);
    void onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &invalidated);

private:
    void watchOwnSession();

    QDBusConnection m_bus;
};

} // namespace qh::platform
