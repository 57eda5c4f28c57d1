// The safety edges of the instant-dictation WebSocket client.
#include "dictation/live/BeastLiveSocketTransport.h"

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
