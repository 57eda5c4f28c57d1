/*
 * Turns six desktop settings, read over D-Bus from the settings portal, into three appearance
 * values: dark, high contrast and reduced motion. Raw values come from the asynchronous reads of
 * start(), the blocking reads of readNow() and the SettingChanged signal, and all three routes end
 * in apply(). There the values are worked out anew, and changed() is emitted only when they differ
 * from the last ones. A read that fails leaves the state as it was.
 */
#include "platform/portal/PortalAppearanceSource.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>

#include <array>

namespace qh {

namespace {

const QString service = QStringLiteral("org.freedesktop.portal.Desktop");
const QString path = QStringLiteral("/org/freedesktop/portal/desktop");
const QString interface = QStringLiteral("org.freedesktop.portal.Settings");

struct Setting {
    const char *settingNamespace;
    const char *key;
};
// The order matters to readNow(): when its time runs out, the settings further down stay unread.
// An entry also needs its branch in apply(), or its value is dropped there.
constexpr std::array settings{
    Setting{"org.freedesktop.appearance", "color-scheme"},
    Setting{"org.freedesktop.appearance", "contrast"},
    Setting{"org.gnome.desktop.a11y.interface", "high-contrast"},
    Setting{"org.gnome.desktop.interface", "enable-animations"},
    Setting{"org.freedesktop.appearance", "reduced-motion"},
    Setting{"org.kde.kdeglobals.KDE", "AnimationDurationFactor"},
};

QDBusMessage readCall(const Setting &setting)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Read"));
    call << QString::fromLatin1(setting.settingNamespace) << QString::fromLatin1(setting.key);
    return call;
}

// Read answers a variant inside a variant (SettingChanged only one): unwrap them all.
QVariant unwrap(QVariant value)
{
    while (value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

PortalAppearanceSource::PortalAppearanceSource(QDBusConnection bus, QObject *parent)
    : SystemAppearanceSource(parent), m_bus(std::move(bus))
{
}

void PortalAppearanceSource::start()
{
    if (!m_bus.isConnected())
        return;
    // Calling start() again repeats the reads but adds no second subscription. If connecting
    // failed, the flag is still false and the next start() tries again.
    if (!m_subscribed) {
        // Subscribed before the reads go out, so that a change made while they are under way is
        // not missed.
        m_subscribed = m_bus.connect(service, path, interface, QStringLiteral("SettingChanged"), this,
                                     SLOT(onSettingChanged(QString, QString, QDBusVariant)));
    }
    for (const Setting &setting : settings) {
        auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(readCall(setting)), this);
        // The setting is captured by value, because the handler runs after the loop has ended.
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, setting](QDBusPendingCallWatcher *call) {
            call->deleteLater();
            const QDBusPendingReply<QDBusVariant> reply = *call;
            if (!reply.isError())
                apply(QString::fromLatin1(setting.settingNamespace), QString::fromLatin1(setting.key),
                      unwrap(reply.argumentAt(0)));
        });
    }
}

void PortalAppearanceSource::readNow(std::chrono::milliseconds timeout)
{
    if (!m_bus.isConnected())
        return;
    // One deadline is shared by all the calls: given 500 ms, if the first read takes 200, the
    // second may wait at most 300.
    QDeadlineTimer deadline(timeout);
    for (const Setting &setting : settings) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return;
        const QDBusMessage reply = m_bus.call(readCall(setting), QDBus::Block, int(remaining));
        // Other errors, such as a key the portal does not know, only skip that setting.
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            apply(QString::fromLatin1(setting.settingNamespace), QString::fromLatin1(setting.key),
                  unwrap(reply.arguments().constFirst()));
        else if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
            return; // no portal: the remaining reads would only fail the same way
    }
}

void PortalAppearanceSource::onSettingChanged(const QString &settingNamespace, const QString &key, const QDBusVariant &value)
{
    apply(settingNamespace, key, unwrap(value.variant()));
}

void PortalAppearanceSource::apply(const QString &settingNamespace, const QString &key, const QVariant &value)
{
    SystemAppearanceValues next = m_values;
    if (settingNamespace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme")) {
        // Only 1 means dark: 0, 2 or a value that is no number clears the preference.
        next.prefersDark = value.toUInt() == 1;
    } else if (settingNamespace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("contrast")) {
        m_portalContrast = value.toUInt() == 1;
    } else if (settingNamespace == QLatin1String("org.gnome.desktop.a11y.interface") && key == QLatin1String("high-contrast")) {
        m_gnomeHighContrast = value.toBool();
    } else if (settingNamespace == QLatin1String("org.gnome.desktop.interface") && key == QLatin1String("enable-animations")) {
        m_gnomeAnimationsOff = !value.toBool();
    } else if (settingNamespace == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("reduced-motion")) {
        m_portalReducedMotion = value.toUInt() == 1;
    } else if (settingNamespace == QLatin1String("org.kde.kdeglobals.KDE") && key == QLatin1String("AnimationDurationFactor")) {
        // Plasma's animation speed, a number (sent as its text); 0 turns animations off.
        bool ok = false;
        // Without ok, text that is no number would also give 0 and turn animations off.
        const double factor = value.toDouble(&ok);
        m_plasmaAnimationsOff = ok && factor <= 0;
    } else {
        // The subscription has no filter by namespace or key, so changes of unrelated settings end
        // here.
        return;
    }
    // Each source keeps its own flag, so one switching off does not cancel another: with the
    // portal's contrast at 1, GNOME's high-contrast going false leaves highContrast true.
    next.highContrast = m_portalContrast || m_gnomeHighContrast;
    next.reduceMotion = m_portalReducedMotion || m_gnomeAnimationsOff || m_plasmaAnimationsOff;
    if (next == m_values)
        return;
    // Stored before the signal, so that a slot calling values() gets the new look.
    m_values = next;
    Q_EMIT changed();
}

} // namespace qh

#include "moc_PortalAppearanceSource.cpp"
