#include "platform/dbus/LogindClient.h"

#include "platform/dbus/DBusLogging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>

namespace qh::platform {

namespace {
const QString path = QStringLiteral("/org/freedesktop/login1");
const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
constexpr int timeoutMs = 2000;
} // namespace

const QString LogindClient::serviceName = QStringLiteral("org.freedesktop.login1");

LogindClient::LogindClient(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    m_bus.connect(serviceName, path, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));
    m_bus.connect(serviceName, path, managerInterface, QStringLiteral("PrepareForShutdown"), this,
                  SLOT(onPrepareForShutdown(bool)));
}

LogindClient::~LogindClient() = default;

bool LogindClient::isAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> reply = m_bus.interface()->isServiceRegistered(serviceName);
    return reply.isValid() && reply.value();
}

std::optional<bool> LogindClient::lidClosed() const
{
    if (!m_bus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << managerInterface << QStringLiteral("LidClosed");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

std::optional<bool> LogindClient::sessionLocked() const
{
    if (!m_bus.isConnected())
        return std::nullopt;
    // "auto" names the caller's own session.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, QStringLiteral("/org/freedesktop/login1/session/auto"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.login1.Session") << QStringLiteral("LockedHint");
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

InhibitorLock LogindClient::inhibit(const QString &what, const QString &why, const QString &mode)
{
    if (!m_bus.isConnected())
        return {};
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, path, managerInterface, QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Quillhaven") << why << mode;
    const QDBusReply<QDBusUnixFileDescriptor> reply = m_bus.call(call, QDBus::Block, timeoutMs);
    if (!reply.isValid() || !reply.value().isValid()) {
        qCInfo(lcPlatformDBus).noquote() << "logind_inhibit_unavailable what=" + what;
        return {};
    }
    // The lock lasts as long as our copy of the descriptor stays open.
    return std::make_shared<QDBusUnixFileDescriptor>(reply.value());
}

void LogindClient::inhibitAsync(const QString &what, const QString &why, const QString &mode, QObject *context,
                                std::function<void(InhibitorLock)> done)
{
    if (!m_bus.isConnected()) {
        QMetaObject::invokeMethod(context, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, path, managerInterface, QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Quillhaven") << why << mode;
    // Nobody waits on it, so a slow logind gets the bus's usual time to answer.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), context);
    connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, what, done = std::move(done)] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *watcher;
        if (reply.isError() || !reply.value().isValid()) {
            qCInfo(lcPlatformDBus).noquote() << "logind_inhibit_unavailable what=" + what;
            done({});
            return;
        }
        done(std::make_shared<QDBusUnixFileDescriptor>(reply.value()));
    });
}

void LogindClient::onPrepareForSleep(bool start)
{
    Q_EMIT prepareForSleep(start);
}

void LogindClient::onPrepareForShutdown(bool start)
{
    Q_EMIT prepareForShutdown(start);
}

} // namespace qh::platform

#include "moc_LogindClient.cpp"
