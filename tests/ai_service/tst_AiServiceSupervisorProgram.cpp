// The application's supervisor over the real quillhaven-ai with the generated tiny model: started
// on demand, healthy with its token, started again after a kill, a request it crashes under said
// so and not sent a third time, a truncated model refused with its reason, and two supervisors
// (two application instances) apart.
#include "ai/AiServiceCall.h"
#include "ai/AiServiceSupervisor.h"
#include "ai/contracts/AiServicePaths.h"
#include "ai/contracts/MeetingNotesContract.h"
#include "core/Clock.h"
#include "modelgen/LlamaModelGen.h"

#include "../ai/AwaitTask.h"

#include <QFile>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <csignal>

using namespace qh;
using namespace qh::test;

class TestAiServiceSupervisorProgram : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set once in initTestCase and shared by the tests, which leave the file unchanged.
    QString m_model;
    // No test here advances it, so any time the supervisor reads from this clock stands still
    // while the processes themselves run in real time.
    ManualClock m_clock;
    QNetworkAccessManager m_network;

    AiServiceSupervisor::Options options(const QString &model) const
    {
        AiServiceSupervisor::Options o;
        o.program = QStringLiteral(QUILLHAVEN_AI_PROGRAM);
        // The lambda keeps its own copy of the path, because the supervisor calls it after this
        // function has returned.
        o.backend = AiServiceSupervisor::immediate([model]() -> std::optional<QJsonObject> {
            return QJsonObject{{QStringLiteral("kind"), QStringLiteral("local")}, {QStringLiteral("model"), model},
                               {QStringLiteral("threads"), 1}};
        });
        o.startTimeout = std::chrono::seconds(60);
        return o;
    }

    // The status of a request to the running service, with or without its token.
    int status(const AiServiceSupervisor::Endpoint &endpoint, const QByteArray &verb, const QString &path, bool withToken)
    {
        // The path is resolved against the endpoint's base address, so a test can pair one
        // service's address with another's token by changing authorization alone.
        QNetworkRequest request(endpoint.baseUrl.resolved(QUrl(path)));
        if (withToken)
            request.setRawHeader("Authorization", endpoint.authorization.toUtf8());
        // Takes the verb as bytes, so HEAD and GET share one way through.
        std::unique_ptr<QNetworkReply> reply(m_network.sendCustomRequest(request, verb));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // A reply that takes over 20 seconds gives -1. One that fails without an HTTP answer has
        // no status attribute and gives 0, so neither can pass for a real status.
        if (!reply->isFinished() && !finished.wait(20000))
            return -1;
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Checked first, so a program that was not built fails here by itself and not as a start
        // failure in each test.
        QVERIFY(QFile::exists(QStringLiteral(QUILLHAVEN_AI_PROGRAM)));
        // The base name counts: a test below expects the supervisor to report "tiny-instruct" as
        // the model's name.
        m_model = m_dir.filePath(QStringLiteral("tiny-instruct.gguf"));
        QVERIFY(modelgen::writeLlamaModel(m_model.toStdString(), *modelgen::llamaPreset("test")).ok);
        m_network.setProxy(QNetworkProxy::NoProxy);
    }

    void startsOnDemandAndStartsAgainAfterAKill()
    {
        AiServiceSupervisor supervisor(options(m_model), m_clock);
        const auto endpoint = awaitTask(supervisor.ensureRunning());
        // The message is asked for only when there is an error, since QVERIFY2 evaluates its text
        // where the result holds an endpoint too.
        QVERIFY2(endpoint, qPrintable(endpoint ? QString() : endpoint.error().message));
        QCOMPARE(supervisor.modelName(), QStringLiteral("tiny-instruct"));
        QVERIFY(supervisor.contextTokens() > 0);
        QCOMPARE(status(*endpoint, "HEAD", QLatin1String(aiservice::kHealthPath), false), aiservice::kHealthReady);
        // Everything but the health check wants the token of this launch.
        QCOMPARE(status(*endpoint, "GET", QLatin1String(aiservice::kLivePath), false), 401);
        // With the token the same request gets past the 401 to the path's own answer, which shows
        // that the token made the difference.
        QCOMPARE(status(*endpoint, "GET", QLatin1String(aiservice::kLivePath), true), aiservice::kLiveUnavailableStatus);

        // Kept before the kill, as the supervisor will report another process later.
        const qint64 pid = supervisor.processId();
        ::kill(pid_t(pid), SIGKILL);
        // The exit reaches the supervisor through the event loop. Asking for a running service
        // before that could hand back the endpoint of the dead process.
        QTRY_COMPARE_WITH_TIMEOUT(supervisor.state(), AiServiceSupervisor::State::stopped, 10000);
        const auto again = awaitTask(supervisor.ensureRunning());
        QVERIFY(again);
        QVERIFY(supervisor.processId() != pid);
        QCOMPARE(status(*again, "HEAD", QLatin1String(aiservice::kHealthPath), false), aiservice::kHealthReady);
        // The old token died with the old process.
        QCOMPARE(status(*again, "GET", QLatin1String(aiservice::kLivePath), false), 401);
        // The new address with the old token, so a 401 can come only from the token and not from a
        // port nobody listens on.
        AiServiceSupervisor::Endpoint stale = *again;
        stale.authorization = endpoint->authorization;
        QCOMPARE(status(stale, "GET", QLatin1String(aiservice::kLivePath), true), 401);
    }

    // The service crashes while it writes a meeting's notes: the request fails as the service
    // stopping (not the connection), the next try of it starts the service anew and, crashed
    // under again, fails as stopped twice; a third try is refused without a start, while other
    // requests start the service and are answered.
    void aRequestItCrashesUnderTwiceIsNotSentAgain()
    {
        AiServiceSupervisor supervisor(options(m_model), m_clock);
        AiServiceCall call(m_network, m_clock, supervisor);
        // Sends a request for notes on a meeting of the given number of lines. With equal lines
        // the requests differ only in their operationID, new on each call, so recognising a
        // repeated request cannot depend on that ID.
        const auto notes = [&](int lines, bool crash) {
            MeetingNotesRequest request;
            request.operationID = QUuid::createUuid().toString(QUuid::WithoutBraces);
            request.notesLanguage = QStringLiteral("en");
            request.meeting = {QStringLiteral("2026-03-05"), lines * 10, QStringLiteral("Planning")};
            request.speakers = {{QStringLiteral("S0"), true}, {QStringLiteral("S1"), false}};
            for (int i = 1; i <= lines; ++i)
                request.utterances.push_back({QStringLiteral("u%1").arg(i), QStringLiteral("S%1").arg(i % 2), i * 10.0, i * 10.0 + 8,
                                              QStringLiteral("line %1 about the release date and the budget of the launch").arg(i)});
            AiServiceCall::Post post;
            post.path = QLatin1String(kMeetingNotesPath);
            post.body = *request.toJson();
            post.eventStream = true;
            // The callback returns true at a "result" or "error" event, the two that end the
            // answer; others, such as "progress", let the stream go on.
            return awaitTask(call.post(post, [&](const EventStreamParser::Event &event) {
                // At its first step, as a fault in inference would end it.
                if (crash && event.name == QLatin1String("progress")) {
                    // processId is 0 when no service runs, and kill with pid 0 would signal the
                    // test's own process group.
                    if (const qint64 pid = supervisor.processId(); pid > 0)
                        ::kill(pid_t(pid), SIGSEGV);
                }
                return event.name == QLatin1String("result") || event.name == QLatin1String("error");
            }, {}));
        };
        // One process ID for each time the service became ready, so its size counts the starts.
        QList<qint64> started;
        connect(&supervisor, &AiServiceSupervisor::stateChanged, this, [&] {
            if (supervisor.state() == AiServiceSupervisor::State::ready)
                started << supervisor.processId();
        });

        const auto first = notes(40, true);
        QVERIFY(!first);
        QCOMPARE(first.error(), AiServiceTarget::serviceStopped());
        const auto second = notes(40, true);
        QVERIFY(!second);
        QCOMPARE(second.error(), AiServiceTarget::serviceStoppedAgain());
        // Two tries and two starts: neither call started the service again by itself after the
        // crash.
        QCOMPARE(started.size(), 2);
        QVERIFY(started.at(0) != started.at(1));

        // Would not crash the service this time, so the error must come from what is remembered of
        // the first two tries.
        const auto third = notes(40, false);
        QVERIFY(!third);
        QCOMPARE(third.error(), AiServiceTarget::serviceStoppedAgain());
        QCOMPARE(started.size(), 2);
        // The refusal left no process behind, so the next request has to start one.
        QCOMPARE(supervisor.processId(), 0);

        // Two lines in place of 40 make it a different request, which the refusal must not touch.
        const auto other = notes(2, false);
        QVERIFY2(other, qPrintable(other ? QString() : other.error().code));
        QCOMPARE(started.size(), 3);
    }

    void aTruncatedModelFailsWithItsReason()
    {
        const QString path = m_dir.filePath(QStringLiteral("truncated.gguf"));
        // Cuts a copy, because the other tests go on using the whole model.
        QVERIFY(QFile::copy(m_model, path));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // Keeps the first two thirds, so the file still begins as a model and breaks off further
        // in.
        QVERIFY(file.resize(file.size() * 2 / 3));
        file.close();
        AiServiceSupervisor supervisor(options(path), m_clock);
        const auto endpoint = awaitTask(supervisor.ensureRunning());
        QVERIFY(!endpoint);
        QCOMPARE(supervisor.state(), AiServiceSupervisor::State::failed);
        // Compares only the fixed opening; the reason that follows it is the loader's and may
        // change in wording.
        QVERIFY2(supervisor.failureReason().startsWith(QLatin1String("The AI service could not start: ")),
                 qPrintable(supervisor.failureReason()));
        QCOMPARE(supervisor.processId(), 0);
    }

    void twoInstancesRunTheirOwn()
    {
        AiServiceSupervisor first(options(m_model), m_clock);
        // Both supervisors stay in scope to the end, so their services run side by side.
        AiServiceSupervisor second(options(m_model), m_clock);
        const auto a = awaitTask(first.ensureRunning());
        const auto b = awaitTask(second.ensureRunning());
        QVERIFY(a && b);
        QVERIFY(a->baseUrl.port() != b->baseUrl.port());
        // The second service's address with the first one's token. The last check sends the same
        // request with its own token and gets through, so the refusal here is about the token.
        AiServiceSupervisor::Endpoint crossed = *b;
        crossed.authorization = a->authorization;
        QCOMPARE(status(crossed, "GET", QLatin1String(aiservice::kLivePath), true), 401);
        QCOMPARE(status(*b, "GET", QLatin1String(aiservice::kLivePath), true), aiservice::kLiveUnavailableStatus);
    }
};

QTEST_GUILESS_MAIN(TestAiServiceSupervisorProgram)
#include "tst_AiServiceSupervisorProgram.moc"
