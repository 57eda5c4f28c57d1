// A team's AI service over https with a certificate of a private authority (made in the test), as
// the service root wires it: the first request is refused with nothing sent, the pages say that
// the certificate is not trusted and show its fingerprint, and Trust… or CA File… in Settings ›
// AI Enhancement lets the next request of the same run through.
#include "ai/AiAvailability.h"
#include "ai/AiCertificateTrust.h"
#include "ai/EnhancementService.h"
#include "app/AppServices.h"
#include "app/SettingsWiring.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/main/settings/AIEnhancementSettingsPane.h"
#include "ui/main/settings/SettingsBlocks.h"

#include "AiSettingsTestSupport.h"
#include "aiservice/StandInAiService.h"
#include "aiservice/TestCertificates.h"

#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;

class tst_TeamServiceAppServices : public QObject {
    Q_OBJECT

    QTemporaryDir m_home;
    ManualClock m_clock;
    std::unique_ptr<test::TestCertificates> m_certificates;
    test::StandInAiService m_service;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<AppServices> m_services;

    AiAvailability *availability() const { return m_services->enhancementService()->availability(); }

    bool enhanced()
    {
        std::optional<Result<EnhancementRunResult, EnhancementError>> result;
        QCoro::waitFor([&]() -> QCoro::Task<void> {
            auto enhancing = m_services->enhancementService()->enhance(QStringLiteral("hello there ada"), std::nullopt,
                                                                       std::nullopt, {}, QUuid::createUuid());
            result = co_await std::move(enhancing);
        }());
        return result && result->ok();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificates = std::make_unique<test::TestCertificates>(m_home.path());
        QVERIFY(m_certificates->makeAuthoritySigned(QStringLiteral("team"), QStringLiteral("127.0.0.1")));
        QVERIFY(m_service.start(m_certificates->server(QStringLiteral("team"))));
        qputenv("QUILLHAVEN_DATA_DIR", QFile::encodeName(m_home.filePath(QStringLiteral("data"))));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.filePath(QStringLiteral("config"))));
        qputenv("QUILLHAVEN_ENHANCEMENT_PROXY_URL", m_service.baseUrl().toEncoded());
        qunsetenv("SSL_CERT_FILE");
        QVERIFY(AppDirectories::createDirectory(AppDirectories::applicationSupport()));
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [keyring = std::make_shared<test::Keyring>()] {
            return std::make_unique<test::KeyringStore>(keyring);
        };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
    }

    void cleanupTestCase()
    {
        m_services.reset();
        m_defaults.reset();
    }

    void aCertificateOfItsOwnIsSaidAndTrustedOnlyWhenAsked()
    {
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        QVERIFY(!enhanced());
        QVERIFY(m_service.requests().isEmpty());
        QTRY_COMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);
        const QString fingerprint = AiCertificateTrust::fingerprintText(
            AiCertificateTrust::fingerprint(m_certificates->certificate(QStringLiteral("team"))));
        QVERIFY2(availability()->reason().contains(fingerprint), qPrintable(availability()->reason()));
        QVERIFY(!m_services->enhancementService()->isAvailable());

        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->certificateRow());
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        QVERIFY2(ai->certificateRow()->detail().value_or(QString()).contains(fingerprint),
                 qPrintable(ai->certificateRow()->detail().value_or(QString())));
        QVERIFY(ai->trustCertificateButton()->isVisibleTo(ai));
        // Cancel trusts nothing.
        ai->trustCertificateButton()->click();
        QVERIFY(dialogs.current());
        QVERIFY(dialogs.current()->message.value_or(QString()).contains(fingerprint));
        dialogs.cancel();
        QCOMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);

        ai->trustCertificateButton()->click();
        QVERIFY(dialogs.current());
        dialogs.performDefaultAction();
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        // The row stays, without its warning, to say what certificates are checked against.
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        QVERIFY(!ai->certificateRow()->icon());
        QVERIFY(!ai->trustCertificateButton()->isVisibleTo(ai));
        QVERIFY(enhanced());
        QCOMPARE(m_service.requests("POST", QStringLiteral("/")).size(), 1);
    }

    // The same service as a new user meets it (nothing trusted yet): refused, then the team's CA
    // file chosen in the pane (after a refusal, as one is handed over then) lets the very next
    // enhancement of this run reach the service, over the session that was refused before.
    void aCaFileChosenInThePaneLetsTheNextRequestIn()
    {
        m_services.reset();
        m_defaults = std::make_unique<AppDefaults>(m_home.filePath(QStringLiteral("newcomer.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
        AppPlatform platform;
        platform.clock = &m_clock;
        platform.makeTokenStore = [keyring = std::make_shared<test::Keyring>()] {
            return std::make_unique<test::KeyringStore>(keyring);
        };
        m_services = std::make_unique<AppServices>(*m_defaults, false, platform);
        m_service.clearRequests();

        QHDialogCenter dialogs;
        SettingsWiring wiring(*m_services, nullptr, {});
        AIEnhancementSettingsPane *ai = nullptr;
        auto column = test::settingsPane(SettingsTab::AiEnhancement, wiring, dialogs, ai);
        QVERIFY(ai && ai->certificateRow());
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        // Before any refusal the row is there to take a CA file, with no warning of its own.
        QVERIFY(ai->certificateRow()->isVisibleTo(ai));
        QVERIFY(!ai->certificateRow()->icon());
        QVERIFY(ai->chooseAuthorityButton()->isVisibleTo(ai));
        QVERIFY(!ai->trustCertificateButton()->isVisibleTo(ai));
        QVERIFY(!enhanced());
        QVERIFY(m_service.requests().isEmpty());
        QTRY_COMPARE(availability()->state(), AiAvailability::State::untrustedCertificate);
        QVERIFY(ai->certificateRow()->icon());

        const QString authority = m_certificates->path(QStringLiteral("ca"), "pem");
        ai->useAuthorityFile(authority);
        QTRY_COMPARE(availability()->state(), AiAvailability::State::available);
        const QString detail = ai->certificateRow()->detail().value_or(QString());
        QVERIFY2(detail.contains(authority), qPrintable(detail));
        QVERIFY(!ai->certificateRow()->icon());
        QVERIFY(ai->clearAuthorityButton()->isVisibleTo(ai));
        QVERIFY(enhanced());
        QCOMPARE(m_service.requests("POST", QStringLiteral("/")).size(), 1);

        // Removed again: the next request is refused, not sent over the connection kept open.
        ai->clearAuthorityButton()->click();
        QVERIFY(!enhanced());
        QCOMPARE(m_service.requests("POST", QStringLiteral("/")).size(), 1);
    }
};

QTEST_MAIN(tst_TeamServiceAppServices)
#include "tst_TeamServiceAppServices.moc"
