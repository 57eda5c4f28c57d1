// Instant dictation end to end over the real WebSocket client, against the stand-in AI service.
#include "UpgradePeer.h"
#include "aiservice/StandInAiService.h"

#include "dictation/live/LiveDictationHandle.h"
#include "dictation/live/LiveDictationService.h"
#include "dictation/live/BeastLiveSocketTransport.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QWebSocket>
#include <qcoro/qcorotask.h>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;

namespace {

// Lets dictation start with a fixed token and counts refresh requests. The service works through
// this object and does not copy it, so a test can point base at another server after the service
// was built.
class Environment final : public LiveDictationEnvironment {
public:
    QUrl base;
    int refreshes = 0;
    bool instantDictationEnabled() const override { return true; }
    bool isAvailable() const override { return true; }
    QUrl baseUrl() const override { return base; }
    bool hasTokenProvider() const override { return true; }
    QCoro::Task<std::optional<QString>> authorization() override { co_return QStringLiteral("Bearer test-token"); }
    void refreshAuthorization() override { ++refreshes; }
};

// What the stand-in's live route saw on one connection.
struct LiveRoute {
    // Answer confirms the audio received and replies to a commit. NeverConfirm takes the audio but
    // reports 0 ms received, so the client's lag grows. CloseAtOnce hangs up right after the
    // upgrade. The mode is read when a connection or message arrives, so a test may change it
    // after the route is installed.
    enum class Mode { Answer, NeverConfirm, CloseAtOnce };
    Mode mode = Mode::Answer;
    QList<QString> texts;
    qint64 audioBytes = 0;
    QByteArray authorization;
    QByteArray protocol;
    // Stays true once set, and is not set under CloseAtOnce, where the handler returns before
    // connecting to the signal.
    bool disconnected = false;
    int connections = 0;
};

// Reads 16-bit little-endian samples from the first "data" marker to the end of the file, scaled
// to -1 up to just below 1. The header's format is not looked at, so the file must already be 16
// kHz mono. A file that cannot be opened gives an empty vector.
std::vector<float> readWav16k(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    std::vector<float> samples;
    // Skips the four marker bytes and the four-byte chunk size after them. A lone last byte is
    // dropped, as a sample needs two.
    for (qsizetype i = data + 8; i + 1 < bytes.size(); i += 2) {
        // The low byte comes first: 00 40 becomes 0x4000 = 16384, which is 0.5 after the division,
        // and 00 80 becomes -32768, which is -1.0.
        const auto v = qint16(quint16(quint8(bytes[i])) | quint16(quint8(bytes[i + 1])) << 8);
        samples.push_back(float(v) / 32768.0f);
    }
    return samples;
}

// Holds what is known when the dictation begins. The pre-roll length and the text context found in
// the sent frame are added later, once the privacy verdict is in.
LiveInitFrame initFrame(const QUuid &id)
{
    LiveInitFrame init;
    init.operationID = id;
    init.safetyIdentifier = QString(64, QLatin1Char('a'));
    init.languageHints = {QStringLiteral("en")};
    return init;
}

} // namespace

