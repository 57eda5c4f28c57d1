#pragma once

#include "ui/design/tokens/AppAppearance.h"

#include <QDBusConnection>
#include <QDBusVariant>

#include <chrono>

namespace qh {

// Reads the desktop's look from the XDG desktop portal's Settings interface and follows its
// SettingChanged signal:
//   org.freedesktop.appearance color-scheme (1 prefers dark), contrast (1 high, where offered),
//   org.gnome.desktop.a11y.interface high-contrast; reduce motion when any of
//   org.freedesktop.appearance reduced-motion (1), org.gnome.desktop.interface enable-animations
//   (false) or Plasma's org.kde.kdeglobals.KDE AnimationDurationFactor (0) asks for it.
// Without a portal, or for a key it does not know, the defaults stand: light, normal contrast,
// motion on.
class PortalAppearanceSource : public SystemAppearanceSource {
    Q_OBJECT
public:
    explicit PortalAppearanceSource(QDBusConnection bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);

    SystemAppearanceValues values() const override { return m_values; }

    // Subscribes to changes and reads every setting without waiting.
    void start();
    // Reads every setting, waiting at most `timeout` in all: at start-up, so that the first
    // window opens in the right look. Never call it while a portal in this thread must answer.
    void readNow(std::chrono::milliseconds timeout);

private Q_SLOTS:
    void onSettingChanged(const QString &settingNamespace, const QString &key, const QDBusVariant &value);

private:
    void apply(const QString &settingNamespace, const QString &key, const QVariant &value);

    QDBusConnection m_bus;
    SystemAppearanceValues m_values;
    bool m_portalContrast = false;
    bool m_gnomeHighContrast = false;
    bool m_portalReducedMotion = false;
    bool m_gnomeAnimationsOff = false;
    bool m_plasmaAnimationsOff = false;
    bool m_subscribed = false;
};

} // namespace qh
