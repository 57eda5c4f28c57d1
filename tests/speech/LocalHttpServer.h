#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for the download tests: serves files with an ETag and
// byte ranges (Range with If-Range; 416 beyond the end), and can misbehave on purpose: drop the
// connection after some bytes, stall mid-body, or answer with a status.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace qh::test {

class LocalHttpServer : public QObject {
public:
    struct Resource {
        QByteArray body;
        QByteArray etag = "\"v1\"";
        int status = 200;          // anything but 200: answered with this status and no body
        qint64 dropAfter = -1;     // close after this many body bytes (the next requests: see dropCount)
        int dropCount = 1;         // how many requests are dropped
        qint64 stallAfter = -1;    // stop sending after this many body bytes, keep the connection
        int stallCount = -1; // how many requests stall; -1: every one
        bool ranges = true;
    };

    LocalHttpServer()
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        m_port = m_server.serverPort();
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onRead(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QUrl url(const QString &path = QString()) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path));
    }
    QUrl baseURL() const { return url(); }

    QHash<QString, Resource> resources;
    QList<QByteArray> rangeHeaders; // one per request ("" when none)
    int requests = 0;
    // After answering this many requests it stops listening, so that later connections are
    // refused (-1: it stays).
    int answersBeforeLeaving = -1;

    // Stops listening now: its port refuses connections.
    void leave() { m_server.close(); }

private:
    void onRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        buffer.clear();
        const QList<QByteArray> lines = head.split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        const QString path = QString::fromUtf8(requestLine.value(1)).mid(1);
        QByteArray range, ifRange;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            const QByteArray name = line.left(colon).trimmed().toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "range")
                range = value;
            else if (name == "if-range")
                ifRange = value;
        }
        ++requests;
        if (answersBeforeLeaving >= 0 && requests >= answersBeforeLeaving)
            leave();
        rangeHeaders << range;
        if (!resources.contains(path)) {
            reply(socket, "404 Not Found", {}, {});
            return;
        }
        Resource &r = resources[path];
        if (r.status != 200) {
            reply(socket, QByteArray::number(r.status) + " Status", {}, {});
            return;
        }
        qint64 from = 0;
        bool partial = false;
        if (r.ranges && range.startsWith("bytes=") && (ifRange.isEmpty() || ifRange == r.etag)) {
            from = range.mid(6, range.indexOf('-') - 6).toLongLong();
            if (from >= r.body.size()) {
                reply(socket, "416 Range Not Satisfiable",
                      {"Content-Range: bytes */" + QByteArray::number(r.body.size())}, {});
                return;
            }
            partial = true;
        }
        const QByteArray body = r.body.mid(from);
        QList<QByteArray> headers{"ETag: " + r.etag};
        if (r.ranges)
            headers << "Accept-Ranges: bytes";
        if (partial)
            headers << "Content-Range: bytes " + QByteArray::number(from) + "-" + QByteArray::number(r.body.size() - 1) + "/"
                           + QByteArray::number(r.body.size());
        qint64 cut = -1;
        bool stall = false;
        if (r.dropAfter >= 0 && r.dropCount > 0) {
            --r.dropCount;
            cut = r.dropAfter;
        } else if (r.stallAfter >= 0 && r.stallCount != 0) {
            if (r.stallCount > 0)
                --r.stallCount;
            cut = r.stallAfter;
            stall = true;
        }
        reply(socket, partial ? "206 Partial Content" : "200 OK", headers, body, cut, stall);
    }

    void reply(QTcpSocket *socket, const QByteArray &status, const QList<QByteArray> &headers, const QByteArray &body,
               qint64 cut = -1, bool stall = false)
    {
        QByteArray out = "HTTP/1.1 " + status + "\r\nContent-Length: " + QByteArray::number(body.size())
                         + "\r\nConnection: close\r\n";
        for (const QByteArray &h : headers)
            out += h + "\r\n";
        out += "\r\n";
        socket->write(out);
        if (cut < 0) {
            socket->write(body);
            socket->disconnectFromHost();
            return;
        }
        socket->write(body.left(cut));
        socket->flush();
        if (!stall) {
            QPointer<QTcpSocket> s(socket);
            QTimer::singleShot(20, socket, [s] {
                if (s)
                    s->abort();
            });
        }
    }

    QTcpServer m_server;
    quint16 m_port = 0; // kept once it has left, for the addresses that now refuse
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

} // namespace qh::test
