/*
 * An HTTP, HTTPS and WebSocket server on the loopback address that plays the AI service for tests.
 * Each accepted socket gets a Connection, which reads one request at a time and passes it to
 * dispatch; that records it and answers with a queued reply or through the route's handler.
 * Handlers answer through a StandInResponder, either with one whole reply or as a chunked event
 * stream, and its onFinished lets the Connection read on. The behaviour structs, which tests
 * change through references, are read when a request arrives, so a change counts from the next
 * request.
 */
#include "StandInAiService.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace qh::test {

namespace {

// An unlisted status still gets a phrase, so a test may answer with any number.
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 404: return "Not Found";
    case 418: return "I'm a teapot";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// The one key for routes and queued replies, such as "POST /meetings/v1/notes". The path comes
// without its query, so a query never keeps a route from matching.
QByteArray routeKey(const QByteArray &method, const QString &path)
{
    return method + ' ' + path.toUtf8();
}

} // namespace

// Names compare without regard to case and the first match wins. A missing header and an empty one
// both give an empty array; hasHeader tells them apart.
QByteArray StandInRequest::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

bool StandInRequest::hasHeader(QByteArrayView name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// A body that is not JSON, or not an object, gives an empty object, so handlers find their fields
// missing and need no error path for parsing.
QJsonObject StandInRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

StandInReply StandInReply::json(int status, const QJsonObject &object, HeaderList headers)
{
    // Added after the caller's headers and without a look at them, so a Content-Type passed in
    // would go out beside this one.
    headers.emplaceBack("Content-Type", "application/json");
    return raw(status, QJsonDocument(object).toJson(QJsonDocument::Compact), headers);
}

StandInReply StandInReply::raw(int status, const QByteArray &body, HeaderList headers)
{
    StandInReply reply;
    reply.status = status;
    reply.body = body;
    reply.headers = std::move(headers);
    return reply;
}

// The code also serves as the message: "not_found" becomes
// {"error":{"code":"not_found","message":"not_found"}}.
StandInReply StandInReply::errorCode(int status, const QString &code, HeaderList headers)
{
    return json(status, QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code},
                                                                          {QStringLiteral("message"), code}}}},
                std::move(headers));
}

// Nothing is written; the socket is aborted when the reply is sent, or after its delay if one is
// set.
StandInReply StandInReply::dropConnection()
{
    StandInReply reply;
    reply.fault = Fault::DropConnection;
    return reply;
}

StandInReply StandInReply::neverAnswer()
{
    StandInReply reply;
    reply.fault = Fault::NeverAnswer;
    return reply;
}

// --- responder -------------------------------------------------------------------------------

StandInResponder::StandInResponder(QTcpSocket *socket, bool headRequest)
    : m_socket(socket)
    , m_head(headRequest)
{
}

// False once the answer is complete as well as when the socket is gone, so late calls on a
// responder do nothing.
bool StandInResponder::isOpen() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState && !m_done;
}

// Sends one whole reply, or acts out its fault. It does nothing once an answer has started, so it
// cannot be mixed with writeHead.
void StandInResponder::send(const StandInReply &reply)
{
    if (!isOpen() || m_started)
        return;
    if (reply.delay.count() > 0) {
        // The copy loses its delay, or the second call to send would start another timer without
        // end.
        StandInReply now = reply;
        now.delay = {};
        // A child of the socket: if the client goes first, the timer goes with it and the reply is
        // never attempted.
        auto *timer = new QTimer(m_socket);
        timer->setSingleShot(true);
        // Holding self keeps the responder alive through the wait, when the handler that was given
        // it has long returned.
        QObject::connect(timer, &QTimer::timeout, timer, [self = shared_from_this(), now, timer] {
            timer->deleteLater();
            self->send(now);
        });
        timer->start(reply.delay);
        return;
    }
    switch (reply.fault) {
    case StandInReply::Fault::DropConnection:
        drop();
        return;
    case StandInReply::Fault::NeverAnswer:
        // Marks the answer as started without writing, so later sends are ignored. onFinished is
        // not called either: the Connection stays busy and the socket stays open with nothing on
        // it.
        m_started = true;
        return;
    case StandInReply::Fault::DropAfterHeaders:
    case StandInReply::Fault::None:
        break;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    for (const auto &[key, value] : reply.headers)
        out += key + ": " + value + "\r\n";
    // Gives the full body size even where less is sent, for a HEAD request or a cut reply; the
    // client can tell the cut from that.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    if (reply.fault == StandInReply::Fault::DropAfterHeaders) {
        // Half the body goes out: of 100 bytes announced, 50 arrive before the connection breaks.
        out += reply.body.left(reply.body.size() / 2);
        m_socket->write(out);
        // abort throws away what is still buffered, so the half reply has to be pushed out first.
        m_socket->flush();
        drop();
        return;
    }
    // A HEAD request gets the headers alone; body bytes would be taken for the start of the next
    // reply.
    if (!m_head)
        out += reply.body;
    m_socket->write(out);
    m_started = true;
    // Set before onFinished, so the responder already counts as closed when the Connection moves
    // on.
    m_done = true;
    if (onFinished)
        onFinished();
}

// Opens a streamed answer of unknown length. After it come any number of write calls and then
// finish or drop; write and finish do nothing if this was not called.
void StandInResponder::writeHead(int status, const HeaderList &headers)
{
    if (!isOpen() || m_started)
        return;
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    for (const auto &[key, value] : headers)
        out += key + ": " + value + "\r\n";
    out += "Transfer-Encoding: chunked\r\n\r\n";
    m_socket->write(out);
    m_started = true;
}

