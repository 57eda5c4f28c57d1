// The safety edges of the instant-dictation WebSocket client.
#include "dictation/live/BeastLiveSocketTransport.h"
#include "UpgradePeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostInfo>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <qcoro/qcorotask.h>

#include <atomic>
#include <memory>
#include <optional>
#include <thread>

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

// The close code of the first close frame among a client's (masked) frames; none without one.
std::optional<int> closeCode(const QByteArray &frames)
{
    qsizetype at = 0;
    while (at + 2 <= frames.size()) {
        const int opcode = quint8(frames[at]) & 0x0F;
        quint64 length = quint8(frames[at + 1]) & 0x7F;
        at += 2;
        const int extra = length == 126 ? 2 : length == 127 ? 8 : 0;
        if (extra) {
            length = 0;
            for (int i = 0; i < extra && at < frames.size(); ++i)
                length = length << 8 | quint8(frames[at++]);
        }
        const QByteArray mask = frames.mid(at, 4);
        at += 4;
        if (mask.size() < 4 || at + qsizetype(length) > frames.size())
            return std::nullopt;
        if (opcode == 0x8 && length >= 2)
            return (quint8(frames[at] ^ mask[0]) << 8) | quint8(frames[at + 1] ^ mask[1]);
        at += qsizetype(length);
    }
    return std::nullopt;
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

    // A close asked for while a message is still being written ends the connection normally
    // once the message is out: the peer gets the close frame with code 1000, not a dropped socket.
    void closeWhileSendingEndsNormally()
    {
        test::UpgradePeer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        BeastLiveSocketTransport transport;
        QVERIFY(wait(transport.open(requestFor(QStringLiteral("ws://127.0.0.1:%1/v1/live").arg(peer.serverPort())))).ok());
        // Larger than the socket buffers: the peer reads nothing until this thread waits, so the
        // write is still under way when the close comes.
        const QByteArray audio(16 * 1024 * 1024, '\x01');
        auto sending = transport.send(LiveSocketMessage::ofData(audio));
        transport.close();
        (void)QCoro::waitFor(std::move(sending));
        QTRY_VERIFY_WITH_TIMEOUT(closeCode(peer.framesReceived()).has_value(), 20000);
        QCOMPARE(*closeCode(peer.framesReceived()), 1000);
    }

    // The session lets its transport go right after closing it, and a message may still be on
    // its way out then: the close frame still follows it, rather than the socket being dropped.
    void lastReferenceGoingDuringASendStillClosesNormally()
    {
        test::UpgradePeer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        auto transport = std::make_unique<BeastLiveSocketTransport>();
        QVERIFY(wait(transport->open(requestFor(QStringLiteral("ws://127.0.0.1:%1/v1/live").arg(peer.serverPort())))).ok());
        // Written in many frames, yet small enough for the loopback's buffers while this thread,
        // which serves the peer, waits in the destructor.
        const QByteArray audio(64 * 1024, '\x01');
        auto sending = transport->send(LiveSocketMessage::ofData(audio));
        transport->close();
        transport.reset();
        (void)QCoro::waitFor(std::move(sending));
        QTRY_VERIFY_WITH_TIMEOUT(closeCode(peer.framesReceived()).has_value(), 5000);
        QCOMPARE(*closeCode(peer.framesReceived()), 1000);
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

    // A name server that takes the query and never answers: the open still ends, as closed,
    // within the request's timeout rather than when the system resolver gives up. The test runs
    // itself again in a user, mount and network namespace of its own whose resolver is a silent
    // socket on the loopback.
    void silentNameServerEndsTheOpenWithinItsTimeout()
    {
        const QByteArray host = "quill-live.invalid";
        if (qEnvironmentVariableIsSet("QUILLHAVEN_SILENT_NAME_SERVER")) {
            QUdpSocket nameServer;
            QVERIFY2(nameServer.bind(QHostAddress::LocalHost, 53), qPrintable(nameServer.errorString()));
            // A lookup of the same name started first: it is still waiting when the open is over.
            auto lookupDone = std::make_shared<std::atomic_bool>(false);
            std::thread([lookupDone, host] {
                QHostInfo::fromName(QString::fromLatin1(host));
                *lookupDone = true;
            }).detach();
            QTRY_VERIFY(nameServer.hasPendingDatagrams());

            BeastLiveSocketTransport transport;
            LiveConnectionRequest request = requestFor(QStringLiteral("wss://%1/v1/live").arg(QString::fromLatin1(host)));
            request.timeout = std::chrono::milliseconds(300);
            const auto opened = wait(transport.open(request));
            QVERIFY(!opened.ok());
            QCOMPARE(opened.error(), LiveTransportError::closed());
            QVERIFY2(!*lookupDone, "the open waited for the system resolver to give up");
            return;
        }
        QProcess probe;
        probe.start(QStringLiteral("unshare"), {QStringLiteral("-rmn"), QStringLiteral("ip"), QStringLiteral("link"),
                                                QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
            QSKIP("user, mount and network namespaces are not available here");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString resolvConf = dir.filePath(QStringLiteral("resolv.conf"));
        const QString nsswitch = dir.filePath(QStringLiteral("nsswitch.conf"));
        for (const auto &[path, text] : {std::pair{resolvConf, QByteArray("nameserver 127.0.0.1\noptions timeout:30 attempts:1\n")},
                                         std::pair{nsswitch, QByteArray("hosts: dns\n")}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write(text) == text.size());
        }
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QUILLHAVEN_SILENT_NAME_SERVER"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("unshare"),
                    {QStringLiteral("-rmn"), QStringLiteral("sh"), QStringLiteral("-c"),
                     QStringLiteral("ip link set lo up && mount --bind \"$1\" /etc/resolv.conf && mount --bind \"$2\" "
                                    "/etc/nsswitch.conf && exec \"$3\" \"$4\" \"$5\""),
                     QStringLiteral("sh"), resolvConf, nsswitch, QCoreApplication::applicationFilePath(),
                     QString::fromLatin1(metaObject()->className()), QString::fromLatin1(QTest::currentTestFunction())});
        QVERIFY(child.waitForFinished(90000));
        const QByteArray output = child.readAll();
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
    }
};

QTEST_GUILESS_MAIN(tst_BeastLiveSocketTransport)
#include "tst_BeastLiveSocketTransport.moc"
