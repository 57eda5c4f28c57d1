/*
 * Turns each later registration of the Secret Service's bus name into a log line and appeared(),
 * through a watcher this object owns as parent.
 */
#include "platform/secret/SecretServiceWatch.h"

#include "core/Logging.h"

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QLoggingCategory>

// Defined in LibsecretTokenStore.cpp, which must be linked in too.
Q_DECLARE_LOGGING_CATEGORY(lcSecret)

namespace qh {

SecretServiceWatch::SecretServiceWatch(QObject *parent)
    : QObject(parent)
    , m_watcher(new QDBusServiceWatcher(QStringLiteral("org.freedesktop.secrets"), QDBusConnection::sessionBus(),
                                        QDBusServiceWatcher::WatchForRegistration, this))
{
    // A service already on the bus at construction emits nothing, so its presence must be checked
    // separately.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        qCInfo(lcSecret).noquote() << LogEvent(QStringLiteral("secret_service_appeared"));
        Q_EMIT appeared();
    });
}

SecretServiceWatch::~SecretServiceWatch() = default;

} // namespace qh

#include "moc_SecretServiceWatch.cpp"
