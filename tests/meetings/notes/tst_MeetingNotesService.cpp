#include "meetings/notes/MeetingNotesService.h"
#include "ai/FixedAiServiceTarget.h"

#include "../SmallFilesystem.h"
#include "../store/StoreFixture.h"
#include "aiservice/StandInAiService.h"
#include "core/StoredJson.h"

#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <deque>

using namespace qh;
using namespace qh::test;
using Service = MeetingNotesService;
using Decision = MeetingNotesService::RetryDecision;
using Outcome = Result<MeetingNotesResult, AiServiceFailure>;

Q_DECLARE_METATYPE(qh::AiServiceFailure)
Q_DECLARE_METATYPE(qh::MeetingNotesService::RetryDecision)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

MeetingNotesResult notesFor(const QByteArray &body)
{
    const QJsonObject notes = StandInAiService::defaultNotes(QJsonDocument::fromJson(body).object());
    MeetingNotesResult result;
    result.notes = *MeetingNotesPayload::fromJson(meetingjson::Json::parse(QJsonDocument(notes).toJson().toStdString()));
    return result;
}

// Answers from a script, then with notes built from the body.
class ScriptedRequester final : public MeetingNotesRequesting {
public:
    std::deque<AiServiceFailure> failures;
    bool alwaysFail = false;
    QList<QByteArray> bodies;
    // Called as each request arrives, before it is answered.
    std::function<void()> onRequest;

    QCoro::Task<Outcome> requestNotes(QByteArray body, std::function<void(MeetingNotesStage)> onStage, CancellationToken) override
    {
        bodies << body;
        if (onRequest)
            onRequest();
        if (onStage)
            onStage(MeetingNotesStage::Writing);
        if (!failures.empty()) {
            const AiServiceFailure failure = failures.front();
            if (!alwaysFail)
                failures.pop_front();
            co_return Outcome(failure);
        }
        co_return Outcome(notesFor(body));
    }
};

class FakeConnectivity final : public MeetingConnectivity {
public:
    bool online = true;
    bool isOnline() const override { return online; }
    void set(bool value)
    {
        online = value;
        if (onChange)
            onChange();
    }
};

const QString kWords = QStringLiteral("we agreed to ship the release on friday and to ask the design team for the final icons "
                                      "before the review next week so that everyone can test it today");

} // namespace

class TestMeetingNotesService : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreFixture> m_fixture;
    ScriptedRequester m_requester;
    FakeConnectivity m_connectivity;
    std::unique_ptr<Service> m_service;
    QUuid m_id;

    // Whether the AI runs on another computer, whether this copy has AI at all and whether it
    // takes requests now, as the settings say at each read.
    bool m_aiElsewhere = true;
    bool m_hasService = true;
    bool m_aiAvailable = true;

    std::unique_ptr<Service> makeService(MeetingNotesRequesting *requester)
    {
        Service::Dependencies deps;
        deps.store = m_fixture->store.get();
        deps.requester = requester;
        deps.connectivity = &m_connectivity;
        deps.clock = &m_fixture->clock;
        deps.settings = [this] {
            Service::Settings settings;
            settings.hasService = m_hasService;
            settings.available = m_aiAvailable;
            settings.needsConnection = m_aiElsewhere;
            return settings;
        };
        return std::make_unique<Service>(deps);
    }

    void writeTranscript(const QUuid &id, const QString &text)
    {
        MeetingTranscript transcript;
        MeetingTranscript::Speaker self;
        self.id = QStringLiteral("S0");
        self.isSelf = true;
        transcript.speakers = {self};
        MeetingTranscript::Utterance u;
        u.id = QStringLiteral("m0");
        u.speaker = QStringLiteral("S0");
        u.start = 1;
        u.end = 9;
        u.text = text;
        transcript.utterances = {u};
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(transcript.toJson(), QStringLiteral("transcript.json"), id)); }));
    }

    MeetingNotesState notesState(const QUuid &id)
    {
        return m_fixture->call([&](MeetingStore &s) { return s.record(id)->notes; });
    }
    bool hasFile(const QUuid &id, const QString &name) { return QFile::exists(m_fixture->path(id, name)); }

    // Starts the job (or the next attempt) and waits for its run to end.
    static bool awaitRun(Service &service, const std::function<void()> &start)
    {
        QSignalSpy finished(&service, &Service::runFinished);
        start();
        return finished.count() > 0 || finished.wait(20000);
    }
    void advanceToNextAttempt()
    {
        const auto job = m_service->job(m_id);
        QVERIFY(job && job->nextAttemptAt);
        const qint64 ms = m_fixture->clock.wallNow().msecsTo(*job->nextAttemptAt);
        QVERIFY(awaitRun(*m_service, [&] { m_fixture->clock.advance(std::chrono::milliseconds(ms)); }));
    }

