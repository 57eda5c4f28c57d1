#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace qh {

// How a request to the AI service's newer endpoints failed: a short code ("network",
// "rate_limited", "http_404"), whether trying again may help, how long to wait first and the
// HTTP status. The pages that show a failure turn the code into words.
struct AiServiceFailure {
    QString code;
    bool retryable = false;
    std::optional<double> retryAfter; // seconds
    std::optional<int> httpStatus;
    // For the log only: what failed beneath the code, where the code stands for more than one
    // cause ("unavailable" for a service that could not start: "unauthorized", the user's
    // server refused the key). Never sent, never read from an answer.
    QString cause;

    bool operator==(const AiServiceFailure &) const = default;

    static AiServiceFailure cancelled() { return {QStringLiteral("cancelled"), false, {}, {}}; }
    static AiServiceFailure network() { return {QStringLiteral("network"), true, {}, {}}; }
    static AiServiceFailure invalidResponse() { return {QStringLiteral("invalid_response"), true, {}, {}}; }

    // A refused request: the "code" of a {"error":{"code":…}} body, else "http_<status>";
    // retryable for 408, 429, 500, 502, 503 and 504; "Retry-After" read as decimal seconds.
    static AiServiceFailure fromResponse(int status, const QByteArray &body, const QByteArray &retryAfterHeader);
    static bool isRetryableStatus(int status);
    // A reply to read as an event stream: status 200 and a "text/event-stream" content type
    // (parameters such as a character set do not matter; the type's case does).
    static bool isEventStream(int status, const QString &contentType);
    // How strictly an "error" event of a stream is read: Strict fails a "retryable" that is not
    // a boolean and a "retryAfterMs" that is not a number (null counts as absent); Lenient reads
    // them as absent. A missing or non-string "code" is always "invalid_response".
    enum class StreamErrorTypes { Strict, Lenient };
    // The data of an "error" event: {"code":…,"retryable":…,"retryAfterMs":…}; "retryable"
    // defaults to true; the failure has HTTP status 200, the stream's.
    static AiServiceFailure fromStreamError(const QByteArray &data, StreamErrorTypes types);
    // The data of the "error" event that fromStreamError() reads back as this failure.
    QByteArray streamErrorData() const;

    // A QNetworkReply error code of a failure with no HTTP answer behind it.
    static bool isTransportError(int networkError) { return networkError != 0 && networkError < 200; }
};

} // namespace qh
