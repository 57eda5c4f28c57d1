/*
 * Reads HTTP/1.x requests from sockets and gives each a responder through which a handler answers,
 * at once or later from another thread. A Connection gathers head and body, marks itself busy and
 * passes the request to dispatch(), which picks the route and checks the token. The responder
 * moves every write to the server's thread, and its completion callback lowers the active count
 * and lets the connection read on. All answers end through complete() or the responder's
 * destructor, so a request is counted out once. When the client leaves, the responder's
 * cancellation source is triggered before the answer is marked as over.
 */
#include "ai/service/AiHttpServer.h"

#include "ai/service/AiServiceLogging.h"
#include "core/Logging.h"

#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace qh {

namespace {

constexpr qsizetype kMaxHeadBytes = 64 * 1024;

// The phrase is for human readers; clients go by the number, so an unlisted status can share a
// neutral word.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
    }
}

// Leaves out the blank line that ends a head, because callers still add their framing headers
// (Content-Length, Transfer-Encoding, Connection) after it.
QByteArray head(int status, const AiHeaderList &headers)
{
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[key, value] : headers)
        out += key + ": " + value + "\r\n";
    return out;
}

QByteArray errorBody(const QString &code, const QString &message)
{
    return QJsonDocument(QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                                           {QStringLiteral("message"), message}}}})
        .toJson(QJsonDocument::Compact);
}

} // namespace

bool constantTimeEquals(const QByteArray &a, const QByteArray &b)
{
    // Unequal lengths are recorded before the loop, since the shorter input is padded with zeros
    // there: without this, "ab" would equal "ab" followed by a zero byte.
    unsigned char diff = a.size() == b.size() ? 0 : 1;
    const qsizetype n = std::max(a.size(), b.size());
    // Runs to the longer length and gathers differences without leaving early, so the position of
    // the first mismatch does not show in the time taken.
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
        const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
        diff |= x ^ y;
    }
    return diff == 0;
}

// A header that is absent and one that is present but empty give the same result.
QByteArray AiHttpRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

// --- responder -------------------------------------------------------------------------------

struct AiHttpResponder::Private {
    // Turns null when the socket is deleted, which may happen while a handler still holds the
    // responder.
    QPointer<QTcpSocket> socket;
    QObject *home = nullptr; // the server: outlives every answer's work (see AiServiceRuntime)
    QThread *thread = nullptr;
    bool headRequest = false;
    bool closeAfter = false;
    // Set once a head has been written. It blocks a second head, and tells the destructor whether
    // a 500 can still be sent.
    bool started = false;
    std::atomic<bool> done{false}; // read by a destructor that may run on the model thread
    CancellationSource cancel;
    std::function<void()> onFinished; // the connection reads its next request
    QPointer<QTimer> keepAlive;       // a child of the socket: lives and dies on the server's thread

    bool open() const { return socket && socket->state() == QAbstractSocket::ConnectedState && !done; }
    void stopKeepAlive()
    {
        if (keepAlive)
            keepAlive->deleteLater();
    }
    // Ends the answer once, whichever comes first: the last byte sent or the client leaving.
    void complete()
    {
        if (done)
            return;
        // Set before the socket is closed: closing can raise the disconnected signal, whose
        // handler calls complete() again and must find the work done.
        done = true;
        stopKeepAlive();
        if (closeAfter && socket)
            socket->disconnectFromHost();
        // Taken out before the call, so it cannot run twice and what it captured is released
        // afterwards.
        if (auto finished = std::exchange(onFinished, {}))
            finished();
    }
};

AiHttpResponder::AiHttpResponder(std::unique_ptr<Private> d)
    : d(std::move(d))
{
}

