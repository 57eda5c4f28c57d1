// Instant dictation as the service root wires it: the dictation controller (its other neighbours
// are fakes) over the live adapter, the real instant-dictation service and the Boost.Beast
// WebSocket, against the stand-in AI service on loopback. Also the init frame the adapter builds.
#include "ControllerFakes.h"
#include "FakePipelineTrace.h"
#include "aiservice/StandInAiService.h"

#include "ai/AccessTokenProvider.h"
#include "ai/EnhancementService.h"
#include "ai/PipelineTraceSink.h"
#include "audio/CaptureSinks.h"
#include "audio/PCM16WAVFile.h"
#include "dictation/adapters/LiveAdapters.h"
#include "dictation/live/LiveFrames.h"
#include "dictation/live/BeastLiveSocketTransport.h"
#include "vocabulary/dictionary/PersonalDictionaryData.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTest>
#include <QWebSocket>
#include <QNetworkAccessManager>

using namespace qh;
using namespace qh::test;
using namespace std::chrono_literals;
using dictation::LiveDictationAdapter;

namespace {

class Tokens final : public AccessTokenProvider {
public:
    std::optional<QString> value = QStringLiteral("Bearer live-token");
    Gate gate; // armed: the token arrives when the test opens it
    QCoro::Task<std::optional<QString>> currentAuthorization() override
    {
        co_await gate.pass();
        const std::optional<QString> copy = value; // QCoro moves from a member named in co_return
        co_return copy;
    }
    QCoro::Task<std::optional<QString>> refreshedAuthorization() override
    {
        const std::optional<QString> copy = value;
        co_return copy;
    }
    void requestRefresh(const QString &) override {}
};

// The stand-in's live route: what it heard and how it answers.
struct LiveRoute {
    enum class Mode { Answer, NeverConfirm, ErrorAtCommit };
    Mode mode = Mode::Answer;
    QStringList texts;
    qint64 audioBytes = 0;
    QByteArray authorization;
    int connections = 0;
    int disconnections = 0;
};

const QString kServerText = QStringLiteral("And so, my fellow Americans.");

std::vector<float> readWav16k(const QString &path)
{
    const auto header = PCM16WAVFile::readHeader(path);
    if (!header.ok())
        return {};
    auto samples = PCM16WAVFile::readSamples(path, 0, header.value().sampleCount);
    return samples.ok() ? std::move(samples.value()) : std::vector<float>{};
}

VocabularyWord word(const QString &text, std::vector<HeardAs> heard = {}, bool learned = false)
{
    VocabularyWord w;
    w.id = QUuid::createUuid();
    w.word = text;
    if (learned)
        w.source = VocabularyWordSource::Learned;
    if (!heard.empty())
        w.heardAs = std::move(heard);
    return w;
}

HeardAs heardAs(const QString &text, qint64 count)
{
    HeardAs h;
    h.text = text;
    h.count = count;
    return h;
}

// Forwards to the live adapter and keeps the newest handle, so a test can ask the session what
// the client has heard back from the server.
class HandleKeeper final : public dictation::LiveDictation {
public:
    explicit HandleKeeper(dictation::LiveDictation &inner) : m_inner(inner) {}
    std::shared_ptr<dictation::LiveHandle> last;
    Decision decide(bool realTarget, const std::optional<QString> &appId) const override
    {
        return m_inner.decide(realTarget, appId);
    }
    bool isOffered() const override { return m_inner.isOffered(); }
    std::shared_ptr<dictation::LiveHandle> begin(const QUuid &operationId) override
    {
        last = m_inner.begin(operationId);
        return last;
    }
    void record(const LiveOutcome &outcome) override { m_inner.record(outcome); }

private:
    dictation::LiveDictation &m_inner;
};

// The audio the client has sent that the server has not yet confirmed (ms); -1 before the
// session opens or after it failed.
double unconfirmedAudioMs(const dictation::LiveHandle &handle)
{
    dictation::LiveSession *session = handle.session();
    if (!session)
        return -1;
    const LiveHealth health = QCoro::waitFor(session->health());
    return health.failure ? -1 : health.lagMilliseconds;
}

} // namespace

