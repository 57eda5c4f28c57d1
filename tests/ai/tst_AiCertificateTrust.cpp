// The AI service's connections and TLS certificates, against a stand-in service over https with
// certificates made in the test: a server's own certificate is refused (and said, with its
// fingerprint) until the user trusts it for that origin; a private authority's is accepted once
// its file is named or SSL_CERT_FILE names it; a certificate for another name never is.
#include "AwaitTask.h"
#include "ai/FixedAiServiceTarget.h"

#include "ai/AiCertificateTrust.h"
#include "ai/AiNetworkSession.h"
#include "ai/AiServerSettings.h"
#include "ai/AiServiceCall.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include "aiservice/StandInAiService.h"
#include "aiservice/TestCertificates.h"

#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;

class tst_AiCertificateTrust : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<TestCertificates> m_certificates;
    std::unique_ptr<AppDefaults> m_defaults;

    // One health check of `service` through `session`.
    static AiServiceExchange check(AiNetworkSession &session, const StandInAiService &service)
    {
        AiServiceCall::Request request;
        request.url = service.url(QStringLiteral("/health"));
        request.verb = QByteArrayLiteral("HEAD");
        request.deadline = std::chrono::seconds(20);
        return QCoro::waitFor(AiServiceCall::exchange(session, SystemClock::monotonic(), request, {}, {}));
    }

    // The same through a session of its own with `trust`.
    static AiServiceExchange check(AiCertificateTrust &trust, const StandInAiService &service)
    {
        AiNetworkSession session;
        session.setCertificateTrust(&trust);
        return check(session, service);
    }

    static bool refused(const AiServiceExchange &e)
    {
        return e.ended == AiServiceExchange::Ended::Failed && e.networkError == QNetworkReply::SslHandshakeFailedError;
    }

    static bool answered(const AiServiceExchange &e)
    {
        return e.ended == AiServiceExchange::Ended::Answered && e.httpStatus == 200;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_certificates = std::make_unique<TestCertificates>(m_dir.path());
        QVERIFY(m_certificates->makeSelfSigned(QStringLiteral("own"), QStringLiteral("127.0.0.1")));
        QVERIFY(m_certificates->makeAuthoritySigned(QStringLiteral("team"), QStringLiteral("127.0.0.1")));
        QVERIFY(m_certificates->makeSelfSigned(QStringLiteral("elsewhere"), QStringLiteral("other.example")));
        qunsetenv("SSL_CERT_FILE");
    }

    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("defaults.conf")));
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QStringLiteral("defaults.conf")),
                                                   QStringLiteral("org.quillhaven.Tests"));
    }

    void cleanup()
    {
        qunsetenv("SSL_CERT_FILE");
        m_defaults.reset();
    }

    // Refused, with nothing sent and the certificate's fingerprint kept for the user; accepted
    // once trusted for that origin; the same certificate at another port is refused still.
    void aServersOwnCertificateIsAcceptedOnlyOnceTrusted()
    {
        StandInAiService service;
        QVERIFY(service.start(m_certificates->server(QStringLiteral("own"))));
        AiCertificateTrust trust(*m_defaults);
        QSignalSpy changed(&trust, &AiCertificateTrust::changed);
        QVERIFY(refused(check(trust, service)));
        QVERIFY(service.requests().isEmpty());
        const QString origin = AiServerSettings::originOf(service.baseUrl());
        const auto problem = trust.problem(origin);
        QVERIFY(problem);
        QVERIFY(problem->trustable);
        QCOMPARE(problem->sha256, AiCertificateTrust::fingerprint(m_certificates->certificate(QStringLiteral("own"))));
        QCOMPARE(changed.count(), 1);

        trust.trust(origin, problem->sha256);
        QVERIFY(!trust.problem(origin));
        QVERIFY(answered(check(trust, service)));
        QCOMPARE(service.requests().size(), 1);
        // Kept in the settings, for this origin only.
        AiCertificateTrust later(*m_defaults);
        QVERIFY(answered(check(later, service)));
        StandInAiService samePortLess;
        QVERIFY(samePortLess.start(m_certificates->server(QStringLiteral("own"))));
        QVERIFY(refused(check(later, samePortLess)));
        QVERIFY(later.problem(AiServerSettings::originOf(samePortLess.baseUrl())));
    }

    // A fingerprint as a person compares it: four lines of eight bytes, together the one line
    // certificate tools print.
    void aFingerprintIsShownInLinesOfEightBytes()
    {
        QByteArray digest;
        for (char byte = 0; byte < 32; ++byte)
            digest.append(char(0xe0 + byte));
        const QStringList lines = AiCertificateTrust::fingerprintLines(digest);
        QCOMPARE(lines.size(), 4);
        QCOMPARE(lines.first(), QStringLiteral("E0:E1:E2:E3:E4:E5:E6:E7"));
        QCOMPARE(lines.last(), QStringLiteral("F8:F9:FA:FB:FC:FD:FE:FF"));
        QCOMPARE(lines.join(QLatin1Char(':')), AiCertificateTrust::fingerprintText(digest));
    }

    // A private authority's certificate: refused, then accepted with the authority's file named
    // in the settings, or in SSL_CERT_FILE.
    void anAuthorityNamedInAFileIsUsed_data()
    {
        QTest::addColumn<bool>("environment");
        QTest::newRow("the file named in the pane") << false;
        QTest::newRow("SSL_CERT_FILE") << true;
    }
    void anAuthorityNamedInAFileIsUsed()
    {
        QFETCH(bool, environment);
        StandInAiService service;
        QVERIFY(service.start(m_certificates->server(QStringLiteral("team"))));
        {
            AiCertificateTrust trust(*m_defaults);
            QVERIFY(refused(check(trust, service)));
            QVERIFY(trust.problem(AiServerSettings::originOf(service.baseUrl()))->trustable);
        }
        const QString authority = m_certificates->path(QStringLiteral("ca"), "pem");
        if (environment)
            qputenv("SSL_CERT_FILE", QFile::encodeName(authority));
        AiCertificateTrust trust(*m_defaults);
        if (!environment) {
            QCOMPARE(trust.setAuthorityFile(m_certificates->path(QStringLiteral("team"), "key")).ok(),
                     false); // no certificate in it
            QVERIFY(trust.authorityFile().isEmpty());
            const Result<int> used = trust.setAuthorityFile(authority);
            QVERIFY(used.ok());
            QCOMPARE(*used, 1);
        }
        QVERIFY(answered(check(trust, service)));
        QCOMPARE(service.requests().size(), 1);
    }

    // Whatever changes the trust, the session's next request is judged by it, however many the
    // session made before: a refused one comes in once its CA file is named or it is trusted,
    // and a connection kept open for a CA file since cleared, or a certificate since forgotten
    // (here or by its entry going from the settings), is not used again.
    void aChangeOfTrustAppliesToTheSessionsNextRequest_data()
    {
        QTest::addColumn<QString>("certificate");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("answeredBefore");
        QTest::newRow("a CA file named after a refusal") << "team" << "name the CA file" << false;
        QTest::newRow("a certificate trusted after a refusal") << "own" << "trust" << false;
        QTest::newRow("the CA file cleared") << "team" << "clear the CA file" << true;
        QTest::newRow("a trusted certificate forgotten") << "own" << "forget" << true;
        QTest::newRow("a trusted certificate's entry gone from the settings") << "own" << "drop its entry" << true;
    }
    void aChangeOfTrustAppliesToTheSessionsNextRequest()
    {
        QFETCH(QString, certificate);
        QFETCH(QString, change);
        QFETCH(bool, answeredBefore);
        StandInAiService service;
        QVERIFY(service.start(m_certificates->server(certificate)));
        const QString origin = AiServerSettings::originOf(service.baseUrl());
        const QString authority = m_certificates->path(QStringLiteral("ca"), "pem");
        const QByteArray digest = AiCertificateTrust::fingerprint(m_certificates->certificate(certificate));
        AiCertificateTrust trust(*m_defaults);
        if (answeredBefore && certificate == QLatin1String("team"))
            QVERIFY(trust.setAuthorityFile(authority).ok());
        if (answeredBefore && certificate == QLatin1String("own"))
            trust.trust(origin, digest);
        AiNetworkSession session;
        session.setCertificateTrust(&trust);
        for (int i = 0; i < 2; ++i) // the second goes over the connection the first left open
            QCOMPARE(answered(check(session, service)), answeredBefore);

        QSignalSpy changed(&trust, &AiCertificateTrust::trustChanged);
        if (change == QLatin1String("name the CA file"))
            QVERIFY(trust.setAuthorityFile(authority).ok());
        else if (change == QLatin1String("trust"))
            trust.trust(origin, digest);
        else if (change == QLatin1String("clear the CA file"))
            trust.clearAuthorityFile();
        else if (change == QLatin1String("forget"))
            trust.forget(origin);
        else
            m_defaults->remove(AiCertificateTrust::trustedCertificatesKey);
        QCOMPARE(changed.count(), 1);
        const AiServiceExchange after = check(session, service);
        QCOMPARE(answered(after), !answeredBefore);
        QCOMPARE(refused(after), answeredBefore);
        QCOMPARE(bool(trust.problem(origin)), answeredBefore);
    }

    // A request under way when the trust changes ends as it would have: only the next ones
    // connect anew.
    void aRequestUnderWayOutlivesAChangeOfTrust()
    {
        StandInAiService service;
        QVERIFY(service.start(m_certificates->server(QStringLiteral("team"))));
        std::shared_ptr<StandInResponder> held;
        service.setRoute("POST", QStringLiteral("/slow"), [&held](const StandInRequest &, std::shared_ptr<StandInResponder> r) {
            r->writeHead(200, {{"Content-Type", "text/plain"}});
            r->write("first ");
            held = std::move(r);
        });
        AiCertificateTrust trust(*m_defaults);
        QVERIFY(trust.setAuthorityFile(m_certificates->path(QStringLiteral("ca"), "pem")).ok());
        AiNetworkSession session;
        session.setCertificateTrust(&trust);
        AiServiceCall::Request request;
        request.url = service.url(QStringLiteral("/slow"));
        request.deadline = std::chrono::seconds(20);
        std::optional<AiServiceExchange> slow;
        // The coroutine outlives this statement, so what it writes to comes in as arguments,
        // kept in its own frame, not as captures of a closure gone at the semicolon.
        auto waiting = [](std::optional<AiServiceExchange> &out, AiNetworkSession &session,
                          AiServiceCall::Request request) -> QCoro::Task<void> {
            out = co_await AiServiceCall::exchange(session, SystemClock::monotonic(), request, {}, {});
        }(slow, session, request);
        QTRY_VERIFY(held != nullptr);
        trust.trust(QStringLiteral("https://elsewhere.example"), QByteArray(32, 'x'));
        QVERIFY(answered(check(session, service)));
        held->write("second");
        held->finish();
        QTRY_VERIFY(slow.has_value());
        QCOMPARE(slow->ended, AiServiceExchange::Ended::Answered);
        QCOMPARE(slow->body, QByteArray("first second"));
    }

    // A certificate for another name is refused whatever the user trusted.
    void aCertificateForAnotherNameIsNeverAccepted()
    {
        StandInAiService service;
        QVERIFY(service.start(m_certificates->server(QStringLiteral("elsewhere"))));
        AiCertificateTrust trust(*m_defaults);
        QVERIFY(refused(check(trust, service)));
        const QString origin = AiServerSettings::originOf(service.baseUrl());
        const auto problem = trust.problem(origin);
        QVERIFY(problem && !problem->trustable);
        QVERIFY2(problem->reason.contains(QLatin1String("another name")), qPrintable(problem->reason));
        trust.trust(origin, problem->sha256);
        QVERIFY(refused(check(trust, service)));
        QVERIFY(service.requests().isEmpty());
    }

    // A post to a service whose certificate is refused fails as "untrusted_certificate", not "network".
    void aRefusedCertificateIsNoNetworkFailure()
    {
        StandInAiService service;
        QVERIFY(service.start(m_certificates->server(QStringLiteral("own"))));
        AiCertificateTrust trust(*m_defaults);
        AiNetworkSession session;
        session.setCertificateTrust(&trust);
        FixedAiServiceTarget target(service.baseUrl(), nullptr);
        AiServiceCall call(session, SystemClock::monotonic(), target);
        AiServiceCall::Post post;
        post.path = QStringLiteral("meetings/v1/notes");
        post.body = "{}";
        const auto outcome = awaitTask(call.post(post, {}, {}));
        QVERIFY(!outcome.ok());
        QCOMPARE(outcome.error().code, QStringLiteral("untrusted_certificate"));
        QVERIFY(!outcome.error().retryable);
    }
};

QTEST_GUILESS_MAIN(tst_AiCertificateTrust)
#include "tst_AiCertificateTrust.moc"
