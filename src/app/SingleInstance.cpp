/*
 * Lets one process at a time own a data folder: a file lock decides who that is, and a local
 * socket named after the same folder carries the reopen request. claim() takes the lock first; the
 * loser writes one line to the socket and gets null, while the winner keeps the lock and listens
 * until the object is destroyed.
 */
#include "app/SingleInstance.h"

#include "app/shared/AppLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

namespace qh {

namespace {
const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
} // namespace

// Defined here because the unique_ptr member needs the complete QLockFile type to delete it.
SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &dataDir)
{
    // The runtime folder is private to the user; socket paths must stay short.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = dataDir;
    // Hashing the absolute path gives both processes the same name at a fixed length: 12 + 16 + 5
    // = 33 characters after the folder.
    const QByteArray id = QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/quillhaven-") + QString::fromLatin1(id) + QStringLiteral(".sock");
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    auto lock = std::make_unique<QLockFile>(dataDir + QStringLiteral("/.instance.lock"));
    const QString path = socketPath(dataDir);
    if (!lock->tryLock(0)) {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(1000)) {
            socket.write(reopenMessage);
            socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
        }
        qCInfo(lcApp).noquote() << "another_instance_running action=reopen";
        return nullptr;
    }
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->m_lock = std::move(lock);
    instance->m_server = new QLocalServer(instance.get());
    instance->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Must stay after the lock is won: without it, this could remove a running instance's socket.
    QLocalServer::removeServer(path); // a socket left by a process that crashed
    // Not fatal: the claim still stands, but no reopen request can arrive.
    if (!instance->m_server->listen(path))
        qCWarning(lcApp).noquote() << "instance_socket_unavailable";
    SingleInstance *self = instance.get();
    connect(instance->m_server, &QLocalServer::newConnection, self, [self] {
        while (QLocalSocket *peer = self->m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, self, [self, peer] {
                // Only the one short message is understood; anything else is dropped.
                if (peer->bytesAvailable() > 64) {
                    peer->abort();
                    return;
                }
                // A partial line stays buffered until the next readyRead; the full message is 7
                // bytes.
                if (!peer->canReadLine())
                    return;
                if (peer->readLine() == reopenMessage)
                    Q_EMIT self->reopenRequested();
                peer->disconnectFromServer();
            });
        }
    });
    return instance;
}

} // namespace qh
