/*
 * Plays the desktop's side of global shortcuts for a client under test: it binds what the client
 * asks for, lists it again later and sends the key signals on demand. CreateSession records the
 * session path, which fire() and changeTrigger() then put in their signals, so a client must have
 * made a session before either is called. The bound list outlives both sessions and stop(), while
 * the session path does not. Requests are answered twice, by a reply with the request path and by
 * a Response signal on it.
 */
#pragma once

#include "platform/portal/GlobalShortcutsPortal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVirtualObject>

// A GlobalShortcuts portal on the private session bus, answering as the real ones do: requests
// answered with Response on the request path the client can predict, sessions, shortcuts that
// stay bound for the application across restarts (so the user is asked once), and the
// Activated/Deactivated signals a test fires. Owns org.freedesktop.portal.Desktop on a connection
// of its own; stop() and start() are the portal restarting.
class StandInShortcutsPortal final : public QDBusVirtualObject {
    Q_OBJECT
public:
    QString chosenTrigger = QStringLiteral("Ctrl+Alt+D");
    uint bindResponse = 0; // 1: the user closed the dialog
    int bindCalls = 0;
    int listCalls = 0;
    // Path of the latest session made; a further CreateSession replaces it, and signals then go to
    // the new one alone.
    QString session;

    bool start()
    {
        ++m_generation;
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, QStringLiteral("stand-in-portal-%1").arg(m_generation)));
        return m_bus->isConnected()
            && m_bus->registerVirtualObject(qh::GlobalShortcutsPortal::path, this)
            && m_bus->registerService(qh::GlobalShortcutsPortal::service);
    }
    void stop()
    {
        m_bus->unregisterService(qh::GlobalShortcutsPortal::service);
        m_bus->unregisterObject(qh::GlobalShortcutsPortal::path);
        QDBusConnection::disconnectFromBus(m_bus->name());
        // m_bound is left alone here, so after a restart ListShortcuts still returns the shortcuts
        // and the client need not bind them again.
        session.clear();
    }
    void fire(const QString &signal, const QString &id)
    {
        // The id is sent as given, without a check against m_bound. The zero timestamp is written
        // as quint64 because the C++ type sets the D-Bus signature, and a plain int would send a
        // different one.
        QDBusMessage m = QDBusMessage::createSignal(qh::GlobalShortcutsPortal::path, qh::GlobalShortcutsPortal::interface, signal);
        m << QVariant::fromValue(QDBusObjectPath(session)) << id << quint64(0) << QVariantMap();
        m_bus->send(m);
    }
    // The user picks another trigger in the desktop's settings.
    void changeTrigger(const QString &trigger)
    {
        chosenTrigger = trigger;
        // Changed in place, so a later ListShortcuts returns the new trigger too, while
        // chosenTrigger carries it into later binds.
        for (qh::PortalShortcut &s : m_bound)
            s.properties.insert(QStringLiteral("trigger_description"), trigger);
        QDBusMessage m = QDBusMessage::createSignal(qh::GlobalShortcutsPortal::path, qh::GlobalShortcutsPortal::interface,
                                                    QStringLiteral("ShortcutsChanged"));
        m << QVariant::fromValue(QDBusObjectPath(session)) << QVariant::fromValue(m_bound);
        m_bus->send(m);
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Any call on this interface gets an empty reply, and nothing from it is kept.
        if (message.interface() == u"org.freedesktop.host.portal.Registry") {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != qh::GlobalShortcutsPortal::interface)
            return false;
        const QList<QVariant> args = message.arguments();
        // The options map comes last in the three requests handled below, whatever arguments
        // precede it.
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                        .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        uint response = 0;
        if (message.member() == u"CreateSession") {
            session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                          .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == u"ListShortcuts") {
            ++listCalls;
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(m_bound));
        } else if (message.member() == u"BindShortcuts") {
            ++bindCalls;
            response = bindResponse;
            // A refusal leaves m_bound as it was and returns no shortcuts. On success the new list
            // replaces the old one whole, so a shortcut that is not asked for again is gone.
            if (response == 0) {
                m_bound.clear();
                QList<qh::PortalShortcut> asked;
                // The list arrives still marshalled, as a QDBusArgument, and has to be read out
                // before its entries can be changed.
                qvariant_cast<QDBusArgument>(args.at(1)) >> asked;
                for (qh::PortalShortcut s : asked) {
                    s.properties.insert(QStringLiteral("trigger_description"), chosenTrigger);
                    m_bound.append(s);
                }
                results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(m_bound));
            }
        } else {
            // Nothing has been sent at this point, so an unknown method is left to QtDBus without
            // a stray reply or Response.
            return false;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        QDBusMessage answer = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        answer << response << results;
        connection.send(answer);
        return true;
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    int m_generation = 0;
    QList<qh::PortalShortcut> m_bound; // what the portal remembers for the application
};
