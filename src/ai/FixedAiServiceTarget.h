#pragma once

#include "ai/AiServiceTarget.h"

#include <QUrl>

namespace qh {

class AccessTokenProvider;

// A service at an address the user or the build set, with the account's tokens (or none):
// the same address at every request, the token read afresh each time. Main thread; the token
// source must outlive it.
class FixedAiServiceTarget final : public AiServiceTarget {
public:
    FixedAiServiceTarget(QUrl baseUrl, AccessTokenProvider *tokens);

    QCoro::Task<Result<Resolved>> resolve() override;
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override;

    QUrl baseUrl() const { return m_baseUrl; }
    AccessTokenProvider *tokens() const { return m_tokens; }
    // From the next request on; none: requests carry no authorization.
    void setTokens(AccessTokenProvider *tokens) { m_tokens = tokens; }

private:
    QUrl m_baseUrl;
    AccessTokenProvider *m_tokens;
};

} // namespace qh
