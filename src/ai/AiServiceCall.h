#pragma once

#include "ai/contracts/AiServiceFailure.h"
#include "ai/contracts/EnhancementWireFormat.h"
#include "ai/contracts/EventStreamParser.h"
#include "core/Cancellation.h"
#include "core/Clock.h"
#include "core/Result.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QNetworkAccessManager;

namespace qh {

class AiServiceTarget;

// What one HTTP exchange with the AI service gave back.
struct AiServiceExchange {
    enum class Ended {
        Answered,      // an HTTP answer came (of any status)
        Cancelled,     // the caller's token
        Deadline,      // the whole exchange ran out of time
        Failed,        // the connection failed, or Qt's own idle time-out ended it
        StreamInvalid, // an event grew past its limit
    };
    Ended ended = Ended::Failed;
    std::optional<int> httpStatus;
    HttpHeaderList headers;
    QByteArray body;          // an answer that is not an event stream, up to the request's limit
    bool eventStream = false; // status 200 and "text/event-stream": the events went to the handler
    bool stopped = false;     // the handler ended the answer; the rest was not read
    int networkError = 0;     // QNetworkReply::NetworkError
    QString errorString;      // technical, for the log
    bool http2 = false;
};

// The one way the application talks to the AI service: the post or health check, the
// authorization, the token refresh, the deadline, the cancel and the event stream, written once
// for every client (enhancement, meeting notes, meeting questions, scratchpad). A client keeps
// only its body and its events. Main thread; the session, clock and target must outlive it.
class AiServiceCall {
public:
    // Handed every event of a streamed answer; true ends the answer there.
    using EventHandler = std::function<bool(const EventStreamParser::Event &)>;

    struct Request {
        QUrl url;
        QByteArray verb = QByteArrayLiteral("POST"); // or "HEAD"
        QByteArray body;
        std::optional<QString> authorization; // the complete header value
        int transferTimeoutMs = 45'000;       // without data
        Duration deadline = std::chrono::seconds(300); // in all
        // The deadline counts from the last event of a stream, not from the start: a long job
        // whose service reports its steps stays alive as long as it makes progress.
        bool deadlineFromLastEvent = false;
        bool acceptEventStream = false;
        qsizetype bodyLimit = -1; // bytes of a non-stream answer read, the rest left unread; -1: all
        qsizetype eventLimit = EventStreamParser::defaultLimit;
    };

    // One exchange as it is, no policy: the caller reads the status. Never sent unprotected off
    // this machine: callers check the URL first.
    static QCoro::Task<AiServiceExchange> exchange(QNetworkAccessManager &session, Clock &clock, Request request, EventHandler onEvent,
                                                   CancellationToken cancel);

    struct Post {
        QString path; // below the target's address; empty: the address itself

        QByteArray body;
        bool eventStream = false;
        int transferTimeoutMs = 45'000;
        Duration deadline = std::chrono::seconds(300);
        bool deadlineFromLastEvent = false; // see Request
        qsizetype errorBodyLimit = 65'537; // 64 KiB and the byte past it
        qsizetype eventLimit = EventStreamParser::defaultLimit;
        // The failure when the URL would carry the text or the token unprotected off this machine.
        AiServiceFailure unavailable{QStringLiteral("unavailable"), false, {}, {}};
        // Resend once with a fresh token when the service refuses this one ("token_expired",
        // "invalid_token").
        bool refreshOnTokenRefusal = true;
        // When set, only a refusal with this status counts as one of the token.
        std::optional<int> tokenRefusalStatus;
        // Asked before each attempt; false ends the call with `notPermitted`.
        std::function<bool()> permitted;
        AiServiceFailure notPermitted;
        // For a caller that traces each attempt or reads more of a refusal than its failure
        // says: `sending` as an attempt goes out, `exchanged` with its exchange once it ended
        // (before it is read), `unresolved` with why the target gave no address.
        std::function<void()> sending;
        std::function<void(const AiServiceExchange &)> exchanged;
        std::function<void(const Error &)> unresolved;
    };
    // A JSON answer's body (status 200), or the headers of a stream the handler ended.
    struct Answer {
        HttpHeaderList headers;
        QByteArray body;
    };

    // The address and tokens `target` gives for each post (`path` below its address); a target
    // that cannot give one fails the post with `unavailable`, the target's error code as its
    // cause. A user-set address is a
    // FixedAiServiceTarget.
    AiServiceCall(QNetworkAccessManager &session, Clock &clock, AiServiceTarget &target);

    // Posts `post.body`. A streamed answer goes event by event to `onEvent` until it says the
    // answer ended; a stream that ends before that is "network", an oversized event
    // "invalid_response", a refused TLS certificate "untrusted_certificate". A refused request is AiServiceFailure::fromResponse(); a request with
    // no answer is "network", or "cancelled" once `cancel` is. When the target knows why the
    // answer was lost (the service this application runs stopped while answering), that is the
    // failure instead ("ai_service_stopped", "ai_service_stopped_again"), and a request the
    // target refuses for having stopped the service fails as "ai_service_stopped_again".
    QCoro::Task<Result<Answer, AiServiceFailure>> post(Post post, EventHandler onEvent, CancellationToken cancel);

    QNetworkAccessManager &session() const { return *m_session; }
    Clock &clock() const { return *m_clock; }

    // `path` below the base URL's path ("meetings/v1/notes" under "https://host/api/"); an
    // empty path is the base URL itself.
    static QUrl endpoint(const QUrl &base, const QString &path);
    // A request as the target tells it apart (AiServiceTarget::resolveRequest): a digest of the
    // path and of the body without its "operationID", which each try of a request makes anew.
    static QByteArray requestKey(const QString &path, const QByteArray &body);
    // "token_expired" or "invalid_token".
    static bool isTokenRefusal(const QString &code);
    // The service's TLS certificate was refused ("untrusted_certificate"): not tried again until
    // the user trusts it (AiCertificateTrust holds why).
    static AiServiceFailure untrustedCertificate() { return {QStringLiteral("untrusted_certificate"), false, {}, {}}; }

private:
    QNetworkAccessManager *m_session;
    Clock *m_clock;
    AiServiceTarget *m_target;
};

} // namespace qh
