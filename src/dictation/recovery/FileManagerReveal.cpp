/*
 * Asks the desktop's file manager over the session bus to show the given files, and opens the
 * first file's folder when no such service is running or startable.
 */
#include "dictation/recovery/FileManagerReveal.h"

#include "dictation/recovery/RecoveryLogging.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace qh {

namespace {
const QString fileManagerService = QStringLiteral("org.freedesktop.FileManager1");

bool fileManagerAvailable()
{
    // Null when there is no session bus connection, which counts as no file manager.
    QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
    if (!bus)
        return false;
    if (bus->isServiceRegistered(fileManagerService))
        return true;
    // A file manager that is not running still counts if the bus can start it on demand; an error
    // reply counts as none.
    const QDBusReply<QStringList> activatable = bus->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(fileManagerService);
}
} // namespace

bool DBusFileManagerReveal::reveal(const QStringList &filePaths)
{
    // Nothing to show is a success, and constFirst() below needs a non-empty list.
    if (filePaths.isEmpty())
        return true;
    if (!fileManagerAvailable()) {
        // Without a file manager on the bus, open the folder that holds the first item.
        const QString folder = QFileInfo(filePaths.constFirst()).absolutePath();
        if (QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
            return true;
        qCWarning(lcRecovery) << "file_manager_unavailable";
        return false;
    }
    QStringList uris;
    for (const QString &path : filePaths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(fileManagerService, QStringLiteral("/org/freedesktop/FileManager1"),
                                                       fileManagerService, QStringLiteral("ShowItems"));
    call << uris << QString();
    // Sending does not wait for a reply, so true means the call was queued, not that a window
    // appeared.
    if (QDBusConnection::sessionBus().send(call))
        return true;
    qCWarning(lcRecovery) << "file_manager_unavailable";
    return false;
}

} // namespace qh
