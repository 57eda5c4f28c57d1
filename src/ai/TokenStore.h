#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace qh {

// Where the account's access token is kept. Implementations never log or persist the token
// anywhere else. Main thread; the work may run elsewhere.
class TokenStore {
public:
    virtual ~TokenStore() = default;

    // The stored token, or none (also when the store cannot be reached).
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<bool> write(QString token) = 0;
    virtual QCoro::Task<bool> clear() = 0;
    // Whether the store can be reached at all (a settings control is offered only then).
    virtual bool isAvailable() const { return true; }
};

} // namespace qh
