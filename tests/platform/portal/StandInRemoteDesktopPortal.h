/*
 * Answers a client's RemoteDesktop calls over the session bus from memory, so a test can choose
 * the user's answer and then read which keysyms came in. Property reads, Close and keysyms are
 * answered directly; CreateSession, SelectDevices and Start get a request path as the reply, then
 * their outcome in a Response signal on that path. The session path ties the steps together:
 * SelectDevices notes the restore token offered for it, Start weighs that against the grant held,
 * and keysyms are refused until Start has succeeded. Call start() before stop(), which uses the
 * connection it made.
 */
#pragma once

#include "platform/portal/RemoteDesktopKeystrokes.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMetaType>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>

// A RemoteDesktop portal on the private session bus, as GNOME's and KDE's answer: sessions made
// and closed by request, the consent dialog shown at Start unless a valid restore token is given
// (counted in `dialogs`; `consent` is the user's answer), and every keysym recorded with the
// session it came in.
class StandInRemoteDesktopPortal final : public QDBusVirtualObject {
    Q_OBJECT
public:
    // Read only when Start has to show the dialog: a session restored by a valid token starts even
    // with this false.
    bool consent = true;
    uint version = 2; // 1: Debian 12's portal, which keeps no grant between sessions
    int dialogs = 0;
    int sessionsMade = 0;
    QStringList openSessions;
    QList<std::pair<int, bool>> keysyms;
    // Runs parallel to keysyms: the entry at an index is the path of the session that keysym came
    // in on.
    QStringList keysymSessions;

    bool start()
    {
        m_bus = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                                                QStringLiteral("stand-in-remote-desktop")));
        // SubPath brings in calls to paths below the portal's, which is how a Close sent to a
        // session's own path reaches handleMessage. The service name is claimed last, so a client
        // that sees it appear finds the object already there.
        return m_bus->isConnected()
            && m_bus->registerVirtualObject(QStringLiteral("/org/freedesktop/portal/desktop"), this, QDBusConnection::SubPath)
            && m_bus->registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    void stop()
    {
        m_bus->unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        m_bus->unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(m_bus->name());
    }

    // The user (or the desktop) ends every session; a version 1 portal then forgets the grant.
    void endSessions()
    {
        // No signal goes out, so the client finds out from the NotAllowed error to its next
        // keysym. At version 2 m_token stays, and a new session that offers it starts without a
        // dialog.
        m_started.clear();
        openSessions.clear();
        if (version < 2)
            m_token.clear();
    }

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QList<QVariant> args = message.arguments();
        if (message.interface() == u"org.freedesktop.DBus.Properties" && message.member() == u"Get") {
            const bool askedVersion = args.size() > 1 && args.at(1).toString() == u"version";
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(askedVersion ? version : uint(1 | 2))))); // keyboard, pointer
            return true;
        }
        if (message.interface() == u"org.freedesktop.portal.Session" && message.member() == u"Close") {
            openSessions.removeAll(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() != qh::RemoteDesktopKeystrokes::interface)
            return false;
        // Handled ahead of the request code below because its last argument is the key's state,
        // not an options map, and no Response follows. The arguments are session, options, keysym
        // and state, where 1 is pressed.
        if (message.member() == u"NotifyKeyboardKeysym") {
            const QString session = qvariant_cast<QDBusObjectPath>(args.at(0)).path();
            if (!m_started.contains(session)) {
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotAllowed"), QStringLiteral("not started")));
                return true;
            }
            keysyms.append({args.at(2).toInt(), args.at(3).toUInt() == 1});
            keysymSessions.append(session);
            connection.send(message.createReply());
            return true;
        }
        const QVariantMap options = qdbus_cast<QVariantMap>(args.last());
        // The sender goes into the path without its colon and with dots turned to underscores:
        // :1.42 with handle_token abc gives a request path ending in 1_42/abc.
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString requestPath = QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2")
                                        .arg(sender, options.value(QStringLiteral("handle_token")).toString());
        QVariantMap results;
        uint response = 0;
        if (message.member() == u"CreateSession") {
            const QString session = QStringLiteral("/org/freedesktop/portal/desktop/session/%1/%2")
                                        .arg(sender, options.value(QStringLiteral("session_handle_token")).toString());
            ++sessionsMade;
            openSessions.append(session);
            results.insert(QStringLiteral("session_handle"), session);
        } else if (message.member() == u"SelectDevices") {
            m_restoreOffered[qvariant_cast<QDBusObjectPath>(args.at(0)).path()] =
                options.value(QStringLiteral("restore_token")).toString();
        } else if (message.member() == u"Start") {
            const QString session = qvariant_cast<QDBusObjectPath>(args.at(0)).path();
            // Without the empty check, a first Start with no token offered would match the empty
            // m_token and skip the dialog. Once session 1 is granted, m_token is token-1; session
            // 2 offering it starts silently and leaves token-2, so offering token-1 again counts a
            // dialog.
            const bool remembered = version >= 2 && !m_token.isEmpty() && m_restoreOffered.value(session) == m_token;
            if (!remembered) {
                ++dialogs;
                if (!consent)
                    response = 1;
            }
            if (response == 0) {
                m_started.append(session);
                // A token is good for one restore: the portal hands out the next.
                m_token = QStringLiteral("token-%1").arg(sessionsMade);
                results.insert(QStringLiteral("devices"), uint(1));
                if (version >= 2)
                    results.insert(QStringLiteral("restore_token"), m_token);
            }
        } else {
            return false;
        }
        // The reply goes out before the Response, on the same connection, so the client gets them
        // in that order. A refused Start carries response 1 and an empty map.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(requestPath))));
        QDBusMessage answer = QDBusMessage::createSignal(requestPath, QStringLiteral("org.freedesktop.portal.Request"),
                                                         QStringLiteral("Response"));
        answer << response << results;
        connection.send(answer);
        return true;
    }

private:
    std::unique_ptr<QDBusConnection> m_bus;
    QString m_token;
    QHash<QString, QString> m_restoreOffered;
    QStringList m_started;
};
