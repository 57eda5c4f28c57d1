#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

namespace qh::test {

using HeaderList = QList<QPair<QByteArray, QByteArray>>;

// One request as the stand-in service received it.
struct StandInRequest {
    QByteArray method;
    QString path;
    QByteArray query;
    HeaderList headers;
    QByteArray body;

    // The first header of that name (any case), or an empty array.
    QByteArray header(QByteArrayView name) const;
    bool hasHeader(QByteArrayView name) const;
    QJsonObject json() const;
};

// How one answer goes out. A reply with a fault may send nothing at all.
struct StandInReply {
    enum class Fault {
        None,
        DropConnection,   // close the connection without answering
        DropAfterHeaders, // send the status line and headers, then close mid-body
        NeverAnswer,      // keep the connection open and say nothing
    };

    int status = 200;
    HeaderList headers;
    QByteArray body;
    std::chrono::milliseconds delay{0}; // real time to wait before answering
    Fault fault = Fault::None;

    static StandInReply json(int status, const QJsonObject &object, HeaderList headers = {});
    static StandInReply raw(int status, const QByteArray &body, HeaderList headers = {});
    // {"error":{"code":…}} with that status.
    static StandInReply errorCode(int status, const QString &code, HeaderList headers = {});
    static StandInReply dropConnection();
    static StandInReply neverAnswer();
};

// Writes one answer, all at once or in pieces (event streams). Safe to keep and use later:
// after the connection is gone every call does nothing.
class StandInResponder : public std::enable_shared_from_this<StandInResponder> {
public:
    explicit StandInResponder(QTcpSocket *socket, bool headRequest);

    bool isOpen() const;
    void send(const StandInReply &reply);
    // Starts a chunked answer; write() sends one chunk, finish() the last.
    void writeHead(int status, const HeaderList &headers);
    void write(const QByteArray &chunk);
    void finish();
    void drop();