// Runs on whichever thread drops the last reference. shared_from_this() no longer works in a
// destructor, so the pieces that the ending needs are copied into a lambda that can outlive this
// object.
AiHttpResponder::~AiHttpResponder()
{
    if (d->done)
        return;
    // Dropped without a complete answer: the client gets a 500 (or, mid-stream, a cut
    // connection) rather than a connection that never answers.
    QPointer<QTcpSocket> socket = d->socket;
    QPointer<QTimer> keepAlive = d->keepAlive;
    const bool started = d->started;
    auto finished = std::move(d->onFinished);
    auto end = [socket, keepAlive, started, finished] {
        if (keepAlive)
            keepAlive->deleteLater();
        if (socket && socket->state() == QAbstractSocket::ConnectedState) {
            // A head already sent cannot be replaced by a 500. Aborting before the final
            // zero-length chunk lets the client see that the stream is incomplete.
            if (started) {
                socket->abort();
            } else {
                const QByteArray body = errorBody(QStringLiteral("internal"), QStringLiteral("The service could not answer."));
                socket->write(head(500, {{"Content-Type", "application/json"}}) + "Content-Length: " + QByteArray::number(body.size())
                              + "\r\n\r\n" + body);
            }
        }
        if (finished)
            finished();
    };
    if (QThread::currentThread() == d->thread)
        end();
    else
        QMetaObject::invokeMethod(d->home, end, Qt::QueuedConnection);
}

