#pragma once

// The real quillhaven-ai binary for the service's tests: started as the application starts it
// (or with the team flags), its event lines read, and requests made to it, whole or as event
// streams read as they come.

#include "ai/contracts/EventStreamParser.h"

#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSslError>

#include <functional>

namespace qh::test {

inline const QString kProgram = QStringLiteral(QUILLHAVEN_BINARY_DIR "/src/ai/service/quillhaven-ai");
inline const QByteArray kToken = "test-token-0123456789abcdef";

// One started service and the event lines it wrote.
class Service {
public:
    Service() { m_process.setProgram(kProgram); }
    ~Service()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    void startWithConfig(const QJsonObject &config)
    {
        startWithLine(QJsonDocument(config).toJson(QJsonDocument::Compact));
    }
    void startWithLine(const QByteArray &line)
    {
        m_process.setArguments({QStringLiteral("--stdin-config")});
        m_process.start();
        m_process.write(line + '\n');
        m_process.closeWriteChannel();
    }
    void startWithArguments(const QStringList &arguments)
    {
        m_process.setArguments(arguments);
        m_process.start();
        m_process.closeWriteChannel();
    }

    // The next event line, within `ms`; an empty object when none came.
    QJsonObject nextEvent(int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_process.canReadLine() && !deadline.hasExpired()) {
            if (!m_process.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime()))) && m_process.state() == QProcess::NotRunning)
                break;
        }
        if (!m_process.canReadLine())
            return {};
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }
    QJsonObject eventNamed(const QString &name)
    {
        for (int i = 0; i < 8; ++i) {
            const QJsonObject e = nextEvent();
            if (e.isEmpty() || e.value(QStringLiteral("event")).toString() == name)
                return e;
        }
        return {};
    }
    int exitCode(int ms = 20000)
    {
        if (!m_process.waitForFinished(ms))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -2;
    }
    QProcess &process() { return m_process; }

private:
    QProcess m_process;
};

inline QJsonObject localConfig(const QString &model, const QString &listen = QStringLiteral("127.0.0.1:0"))
{
    return {{QStringLiteral("listen"), listen},
            {QStringLiteral("token"), QString::fromUtf8(kToken)},
            {QStringLiteral("idleExitSeconds"), 0},
            {QStringLiteral("backend"), QJsonObject{{QStringLiteral("kind"), QStringLiteral("local")},
                                                    {QStringLiteral("model"), model},
                                                    {QStringLiteral("threads"), 1}}}};
}

// An address of the service from its "listening" event.
inline QUrl serviceUrl(const QJsonObject &listening, const QString &path, const QString &scheme = QStringLiteral("http"))
{
    QUrl u;
    u.setScheme(scheme);
    u.setHost(listening.value(QStringLiteral("address")).toString());
    u.setPort(listening.value(QStringLiteral("port")).toInt());
    u.setPath(path);
    return u;
}

struct Answer {
    int status = 0;
    QByteArray body;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
};

inline Answer request(QNetworkAccessManager &network, const QByteArray &verb, const QUrl &url, const QByteArray &token = {})
{
    QNetworkRequest r(url);
    if (!token.isEmpty())
        r.setRawHeader("Authorization", "Bearer " + token);
    QNetworkReply *reply = network.sendCustomRequest(r, verb);
    QObject::connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &) { reply->ignoreSslErrors(); });
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(10000);
    Answer a{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(), reply->error()};
    reply->deleteLater();
    return a;
}


// An event-stream answer as it came: its status, its type, the events read until it ended.
struct StreamAnswer {
    int status = 0;
    QString contentType;
    QByteArray body; // of an answer that is no stream
    QList<EventStreamParser::Event> events;
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    bool finished = false;

    QList<EventStreamParser::Event> named(const QString &name) const
    {
        QList<EventStreamParser::Event> out;
        for (const auto &e : events) {
            if (e.name == name)
                out << e;
        }
        return out;
    }
};

// POSTs `body` to `url` with the token and reads the answer as the clients do; `onEvent` sees
// each event as it arrives. Waits `ms` at most for the answer to end.
inline StreamAnswer postStream(QNetworkAccessManager &network, const QUrl &url, const QByteArray &body, const QByteArray &token,
                               const std::function<void(const EventStreamParser::Event &)> &onEvent = {}, int ms = 120000)
{
    QNetworkRequest r(url);
    r.setRawHeader("Authorization", "Bearer " + token);
    r.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    r.setRawHeader("Accept", "text/event-stream");
    r.setTransferTimeout(ms);
    QNetworkReply *reply = network.post(r, body);
    StreamAnswer answer;
    EventStreamParser parser;
    const auto take = [&] {
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        answer.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        const QByteArray bytes = reply->readAll();
        if (!answer.contentType.startsWith(QLatin1String("text/event-stream"))) {
            answer.body += bytes;
            return;
        }
        if (auto events = parser.feed(bytes)) {
            for (const auto &e : *events) {
                answer.events << e;
                if (onEvent)
                    onEvent(e);
            }
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, take);
    QSignalSpy done(reply, &QNetworkReply::finished);
    if (!reply->isFinished())
        done.wait(ms);
    take();
    if (auto rest = parser.finish())
        answer.events += *rest;
    answer.finished = reply->isFinished();
    answer.error = reply->error();
    reply->deleteLater();
    return answer;
}

} // namespace qh::test
