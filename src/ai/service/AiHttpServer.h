#pragma once

#include "core/Cancellation.h"
#include "core/Result.h"

#include <QByteArray>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSslConfiguration>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace qh {

using AiHeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the service read it.
struct AiHttpRequest {
    QByteArray method;
    QString path;
    QByteArray query;
    AiHeaderList headers;
    QByteArray body;

    // The first header of that name (any case), or an empty array.
    QByteArray header(QByteArrayView name) const;
};

// Writes the answer to one request: whole, or as a chunked stream (event streams). Callable from
// any thread: calls from another thread than the server's are queued to it, in order. After the
// client has gone every call does nothing, and cancellation() is cancelled, so that the work
// behind the answer stops.
class AiHttpResponder : public std::enable_shared_from_this<AiHttpResponder> {
public:
    ~AiHttpResponder();

    void send(int status, const QByteArray &body, const AiHeaderList &headers = {});
    void sendJson(int status, const QJsonObject &object, const AiHeaderList &headers = {});
    // {"error":{"code":…,"message":…}}
    void sendError(int status, const QString &code, const QString &message, const AiHeaderList &headers = {});
    void startStream(int status, const AiHeaderList &headers);
    // While the stream is open, an event-stream comment line (": keep-alive") every `every`, so
    // that a client's idle time-out does not fire while the model reads a long prompt.
    void keepAlive(std::chrono::milliseconds every);
    void write(const QByteArray &chunk);
    void finish();

    CancellationToken cancellation() const;
    bool isOpen() const;

private:
    friend class AiHttpServer;
    struct Private;
    explicit AiHttpResponder(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d;
};

using AiRouteHandler = std::function<void(const AiHttpRequest &, const std::shared_ptr<AiHttpResponder> &)>;

struct AiHttpServerOptions {
    QHostAddress address = QHostAddress::LocalHost;
    quint16 port = 0;
    std::optional<QSslConfiguration> tls; // https when set
    QByteArray token;                     // every request but open routes carries "Authorization: Bearer <token>"
    qint64 maxBodyBytes = 32 * 1024 * 1024;
};

// The service's HTTP/1.1 server over QTcpServer (QSslServer for https): keep-alive connections,
// one request at a time on each, bodies by Content-Length, answers by Content-Length or chunked.
// A route is a method and a path; open routes (the health check) skip the token. A wrong or
// missing token is 401 "invalid_token" (compared in constant time), an unknown path 404
// "not_found", a known path with another method 405. Main thread.
class AiHttpServer : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AiHttpServer)
public:
    explicit AiHttpServer(AiHttpServerOptions options, QObject *parent = nullptr);
    ~AiHttpServer() override;

    // Error codes: "port-in-use", "listen-failed".
    Status listen();
    QHostAddress address() const;
    quint16 port() const;

    void setRoute(const QByteArray &method, const QString &path, AiRouteHandler handler, bool open = false);

    // No new connections and no new requests (those that come are answered 503); answers under
    // way go on.
    void stopAccepting();
    // Ends every connection at once; the work behind their answers is cancelled.
    void closeAll();
    // Requests whose answers are not finished.
    int activeRequests() const;

Q_SIGNALS:
    void requestStarted();
    void requestFinished();

private:
    class Connection;
    void dispatch(const AiHttpRequest &request, const std::shared_ptr<AiHttpResponder> &responder);
    struct Private;
    std::unique_ptr<Private> d;
};

// Equal byte strings in time that depends on their lengths only.
bool constantTimeEquals(const QByteArray &a, const QByteArray &b);

} // namespace qh