private Q_SLOTS:
    void init()
    {
        m_fixture = std::make_unique<StoreFixture>();
        m_requester = ScriptedRequester();
        m_connectivity.online = true;
        m_aiElsewhere = true;
        m_hasService = true;
        m_aiAvailable = true;
        m_id = m_fixture->create();
        writeTranscript(m_id, kWords);
        m_service = makeService(&m_requester);
    }
    void cleanup()
    {
        m_service.reset();
        m_fixture.reset();
    }

    void notesOverTheStandInService()
    {
        QNetworkAccessManager session;
        session.setProxy(QNetworkProxy::NoProxy);
        StandInAiService stand;
        QVERIFY(stand.start());
        FixedAiServiceTarget target(stand.baseUrl(), nullptr);
        MeetingNotesClient client(session, target);
        m_service = makeService(&client);
        QList<MeetingNotesStage> stages;
        connect(m_service.get(), &Service::activityChanged, this, [&](const QUuid &id) {
            const auto it = m_service->activity().constFind(id);
            if (it != m_service->activity().cend() && it->kind == Service::Activity::Kind::Generating
                && (stages.isEmpty() || stages.last() != it->stage))
                stages << it->stage;
        });
        QSignalSpy written(m_service.get(), &Service::notesWritten);
        QTest::ignoreMessage(QtInfoMsg, "Meeting notes written (attempt 1)");
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        QCOMPARE(written.count(), 1);
        QVERIFY2(stand.notes().bodyProblems.isEmpty(), qPrintable(stand.notes().bodyProblems.join(u", ")));
        QCOMPARE(stages, (QList<MeetingNotesStage>{MeetingNotesStage::Waiting, MeetingNotesStage::Thinking,
                                                   MeetingNotesStage::Writing, MeetingNotesStage::Checking}));
        QVERIFY(m_service->activity().isEmpty());
        QVERIFY(!hasFile(m_id, MeetingNotesJob::fileName));
        QCOMPARE(notesState(m_id), MeetingNotesState::Ready);

        // The stored document, with its generation (the job's random identifier) set aside.
        auto stored = meetingjson::Json::parse(readBytes(m_fixture->path(m_id, QStringLiteral("notes.json"))).toStdString());
        QVERIFY(stored.contains("generation"));
        stored["generation"] = "GENERATION";
        QFile golden(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/meetings/notes/golden/notes.json"));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        const auto expected = meetingjson::Json::parse(golden.readAll().toStdString());
        if (stored != expected)
            qWarning("%s", stored.dump().c_str());
        QVERIFY(stored == expected);
    }

    void retryDecisions_data()
    {
        QTest::addColumn<AiServiceFailure>("failure");
        QTest::addColumn<int>("attempt");
        QTest::addColumn<bool>("online");
        QTest::addColumn<Decision>("decision");
        const AiServiceFailure network = AiServiceFailure::network();
        const double backoff[] = {30, 120, 600, 1800};
        for (int attempt = 1; attempt <= 4; ++attempt)
            QTest::addRow("network online %d", attempt) << network << attempt << true << Decision::retry(backoff[attempt - 1]);
        QTest::newRow("network online 5") << network << 5 << true << Decision::giveUp();
        QTest::newRow("network offline 9") << network << 9 << false << Decision::waitForConnection();
        QTest::newRow("overloaded offline") << AiServiceFailure{QStringLiteral("provider_overloaded"), true, {}, 200} << 2 << false
                                            << Decision::retry(120);
        const auto limited = [](std::optional<double> after) { return AiServiceFailure{QStringLiteral("rate_limited"), true, after, 429}; };
        QTest::newRow("rate limited 5 s") << limited(5.0) << 1 << true << Decision::retry(30);
        QTest::newRow("rate limited 200000 s") << limited(200000.0) << 1 << true << Decision::retry(86400);
        QTest::newRow("rate limited, no header") << limited({}) << 6 << true << Decision::retry(30);
        QTest::newRow("rate limited, 7th") << limited(5.0) << 7 << true << Decision::giveUp();
        const auto unavailable = [](std::optional<double> after) {
            return AiServiceFailure{QStringLiteral("service_unavailable"), true, after, 503};
        };
        QTest::newRow("unavailable") << unavailable({}) << 1 << true << Decision::retry(3600);
        QTest::newRow("unavailable 7200") << unavailable(7200.0) << 1 << true << Decision::retry(7200);
        const AiServiceFailure invalid{QStringLiteral("invalid_provider_output"), true, {}, 200};
        QTest::newRow("invalid output 1") << invalid << 1 << true << Decision::retry(30);
        QTest::newRow("invalid output 2") << invalid << 2 << true << Decision::giveUp();
        const AiServiceFailure other{QStringLiteral("odd"), true, {}, 503};
        QTest::newRow("unlisted 503, 4th") << other << 4 << true << Decision::retry(1800);
        QTest::newRow("unlisted 503, 5th") << other << 5 << true << Decision::giveUp();
        QTest::newRow("unlisted 404") << AiServiceFailure{QStringLiteral("http_404"), false, {}, 404} << 1 << true << Decision::giveUp();
        QTest::newRow("not retryable but retry-after") << AiServiceFailure{QStringLiteral("rate_limited"), false, 60.0, 400} << 1 << true
                                                       << Decision::retry(60);
    }

    void retryDecisions()
    {
        QFETCH(AiServiceFailure, failure);
        QFETCH(int, attempt);
        QFETCH(bool, online);
        QFETCH(Decision, decision);
        QCOMPARE(Service::retryDecision(failure, attempt, online), decision);
    }

    void backoffUntilGivenUpThenManualRetry()
    {
        m_requester.failures = {AiServiceFailure::network()};
        m_requester.alwaysFail = true;
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        for (const int delay : {30, 120, 600, 1800}) {
            const auto job = m_service->job(m_id);
            QCOMPARE(m_fixture->clock.wallNow().secsTo(*job->nextAttemptAt), qint64(delay));
            QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::Failed);
            QCOMPARE(m_service->activity().value(m_id).retryAt, job->nextAttemptAt);
            QCOMPARE(notesState(m_id), MeetingNotesState::Failed);
            advanceToNextAttempt();
        }
        QCOMPARE(m_requester.bodies.size(), 5);
        auto job = m_service->job(m_id);
        QVERIFY(job->manual);
        QVERIFY(!job->nextAttemptAt);
        QCOMPARE(job->attempts, qint64(5));
        QCOMPARE(m_service->activity().value(m_id), (Service::Activity{Service::Activity::Kind::Failed, MeetingNotesStage::Waiting,
                                                                       QStringLiteral("network"), {}}));
        // The file holds the same job.
        const auto stored = m_fixture->call([&](MeetingStore &s) { return s.readFileAs<MeetingNotesJob>(MeetingNotesJob::fileName, m_id); });
        QCOMPARE(stored, job);

        // A manual retry keeps the count, so the next backoff failure gives up again at once.
        QVERIFY(awaitRun(*m_service, [&] { m_service->retry(m_id); }));
        QCOMPARE(m_requester.bodies.size(), 6);
        QVERIFY(m_service->job(m_id)->manual);
    }

    void offlineWaitsForTheNetwork()
    {
        m_requester.failures = {AiServiceFailure::network()};
        m_connectivity.online = false;
        // Offline, a new job is not started.
        m_service->enqueue(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForConnection, 20000);
        QVERIFY(m_requester.bodies.isEmpty());

        // Online: it runs; the network fails while offline again, so it waits.
        QVERIFY(awaitRun(*m_service, [&] {
            m_connectivity.online = true;
            m_connectivity.set(true);
            m_connectivity.online = false;
        }));
        QCOMPARE(m_requester.bodies.size(), 1);
        QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForConnection);
        QCOMPARE(notesState(m_id), MeetingNotesState::WaitingForConnection);
        QCOMPARE(m_service->job(m_id)->attempts, qint64(1));
        QVERIFY(!m_service->job(m_id)->nextAttemptAt);

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        QVERIFY(awaitRun(*m_service, [&] { m_connectivity.set(true); }));
        QCOMPARE(written.count(), 1);
        QCOMPARE(notesState(m_id), MeetingNotesState::Ready);
    }

    // Due jobs run one at a time, the one asked for first before the other, whichever meeting it
    // is; the later job keeps waiting, not started, until the first run has ended.
    void dueJobsRunOneAtATimeOldestFirst_data()
    {
        QTest::addColumn<bool>("firstMeetingFirst");
        QTest::newRow("first meeting asked first") << true;
        QTest::newRow("second meeting asked first") << false;
    }

    void dueJobsRunOneAtATimeOldestFirst()
    {
        QFETCH(bool, firstMeetingFirst);
        const QUuid other = m_fixture->create(800000200);
        writeTranscript(other, kWords);
        const QUuid older = firstMeetingFirst ? m_id : other;
        const QUuid newer = firstMeetingFirst ? other : m_id;
        m_connectivity.online = false;
        m_service->enqueue(older);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->activity().value(older).kind, Service::Activity::Kind::WaitingForConnection, 20000);
        m_fixture->clock.advance(std::chrono::minutes(5));
        m_service->enqueue(newer);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->activity().value(newer).kind, Service::Activity::Kind::WaitingForConnection, 20000);

        std::optional<Service::Activity::Kind> newerDuringFirstRun;
        m_requester.onRequest = [&] {
            if (m_requester.bodies.size() == 1)
                newerDuringFirstRun = m_service->activity().value(newer).kind;
        };
        QSignalSpy written(m_service.get(), &Service::notesWritten);
        m_connectivity.set(true);
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000);
        QCOMPARE(written.at(0).first().value<QUuid>(), older);
        QCOMPARE(written.at(1).first().value<QUuid>(), newer);
        QCOMPARE(newerDuringFirstRun, std::optional(Service::Activity::Kind::WaitingForConnection));
        QCOMPARE(m_requester.bodies.size(), 2);
    }

    // The AI on this computer needs no network: offline, the job runs, and a failure to reach
    // the service is retried on the backoff instead of waiting for a connection that changes
    // nothing. A job parked while the AI ran elsewhere starts once it runs here.
    void aServiceHereWritesNotesOffline()
    {
        m_connectivity.online = false;
        m_service->enqueue(m_id);
        QTRY_COMPARE_WITH_TIMEOUT(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForConnection,
                                  20000);
        QVERIFY(m_requester.bodies.isEmpty());

        m_requester.failures = {AiServiceFailure::network()};
        QVERIFY(awaitRun(*m_service, [&] {
            m_aiElsewhere = false;
            m_service->settingsChanged();
        }));
        QCOMPARE(m_requester.bodies.size(), 1);
        const Service::Activity failed = m_service->activity().value(m_id);
        QCOMPARE(failed.kind, Service::Activity::Kind::Failed);
        QVERIFY(failed.retryAt);
        QCOMPARE(notesState(m_id), MeetingNotesState::Failed);

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        advanceToNextAttempt();
        QCOMPARE(written.count(), 1);
        QCOMPARE(notesState(m_id), MeetingNotesState::Ready);
    }

    void jobsSurviveARestart()
    {
        const QUuid givenUp = m_fixture->create(800000100);
        writeTranscript(givenUp, kWords);
        m_connectivity.online = false;
        m_service->enqueue(m_id);
        QTRY_VERIFY_WITH_TIMEOUT(hasFile(m_id, MeetingNotesJob::fileName), 20000);
        MeetingNotesJob manual = MeetingNotesJob::make(m_fixture->clock.wallNow());
        manual.manual = true;
        manual.attempts = 3;
        manual.lastErrorCode = QStringLiteral("http_404");
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(manual.toJson(), MeetingNotesJob::fileName, givenUp)); }));

        m_service.reset();
        m_fixture->reopen();
        m_connectivity.online = true;
        m_service = makeService(&m_requester);
        QSignalSpy written(m_service.get(), &Service::notesWritten);
        m_service->restoreJobs();
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 20000);
        QCOMPARE(written.first().first().value<QUuid>(), m_id);
        QCOMPARE(m_requester.bodies.size(), 1);
        QCOMPARE(m_service->activity().value(givenUp), (Service::Activity{Service::Activity::Kind::Failed, MeetingNotesStage::Waiting,
                                                                          QStringLiteral("http_404"), {}}));
        QVERIFY(hasFile(givenUp, MeetingNotesJob::fileName));
    }

    void contractFallsBackToM1Once()
    {
        m_requester.failures = {AiServiceFailure{QStringLiteral("unsupported_contract"), false, {}, 400},
                                AiServiceFailure{QStringLiteral("unsupported_contract"), false, {}, 400}};
        QSignalSpy written(m_service.get(), &Service::notesWritten);
        QTest::ignoreMessage(QtInfoMsg, "The Worker doesn't take m2 notes; using m1");
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        // Due again at once, with m1; m1 refused as well is given up.
        QTRY_COMPARE_WITH_TIMEOUT(m_requester.bodies.size(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(m_service->job(m_id) && m_service->job(m_id)->manual, 20000);
        QCOMPARE(QJsonDocument::fromJson(m_requester.bodies[0]).object().value(u"requestVersion").toString(), QStringLiteral("m2"));
        QCOMPARE(QJsonDocument::fromJson(m_requester.bodies[1]).object().value(u"requestVersion").toString(), QStringLiteral("m1"));
        QCOMPARE(m_service->contract(), MeetingNotesRequestBody::Contract::M1);
        QCOMPARE(written.count(), 0);
    }

    void unconfirmedRetirementIsBounded()
    {
        // A store that writes the notes but never confirms the retirement of the job that asked:
        // its job file is replaced while the notes are written, and the notes it holds are not
        // that job's by the time the next attempt looks.
        m_service.reset();
        MeetingStore::Ports ports;
        ports.carryOver = [this](const std::optional<meetingjson::Json> &, const meetingjson::Json &, const meetingjson::Json &,
                                 const meetingjson::Json &, MeetingEdits &) {
            MeetingNotesJob other = MeetingNotesJob::make(QDateTime::currentDateTimeUtc());
            writeBytes(m_fixture->path(m_id, MeetingNotesJob::fileName), QByteArray::fromStdString(other.toJson().dump()));
            return meetingjson::Json::object();
        };
        m_fixture->reopen(ports);
        m_service = makeService(&m_requester);
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        for (int attempt = 1; attempt <= 4; ++attempt) {
            QVERIFY(m_service->job(m_id));
            QCOMPARE(m_service->job(m_id)->lastErrorCode, std::optional<QString>(QStringLiteral("save_failed")));
            const QString notesFile = m_fixture->path(m_id, QStringLiteral("notes.json"));
            auto notes = meetingjson::Json::parse(readBytes(notesFile).toStdString());
            notes["generation"] = "another";
            QVERIFY(writeBytes(notesFile, QByteArray::fromStdString(notes.dump())));
            advanceToNextAttempt();
        }
        QCOMPARE(m_requester.bodies.size(), 5);
        QVERIFY(m_service->job(m_id)->manual);
        QCOMPARE(m_service->activity().value(m_id).code, QStringLiteral("save_failed"));
    }

    // The earlier notes' action items reach the task carry-over as the user reads them: speaker
    // placeholders named (the user by first name, or "You"; a voice linked to a contact by the
    // contact's name), other text as it was.
    void carryOverGetsEarlierItemsWithNames_data()
    {
        QTest::addColumn<std::optional<QString>>("firstName");
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("linked");
        QTest::addColumn<QString>("named");
        const QString self = QStringLiteral("{{S0}} sends the deck");
        QTest::newRow("first name") << std::optional<QString>(QStringLiteral("Ana")) << self << false << QStringLiteral("Ana sends the deck");
        QTest::newRow("no first name") << std::optional<QString>() << self << false << QStringLiteral("You sends the deck");
        QTest::newRow("voice linked to a contact")
            << std::optional<QString>(QStringLiteral("Ana")) << QStringLiteral("{{S1}} sends the deck") << true
            << QStringLiteral("Maria Lopez sends the deck");
        QTest::newRow("voice not linked") << std::optional<QString>(QStringLiteral("Ana"))
                                          << QStringLiteral("{{S1}} sends the deck") << false
                                          << QStringLiteral("Everyone else sends the deck");
    }
    void carryOverGetsEarlierItemsWithNames()
    {
        QFETCH(std::optional<QString>, firstName);
        QFETCH(QString, item);
        QFETCH(bool, linked);
        QFETCH(QString, named);
        const MeetingPerson maria{QUuid::createUuid(), QStringLiteral("Maria Lopez"), std::nullopt};
        if (linked) {
            MeetingEdits edits;
            edits.speakerContacts.insert(QStringLiteral("S1"), maria.id);
            QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(edits.toJson(), QStringLiteral("edits.json"), m_id)); }));
        }
        MeetingNotesDocument earlier;
        earlier.generation = QStringLiteral("earlier");
        earlier.generatedAt = m_fixture->clock.wallNow();
        MeetingNotesPayload::ActionItem placeholder;
        placeholder.text = item;
        MeetingNotesPayload::ActionItem plain;
        plain.text = QStringLiteral("Book the room {for} Friday");
        earlier.notes.actionItems = {placeholder, plain};
        QVERIFY(writeBytes(m_fixture->path(m_id, MeetingNotesDocument::fileName), QByteArray::fromStdString(earlier.toJson().dump())));

        m_service.reset();
        meetingjson::Json texts;
        MeetingStore::Ports ports;
        ports.carryOver = [&texts](const std::optional<meetingjson::Json> &, const meetingjson::Json &, const meetingjson::Json &given,
                                   const meetingjson::Json &, MeetingEdits &) {
            texts = given;
            return meetingjson::Json::object();
        };
        m_fixture->reopen(ports);
        Service::Dependencies deps;
        deps.store = m_fixture->store.get();
        deps.requester = &m_requester;
        deps.connectivity = &m_connectivity;
        deps.clock = &m_fixture->clock;
        deps.userFirstName = firstName;
        deps.people = [maria]() -> QCoro::Task<QList<MeetingPerson>> { co_return QList<MeetingPerson>{maria}; };
        m_service = std::make_unique<Service>(deps);
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        QVERIFY(texts.is_object());
        QCOMPARE(QString::fromStdString(texts.value("0", std::string())), named);
        QCOMPARE(QString::fromStdString(texts.value("1", std::string())), QStringLiteral("Book the room {for} Friday"));
    }

    void systemConnectivityReportsChangesOnce()
    {
        SystemMeetingConnectivity connectivity;
        int calls = 0;
        connectivity.onChange = [&] { ++calls; };
        const bool start = connectivity.isOnline();
        connectivity.report(start);
        QCOMPARE(calls, 0);
        connectivity.report(!start);
        connectivity.report(!start);
        QCOMPARE(calls, 1);
        int replaced = 0;
        connectivity.onChange = [&] { ++replaced; };
        connectivity.report(start);
        QCOMPARE(calls, 1);
        QCOMPARE(replaced, 1);
        QCOMPARE(connectivity.isOnline(), start);
    }

    // A network without the internet still reaches an AI service on that network; only no
    // network at all is offline.
    void systemConnectivityCountsAnyNetworkAsOnline()
    {
        using R = QNetworkInformation::Reachability;
        QVERIFY(!SystemMeetingConnectivity::isUsable(R::Disconnected));
        for (R r : {R::Local, R::Site, R::Online, R::Unknown})
            QVERIFY2(SystemMeetingConnectivity::isUsable(r), QByteArray::number(int(r)).constData());
    }

    // Without any AI service (no service address, or a copy built without AI), the notes fail
    // as "unavailable" and wait for the user: a job left from an earlier launch and one asked
    // for now both stay, parked, with their files, the record failed and nothing sent. Neither
    // the clock nor a relaunch starts them again; Try Again, once a service is set, writes them.
    void noServiceFailsAndWaitsForTryAgain_data()
    {
        QTest::addColumn<bool>("withRequester");
        QTest::addColumn<bool>("hasService");
        QTest::addColumn<bool>("relaunch");
        QTest::newRow("no AI service address, relaunched with one") << false << true << true;
        QTest::newRow("a copy without AI, then a service set") << true << false << false;
        QTest::newRow("a copy without AI, relaunched with a service") << true << false << true;
    }
    void noServiceFailsAndWaitsForTryAgain()
    {
        QFETCH(bool, withRequester);
        QFETCH(bool, hasService);
        QFETCH(bool, relaunch);
        const QUuid waiting = m_fixture->create(800000100);
        writeTranscript(waiting, kWords);
        const MeetingNotesJob left = MeetingNotesJob::make(m_fixture->clock.wallNow());
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(left.toJson(), MeetingNotesJob::fileName, waiting)); }));

        m_hasService = hasService;
        m_aiAvailable = false;
        m_service = makeService(withRequester ? &m_requester : nullptr);
        QVERIFY(awaitRun(*m_service, [&] { m_service->restoreJobs(); }));
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        const auto parked = [&](const QUuid &id) {
            const auto job = m_service->job(id);
            QVERIFY2(job && job->manual && !job->nextAttemptAt, qPrintable(id.toString()));
            QCOMPARE(job->lastErrorCode, std::optional<QString>(QStringLiteral("unavailable")));
            QCOMPARE(m_service->activity().value(id),
                     (Service::Activity{Service::Activity::Kind::Failed, MeetingNotesStage::Waiting, QStringLiteral("unavailable"), {}}));
            QVERIFY(hasFile(id, MeetingNotesJob::fileName));
        };
        for (const QUuid &id : {waiting, m_id}) {
            parked(id);
            QTRY_COMPARE_WITH_TIMEOUT(notesState(id), MeetingNotesState::Failed, 20000);
        }
        m_fixture->clock.advance(std::chrono::hours(24));
        QCoreApplication::processEvents();
        QVERIFY(!m_service->isRunning());

        // A service is set: nothing starts by itself, Try Again writes the notes.
        m_hasService = true;
        m_aiAvailable = true;
        if (relaunch) {
            m_service = makeService(&m_requester);
            QCoro::waitFor(m_service->restoreJobs());
            QCoreApplication::processEvents();
        } else {
            m_service->settingsChanged();
        }
        for (const QUuid &id : {waiting, m_id})
            parked(id);
        QVERIFY(!m_service->isRunning());
        QVERIFY(m_requester.bodies.isEmpty());
        QSignalSpy written(m_service.get(), &Service::notesWritten);
        for (const QUuid &id : {waiting, m_id})
            QVERIFY(awaitRun(*m_service, [&] { m_service->retry(id); }));
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000);
        for (const QUuid &id : {waiting, m_id}) {
            QCOMPARE(notesState(id), MeetingNotesState::Ready);
            QVERIFY(!hasFile(id, MeetingNotesJob::fileName));
        }
        QCOMPARE(m_requester.bodies.size(), 2);
    }

    // A meeting that cannot be changed keeps no job: none in memory, no file, nothing shown, and
    // the log says why, as an error.
    void aReadOnlyMeetingKeepsNoJob()
    {
        m_fixture->call([&](MeetingStore &s) { s.markReadOnly(m_id); });
        QTest::ignoreMessage(QtCriticalMsg,
                             "Notes job not saved: This meeting was saved by a newer version of Quillhaven and cannot be changed.");
        QCoro::waitFor(m_service->enqueue(m_id));
        QVERIFY(!m_service->job(m_id));
        QVERIFY(!hasFile(m_id, MeetingNotesJob::fileName));
        QVERIFY(!m_service->activity().contains(m_id));
        QVERIFY(m_requester.bodies.isEmpty());
    }

    // AI that can't be used yet (its model still downloading, its service failing to start, no
    // token read yet, a certificate not trusted yet) keeps the notes: a job left from an earlier
    // launch and one asked for now wait for it, as jobs wait for a network, and both are written
    // once it can be used, without being asked for again.
    void notesWaitForTheAI()
    {
        const QUuid left = m_fixture->create(800000100);
        writeTranscript(left, kWords);
        const MeetingNotesJob job = MeetingNotesJob::make(m_fixture->clock.wallNow());
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(job.toJson(), MeetingNotesJob::fileName, left)); }));
        m_aiAvailable = false;
        m_service = makeService(&m_requester);
        QCoro::waitFor(m_service->restoreJobs());
        QCoro::waitFor(m_service->enqueue(m_id));
        QCoreApplication::processEvents();
        for (const QUuid &id : {left, m_id}) {
            QCOMPARE(m_service->activity().value(id).kind, Service::Activity::Kind::WaitingForAI);
            QVERIFY(hasFile(id, MeetingNotesJob::fileName));
            QVERIFY(m_service->job(id) && !m_service->job(id)->manual);
        }
        QCOMPARE(notesState(m_id), MeetingNotesState::Pending);
        QVERIFY(m_requester.bodies.isEmpty());

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        m_aiAvailable = true;
        m_service->settingsChanged();
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 20000);
        QCOMPARE(notesState(left), MeetingNotesState::Ready);
        QCOMPARE(notesState(m_id), MeetingNotesState::Ready);
        QVERIFY(m_service->activity().isEmpty());
    }

    // The AI stopping while the notes are asked for (its service could not start) leaves the job
    // waiting for it rather than failed on the backoff; back, it runs at once.
    void aFailureAsTheAIGoesWaitsForIt()
    {
        m_requester.failures = {AiServiceFailure::network()};
        m_requester.onRequest = [this] { m_aiAvailable = false; };
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        m_requester.onRequest = {};
        QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForAI);
        const auto job = m_service->job(m_id);
        QVERIFY(job && !job->manual && !job->nextAttemptAt);
        QCOMPARE(job->attempts, qint64(1));
        QCOMPARE(notesState(m_id), MeetingNotesState::Pending);

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        QVERIFY(awaitRun(*m_service, [&] {
            m_aiAvailable = true;
            m_service->settingsChanged();
        }));
        QCOMPARE(written.count(), 1);
        QCOMPARE(m_requester.bodies.size(), 2);
    }

    // A retry timed before the AI went keeps its time: it shows the wait for the AI meanwhile,
    // then its retry time again, and runs only when that comes.
    void aTimedRetryKeepsItsTimeAcrossTheWait()
    {
        m_requester.failures = {AiServiceFailure::network()};
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        const Service::Activity timed = m_service->activity().value(m_id);
        QCOMPARE(timed.kind, Service::Activity::Kind::Failed);
        QVERIFY(timed.retryAt);

        m_aiAvailable = false;
        m_service->settingsChanged();
        QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForAI);
        m_aiAvailable = true;
        m_service->settingsChanged();
        QCOMPARE(m_service->activity().value(m_id), timed);
        QCOMPARE(m_requester.bodies.size(), 1);

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        advanceToNextAttempt();
        QCOMPARE(written.count(), 1);
    }

    // A retry time far ahead is waited for a day at a time: one days ahead runs its job when it
    // comes, and one centuries ahead (a damaged job file) keeps one wake armed instead of
    // waking at once over and over.
    void aFarRetryTimeIsWaitedForADayAtATime()
    {
        const QUuid damaged = m_fixture->create(800000100);
        writeTranscript(damaged, kWords);
        const QDateTime now = m_fixture->clock.wallNow();
        MeetingNotesJob soon = MeetingNotesJob::make(now);
        soon.nextAttemptAt = now.addDays(3);
        MeetingNotesJob centuries = MeetingNotesJob::make(now);
        centuries.nextAttemptAt = now.addYears(1000);
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(soon.toJson(), MeetingNotesJob::fileName, m_id)); }));
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(centuries.toJson(), MeetingNotesJob::fileName, damaged)); }));
        const int pending = m_fixture->clock.pendingCount();

        m_service->restoreJobs();
        QTRY_VERIFY_WITH_TIMEOUT(m_service->job(m_id) && m_service->job(damaged), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->clock.pendingCount(), pending + 1, 20000);
        m_fixture->clock.advance(std::chrono::hours(24));
        QCOMPARE(m_requester.bodies.size(), 0);

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        QVERIFY(awaitRun(*m_service, [&] { m_fixture->clock.advance(std::chrono::hours(48)); }));
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 20000);
        QCOMPARE(written.first().first().value<QUuid>(), m_id);
        QTRY_COMPARE_WITH_TIMEOUT(m_fixture->clock.pendingCount(), pending + 1, 20000);
        m_fixture->clock.advance(std::chrono::hours(24 * 30));
        QCOMPARE(m_requester.bodies.size(), 1);
        QCOMPARE(m_service->activity().value(damaged).kind, Service::Activity::Kind::Queued);
    }

    // Without a clock of its own the service waits on the event loop's timers: a retry an hour
    // ahead is not tried again and again at once.
    void aRetryTimeIsWaitedForWithoutAClock()
    {
        Service::Dependencies deps;
        deps.store = m_fixture->store.get();
        deps.requester = &m_requester;
        deps.connectivity = &m_connectivity;
        deps.settings = [] { return Service::Settings{}; };
        m_service = std::make_unique<Service>(deps);
        MeetingNotesJob later = MeetingNotesJob::make(QDateTime::currentDateTimeUtc());
        later.nextAttemptAt = QDateTime::currentDateTimeUtc().addSecs(3600);
        QVERIFY(m_fixture->call([&](MeetingStore &s) { return bool(s.writeFile(later.toJson(), MeetingNotesJob::fileName, m_id)); }));

        m_service->restoreJobs();
        QTRY_VERIFY_WITH_TIMEOUT(m_service->job(m_id), 20000);
        QCOMPARE(m_requester.bodies.size(), 0);
        QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::Queued);
    }

    // A meeting the model's window can't hold is given up, since trying again meets the same
    // window; another model (one chosen here, the server or its model changed) writes its notes
    // unasked. Notes given up for another reason wait for the user's Try Again.
    void anotherModelWritesNotesTheLastCouldNotHold()
    {
        const QUuid refused = m_fixture->create(800000200);
        writeTranscript(refused, kWords);
        m_requester.failures = {AiServiceFailure{QStringLiteral("context_too_small"), false, {}, 200},
                                AiServiceFailure{QStringLiteral("provider_unauthorized"), false, {}, 200}};
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(refused); }));
        for (const QUuid &id : {m_id, refused}) {
            QVERIFY(m_service->job(id) && m_service->job(id)->manual);
            QCOMPARE(notesState(id), MeetingNotesState::Failed);
        }

        QSignalSpy written(m_service.get(), &Service::notesWritten);
        QVERIFY(awaitRun(*m_service, [&] { m_service->modelChanged(); }));
        QCOMPARE(written.count(), 1);
        QCOMPARE(written.first().first().toUuid(), m_id);
        QCOMPARE(notesState(m_id), MeetingNotesState::Ready);
        QVERIFY(m_service->job(refused) && m_service->job(refused)->manual);
        QCOMPARE(m_requester.bodies.size(), 3);
    }

    // A Try Again that can't go (the summary's edits couldn't be saved, and would be written
    // over) sends nothing and says why, rather than nothing at all.
    void aTryAgainThatCantGoSaysWhy()
    {
        m_requester.failures = {AiServiceFailure{QStringLiteral("provider_unauthorized"), false, {}, 200}};
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        QCOMPARE(m_service->activity().value(m_id).code, QStringLiteral("provider_unauthorized"));
        m_service->beforeWriting = [](QUuid) -> QCoro::Task<bool> { co_return false; };
        QCoro::waitFor(m_service->retry(m_id));
        QCOMPARE(m_service->activity().value(m_id),
                 (Service::Activity{Service::Activity::Kind::Failed, MeetingNotesStage::Waiting, QStringLiteral("summary_edits_unsaved"), {}}));
        QVERIFY(m_service->job(m_id)->manual);
        QCOMPARE(m_requester.bodies.size(), 1);
    }

    // A failure is logged with its code and what failed beneath it: "unavailable" is a service
    // that could not start, here because the user's server refused the key.
    void aFailureIsLoggedWithWhatFailed()
    {
        AiServiceFailure unavailable{QStringLiteral("unavailable"), false, {}, {}};
        unavailable.cause = QStringLiteral("unauthorized");
        m_requester.failures = {unavailable};
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^meeting_notes_failed code=unavailable cause=unauthorized then=give_up$")));
        QVERIFY(awaitRun(*m_service, [&] { m_service->enqueue(m_id); }));
        QCOMPARE(m_service->activity().value(m_id).code, QStringLiteral("unavailable"));
    }

    // The words are counted in the transcript as heard (a correction changes nothing), and
    // before any job is made: with too little said, or no line left once the user removed
    // lines, no job waits for the AI (which can't be used yet here) or for a connection, and
    // the record reads "not requested" at once.
    void shortTranscriptDropsTheJob_data()
    {
        QTest::addColumn<QString>("heard");
        QTest::addColumn<std::optional<QString>>("corrected"); // none: the line removed
        QTest::addColumn<bool>("written");
        QTest::newRow("too little said") << QStringLiteral("too short")
                                         << std::optional<QString>(QStringLiteral("too short")) << false;
        QTest::newRow("too little said, corrected to more words")
            << QStringLiteral("too short") << std::optional<QString>(kWords) << false;
        QTest::newRow("enough words, the only line removed") << kWords << std::optional<QString>() << false;
        QTest::newRow("enough words, corrected to fewer")
            << kWords << std::optional<QString>(QStringLiteral("ship friday")) << true;
    }
    void shortTranscriptDropsTheJob()
    {
        QFETCH(QString, heard);
        QFETCH(std::optional<QString>, corrected);
        QFETCH(bool, written);
        writeTranscript(m_id, heard);
        MeetingEdits edits;
        if (corrected)
            edits.utteranceText.insert(QStringLiteral("m0"), *corrected);
        else
            edits.removedUtterances.insert(QStringLiteral("m0"));
        QVERIFY(m_fixture->call(
            [&](MeetingStore &s) { return bool(s.writeFile(edits.toJson(), QStringLiteral("edits.json"), m_id)); }));
        m_aiAvailable = false;
        QList<Service::Activity::Kind> shown;
        connect(m_service.get(), &Service::activityChanged, this, [&](const QUuid &id) {
            if (id == m_id && m_service->activity().contains(id))
                shown << m_service->activity().value(id).kind;
        });
        QCoro::waitFor(m_service->enqueue(m_id));
        if (!written) {
            QVERIFY(shown.isEmpty());
            QVERIFY(!m_service->job(m_id));
            QVERIFY(!hasFile(m_id, MeetingNotesJob::fileName));
            QCOMPARE(notesState(m_id), MeetingNotesState::NotRequested);
            return;
        }
        QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForAI);
        QVERIFY(awaitRun(*m_service, [&] {
            m_aiAvailable = true;
            m_service->settingsChanged();
        }));
        QCOMPARE(m_requester.bodies.size(), 1);
        QVERIFY(!m_service->job(m_id));
        QCOMPARE(notesState(m_id), MeetingNotesState::Ready);
    }

    // A state the full disk refused is written once space is back, not left saying "pending"
    // (the meeting's page waiting for notes nobody writes) until the next launch; a later state
    // is not overwritten by it.
    void aStateTheDiskRefusedIsWrittenOnceThereIsRoom_data()
    {
        QTest::addColumn<bool>("laterJob");
        QTest::newRow("too little said") << false;
        QTest::newRow("a job made meanwhile") << true;
    }
    void aStateTheDiskRefusedIsWrittenOnceThereIsRoom()
    {
        QFETCH(bool, laterJob);
        SmallFilesystem disk(4 * 1024 * 1024);
        if (!disk.mounted())
            QSKIP("mounting a small disk needs root");
        m_service.reset();
        m_fixture = std::make_unique<StoreFixture>(disk.path());
        m_id = m_fixture->create();
        writeTranscript(m_id, QStringLiteral("too short"));
        QVERIFY(m_fixture->call([&](MeetingStore &s) {
            auto r = s.record(m_id);
            r->notes = MeetingNotesState::Pending;
            return bool(s.writeRecord(m_id, *r));
        }));
        m_aiAvailable = false;
        m_service = makeService(&m_requester);
        QVERIFY(disk.fill());
        QCoro::waitFor(m_service->enqueue(m_id));
        QCOMPARE(notesState(m_id), MeetingNotesState::Pending);
        disk.free();
        if (laterJob) {
            // Enough said after all (the user's correction): the job's "pending" stands.
            writeTranscript(m_id, kWords);
            QCoro::waitFor(m_service->enqueue(m_id));
            QVERIFY(m_service->job(m_id));
            // Past the refused state's first retry, which finds a later state and leaves it.
            m_fixture->clock.advance(std::chrono::milliseconds(1000));
            QCOMPARE(notesState(m_id), MeetingNotesState::Pending);
            return;
        }
        m_fixture->clock.advance(std::chrono::milliseconds(1000));
        QTRY_COMPARE(notesState(m_id), MeetingNotesState::NotRequested);
    }

    // Lines removed while the job waits are counted when it runs: too few words left retire it,
    // and whoever looks when the service lets go of the meeting finds its record final.
    void linesRemovedWhileTheJobWaitsRetireItWhenItRuns()
    {
        m_aiAvailable = false;
        QCoro::waitFor(m_service->enqueue(m_id));
        QCOMPARE(m_service->activity().value(m_id).kind, Service::Activity::Kind::WaitingForAI);
        MeetingEdits edits;
        edits.removedUtterances.insert(QStringLiteral("m0"));
        QVERIFY(m_fixture->call(
            [&](MeetingStore &s) { return bool(s.writeFile(edits.toJson(), QStringLiteral("edits.json"), m_id)); }));
        std::optional<MeetingNotesState> whenLetGo;
        connect(m_service.get(), &Service::activityChanged, this, [&](const QUuid &id) {
            if (id == m_id && !m_service->activity().contains(id))
                whenLetGo = notesState(id);
        });
        QVERIFY(awaitRun(*m_service, [&] {
            m_aiAvailable = true;
            m_service->settingsChanged();
        }));
        QCOMPARE(m_requester.bodies.size(), 0);
        QVERIFY(!m_service->job(m_id));
        QVERIFY(!hasFile(m_id, MeetingNotesJob::fileName));
        QCOMPARE(notesState(m_id), MeetingNotesState::NotRequested);
        QCOMPARE(whenLetGo, std::optional(MeetingNotesState::NotRequested));
    }
};

QTEST_GUILESS_MAIN(TestMeetingNotesService)
#include "tst_MeetingNotesService.moc"
