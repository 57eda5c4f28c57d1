#include "ai/AiServerSettings.h"
#include "core/AppDefaults.h"

#include <QTemporaryDir>
#include <QTest>

using namespace qh;

class tst_AiServerSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // What the address field makes of what was typed: none for what is no http(s) address; a
    // key typed into the address never reaches the settings.
    void addressesAsTyped_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("no scheme is https") << QStringLiteral(" ai.example.org/v1/ ") << QStringLiteral("https://ai.example.org/v1");
        QTest::newRow("http kept") << QStringLiteral("http://127.0.0.1:11434/v1") << QStringLiteral("http://127.0.0.1:11434/v1");
        QTest::newRow("user info dropped") << QStringLiteral("https://me:sk-123@ai.example.org/v1")
                                           << QStringLiteral("https://ai.example.org/v1");
        QTest::newRow("other scheme") << QStringLiteral("ftp://ai.example.org") << QString();
        QTest::newRow("no host") << QStringLiteral("https://") << QString();
        QTest::newRow("empty") << QStringLiteral("  ") << QString();
    }
    void addressesAsTyped()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QCOMPARE(AiServerSettings::parseAddress(typed).toString(), kept);
    }

    // Plain http needs the user's word for that host only; https and loopback need none.
    // What is no address is not kept (it may be a key pasted into the wrong field).
    void whatIsNoAddressIsNotKept()
    {
        AppDefaults defaults(m_dir.filePath(QStringLiteral("kept.conf")), QStringLiteral("org.quillhaven.Tests"));
        AiServerSettings settings(defaults);
        settings.setBaseUrl(QStringLiteral("https://ai.example.org/v1"));
        settings.setBaseUrl(QStringLiteral("Bearer sk live 0123456789"));
        QVERIFY(settings.baseUrl().isEmpty());
        QVERIFY(!settings.isConfigured());
    }

    void plainHttpIsConfirmedForOneHost_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("asks");
        QTest::newRow("https") << QStringLiteral("https://ai.example.org/v1") << false;
        QTest::newRow("loopback") << QStringLiteral("http://127.0.0.1:8080/v1") << false;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:11434/v1") << false;
        QTest::newRow("ipv6 loopback") << QStringLiteral("http://[::1]:8080/v1") << false;
        QTest::newRow("another computer") << QStringLiteral("http://gpu.lan:8000/v1") << true;
    }
    void plainHttpIsConfirmedForOneHost()
    {
        QFETCH(QString, address);
        QFETCH(bool, asks);
        AppDefaults defaults(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag()) + QStringLiteral(".conf")),
                             QStringLiteral("org.quillhaven.Tests"));
        AiServerSettings settings(defaults);
        settings.setBaseUrl(address);
        settings.setModel(QStringLiteral("m"));
        QCOMPARE(settings.needsConfirmation(), asks);
        QCOMPARE(settings.server().has_value(), !asks);
        if (!asks)
            return;
        settings.confirmInsecureHttp();
        QVERIFY(settings.server() && settings.server()->insecureHttpConfirmed);
        settings.setBaseUrl(QStringLiteral("http://other.lan:8000/v1"));
        QVERIFY(settings.needsConfirmation());
        QVERIFY(!settings.server());
    }
};

QTEST_GUILESS_MAIN(tst_AiServerSettings)
#include "tst_AiServerSettings.moc"
