#pragma once

#include "ui/design/lists/PageMessageView.h"

#include <QDBusConnection>

#include <optional>

namespace qh::platform {

// Whether assistive technologies are switched on for the session: the IsEnabled property of
// org.a11y.Status on the accessibility bus launcher (org.a11y.Bus). None when the launcher does
// not answer.
std::optional<bool> accessibilityEnabled(const QDBusConnection &sessionBus = QDBusConnection::sessionBus());

// One boolean property of org.a11y.Status ("IsEnabled", "ScreenReaderEnabled"); none when the
// launcher does not answer.
std::optional<bool> accessibilityStatus(const QString &property,
                                        const QDBusConnection &sessionBus = QDBusConnection::sessionBus());
// Whether the session's toolkits expose themselves to assistive technologies: IsEnabled or
// ScreenReaderEnabled (a screen reader turned on in the desktop's settings sets only the latter).
// None when the launcher answers neither.
std::optional<bool> assistiveTechnologiesOn(const QDBusConnection &sessionBus = QDBusConnection::sessionBus());
// Sets org.a11y.Status IsEnabled; true when the launcher accepted it.
bool setAccessibilityEnabled(bool enabled, const QDBusConnection &sessionBus = QDBusConnection::sessionBus());

// The session's assistive technologies for requestAccessibilityAccess: on when IsEnabled or
// ScreenReaderEnabled is true (toolkits expose themselves for either); enabling sets only
// IsEnabled, since ScreenReaderEnabled claims a screen reader and may start one.
class SessionAccessibilityAccess final : public AccessibilityAccess {
public:
    explicit SessionAccessibilityAccess(const QDBusConnection &sessionBus = QDBusConnection::sessionBus(),
                                        std::function<bool()> openSettings = nullptr);
    std::optional<bool> isEnabled() override;
    bool enable() override;
    bool openSettings() override;

private:
    QDBusConnection m_bus;
    std::function<bool()> m_openSettings;
};

} // namespace qh::platform
