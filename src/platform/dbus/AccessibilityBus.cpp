/*
 * Reads and sets the session's accessibility switches over D-Bus, either by a blocking call or
 * from a cache. The free functions ask the launcher each time, while AccessibilityStatusWatch
 * keeps the last answers and corrects them from the launcher's signals. Both apply the same rule
 * for combining the two switches. The process-wide watch is published through an atomic pointer,
 * so other threads can use it once the application's thread has made it.
 */
#include "platform/dbus/AccessibilityBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QThread>

#include <atomic>

namespace qh::platform {

namespace {

// Set by session() and cleared by the watch's destructor. Null means that callers ask the launcher
// directly.
std::atomic<AccessibilityStatusWatch *> sessionWatch{nullptr};

// On when either switch is: IsEnabled first, the screen reader's only when that is not on; none
// when neither answers.
template<typename Ask>
std::optional<bool> eitherSwitch(Ask ask)
{
    // One known answer is enough for a result: off with no answer for the reader gives false, no
    // answer with the reader on gives true. Two missing answers give none.
    const std::optional<bool> enabled = ask(QStringLiteral("IsEnabled"));
    if (enabled.value_or(false))
        return true;
    const std::optional<bool> reader = ask(QStringLiteral("ScreenReaderEnabled"));
    if (!enabled && !reader)
        return std::nullopt;
    return reader.value_or(false);
}

} // namespace

std::optional<bool> accessibilityEnabled(const QDBusConnection &sessionBus)
{
    return accessibilityStatus(QStringLiteral("IsEnabled"), sessionBus);
}

std::optional<bool> assistiveTechnologiesOn(const QDBusConnection &sessionBus)
{
    return eitherSwitch([&](const QString &property) { return accessibilityStatus(property, sessionBus); });
}

bool setAccessibilityEnabled(bool enabled, const QDBusConnection &sessionBus)
{
    if (!sessionBus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                       QStringLiteral("org.freedesktop.DBus.Properties"),
                                                       QStringLiteral("Set"));
    // Properties.Set expects its value as a D-Bus variant, hence the QDBusVariant; a bare QVariant
    // would be sent as a plain boolean.
    call << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled")
         << QVariant::fromValue(QDBusVariant(QVariant(enabled)));
    // Blocks the calling thread for up to two seconds.
    const QDBusMessage reply = QDBusConnection(sessionBus).call(call, QDBus::Block, 2000);
    const bool accepted = reply.type() == QDBusMessage::ReplyMessage;
    // Ours asks again rather than wait for the launcher's signal to come round.
    if (accepted && QDBusConnection(sessionBus).name() == QDBusConnection::sessionBus().name())
        if (AccessibilityStatusWatch *watch = sessionWatch)
            watch->forget();
    return accepted;
}

AccessibilityStatusWatch *AccessibilityStatusWatch::session()
{
    if (AccessibilityStatusWatch *made = sessionWatch)
        return made;
    // Made where the bus's signals are delivered, the application's thread; a use elsewhere before
    // then asks the launcher itself.
    QCoreApplication *app = QCoreApplication::instance();
    // Keeping creation on one thread also means that two callers cannot both find the pointer null
    // and each make a watch.
    if (!app || QThread::currentThread() != app->thread())
        return nullptr;
    auto *made = new AccessibilityStatusWatch(QDBusConnection::sessionBus(), app);
    sessionWatch = made;
    return made;
}

std::optional<bool> sessionAssistiveTechnologiesOn()
{
    if (AccessibilityStatusWatch *watch = sessionWatch)
        return watch->assistiveTechnologiesOn();
    return assistiveTechnologiesOn();
}

AccessibilityStatusWatch::AccessibilityStatusWatch(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent)
    , m_bus(sessionBus)
{
    // Without a bus there is nothing to follow; accessibilityStatus then answers none, and known()
    // stores nothing.
    if (!m_bus.isConnected())
        return;
    const QString launcher = QStringLiteral("org.a11y.Bus");
    auto *owner = new QDBusServiceWatcher(launcher, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    // A launcher that went away or was replaced may hold other values, so what the old one said is
    // dropped.
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &AccessibilityStatusWatch::forget);
    m_bus.connect(launcher, QStringLiteral("/org/a11y/bus"), QStringLiteral("org.freedesktop.DBus.Properties"),
                  QStringLiteral("PropertiesChanged"), this,
                  SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
}

AccessibilityStatusWatch::~AccessibilityStatusWatch()
{
    // Clears the pointer just when it names this object, so destroying a separately made watch
    // leaves the session's in place.
    AccessibilityStatusWatch *self = this;
    sessionWatch.compare_exchange_strong(self, nullptr);
}

void AccessibilityStatusWatch::forget()
{
    // Counted before the values are dropped, so that an ask still waiting for its answer finds the
    // number changed and does not store it.
    ++m_changes;
    m_enabled = -1;
    m_reader = -1;
}

void AccessibilityStatusWatch::propertiesChanged(const QString &interface, const QVariantMap &changed,
                                                 const QStringList &invalidated)
{
    if (interface != QStringLiteral("org.a11y.Status"))
        return;
    ++m_changes;
    // A boolean in the signal is stored directly. A value of another type, or a property listed as
    // invalidated, becomes unknown and is asked again; a property the signal does not mention
    // keeps its value.
    auto take = [&](const QString &property, std::atomic<int> &value) {
        const auto at = changed.constFind(property);
        if (at != changed.cend() && at->typeId() == QMetaType::Bool)
            value = at->toBool() ? 1 : 0;
        else if (at != changed.cend() || invalidated.contains(property))
            value = -1;
    };
    take(QStringLiteral("IsEnabled"), m_enabled);
    take(QStringLiteral("ScreenReaderEnabled"), m_reader);
}

std::optional<bool> AccessibilityStatusWatch::known(const QString &property, std::atomic<int> &value)
{
    const int held = value;
    if (held >= 0)
        return held == 1;
    // Must be read before the ask. If it is 7 here and a signal makes it 8 during the wait, the
    // answer is returned to this caller but not kept.
    const quint64 before = m_changes;
    const std::optional<bool> asked = accessibilityStatus(property, m_bus);
    // A launcher that does not answer is asked again at the next use; an answer older than a
    // change heard meanwhile is not kept.
    if (asked && m_changes == before) {
        // Stores the answer only over an unknown value, so one that a signal or another thread has
        // filled in stays.
        int expected = -1;
        value.compare_exchange_strong(expected, *asked ? 1 : 0);
    }
    return asked;
}

std::optional<bool> AccessibilityStatusWatch::assistiveTechnologiesOn()
{
    return eitherSwitch([this](const QString &property) {
        return known(property, property == QStringLiteral("IsEnabled") ? m_enabled : m_reader);
    });
}

SessionAccessibilityAccess::SessionAccessibilityAccess(const QDBusConnection &sessionBus,
                                                       std::function<bool()> openSettings)
    : m_bus(sessionBus)
    , m_openSettings(std::move(openSettings))
{
}

// Asks the launcher directly, not the watch, so it reflects the state at the moment of the call.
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
    // Without a callback nothing can be opened, which is reported as false.
    return m_openSettings ? m_openSettings() : false;
}

// A missing connection, an error, a timeout and a value that is not boolean all give none, so
// callers can tell unknown from off.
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
    // Properties.Get wraps its result in a variant, which has to be unwrapped before the type can
    // be checked.
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    if (value.typeId() != QMetaType::Bool)
        return std::nullopt;
    return value.toBool();
}

} // namespace qh::platform