void AiHttpResponder::send(int status, const QByteArray &body, const AiHeaderList &headers)
{
    // Off the server's thread the call is queued with its arguments copied, and the captured self
    // keeps the responder alive until it has run. The other writing methods do the same.
    if (QThread::currentThread() != d->thread) {
        QMetaObject::invokeMethod(d->home, [self = shared_from_this(), status, body, headers] { self->send(status, body, headers); },
                                  Qt::QueuedConnection);
        return;
    }
    // The first answer wins: a send after another send, after startStream or after the client has
    // left is dropped.
    if (!d->open() || d->started)
        return;
    QByteArray out = head(status, headers);
    out += "Content-Length: " + QByteArray::number(d->headRequest ? 0 : body.size()) + "\r\n";
    if (d->closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    if (!d->headRequest)
        out += body;
    d->socket->write(out);
    d->started = true;
    d->complete();
}

// Adds the Content-Type itself, so a caller that also passes one sends the header twice.
void AiHttpResponder::sendJson(int status, const QJsonObject &object, const AiHeaderList &headers)
{
    AiHeaderList all = headers;
    all.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    send(status, QJsonDocument(object).toJson(QJsonDocument::Compact), all);
}

void AiHttpResponder::sendError(int status, const QString &code, const QString &message, const AiHeaderList &headers)
{
    AiHeaderList all = headers;
    all.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    send(status, errorBody(code, message), all);
}

// Opens a chunked answer. The order is startStream, then keepAlive if wanted, any number of
// writes, then finish; a later step without this one does nothing.
void AiHttpResponder::startStream(int status, const AiHeaderList &headers)
{
    if (QThread::currentThread() != d->thread) {
        QMetaObject::invokeMethod(d->home, [self = shared_from_this(), status, headers] { self->startStream(status, headers); },
                                  Qt::QueuedConnection);
        return;
    }
    if (!d->open() || d->started)
        return;
    QByteArray out = head(status, headers);
    out += "Transfer-Encoding: chunked\r\n";
    if (d->closeAfter)
        out += "Connection: close\r\n";
    out += "\r\n";
    d->socket->write(out);
    // Pushes the head out now, so the client sees the stream open before the first chunk exists.
    d->socket->flush();
    d->started = true;
}

void AiHttpResponder::keepAlive(std::chrono::milliseconds every)
{
    if (QThread::currentThread() != d->thread) {
        QMetaObject::invokeMethod(d->home, [self = shared_from_this(), every] { self->keepAlive(every); }, Qt::QueuedConnection);
        return;
    }
    // Needs an open stream, because the comment lines are sent as chunks. A second call while the
    // timer exists is ignored, so the first interval stays.
    if (!d->open() || !d->started || d->keepAlive)
        return;
    d->keepAlive = new QTimer(d->socket);
    // The timer holds the responder weakly: it never keeps an answer alive on its own.
    std::weak_ptr<AiHttpResponder> weak = weak_from_this();
    QObject::connect(d->keepAlive, &QTimer::timeout, d->keepAlive, [weak] {
        if (auto self = weak.lock())
            self->write(": keep-alive\n\n");
    });
    d->keepAlive->start(every);
}

void AiHttpResponder::write(const QByteArray &chunk)
{
    if (QThread::currentThread() != d->thread) {
        QMetaObject::invokeMethod(d->home, [self = shared_from_this(), chunk] { self->write(chunk); }, Qt::QueuedConnection);
        return;
    }
    // An empty chunk must not be sent: a chunk of size zero is the end mark of the chunked format.
    if (!d->open() || !d->started || chunk.isEmpty())
        return;
    // The size is written in hexadecimal and counts the payload only: the 14 bytes of the
    // keep-alive comment go out as "e", a line break, the bytes and a line break.
    d->socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    d->socket->flush();
}

void AiHttpResponder::finish()
{
    if (QThread::currentThread() != d->thread) {
        QMetaObject::invokeMethod(d->home, [self = shared_from_this()] { self->finish(); }, Qt::QueuedConnection);
        return;
    }
    // Without a started stream this leaves the answer open, and the destructor then sends the 500.
    if (!d->open() || !d->started)
        return;
    d->socket->write("0\r\n\r\n");
    d->complete();
}

CancellationToken AiHttpResponder::cancellation() const
{
    return d->cancel.token();
}

bool AiHttpResponder::isOpen() const
{
    return d->open();
}

// --- connection ------------------------------------------------------------------------------

struct AiHttpServer::Private {
    AiHttpServerOptions options;
    std::unique_ptr<QTcpServer> server;
    struct Route {
        AiRouteHandler handler;
        bool open = false;
    };
    QHash<QString, QHash<QByteArray, Route>> routes; // path → method → route
    // Checked in two places: for new connections in listen() and for new requests on existing
    // connections in dispatch().
    bool accepting = true;
    int active = 0;
    // Holds pointers that turn null with their sockets, so closeAll() can skip connections that
    // have already gone.
    QList<QPointer<QTcpSocket>> sockets;
};

// Reads requests from one socket, one at a time, and hands each to the server.
class AiHttpServer::Connection : public QObject {
public:
    // The socket is the parent, so the connection is deleted with it and needs no other owner.
    Connection(AiHttpServer *server, QTcpSocket *socket)
        : QObject(socket)
        , m_server(server)
        , m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            // The client went: the work behind its answer stops, and the answer counts as over.
            if (auto current = m_current.lock()) {
                current->d->cancel.cancel();
                current->d->complete();
            }
            m_socket->deleteLater();
        });
    }

    // Resumes wherever the last bytes stopped: without m_request it looks for a head, with
    // m_request it collects the body, and while m_busy is set it leaves further bytes in the
    // socket until the current answer is over.
    void process()
    {
        while (!m_busy && m_socket->state() == QAbstractSocket::ConnectedState) {
            if (!m_request) {
                // Peeks instead of reading, so an incomplete head stays in the socket and is
                // looked at again when more arrives. The 4 extra bytes let the end mark be seen
                // behind a head of exactly 65536 bytes.
                const QByteArray peeked = m_socket->peek(std::min<qint64>(m_socket->bytesAvailable(), kMaxHeadBytes + 4));
                const qsizetype end = peeked.indexOf("\r\n\r\n");
                if (end < 0) {
                    if (peeked.size() > kMaxHeadBytes)
                        refuse(431, QStringLiteral("request_too_large"));
                    return;
                }
                AiHttpRequest request;
                // Split at the line feed; trimming each line removes the carriage return.
                const QList<QByteArray> lines = peeked.left(end).split('\n');
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                if (requestLine.size() != 3 || !requestLine.at(2).startsWith("HTTP/1.")) {
                    refuse(400, QStringLiteral("bad_request"));
                    return;
                }
                request.method = requestLine.at(0);
                const QByteArray target = requestLine.at(1);
                const qsizetype question = target.indexOf('?');
                // "/notes?lang=en" gives the path "/notes" and the query "lang=en". The path is
                // matched as sent, without percent-decoding.
                request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
                request.query = question < 0 ? QByteArray() : target.mid(question + 1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines.at(i).trimmed();
                    // Only the first colon separates, so "Host: localhost:8080" keeps its port in
                    // the value.
                    const qsizetype colon = line.indexOf(':');
                    if (colon > 0)
                        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
                }
                // Consumes the head and its 4-byte end mark, leaving the socket at the first byte
                // of the body.
                m_socket->read(end + 4);
                m_closeAfter = requestLine.at(2) == "HTTP/1.0"
                    || request.header("Connection").compare("close", Qt::CaseInsensitive) == 0;
                if (!request.header("Transfer-Encoding").isEmpty()) {
                    refuse(411, QStringLiteral("length_required"));
                    return;
                }
                bool ok = true;
                const QByteArray length = request.header("Content-Length");
                // No Content-Length means no body. Text that is not a number clears ok, and a
                // negative number is caught beside it.
                m_remaining = length.isEmpty() ? 0 : length.toLongLong(&ok);
                if (!ok || m_remaining < 0) {
                    refuse(400, QStringLiteral("bad_request"));
                    return;
                }
                // Decided from the announced length, before any of the body is stored. A body of
                // exactly the limit is accepted.
                if (m_remaining > m_server->d->options.maxBodyBytes) {
                    refuse(413, QStringLiteral("request_too_large"));
                    return;
                }
                m_request = std::move(request);
            }
            if (m_remaining > 0) {
                // May return less than asked. With 1000 bytes announced and 600 there, 400 remain
                // and the method returns; the next readyRead goes on here because m_request is
                // set.
                const QByteArray chunk = m_socket->read(m_remaining);
                m_request->body += chunk;
                m_remaining -= chunk.size();
                if (m_remaining > 0)
                    return;
            }
            AiHttpRequest request = std::move(*m_request);
            m_request.reset();
            // Must come before dispatch(): a handler may answer at once, and its completion clears
            // the flag. Set afterwards, it would stay on and the connection would never read
            // again.
            m_busy = true;
            auto p = std::make_unique<AiHttpResponder::Private>();
            p->socket = m_socket;
            p->home = m_server;
            p->thread = m_server->thread();
            p->headRequest = request.method == "HEAD";
            p->closeAfter = m_closeAfter;
            // The answer can end after the connection or the server is gone, so the callback
            // checks both instead of holding plain pointers.
            QPointer<Connection> self(this);
            QPointer<AiHttpServer> server(m_server);
            p->onFinished = [self, server] {
                if (server) {
                    --server->d->active;
                    Q_EMIT server->requestFinished();
                }
                if (!self)
                    return;
                self->m_busy = false;
                // Queued, so that an answer given inside dispatch() does not re-enter process().
                // The call is needed because a following request may already lie in the socket,
                // with no new readyRead to announce it.
                QMetaObject::invokeMethod(self, &Connection::process, Qt::QueuedConnection);
            };
            auto responder = std::shared_ptr<AiHttpResponder>(new AiHttpResponder(std::move(p)));
            // Held weakly: a strong reference here would keep a dropped responder alive, and its
            // destructor could not send the 500.
            m_current = responder;
            // Counted before dispatch(), since a refusal such as 404 completes inside that call
            // and lowers the count again.
            ++m_server->d->active;
            Q_EMIT m_server->requestStarted();
            m_server->dispatch(request, responder);
        }
    }

