/*
 * Checks when instant dictation may start, how outcomes open and reset its circuit breaker, and
 * how a dictation travels from handle to session to transport. Fakes take the place of the
 * environment, the clock and the socket, and the service's own hooks (now, isOnline,
 * secureEventInput, meetingBusy, makeTransport) are set by the tests. init() builds a new service
 * before each row, so a breaker opened by one row never reaches the next. Tests finish the
 * service's coroutines with QCoro::waitFor, then play the server through m_lastTransport and poll
 * for what the session did.
 */
#include "FakeLiveTransport.h"

#include "dictation/live/LiveDictationHandle.h"
#include "dictation/live/LiveDictationService.h"
#include "dictation/live/LiveTraceRecords.h"

#include <QTest>
#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

namespace {

// The answers are plain fields: the service refers to this object, so a change made after it was
// built shows in its next call. authorization() finishes without suspending.
class FakeEnvironment final : public LiveDictationEnvironment {
public:
    bool enabled = true;
    bool available = true;
    QUrl base = QUrl(QStringLiteral("https://ai.example.com/api?x=1"));
    bool provider = true;
    std::optional<QString> token = QStringLiteral("Bearer t");
    int refreshes = 0;
    bool instantDictationEnabled() const override { return enabled; }
    bool isAvailable() const override { return available; }
    QUrl baseUrl() const override { return base; }
    bool hasTokenProvider() const override { return provider; }
    QCoro::Task<std::optional<QString>> authorization() override { co_return token; }
    void refreshAuthorization() override { ++refreshes; }
};

} // namespace

Q_DECLARE_METATYPE(qh::LiveDictationService::Decision)

class tst_LiveDictationService : public QObject {
    Q_OBJECT

    FakeEnvironment m_env;
    ManualClock m_clock;
    QDateTime m_now = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    // Declared after the environment and the clock it was built with, so it is destroyed before
    // them.
    std::unique_ptr<LiveDictationService> m_service;
    std::shared_ptr<FakeLiveTransport> m_lastTransport;

private Q_SLOTS:
    void init()
    {
        // Assigned in place, because the service is built around this very object. m_now is not
        // set back: breakerFromOutcomes moves it on by 120 seconds, and tests measure from
        // wherever it stands.
        m_env = FakeEnvironment{};
        m_service = std::make_unique<LiveDictationService>(m_env, m_clock);
        m_service->now = [this] { return m_now; };
        // Each session gets a transport of its own and m_lastTransport follows the newest, so a
        // test that makes two sessions can only drive the second through it.
        m_service->makeTransport = [this] {
            m_lastTransport = std::make_shared<FakeLiveTransport>();
            return m_lastTransport;
        };
    }

