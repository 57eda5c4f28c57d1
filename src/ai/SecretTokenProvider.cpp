#include "ai/SecretTokenProvider.h"

#include <QPointer>

namespace qh {

namespace {
QString bearer(const QString &token)
{
    return QStringLiteral("Bearer ") + token;
}
} // namespace

SecretTokenProvider::SecretTokenProvider(std::unique_ptr<TokenStore> store, QObject *parent)
    : QObject(parent)
    , m_store(std::move(store))
{
}

SecretTokenProvider::~SecretTokenProvider() = default;

QCoro::Task<std::optional<QString>> SecretTokenProvider::currentAuthorization()
{
    if (m_cached)
        co_return bearer(*m_cached);
    QPointer<SecretTokenProvider> self(this);
    const std::optional<QString> token = co_await m_store->read();
    if (!self || !token)
        co_return std::nullopt;
    m_cached = token;
    co_return bearer(*token);
}

QCoro::Task<std::optional<QString>> SecretTokenProvider::refreshedAuthorization()
{
    const std::optional<QString> refused = std::exchange(m_cached, std::nullopt);
    QPointer<SecretTokenProvider> self(this);
    const std::optional<QString> token = co_await m_store->read();
    if (!self || !token || token == refused)
        co_return std::nullopt;
    m_cached = token;
    co_return bearer(*token);
}

void SecretTokenProvider::requestRefresh(const QString &reason)
{
    m_cached.reset();
    Q_EMIT refreshRequested(reason);
}

QCoro::Task<bool> SecretTokenProvider::hasToken()
{
    const std::optional<QString> token = co_await m_store->read();
    co_return token.has_value() && !token->isEmpty();
}

// The coroutine holds its own copy of the pointer: the caller's closure may go before it ends.
QCoro::Task<bool> SecretTokenProvider::hasTokenIn(QPointer<SecretTokenProvider> provider)
{
    if (!provider)
        co_return false;
    auto reading = provider->hasToken();
    co_return co_await std::move(reading);
}

QCoro::Task<std::optional<QString>> SecretTokenProvider::token()
{
    std::optional<QString> token = co_await m_store->read();
    if (token && token->isEmpty())
        token.reset();
    co_return token;
}

QCoro::Task<bool> SecretTokenProvider::setToken(QString token)
{
    QPointer<SecretTokenProvider> self(this);
    const bool written = co_await m_store->write(std::move(token));
    if (!self)
        co_return written;
    m_cached.reset();
    Q_EMIT tokenChanged();
    co_return written;
}

QCoro::Task<bool> SecretTokenProvider::removeToken()
{
    QPointer<SecretTokenProvider> self(this);
    const bool cleared = co_await m_store->clear();
    if (!self)
        co_return cleared;
    m_cached.reset();
    Q_EMIT tokenChanged();
    co_return cleared;
}

void SecretTokenProvider::storeAppeared()
{
    m_cached.reset();
    Q_EMIT tokenChanged();
}

} // namespace qh

#include "moc_SecretTokenProvider.cpp"
