// A stand-in for the XDG desktop portal's Settings interface on a private session bus.
// Commands on standard input, one per line (answered "ok" once applied and signalled):
//   set <namespace> <key> u <unsigned>    set <namespace> <key> b <true|false>
//   unset <namespace> <key>               quit
// Prints "ready" once it owns org.freedesktop.portal.Desktop.

#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTextStream>

#include <cstdio>
#include <unistd.h>

namespace {

using Table = QMap<QString, QVariantMap>;

// Holds the settings by namespace and key and serves them under the interface named in
// Q_CLASSINFO. Read and ReadOne are slots, so the bus can call them; set and unset are plain
// methods, reached only from the command loop in main.
class Portal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
    Q_PROPERTY(uint version READ version)
public:
    uint version() const { return 2; }

    void set(const QString &settingNamespace, const QString &key, const QVariant &value)
    {
        // Stored before the signal goes out, so a client that reads back on SettingChanged gets
        // the new value.
        m_table[settingNamespace][key] = value;
        Q_EMIT SettingChanged(settingNamespace, key, QDBusVariant(value));
    }
    // Emits no signal: clients learn of the removal when their next read is answered with
    // NotFound.
    void unset(const QString &settingNamespace, const QString &key) { m_table[settingNamespace].remove(key); }

public Q_SLOTS:
    // Read wraps the value in a second variant, as the portal does.
    QDBusVariant Read(const QString &settingNamespace, const QString &key)
    {
        const QVariant *value = find(settingNamespace, key);
        if (!value)
            return notFound();
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*value)));
    }
    QDBusVariant ReadOne(const QString &settingNamespace, const QString &key)
    {
        const QVariant *value = find(settingNamespace, key);
        if (!value)
            return notFound();
        return QDBusVariant(*value);
    }

Q_SIGNALS:
    void SettingChanged(const QString &settingNamespace, const QString &key, const QDBusVariant &value);

private:
    // Null for an unknown namespace as well as an unknown key. The pointer leads into m_table and
    // holds only until the table next changes, so the callers copy the value at once.
    const QVariant *find(const QString &settingNamespace, const QString &key) const
    {
        const auto space = m_table.constFind(settingNamespace);
        if (space == m_table.constEnd())
            return nullptr;
        const auto value = space->constFind(key);
        return value == space->constEnd() ? nullptr : &*value;
    }
    QDBusVariant notFound()
    {
        // Once an error reply is sent, Qt D-Bus ignores the slot's return value; the empty variant
        // below only satisfies the signature. This works only while a D-Bus call is being handled.
        sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
        return QDBusVariant();
    }

    Table m_table;
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Portal portal;
    // The defaults are in place before the object is registered, so the first client already finds
    // them. The 0u keeps the value unsigned, which D-Bus carries as type "u"; a plain 0 would
    // travel as a signed integer.
    portal.set(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), QVariant::fromValue(0u));
    portal.set(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("enable-animations"), true);
    // The object is registered before the name is claimed: a client that waits for the name finds
    // the object already there.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), &portal,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties) ||
        !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
        std::fprintf(stderr, "standin_portal: cannot claim the portal on the session bus: %s\n",
                     qPrintable(bus.lastError().message()));
        return 1;
    }
    std::printf("ready\n");
    // Standard output to a pipe is buffered in blocks, so without the flush the parent would keep
    // waiting for this line. The answers below are flushed for the same reason.
    std::fflush(stdout);

    QTextStream input(stdin);
    // Reading commands through the event loop lets D-Bus calls be served between them.
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        const QString line = input.readLine();
        // A null line is the end of input, so the portal also quits when its parent closes the
        // pipe. An empty line is not null and is answered as an unknown command.
        if (line.isNull() || line == QLatin1String("quit")) {
            QCoreApplication::quit();
            return;
        }
        const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (words.size() == 5 && words[0] == QLatin1String("set")) {
            QVariant value;
            // The type word decides the D-Bus type that clients receive: "u 1" is stored as the
            // unsigned 1, "s 1" as the text "1".
            if (words[3] == QLatin1String("u"))
                value = QVariant::fromValue(words[4].toUInt());
            else if (words[3] == QLatin1String("s"))
                value = words[4];
            else
                value = words[4] == QLatin1String("true");
            portal.set(words[1], words[2], value);
        } else if (words.size() == 3 && words[0] == QLatin1String("unset")) {
            portal.unset(words[1], words[2]);
        } else {
            std::fprintf(stderr, "standin_portal: unknown command: %s\n", qPrintable(line));
            // Returns without reaching "ok", so each command gets exactly one answer line;
            // StandInPortal::command() turns this one into false.
            std::printf("error\n");
            std::fflush(stdout);
            return;
        }
        // A round trip through the bus before answering, so that the signal is on its way.
        bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        std::printf("ok\n");
        std::fflush(stdout);
    });
    return app.exec();
}

#include "standin_portal.moc"
