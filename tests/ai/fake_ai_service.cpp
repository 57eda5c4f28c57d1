// A stand-in for quillhaven-ai that speaks its start-up lines: one line of configuration on
// standard input, "listening" and "ready" (or "failed") on standard output, HEAD /health and a
// bearer token on every other request. The configuration's backend says how it behaves:
//   {"kind":"fake","mode":"ok"}     answers "meetings/v1/notes" with a progress event and an error
//   {"kind":"fake","mode":"stall"}  starts the notes stream and never ends it
//   {"kind":"fake","mode":"fail"}   reports a failed start and exits 4
//   {"kind":"fake","mode":"keyRefused"} reports a start the user's server refused the key of, exits 4
//   {"kind":"fake","mode":"exit"}   exits 3 before it listens
// It writes what it was started with (arguments and the token's length, never the token) to
// the file the backend's "report" names.

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

void say(const QJsonObject &event)
{
    const QByteArray line = QJsonDocument(event).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void answer(QTcpSocket *socket, const QByteArray &token, const QString &mode)
{
    QByteArray request = socket->property("buffer").toByteArray() + socket->readAll();
    socket->setProperty("buffer", request);
    const qsizetype headerEnd = request.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    const QList<QByteArray> lines = request.left(headerEnd).split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    qsizetype length = 0;
    QByteArray authorization;
    for (const QByteArray &line : lines.mid(1)) {
        const qsizetype colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length")
            length = value.toLongLong();
        else if (name == "authorization")
            authorization = value;
    }
    if (request.size() < headerEnd + 4 + length)
        return;
    const QByteArray method = first.value(0), path = first.value(1);
    if (method == "HEAD" && path == "/health") {
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    if (authorization != "Bearer " + token) {
        const QByteArray body = R"({"error":{"code":"invalid_token"}})";
        socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                      + "\r\nConnection: close\r\n\r\n" + body);
        socket->disconnectFromHost();
        return;
    }
    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n\r\n");
    socket->write("event: progress\ndata: {\"stage\":\"thinking\"}\n\n");
    if (mode == QLatin1String("stall"))
        return;
    socket->write("event: error\ndata: {\"code\":\"fake_refused\",\"retryable\":false}\n\n");
    socket->disconnectFromHost();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::string line;
    std::getline(std::cin, line);
    const QJsonObject config = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    const QByteArray token = config.value(QLatin1String("token")).toString().toUtf8();
    const QJsonObject backend = config.value(QLatin1String("backend")).toObject();
    const QString mode = backend.value(QLatin1String("mode")).toString();
    if (const QString report = backend.value(QLatin1String("report")).toString(); !report.isEmpty()) {
        QFile file(report);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QJsonDocument(QJsonObject{{QStringLiteral("arguments"), QJsonValue::fromVariant(app.arguments().mid(1))},
                                                 {QStringLiteral("tokenLength"), token.size()},
                                                 {QStringLiteral("listen"), config.value(QLatin1String("listen"))}})
                           .toJson(QJsonDocument::Compact));
        }
    }
    if (mode == QLatin1String("exit"))
        return 3;
    if (mode == QLatin1String("keyRefused")) {
        say({{QStringLiteral("event"), QStringLiteral("failed")},
             {QStringLiteral("code"), QStringLiteral("backend-failed")},
             {QStringLiteral("reason"), QStringLiteral("unauthorized")},
             {QStringLiteral("message"), QStringLiteral("The server refused the key.")}});
        return 4;
    }
    if (mode == QLatin1String("fail")) {
        say({{QStringLiteral("event"), QStringLiteral("failed")},
             {QStringLiteral("code"), QStringLiteral("model-invalid")},
             {QStringLiteral("message"), QStringLiteral("The model file is not a GGUF file.")}});
        return 4;
    }
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 3;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &token, &mode] { answer(socket, token, mode); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    say({{QStringLiteral("event"), QStringLiteral("listening")}, {QStringLiteral("address"), QStringLiteral("127.0.0.1")},
         {QStringLiteral("port"), int(server.serverPort())}});
    say({{QStringLiteral("event"), QStringLiteral("model-loading")}});
    say({{QStringLiteral("event"), QStringLiteral("ready")}, {QStringLiteral("contextTokens"), 4096},
         {QStringLiteral("model"), QStringLiteral("fake")}});
    return app.exec();
}