class tst_InstantDictation : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInAiService> m_ai;
    std::shared_ptr<LiveRoute> m_route;
    Environment m_env;
    std::unique_ptr<LiveDictationService> m_service;
    // The service's idea of the present, moved by hand so that the breaker's rest needs no real
    // waiting. init() does not set it back, so a step made in one test carries over to later ones.
    QDateTime m_now = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

    void installRoute()
    {
        // The handlers hold their own share of the route state, so it stays valid for a socket
        // that outlives the test's pointer.
        auto route = m_route;
        m_ai->setWebSocketRoute(QStringLiteral("/v1/live"), {QStringLiteral("quill-live.l1")}, [route](QWebSocket *socket) {
            ++route->connections;
            route->authorization = socket->request().rawHeader("Authorization");
            route->protocol = socket->request().rawHeader("Sec-WebSocket-Protocol");
            if (route->mode == LiveRoute::Mode::CloseAtOnce) {
                socket->close();
                return;
            }
            // The socket is also the context object of these connections, so the handlers that use
            // its raw pointer end with it.
            QObject::connect(socket, &QWebSocket::disconnected, socket, [route] { route->disconnected = true; });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [route, socket](const QByteArray &data) {
                // At 16000 samples a second and two bytes each, 32 bytes are one millisecond: the
                // full 352000 bytes are reported as 11000 ms.
                route->audioBytes += data.size();
                // Progress as the service reports it: a heartbeat per message.
                const double received = route->mode == LiveRoute::Mode::NeverConfirm ? 0 : double(route->audioBytes) / 32;
                socket->sendTextMessage(QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("heartbeat")},
                                                                  {QStringLiteral("audioReceivedMs"), received}})
                                            .toJson(QJsonDocument::Compact));
            });
            QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [route, socket](const QString &text) {
                route->texts << text;
                const QJsonObject frame = QJsonDocument::fromJson(text.toUtf8()).object();
                const QString type = frame.value(QStringLiteral("type")).toString();
                if (type == QLatin1String("init")) {
                    socket->sendTextMessage(QStringLiteral(R"({"type":"ready"})"));
                } else if (type == QLatin1String("commit")) {
                    // The commit's own audioMs is echoed in the result, and the text is fixed, so
                    // the answer does not depend on the audio sent.
                    QJsonObject result{{QStringLiteral("type"), QStringLiteral("result")},
                                       {QStringLiteral("status"), QStringLiteral("formatted")},
                                       {QStringLiteral("text"), QStringLiteral("And so, my fellow Americans.")},
                                       {QStringLiteral("raw"), QStringLiteral("and so my fellow americans")},
                                       {QStringLiteral("audioMs"), frame.value(QStringLiteral("audioMs"))}};
                    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
                }
            });
        });
    }

    // Starts a dictation the way the app does: the pump runs before the session exists, so audio
    // can be captured while the connection is being made. If the service gives no session, the
    // handle comes back without one, and session() must be checked before use.
    std::unique_ptr<LiveDictationHandle> startDictation(const QUuid &id)
    {
        auto handle = std::make_unique<LiveDictationHandle>(id);
        handle->pump().start();
        auto session = QCoro::waitFor(m_service->makeSession(id, initFrame(id)));
        if (!session)
            return handle;
        handle->attach(session);
        return handle;
    }

