#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qh {

// Where the "Authorization" value of requests to the AI service comes from. The value is a
// secret: it is never written to settings, backups or logs. Main thread.
class AccessTokenProvider {
public:
    virtual ~AccessTokenProvider() = default;

    // The complete header value for the account's current token ("Bearer …"), or none.
    virtual QCoro::Task<std::optional<QString>> currentAuthorization() = 0;
    // A header value for a token other than the one just refused, or none when there is none.
    virtual QCoro::Task<std::optional<QString>> refreshedAuthorization() = 0;
    // The service asked for a fresh token ("worker_hint"); returns at once, works in the background.
    virtual void requestRefresh(const QString &reason) = 0;
};

} // namespace qh
