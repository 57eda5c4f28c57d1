// The safety edges of the instant-dictation WebSocket client.
#include "dictation/live/BeastLiveSocketTransport.h"
#include "UpgradePeer.h"

#include <QFile>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace qh;

namespace {

LiveConnectionRequest requestFor(const QString &url)
{
    LiveConnectionRequest request;
    request.url = QUrl(url);
    request.timeout = std::chrono::milliseconds(2000);
    request.headers = {{"Sec-WebSocket-Protocol", "quill-live.l1"}, {"Authorization", "Bearer secret-token"}};
    return request;
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QCoro::waitFor needs a default-constructible result.
template<typename T>
QCoro::Task<std::optional<T>> optionally(QCoro::Task<T> task)
{
    T value = co_await std::move(task);
    co_return std::optional<T>(std::move(value));
}

template<typename T>
T wait(QCoro::Task<T> &&task)
{
    return *QCoro::waitFor(optionally(std::move(task)));
}

} // namespace

class tst_BeastLiveSocketTransport : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void plainTextOnlyToLoopback()
    {
        // A listener that would receive the request (and the token) if the client sent it.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::Any));
        BeastLiveSocketTransport transport;
        const auto opened = wait(transport.open(requestFor(
            QStringLiteral("ws://%1:%2/v1/live").arg(QStringLiteral("example.invalid")).arg(listener.serverPort()))));
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error(), LiveTransportError::closed());
        QVERIFY(!listener.hasPendingConnections());
    }

    void untrustedCertificateIsRefusedBeforeAnythingIsSent()
    {
        const QString dir = QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/dictation/data/");
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(QSslCertificate(readFile(dir + QStringLiteral("untrusted-loopback.crt"))));
        configuration.setPrivateKey(QSslKey(readFile(dir + QStringLiteral("untrusted-loopback.key")), QSsl::Rsa));
        QSslServer server;
        server.setSslConfiguration(configuration);
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QByteArray plaintext;
        connect(&server, &QSslServer::pendingConnectionAvailable, this, [&] {
            while (QTcpSocket *socket = server.nextPendingConnection())
                connect(socket, &QTcpSocket::readyRead, socket, [&plaintext, socket] { plaintext += socket->readAll(); });
        });

        BeastLiveSocketTransport transport;
        const auto opened = wait(
            transport.open(requestFor(QStringLiteral("wss://127.0.0.1:%1/v1/live").arg(server.serverPort()))));
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error(), LiveTransportError::closed());
        QTest::qWait(50);
        QVERIFY(!plaintext.contains("secret-token"));
        QVERIFY(plaintext.isEmpty());
    }

    // What the handshake's answer makes of the open: a refusal only from 400 on, and the two
    // upgrade headers read by name in any letter case but by value exactly.
    void handshakeAnswers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<QByteArray>("worker");
        QTest::addColumn<int>("refused"); // -1 opened, 0 closed, else the status refused
        QTest::addColumn<bool>("refresh");
        QTest::newRow("accepted, refresh asked") << 101 << QByteArray("refresh") << QByteArray("w-7") << -1 << true;
        QTest::newRow("accepted, other case") << 101 << QByteArray("Refresh") << QByteArray() << -1 << false;
        QTest::newRow("redirect") << 302 << QByteArray() << QByteArray() << 0 << false;
        QTest::newRow("bad request") << 400 << QByteArray() << QByteArray() << 400 << false;
        QTest::newRow("unauthorised") << 401 << QByteArray("refresh") << QByteArray() << 401 << false;
        QTest::newRow("unavailable") << 503 << QByteArray() << QByteArray() << 503 << false;
    }
    void handshakeAnswers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, token);
        QFETCH(QByteArray, worker);
        QFETCH(int, refused);
        QFETCH(bool, refresh);
        test::UpgradePeer peer;
        peer.status = status;
        if (!token.isEmpty())
            peer.headers.append({"x-quill-token", token});
        if (!worker.isEmpty())
            peer.headers.append({"X-QUILL-WORKER-VERSION", worker});
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        BeastLiveSocketTransport transport;
        const auto opened = wait(transport.open(requestFor(QStringLiteral("ws://127.0.0.1:%1/v1/live").arg(peer.serverPort()))));
        QVERIFY(peer.lastRequest.contains("Sec-WebSocket-Protocol: quill-live.l1"));
        if (refused < 0) {
            QVERIFY(opened.ok());
            QCOMPARE(opened.value().tokenRefreshRequested, refresh);
            QCOMPARE(opened.value().workerVersion, worker.isEmpty() ? std::nullopt : std::optional(QString::fromUtf8(worker)));
            transport.close();
            return;
        }
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error(), refused == 0 ? LiveTransportError::closed() : LiveTransportError::refused(refused));
    }

    void closeBeforeAndDuringOpen()
    {
        BeastLiveSocketTransport idle;
        idle.close();
        idle.close();
        QVERIFY(!QCoro::waitFor(idle.send(LiveSocketMessage::ofText(QStringLiteral("{}")))));
        QVERIFY(!wait(idle.receive()).ok());

        // A peer that accepts the connection but never answers the upgrade.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        BeastLiveSocketTransport transport;
        auto opening = transport.open(requestFor(QStringLiteral("ws://127.0.0.1:%1/v1/live").arg(silent.serverPort())));
        QTRY_VERIFY(silent.hasPendingConnections());
        transport.close();
        const auto opened = wait(std::move(opening));
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error(), LiveTransportError::closed());
    }
};

QTEST_GUILESS_MAIN(tst_BeastLiveSocketTransport)
#include "tst_BeastLiveSocketTransport.moc"
