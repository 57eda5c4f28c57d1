/*
 * Talks to logind on the given bus: it reads the lid and lock state, takes inhibitor locks and
 * passes logind's signals on as Qt signals. The state reads and inhibit() block for a limited
 * time, while inhibitAsync() and the lookup of our own session answer through the event loop. The
 * constructor subscribes to sleep and shutdown at once, but to session changes only after logind
 * has returned the session's id, because the signal path is built from it.
 */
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
const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
// "auto" names the caller's own session in calls; logind's signals come from the real path.
const QString ownSessionPath = QStringLiteral("/org/freedesktop/login1/session/auto");
// Bounds the blocking calls and the session id lookup; inhibitAsync does not use it.
constexpr int timeoutMs = 2000;

// logind's object path of a session id: every byte but an ASCII letter or digit, and a leading
// digit, becomes _ and two lower-case hex digits ("2" is .../session/_32).
QString sessionPath(const QString &id)
{
    // For example "1-a" becomes "_31_2da": the leading digit and the dash are escaped, the letter
    // stays. A digit further on stays too, so "c1" is unchanged. The uchar cast keeps bytes above
    // 0x7f from turning negative and printing as long numbers.
    QString label;
    const QByteArray bytes = id.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        const bool digit = c >= '0' && c <= '9';
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (letter || (digit && i > 0))
            label += QLatin1Char(c);
        else
            label += QLatin1Char('_') + QString::number(uchar(c), 16).rightJustified(2, QLatin1Char('0'));
    }
    // An empty label would leave the path ending in a slash, which D-Bus does not allow, so it
    // becomes a single underscore.
    return QStringLiteral("/org/freedesktop/login1/session/") + (label.isEmpty() ? QStringLiteral("_") : label);
}
} // namespace

const QString LogindClient::serviceName = QStringLiteral("org.freedesktop.login1");

LogindClient::LogindClient(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    // Without a bus nothing is subscribed, so this object's signals are never emitted.
    if (!m_bus.isConnected())
        return;
    // D-Bus subscriptions name the slot as a string that is matched at run time, so a renamed slot
    // or a changed parameter list would still compile but no longer connect.
    m_bus.connect(serviceName, path, managerInterface, QStringLiteral("PrepareForSleep"), this,
                  SLOT(onPrepareForSleep(bool)));
    m_bus.connect(serviceName, path, managerInterface, QStringLiteral("PrepareForShutdown"), this,
                  SLOT(onPrepareForShutdown(bool)));
    watchOwnSession();
}

LogindClient::~LogindClient() = default;

bool LogindClient::isAvailable() const
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    // Asks whether the name has an owner right now; this does not start the service.
    const QDBusReply<bool> reply = m_bus.interface()->isServiceRegistered(serviceName);
    return reply.isValid() && reply.value();
}

// None means that the state is unknown: no bus, an error or timeout, or a value that is not
// boolean. It must not be read as an open lid.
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
    // Properties.Get returns a variant, so the reply's argument is unwrapped once more to reach
    // the value.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

// Reads the session's LockedHint, with none for unknown as in lidClosed().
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

// Blocks for up to timeoutMs. An empty result means that no lock is held, and the caller keeps the
// lock by keeping the returned pointer.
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

// done is called once with the lock, or with an empty one on failure, provided that context still
// exists by then.
void LogindClient::inhibitAsync(const QString &what, const QString &why, const QString &mode, QObject *context,
                                std::function<void(InhibitorLock)> done)
{
    if (!m_bus.isConnected()) {
        // Queued so that done does not run inside this call, just as when an answer comes from the
        // bus.
        QMetaObject::invokeMethod(context, [done = std::move(done)] { done({}); }, Qt::QueuedConnection);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, path, managerInterface, QStringLiteral("Inhibit"));
    call << what << QStringLiteral("Quillhaven") << why << mode;
    // Nobody waits on it, so a slow logind gets the bus's usual time to answer.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), context);
    // The watcher is a child of context, so destroying context removes the watcher and drops the
    // callback with it.
    connect(watcher, &QDBusPendingCallWatcher::finished, context, [watcher, what, done = std::move(done)] {
        // Deleted later because this code runs inside the watcher's own signal.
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

void LogindClient::watchOwnSession()
{
    // Asked without waiting: the answer only sets up a subscription, nothing at launch needs it.
    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, ownSessionPath, propertiesInterface, QStringLiteral("Get"));
    call << sessionInterface << QStringLiteral("Id");
    // The watcher belongs to this object, so the lambda cannot run after it is destroyed.
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, timeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *watcher;
        if (reply.isError())
            return; // no logind, or not in a session of its own: nothing comes back to the front
        const QString id = reply.value().variant().toString();
        if (id.isEmpty())
            return;
        m_bus.connect(serviceName, sessionPath(id), propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                      SLOT(onSessionPropertiesChanged(QString,QVariantMap,QStringList)));
    });
}

void LogindClient::onSessionPropertiesChanged(const QString &interface, const QVariantMap &changed, const QStringList &)
{
    // PropertiesChanged is shared by all interfaces of the session object; the others are ignored.
    if (interface != sessionInterface)
        return;
    // The map holds just the properties that changed. Active turning true is reported, while
    // turning false, or a change to something else such as LockedHint, emits nothing.
    const auto active = changed.constFind(QStringLiteral("Active"));
    if (active != changed.constEnd() && active->toBool())
        Q_EMIT sessionBecameActive();
}

// logind sends true before the machine sleeps and false after it wakes; both are passed on
// unchanged.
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
