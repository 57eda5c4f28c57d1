#include "shell/SingleInstance.h"

#include "shell/AppLogging.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QTimer>

namespace qh {

namespace {
const QByteArray reopenMessage = QByteArrayLiteral("reopen\n");
const QByteArray actionPrefix = QByteArrayLiteral("action ");
// An action line carries its name and its text (base64); a question or search words fit well
// inside this.
constexpr qint64 maximumActionLine = 256 * 1024;
} // namespace

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath(const QString &dataDir)
{
    // The runtime folder is private to the user; socket paths must stay short.
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = dataDir;
    const QByteArray id = QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return folder + QStringLiteral("/quillhaven-") + QString::fromLatin1(id) + QStringLiteral(".sock");
}

std::unique_ptr<SingleInstance> SingleInstance::claim(const QString &dataDir)
{
    QDir().mkpath(dataDir);
    auto lock = std::make_unique<QLockFile>(dataDir + QStringLiteral("/.instance.lock"));
    const QString path = socketPath(dataDir);
    bool locked = lock->tryLock(0);
    bool held = !locked && lock->error() == QLockFile::LockFailedError;
    if (!locked && !held) {
        // Not held by anyone but not written either (a full disk, a folder we may not write): the
        // application still starts, under a lock beside its socket (the runtime folder, in memory)
        // where that folder takes one. Without any lock two starts at once both pass the socket
        // check, and the later one's socket takes the place of the earlier one's.
        qCWarning(lcApp).noquote() << "instance_lock_unwritten error=" + QString::number(int(lock->error()));
        auto beside = std::make_unique<QLockFile>(path + QStringLiteral(".lock"));
        locked = beside->tryLock(0);
        held = !locked && beside->error() == QLockFile::LockFailedError;
        if (locked)
            lock = std::move(beside);
    }
    // A process that answers is the running one, also one that started without the lock file.
    QLocalSocket socket;
    socket.connectToServer(path);
    const bool answered = socket.waitForConnected(1000);
    if (answered) {
        socket.write(reopenMessage);
        socket.waitForBytesWritten(1000);
        socket.disconnectFromServer();
    }
    if (answered || held) {
        qCInfo(lcApp).noquote() << "another_instance_running action=reopen";
        return nullptr;
    }
    if (!locked)
        lock.reset();
    std::unique_ptr<SingleInstance> instance(new SingleInstance);
    instance->m_lock = std::move(lock);
    instance->m_server = new QLocalServer(instance.get());
    instance->m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(path); // a socket left by a process that crashed
    if (!instance->m_server->listen(path))
        qCWarning(lcApp).noquote() << "instance_socket_unavailable";
    SingleInstance *self = instance.get();
    connect(instance->m_server, &QLocalServer::newConnection, self, [self] {
        while (QLocalSocket *peer = self->m_server->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, self, [self, peer] { self->serve(peer); });
        }
    });
    return instance;
}

void SingleInstance::serve(QLocalSocket *peer)
{
    // "reopen", or "action NAME TEXT" with the text in base64; anything else is dropped.
    if (peer->property("qhServed").toBool())
        return;
    // An action that arrives while the application is still being built waits for it.
    if (!m_actionHandler && peer->peek(actionPrefix.size()) == actionPrefix) {
        QPointer<QLocalSocket> later(peer);
        QTimer::singleShot(100, this, [this, later] {
            if (later)
                serve(later);
        });
        return;
    }
    if (!peer->canReadLine()) {
        if (peer->bytesAvailable() > maximumActionLine)
            peer->abort();
        return;
    }
    peer->setProperty("qhServed", true);
    const QByteArray line = peer->readLine(maximumActionLine);
    if (line == reopenMessage) {
        Q_EMIT reopenRequested();
        peer->disconnectFromServer();
        return;
    }
    const QList<QByteArray> parts = line.trimmed().split(' ');
    if (!line.startsWith(actionPrefix) || parts.size() < 2 || parts.size() > 3 || !m_actionHandler) {
        peer->abort();
        return;
    }
    const QString name = QString::fromUtf8(parts.at(1));
    const QString text = parts.size() == 3 ? QString::fromUtf8(QByteArray::fromBase64(parts.at(2))) : QString();
    qCInfo(lcApp).noquote() << "instance_action name=" + name;
    QPointer<QLocalSocket> target(peer);
    m_actionHandler(name, text, [target](const ActionReply &reply) {
        if (!target)
            return;
        target->write(reply.code.toUtf8() + ' ' + reply.message.toUtf8().toBase64() + '\n');
        target->flush();
        target->disconnectFromServer();
    });
}

std::optional<SingleInstance::ActionReply> SingleInstance::sendAction(const QString &dataDir, const QString &name,
                                                                      const QString &text, int timeoutMs, bool *reached)
{
    if (reached)
        *reached = false;
    QLocalSocket socket;
    socket.connectToServer(socketPath(dataDir));
    if (!socket.waitForConnected(1000))
        return std::nullopt;
    if (reached)
        *reached = true;
    QByteArray line = actionPrefix + name.toUtf8();
    if (!text.isEmpty())
        line += ' ' + text.toUtf8().toBase64();
    socket.write(line + '\n');
    if (!socket.waitForBytesWritten(1000))
        return std::nullopt;
    QElapsedTimer elapsed;
    elapsed.start();
    while (!socket.canReadLine()) {
        const int left = timeoutMs - int(elapsed.elapsed());
        if (left <= 0 || !socket.waitForReadyRead(left))
            return std::nullopt;
    }
    const QList<QByteArray> parts = socket.readLine().trimmed().split(' ');
    ActionReply reply;
    reply.code = QString::fromUtf8(parts.value(0));
    reply.message = QString::fromUtf8(QByteArray::fromBase64(parts.value(1)));
    return reply;
}

} // namespace qh

#include "moc_SingleInstance.cpp"
