#pragma once

#include "ai/AccessTokenProvider.h"
#include "ai/TokenStore.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>

namespace qh {

// The AI service's access-token source over a TokenStore (the desktop's secret store in the
// application). The token is kept in memory only while the process runs; it is never written to
// settings, backups or logs. Obtaining a new token (signing in) belongs to the account
// component, which writes it to the store and listens to refreshRequested(). Main thread.
class SecretTokenProvider final : public QObject, public AccessTokenProvider {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SecretTokenProvider)
public:
    explicit SecretTokenProvider(std::unique_ptr<TokenStore> store, QObject *parent = nullptr);
    ~SecretTokenProvider() override;

    // "Bearer <token>" for the stored token, or none when there is none.
    QCoro::Task<std::optional<QString>> currentAuthorization() override;
    // The store read again; a value only when it holds a token other than the one last handed out.
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override;
    // Forgets the cached token and asks the account component for a fresh one.
    void requestRefresh(const QString &reason) override;

    // For the settings, which show only whether a token is stored: the store's reachability,
    // and storing or removing the token (the next request reads the store afresh).
    bool isStoreAvailable() const { return m_store->isAvailable(); }
    QCoro::Task<bool> hasToken();
    // The same for a caller whose provider may go while it waits: false once it has gone.
    static QCoro::Task<bool> hasTokenIn(QPointer<SecretTokenProvider> provider);
    // The stored value itself, read afresh, for a caller that hands it on (the AI service's
    // configuration); none when none is stored or the store cannot be reached.
    QCoro::Task<std::optional<QString>> token();
    QCoro::Task<bool> setToken(QString token);
    QCoro::Task<bool> removeToken();
    // A Secret Service took its name on the session bus (a keyring started after the
    // application): the token is read afresh, and tokenChanged() tells those who showed none.
    void storeAppeared();

Q_SIGNALS:
    void refreshRequested(const QString &reason);
    void tokenChanged();

private:
    std::unique_ptr<TokenStore> m_store;
    std::optional<QString> m_cached;
};

} // namespace qh