private Q_SLOTS:
    void init()
    {
        // The local service must be running before its address is copied into the environment, and
        // its route installed before a client connects.
        m_ai = std::make_unique<StandInAiService>();
        QVERIFY(m_ai->start());
        m_route = std::make_shared<LiveRoute>();
        installRoute();
        // Clears the refresh count and any server address the previous test put in.
        m_env = Environment{};
        m_env.base = m_ai->baseUrl();
        // Lag and deadlines run on the system clock, while the breaker's time comes from the
        // replaceable now below.
        m_service = std::make_unique<LiveDictationService>(m_env, SystemClock::boot());
        m_service->now = [this] { return m_now; };
        m_service->makeTransport = [] { return std::make_shared<BeastLiveSocketTransport>(); };
    }

    void cleanup()
    {
        // The client side goes first, so no session is left talking to a server that is already
        // destroyed.
        m_service.reset();
        m_ai.reset();
    }

    void streamsAFileAndGetsPartialAndFinalText()
    {
        const std::vector<float> speech = readWav16k(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"));
        // 176000 samples at 16 kHz are 11 s, the length that the byte count, the release check and
        // the commit frame below rely on.
        QCOMPARE(speech.size(), size_t(176000));
        const QUuid id = QUuid::createUuid();
        auto handle = startDictation(id);
        QVERIFY(handle->session());
        handle->updateContext(LiveContextSnapshot::fromTexts(QStringLiteral("Dear team, see https://x.org/a"), {}, {}),
                              LiveDestinationShape{QStringLiteral("email"), true, {QStringLiteral("multi_line")}});
        // The first half second arrives before the verdict: it waits as pre-roll.
        handle->tap()->ring().writeBlock(speech.data(), 8000, 1, 0, 0, 16000);
        // Gives the pump time to take the block from the ring while no verdict exists, so the
        // audio really passes through the pre-roll.
        QTest::qWait(60);
        const LivePrivacyVerdict::Facts facts{true, QStringLiteral("org.mozilla.thunderbird"), false, std::nullopt, {}, false};
        handle->resolvePrivacy(LivePrivacyVerdict::evaluate(facts));
        QTRY_VERIFY(!m_route->texts.isEmpty());
        const QJsonObject init = QJsonDocument::fromJson(m_route->texts.first().toUtf8()).object();
        QCOMPARE(init.value(QStringLiteral("type")).toString(), QStringLiteral("init"));
        QCOMPARE(init.value(QStringLiteral("operationID")).toString(), id.toString(QUuid::WithoutBraces).toLower());
        // A frame is 40 ms, or 640 samples. The 8000 samples are 500 ms: 12 frames make 480 ms,
        // and the 320 samples left over are sent once more audio completes their frame.
        QCOMPARE(init.value(QStringLiteral("preRollMs")).toInt(), 480); // 12 whole frames; the rest waits in the pump
        QCOMPARE(init.value(QStringLiteral("context")).toObject().value(QStringLiteral("before")).toString(),
                 QStringLiteral("Dear team, see https://x.org/a"));
        QCOMPARE(m_route->authorization, QByteArray("Bearer test-token"));
        QCOMPARE(m_route->protocol, QByteArray("quill-live.l1"));

        // The rest of the recording, in 20 ms blocks as a capture callback writes them.
        for (size_t at = 8000; at < speech.size(); at += 320)
            handle->tap()->ring().writeBlock(speech.data() + at, uint32_t(std::min<size_t>(320, speech.size() - at)), 1, 0, 0, 16000);
        // Two bytes for each sample, pre-roll included: nothing may be lost or sent twice where
        // the held audio meets the live audio.
        QTRY_COMPARE_WITH_TIMEOUT(m_route->audioBytes, qint64(176000 * 2), 10000);
        auto session = handle->session();
        // Lag can fall this low because the route confirms what it received; compare the
        // NeverConfirm case.
        QTRY_VERIFY(session->metrics().maxLagMilliseconds >= 0 && session->health().lagMilliseconds < 100);

        // The commit is armed while recording still runs, then the stop lets it go out after the
        // last audio. The release check reads the state of that moment, so the test first waits
        // for committed to turn true.
        handle->armCommit();
        handle->tap()->markStopped(); // the recorder stops
        QTRY_VERIFY(session->health().committed);
        const auto check = LiveReleaseCheck::evaluate(*handle, 11.0, false);
        QCOMPARE(check.kind, LiveReleaseCheck::Kind::Await);
        const LiveOutcome outcome = QCoro::waitFor(session->awaitOutcome(check.deadline));
        m_service->record(outcome);
        QCOMPARE(outcome.kind, LiveOutcome::Kind::Result);
        const auto resolution = LiveResolution::fromOutcome(outcome, handle->sentNearbyText());
        QCOMPARE(resolution.kind, LiveResolution::Kind::Formatted);
        QCOMPARE(resolution.text, QStringLiteral("And so, my fellow Americans."));
        QVERIFY(resolution.sentNearbyText);
        // Compared as text, so the compact form and the key order count as well as the 11000 ms.
        QCOMPARE(m_route->texts.last(), QStringLiteral(R"({"audioMs":11000,"type":"commit"})"));
        QVERIFY(session->metrics().commitToResultMilliseconds.has_value());
        QVERIFY(session->metrics().sentMessages >= 13);
        // A recorded result leaves the breaker equal to a new one, with no failures counted.
        QCOMPARE(m_service->breaker(), LiveCircuitBreaker{});
        // The session leaves the socket after its result; letting the dictation go releases it.
        session.reset();
        handle.reset();
        QTRY_VERIFY(m_route->disconnected);
    }

    void refusedUpgradeStatusIsRead()
    {
        // Declared before the handle, as the peer below is before its own, so each handle is
        // destroyed before the server it talks to.
        StandInAiService bare; // no live route: the upgrade is answered 404
        QVERIFY(bare.start());
        m_env.base = bare.baseUrl();
        auto handle = startDictation(QUuid::createUuid());
        QTRY_VERIFY(handle->session()->outcome().has_value());
        // This outcome is checked but not recorded, so the breaker's state at the end comes from
        // the 503 alone.
        QCOMPARE(handle->session()->outcome()->failure.code(), QStringLiteral("upgrade_404"));

        UpgradePeer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        peer.status = 503;
        m_env.base = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(peer.serverPort()));
        auto second = startDictation(QUuid::createUuid());
        QTRY_VERIFY(second->session()->outcome().has_value());
        const LiveOutcome refused = *second->session()->outcome();
        QCOMPARE(refused.failure, LiveFailure::upgradeRefused(503));
        m_service->record(refused);
        // A single 503 opens the circuit, whereas sockets closed by the server take three in a
        // row.
        QCOMPARE(m_service->decide(true, QStringLiteral("org.mozilla.firefox")), LiveDictationService::Decision::CircuitOpen);
    }

    void upgradeHeadersAskForATokenRefresh()
    {
        UpgradePeer peer;
        QVERIFY(peer.listen(QHostAddress::LocalHost));
        peer.headers = {{"X-Quill-Token", "refresh"}, {"X-Quill-Worker-Version", "1.2.3"}};
        m_env.base = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(peer.serverPort()));
        auto handle = startDictation(QUuid::createUuid());
        // The headers of the upgrade answer are handled as soon as they arrive: no privacy verdict
        // has been given and no audio written.
        QTRY_COMPARE(m_env.refreshes, 1);
        QCOMPARE(handle->session()->workerVersion(), QStringLiteral("1.2.3"));
        QVERIFY(peer.lastRequest.contains("Authorization: Bearer test-token"));
        // Without a verdict or a commit the session would have no reason to finish, so the test
        // ends it and waits for the outcome.
        handle->cancel();
        QTRY_VERIFY(handle->session()->outcome().has_value());
    }

    void laggingStreamFallsBackToLocal()
    {
        m_route->mode = LiveRoute::Mode::NeverConfirm;
        const std::vector<float> speech = readWav16k(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"));
        auto handle = startDictation(QUuid::createUuid());
        handle->resolvePrivacy(true);
        QTRY_VERIFY(!m_route->texts.isEmpty());
        // The blocks are a fixed 320 samples, which fits because 176000 is 550 whole blocks; a
        // file of another length would need the shorter last block used in the streaming test.
        for (size_t at = 0; at < speech.size(); at += 320)
            handle->tap()->ring().writeBlock(speech.data() + at, 320, 1, 0, 0, 16000);
        QTRY_COMPARE_WITH_TIMEOUT(m_route->audioBytes, qint64(176000 * 2), 10000);
        // The service has received everything but confirms 0 ms, so the lag heads for the full
        // 11000 ms and passes 6000.
        QTRY_VERIFY(handle->session()->health().lagMilliseconds > 6000);
        handle->armCommit();
        handle->tap()->markStopped();
        const auto check = LiveReleaseCheck::evaluate(*handle, 11.0, false);
        QCOMPARE(check.kind, LiveReleaseCheck::Kind::Failed);
        QCOMPARE(check.failure.code(), QStringLiteral("lag"));
        handle->cancel();
        // The failure recorded is the one from the release check, not the outcome the session
        // reaches through cancel().
        m_service->record(LiveOutcome::ofFailure(check.failure));
        QCOMPARE(m_service->breaker().consecutiveFailures, 1);
        QCOMPARE(LiveResolution::fromOutcome(LiveOutcome::ofFailure(check.failure), false).kind,
                 LiveResolution::Kind::Local);
        QTRY_VERIFY(m_route->disconnected);
    }

    void circuitBreakerOpensAndCloses()
    {
        m_route->mode = LiveRoute::Mode::CloseAtOnce;
        for (int i = 0; i < 3; ++i) {
            // Asked before each attempt: one and two failures still allow a start, the third
            // closes the way.
            QCOMPARE(m_service->decide(true, QStringLiteral("org.mozilla.firefox")), LiveDictationService::Decision::Start);
            auto handle = startDictation(QUuid::createUuid());
            handle->resolvePrivacy(true);
            QTRY_VERIFY(handle->session()->outcome().has_value());
            m_service->record(*handle->session()->outcome());
        }
        QCOMPARE(m_route->connections, 3);
        QCOMPARE(m_service->decide(true, QStringLiteral("org.mozilla.firefox")), LiveDictationService::Decision::CircuitOpen);
        m_now = m_now.addSecs(120); // the rest is over
        QCOMPARE(m_service->decide(true, QStringLiteral("org.mozilla.firefox")), LiveDictationService::Decision::Start);

        m_route->mode = LiveRoute::Mode::Answer;
        auto handle = startDictation(QUuid::createUuid());
        handle->resolvePrivacy(true);
        QTRY_VERIFY(!m_route->texts.isEmpty());
        handle->armCommit();
        handle->tap()->markStopped();
        // No audio was written in this dictation. The route answers a commit whatever came before
        // it, and that one result is enough to clear the three failures.
        const LiveOutcome outcome = QCoro::waitFor(handle->session()->awaitOutcome(2500ms));
        QCOMPARE(outcome.kind, LiveOutcome::Kind::Result);
        m_service->record(outcome);
        QCOMPARE(m_service->breaker(), LiveCircuitBreaker{});
    }

    void privacyVerdictRefusesAPasswordField()
    {
        auto handle = startDictation(QUuid::createUuid());
        std::vector<float> block(320, 0.1f);
        handle->tap()->ring().writeBlock(block.data(), 320, 1, 0, 0, 16000);
        // The connection is opened before the verdict, so a refusal has to stop a live socket,
        // with 20 ms of audio already waiting.
        QTRY_COMPARE(m_route->connections, 1);
        // The focused field reports the AT-SPI password role.
        LivePrivacyVerdict::Facts facts{true, QStringLiteral("org.mozilla.firefox"), false,
                                        LiveFocusedField{QStringLiteral("AXSecureTextField"), {}, {}, {}, {}}, {}, false};
        const bool allowed = LivePrivacyVerdict::evaluate(facts);
        QVERIFY(!allowed);
        // A refusal cancels the handle within this call, while the session's outcome and the
        // disconnect follow through the event loop.
        handle->resolvePrivacy(allowed);
        QVERIFY(handle->isCancelled());
        QTRY_VERIFY(handle->session()->outcome().has_value());
        QCOMPARE(handle->session()->outcome()->failure.code(), QStringLiteral("privacy"));
        QTRY_VERIFY(m_route->disconnected);
        // Checked after the disconnect, when a frame sent before the refusal would already have
        // arrived.
        QVERIFY(m_route->texts.isEmpty()); // no init frame, no audio
        QCOMPARE(m_route->audioBytes, 0);
    }
};

QTEST_GUILESS_MAIN(tst_InstantDictation)
#include "tst_InstantDictation.moc"
