/*
 * Sends one notification to the desktop's notification service and waits for its reply. An empty
 * body or a missing bus connection is refused before any call is made.
 */
#include "platform/dbus/DesktopNotifications.h"

#include "platform/dbus/DBusLogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace qh::platform {

bool showDesktopNotification(const QDBusConnection &bus, const QString &body, int timeoutMs)
{
    if (!bus.isConnected() || body.isEmpty())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    // The desktop entry lets the service show the application's own name and icon.
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("org.quillhaven.Quillhaven"));
    // The 0 asks for a new notification instead of replacing one, the empty list offers no
    // actions, and -1 leaves the display time to the service. timeoutMs limits just the wait for
    // the reply.
    call << QStringLiteral("Quillhaven") << uint(0) << QStringLiteral("org.quillhaven.Quillhaven")
         << QStringLiteral("Quillhaven") << body << QStringList() << hints << int(-1);
    const QDBusMessage answer = bus.call(call, QDBus::Block, timeoutMs);
    // A timeout also arrives as an error message, so it ends here like a refusal.
    if (answer.type() != QDBusMessage::ReplyMessage) {
        qCWarning(lcPlatformDBus).noquote() << "Notification not shown:" << answer.errorName();
        return false;
    }
    return true;
}

} // namespace qh::platform
