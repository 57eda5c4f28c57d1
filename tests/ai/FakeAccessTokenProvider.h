#pragma once

#include "ai/AccessTokenProvider.h"

#include <QStringList>

namespace qh::test {

// Hands out fixed header values and records what it was asked.
class FakeAccessTokenProvider final : public AccessTokenProvider {
public:
    std::optional<QString> current;
    std::optional<QString> refreshed;
    int refreshedCalls = 0;
    QStringList refreshReasons;

    // Copies: QCoro 0.8 moves from a non-const lvalue given to co_return.
    QCoro::Task<std::optional<QString>> currentAuthorization() override { co_return std::optional<QString>(current); }
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override
    {
        ++refreshedCalls;
        co_return std::optional<QString>(refreshed);
    }
    void requestRefresh(const QString &reason) override { refreshReasons.append(reason); }
};

} // namespace qh::test
