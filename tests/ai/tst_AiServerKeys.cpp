// The keys of the user's AI servers, one for each origin: a key is handed out only for the origin
// it was given for, and the one key kept for every server before is moved under the origin set
// when it was given.
#include "AwaitTask.h"

#include "ai/AiServerKeys.h"
#include "ai/AiServerSettings.h"
#include "core/AppDefaults.h"

#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// One keyring in memory: a secret for each account.
class AccountStore final : public TokenStore {
public:
    AccountStore(std::shared_ptr<QHash<QString, QString>> secrets, QString account)
        : m_secrets(std::move(secrets))
        , m_account(std::move(account))
    {}
    QCoro::Task<std::optional<QString>> read() override
    {
        co_return m_secrets->contains(m_account) ? std::optional<QString>(m_secrets->value(m_account)) : std::nullopt;
    }
    QCoro::Task<bool> write(QString value) override
    {
        m_secrets->insert(m_account, value);
        co_return true;
    }
    QCoro::Task<bool> clear() override
    {
        m_secrets->remove(m_account);
        co_return true;
    }

private:
    std::shared_ptr<QHash<QString, QString>> m_secrets;
    QString m_account;
};

} // namespace

class tst_AiServerKeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<QHash<QString, QString>> m_secrets = std::make_shared<QHash<QString, QString>>();

    AiServerKeys::StoreFactory stores()
    {
        return [secrets = m_secrets](const QString &account, const QString &) {
            return std::make_unique<AccountStore>(secrets, account);
        };
    }

private Q_SLOTS:
    void init() { m_secrets->clear(); }

    // One origin for each scheme, host and port: the port the scheme implies is the same origin.
    void origins_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("origin");
        QTest::newRow("https, its own port")
            << QStringLiteral("https://AI.example.org/v1") << QStringLiteral("https://ai.example.org:443");
        QTest::newRow("https, 443 written")
            << QStringLiteral("https://ai.example.org:443/other") << QStringLiteral("https://ai.example.org:443");
        QTest::newRow("another port") << QStringLiteral("http://127.0.0.1:11434/v1")
                                      << QStringLiteral("http://127.0.0.1:11434");
        QTest::newRow("ipv6") << QStringLiteral("http://[::1]:8080/v1") << QStringLiteral("http://[::1]:8080");
        QTest::newRow("no address") << QString() << QString();
    }
    void origins()
    {
        QFETCH(QString, address);
        QFETCH(QString, origin);
        QCOMPARE(AiServerSettings::originOf(QUrl(address)), origin);
    }

    // A key set for one server: another host, or the same host at another port or scheme, gets none.
    void aKeyIsHandedOutForItsOriginOnly()
    {
        AppDefaults defaults(m_dir.filePath(QStringLiteral("own.conf")), QStringLiteral("org.quillhaven.Tests"));
        AiServerSettings settings(defaults);
        AiServerKeys keys(settings, stores());
        settings.setBaseUrl(QStringLiteral("https://ai.example.org/v1"));
        const QString own = settings.origin();
        QVERIFY(awaitTask(keys.setKey(own, QStringLiteral("sk-own"))));
        QVERIFY(settings.keyGiven());
        QCOMPARE(awaitTask(keys.key(own)), QStringLiteral("sk-own"));
        for (const QString &other :
             {QStringLiteral("https://other.example.org/v1"), QStringLiteral("https://ai.example.org:8443/v1"),
              QStringLiteral("http://ai.example.org/v1")}) {
            settings.setBaseUrl(other);
            QVERIFY2(!settings.keyGiven(), qPrintable(other));
            QCOMPARE(awaitTask(keys.key(settings.origin())), std::nullopt);
        }
        QVERIFY(awaitTask(keys.removeKey(own)));
        QVERIFY(!settings.keyGiven(own));
        QVERIFY(m_secrets->isEmpty());
    }

    // The key kept before for every server: it keeps working for the address set then, moved
    // under that origin (the old entry gone); a server set since gets none of it.
    void theOldKeyStaysWithTheServerItWasGivenFor()
    {
        const QString path = m_dir.filePath(QStringLiteral("old.conf"));
        {
            AppDefaults old(path, QStringLiteral("org.quillhaven.Tests"));
            old.setValue(QStringLiteral("AiServerURL"), QStringLiteral("https://ai.example.org/v1"));
            old.setValue(QStringLiteral("AiServerKeyGiven"), true);
            old.sync();
        }
        m_secrets->insert(QStringLiteral("ai-server"), QStringLiteral("sk-old"));
        AppDefaults defaults(path, QStringLiteral("org.quillhaven.Tests"));
        AiServerSettings settings(defaults);
        AiServerKeys keys(settings, stores());
        const QString then = settings.origin();
        QVERIFY(settings.keyGiven());
        settings.setBaseUrl(QStringLiteral("https://new.example.org/v1"));
        QVERIFY(!settings.keyGiven());
        QCOMPARE(awaitTask(keys.key(settings.origin())), std::nullopt);
        QCOMPARE(awaitTask(keys.key(then)), QStringLiteral("sk-old"));
        QCOMPARE(m_secrets->value(AiServerKeys::accountFor(then)), QStringLiteral("sk-old"));
        QVERIFY(!m_secrets->contains(QStringLiteral("ai-server")));
        QVERIFY(settings.unmovedKeyOrigin().isEmpty());
        QCOMPARE(awaitTask(keys.key(then)), QStringLiteral("sk-old"));
    }
};

QTEST_GUILESS_MAIN(tst_AiServerKeys)
#include "tst_AiServerKeys.moc"