class tst_LiveAdapters : public QObject {
    Q_OBJECT

    std::unique_ptr<StandInAiService> m_ai;
    std::shared_ptr<LiveRoute> m_route;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<ManualClock> m_clock;
    test::FakePipelineTrace m_trace;
    Tokens m_tokens;
    QNetworkAccessManager m_session;
    std::unique_ptr<EnhancementService> m_enhancement;
    std::unique_ptr<dictation::EnhancementLiveEnvironment> m_environment;
    std::unique_ptr<LiveDictationService> m_service;
    std::vector<VocabularyWord> m_words;
    std::unique_ptr<LiveDictationAdapter> m_adapter;

    void installRoute()
    {
        auto route = m_route;
        m_ai->setWebSocketRoute(QStringLiteral("/v1/live"), {QStringLiteral("quill-live.l1")}, [route](QWebSocket *socket) {
            ++route->connections;
            route->authorization = socket->request().rawHeader("Authorization");
            QObject::connect(socket, &QWebSocket::disconnected, socket, [route] { ++route->disconnections; });
            QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [route, socket](const QByteArray &data) {
                route->audioBytes += data.size();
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
                } else if (type == QLatin1String("commit") && route->mode == LiveRoute::Mode::ErrorAtCommit) {
                    socket->sendTextMessage(QStringLiteral(R"({"type":"error","code":"provider_unavailable"})"));
                } else if (type == QLatin1String("commit")) {
                    const QJsonObject result{{QStringLiteral("type"), QStringLiteral("result")},
                                             {QStringLiteral("status"), QStringLiteral("formatted")},
                                             {QStringLiteral("text"), kServerText},
                                             {QStringLiteral("raw"), QStringLiteral("and so my fellow americans")},
                                             {QStringLiteral("audioMs"), frame.value(QStringLiteral("audioMs"))}};
                    socket->sendTextMessage(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
                }
            });
        });
    }

    QJsonObject initFrameSent() const
    {
        return m_route->texts.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(m_route->texts.first().toUtf8()).object();
    }