    // Called when the answer is complete; the connection then reads the next request.
    std::function<void()> onFinished;

private:
    QPointer<QTcpSocket> m_socket;
    bool m_head = false;
    bool m_started = false;
    bool m_done = false;
};

using StandInHandler = std::function<void(const StandInRequest &, std::shared_ptr<StandInResponder>)>;

// The enhancement endpoint's built-in behaviour (POST on the base path).
struct EnhancementBehaviour {
    QStringList acceptedContracts{QStringLiteral("v4"), QStringLiteral("v5"), QStringLiteral("v6")};
    // When set, any other "Authorization" value is answered 401 "token_expired".
    std::optional<QByteArray> requiredAuthorization;
    QString expiredTokenCode = QStringLiteral("token_expired");
    int expiredTokenStatus = 401;
    // The answer's text from the request's transcript.
    std::function<QString(const QString &transcript)> rewrite = [](const QString &t) { return t; };
    QJsonObject metadata;  // merged over the default metadata
    HeaderList extraHeaders; // added to every enhancement answer
    bool workerHeaders = true;
    std::chrono::milliseconds delay{0};
};

// The scratchpad endpoints' built-in behaviour: "POST /scratchpad/v1/suggestions" answers the
// suggestions as JSON; "POST /scratchpad/v1/transform" streams events: keep-alive comments and a
// progress event, then the outcome, or an error event, or a plain JSON 200, or an early end.
struct ScratchpadBehaviour {
    QList<QJsonObject> suggestions; // {"id","label","instruction"}; three by default
    enum class Transform { Rewrite, Answer, ErrorEvent, NonStream, EndEarly };
    Transform transform = Transform::Rewrite;
    int keepAlives = 2;
    // The rewrite's Markdown from the request body; by default the content, upper-cased.
    std::function<QString(const QJsonObject &request)> rewrite;
    QString answer = QStringLiteral("Here is an answer.");
    QJsonObject errorEvent{{QStringLiteral("code"), QStringLiteral("provider_refused")}, {QStringLiteral("retryable"), false}};
    // The result event is written in two pieces, the last line without its line feed.
    bool endWithoutBlankLine = false;
    std::chrono::milliseconds delay{0};
};

// The notes endpoint's built-in behaviour ("POST /meetings/v1/notes"). The body is checked the
// way the service would (sorted keys, "/" not escaped, labels, limits); a body that fails is
// answered 400 "invalid_request" and the problems are kept in `bodyProblems`. A good body gets
// an event stream of "progress" stages and then the outcome: notes citing the request's own
// labels, an error event, the stream dropped before any outcome, or an event over 4 MiB.
struct NotesBehaviour {
    QStringList acceptedContracts{QStringLiteral("m1"), QStringLiteral("m2")}; // else 400 "unsupported_contract"
    // When set, any other "Authorization" value is answered 401 "token_expired".
    std::optional<QByteArray> requiredAuthorization;
    QStringList stages{QStringLiteral("waiting"), QStringLiteral("thinking"), QStringLiteral("writing"), QStringLiteral("checking")};
    enum class Outcome { Result, ErrorEvent, Refuse, DropStream, OversizeEvent };
    Outcome outcome = Outcome::Result;
    QJsonObject errorEvent{{QStringLiteral("code"), QStringLiteral("provider_overloaded")}};
    // Outcome::Refuse: a plain error answer with this status, code and "Retry-After".
    int refuseStatus = 503;
    QString refuseCode = QStringLiteral("service_unavailable");
    QByteArray retryAfter;
    // The "notes" of the result from the request body; by default built from its labels.
    std::function<QJsonObject(const QJsonObject &request)> notes;
    QStringList bodyProblems; // of the last request
};

// The meeting questions endpoint's built-in behaviour ("POST /meetings/v1/ask"): the body is checked
// against the request contract (version "a1", "u"/"m"/"S" labels in order, the size limits) and
// refused with 400 "invalid_request" when it breaks it; otherwise the answer streams "delta" and
// "cite" events drawn from the offered lines and a "result", or an error event, or stops early.
struct AskBehaviour {
    enum class Answer { Stream, ErrorEvent, DropMidStream };
    Answer answer = Answer::Stream;
    // When set, any other "Authorization" value is answered 401 "token_expired".
    std::optional<QByteArray> requiredAuthorization;
    bool incomplete = false;
    int citedLines = 2; // the first offered lines, cited by the first block
    // The whole answer: one block of this text (and its citations), in place of the two blocks
    // quoting the first line.
    std::optional<QString> text;
    QJsonObject errorEvent{{QStringLiteral("code"), QStringLiteral("provider_refused")}, {QStringLiteral("retryable"), false}};
    // Real time between events, so that a client can stop mid-answer.
    std::chrono::milliseconds eventInterval{0};
    // Why the last body was refused, for the tests' messages.
    QString lastViolation;
};

// A stand-in for the AI service on 127.0.0.1 with a random port, for tests. It speaks HTTP/1.1
// (keep-alive, Content-Length bodies, chunked answers) and hands WebSocket upgrades on registered
// paths to a QWebSocketServer. Each route has a handler; one-shot scripted replies queued for a
// route are served first. Built-in routes: "HEAD /health" and the enhancement "POST /".
// Main thread.
class StandInAiService : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StandInAiService)
public:
    explicit StandInAiService(QObject *parent = nullptr);
    ~StandInAiService() override;

    // Listens on 127.0.0.1; with `tls`, https with that configuration's certificate and key.
    bool start(std::optional<QSslConfiguration> tls = std::nullopt);
    quint16 port() const;
    // "http://127.0.0.1:<port>/" ("https://…" with TLS): the proxy URL as the client is configured with it.
    QUrl baseUrl() const;
    // TLS handshakes that ended without a connection (a client that did not trust the certificate).
    int refusedHandshakes() const;
    QUrl url(const QString &path) const;

    void setRoute(const QByteArray &method, const QString &path, StandInHandler handler);
    // Serves `reply` to the next request on that route instead of its handler.
    void enqueue(const QByteArray &method, const QString &path, const StandInReply &reply);
    // Every request on that route gets `reply` (faults included) until the route is set again.
    void setReply(const QByteArray &method, const QString &path, const StandInReply &reply);

    EnhancementBehaviour &enhancement();
    ScratchpadBehaviour &scratchpad();
    NotesBehaviour &notes();
    // The notes the notes route writes for a request body: every label it cites is the body's.
    static QJsonObject defaultNotes(const QJsonObject &request);
    AskBehaviour &ask();
    // Why a questions body breaks the request contract; empty when it keeps it.
    static QString askViolation(const QJsonObject &body);
    // The JSON answer the enhancement route would give for this transcript.
    QJsonObject enhancementAnswer(const QString &text) const;

    // WebSocket upgrades on `path`; `subprotocols` are offered to clients that ask for one.
    void setWebSocketRoute(const QString &path, const QStringList &subprotocols,
                           std::function<void(QWebSocket *)> onConnected);

    QList<StandInRequest> requests() const;
    QList<StandInRequest> requests(const QByteArray &method, const QString &path) const;
    void clearRequests();
    int connectionCount() const;

Q_SIGNALS:
    void requestReceived(const qh::test::StandInRequest &request);

private:
    class Connection;
    void dispatch(const StandInRequest &request, std::shared_ptr<StandInResponder> responder);
    void handleEnhancement(const StandInRequest &request, std::shared_ptr<StandInResponder> responder);
    void handleScratchpadSuggestions(const StandInRequest &request, std::shared_ptr<StandInResponder> responder);
    void handleScratchpadTransform(const StandInRequest &request, std::shared_ptr<StandInResponder> responder);
    void handleNotes(const StandInRequest &request, std::shared_ptr<StandInResponder> responder);
    void handleAsk(const StandInRequest &request, std::shared_ptr<StandInResponder> responder);
    void handOverWebSocket(QTcpSocket *socket, const QString &path);

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace qh::test
