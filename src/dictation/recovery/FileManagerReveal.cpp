#include "dictation/recovery/FileManagerReveal.h"

#include "dictation/recovery/RecoveryLogging.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QUrl>

namespace qh {

void DBusFileManagerReveal::reveal(const QStringList &filePaths)
{
    QStringList uris;
    for (const QString &path : filePaths)
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    if (!QDBusConnection::sessionBus().send(call))
        qCWarning(lcRecovery) << "file_manager_unavailable";
}

} // namespace qh
