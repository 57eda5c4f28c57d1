#pragma once

// A screen reader's EditableText call (CutText, CopyText…) on a widget of this process, over the
// accessibility bus as another process makes it.

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <thread>

namespace qh::test {

// Whether the call on the characters [start, end) of `widget`'s accessible text was answered
// with success.
inline bool screenReaderEditsText(QWidget *widget, const QString &method, int start, int end)
{
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(widget);
    if (!accessible || !accessible->editableTextInterface())
        return false;
    const QString path = QStringLiteral("/org/a11y/atspi/accessible/%1").arg(QAccessible::uniqueId(accessible));
    QDBusInterface launcher(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"));
    const QDBusReply<QString> address = launcher.call(QStringLiteral("GetAddress"));
    if (!address.isValid())
        return false;
    // The call waits on this thread's event loop, which serves the bridge, so it is made from a
    // thread of its own.
    std::atomic<bool> answered = false;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        const QString name = QStringLiteral("screen-reader");
        {
            QDBusConnection bus = QDBusConnection::connectToBus(address.value(), name);
            const QDBusReply<QStringList> names = bus.interface()->registeredServiceNames();
            for (const QString &peer : names.value()) {
                if (!peer.startsWith(u':') || peer == bus.baseService()
                    || bus.interface()->servicePid(peer).value() != uint(QCoreApplication::applicationPid()))
                    continue;
                QDBusMessage call = QDBusMessage::createMethodCall(peer, path, QStringLiteral("org.a11y.atspi.EditableText"), method);
                call << start << end;
                const QDBusReply<bool> reply = bus.call(call, QDBus::Block, 5000);
                if (reply.isValid() && reply.value()) {
                    answered = true;
                    break;
                }
            }
        }
        QDBusConnection::disconnectFromBus(name);
        done = true;
    });
    (void)QTest::qWaitFor([&] { return done.load(); }, 20000); // the call ends by its own timeout otherwise
    reader.join();
    return answered;
}

} // namespace qh::test
