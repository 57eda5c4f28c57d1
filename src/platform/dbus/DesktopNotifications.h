#pragma once

#include <QString>

class QDBusConnection;

namespace qh::platform {

// One notification through the desktop's notification service (org.freedesktop.Notifications on
// the session bus), for a process without a window of its own: the answer of an action run from
// the desktop entry. False when no service took it within `timeoutMs`.
bool showDesktopNotification(const QDBusConnection &bus, const QString &body, int timeoutMs = 3000);

} // namespace qh::platform
