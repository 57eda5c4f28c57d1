#include "ai/AiServiceCall.h"
#include "ai/AiServiceSupervisor.h"
#include "core/Clock.h"
#include "ai/FixedAiServiceTarget.h"

#include "AwaitTask.h"
#include "FakeAccessTokenProvider.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QPromise>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorofuture.h>

#include <csignal>

using namespace qh;
using namespace qh::test;

namespace {

AiServiceSupervisor::Options fakeService(const QString &mode, const QString &report = {})
{
    AiServiceSupervisor::Options options;
    options.program = QStringLiteral(QUILLHAVEN_FAKE_AI_SERVICE);
    options.backend = AiServiceSupervisor::immediate([mode, report]() -> std::optional<QJsonObject> {
        return QJsonObject{{QStringLiteral("kind"), QStringLiteral("fake")}, {QStringLiteral("mode"), mode},
                           {QStringLiteral("report"), report}};
    });
    options.startTimeout = std::chrono::seconds(20);
    options.idleStop = std::chrono::minutes(5);
    return options;
}

bool processExists(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

} // namespace

// The application's own AI service, run on demand over the stand-in executable that speaks the
// same start-up lines as quillhaven-ai.
class TestAiServiceSupervisor : public QObject {
    Q_OBJECT

    QNetworkAccessManager m_session;
    ManualClock m_clock;

    // A notes-shaped stream request to the running service with this authorization; the
    // handler sees its events.
    Result<AiServiceCall::Answer, AiServiceFailure> post(const AiServiceSupervisor::Endpoint &endpoint, const QString &authorization,
                                                         AiServiceCall::EventHandler handler = {})
    {
        FakeAccessTokenProvider tokens;
        tokens.current = authorization;
        FixedAiServiceTarget target(endpoint.baseUrl, &tokens);
        AiServiceCall call(m_session, m_clock, target);
        AiServiceCall::Post request;
        request.path = QStringLiteral("meetings/v1/notes");
        request.body = "{}";
        request.eventStream = true;
        if (!handler)
            handler = [](const EventStreamParser::Event &event) { return event.name == QLatin1String("error"); };
        return awaitTask(call.post(request, handler, {}));
    }

private Q_SLOTS:
    void initTestCase() { m_session.setProxy(QNetworkProxy::NoProxy); }

    void startsOnDemandOnLoopbackWithTheTokenOnItsInput()
    {
        QTemporaryDir dir;
        const QString report = dir.filePath(QStringLiteral("started.json"));
        AiServiceSupervisor supervisor(fakeService(QStringLiteral("ok"), report), m_clock);
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);
        QCOMPARE(supervisor.processId(), 0);

        const auto endpoint = awaitTask(supervisor.ensureRunning());
        QVERIFY2(endpoint, qPrintable(endpoint ? QString() : endpoint.error().message));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::ready);
        QCOMPARE(endpoint->baseUrl.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(endpoint->baseUrl.port() > 0);
        QVERIFY(endpoint->authorization.startsWith(QLatin1String("Bearer ")));
        QCOMPARE(supervisor.modelName(), QStringLiteral("fake"));
        QCOMPARE(supervisor.contextTokens(), 4096);

        // The token travelled on standard input only: the arguments name no secret.
        QFile file(report);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QJsonObject started = QJsonDocument::fromJson(file.readAll()).object();
        QCOMPARE(started.value(QLatin1String("arguments")).toArray(), QJsonArray{QStringLiteral("--stdin-config")});
        QCOMPARE(started.value(QLatin1String("listen")).toString(), QStringLiteral("127.0.0.1:0"));
        QCOMPARE(started.value(QLatin1String("tokenLength")).toInt(), endpoint->authorization.size() - 7);
        QVERIFY(endpoint->authorization.size() - 7 >= 40);

        // The service answers with that token and refuses another; a second call reuses it.
        const auto answered = post(*endpoint, endpoint->authorization);
        QVERIFY(answered);
        const auto refused = post(*endpoint, QStringLiteral("Bearer wrong"));
        QVERIFY(!refused);
        QCOMPARE(refused.error().code, QStringLiteral("invalid_token"));
        const qint64 pid = supervisor.processId();
        QCOMPARE(*awaitTask(supervisor.ensureRunning()), *endpoint);
        QCOMPARE(supervisor.processId(), pid);
    }

