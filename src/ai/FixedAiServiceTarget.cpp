#include "ai/FixedAiServiceTarget.h"

#include "ai/AccessTokenProvider.h"

namespace qh {

FixedAiServiceTarget::FixedAiServiceTarget(QUrl baseUrl, AccessTokenProvider *tokens)
    : m_baseUrl(std::move(baseUrl)), m_tokens(tokens)
{
}

QCoro::Task<Result<AiServiceTarget::Resolved>> FixedAiServiceTarget::resolve()
{
    Resolved resolved{m_baseUrl, std::nullopt, nullptr};
    if (AccessTokenProvider *tokens = m_tokens) {
        auto reading = tokens->currentAuthorization();
        resolved.authorization = co_await std::move(reading);
    }
    co_return resolved;
}

QCoro::Task<std::optional<QString>> FixedAiServiceTarget::refreshedAuthorization()
{
    if (!m_tokens)
        co_return std::nullopt;
    auto refreshing = m_tokens->refreshedAuthorization();
    co_return co_await std::move(refreshing);
}

} // namespace qh
