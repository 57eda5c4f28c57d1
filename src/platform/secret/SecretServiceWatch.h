#pragma once

#include <QObject>

class QDBusServiceWatcher;

namespace qh {

// Tells when a Secret Service takes its name (org.freedesktop.secrets) on the session bus: a
// keyring started after the application, or started again, so the token and the servers' keys
// are read afresh then instead of at the next request. Main thread.
class SecretServiceWatch final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretServiceWatch)
public:
    explicit SecretServiceWatch(QObject *parent = nullptr);
    ~SecretServiceWatch() override;

Q_SIGNALS:
    void appeared();

private:
    QDBusServiceWatcher *m_watcher;
};

} // namespace qh