    // A client given the supervisor as its target starts the service with its first request
    // and reaches it with the service's token.
    void aClientReachesTheServiceThroughIt()
    {
        AiServiceSupervisor supervisor(fakeService(QStringLiteral("ok")), m_clock);
        AiServiceCall call(m_session, m_clock, supervisor);
        AiServiceCall::Post request;
        request.path = QStringLiteral("meetings/v1/notes");
        request.body = "{}";
        request.eventStream = true;
        QStringList seen;
        const auto answer = awaitTask(call.post(request, [&](const EventStreamParser::Event &event) {
            seen << event.name;
            return event.name == QLatin1String("error");
        }, {}));
        QVERIFY(answer);
        QCOMPARE(seen, (QStringList{QStringLiteral("progress"), QStringLiteral("error")}));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::ready);

        // Without a service to run, the request fails as the caller's "unavailable".
        AiServiceSupervisor none(fakeService(QStringLiteral("exit")), m_clock);
        AiServiceCall refused(m_session, m_clock, none);
        request.unavailable = AiServiceFailure{QStringLiteral("ask_unavailable"), false, {}, {}};
        const auto failed = awaitTask(refused.post(request, {}, {}));
        QVERIFY(!failed);
        QCOMPARE(failed.error().code, QStringLiteral("ask_unavailable"));

