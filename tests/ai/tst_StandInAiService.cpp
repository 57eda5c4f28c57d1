#include "aiservice/StandInAiService.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QWebSocket>
#include <QWebSocketHandshakeOptions>

using namespace qh::test;

// The fixture itself: the shapes later clients rely on (streamed answers, the WebSocket route).
class tst_StandInAiService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void streamedAnswerArrivesInPieces()
    {
        StandInAiService service;
        QVERIFY(service.start());
        service.setRoute("POST", QStringLiteral("/meetings/v1/notes"),
                         [](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
                             r->writeHead(200, {{"Content-Type", "text/event-stream"}});
                             r->write("event: delta\ndata: {\"text\":\"a\"}\n\n");
                             r->write("event: done\ndata: {}\n\n");
                             r->finish();
                         });
        QNetworkAccessManager session;
        session.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(service.url(QStringLiteral("/meetings/v1/notes")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        std::unique_ptr<QNetworkReply> reply(session.post(request, "{}"));
        QTRY_VERIFY(reply->isFinished());
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->readAll(), QByteArray("event: delta\ndata: {\"text\":\"a\"}\n\nevent: done\ndata: {}\n\n"));
        QCOMPARE(service.requests("POST", QStringLiteral("/meetings/v1/notes")).size(), 1);
    }

    void webSocketRouteWithSubprotocol()
    {
        StandInAiService service;
        QVERIFY(service.start());
        service.setWebSocketRoute(QStringLiteral("/v1/live"), {QStringLiteral("quill-live.l1")}, [](QWebSocket *socket) {
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket,
                             [socket](const QString &text) { socket->sendTextMessage(QStringLiteral("echo:") + text); });
        });
        QWebSocket client;
        QWebSocketHandshakeOptions options;
        options.setSubprotocols({QStringLiteral("quill-live.l1")});
        QSignalSpy connected(&client, &QWebSocket::connected);
        QSignalSpy received(&client, &QWebSocket::textMessageReceived);
        QUrl url = service.url(QStringLiteral("/v1/live"));
        url.setScheme(QStringLiteral("ws"));
        client.open(url, options);
        QTRY_COMPARE(connected.size(), 1);
        QCOMPARE(client.subprotocol(), QStringLiteral("quill-live.l1"));
        client.sendTextMessage(QStringLiteral("hi"));
        QTRY_COMPARE(received.size(), 1);
        QCOMPARE(received.first().first().toString(), QStringLiteral("echo:hi"));
    }

    void webSocketOnUnknownPathIsRefused()
    {
        StandInAiService service;
        QVERIFY(service.start());
        QWebSocket client;
        QSignalSpy disconnected(&client, &QWebSocket::disconnected);
        QUrl url = service.url(QStringLiteral("/nowhere"));
        url.setScheme(QStringLiteral("ws"));
        client.open(url);
        QTRY_VERIFY(client.state() == QAbstractSocket::UnconnectedState && !disconnected.isEmpty());
        QVERIFY(client.subprotocol().isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_StandInAiService)
#include "tst_StandInAiService.moc"
