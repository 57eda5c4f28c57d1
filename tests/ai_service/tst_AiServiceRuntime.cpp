// The service in process over a back end the test holds: one answer in flight per model, the rest
// queued in order, interactive work before waiting background work and between its steps; a
// client that goes cancels its work; a stop lets answers under way finish within the grace and
// cuts them after it; a quiet stream keeps its client's idle time-out at bay.
#include "ai/service/AiHttpServer.h"
#include "ai/service/AiModelHost.h"
#include "ai/service/AiServiceRuntime.h"
#include "aiservice/StreamingTestEndpoint.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace qh;

namespace {

// init puts this in the service's configuration and the requests send it back as their bearer
// token, so both sides must go on using the one constant.
const QByteArray kToken = "runtime-token-0123456789";

// What the held back end started, was released from and was cancelled in; the test's, so it
// outlives the back end, which the service destroys when it stops.
class Holds {
public:
    // The prompt stays in the list for good, so a release may come before its generation starts:
    // the wait in generate then ends at once. The same prompt generated again in one test would
    // not be held, so prompts within a test need to differ.
    void release(const QString &prompt)
    {
        std::lock_guard guard(mutex);
        released.append(prompt);
        changed.notify_all();
    }
    // Returns a copy made under the lock, since generate appends from the thread it blocks while
    // the test goes on polling here.
    QStringList startedSoFar()
    {
        std::lock_guard guard(mutex);
        return started;
    }
    QStringList cancelledSoFar()
    {
        std::lock_guard guard(mutex);
        return cancelled;
    }

    // Guards the three lists below and is the mutex that waits on changed must hold.
    std::mutex mutex;
    std::condition_variable changed;
    // Prompts in the order in which generate was entered, which is how the tests see the order the
    // model host chose.
    QStringList started;
    QStringList released;
    QStringList cancelled;
};

// Answers each prompt once the test releases it (or when cancelled).
class HeldBackend final : public AiModelBackend {
public:
    explicit HeldBackend(Holds &holds) : m_holds(holds) {}
    int contextTokens() const override { return 4096; }
    QString modelName() const override { return QStringLiteral("held"); }
    int countTokens(const QList<AiChatMessage> &messages) const override { return int(messages.size()); }
    bool tokenCountsAreEstimates() const override { return false; }
    // Blocks its thread until the prompt is released or the token cancelled. A release sends the
    // prompt back as one piece of text and as the result, so a test can tell from an answer which
    // request it belongs to.
    AiResult<QString> generate(const AiGeneration &generation, const AiTextSink &onText, const CancellationToken &cancel) override
    {
        // value(0) gives a default message for an empty list, so that case is held under an empty
        // prompt instead of reading out of range.
        const QString prompt = generation.messages.value(0).content;
        std::unique_lock lock(m_holds.mutex);
        m_holds.started.append(prompt);
        m_holds.changed.notify_all();
        // The callback takes the mutex before it notifies. Without that, a cancel landing between
        // the wait's check of its condition and its going to sleep would wake nobody, and the
        // generation would sleep on.
        const quint64 id = cancel.onCancel([this] {
            std::lock_guard guard(m_holds.mutex);
            m_holds.changed.notify_all();
        });
        m_holds.changed.wait(lock, [&] { return m_holds.released.contains(prompt) || cancel.isCancelled(); });
        // The wait does not say which of its two conditions ended it, so the token is asked again,
        // with the lock still held for the append.
        if (cancel.isCancelled())
            m_holds.cancelled.append(prompt);
        // The callback needs this mutex, so it is let go first: a removal that waits for a
        // callback under way would otherwise hang.
        lock.unlock();
        cancel.removeCallback(id);
        // Cancellation wins over a release that came at the same time: no text goes out.
        if (cancel.isCancelled())
            return AiBackendError::cancelled();
        onText(prompt);
        return prompt;
    }

private:
    Holds &m_holds;
};

// Owns the record that its back ends refer to, so it has to outlive the runtime that uses them. A
// new factory for each test also means empty lists at its start.
class HeldFactory final : public AiBackendFactory {
public:
    Holds holds;
    AiResult<std::unique_ptr<AiModelBackend>> create(const AiBackendConfig &, const CancellationToken &) override
    {
        return std::unique_ptr<AiModelBackend>(std::make_unique<HeldBackend>(holds));
    }
};

// "GET /test/quiet": a stream that says nothing but keep-alives until the test ends it.
class QuietEndpoint final : public AiServiceEndpoint {
public:
    // Shares ownership of the responder, so the test can write to the stream long after the
    // route's handler has returned. One slot is enough for one client; a second request would
    // replace the first.
    std::shared_ptr<AiHttpResponder> open;
    void registerRoutes(AiHttpServer &server) override
    {
        server.setRoute("GET", QStringLiteral("/test/quiet"), [this](const AiHttpRequest &, const std::shared_ptr<AiHttpResponder> &responder) {
            responder->startStream(200, {{"Content-Type", "text/event-stream"}});
            // Short enough for a test to see several keep-alives within a fraction of a second.
            responder->keepAlive(std::chrono::milliseconds(40));
            open = responder;
        });
    }
};

} // namespace

