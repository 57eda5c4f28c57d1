#pragma once

#include "ai/AccessTokenProvider.h"

#include <QStringList>

#include <functional>

namespace qh::test {

// Hands out fixed header values and records what it was asked.
class FakeAccessTokenProvider final : public AccessTokenProvider {
public:
    std::optional<QString> current;
    std::optional<QString> refreshed;
    int refreshedCalls = 0;
    QStringList refreshReasons;
    std::function<void()> whileRefreshing; // runs inside each refresh, before it answers

    // Copies: QCoro 0.8 moves from a non-const lvalue given to co_return.
    QCoro::Task<std::optional<QString>> currentAuthorization() override { co_return std::optional<QString>(current); }
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override
    {
        ++refreshedCalls;
        if (whileRefreshing)
            whileRefreshing();
        co_return std::optional<QString>(refreshed);
    }
    void requestRefresh(const QString &reason) override { refreshReasons.append(reason); }
};

} // namespace qh::test
