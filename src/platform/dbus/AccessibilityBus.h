#pragma once

#include <QDBusConnection>

#include <optional>

namespace qh::platform {

// Whether assistive technologies are switched on for the session: the IsEnabled property of
// org.a11y.Status on the accessibility bus launcher (org.a11y.Bus). None when the launcher does
// not answer.
std::optional<bool> accessibilityEnabled(const QDBusConnection &sessionBus = QDBusConnection::sessionBus());

} // namespace qh::platform