// Every test gets a service of its own from init. The client's replies move on only while the test
// thread runs its event loop, which is why the tests wait with QTRY macros, signal spies and qWait
// and not by sleeping.
class TestAiServiceRuntime : public QObject {
    Q_OBJECT

private:
    // Declared before the runtime, so that if cleanup has not run, the runtime and its back end
    // still go before the factory they refer to.
    std::unique_ptr<HeldFactory> m_factory;
    QBuffer m_events;
    std::unique_ptr<AiServiceRuntime> m_runtime;
    QNetworkAccessManager m_network;
    // Not owned: the runtime holds the endpoint once it is added, so this dangles from cleanup
    // until the next init sets it.
    QuietEndpoint *m_quiet = nullptr;

    // Returns before anything is sent; the request goes out as the event loop runs. The caller
    // disposes of the reply with deleteLater.
    QNetworkReply *post(const QString &prompt)
    {
        QUrl url(QStringLiteral("http://127.0.0.1/test/generate"));
        // init configures no port, so the running server is asked for the one it has.
        url.setPort(m_runtime->server().port());
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + kToken);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        return m_network.post(request, QJsonDocument(QJsonObject{{QStringLiteral("prompt"), prompt}}).toJson(QJsonDocument::Compact));
    }

    // Gives up after ten seconds and returns what has arrived by then, so a hung answer shows as a
    // failed comparison in the caller. readAll empties the reply, so a second call would not
    // return the same body again.
    static QByteArray finish(QNetworkReply *reply)
    {
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        return reply->readAll();
    }