    void liveEndpoint_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("live");
        // Host and port are kept; path and query give way to /v1/live.
        QTest::newRow("https with query") << "https://ai.example.com/api?x=1" << "wss://ai.example.com/v1/live";
        QTest::newRow("http loopback") << "http://127.0.0.1:8080/base" << "ws://127.0.0.1:8080/v1/live";
        QTest::newRow("http localhost") << "http://localhost:9/" << "ws://localhost:9/v1/live";
        // Plain text would carry audio and the access token in the clear: no endpoint.
        QTest::newRow("http remote") << "http://ai.example.com/" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("no scheme") << "//ai.example.com:8443/api?x=1" << "wss://ai.example.com:8443/v1/live";
        QTest::newRow("other scheme") << "quill://ai.example.com/api" << "wss://ai.example.com/v1/live";
        // Without a scheme or slashes QUrl reads the name as a relative path, so there is no host
        // to connect to.
        QTest::newRow("no host") << "ai.example.com" << "";
    }

    void liveEndpoint()
    {
        QFETCH(QString, base);
        QFETCH(QString, live);
        const auto url = qh::liveEndpoint(QUrl(base));
        // No endpoint compares as an empty string, which is what the rows for refused addresses
        // expect.
        QCOMPARE(url ? url->toString() : QString(), live);
    }

    void upgradeHeaders_data()
    {
        QTest::addColumn<QByteArray>("token");
        QTest::addColumn<bool>("refresh");
        // Only the exact bytes ask for a refresh: no case folding, no trimming.
        QTest::newRow("refresh") << QByteArray("refresh") << true;
        QTest::newRow("Refresh") << QByteArray("Refresh") << false;
        QTest::newRow("trailing blank") << QByteArray("refresh ") << false;
        QTest::newRow("missing") << QByteArray() << false;
    }

    void upgradeHeaders()
    {
        QFETCH(QByteArray, token);
        QFETCH(bool, refresh);
        LiveHeaders headers{{"Upgrade", "websocket"}};
        if (!token.isEmpty())
            headers.append({"X-Quill-Token", token});
        const auto info = LiveUpgradeInfo::fromResponseHeaders(headers);
        QCOMPARE(info.tokenRefreshRequested, refresh);
        QVERIFY(!info.workerVersion);
    }

    void decisions_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<LiveDictationService::Decision>("expected");
        using D = LiveDictationService::Decision;
        // Rows that name several obstacles fix the order of the checks: off beats offline and
        // open, offline beats open, and open beats practice.
        QTest::newRow("off") << "off,offline,open" << D::Disabled;
        QTest::newRow("unavailable") << "unavailable" << D::Unavailable;
        QTest::newRow("remote http") << "plainhttp" << D::Unavailable;
        QTest::newRow("offline before open") << "offline,open" << D::Offline;
        QTest::newRow("offline, server on this computer") << "offline,loopback" << D::Start;
        QTest::newRow("open before practice") << "open,practice" << D::CircuitOpen;
        QTest::newRow("practice") << "practice" << D::Practice;
        QTest::newRow("secure input, no target") << "secure" << D::SecureInput;
        QTest::newRow("secure input, terminal") << "secure,terminal" << D::Start;
        QTest::newRow("meeting") << "meeting" << D::MeetingBusy;
        QTest::newRow("start") << "" << D::Start;
    }

    void decisions()
    {
        QFETCH(QString, setup);
        QFETCH(LiveDictationService::Decision, expected);
        // An empty setup splits into one empty word that matches nothing, so every default stays
        // and the answer is Start.
        const QStringList s = setup.split(QLatin1Char(','));
        m_env.enabled = !s.contains(QStringLiteral("off"));
        m_env.available = !s.contains(QStringLiteral("unavailable"));
        if (s.contains(QStringLiteral("plainhttp")))
            m_env.base = QUrl(QStringLiteral("http://ai.example.com/"));
        if (s.contains(QStringLiteral("loopback")))
            m_env.base = QUrl(QStringLiteral("http://127.0.0.1:8080/"));
        // The hooks borrow s from this call's stack: they hold good only until this row returns,
        // and init() replaces the service before the next one.
        m_service->isOnline = [&] { return !s.contains(QStringLiteral("offline")); };
        m_service->secureEventInput = [&] { return s.contains(QStringLiteral("secure")); };
        m_service->meetingBusy = [&] { return s.contains(QStringLiteral("meeting")); };
        // One 503 is enough to open the breaker, with no run of failures needed.
        if (s.contains(QStringLiteral("open")))
            m_service->record(LiveOutcome::ofFailure(LiveFailure::upgradeRefused(503)));
        const std::optional<QString> target = s.contains(QStringLiteral("terminal"))
            ? std::optional(QStringLiteral("org.gnome.Terminal"))
            : (s.contains(QStringLiteral("secure")) ? std::nullopt : std::optional(QStringLiteral("org.mozilla.firefox")));
        QCOMPARE(m_service->decide(!s.contains(QStringLiteral("practice")), target), expected);
    }

    // What one outcome does to a rested breaker. A service that says it is overloaded rests the
    // instant path at once; a failure on this side of the connection never counts against it.
    void eachOutcomeAndTheBreaker_data()
    {
        using K = LiveFailure::Kind;
        QTest::addColumn<QString>("outcome"); // "server:<code>", "upgrade:<status>", a failure kind's number, "result" or "cancelled"
        QTest::addColumn<QString>("effect");  // "opens", "counts" or "unchanged"
        for (const char *code : {"busy", "provider_unavailable", "rate_limited"})
            QTest::newRow(code) << QStringLiteral("server:") + QLatin1String(code) << "opens";
        QTest::newRow("other server code") << "server:internal" << "counts";
        QTest::newRow("upgrade 429") << "upgrade:429" << "opens";
        QTest::newRow("upgrade 503") << "upgrade:503" << "opens";
        QTest::newRow("upgrade 500") << "upgrade:500" << "counts";
        for (const auto &[name, kind] : {std::pair{"closed", K::Closed}, std::pair{"silent", K::Silent}, std::pair{"timeout", K::Timeout},
                                         std::pair{"lag", K::Lagging}})
            QTest::newRow(name) << QString::number(int(kind)) << "counts";
        for (const auto &[name, kind] : {std::pair{"privacy", K::Privacy}, std::pair{"not ready", K::NotReady},
                                         std::pair{"degraded", K::Degraded}, std::pair{"pre-roll", K::TooMuchPreRoll},
                                         std::pair{"private release target", K::PrivateTarget}})
            QTest::newRow(name) << QString::number(int(kind)) << "unchanged";
        QTest::newRow("cancelled") << "cancelled" << "unchanged";
        // A result also clears the breaker, which cannot be seen on a rested one;
        // breakerFromOutcomes shows it.
        QTest::newRow("result") << "result" << "unchanged";
    }
    void eachOutcomeAndTheBreaker()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, effect);
        LiveOutcome recorded = LiveOutcome::cancelled();
        // mid() cuts the prefix off: 7 characters for "server:", 8 for "upgrade:", so
        // "upgrade:503" gives 503. What has no prefix and no name is the number of a failure kind.
        if (outcome.startsWith(QLatin1String("server:")))
            recorded = LiveOutcome::ofFailure(LiveFailure::server(outcome.mid(7)));
        else if (outcome.startsWith(QLatin1String("upgrade:")))
            recorded = LiveOutcome::ofFailure(LiveFailure::upgradeRefused(outcome.mid(8).toLongLong()));
        else if (outcome == QLatin1String("result"))
            recorded = LiveOutcome::ofResult(LiveResult{});
        else if (outcome != QLatin1String("cancelled"))
            recorded = LiveOutcome::ofFailure(LiveFailure::of(LiveFailure::Kind(outcome.toInt())));
        m_service->record(recorded);
        const LiveCircuitBreaker &breaker = m_service->breaker();
        if (effect == QLatin1String("opens")) {
            QVERIFY(breaker.isOpen(m_now));
            // openUntil counts from the service's now hook, here m_now, so the end can be compared
            // exactly.
            QCOMPARE(breaker.openUntil.value_or(QDateTime()), m_now.addSecs(120));
        } else if (effect == QLatin1String("counts")) {
            QVERIFY(!breaker.isOpen(m_now));
            QCOMPARE(breaker.consecutiveFailures, 1);
        } else {
            // The whole breaker is compared, so a changed count fails the row as well as an open
            // one.
            QCOMPARE(breaker, LiveCircuitBreaker{});
        }
    }

    void breakerFromOutcomes()
    {
        // Two counted failures leave the breaker closed. The private target and the cancellation
        // then neither add to the count nor reset it, so it is still 2 and the next Closed is the
        // third, which opens it.
        for (int i = 0; i < 2; ++i)
            m_service->record(LiveOutcome::ofFailure(LiveFailure::of(LiveFailure::Kind::Closed)));
        QVERIFY(!m_service->breaker().isOpen(m_now));
        m_service->record(LiveOutcome::ofFailure(LiveFailure::of(LiveFailure::Kind::PrivateTarget)));
        m_service->record(LiveOutcome::cancelled());
        QCOMPARE(m_service->breaker().consecutiveFailures, 2);
        m_service->record(LiveOutcome::ofFailure(LiveFailure::of(LiveFailure::Kind::Closed)));
        QCOMPARE(m_service->decide(true, QStringLiteral("org.mozilla.firefox")), LiveDictationService::Decision::CircuitOpen);
        // Exactly at openUntil the breaker is closed again: the 120 seconds do not include their
        // last instant.
        m_now = m_now.addSecs(120);
        QCOMPARE(m_service->decide(true, QStringLiteral("org.mozilla.firefox")), LiveDictationService::Decision::Start);

        m_service->record(LiveOutcome::ofFailure(LiveFailure::server(QStringLiteral("provider_unavailable"))));
        QVERIFY(m_service->breaker().isOpen(m_now));
        // The breaker is open when this result comes: a raw one is enough to end the rest at once
        // and clear the count.
        LiveResult result;
        result.status = QStringLiteral("raw");
        m_service->record(LiveOutcome::ofResult(result));
        QCOMPARE(m_service->breaker(), LiveCircuitBreaker{});
    }

    void makeSessionBuildsTheRequest()
    {
        LiveInitFrame init;
        init.operationID = QUuid::createUuid();
        auto session = QCoro::waitFor(m_service->makeSession(init.operationID, init));
        QVERIFY(session);
        session->start(std::make_shared<LivePumpStream>());
        QTRY_VERIFY(m_lastTransport->isOpenPending());
        // The reply asks for a new token and names a worker version: the first reaches the
        // environment as one refresh, the second can be read from the session.
        m_lastTransport->accept(LiveUpgradeInfo{true, QStringLiteral("1.2.3")});
        QTRY_COMPARE(m_env.refreshes, 1);
        QCOMPARE(session->workerVersion(), QStringLiteral("1.2.3"));

        // Without a token only a service on this computer is asked, as enhancement asks it.
        m_env.token.reset();
        QVERIFY(!QCoro::waitFor(m_service->makeSession(init.operationID, init)));
        m_env.base = QUrl(QStringLiteral("http://127.0.0.1:8080/"));
        auto local = QCoro::waitFor(m_service->makeSession(init.operationID, init));
        QVERIFY(local);
        local->cancel();
        // The token is back, so the missing address alone is why no session comes.
        m_env.base = QUrl();
        m_env.token = QStringLiteral("Bearer t");
        QVERIFY(!QCoro::waitFor(m_service->makeSession(init.operationID, init)));
        session->cancel();
    }

    void handleReplaysInOrderAndCancelsOnce()
    {
        // Everything up to attach() happens without a session: the handle keeps the context, the
        // armed commit and the privacy answer and gives them to the session once it arrives.
        LiveDictationHandle handle(QUuid::createUuid());
        handle.updateContext(LiveContextSnapshot::fromTexts(QStringLiteral("hello"), {}, {}), std::nullopt);
        handle.armCommit();
        handle.resolvePrivacy(true);
        QVERIFY(handle.sentNearbyText());
        auto session = QCoro::waitFor(m_service->makeSession(handle.operationID(), LiveInitFrame{}));
        handle.attach(session);
        QTRY_VERIFY(m_lastTransport->isOpenPending());
        m_lastTransport->accept();
        // Accepting the socket sends only the first frame, with the context in it. The commit,
        // though armed long ago, waits until the stopped tap lets the pump finish.
        QTRY_COMPARE(m_lastTransport->sent.size(), 1);
        QVERIFY(m_lastTransport->sent[0].text.contains(QStringLiteral(R"("context":{"before":"hello"})")));
        handle.tap()->markStopped(); // the recorder lets go: the armed commit goes out
        QTRY_COMPARE(m_lastTransport->sent.size(), 2);
        QCOMPARE(m_lastTransport->sent[1].text, QStringLiteral(R"({"audioMs":0,"type":"commit"})"));

        handle.cancel();
        // The second call changes nothing: one close, and the cancel frame is the last text.
        handle.cancel();
        QTRY_COMPARE(m_lastTransport->closeCount, 1);
        QCOMPARE(m_lastTransport->texts().last().text, QStringLiteral(R"({"type":"cancel"})"));
    }

    void releaseBeforeTheSessionArrivesStillSettles()
    {
        // The recorder let go before the session came: the pump's finished event waits in its
        // stream and must find the commit armed, or the session waits for a commit forever.
        LiveDictationHandle handle(QUuid::createUuid());
        handle.resolvePrivacy(true);
        handle.armCommit();
        handle.tap()->markStopped();
        // Ended with no consumer attached: the stream holds its events until attach() gives it
        // one.
        QTRY_VERIFY(handle.pump().events()->isEnded());
        auto session = QCoro::waitFor(m_service->makeSession(handle.operationID(), LiveInitFrame{}));
        handle.attach(session);
        // The held finished event meets the armed commit while the transport still has not been
        // accepted, so the session settles as not_ready and closes the socket instead of waiting
        // for it.
        QTRY_VERIFY(session->outcome().has_value());
        QCOMPARE(session->outcome()->text(), QStringLiteral("not_ready")); // the socket was not open yet
        QCOMPARE(m_lastTransport->closeCount, 1);
    }

    void refusalBeforeTheSessionArrives()
    {
        LiveDictationHandle handle(QUuid::createUuid());
        // Refusing privacy cancels the handle, and attach() passes that on to a session that comes
        // later, which settles without opening its transport.
        handle.resolvePrivacy(false);
        QVERIFY(handle.isCancelled());
        auto session = QCoro::waitFor(m_service->makeSession(handle.operationID(), LiveInitFrame{}));
        handle.attach(session);
        QTRY_VERIFY(session->outcome().has_value());
        QCOMPARE(session->outcome()->kind, LiveOutcome::Kind::Cancelled);
        QVERIFY(!m_lastTransport->openCalled); // never started
    }

    void releaseChecks()
    {
        LiveDictationHandle handle(QUuid::createUuid());
        // Still without a session: at 0.3 being short decides, at 2 the missing session does.
        QCOMPARE(LiveReleaseCheck::evaluate(handle, 0.3, false).kind, LiveReleaseCheck::Kind::Short);
        QCOMPARE(LiveReleaseCheck::evaluate(handle, 2, false).kind, LiveReleaseCheck::Kind::NotReady);
        auto session = QCoro::waitFor(m_service->makeSession(handle.operationID(), LiveInitFrame{}));
        handle.attach(session);
        // The session is attached but its transport was never accepted, and the last call still
        // says Await: the check does not wait for the socket. With the same handle, a private
        // target turns the answer into a failure.
        const auto priv = LiveReleaseCheck::evaluate(handle, 2, true);
        QCOMPARE(priv.failure.code(), QStringLiteral("private_release_target"));
        const auto ok = LiveReleaseCheck::evaluate(handle, 10, false);
        QCOMPARE(ok.kind, LiveReleaseCheck::Kind::Await);
        QCOMPARE(ok.deadline, 2650ms);
        handle.cancel();
    }

    void resolutionAndTraceFields()
    {
        LiveResult result;
        result.status = QStringLiteral("formatted");
        // Formatted text that is only blanks counts as none, so the raw text is used.
        result.text = QStringLiteral("  \n");
        result.raw = QStringLiteral("hi");
        QCOMPARE(LiveResolution::fromOutcome(LiveOutcome::ofResult(result), true).kind, LiveResolution::Kind::Raw);
        result.text = QStringLiteral("Hi.");
        const auto formatted = LiveResolution::fromOutcome(LiveOutcome::ofResult(result), true);
        QCOMPARE(formatted.kind, LiveResolution::Kind::Formatted);
        QVERIFY(formatted.sentNearbyText);
        QCOMPARE(LiveResolution::fromOutcome(LiveOutcome::cancelled(), true).kind, LiveResolution::Kind::Local);

        LiveSessionMetrics metrics;
        metrics.maxLagMilliseconds = 2.5;
        metrics.sentMessages = 4;
        const auto failed = PipelineTrace::instantTimingFields(LiveOutcome::ofFailure(LiveFailure::upgradeRefused(503)), metrics);
        // A failure still gives 18 fields; values nobody set read "missing".
        QCOMPARE(failed.size(), 18);
        QCOMPARE(failed.value(QStringLiteral("outcome")), QStringLiteral("upgrade_503"));
        // The fraction is lost: 2.5 becomes 2.
        QCOMPARE(failed.value(QStringLiteral("maxLagMs")), QStringLiteral("2"));
        QCOMPARE(failed.value(QStringLiteral("sentMessages")), QStringLiteral("4"));
        QCOMPARE(failed.value(QStringLiteral("formatterModel")), QStringLiteral("missing"));
        QCOMPARE(failed.value(QStringLiteral("connectMs")), QStringLiteral("missing"));
        // The status is matched with its case: "Formatted" is not "formatted" and is traced as
        // raw.
        result.status = QStringLiteral("Formatted");
        QCOMPARE(PipelineTrace::instantTimingFields(LiveOutcome::ofResult(result), metrics).value(QStringLiteral("outcome")),
                 QStringLiteral("raw"));
    }
};

QTEST_GUILESS_MAIN(tst_LiveDictationService)
#include "tst_LiveDictationService.moc"
