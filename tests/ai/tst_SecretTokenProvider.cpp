#include "AwaitTask.h"

#include "ai/SecretTokenProvider.h"

#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// A store in memory; `reads` counts the trips to the secret store.
class MemoryTokenStore final : public TokenStore {
public:
    std::shared_ptr<std::optional<QString>> token = std::make_shared<std::optional<QString>>();
    std::shared_ptr<int> reads = std::make_shared<int>(0);

    QCoro::Task<std::optional<QString>> read() override
    {
        ++*reads;
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return std::optional<QString>(*token);
    }
    QCoro::Task<bool> write(QString value) override
    {
        *token = value;
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        token->reset();
        co_return true;
    }
};

} // namespace

class tst_SecretTokenProvider : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void currentTokenIsReadOnceAndCached()
    {
        auto store = std::make_unique<MemoryTokenStore>();
        auto token = store->token;
        auto reads = store->reads;
        SecretTokenProvider provider(std::move(store));
        QCOMPARE(awaitTask(provider.currentAuthorization()), std::nullopt);
        *token = QStringLiteral("t1");
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer t1"));
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer t1"));
        QCOMPARE(*reads, 2);
    }

    void refreshedGivesOnlyAnotherToken()
    {
        auto store = std::make_unique<MemoryTokenStore>();
        auto token = store->token;
        *token = QStringLiteral("stale");
        SecretTokenProvider provider(std::move(store));
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer stale"));
        // The store still holds the refused token: nothing to retry with.
        QCOMPARE(awaitTask(provider.refreshedAuthorization()), std::nullopt);
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer stale"));
        *token = QStringLiteral("fresh");
        QCOMPARE(awaitTask(provider.refreshedAuthorization()), QStringLiteral("Bearer fresh"));
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer fresh"));
    }

    void requestRefreshForgetsTheCacheAndAsks()
    {
        auto store = std::make_unique<MemoryTokenStore>();
        auto token = store->token;
        *token = QStringLiteral("a");
        SecretTokenProvider provider(std::move(store));
        QSignalSpy asked(&provider, &SecretTokenProvider::refreshRequested);
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer a"));
        *token = QStringLiteral("b");
        provider.requestRefresh(QStringLiteral("worker_hint"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().first().toString(), QStringLiteral("worker_hint"));
        QCOMPARE(awaitTask(provider.currentAuthorization()), QStringLiteral("Bearer b"));
    }
};

QTEST_GUILESS_MAIN(tst_SecretTokenProvider)
#include "tst_SecretTokenProvider.moc"
