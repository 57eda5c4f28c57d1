#include "platform/dbus/ScreenSaverWatch.h"

#include <QString>

namespace qh::platform {

ScreenSaverWatch::ScreenSaverWatch(QDBusConnection bus, QObject *parent) : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected())
        return;
    // Any object path: desktops export the interface at more than one (/ScreenSaver too).
    for (const QString &name : {QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("org.gnome.ScreenSaver")})
        m_bus.connect(name, QString(), name, QStringLiteral("ActiveChanged"), this, SLOT(onActiveChanged(bool)));
}

ScreenSaverWatch::~ScreenSaverWatch() = default;

void ScreenSaverWatch::onActiveChanged(bool active)
{
    if (active) {
        m_awake = false;
        return;
    }
    if (m_awake)
        return; // the same end told again, by another path or interface
    m_awake = true;
    Q_EMIT screensWoke();
}

} // namespace qh::platform

#include "moc_ScreenSaverWatch.cpp"