void StandInResponder::write(const QByteArray &chunk)
{
    // An empty chunk is skipped, because a chunk of size zero is what ends a chunked body.
    if (!isOpen() || !m_started || chunk.isEmpty())
        return;
    // The size is in hexadecimal: 26 bytes go out as "1a", a line break, the bytes and a line
    // break.
    m_socket->write(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
    // Pushes each piece out at once, so that the client can meet events one by one instead of in a
    // single read.
    m_socket->flush();
}

void StandInResponder::finish()
{
    if (!isOpen() || !m_started)
        return;
    // The zero-size chunk tells the client that the body is complete, which sets an orderly end
    // apart from drop.
    m_socket->write("0\r\n\r\n");
    m_done = true;
    if (onFinished)
        onFinished();
}

// Breaks the connection without the closing chunk. onFinished is not called, since no further
// request can come over this socket.
void StandInResponder::drop()
{
    m_done = true;
    if (m_socket)
        m_socket->abort();
}

// --- connection ------------------------------------------------------------------------------

// Reads requests from one socket, one at a time. The request head is peeked before it is read,
// so that a WebSocket upgrade can be handed over to QWebSocketServer untouched.
class StandInAiService::Connection : public QObject {
public:
    // A child of its socket, which deletes itself on disconnect, so nothing else has to keep track
    // of a Connection.
    Connection(StandInAiService *service, QTcpSocket *socket)
        : QObject(socket)
        , m_service(service)
        , m_socket(socket)
    {
        connect(socket, &QTcpSocket::readyRead, this, &Connection::process);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }

    // Takes requests off the socket for as long as whole ones are there. It may be called at any
    // time: while an answer is pending, or with half a request, it returns and keeps its place in
    // m_request and m_remaining.
    void process()
    {
        while (!m_busy && m_socket->state() == QAbstractSocket::ConnectedState) {
            if (!m_request) {
                const QByteArray peeked = m_socket->peek(m_socket->bytesAvailable());
                const qsizetype end = peeked.indexOf("\r\n\r\n");
                // The head is not complete yet. Nothing has been taken from the socket, so the
                // next readyRead starts again with the same bytes and more.
                if (end < 0)
                    return;
                StandInRequest request;
                // Splitting at the line feed leaves a carriage return on each line, which trimmed
                // removes.
                const QList<QByteArray> lines = peeked.left(end).split('\n');
                const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
                request.method = requestLine.value(0);
                const QByteArray target = requestLine.value(1);
                // "/a?x=1" gives the path "/a" and the query "x=1"; percent escapes in the path
                // are left as they came.
                const qsizetype question = target.indexOf('?');
                request.path = QString::fromUtf8(question < 0 ? target : target.left(question));
                request.query = question < 0 ? QByteArray() : target.mid(question + 1);
                for (qsizetype i = 1; i < lines.size(); ++i) {
                    const QByteArray line = lines.at(i).trimmed();
                    const qsizetype colon = line.indexOf(':');
                    // A line without a colon, or with nothing before it, is not a header and is
                    // skipped.
                    if (colon > 0)
                        request.headers.emplaceBack(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
                }
                if (request.header("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0) {
                    // From here on the WebSocket server reads from the socket; this object must
                    // not take bytes from it any more.
                    disconnect(m_socket, &QTcpSocket::readyRead, this, &Connection::process);
                    m_service->handOverWebSocket(m_socket, request.path);
                    deleteLater();
                    return;
                }
                // Only now is the head taken off, with the four bytes of the blank line, so that
                // the body comes next.
                m_socket->read(end + 4);
                // Without the header the conversion gives 0, and the request counts as having no
                // body.
                m_remaining = request.header("Content-Length").toLongLong();
                m_request = request;
            }
            if (m_remaining > 0) {
                // Reads no further than the body's end, so a request sent right behind this one
                // stays in the socket for the next round.
                const QByteArray chunk = m_socket->read(m_remaining);
                m_request->body += chunk;
                m_remaining -= chunk.size();
                if (m_remaining > 0)
                    return;
            }
            // Moved out and reset before the dispatch, so the next round begins with a new head.
            StandInRequest request = std::move(*m_request);
            m_request.reset();
            // Set before the dispatch, because a handler may answer within it; set afterwards, it
            // would undo the release in onFinished and block the connection.
            m_busy = true;
            auto responder = std::make_shared<StandInResponder>(m_socket, request.method == "HEAD");
            // A handler can keep the responder longer than the connection lasts, so the callback
            // must find out whether this object still exists.
            QPointer<Connection> self(this);
            responder->onFinished = [self] {
                if (!self)
                    return;
                self->m_busy = false;
                // Bytes of the next request may already be waiting, for which no new readyRead
                // comes. The queued call looks for them and does not nest process inside a handler
                // that is still running.
                QMetaObject::invokeMethod(self, &Connection::process, Qt::QueuedConnection);
            };
            m_service->dispatch(request, responder);
        }
    }

private:
    StandInAiService *m_service;
    QTcpSocket *m_socket;
    std::optional<StandInRequest> m_request;
    qint64 m_remaining = 0;
    bool m_busy = false;
};

// --- service ---------------------------------------------------------------------------------

struct StandInAiService::Private {
    // Null until start, which port relies on.
    std::unique_ptr<QTcpServer> server;
    bool tls = false;
    // Never listens by itself: its sockets come from handOverWebSocket, so one port serves both
    // protocols. That also holds under TLS, where they arrive already decrypted.
    QWebSocketServer webSockets{QStringLiteral("StandInAiService"), QWebSocketServer::NonSecureMode};
    QHash<QByteArray, StandInHandler> routes;
    // Replies for one time each, used up in order ahead of the route of the same key.
    QHash<QByteArray, QList<StandInReply>> queued;
    QHash<QString, std::function<void(QWebSocket *)>> webSocketRoutes;
    EnhancementBehaviour enhancement;
    ScratchpadBehaviour scratchpad;
    NotesBehaviour notes;
    AskBehaviour ask;
    QList<StandInRequest> requests;
    int connections = 0;
    // Counts handshakes that failed; with TLS off it stays at 0.
    int refusedHandshakes = 0;
};

StandInAiService::StandInAiService(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    // Runs once the upgrade has been answered. One signal may stand for several sockets, so the
    // queue is emptied.
    connect(&d->webSockets, &QWebSocketServer::newConnection, this, [this] {
        while (QWebSocket *socket = d->webSockets.nextPendingConnection()) {
            const auto handler = d->webSocketRoutes.value(socket->requestUrl().path());
            // A path without a handler is closed with a policy code. handOverWebSocket turns
            // unknown paths away earlier, with a plain 404.
            if (!handler) {
                socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
                socket->deleteLater();
                continue;
            }
            // Makes the service the owner, so sockets that a handler leaves open are deleted with
            // it.
            socket->setParent(this);
            handler(socket);
        }
    });
    // The routes set up here are ordinary entries, so a test can replace any of them with setRoute
    // or setReply.
    setRoute("HEAD", QStringLiteral("/health"), [](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
        r->send(StandInReply::raw(200, {}));
    });
    setRoute("POST", QStringLiteral("/"), [this](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        handleEnhancement(request, std::move(r));
    });
    setRoute("POST", QStringLiteral("/scratchpad/v1/suggestions"), [this](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        handleScratchpadSuggestions(request, std::move(r));
    });
    setRoute("POST", QStringLiteral("/scratchpad/v1/transform"), [this](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        handleScratchpadTransform(request, std::move(r));
    });
    setRoute("POST", QStringLiteral("/meetings/v1/notes"), [this](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        handleNotes(request, std::move(r));
    });
    setRoute("POST", QStringLiteral("/meetings/v1/ask"), [this](const StandInRequest &request, std::shared_ptr<StandInResponder> r) {
        handleAsk(request, std::move(r));
    });
    // A starting set, so a test that does not care about the suggestions still gets a plausible
    // list.
    d->scratchpad.suggestions = {
        QJsonObject{{QStringLiteral("id"), QStringLiteral("s1")}, {QStringLiteral("label"), QStringLiteral("Tighten")}, {QStringLiteral("instruction"), QStringLiteral("Make it tighter.")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("s2")}, {QStringLiteral("label"), QStringLiteral("Bullets")}, {QStringLiteral("instruction"), QStringLiteral("Use bullets.")}},
        QJsonObject{{QStringLiteral("id"), QStringLiteral("s3")}, {QStringLiteral("label"), QStringLiteral("Friendlier")}, {QStringLiteral("instruction"), QStringLiteral("Sound friendlier.")}},
    };
}

// Defined here because Private is complete only in this file, and unique_ptr needs the full type
// to delete it.
StandInAiService::~StandInAiService() = default;

// Chooses between plain TCP and TLS and starts to listen; the result is false if that fails. Port
// and base URL mean something only after it.
bool StandInAiService::start(std::optional<QSslConfiguration> tls)
{
    if (tls) {
        auto ssl = std::make_unique<QSslServer>();
        ssl->setSslConfiguration(*tls);
        // Lets a test see that a client turned the certificate down: such a connection never
        // becomes a request.
        connect(ssl.get(), &QSslServer::errorOccurred, this, [this](QSslSocket *, QAbstractSocket::SocketError) { ++d->refusedHandshakes; });
        d->server = std::move(ssl);
        d->tls = true;
    } else {
        d->server = std::make_unique<QTcpServer>();
    }
    // With TLS a socket joins this queue once its handshake is done, so a Connection always reads
    // decrypted bytes.
    connect(d->server.get(), &QTcpServer::pendingConnectionAvailable, this, [this] {
        while (QTcpSocket *socket = d->server->nextPendingConnection()) {
            ++d->connections;
            new Connection(this, socket);
        }
    });
    // Port 0 lets the system pick a free port, so tests can run side by side; port tells which one
    // it was.
    return d->server->listen(QHostAddress::LocalHost, 0);
}

quint16 StandInAiService::port() const
{
    return d->server ? d->server->serverPort() : 0;
}

QUrl StandInAiService::baseUrl() const
{
    // The closing slash makes this a directory, which the resolving in url relies on for relative
    // paths.
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(d->tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port()));
}

int StandInAiService::refusedHandshakes() const
{
    return d->refusedHandshakes;
}

QUrl StandInAiService::url(const QString &path) const
{
    return baseUrl().resolved(QUrl(path));
}

// A second handler for the same method and path takes the place of the first.
void StandInAiService::setRoute(const QByteArray &method, const QString &path, StandInHandler handler)
{
    d->routes.insert(routeKey(method, path), std::move(handler));
}

// Queued replies come before the route. Two queued 503 replies, for instance, make the first two
// requests fail and let the third reach the handler.
void StandInAiService::enqueue(const QByteArray &method, const QString &path, const StandInReply &reply)
{
    d->queued[routeKey(method, path)].append(reply);
}

// Gives the same reply to each request from now on, in contrast to enqueue, whose replies are used
// up.
void StandInAiService::setReply(const QByteArray &method, const QString &path, const StandInReply &reply)
{
    setRoute(method, path, [reply](const StandInRequest &, std::shared_ptr<StandInResponder> r) { r->send(reply); });
}

EnhancementBehaviour &StandInAiService::enhancement()
{
    return d->enhancement;
}

NotesBehaviour &StandInAiService::notes()
{
    return d->notes;
}

ScratchpadBehaviour &StandInAiService::scratchpad()
{
    return d->scratchpad;
}

AskBehaviour &StandInAiService::ask()
{
    return d->ask;
}

// Checks an ask request against its contract and names the first part that breaks it; an empty
// string means it holds. Later checks rest on earlier ones, such as the speakers collected before
// the utterances that refer to them.
QString StandInAiService::askViolation(const QJsonObject &body)
{
    // Lowercase hexadecimal only, so an identifier in capitals is refused.
    static const QRegularExpression operation(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));
    // Allows S0 to S31; S32 and S07 do not match.
    static const QRegularExpression label(QStringLiteral("^S([0-9]|[12][0-9]|3[01])$"));
    static const QRegularExpression day(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (body.value(QStringLiteral("requestVersion")).toString() != QLatin1String("a1"))
        return QStringLiteral("requestVersion");
    if (!operation.match(body.value(QStringLiteral("operationID")).toString()).hasMatch())
        return QStringLiteral("operationID");
    const QString scope = body.value(QStringLiteral("scope")).toString();
    if (scope != QLatin1String("meeting") && scope != QLatin1String("library"))
        return QStringLiteral("scope");
    if (!day.match(body.value(QStringLiteral("today")).toString()).hasMatch())
        return QStringLiteral("today");
    // An empty question passes: only the type and the length are checked, counted in UTF-16 units
    // as QString does.
    if (!body.value(QStringLiteral("question")).isString() || body.value(QStringLiteral("question")).toString().size() > 1000)
        return QStringLiteral("question");
    if (!body.value(QStringLiteral("safetyIdentifier")).isString() || !body.value(QStringLiteral("languageHints")).isArray()
        || !body.value(QStringLiteral("history")).isArray() || body.value(QStringLiteral("history")).toArray().size() > 4)
        return QStringLiteral("history or hints");
    QSet<QString> declared;
    for (const QJsonValue &speaker : body.value(QStringLiteral("speakers")).toArray()) {
        const QString id = speaker.toObject().value(QStringLiteral("id")).toString();
        // Refuses a label declared twice too, since an utterance could then not say which speaker
        // it means.
        if (!label.match(id).hasMatch() || declared.contains(id))
            return QStringLiteral("speakers");
        declared.insert(id);
    }
    const QJsonArray sources = body.value(QStringLiteral("sources")).toArray();
    // A library question may bring 1 to 20 sources, a meeting question exactly one.
    if (sources.isEmpty() || sources.size() > 20 || (scope == QLatin1String("meeting") && sources.size() > 1))
        return QStringLiteral("sources");
    // Runs on across the sources: if m1 ends with u3, the first utterance of m2 must be u4.
    int line = 0;
    qint64 characters = 0;
    for (int m = 0; m < sources.size(); ++m) {
        const QJsonObject meeting = sources.at(m).toObject();
        // References count from 1 while the violation gives the index from 0, so a wrong m1 is
        // reported as sources[0].
        if (meeting.value(QStringLiteral("ref")).toString() != QStringLiteral("m%1").arg(m + 1)
            || !day.match(meeting.value(QStringLiteral("localDate")).toString()).hasMatch()
            || meeting.value(QStringLiteral("title")).toString().size() > 200)
            return QStringLiteral("sources[%1]").arg(m);
        const QJsonArray utterances = meeting.value(QStringLiteral("utterances")).toArray();
        if (utterances.isEmpty())
            return QStringLiteral("sources[%1].utterances").arg(m);
        for (const QJsonValue &value : utterances) {
            const QJsonObject u = value.toObject();
            const QString text = u.value(QStringLiteral("text")).toString();
            // The default of -1 makes a missing or non-numeric start fail the range check below
            // instead of passing as 0.
            const double start = u.value(QStringLiteral("start")).toDouble(-1);
            // The count goes up inside the first comparison, ahead of the other tests, so the
            // violation names the right utterance whichever of them fails.
            if (u.value(QStringLiteral("id")).toString() != QStringLiteral("u%1").arg(++line) || text.isEmpty() || text.size() > 4000
                || start < 0 || start > 86400 || !declared.contains(u.value(QStringLiteral("speaker")).toString()))
                return QStringLiteral("utterance u%1").arg(line);
            characters += text.size();
        }
    }
    // Totals over all sources, looked at last: a wrong utterance is reported before an excess
    // size.
    if (line > 8000 || characters > 400000)
        return QStringLiteral("size");
    return {};
}

// Checks the authorization, then the body, then streams an answer made from the request. The event
// list is built in full beforehand and sent step by step, so that pauses and breaks fall between
// events.
void StandInAiService::handleAsk(const StandInRequest &request, std::shared_ptr<StandInResponder> responder)
{
    AskBehaviour &behaviour = d->ask;
    if (behaviour.requiredAuthorization && request.header("Authorization") != *behaviour.requiredAuthorization) {
        responder->send(StandInReply::errorCode(401, QStringLiteral("token_expired")));
        return;
    }
    const QJsonObject body = request.json();
    // Kept for the test to read. A valid request empties it again; one refused for its token
    // leaves it as it was.
    behaviour.lastViolation = askViolation(body);
    if (!behaviour.lastViolation.isEmpty()) {
        responder->send(StandInReply::errorCode(400, QStringLiteral("invalid_request")));
        return;
    }
    // Two lists in step, one entry per utterance over all sources, so an index means the same line
    // in both.
    QStringList offered;
    QStringList texts;
    for (const QJsonValue &meeting : body.value(QStringLiteral("sources")).toArray()) {
        for (const QJsonValue &u : meeting.toObject().value(QStringLiteral("utterances")).toArray()) {
            offered << u.toObject().value(QStringLiteral("id")).toString();
            texts << u.toObject().value(QStringLiteral("text")).toString();
        }
    }
    // Builds one server-sent event; the blank line at the end is what makes a client act on it.
    // The stated return type keeps a string-builder expression, which would refer to temporaries,
    // from being returned.
    const auto event = [](const QByteArray &name, const QJsonObject &data) -> QByteArray {
        return "event: " + name + "\ndata: " + QJsonDocument(data).toJson(QJsonDocument::Compact) + "\n\n";
    };
    QList<QByteArray> events;
    QJsonArray cited;
    // Cites the first lines of the request and stops at however many there are: with five wanted
    // and two offered, two are cited.
    for (int i = 0; i < behaviour.citedLines && i < offered.size(); ++i)
        cited.append(offered.at(i));
    if (behaviour.text) {
        events << event("delta", {{QStringLiteral("b"), 0}, {QStringLiteral("t"), *behaviour.text}});
        events << event("cite", {{QStringLiteral("b"), 0}, {QStringLiteral("u"), cited}});
    } else {
        events << event("delta", {{QStringLiteral("b"), 0}, {QStringLiteral("t"), QStringLiteral("They said: ")}});
        // Repeats the first utterance, so a test can see that the answer came from what it sent.
        events << event("delta", {{QStringLiteral("b"), 0}, {QStringLiteral("t"), texts.value(0)}});
        events << event("cite", {{QStringLiteral("b"), 0}, {QStringLiteral("u"), cited}});
        events << event("delta", {{QStringLiteral("b"), 1}, {QStringLiteral("t"), QStringLiteral("That is all.")}});
    }
    switch (behaviour.answer) {
    case AskBehaviour::Answer::Stream:
        events << event("result", {{QStringLiteral("metadata"), QJsonObject{{QStringLiteral("incomplete"), behaviour.incomplete}}}});
        break;
    case AskBehaviour::Answer::ErrorEvent:
        events << event("error", behaviour.errorEvent);
        break;
    case AskBehaviour::Answer::DropMidStream:
        // An empty entry is the mark for breaking off: the sender below drops the connection when
        // it reaches it.
        events << QByteArray();
        break;
    }
    responder->writeHead(200, {{"Content-Type", "text/event-stream; charset=utf-8"}, {"Cache-Control", "no-cache"}});
    auto send = std::make_shared<std::function<void(int)>>();
    const auto interval = behaviour.eventInterval;
    *send = [responder, events, interval, send](int i) {
        // The client may have gone during a pause; without this the timers would go on to the end
        // of the list.
        if (!responder->isOpen())
            return;
        // Past the last event the stream is closed in order.
        if (i >= events.size()) {
            responder->finish();
            return;
        }
        if (events.at(i).isEmpty()) {
            responder->drop();
            return;
        }
        responder->write(events.at(i));
        // With no interval the whole list goes out within this call; otherwise a timer brings each
        // next event.
        if (interval.count() == 0)
            (*send)(i + 1);
        else
            QTimer::singleShot(interval, [send, i] { (*send)(i + 1); });
    };
    (*send)(0);
}

// Sets the handler for a path and widens the list of subprotocols. That list belongs to the server
// as a whole, so a subprotocol added for one path is also accepted on the others.
void StandInAiService::setWebSocketRoute(const QString &path, const QStringList &subprotocols,
                                         std::function<void(QWebSocket *)> onConnected)
{
    d->webSocketRoutes.insert(path, std::move(onConnected));
    QStringList all = d->webSockets.supportedSubprotocols();
    for (const QString &protocol : subprotocols) {
        if (!all.contains(protocol))
            all.append(protocol);
    }
    d->webSockets.setSupportedSubprotocols(all);
}

// Returns a copy, so a list taken earlier does not grow as requests arrive.
QList<StandInRequest> StandInAiService::requests() const
{
    return d->requests;
}

// Includes requests that got a 404 or a queued reply, since dispatch records them before it looks
// for an answer. WebSocket upgrades are not among them.
QList<StandInRequest> StandInAiService::requests(const QByteArray &method, const QString &path) const
{
    QList<StandInRequest> matching;
    for (const StandInRequest &request : d->requests) {
        if (request.method == method && request.path == path)
            matching.append(request);
    }
    return matching;
}

// Leaves the connection count and the queued replies alone.
void StandInAiService::clearRequests()
{
    d->requests.clear();
}

// Counts accepted sockets, not requests, so a test can tell whether a client reused its
// connection.
int StandInAiService::connectionCount() const
{
    return d->connections;
}

void StandInAiService::dispatch(const StandInRequest &request, std::shared_ptr<StandInResponder> responder)
{
    d->requests.append(request);
    // Emitted before the lookup, so a directly connected slot can still set the reply for this
    // very request.
    Q_EMIT requestReceived(request);
    const QByteArray key = routeKey(request.method, request.path);
    auto queued = d->queued.find(key);
    if (queued != d->queued.end() && !queued->isEmpty()) {
        // Taken off the list, so the next request gets the following reply, or the route once the
        // list is empty.
        responder->send(queued->takeFirst());
        return;
    }
    // A copy, which stays valid if the handler replaces its own route while it runs.
    const auto handler = d->routes.value(key);
    if (!handler) {
        responder->send(StandInReply::errorCode(404, QStringLiteral("not_found")));
        return;
    }
    handler(request, std::move(responder));
}

QJsonObject StandInAiService::enhancementAnswer(const QString &text) const
{
    QJsonObject metadata{
        {QStringLiteral("model"), QStringLiteral("stand-in-model")},
        {QStringLiteral("reasoningEffort"), QStringLiteral("low")},
        {QStringLiteral("promptPolicyVersion"), QStringLiteral("policy-1")},
        {QStringLiteral("finishReason"), QStringLiteral("stop")},
        {QStringLiteral("responseId"), QStringLiteral("resp_1")},
        {QStringLiteral("requestedServiceTier"), QStringLiteral("default")},
        {QStringLiteral("servedServiceTier"), QStringLiteral("default")},
        {QStringLiteral("cacheStatus"), QStringLiteral("miss")},
        {QStringLiteral("inputTokens"), 120},
        {QStringLiteral("outputTokens"), 30},
        {QStringLiteral("totalTokens"), 150},
        {QStringLiteral("workerTotalMs"), 12.5},
        {QStringLiteral("retryCount"), 0},
    };
    // Lets a test change single fields: an undefined value removes the field, any other, null
    // included, replaces or adds it.
    for (auto it = d->enhancement.metadata.begin(); it != d->enhancement.metadata.end(); ++it) {
        if (it.value().isUndefined())
            metadata.remove(it.key());
        else
            metadata.insert(it.key(), it.value());
    }
    return QJsonObject{{QStringLiteral("text"), text}, {QStringLiteral("metadata"), metadata}};
}

void StandInAiService::handleEnhancement(const StandInRequest &request, std::shared_ptr<StandInResponder> responder)
{
    const EnhancementBehaviour &behaviour = d->enhancement;
    // Copied, since the worker headers are added for this reply alone. Refusals carry the headers
    // as well as answers.
    HeaderList headers = behaviour.extraHeaders;
    if (behaviour.workerHeaders) {
        headers.emplaceBack("X-Quill-Worker-Version", "1.2.3");
        headers.emplaceBack("X-Quill-Worker-Commit", "abc1234");
        headers.emplaceBack("X-Quill-Worker-Deployed-At", "2026-12-01T10:00:00Z");
    }
    StandInReply reply;
    const QJsonObject body = request.json();
    // Authorization comes before the contract, so a request wrong in both gets the token error.
    if (behaviour.requiredAuthorization && request.header("Authorization") != *behaviour.requiredAuthorization) {
        reply = StandInReply::errorCode(behaviour.expiredTokenStatus, behaviour.expiredTokenCode, headers);
    } else if (!behaviour.acceptedContracts.contains(body.value(QStringLiteral("requestVersion")).toString())) {
        reply = StandInReply::errorCode(400, QStringLiteral("unsupported_contract"), headers);
    } else {
        const QString transcript = body.value(QStringLiteral("transcript")).toString();
        reply = StandInReply::json(200, enhancementAnswer(behaviour.rewrite(transcript)), headers);
    }
    // Set after the branches, so refusals are held back as long as answers.
    reply.delay = behaviour.delay;
    responder->send(reply);
}

// Gets a socket whose upgrade request is still unread. Known paths go to the WebSocket server,
// which reads the request itself and reports the socket to the handler set in the constructor.
void StandInAiService::handOverWebSocket(QTcpSocket *socket, const QString &path)
{
    if (!d->webSocketRoutes.contains(path)) {
        // Written straight to the socket because no responder exists here. disconnectFromHost then
        // sends what is buffered before it closes, where abort would lose the answer.
        socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    d->webSockets.handleConnection(socket);
}

} // namespace qh::test

namespace qh::test {

void StandInAiService::handleScratchpadSuggestions(const StandInRequest &, std::shared_ptr<StandInResponder> responder)
{
    QJsonArray list;
    // The const view keeps the loop from detaching the shared list and copying it.
    for (const QJsonObject &suggestion : std::as_const(d->scratchpad.suggestions))
        list.append(suggestion);
    StandInReply reply = StandInReply::json(200, QJsonObject{{QStringLiteral("suggestions"), list}});
    reply.delay = d->scratchpad.delay;
    responder->send(reply);
}

// Plays one scripted outcome. Except for the non-stream case, the head and a progress event go out
// first, so a failure comes as an event or an early end and not as an HTTP status.
void StandInAiService::handleScratchpadTransform(const StandInRequest &request, std::shared_ptr<StandInResponder> responder)
{
    const ScratchpadBehaviour &behaviour = d->scratchpad;
    const QJsonObject body = request.json();
    // Handled before the head is written: a JSON body with status 200 where the client expects an
    // event stream.
    if (behaviour.transform == ScratchpadBehaviour::Transform::NonStream) {
        responder->send(StandInReply::json(200, QJsonObject{{QStringLiteral("markdown"), QStringLiteral("not a stream")}}));
        return;
    }
    responder->writeHead(200, {{"Content-Type", "text/event-stream; charset=utf-8"}, {"Cache-Control", "no-cache"}});
    // A line that starts with a colon is a comment in an event stream; a client has to read past
    // it.
    for (int i = 0; i < behaviour.keepAlives; ++i)
        responder->write(": keep-alive\n\n");
    responder->write("event: progress\ndata: {\"stage\":\"thinking\"}\n\n");
    QJsonObject event;
    QByteArray name = "result";
    switch (behaviour.transform) {
    case ScratchpadBehaviour::Transform::Rewrite: {
        // Without a function set by the test the content comes back in capitals, which is easy to
        // tell from the input.
        const QString markdown = behaviour.rewrite ? behaviour.rewrite(body)
                                                   : body.value(QStringLiteral("content")).toString().toUpper();
        event = QJsonObject{{QStringLiteral("kind"), QStringLiteral("rewrite")}, {QStringLiteral("markdown"), markdown}};
        break;
    }
    case ScratchpadBehaviour::Transform::Answer:
        event = QJsonObject{{QStringLiteral("kind"), QStringLiteral("answer")}, {QStringLiteral("text"), behaviour.answer}};
        break;
    case ScratchpadBehaviour::Transform::ErrorEvent:
        name = "error";
        event = behaviour.errorEvent;
        break;
    // Ends the body in order with no result event. The non-stream case has returned above and is
    // listed to make the switch complete.
    case ScratchpadBehaviour::Transform::EndEarly:
    case ScratchpadBehaviour::Transform::NonStream:
        responder->finish();
        return;
    }
    const QByteArray data = QJsonDocument(event).toJson(QJsonDocument::Compact);
    // Splits the data after five bytes and leaves out the closing blank line: for a rewrite, {"kin
    // arrives first and the rest in a second chunk. Only the end of the body then shows that the
    // event is finished.
    if (behaviour.endWithoutBlankLine) {
        responder->write("event: " + name + "\ndata: " + data.left(5));
        responder->write(data.mid(5));
    } else {
        responder->write("event: " + name + "\ndata: " + data + "\n\n");
    }
    responder->finish();
}

namespace {

// Keys of every object in ascending order, as the client must send them.
bool keysSorted(const QByteArray &body)
{
    // The request is compact JSON: a key is a string followed by ':'. Compare keys per object.
    QList<QList<QByteArray>> stack;
    bool inString = false;
    QByteArray current;
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (inString) {
            // Keeps the escape and the byte after it as they stand, so an escaped quote does not
            // end the string. Keys are therefore compared in escaped form.
            if (c == '\\') {
                current += c;
                if (i + 1 < body.size())
                    current += body[++i];
                continue;
            }
            if (c == '"') {
                inString = false;
                // A string in front of a colon is a key; values and array entries are passed over.
                if (i + 1 < body.size() && body[i + 1] == ':' && !stack.isEmpty()) {
                    // Must grow strictly, so {"b":1,"a":2} fails and so does a key given twice.
                    if (!stack.last().isEmpty() && !(stack.last().last() < current))
                        return false;
                    stack.last().append(current);
                }
                continue;
            }
            current += c;
            continue;
        }
        if (c == '"') {
            inString = true;
            current.clear();
        } else if (c == '{') {
            // Each object gets a list of its own, so the keys of a nested object are not compared
            // with those around it. Brackets need none, since arrays have no keys.
            stack.append(QList<QByteArray>());
        } else if (c == '}') {
            if (!stack.isEmpty())
                stack.removeLast();
        }
    }
    return true;
}

// Gathers all the problems instead of stopping at the first, so a failing test shows the whole
// picture; an empty list means the body is accepted.
QStringList checkNotesBody(const QByteArray &bytes, const QJsonObject &body)
{
    QStringList problems;
    if (!keysSorted(bytes))
        problems << QStringLiteral("keys not sorted");
    // Looked for in the raw bytes, because parsing turns an escaped slash into a plain one.
    if (bytes.contains("\\/"))
        problems << QStringLiteral("escaped slash");
    if (bytes.size() > 2000000)
        problems << QStringLiteral("body over 2,000,000 bytes");
    static const QRegularExpression speaker(QStringLiteral("^S([0-9]|[12][0-9]|3[01])$"));
    QSet<QString> speakers;
    for (const QJsonValue &v : body.value(QStringLiteral("speakers")).toArray()) {
        const QString id = v.toObject().value(QStringLiteral("id")).toString();
        if (!speaker.match(id).hasMatch())
            problems << QStringLiteral("bad speaker label ") + id;
        // A bad label is still remembered, so it is reported once here and not again for each
        // utterance that uses it.
        speakers.insert(id);
    }
    const QJsonArray utterances = body.value(QStringLiteral("utterances")).toArray();
    if (utterances.isEmpty() || utterances.size() > 8000)
        problems << QStringLiteral("utterance count");
    int n = 0;
    double last = 0;
    for (const QJsonValue &v : utterances) {
        const QJsonObject u = v.toObject();
        // Labels must be u1, u2 and so on without gaps; the count rises whether or not the label
        // fits.
        if (u.value(QStringLiteral("id")).toString() != QStringLiteral("u%1").arg(++n))
            problems << QStringLiteral("utterance label ") + u.value(QStringLiteral("id")).toString();
        if (!speakers.contains(u.value(QStringLiteral("speaker")).toString()))
            problems << QStringLiteral("unknown speaker ") + u.value(QStringLiteral("speaker")).toString();
        if (u.value(QStringLiteral("text")).toString().size() > 4000)
            problems << QStringLiteral("utterance text over 4,000");
        const double start = u.value(QStringLiteral("start")).toDouble();
        // Equal starts are allowed. Starting from 0 also catches a negative first start, and a
        // missing start reads as 0, which counts as a decrease after any later one.
        if (start < last)
            problems << QStringLiteral("starts decrease");
        last = start;
    }
    // Used again for the user's notes, whose labels are n1, n2 and so on.
    n = 0;
    for (const QJsonValue &v : body.value(QStringLiteral("userNotes")).toArray())
        if (v.toObject().value(QStringLiteral("id")).toString() != QStringLiteral("n%1").arg(++n))
            problems << QStringLiteral("note label");
    if (body.value(QStringLiteral("vocabulary")).toArray().size() > 64)
        problems << QStringLiteral("vocabulary over 64");
    // Only presence is checked here; handleNotes has already compared the value of requestVersion.
    for (const char *key : {"requestVersion", "operationID", "safetyIdentifier", "notesLanguage", "languageHints", "meeting"})
        if (!body.contains(QLatin1String(key)))
            problems << QStringLiteral("missing ") + QLatin1String(key);
    return problems;
}

} // namespace

// Builds notes whose sources, speakers and quote all come from the request, so a client that
// checks references finds them. The utterances must not be empty, which checkNotesBody makes sure
// of for handleNotes.
QJsonObject StandInAiService::defaultNotes(const QJsonObject &request)
{
    const QJsonArray utterances = request.value(QStringLiteral("utterances")).toArray();
    QStringList speakers;
    for (const QJsonValue &v : request.value(QStringLiteral("speakers")).toArray())
        speakers << v.toObject().value(QStringLiteral("id")).toString();
    // Every utterance id, as the sources of the one bullet.
    QJsonArray all;
    for (const QJsonValue &v : utterances)
        all.append(v.toObject().value(QStringLiteral("id")));
    const QJsonObject first = utterances.first().toObject();
    const QJsonObject lastOne = utterances.last().toObject();
    QStringList placeholders;
    // Speakers appear as marks for the client to fill in: with S0 and S1 the gist reads "{{S0}}
    // and {{S1}} agreed on the release."
    for (const QString &s : speakers)
        placeholders << QStringLiteral("{{%1}}").arg(s);
    QJsonArray additions;
    const QJsonArray notes = request.value(QStringLiteral("userNotes")).toArray();
    // An addition belongs to a line the user wrote, so without notes the list stays empty.
    if (!notes.isEmpty())
        additions.append(QJsonObject{{QStringLiteral("lineID"), notes.first().toObject().value(QStringLiteral("id"))},
                                     {QStringLiteral("addition"), QStringLiteral("Confirmed in the call.")},
                                     {QStringLiteral("sources"), QJsonArray{first.value(QStringLiteral("id"))}}});
    const QString language = request.value(QStringLiteral("notesLanguage")).toString();
    // Answers in the language asked for; "auto" leaves the choice to the service, and this one
    // takes "en".
    return QJsonObject{
        {QStringLiteral("language"), language == QStringLiteral("auto") ? QStringLiteral("en") : language},
        {QStringLiteral("title"), QStringLiteral("Release planning")},
        {QStringLiteral("gist"), QString(placeholders.join(QStringLiteral(" and ")) + QStringLiteral(" agreed on the release."))},
        {QStringLiteral("overview"), QStringLiteral("The team went over the release.")},
        {QStringLiteral("sections"), QJsonArray{QJsonObject{{QStringLiteral("heading"), QStringLiteral("Release")},
                                                            {QStringLiteral("bullets"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Ship on Friday")}, {QStringLiteral("sources"), all}}}},
                                                            {QStringLiteral("firstSource"), first.value(QStringLiteral("id"))},
                                                            {QStringLiteral("lastSource"), lastOne.value(QStringLiteral("id"))}}}},
        {QStringLiteral("decisions"), QJsonArray{QJsonObject{{QStringLiteral("text"), QStringLiteral("Release on Friday")}, {QStringLiteral("sources"), QJsonArray{first.value(QStringLiteral("id"))}}}}},
        {QStringLiteral("actionItems"), QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("a1")},
                                                               {QStringLiteral("text"), QStringLiteral("Send the draft")},
                                                               {QStringLiteral("owner"), first.value(QStringLiteral("speaker"))},
                                                               {QStringLiteral("sources"), QJsonArray{lastOne.value(QStringLiteral("id"))}}}}},
        {QStringLiteral("quotes"), QJsonArray{QJsonObject{{QStringLiteral("speaker"), first.value(QStringLiteral("speaker"))},
                                                          {QStringLiteral("text"), first.value(QStringLiteral("text"))},
                                                          {QStringLiteral("source"), first.value(QStringLiteral("id"))}}}},
        {QStringLiteral("openQuestions"), QJsonArray()},
        {QStringLiteral("userNotes"), additions},
    };
}

// Refusals come first, in the order token, contract, body, scripted refusal, and carry an HTTP
// status. Once the head is written the status is 200, and an error can only be an event or a
// broken stream.
void StandInAiService::handleNotes(const StandInRequest &request, std::shared_ptr<StandInResponder> responder)
{
    NotesBehaviour &behaviour = d->notes;
    if (behaviour.requiredAuthorization && request.header("Authorization") != *behaviour.requiredAuthorization) {
        responder->send(StandInReply::errorCode(401, QStringLiteral("token_expired")));
        return;
    }
    const QJsonObject body = request.json();
    if (!behaviour.acceptedContracts.contains(body.value(QStringLiteral("requestVersion")).toString())) {
        responder->send(StandInReply::errorCode(400, QStringLiteral("unsupported_contract")));
        return;
    }
    // Stored for the test to read, and renewed by each request that gets this far.
    behaviour.bodyProblems = checkNotesBody(request.body, body);
    if (!behaviour.bodyProblems.isEmpty()) {
        responder->send(StandInReply::errorCode(400, QStringLiteral("invalid_request")));
        return;
    }
    if (behaviour.outcome == NotesBehaviour::Outcome::Refuse) {
        HeaderList headers;
        if (!behaviour.retryAfter.isEmpty())
            headers.append({"Retry-After", behaviour.retryAfter});
        responder->send(StandInReply::errorCode(behaviour.refuseStatus, behaviour.refuseCode, headers));
        return;
    }
    responder->writeHead(200, {{"Content-Type", "text/event-stream"},
                               {"X-Quill-Worker-Version", "1.2.3"},
                               {"X-Quill-Worker-Commit", "abc1234"},
                               {"X-Quill-Worker-Deployed-At", "2026-12-01T00:00:00Z"}});
    responder->write(": keep-alive\n\n");
    for (const QString &stage : std::as_const(behaviour.stages))
        responder->write("event: progress\ndata: {\"stage\":\"" + stage.toUtf8() + "\"}\n\n");
    switch (behaviour.outcome) {
    case NotesBehaviour::Outcome::Result: {
        // A function set by the test decides on the notes; without one they are derived from the
        // request.
        const QJsonObject notes = behaviour.notes ? behaviour.notes(body) : defaultNotes(body);
        const QJsonObject envelope{{QStringLiteral("notes"), notes},
                                   {QStringLiteral("metadata"), QJsonObject{{QStringLiteral("model"), QStringLiteral("stand-in")},
                                                                            {QStringLiteral("inputTokens"), 1200}}}};
        responder->write("event: result\ndata: " + QJsonDocument(envelope).toJson(QJsonDocument::Compact) + "\n\n");
        break;
    }
    case NotesBehaviour::Outcome::ErrorEvent:
        responder->write("event: error\ndata: " + QJsonDocument(behaviour.errorEvent).toJson(QJsonDocument::Compact) + "\n\n");
        break;
    // Breaks off after the progress events without the closing chunk, so the client sees a lost
    // connection and not an empty result. Returning here skips finish.
    case NotesBehaviour::Outcome::DropStream:
        responder->drop();
        return;
    case NotesBehaviour::Outcome::OversizeEvent:
        // One event with 4,194,320 bytes of data, 16 more than 4 MiB, and not JSON either.
        responder->write("event: result\ndata: " + QByteArray(4 * 1024 * 1024 + 16, 'x') + "\n\n");
        break;
    // Already answered above; listed so that the switch covers this outcome too.
    case NotesBehaviour::Outcome::Refuse:
        break;
    }
    responder->finish();
}

} // namespace qh::test
