#pragma once

#include "core/Result.h"

#include <QString>

namespace qh {

// A transport failure without an answer.
struct NetworkFailure {
    enum class Kind {
        Cancelled, // the exchange was cancelled (by the caller's deadline or teardown)
        TimedOut,  // no data for the request's time-out, or the whole exchange ran out of time
        Refused,   // the proxy URL would send the request unprotected off this machine
        // The service's TLS certificate was refused (AiCertificateTrust holds why): nothing was
        // sent, and nothing will be until the user trusts it.
        UntrustedCertificate,
        // The AI service this application runs stopped (crashed or was killed) while it answered,
        // or had stopped under the same request twice before (the request was not sent).
        ServiceStopped,
        Other,
    };
    Kind kind = Kind::Other;
    int code = 0;        // QNetworkReply::NetworkError, 0 when not from the network stack
    QString description; // technical, for the log

    bool operator==(const NetworkFailure &) const = default;
};

// Why an enhancement run failed. Each case has a technical description for the log, a user
// message and a short machine code.
class EnhancementError {
public:
    enum class Kind { RequestTooLarge, HttpError, NetworkError, ProxyNotConfigured, InvalidResponse, EmptyResponse };

    static EnhancementError requestTooLarge(qint64 size, qint64 budget);
    static EnhancementError httpError(int status, const QString &body);
    static EnhancementError networkError(NetworkFailure failure);
    static EnhancementError proxyNotConfigured();
    static EnhancementError invalidResponse();
    static EnhancementError emptyResponse();

    Kind kind() const { return m_kind; }
    qint64 bodySize() const { return m_size; }
    qint64 budget() const { return m_budget; }
    int httpStatus() const { return m_status; }
    const QString &errorBody() const { return m_body; }
    const NetworkFailure &network() const { return m_network; }

    // Technical text for the log. The service's error body is kept private and cut short.
    QString errorDescription() const;
    // The text shown to the user (translated; the English text is the key).
    QString userMessage() const;
    // Short machine code for logs and traces ("enhancement_http_error").
    QString code() const;
    Error toError() const;

    bool operator==(const EnhancementError &) const = default;

private:
    explicit EnhancementError(Kind kind) : m_kind(kind) {}

    Kind m_kind;
    qint64 m_size = 0;
    qint64 m_budget = 0;
    int m_status = 0;
    QString m_body;
    NetworkFailure m_network;
};

} // namespace qh
