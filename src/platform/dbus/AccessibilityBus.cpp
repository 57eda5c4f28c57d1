#include "platform/dbus/AccessibilityBus.h"

#include <QDBusMessage>
#include <QDBusVariant>

namespace qh::platform {

std::optional<bool> accessibilityEnabled(const QDBusConnection &sessionBus)
{
    return accessibilityStatus(QStringLiteral("IsEnabled"), sessionBus);
}

std::optional<bool> assistiveTechnologiesOn(const QDBusConnection &sessionBus)
{
    const std::optional<bool> enabled = accessibilityStatus(QStringLiteral("IsEnabled"), sessionBus);
    if (enabled.value_or(false))
        return true;
    const std::optional<bool> reader = accessibilityStatus(QStringLiteral("ScreenReaderEnabled"), sessionBus);
    if (!enabled && !reader)
        return std::nullopt;
    return reader.value_or(false);
}

bool setAccessibilityEnabled(bool enabled, const QDBusConnection &sessionBus)
{
    if (!sessionBus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    const QDBusMessage reply = QDBusConnection(sessionBus).call(call, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

SessionAccessibilityAccess::SessionAccessibilityAccess(const QDBusConnection &sessionBus,
                                                       std::function<bool()> openSettings)
    : m_bus(sessionBus)
    , m_openSettings(std::move(openSettings))
{
}

std::optional<bool> SessionAccessibilityAccess::isEnabled()
{
    return assistiveTechnologiesOn(m_bus);
}

bool SessionAccessibilityAccess::enable()
{
    return setAccessibilityEnabled(true, m_bus);
}

bool SessionAccessibilityAccess::openSettings()
{
    return m_openSettings ? m_openSettings() : false;
}

std::optional<bool> accessibilityStatus(const QString &property, const QDBusConnection &sessionBus)
{
    if (!sessionBus.isConnected())
        return std::nullopt;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Get"));
    call << QStringLiteral("org.a11y.Status") << property;
    const QDBusMessage reply = QDBusConnection(sessionBus).call(call, QDBus::Block, 2000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace qh::platform
