#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QHash>
#include <QTcpServer>
#include <QTcpSocket>

namespace qh::test {

// A tiny WebSocket upgrade peer for what the stand-in AI service cannot say: any refusal status,
// and extra headers on an accepted upgrade. It answers the opening handshake and then keeps the
// connection without speaking. Main thread.
class UpgradePeer : public QTcpServer {
public:
    int status = 101;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray lastRequest;

    // What the last client sent after its upgrade request.
    QByteArray framesReceived() const
    {
        return m_last ? m_buffers.value(m_last).mid(m_requestSizes.value(m_last)) : QByteArray();
    }

    explicit UpgradePeer(QObject *parent = nullptr)
        : QTcpServer(parent)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    QByteArray &buffer = m_buffers[socket];
                    buffer += socket->readAll();
                    // Answered once: what follows the request is the client's frames.
                    if (m_requestSizes.contains(socket) || !buffer.contains("\r\n\r\n"))
                        return;
                    lastRequest = buffer.left(buffer.indexOf("\r\n\r\n") + 4);
                    m_requestSizes.insert(socket, lastRequest.size());
                    m_last = socket;
                    answer(socket, buffer);
                });
            }
        });
    }

private:
    void answer(QTcpSocket *socket, const QByteArray &request)
    {
        QByteArray response;
        if (status != 101) {
            response = "HTTP/1.1 " + QByteArray::number(status) + " Refused\r\nContent-Length: 0\r\n";
        } else {
            QByteArray key;
            for (const QByteArray &line : request.split('\n')) {
                if (line.toLower().startsWith("sec-websocket-key:"))
                    key = line.mid(line.indexOf(':') + 1).trimmed();
            }
            const QByteArray keyed = key + QByteArray("258EAFA5-E914-47DA-95CA-C5AB0DC85B11");
            const QByteArray accept = QCryptographicHash::hash(keyed,
                                                               QCryptographicHash::Sha1)
                                          .toBase64();
            response = "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                       "Sec-WebSocket-Accept: " + accept + "\r\nSec-WebSocket-Protocol: quill-live.l1\r\n";
        }
        for (const auto &[name, value] : headers)
            response += name + ": " + value + "\r\n";
        response += "\r\n";
        socket->write(response);
        if (status != 101)
            socket->disconnectFromHost();
    }

    QHash<QTcpSocket *, QByteArray> m_buffers;
    QHash<QTcpSocket *, qsizetype> m_requestSizes;
    QTcpSocket *m_last = nullptr;
};

} // namespace qh::test