private Q_SLOTS:
    void init()
    {
        m_ai = std::make_unique<StandInAiService>();
        QVERIFY(m_ai->start());
        m_route = std::make_shared<LiveRoute>();
        installRoute();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("defaults.conf")), QStringLiteral("test"));
        m_clock = std::make_unique<ManualClock>();
        EnhancementService::Options options;
        options.proxyUrl = m_ai->baseUrl();
        m_enhancement = std::make_unique<EnhancementService>(*m_defaults, *m_clock, m_trace, m_session, options);
        m_enhancement->setInstantDictationEnabled(true);
        m_enhancement->setSelectedLanguages({QStringLiteral("es"), QStringLiteral("en")});
        m_enhancement->setAuthorization(&m_tokens);
        m_environment = std::make_unique<dictation::EnhancementLiveEnvironment>(*m_enhancement);
        m_service = std::make_unique<LiveDictationService>(*m_environment, SystemClock::boot());
        m_service->makeTransport = [] { return std::make_shared<BeastLiveSocketTransport>(); };
        m_words = {word(QStringLiteral("Learned"), {}, true),
                   word(QStringLiteral("Quillhaven"), {heardAs(QStringLiteral("quill haven"), 3)})};
        m_adapter = std::make_unique<LiveDictationAdapter>(*m_service, [this](const QUuid &id) {
            return dictation::makeLiveInitFrame(id, *m_enhancement, *m_defaults, m_words);
        });
    }

    void cleanup()
    {
        m_adapter.reset();
        m_service.reset();
        m_environment.reset();
        m_enhancement.reset();
        m_ai.reset();
        m_clock.reset();
        m_defaults.reset();
        // Last: settings saved on the way out would make the folder again.
        m_dir.reset();
    }

    // A whole dictation through the controller: the recorder feeds the adapter's tap, the key
    // release arms the commit and stops the recorder. The server's text is used when it arrives
    // healthy; a stream the server does not keep up with, or a session that fails, leaves the
    // run to local transcription (and a failure counts against the circuit breaker).
    void dictation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("serverTextUsed");
        QTest::addColumn<QString>("traceLine");
        QTest::addColumn<bool>("circuitOpen");
        QTest::newRow("result is used") << int(LiveRoute::Mode::Answer) << true << "instant started" << false;
        QTest::newRow("lagging stream falls back") << int(LiveRoute::Mode::NeverConfirm) << false
                                                   << "instant fallback reason=lag" << false;
        QTest::newRow("failed session falls back") << int(LiveRoute::Mode::ErrorAtCommit) << false << "instant started"
                                                   << true;
    }
    void dictation()
    {
        QFETCH(int, mode);
        QFETCH(bool, serverTextUsed);
        QFETCH(QString, traceLine);
        QFETCH(bool, circuitOpen);
        m_route->mode = LiveRoute::Mode(mode);
        const std::vector<float> speech = readWav16k(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"));
        QCOMPARE(speech.size(), size_t(176000));

        HandleKeeper live(*m_adapter);
        Harness h;
        h.c().setLiveDictation(&live);
        h.enhancer.available = true; // instant dictation needs the AI service
        h.start();
        // The recorder reads the tap as the audio area's LiveAudioTap.
        QVERIFY(h.recorder.liveTap);
        LiveAudioTap *tap = static_cast<LiveAudioTap *>(h.recorder.liveTap.get());
        QTRY_VERIFY(!m_route->texts.isEmpty()); // the start target cleared the stream

        const QJsonObject init = initFrameSent();
        QCOMPARE(init.value(QStringLiteral("type")).toString(), QStringLiteral("init"));
        QCOMPARE(init.value(QStringLiteral("safetyIdentifier")).toString(), EnhancementService::safetyIdentifier(*m_defaults));
        QCOMPARE(init.value(QStringLiteral("style")).toString(), QStringLiteral("casual"));
        QCOMPARE(init.value(QStringLiteral("languageHints")).toArray(), (QJsonArray{QStringLiteral("en"), QStringLiteral("es")}));
        // Words added by hand before learned ones.
        QCOMPARE(init.value(QStringLiteral("vocabulary")).toArray(),
                 (QJsonArray{QStringLiteral("Quillhaven"), QStringLiteral("Learned")}));
        QCOMPARE(init.value(QStringLiteral("heardAs")).toArray().size(), 1);
        QCOMPARE(m_route->authorization, QByteArray("Bearer live-token"));

        // 20 ms blocks, as the capture callback writes them.
        for (size_t at = 0; at < speech.size(); at += 320)
            tap->ring().writeBlock(speech.data() + at, uint32_t(std::min<size_t>(320, speech.size() - at)), 1, 0, 0, 16000);
        QTRY_COMPARE_WITH_TIMEOUT(m_route->audioBytes, qint64(176000 * 2), 15000);
        // The release judges the stream by the confirmations the client has read: wait for the
        // one of the whole recording, or on a busy machine a healthy stream looks lagging.
        if (m_route->mode != LiveRoute::Mode::NeverConfirm) {
            QVERIFY(live.last);
            QTRY_COMPARE_WITH_TIMEOUT(unconfirmedAudioMs(*live.last), 0.0, 15000);
        }

        auto done = launch(h.c().stopRecording()); // arms the commit, then stops the recorder
        tap->markStopped();                        // which releases the tap
        QTRY_VERIFY_WITH_TIMEOUT(*done, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!h.inserter.inserted.isEmpty(), 15000);

        QVERIFY2(h.trace.hasDetail(traceLine), qPrintable(h.trace.details.join(QLatin1Char('\n'))));
        if (serverTextUsed) {
            QCOMPARE(h.inserter.inserted, QStringList{kServerText});
            QVERIFY(h.transcription.requests.isEmpty());
            QCOMPARE(m_route->texts.last(), QStringLiteral(R"({"audioMs":11000,"type":"commit"})"));
        } else {
            QCOMPARE(h.inserter.inserted, QStringList{h.enhancer.reply}); // the local text, enhanced
            QCOMPARE(h.transcription.requests.size(), 1);
        }
        const LiveDictationService::Decision next = m_service->decide(true, QStringLiteral("org.gnome.TextEditor"));
        QVERIFY2((next == LiveDictationService::Decision::CircuitOpen) == circuitOpen,
                 qPrintable(h.trace.details.join(QLatin1Char('\n'))));
        // A lagging stream counts one failure; the provider's failure opens the breaker at once.
        QCOMPARE(m_service->breaker().consecutiveFailures, m_route->mode == LiveRoute::Mode::NeverConfirm ? 1 : 0);
    }

    // A session that opens after a newer dictation began is cancelled and never attached.
    void lateSessionOfAReplacedDictationIsCancelled()
    {
        m_tokens.gate.arm(); // the sessions wait for the access token
        const std::shared_ptr<dictation::LiveHandle> first = m_adapter->begin(QUuid::createUuid());
        const std::shared_ptr<dictation::LiveHandle> second = m_adapter->begin(QUuid::createUuid());
        QVERIFY(!first->isCancelled() && !first->session());
        m_tokens.gate.open();
        QTRY_VERIFY(first->isCancelled());
        QVERIFY(!first->session());
        second->resolvePrivacy(true);
        QTRY_VERIFY(second->session());
        QTRY_COMPARE(m_route->connections, 1);
        QVERIFY(!second->isCancelled());
        second->cancel();
    }

    // A stream whose handle the controller lets go of (it is gone) ends; so does one whose
    // handle was let go of while its session was still opening.
    void handleLetGoOfEndsItsStream()
    {
        std::shared_ptr<dictation::LiveHandle> handle = m_adapter->begin(QUuid::createUuid());
        handle->resolvePrivacy(true);
        QTRY_VERIFY(!m_route->texts.isEmpty()); // connected and streaming
        handle.reset();
        QTRY_COMPARE(m_route->disconnections, 1);

        m_tokens.gate.arm();
        std::shared_ptr<dictation::LiveHandle> opening = m_adapter->begin(QUuid::createUuid());
        std::shared_ptr<void> tap = opening->tap();
        opening.reset();
        m_tokens.gate.open();
        // The next dictation streams on its own connection; the dropped one never connected.
        std::shared_ptr<dictation::LiveHandle> next = m_adapter->begin(QUuid::createUuid());
        next->resolvePrivacy(true);
        QTRY_COMPARE(m_route->texts.filter(QStringLiteral("\"type\":\"init\"")).size(), 2);
        QCOMPARE(m_route->connections, 2);
        next->cancel();
    }

    // Without an access token no session is made with a remote service: the handle is
    // cancelled and nothing connects. The service on this computer asks for no token (as for
    // enhancement): the stream goes without one.
    void noAccessTokenAbandonsTheStream()
    {
        m_tokens.value.reset();
        EnhancementService::Options remoteOptions;
        remoteOptions.proxyUrl = QUrl(QStringLiteral("https://ai.example.invalid/"));
        EnhancementService remote(*m_defaults, *m_clock, m_trace, m_session, remoteOptions);
        remote.setInstantDictationEnabled(true);
        remote.setAuthorization(&m_tokens);
        dictation::EnhancementLiveEnvironment remoteEnvironment(remote);
        LiveDictationService remoteService(remoteEnvironment, SystemClock::boot());
        int transports = 0;
        remoteService.makeTransport = [&transports] {
            ++transports;
            return std::make_shared<BeastLiveSocketTransport>();
        };
        LiveDictationAdapter remoteAdapter(remoteService, [&](const QUuid &id) {
            return dictation::makeLiveInitFrame(id, remote, *m_defaults, m_words);
        });
        const std::shared_ptr<dictation::LiveHandle> handle = remoteAdapter.begin(QUuid::createUuid());
        QVERIFY(handle->tap());
        QTRY_VERIFY(handle->isCancelled());
        QVERIFY(!handle->session());
        QCOMPARE(transports, 0);

        const std::shared_ptr<dictation::LiveHandle> local = m_adapter->begin(QUuid::createUuid());
        local->resolvePrivacy(true);
        QTRY_COMPARE(m_route->connections, 1);
        QVERIFY(m_route->authorization.isEmpty());
        local->cancel();
    }

    void heardAsHints_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("heard");
        QTest::addColumn<bool>("kept");
        QTest::newRow("ordinary") << "Quillhaven" << "quill haven" << true;
        QTest::newRow("trimmed of spaces and tabs") << " \tQuillhaven " << "\tquill haven " << true;
        QTest::newRow("other white space is kept") << "\u3000Quillhaven\u00A0" << "quill haven\u00A0" << true;
        QTest::newRow("trailing line break") << "Quillhaven" << "quill haven\n" << false;
        QTest::newRow("differs only in case") << "Quillhaven" << "quillhaven" << false;
        QTest::newRow("heard form of five words") << "Quillhaven" << "one two three four five" << true;
        QTest::newRow("heard form of six words") << "Quillhaven" << "one two three four five six" << false;
        QTest::newRow("term of four words") << "one two three four" << "onetwo" << true;
        QTest::newRow("term of five words") << "one two three four five" << "onetwo" << false;
        QTest::newRow("term of 48 units") << QString(48, QLatin1Char('a')) << "aa" << true;
        QTest::newRow("term of 49 units") << QString(49, QLatin1Char('a')) << "aa" << false;
        QTest::newRow("heard form of 65 units") << "Quillhaven" << QString(65, QLatin1Char('b')) << false;
        QTest::newRow("no word characters") << "Quillhaven" << "--" << false;
        QTest::newRow("term of symbols alone") << "\U0001F642" << "smiley face" << false;
        QTest::newRow("term of punctuation") << "&" << "ampersand" << false;
        QTest::newRow("format character") << "Quill\u200Bhaven" << "quill haven" << false;
        QTest::newRow("line break inside") << "Quillhaven" << "quill\nhaven" << false;
        QTest::newRow("empty heard form") << "Quillhaven" << " " << false;
    }
    void heardAsHints()
    {
        QFETCH(QString, term);
        QFETCH(QString, heard);
        QFETCH(bool, kept);
        const QList<LiveHeardAs> hints = dictation::liveHeardAsHints({word(term, {heardAs(heard, 1)})});
        QCOMPARE(hints.size(), kept ? 1 : 0);
        if (kept) {
            const QRegularExpression blanks(QStringLiteral("^[ \t]+|[ \t]+$"));
            QCOMPARE(hints.first().term, QString(term).remove(blanks));
            QCOMPARE(hints.first().heard, QString(heard).remove(blanks));
        }
    }

    void heardAsHintsAreRankedAndCut()
    {
        std::vector<VocabularyWord> words;
        for (int i = 0; i < 70; ++i)
            words.push_back(word(QStringLiteral("Term%1").arg(i), {heardAs(QStringLiteral("heard %1").arg(i), i % 7)}));
        const QList<LiveHeardAs> hints = dictation::liveHeardAsHints(words);
        QCOMPARE(hints.size(), 64);
        // Most often heard first, Dictionary order among equals: the ten heard 6 times lead.
        QCOMPARE(hints.first().term, QStringLiteral("Term6"));
        QCOMPARE(hints.at(1).term, QStringLiteral("Term13"));
        // Of the ten never heard again only the first four fit.
        QCOMPARE(hints.last().term, QStringLiteral("Term21"));

        // No word with heard forms: the frame has no heardAs at all, not an empty list.
        const LiveInitFrame frame = dictation::makeLiveInitFrame(QUuid::createUuid(), *m_enhancement, *m_defaults,
                                                                 {word(QStringLiteral("Quillhaven"))});
        QVERIFY(!frame.heardAs.has_value());
        QVERIFY(!LiveFrameEncoder::encode(frame).contains(QLatin1String("heardAs")));
    }
};

QTEST_GUILESS_MAIN(tst_LiveAdapters)
#include "tst_LiveAdapters.moc"