private Q_SLOTS:
    void init()
    {
        m_network.setProxy(QNetworkProxy::NoProxy);
        // QBuffer ignores setData while it is open, so this relies on cleanup having closed it.
        // Events left from the test before could otherwise satisfy the checks for "ready" or
        // "stopping".
        m_events.setData({});
        QVERIFY(m_events.open(QIODevice::ReadWrite));
        AiServiceConfig config;
        config.token = kToken;
        config.backend.kind = AiBackendConfig::Kind::OpenAi; // no model file to look for
        m_factory = std::make_unique<HeldFactory>();
        m_runtime = std::make_unique<AiServiceRuntime>(config, *m_factory, m_events);
        m_runtime->addEndpoint(std::make_unique<test::StreamingTestEndpoint>(m_runtime->model()));
        auto quiet = std::make_unique<QuietEndpoint>();
        // The plain pointer has to be taken before the move, which leaves quiet empty.
        m_quiet = quiet.get();
        m_runtime->addEndpoint(std::move(quiet));
        QVERIFY(m_runtime->start().ok());
        QTRY_COMPARE(m_runtime->model().state(), AiModelHost::State::Ready);
        // 4096 and "held" are what HeldBackend reports, so this shows the values of the loaded
        // back end reaching the event line, down to its closing newline.
        QVERIFY(m_events.data().contains("{\"event\":\"ready\",\"contextTokens\":4096,\"model\":\"held\"}\n"));
    }

    void cleanup()
    {
        // The order matters: the runtime goes first, as its back end refers to the factory's holds
        // and its events go to the buffer closed last.
        m_runtime.reset();
        m_factory.reset();
        m_events.close();
    }

    void oneAnswerAtATimeInOrder()
    {
        QNetworkReply *first = post(QStringLiteral("first"));
        // Waits until the first is being generated, so the two posts after it are sure to find the
        // model busy.
        QTRY_COMPARE(m_factory->holds.startedSoFar(), QStringList{QStringLiteral("first")});
        QNetworkReply *second = post(QStringLiteral("second"));
        QNetworkReply *third = post(QStringLiteral("third"));
        // pending counts the running request too: one under way and two queued make 3.
        QTRY_COMPARE(m_runtime->model().pending(), 3);
        // The model is busy with the first: the others wait.
        QTest::qWait(100);
        QCOMPARE(m_factory->holds.startedSoFar(), QStringList{QStringLiteral("first")});
        // Released in the reverse of the order posted, so the order checked at the end can come
        // only from the queue and not from the releases.
        m_factory->holds.release(QStringLiteral("third"));
        m_factory->holds.release(QStringLiteral("second"));
        m_factory->holds.release(QStringLiteral("first"));
        QVERIFY(finish(first).contains("event: done\ndata: {\"text\":\"first\"}"));
        QVERIFY(finish(second).contains("event: done\ndata: {\"text\":\"second\"}"));
        QVERIFY(finish(third).contains("event: done\ndata: {\"text\":\"third\"}"));
        QCOMPARE(m_factory->holds.startedSoFar(), (QStringList{QStringLiteral("first"), QStringLiteral("second"), QStringLiteral("third")}));
        for (QNetworkReply *reply : {first, second, third})
            reply->deleteLater();
    }

    // The expected order traced: step 1 ends, the yield lets "a dictation" run, step 2 follows,
    // and "more notes" comes last although it was submitted before the dictation.
    void interactiveWorkGoesFirstAndBetweenTheStepsOfBackgroundWork()
    {
        AiModelHost &host = m_runtime->model();
        // The jobs run while the test thread waits, so ran needs a lock on both sides.
        std::mutex mutex;
        QStringList ran;
        const auto note = [&](const QString &what) {
            std::lock_guard guard(mutex);
            ran << what;
        };
        const auto generate = [](const QString &prompt) {
            // The prompt is captured by value, since the returned job is used after generate's
            // argument has gone.
            return [prompt](AiModelBackend &backend, const CancellationToken &cancel) {
                AiGeneration g;
                g.messages = {{AiChatMessage::Role::User, prompt}};
                (void)backend.generate(g, [](QStringView) {}, cancel);
            };
        };
        using P = AiModelHost::Priority;
        // A background job of two steps, the second after a yield.
        QVERIFY(host.submit([&](AiModelBackend &backend, const CancellationToken &cancel) {
            generate(QStringLiteral("notes step 1"))(backend, cancel);
            host.yieldToInteractive();
            note(QStringLiteral("notes step 2"));
        }, {}, {}, P::Background));
        // Step 1 must hold the model before the other jobs are submitted, or they might run ahead
        // of it and prove nothing about the yield.
        QTRY_COMPARE(m_factory->holds.startedSoFar(), QStringList{QStringLiteral("notes step 1")});
        QVERIFY(host.submit([&](AiModelBackend &, const CancellationToken &) { note(QStringLiteral("more notes")); }, {}, {}, P::Background));
        QVERIFY(host.submit([&](AiModelBackend &, const CancellationToken &) { note(QStringLiteral("a dictation")); }, {}, {}, P::Interactive));
        m_factory->holds.release(QStringLiteral("notes step 1"));
        // The jobs capture this function's locals by reference, so all of them must be done before
        // it returns, besides being done before ran is compared.
        QTRY_COMPARE(host.pending(), 0);
        std::lock_guard guard(mutex);
        QCOMPARE(ran, (QStringList{QStringLiteral("a dictation"), QStringLiteral("notes step 2"), QStringLiteral("more notes")}));
    }

    void aQuietStreamKeepsItsClient()
    {
        QUrl url(QStringLiteral("http://127.0.0.1/test/quiet"));
        url.setPort(m_runtime->server().port());
        QNetworkRequest request(url);
        request.setRawHeader("Authorization", "Bearer " + kToken);
        QNetworkReply *reply = m_network.get(request);
        QByteArray read;
        connect(reply, &QNetworkReply::readyRead, reply, [&] { read += reply->readAll(); });
        // Two of them show that the keep-alive repeats; one could have been sent with the start of
        // the stream.
        QTRY_VERIFY(read.count(": keep-alive\n\n") >= 2);
        // The keep-alives seen above mean the route's handler has run, so open is set by now.
        m_quiet->open->write("event: done\ndata: {}\n\n");
        m_quiet->open->finish();
        QTRY_VERIFY(reply->isFinished());
        read += reply->readAll();
        QVERIFY(read.endsWith("event: done\ndata: {}\n\n"));
        // After the answer no more comes.
        const qsizetype after = read.size();
        // Three keep-alive intervals of 40 ms, time enough for a timer still running to show
        // itself.
        QTest::qWait(120);
        QCOMPARE(read.size(), after);
        m_quiet->open.reset();
        reply->deleteLater();
    }

    void aClientThatGoesCancelsItsWork()
    {
        QNetworkReply *gone = post(QStringLiteral("gone"));
        QTRY_COMPARE(m_factory->holds.startedSoFar(), QStringList{QStringLiteral("gone")});
        QNetworkReply *waiting = post(QStringLiteral("waiting"));
        // "gone" is never released, so nothing but the cancellation that follows the lost
        // connection can end its generation.
        gone->abort();
        QTRY_COMPARE(m_factory->holds.cancelledSoFar(), QStringList{QStringLiteral("gone")});
        // The model is free again for the next one.
        QTRY_COMPARE(m_factory->holds.startedSoFar().size(), 2);
        m_factory->holds.release(QStringLiteral("waiting"));
        QVERIFY(finish(waiting).contains("event: done"));
        QTRY_COMPARE(m_runtime->server().activeRequests(), 0);
        gone->deleteLater();
        waiting->deleteLater();
    }

    void stopLetsAnswersFinish()
    {
        QSignalSpy finished(m_runtime.get(), &AiServiceRuntime::finished);
        QNetworkReply *underway = post(QStringLiteral("underway"));
        QTRY_COMPARE(m_factory->holds.startedSoFar(), QStringList{QStringLiteral("underway")});
        m_runtime->stop(QStringLiteral("signal"));
        // Read straight after stop with no wait: the event has to be written before stop returns.
        QVERIFY(m_events.data().contains("{\"event\":\"stopping\",\"reason\":\"signal\"}\n"));
        QTest::qWait(50);
        // The answer is still held and the grace has not run out, so the service must not have
        // reported its end.
        QCOMPARE(finished.size(), 0);
        m_factory->holds.release(QStringLiteral("underway"));
        QVERIFY(finish(underway).contains("event: done"));
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        underway->deleteLater();
    }

    void stopCutsAnswersAfterTheGrace()
    {
        QSignalSpy finished(m_runtime.get(), &AiServiceRuntime::finished);
        // Set before stop and far below the time QTRY_COMPARE waits, since the stuck answer is
        // never released and the test sits out the whole grace.
        m_runtime->setGrace(std::chrono::milliseconds(200));
        QNetworkReply *stuck = post(QStringLiteral("stuck"));
        QTRY_COMPARE(m_factory->holds.startedSoFar(), QStringList{QStringLiteral("stuck")});
        m_runtime->stop(QStringLiteral("signal"));
        QTRY_COMPARE(finished.size(), 1);
        // Compared without waiting, so the back end must have left its generation before finished
        // is emitted.
        QCOMPARE(m_factory->holds.cancelledSoFar(), QStringList{QStringLiteral("stuck")});
        finish(stuck);
        // The client has to see a broken transfer and not a short answer that looks complete.
        QVERIFY(stuck->error() != QNetworkReply::NoError);
        stuck->deleteLater();
    }
};

QTEST_GUILESS_MAIN(TestAiServiceRuntime)
#include "tst_AiServiceRuntime.moc"