        // A start the user's server refused the key of: what failed goes with the failure, for
        // the log, under the same code.
        AiServiceSupervisor keyRefused(fakeService(QStringLiteral("keyRefused")), m_clock);
        AiServiceCall unauthorized(m_session, m_clock, keyRefused);
        const auto refusedKey = awaitTask(unauthorized.post(request, {}, {}));
        QVERIFY(!refusedKey);
        QCOMPARE(refusedKey.error().code, QStringLiteral("ask_unavailable"));
        QCOMPARE(refusedKey.error().cause, QStringLiteral("unauthorized"));
        QCOMPARE(keyRefused.failureCode(), QStringLiteral("unauthorized"));
    }

    void aFailedStartSaysWhy_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("model");
        QTest::addColumn<QString>("reason");
        const QString fake = QStringLiteral(QUILLHAVEN_FAKE_AI_SERVICE);
        QTest::newRow("model refused") << fake << "fail" << true << "The model file is not a GGUF file.";
        QTest::newRow("exits at once") << fake << "exit" << true << "exit code 3";
        QTest::newRow("not installed") << QString() << "ok" << true << "not installed";
        QTest::newRow("not executable") << QStringLiteral("/nonexistent/quillhaven-ai") << "ok" << true << "could not be started";
        QTest::newRow("no model yet") << fake << "ok" << false << "No AI model is chosen yet";
    }
    void aFailedStartSaysWhy()
    {
        QFETCH(QString, program);
        QFETCH(QString, mode);
        QFETCH(bool, model);
        QFETCH(QString, reason);
        AiServiceSupervisor::Options options = fakeService(mode);
        options.program = program;
        if (!model)
            options.backend = AiServiceSupervisor::immediate([] { return std::optional<QJsonObject>(); });
        AiServiceSupervisor supervisor(std::move(options), m_clock);
        const auto endpoint = awaitTask(supervisor.ensureRunning());
        QVERIFY(!endpoint);
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::failed);
        QVERIFY2(endpoint.error().message.contains(reason), qPrintable(endpoint.error().message));
        QCOMPARE(supervisor.failureReason(), endpoint.error().message);
    }

    // The backend is read before each start and may wait (a key from the keyring): a stop in the
    // meantime starts nothing once it comes, and a source's refusal is the failure with its code.
    void aBackendThatComesLateStartsOnlyIfStillWanted()
    {
        auto gate = std::make_shared<QPromise<void>>();
        gate->start();
        int reads = 0;
        AiServiceSupervisor::Options options = fakeService(QStringLiteral("ok"));
        options.backend = [gate, &reads]() -> QCoro::Task<Result<QJsonObject>> {
            ++reads;
            co_await gate->future();
            if (reads > 1)
                co_return Error{QStringLiteral("ai_server_key_missing"), QStringLiteral("The key can't be read."), {}};
            co_return QJsonObject{{QStringLiteral("kind"), QStringLiteral("fake")}, {QStringLiteral("mode"), QStringLiteral("ok")}};
        };
        AiServiceSupervisor supervisor(std::move(options), m_clock);
        std::optional<Result<AiServiceSupervisor::Endpoint>> first;
        [](AiServiceSupervisor &s, std::optional<Result<AiServiceSupervisor::Endpoint>> &out) -> QCoro::Task<void> {
            out = co_await s.ensureRunning();
        }(supervisor, first);
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::starting);
        supervisor.stop();
        QTRY_VERIFY(first.has_value());
        QVERIFY(!*first);
        gate->finish();
        QTest::qWait(50);
        QCOMPARE(supervisor.processId(), 0);
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);

        const auto refused = awaitTask(supervisor.ensureRunning());
        QVERIFY(!refused);
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::failed);
        QCOMPARE(supervisor.failureCode(), QStringLiteral("ai_server_key_missing"));
        QCOMPARE(supervisor.failureReason(), QStringLiteral("The key can't be read."));
        // A new configuration: the old failure says nothing of it.
        supervisor.restart();
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);
        QVERIFY(supervisor.failureReason().isEmpty());
    }

    // Killed in the middle of an answer: the answer fails as a lost connection (the callers'
    // retry path), never a hang, and the next request starts the service again.
    void killedMidAnswerFailsTheAnswerAndStartsAgain()
    {
        AiServiceSupervisor supervisor(fakeService(QStringLiteral("stall")), m_clock);
        const auto endpoint = awaitTask(supervisor.ensureRunning());
        QVERIFY(endpoint);
        const qint64 pid = supervisor.processId();
        QStringList seen;
        const auto answer = post(*endpoint, endpoint->authorization, [&](const EventStreamParser::Event &event) {
            seen << event.name;
            ::kill(pid_t(pid), SIGKILL);
            return false;
        });
        QCOMPARE(seen, QStringList{QStringLiteral("progress")});
        QVERIFY(!answer);
        QCOMPARE(answer.error(), AiServiceFailure::network());
        QTRY_COMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);

        const auto again = awaitTask(supervisor.ensureRunning());
        QVERIFY(again);
        QVERIFY(supervisor.processId() != pid);
        QVERIFY(again->authorization != endpoint->authorization);
    }

    // A request the service stops under (it crashed or was killed while answering) fails as the
    // service stopping, not as a connection; sent again (each try has its own operation) and
    // stopped under again, it fails as stopped twice, and from then on it is refused without a
    // start while other requests still start the service. A new configuration may answer it.
    void aRequestTheServiceStopsUnderTwiceIsNotSentAgain()
    {
        AiServiceSupervisor supervisor(fakeService(QStringLiteral("stall")), m_clock);
        AiServiceCall call(m_session, m_clock, supervisor);
        const auto ask = [&](const QByteArray &operation, const QByteArray &question) {
            AiServiceCall::Post request;
            request.path = QStringLiteral("meetings/v1/ask");
            request.body = "{\"operationID\":\"" + operation + "\",\"question\":\"" + question + "\"}";
            request.eventStream = true;
            return awaitTask(call.post(request, [&](const EventStreamParser::Event &) {
                // As a fault in inference ends it.
                if (const qint64 pid = supervisor.processId(); pid > 0)
                    ::kill(pid_t(pid), SIGSEGV);
                return false;
            }, {}));
        };
        QList<qint64> pids;
        QObject::connect(&supervisor, &AiServiceSupervisor::stateChanged, &supervisor, [&] {
            if (supervisor.state() == AiServiceSupervisor::State::ready)
                pids << supervisor.processId();
        });

        const auto first = ask("o1", "why");
        QVERIFY(!first);
        QCOMPARE(first.error(), AiServiceTarget::serviceStopped());
        QVERIFY(first.error().retryable);
        const auto second = ask("o2", "why");
        QVERIFY(!second);
        QCOMPARE(second.error(), AiServiceTarget::serviceStoppedAgain());
        QVERIFY(!second.error().retryable);
        QCOMPARE(pids.size(), 2);

        const auto third = ask("o3", "why");
        QVERIFY(!third);
        QCOMPARE(third.error(), AiServiceTarget::serviceStoppedAgain());
        QCOMPARE(pids.size(), 2); // not started for it
        QCOMPARE(supervisor.processId(), 0);

        const auto other = ask("o4", "what else");
        QCOMPARE(other.error(), AiServiceTarget::serviceStopped());
        QCOMPARE(pids.size(), 3);

        supervisor.restart();
        const auto afresh = ask("o5", "why");
        QCOMPARE(afresh.error(), AiServiceTarget::serviceStopped());
        QCOMPARE(pids.size(), 4);
    }

    // A service this application stops itself (a new configuration) is no crash: its answer
    // fails as the lost connection it is.
    void aServiceStoppedByItsSupervisorIsNoCrash()
    {
        AiServiceSupervisor supervisor(fakeService(QStringLiteral("stall")), m_clock);
        AiServiceCall call(m_session, m_clock, supervisor);
        AiServiceCall::Post request;
        request.path = QStringLiteral("meetings/v1/ask");
        request.body = "{\"operationID\":\"o1\"}";
        request.eventStream = true;
        const auto stopped = awaitTask(call.post(request, [&](const EventStreamParser::Event &) {
            supervisor.stop();
            return false;
        }, {}));
        QVERIFY(!stopped);
        QCOMPARE(stopped.error(), AiServiceFailure::network());
    }

    void stopsAfterTheIdleTime()
    {
        AiServiceSupervisor::Options options = fakeService(QStringLiteral("ok"));
        options.idleStop = std::chrono::minutes(2);
        AiServiceSupervisor supervisor(std::move(options), m_clock);
        QVERIFY(awaitTask(supervisor.ensureRunning()));
        const qint64 pid = supervisor.processId();
        m_clock.advance(std::chrono::seconds(90));
        supervisor.noteActivity();
        m_clock.advance(std::chrono::seconds(90));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::ready);
        m_clock.advance(std::chrono::seconds(31));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);
        QTRY_VERIFY(!processExists(pid));
    }

    // Left idle as the lid closes: the idle time runs on across the sleep (the idle clock goes
    // on, the supervisor's stands still), and the service is gone at the wake.
    void stopsAfterAnIdleTimeSpentAsleep()
    {
        ManualClock boot;
        AiServiceSupervisor::Options options = fakeService(QStringLiteral("ok"));
        options.idleStop = std::chrono::minutes(2);
        options.idleClock = &boot;
        AiServiceSupervisor supervisor(std::move(options), m_clock);
        QVERIFY(awaitTask(supervisor.ensureRunning()));
        const qint64 pid = supervisor.processId();
        boot.advance(std::chrono::seconds(119));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::ready);
        boot.advance(std::chrono::seconds(2));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);
        QTRY_VERIFY(!processExists(pid));
    }

    // An answer that takes longer than the idle time (a long meeting's notes on a slow
    // computer) keeps its service; the idle time starts again once the answer has ended.
    void anAnswerLongerThanTheIdleTimeKeepsItsService()
    {
        AiServiceSupervisor::Options options = fakeService(QStringLiteral("stall"));
        options.idleStop = std::chrono::minutes(2);
        AiServiceSupervisor supervisor(std::move(options), m_clock);
        AiServiceCall call(m_session, m_clock, supervisor);
        AiServiceCall::Post request;
        request.path = QStringLiteral("meetings/v1/notes");
        request.body = "{}";
        request.eventStream = true;
        request.deadline = std::chrono::hours(1);
        qint64 pid = 0;
        AiServiceSupervisor::State during = AiServiceSupervisor::State::stopped;
        const auto answer = awaitTask(call.post(request, [&](const EventStreamParser::Event &) {
            pid = supervisor.processId();
            m_clock.advance(std::chrono::minutes(5));
            during = supervisor.state();
            return true;
        }, {}));
        QVERIFY(answer);
        QCOMPARE(during, AiServiceSupervisor::State::ready);
        QVERIFY(processExists(pid));
        m_clock.advance(std::chrono::seconds(90));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::ready);
        m_clock.advance(std::chrono::seconds(31));
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::stopped);
    }

    void twoInstancesEachRunTheirOwn()
    {
        AiServiceSupervisor first(fakeService(QStringLiteral("ok")), m_clock);
        AiServiceSupervisor second(fakeService(QStringLiteral("ok")), m_clock);
        const auto a = awaitTask(first.ensureRunning());
        const auto b = awaitTask(second.ensureRunning());
        QVERIFY(a && b);
        QVERIFY(first.processId() != second.processId());
        QVERIFY(a->baseUrl.port() != b->baseUrl.port());
        QVERIFY(a->authorization != b->authorization);
        QVERIFY(post(*a, a->authorization));
        QCOMPARE(post(*b, a->authorization).error().code, QStringLiteral("invalid_token"));
    }

    void goesWithItsOwner()
    {
        qint64 pid = 0;
        {
            AiServiceSupervisor supervisor(fakeService(QStringLiteral("ok")), m_clock);
            QVERIFY(awaitTask(supervisor.ensureRunning()));
            pid = supervisor.processId();
            QVERIFY(processExists(pid));
        }
        QTRY_VERIFY(!processExists(pid));
    }

    void findsTheProgramBesideTheApplication()
    {
        QTemporaryDir dir;
        QFile program(dir.filePath(QStringLiteral("quillhaven-ai")));
        QVERIFY(program.open(QIODevice::WriteOnly));
        program.write("#!/bin/sh\n");
        program.close();
        // Not executable: not taken.
        QVERIFY(AiServiceSupervisor::locateProgram(dir.path()) != program.fileName());
        program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(AiServiceSupervisor::locateProgram(dir.path()), program.fileName());
    }
};

QTEST_GUILESS_MAIN(TestAiServiceSupervisor)
#include "tst_AiServiceSupervisor.moc"