private:
    // A request that cannot be read: answered, then the connection closes.
    void refuse(int status, const QString &code)
    {
        // Written straight to the socket, without a responder, so a refused request is neither
        // counted nor signalled. The unread rest has no known boundary, so the connection cannot
        // be used again.
        const QByteArray body = errorBody(code, QStringLiteral("The request cannot be read."));
        m_socket->write(head(status, {{"Content-Type", "application/json"}}) + "Content-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
        // Lets pending data go out before closing, where abort() would discard the answer.
        m_socket->disconnectFromHost();
    }

    AiHttpServer *m_server;
    QTcpSocket *m_socket;
    std::optional<AiHttpRequest> m_request;
    std::weak_ptr<AiHttpResponder> m_current;
    qint64 m_remaining = 0;
    bool m_busy = false;
    bool m_closeAfter = false;
};

// --- server ----------------------------------------------------------------------------------

AiHttpServer::AiHttpServer(AiHttpServerOptions options, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->options = std::move(options);
}

AiHttpServer::~AiHttpServer()
{
    // Done while d still exists: aborting a socket runs its disconnect handler, and the completion
    // callback behind it changes d->active.
    closeAll();
}

Status AiHttpServer::listen()
{
    if (d->options.tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*d->options.tls);
        ssl->setHandshakeTimeout(10000);
        connect(ssl.get(), &QSslServer::errorOccurred, this, [](QSslSocket *, QAbstractSocket::SocketError error) {
            qCInfo(lcAiServiceHttp).noquote() << LogEvent(QStringLiteral("tls_handshake_failed")).add(QStringLiteral("error"), int(error));
        });
        d->server = std::move(ssl);
    } else {
        d->server = std::make_unique<QTcpServer>();
    }
    connect(d->server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        // One signal can stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket *socket = d->server->nextPendingConnection()) {
            if (!d->accepting) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            d->sockets.append(socket);
            // Not a leak: the new object belongs to the socket passed to it.
            new Connection(this, socket);
        }
    });
    if (!d->server->listen(d->options.address, d->options.port)) {
        const bool taken = d->server->serverError() == QAbstractSocket::AddressInUseError;
        const QString where = d->options.address.toString() + u':' + QString::number(d->options.port);
        return Error{taken ? QStringLiteral("port-in-use") : QStringLiteral("listen-failed"),
                     taken ? QStringLiteral("Another program already listens on %1.").arg(where)
                           : QStringLiteral("Cannot listen on %1: %2").arg(where, d->server->errorString()),
                     {}};
    }
    return {};
}

