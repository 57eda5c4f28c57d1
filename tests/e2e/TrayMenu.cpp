#include "TrayMenu.h"

#include "DictationHarness.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDebug>

namespace qh::test {

namespace {

TrayMenu::Item parseItem(const QDBusArgument &argument)
{
    TrayMenu::Item item;
    argument.beginStructure();
    argument >> item.id >> item.properties;
    argument.beginArray();
    while (!argument.atEnd()) {
        QDBusVariant child;
        argument >> child;
        item.children << parseItem(child.variant().value<QDBusArgument>());
    }
    argument.endArray();
    argument.endStructure();
    return item;
}

std::optional<TrayMenu::Item> findIn(const TrayMenu::Item &root, const QString &label)
{
    if (root.properties.value(QStringLiteral("label")).toString().remove(QLatin1Char('&')) == label)
        return root;
    for (const TrayMenu::Item &child : root.children) {
        if (auto found = findIn(child, label))
            return found;
    }
    return std::nullopt;
}

QVariant property(const QString &service, const QString &path, const QString &interface, const QString &name)
{
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << interface << name;
    const QDBusMessage reply = QDBusConnection::sessionBus().call(get, QDBus::Block, 5000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// The icon the process registered (an earlier test's application may still be listed for a
// moment after it ended).
QString registeredItem(qint64 pid)
{
    const QStringList items = property(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                                       QStringLiteral("org.kde.StatusNotifierWatcher"),
                                       QStringLiteral("RegisteredStatusNotifierItems"))
                                  .toStringList();
    for (const QString &item : items) {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetConnectionUnixProcessID"));
        ask << item.left(item.indexOf(QLatin1Char('/')));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 5000);
        if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().value(0).toLongLong() == pid)
            return item;
    }
    return {};
}

QDBusMessage menuCall(const QString &service, const QString &path, const QString &method, const QVariantList &arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("com.canonical.dbusmenu"), method);
    call.setArguments(arguments);
    return QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
}

} // namespace

bool TrayMenu::hasIcon(qint64 pid)
{
    return !registeredItem(pid).isEmpty();
}

std::optional<TrayMenu> TrayMenu::of(qint64 pid, int timeoutMs)
{
    QString item;
    if (!waitUntil([&] {
            item = registeredItem(pid);
            return !item.isEmpty();
        }, timeoutMs))
        return std::nullopt;
    const qsizetype slash = item.indexOf(QLatin1Char('/'));
    const QString service = item.left(slash);
    const QString menu = property(service, item.mid(slash), QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu"))
                             .value<QDBusObjectPath>()
                             .path();
    if (menu.isEmpty())
        return std::nullopt;
    return TrayMenu(service, menu);
}

std::optional<TrayMenu::Item> TrayMenu::layout() const
{
    menuCall(m_service, m_path, QStringLiteral("AboutToShow"), {0});
    const QDBusMessage reply = menuCall(m_service, m_path, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2)
        return std::nullopt;
    return parseItem(reply.arguments().at(1).value<QDBusArgument>());
}

std::optional<TrayMenu::Item> TrayMenu::find(const QString &label) const
{
    const auto root = layout();
    return root ? findIn(*root, label) : std::nullopt;
}

bool TrayMenu::click(const QString &label) const
{
    const auto item = find(label);
    if (!item) {
        qWarning() << "no menu item" << label;
        return false;
    }
    if (!item->properties.value(QStringLiteral("enabled"), true).toBool())
        return false;
    const QDBusMessage reply = menuCall(m_service, m_path, QStringLiteral("Event"),
                                        {item->id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), uint(0)});
    return reply.type() == QDBusMessage::ReplyMessage;
}

} // namespace qh::test
