// Whether the AI service can be reached, as every AI feature and privacy text reads it: the
// service address, the Secret Service and the stored token, and the dictation enhancement that
// follows the answer.
#include "FakePipelineTrace.h"

#include "ai/AiAvailability.h"
#include "ai/EnhancementService.h"
#include "core/AppDefaults.h"
#include "core/Clock.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QNetworkAccessManager>

#include <qcoro/qcorotimer.h>

using namespace qh;
using namespace qh::test;
using State = AiAvailability::State;

Q_DECLARE_METATYPE(qh::AiAvailability::State)

namespace {

// A token store the test fills; the read answers on a later turn of the event loop, as the
// Secret Service's does.
struct FakeKeyring {
    bool running = true;
    bool hasToken = false;
    int reads = 0;

    AiAvailability::Sources sources(const QString &url)
    {
        AiAvailability::Sources s;
        if (!url.isEmpty())
            s.serviceUrl = QUrl(url);
        s.secretServiceReachable = [this] { return running; };
        s.hasToken = [this] {
            ++reads;
            return [](FakeKeyring *keyring) -> QCoro::Task<bool> {
                QTimer timer;
                timer.setSingleShot(true);
                timer.start(0);
                co_await timer;
                co_return keyring->hasToken;
            }(this);
        };
        return s;
    }
};

} // namespace

class tst_AiAvailability : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void answersFromAddressKeyringAndToken_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("keyringRunning");
        QTest::addColumn<bool>("tokenStored");
        QTest::addColumn<State>("expected");
        QTest::addColumn<QString>("reasonPart");
        QTest::addColumn<int>("reads");
        // Whether the way out is in Settings: a sign-in is, a keyring to start or a copy
        // without AI is not.
        QTest::addColumn<bool>("inSettings");
        QTest::newRow("no address") << QString() << true << true << State::notConfigured << QStringLiteral("no AI service") << 0
                                    << false;
        QTest::newRow("service on this computer") << QStringLiteral("http://127.0.0.1:8080") << false << false << State::available
                                                  << QString() << 0 << false;
        QTest::newRow("localhost") << QStringLiteral("http://localhost:8080") << false << false << State::available << QString() << 0
                                   << false;
        QTest::newRow("no Secret Service") << QStringLiteral("https://ai.example.com") << false << true << State::noSecretService
                                           << QStringLiteral("No Secret Service is running: start GNOME Keyring or KWallet") << 0
                                           << false;
        QTest::newRow("signed out") << QStringLiteral("https://ai.example.com") << true << false << State::signedOut
                                    << QStringLiteral("Sign in to enable") << 1 << true;
        QTest::newRow("signed in") << QStringLiteral("https://ai.example.com") << true << true << State::available << QString() << 1
                                   << false;
    }
    void answersFromAddressKeyringAndToken()
    {
        QFETCH(QString, url);
        QFETCH(bool, keyringRunning);
        QFETCH(bool, tokenStored);
        QFETCH(State, expected);
        QFETCH(QString, reasonPart);
        QFETCH(int, reads);
        QFETCH(bool, inSettings);
        FakeKeyring keyring{keyringRunning, tokenStored};
        AiAvailability availability(keyring.sources(url));
        QTRY_COMPARE(availability.state(), expected);
        QCOMPARE(keyring.reads, reads);
        QCOMPARE(availability.isAvailable(), expected == State::available);
        QCOMPARE(availability.isUnavailable(), expected != State::available);
        QCOMPARE(availability.isMendedInSettings(), inSettings);
        if (reasonPart.isEmpty()) {
            QVERIFY(availability.reason().isEmpty());
            QVERIFY(availability.notice().isEmpty());
        } else {
            QVERIFY2(availability.reason().contains(reasonPart), qPrintable(availability.reason()));
            QVERIFY(availability.notice().contains(availability.reason()));
            // Words for users: no environment variable to set and no restart.
            QVERIFY2(!availability.reason().contains(QLatin1String("QUILLHAVEN_")), qPrintable(availability.reason()));
        }
    }

    // Until the token is read nothing is claimed either way; storing a token (or starting the
    // keyring) counts at the next refresh, and a slower earlier read cannot overwrite it.
    void followsTheKeyringOnRefresh()
    {
        FakeKeyring keyring{false, false};
        AiAvailability availability(keyring.sources(QStringLiteral("https://ai.example.com")));
        QCOMPARE(availability.state(), State::noSecretService);
        QSignalSpy changed(&availability, &AiAvailability::changed);

        keyring.running = true;
        availability.refresh();
        availability.refresh(); // the first read's answer is stale once this one is asked
        QTRY_COMPARE(availability.state(), State::signedOut);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(keyring.reads, 2);

        keyring.hasToken = true;
        availability.refresh();
        QCOMPARE(availability.state(), State::signedOut); // not yet read
        QTRY_COMPARE(availability.state(), State::available);
        QCOMPARE(changed.count(), 2);
        availability.refresh();
        QTest::qWait(20);
        QCOMPARE(changed.count(), 2); // an unchanged answer is not announced
    }

    // Dictation enhancement never runs while the service is out of reach, even when switched on,
    // and says so when that changes.
    void enhancementFollowsTheAnswer()
    {
        QTemporaryDir dir;
        AppDefaults defaults(dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Test"));
        ManualClock clock;
        FakePipelineTrace trace;
        EnhancementService::Options options;
        options.proxyUrl = QUrl(QStringLiteral("https://ai.example.com"));
        QNetworkAccessManager session;
        EnhancementService service(defaults, clock, trace, session, options);
        QVERIFY(service.isEnabled());
        QVERIFY(service.isAvailable());

        FakeKeyring keyring{true, false};
        AiAvailability availability(keyring.sources(QStringLiteral("https://ai.example.com")));
        QSignalSpy changed(&service, &EnhancementService::availabilityChanged);
        service.setAvailability(&availability);
        QVERIFY(!service.isAvailable()); // still checking: nothing is sent yet
        QTRY_COMPARE(availability.state(), State::signedOut);
        QVERIFY(!service.isAvailable());
        keyring.hasToken = true;
        availability.refresh();
        QTRY_VERIFY(service.isAvailable());
        QVERIFY(changed.count() >= 2);
        service.setEnabled(false);
        QVERIFY(!service.isAvailable());
    }
};

QTEST_GUILESS_MAIN(tst_AiAvailability)
#include "tst_AiAvailability.moc"