QHostAddress AiHttpServer::address() const
{
    return d->server ? d->server->serverAddress() : QHostAddress();
}

quint16 AiHttpServer::port() const
{
    // With port 0 in the options the system chooses a free port; after listen() this gives the one
    // really in use.
    return d->server ? d->server->serverPort() : 0;
}

void AiHttpServer::setRoute(const QByteArray &method, const QString &path, AiRouteHandler handler, bool open)
{
    // Registering the same method and path again replaces the earlier handler.
    d->routes[path][method] = {std::move(handler), open};
}

void AiHttpServer::stopAccepting()
{
    // Closing the listener does not touch sockets already accepted. The flag is what turns away
    // their later requests.
    d->accepting = false;
    if (d->server)
        d->server->close();
}

void AiHttpServer::closeAll()
{
    for (const QPointer<QTcpSocket> &socket : std::as_const(d->sockets)) {
        if (socket)
            socket->abort();
    }
    d->sockets.clear();
}

int AiHttpServer::activeRequests() const
{
    return d->active;
}

void AiHttpServer::dispatch(const AiHttpRequest &request, const std::shared_ptr<AiHttpResponder> &responder)
{
    const auto path = d->routes.constFind(request.path);
    if (path == d->routes.constEnd()) {
        responder->sendError(404, QStringLiteral("not_found"), QStringLiteral("There is no such endpoint."));
        return;
    }
    const auto route = path->constFind(request.method);
    if (route == path->constEnd()) {
        // Allow names the methods registered for this path, in no fixed order, for example "POST,
        // GET".
        responder->sendError(405, QStringLiteral("method_not_allowed"), QStringLiteral("The endpoint takes another method."),
                             {{"Allow", QList<QByteArray>(path->keyBegin(), path->keyEnd()).join(", ")}});
        return;
    }
    if (!route->open) {
        const QByteArray authorization = request.header("Authorization");
        const QByteArray expected = "Bearer " + d->options.token;
        // An empty configured token closes all routes that are not open; otherwise a bare "Bearer
        // " would match.
        if (d->options.token.isEmpty() || !constantTimeEquals(authorization, expected)) {
            qCInfo(lcAiServiceHttp).noquote() << LogEvent(QStringLiteral("request_unauthorized")).add(QStringLiteral("path"), request.path);
            responder->sendError(401, QStringLiteral("invalid_token"), QStringLiteral("The request carries no valid token."),
                                 {{"WWW-Authenticate", "Bearer"}});
            return;
        }
    }
    // Comes after the token check, so a request without a valid token gets 401 even while
    // stopping. Open routes reach this point too and are answered 503.
    if (!d->accepting) {
        responder->sendError(503, QStringLiteral("service_unavailable"), QStringLiteral("The service is stopping."));
        return;
    }
    // Runs on the server's thread, so a handler that blocks holds up every connection; long work
    // has to be handed on with the responder.
    route->handler(request, responder);
}

} // namespace qh
