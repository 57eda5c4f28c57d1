#include "meetings/questions/MeetingAskSession.h"
#include "ai/FixedAiServiceTarget.h"

#include "aiservice/StandInAiService.h"
#include "core/Clock.h"
#include "meetings/questions/MeetingAskStoreFiles.h"
#include "meetings/questions/MeetingChatStore.h"
#include "LibraryFixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <future>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

using namespace qh;
using namespace qh::test;
using Session = MeetingAskSession;
using Turn = MeetingAskTurn;
using Kind = Turn::State::Kind;
using Line = MeetingAskRequestBody::Line;

namespace {

const QUuid kMeeting = QUuid::fromString(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
const QUuid kOther = QUuid::fromString(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));

// Offers two meetings whatever the scope, so a meeting session has to narrow them itself. The line
// seg-1 is the user's, which gives its speaker the label S0 and the name Ana; names holds a name
// for spk_b and none for spk_c.
MeetingAskSources sources()
{
    MeetingAskSources s;
    const QDateTime start(QDate(2026, 3, 2), QTime(9, 0), QTimeZone::utc());
    s.meetings = {MeetingAskRequestBody::Meeting{kMeeting, start, QStringLiteral("Planning"),
                                                 {Line{"seg-1", "spk_a", true, 1.5, "We ship on Friday."},
                                                  Line{"seg-2", "spk_b", false, 9, "Then I'll write the notes."}}},
                  MeetingAskRequestBody::Meeting{kOther, start.addDays(-1), std::nullopt, {Line{"x-1", "spk_c", false, 3, "Other meeting."}}}};
    s.names = {{{kMeeting, QStringLiteral("spk_b")}, QStringLiteral("Bo")}};
    s.userName = QStringLiteral("Ana");
    return s;
}

// The members are in order of dependence: the client refers to the network, the target and the
// clock declared before it, and is destroyed first. Sessions made here call back into the fixture,
// so a test has to declare them after it.
struct Fixture {
    QTemporaryDir root;
    StandInAiService service;
    QNetworkAccessManager network;
    SystemClock clock;
    ManualClock storeClock;
    std::unique_ptr<FixedAiServiceTarget> target;
    std::unique_ptr<MeetingAskClient> client;
    std::unique_ptr<MeetingChatStore> chats;
    // Read by the client and by the session's own check alike, so one switch turns requests off
    // for both.
    bool permitted = true;
    // The text the session last handed to the source provider, kept because it differs from the
    // question when a skill is used.
    QString lastSourceText;
    // Stands in for the chat files of meetings. A meeting without an entry has no file, which is
    // not the same as a file with no turns.
    std::map<QUuid, std::vector<Turn>> meetingFiles;
    bool meetingWritesFail = false;
    // What the session reported about saving a meeting's chat, in order: true when a save failed,
    // false once one succeeded again.
    std::vector<bool> saveSignals;

    Fixture()
    {
        // Requests go to a service started by the test itself, so a proxy set on the machine must
        // not come between.
        network.setProxy(QNetworkProxy::NoProxy);
        // A failed QVERIFY would do no more than return from the constructor and let the test run
        // on without a service, so this ends the program instead.
        if (!service.start())
            qFatal("stand-in did not start");
        target = std::make_unique<FixedAiServiceTarget>(service.baseUrl(), nullptr);
        client = std::make_unique<MeetingAskClient>(network, *target, clock, [this] { return permitted; });
        chats = std::make_unique<MeetingChatStore>(root.filePath(QStringLiteral("Chats")), storeClock);
    }

    Session::Dependencies dependencies()
    {
        Session::Dependencies d;
        // Hands out a plain pointer; the fixture keeps ownership and has to outlive the session.
        d.asker = [this]() -> MeetingAsking * { return client.get(); };
        d.safetyIdentifier = [] { return QStringLiteral("safe"); };
        d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
        d.permitsRequest = [this] { return permitted; };
        d.now = [] { return QDateTime::currentDateTimeUtc(); };
        return d;
    }
    Session::SourceProvider provider()
    {
        // The arguments are taken by value because a coroutine that suspends keeps a reference
        // parameter as a reference, which may no longer be valid when it goes on.
        return [this](QString text, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
            lastSourceText = text;
            co_return sources();
        };
    }
    // Sets chats and leaves store empty, and gives no meeting id. A meeting session is set up the
    // other way round.
    std::unique_ptr<Session> library()
    {
        auto d = dependencies();
        d.chats = chats.get();
        return std::make_unique<Session>(Session::Scope::Library, std::nullopt, d, provider());
    }
    std::unique_ptr<Session> meeting()
    {
        auto d = dependencies();
        // The first function reads and the second writes. They work on meetingFiles in memory, so
        // a test can look at the saved turns or change them directly.
        d.store = Session::MeetingFileAccess{
            [this](QUuid id) -> QCoro::Task<std::optional<MeetingAskFile>> {
                // No file is reported as an empty optional and not as an error, since a meeting
                // nobody has asked about is normal.
                if (!meetingFiles.contains(id))
                    co_return std::nullopt;
                co_return MeetingAskFile{1, std::nullopt, meetingFiles.at(id)};
            },
            [this](std::vector<Turn> turns, QUuid id) -> QCoro::Task<Status> {
                // The entry in meetingFiles is left as it was, as a failed write would leave the
                // file.
                if (meetingWritesFail)
                    co_return Error{QStringLiteral("file_write"), {}, {}};
                meetingFiles[id] = turns;
                co_return Status{};
            }};
        auto session = std::make_unique<Session>(Session::Scope::Meeting, kMeeting, d, provider());
        session->onMeetingSaveFailure = [this](bool failed) { saveSignals.push_back(failed); };
        return session;
    }
    // Asks the store and not the session, so a test sees what was really saved. The answer is
    // empty when the store has no such chat.
    std::optional<MeetingChat> storedChat(const QUuid &id)
    {
        return chats->sync([id](MeetingChatStore &s) { return s.chat(id); });
    }
};


// Answers every question at once with the events and the ending it is given, and keeps the
// bodies it was sent: with no store and a provider that answers at once, a whole answer runs
// inside `ask`.
class ScriptedAsker final : public MeetingAsking {
public:
    // Sent in this order during the one call of ask; they stay set for the next question unless
    // the test replaces them.
    std::vector<MeetingAskEvent> events;
    // Returned after the events. Left empty, the stream ends without a service failure.
    std::optional<AiServiceFailure> failure;
    QList<QJsonObject> bodies;
    // When set, the stream stays open after its events until its name changes.
    std::unique_ptr<QObject> endGate;
    // The body is recorded before the first event, so a test can count requests while the stream
    // is still held open. Without a gate the coroutine never suspends, and the events reach the
    // session before ask returns.
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray body, std::function<void(const MeetingAskEvent &)> onEvent,
                                                     CancellationToken) override
    {
        bodies << QJsonDocument::fromJson(body).object();
        for (const MeetingAskEvent &event : events)
            onEvent(event);
        // Qt emits this signal when the name really changes, so a gate opens when it is given a
        // new name. The name has to be set after the wait has begun, or the signal is missed.
        if (endGate)
            co_await qCoro(endGate.get(), &QObject::objectNameChanged);
        co_return failure;
    }
};

// The block number says which part of the answer the piece belongs to; pieces may arrive in any
// block order.
MeetingAskEvent text(qint64 block, const char *piece) { return {MeetingAskEvent::Text{block, QString::fromUtf8(piece)}}; }
// The lines are the request's short references such as u1, not the ids of the meeting. The session
// translates them with the mapping made for that request.
MeetingAskEvent cite(qint64 block, QStringList lines) { return {MeetingAskEvent::Citation{block, std::move(lines)}}; }
MeetingAskEvent finished(bool incomplete) { return {MeetingAskEvent::Finished{incomplete}}; }

// The callbacks hold the address of this object, so it has to stay where it was built. The asker
// and the gates are declared before the session and so outlive it.
struct ScriptedSession {
    ScriptedAsker asker;
    // One entry for each time the session gathered sources, holding the earlier lines it passed
    // on.
    std::vector<std::vector<MeetingAskRequestBody::LineRef>> priorLines;
    // When set, the sources arrive once its name changes.
    std::unique_ptr<QObject> sourcesGate;
    std::unique_ptr<MeetingAskSession> session;
    explicit ScriptedSession(MeetingAskSession::Scope scope)
    {
        MeetingAskSession::Dependencies d;
        d.asker = [this]() -> MeetingAsking * { return &asker; };
        d.safetyIdentifier = [] { return QStringLiteral("safe"); };
        d.languageHints = [] { return QStringList(); };
        d.permitsRequest = [] { return true; };
        // A fixed time keeps the turns' times independent of when the test runs.
        d.now = [] { return QDateTime(QDate(2026, 4, 10), QTime(12, 0), QTimeZone::utc()); };
        auto provider = [this](QString, std::vector<MeetingAskRequestBody::LineRef> prior,
                               MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
            // Recorded before the wait, so the entry is there even while the sources are being
            // held back.
            priorLines.push_back(std::move(prior));
            if (sourcesGate)
                co_await qCoro(sourcesGate.get(), &QObject::objectNameChanged);
            co_return sources();
        };
        // A meeting session is tied to one meeting, a library session to none.
        const std::optional<QUuid> meeting = scope == MeetingAskSession::Scope::Meeting ? std::optional(kMeeting) : std::nullopt;
        session = std::make_unique<MeetingAskSession>(scope, meeting, d, provider);
    }
};

// A failed or stopped answer counts as settled too, so tests check the kind afterwards. It says
// nothing about saving, which may still be under way and is waited for separately.
bool settled(const Session &s)
{
    return !s.turns().empty() && s.turns().back().state.kind != Kind::Answering;
}

} // namespace

class tst_MeetingAskSession : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void libraryQuestionStreamsCitesAndSaves()
    {
        Fixture f;
        auto session = f.library();
        QVERIFY(session->ask(QStringLiteral("  When do we ship? ")));
        QVERIFY(!session->ask(QStringLiteral("Again?"))); // still answering
        // The answer comes over the network, so the event loop has to run before the turn can
        // change.
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        const Turn &turn = session->turns().back();
        QCOMPARE(turn.state.kind, Kind::Done);
        QCOMPARE(turn.question, QStringLiteral("When do we ship?"));
        // The two parts of the answer are joined without a space, which is why "Friday." runs into
        // "That".
        QCOMPARE(turn.answerText(), QStringLiteral("They said: We ship on Friday.That is all."));
        // The stand-in cites the first two offered lines: this meeting's, in time order.
        const std::vector<MeetingAskRequestBody::LineRef> cited{{kMeeting, "seg-1"}, {kMeeting, "seg-2"}};
        QCOMPARE(turn.segments.at(0).lines, cited);
        // The key is the meeting's UUID text, a slash and the line's id. The copy of the line kept
        // under it lets the answer show its quotation without reading the meeting.
        const QString key = json::uuidText(kMeeting) + QStringLiteral("/seg-2");
        QCOMPARE(turn.cited.value(key).text, QStringLiteral("Then I'll write the notes."));
        QCOMPARE(turn.cited.value(key).speaker, QStringLiteral("spk_b"));
        // S0 is the user and takes userName from the sources. S1 is spk_b, whose name is looked up
        // by meeting and speaker together.
        QCOMPARE(turn.names.value(QStringLiteral("S0")), QStringLiteral("Ana"));
        QCOMPARE(turn.names.value(QStringLiteral("S1")), QStringLiteral("Bo"));
        QVERIFY(f.service.ask().lastViolation.isEmpty());

        // Saved as "Chats/<UUID>.json" once the answer ended.
        const QUuid chatID = *session->chatID();
        QVERIFY(QFile::exists(QDir(f.root.filePath(QStringLiteral("Chats"))).filePath(json::uuidText(chatID) + QStringLiteral(".json"))));
        // The file alone does not prove that the answer was saved, since a chat may already be
        // written before its question is sent. The wait therefore looks for the finished state in
        // the stored turn.
        QTRY_VERIFY_WITH_TIMEOUT(f.storedChat(chatID) && f.storedChat(chatID)->turns.back().state.kind == Kind::Done, 10000);
        QCOMPARE(f.storedChat(chatID)->turns.back().cited, turn.cited);
        QCOMPARE(session->chats().size(), size_t(1));

        // A later question sends the earlier one as history and its lines as prior lines.
        QVERIFY(session->ask(QStringLiteral("And then?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        const auto requests = f.service.requests("POST", QStringLiteral("/meetings/v1/ask"));
        QCOMPARE(requests.back().json().value("history").toArray().size(), 1);
    }

    void refusalsAndFailuresEndInTheTurn()
    {
        Fixture f;
        auto session = f.library();
        // A question of white space is refused before a turn is made, and so is one without
        // permission: ask returns false and the list stays empty.
        QVERIFY(!session->ask(QStringLiteral(" \n ")));
        f.permitted = false;
        QVERIFY(!session->ask(QStringLiteral("Why?")));
        QVERIFY(session->turns().empty());
        f.permitted = true;

        f.service.ask().answer = AskBehaviour::Answer::ErrorEvent;
        f.service.ask().errorEvent = QJsonObject{{"code", "rate_limited"}};
        QVERIFY(session->ask(QStringLiteral("Why?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        // The stream broke off with an error after some text, so the turn keeps the text as an
        // incomplete answer and is not marked as failed.
        QCOMPARE(session->turns().back().state.kind, Kind::Incomplete); // text had arrived

        // A skill's instructions go to the source provider, not into the question.
        f.service.ask().answer = AskBehaviour::Answer::Stream;
        // The question may be empty because the skill brings instructions of its own; without a
        // skill the same text would be refused.
        QVERIFY(session->ask(QString(), std::nullopt, std::nullopt, std::pair(QStringLiteral("Recap"), QString()),
                             MeetingAskSkillSnapshot{QStringLiteral("recap"), 1, QStringLiteral("Recap it.")}));
        // An empty note is stored as no note, so the title does not end in a colon with nothing
        // after it.
        QCOMPARE(session->turns().back().skillNote, std::nullopt);
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        // The provider gets the question, a line break and the instructions. With an empty
        // question the text starts with the break.
        QCOMPARE(f.lastSourceText, QStringLiteral("\nRecap it."));
        QCOMPARE(f.service.requests().back().json().value("skillInstructions").toString(), QStringLiteral("Recap it."));
    }

    void stopsMidAnswerAndKeepsBackgroundChats()
    {
        Fixture f;
        // Spreads the events out, so that the answer can be stopped after its first text and
        // before its end.
        f.service.ask().eventInterval = std::chrono::milliseconds(400);
        auto session = f.library();
        QVERIFY(session->ask(QStringLiteral("Slow?")));
        QTRY_VERIFY_WITH_TIMEOUT(!session->turns().back().segments.empty(), 20000);
        session->stop();
        // A copy, not a reference, because it is compared with the turn after more events have had
        // time to arrive.
        const Turn stopped = session->turns().back();
        QCOMPARE(stopped.state.kind, Kind::Incomplete);
        QCOMPARE(stopped.stoppedByUser, std::optional(true));
        // Three intervals of 400 ms, long enough for events that were still on their way when the
        // answer was stopped.
        QTest::qWait(1200);
        QCOMPARE(session->turns().back(), stopped); // no later event changes it

        // Leaving an answering library chat keeps it answering in the background.
        QVERIFY(session->ask(QStringLiteral("Another?")));
        const QUuid chatID = *session->chatID();
        session->startNewChat();
        // The new chat is empty at once, while the old one goes on under its own id and is found
        // through isAnswering.
        QVERIFY(session->turns().empty());
        QVERIFY(session->isAnswering(chatID));
        // A chat that finishes out of sight moves from the answering chats to the ready ones.
        // Opening it below takes the mark away.
        QTRY_VERIFY_WITH_TIMEOUT(session->readyChats().contains(chatID), 20000);
        QVERIFY(!session->answeringChats().contains(chatID));
        QTRY_VERIFY_WITH_TIMEOUT(f.storedChat(chatID) && f.storedChat(chatID)->turns.back().state.kind == Kind::Done, 10000);
        QCoro::waitFor(session->openChat(chatID));
        QCOMPARE(session->turns().back().state.kind, Kind::Done);
        QVERIFY(!session->readyChats().contains(chatID));
    }

    void meetingChatSavesAndPendingWrites()
    {
        Fixture f;
        // Saving fails from the start, so the question ends as failed with a code for the save and
        // not one from the service.
        f.meetingWritesFail = true;
        auto session = f.meeting();
        QVERIFY(session->ask(QStringLiteral("What did we decide?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        QCOMPARE(session->turns().back().state, Turn::State::failed(QStringLiteral("chat_save_failed")));
        // The unsaved turn is still held in memory, which is what makes a retry possible.
        QVERIFY(session->currentChatHasPendingWrite());
        QCOMPARE(f.saveSignals.front(), true);

        f.meetingWritesFail = false;
        // The retry takes the place of the failed turn: the list still holds one turn afterwards,
        // not two.
        session->retryLastQuestion();
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        QCOMPARE(session->turns().size(), size_t(1));
        QCOMPARE(session->turns().back().state.kind, Kind::Done);
        // Only this meeting's lines were sent.
        QCOMPARE(f.service.requests().back().json().value("sources").toArray().size(), 1);
        // The write that succeeds clears the pending one and reports false, after the true that
        // came with the failure.
        QTRY_VERIFY_WITH_TIMEOUT(!session->currentChatHasPendingWrite(), 10000);
        QCOMPARE(f.saveSignals.back(), false);
        QCOMPARE(f.meetingFiles.at(kMeeting).back().state.kind, Kind::Done);

        // A fresh session for the meeting reads the chat back.
        auto again = f.meeting();
        QCoro::waitFor(again->load());
        QCOMPARE(again->turns().size(), size_t(1));
    }

    // A saved chat keeps the newest fifty turns in their order: of fifty-one the first goes.
    void aSavedChatKeepsTheLastFiftyTurns_data()
    {
        QTest::addColumn<int>("count");
        // The number of the first question still in the file: of 51 turns the last 50 stay, so 51
        // - 50 + 1 = 2.
        QTest::addColumn<int>("firstKept");
        QTest::newRow("fifty") << 50 << 1;
        QTest::newRow("fifty-one") << 51 << 2;
    }
    void aSavedChatKeepsTheLastFiftyTurns()
    {
        QFETCH(int, count);
        QFETCH(int, firstKept);
        Fixture f;
        std::vector<Turn> turns;
        for (int i = 1; i <= count; ++i) {
            Turn turn;
            turn.askedAt = QDateTime::currentDateTimeUtc();
            turn.question = QStringLiteral("Q%1").arg(i);
            turn.state = {Kind::Done, {}};
            turns.push_back(turn);
        }
        f.meetingFiles[kMeeting] = turns;
        auto session = f.meeting();
        QCoro::waitFor(session->load());
        // Reading does not shorten the chat: 51 turns in the file are 51 in the session. The limit
        // is applied on saving.
        QCOMPARE(session->turns().size(), size_t(count));
        QVERIFY(QCoro::waitFor(session->persistCurrentChat()));
        const std::vector<Turn> &saved = f.meetingFiles.at(kMeeting);
        QCOMPARE(saved.size(), size_t(50));
        QCOMPARE(saved.front().question, QStringLiteral("Q%1").arg(firstKept));
        QCOMPARE(saved.back().question, QStringLiteral("Q%1").arg(count));
    }

    void meetingChatInTheMeetingStore()
    {
        Fixture f;
        qh::test::LibraryFixture library;
        MeetingRecord record;
        // The meeting has to exist in the library before a chat file can be placed beside it.
        record.id = kMeeting;
        library.addMeeting(record);
        auto d = f.dependencies();
        // Replaces the fixture's in-memory files with the real meeting store, so the tests below
        // see the file itself.
        d.store = meetingAskFileAccess(*library.store);
        // A damaged chat file is set aside when the chat is read, so the meeting's chat can be
        // saved again instead of failing on it for ever.
        const QString file = library.path(kMeeting, QStringLiteral("ask.json"));
        QFile damaged(file);
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // The text stops inside a string, as a write that was cut short would leave it, so it
        // cannot be parsed.
        damaged.write("{\"version\":2,\"turns\":[{\"id\":\"");
        damaged.close();
        Session session(Session::Scope::Meeting, kMeeting, d, f.provider());
        // The expectation has to be set before the load that logs the message. Qt Test fails the
        // test if the message never comes.
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("A meeting file is unreadable")));
        QCoro::waitFor(session.load());
        QVERIFY(session.turns().empty());
        // The damaged content is renamed and not deleted; its new name carries a changing part,
        // hence the pattern.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList({QStringLiteral("ask.unreadable-*.json")}).size(), 1);
        QVERIFY(session.ask(QStringLiteral("Where is it saved?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(session), 20000);
        QCOMPARE(session.turns().back().state.kind, Kind::Done);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(file), 10000);

        // A second session for the same meeting shows that the chat can be read back, and gives
        // the deletion below two sessions to empty.
        Session reader(Session::Scope::Meeting, kMeeting, d, f.provider());
        QCoro::waitFor(reader.load());
        QVERIFY(reader.turns() == session.turns());

        // Copied before the deletion, which empties the sessions' own lists.
        const std::vector<Turn> shown = session.turns();
        std::optional<Result<std::optional<MeetingAskFile>>> taken;
        const QList<QPointer<Session>> sessions{&session, &reader};
        auto taking = Session::deleteMeetingChat(kMeeting, meetingAskFileTake(*library.store), sessions);
        // The result is moved into an optional, as it does not exist until the task has ended. The
        // lambda lives until waitFor returns, so its captures stay valid while the task waits.
        QCoro::waitFor([&]() -> QCoro::Task<void> { taken.emplace(co_await std::move(taking)); }());
        // Three things are checked in turn: the task delivered a result, the result is not an
        // error, and there was a chat file to take.
        QVERIFY(taken && *taken && taken->value());
        QVERIFY(taken->value()->turns == shown);
        QVERIFY(!QFile::exists(file));
        // Sessions showing the chat are emptied along with the file; otherwise one of them could
        // save its turns again and bring the chat back.
        QVERIFY(session.turns().empty());
        QVERIFY(reader.turns().empty());
    }

    // A question asked while the meeting's chat file is still being read stays: the file's older
    // turns, arriving late, do not replace what the user sees.
    void aQuestionAskedBeforeTheChatFileIsReadStays()
    {
        ScriptedSession earlier(MeetingAskSession::Scope::Meeting);
        earlier.asker.events = {text(0, "On Friday."), finished(false)};
        QVERIFY(earlier.session->ask(QStringLiteral("When do we ship?")));
        QTRY_VERIFY(settled(*earlier.session));
        // These are the older turns that the slow read will deliver. They come from a real answer
        // and not from hand-made records.
        const std::vector<Turn> inFile = earlier.session->turns();

        ScriptedAsker asker;
        asker.events = {text(0, "Bo."), finished(false)};
        // Declared before the session that waits on it, so it is still there when the session is
        // destroyed.
        QObject readGate;
        Session::Dependencies d;
        d.asker = [&asker]() -> MeetingAsking * { return &asker; };
        d.safetyIdentifier = [] { return QStringLiteral("safe"); };
        d.languageHints = [] { return QStringList(); };
        d.permitsRequest = [] { return true; };
        d.now = [] { return QDateTime(QDate(2026, 4, 10), QTime(12, 0), QTimeZone::utc()); };
        d.store = Session::MeetingFileAccess{
            [&readGate, inFile](QUuid) -> QCoro::Task<std::optional<MeetingAskFile>> {
                // Holds the read open until the test renames the gate, which fixes the order: load
                // begins, the question is asked and answered, then the file arrives.
                co_await qCoro(&readGate, &QObject::objectNameChanged);
                co_return MeetingAskFile{1, std::nullopt, inFile};
            },
            [](std::vector<Turn>, QUuid) -> QCoro::Task<Status> { co_return Status{}; }};
        Session session(Session::Scope::Meeting, kMeeting, d,
                        [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext)
                            -> QCoro::Task<std::optional<MeetingAskSources>> { co_return sources(); });
        bool loaded = false;
        auto loading = [&]() -> QCoro::Task<void> {
            co_await session.load();
            loaded = true;
        }();
        QVERIFY(session.ask(QStringLiteral("Who writes the notes?")));
        QTRY_VERIFY(settled(session));
        readGate.setObjectName(QStringLiteral("read"));
        QTRY_VERIFY(loaded);
        // One turn and not two: the late file is neither put in place of the new question nor
        // added to it.
        QCOMPARE(session.turns().size(), size_t(1));
        QCOMPARE(session.turns().front().question, QStringLiteral("Who writes the notes?"));
    }

    void purgeStripsDeletedMeetings()
    {
        Fixture f;
        auto session = f.library();
        QVERIFY(session->ask(QStringLiteral("When?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        const QUuid chatID = *session->chatID();
        QTRY_VERIFY_WITH_TIMEOUT(f.storedChat(chatID) && f.storedChat(chatID)->turns.back().state.kind == Kind::Done, 10000);
        QVERIFY(session->turns().back().sourceMeetings().contains(kMeeting));

        // purge is given the meetings that still exist. Leaving out kMeeting is what marks it as
        // deleted.
        QCoro::waitFor(session->purge({kOther}));
        QVERIFY(!session->turns().back().sourceMeetings().contains(kMeeting));
        // Both cited lines came from the meeting that went, so nothing is left; the turn itself
        // stays.
        QVERIFY(session->turns().back().cited.isEmpty());
        // Read without waiting: by the time the purge has ended, the stored chat has been stripped
        // as well.
        QVERIFY(!f.storedChat(chatID)->turns.back().sourceMeetings().contains(kMeeting));
        // A meeting session whose meeting is gone starts over.
        auto meeting = f.meeting();
        QVERIFY(meeting->ask(QStringLiteral("Hi?")));
        // The session's own meeting is not among those that remain, so its chat is dropped whole,
        // even with an answer still under way.
        QCoro::waitFor(meeting->purge({kOther}));
        QVERIFY(meeting->turns().empty());
    }

    // An update finds its turn by id; once a meeting is purged, a change that cites it again (a
    // citation or text arriving late) loses it at once, and an unknown id changes nothing.
    void turnUpdatesByIdDropPurgedMeetings()
    {
        ScriptedSession s(Session::Scope::Library);
        Session &session = *s.session;
        const MeetingAskRequestBody::LineRef gone{kMeeting, "seg-1"};
        const MeetingAskRequestBody::LineRef kept{kOther, "x-1"};
        Turn earlier;
        earlier.askedAt = QDateTime(QDate(2026, 4, 10), QTime(11, 0), QTimeZone::utc());
        earlier.question = QStringLiteral("Earlier?");
        earlier.state = {Kind::Done, {}};
        // This turn is finished and already cites the meeting that will go, while the next one is
        // still answering and cites nothing yet.
        earlier.segments = {Turn::Segment{QStringLiteral("Yes."), {gone}}};
        Turn answering;
        answering.askedAt = earlier.askedAt.addSecs(60);
        answering.question = QStringLiteral("Now?");
        // Puts the turns in place without asking anything. The second has the state a new turn
        // starts with, which is answering.
        session.mergeTurns({earlier, answering});
        QCOMPARE(session.turns().size(), size_t(2));
        QVERIFY(session.isTurnAnswering(answering.id));
        QVERIFY(!session.isTurnAnswering(earlier.id));

        QCoro::waitFor(session.purge({kOther}));
        // The session remembers what the purge left. After the callback has run it strips the turn
        // again, so of the two lines cited here the one from kOther stays.
        session.updateTurn(answering.id, [&](Turn &t) {
            t.segments = {Turn::Segment{QStringLiteral("Both said so."), {gone, kept}}};
            t.cited.insert(Turn::citedKey(gone), {QStringLiteral("spk_a"), 1.5, QStringLiteral("We ship on Friday.")});
            t.cited.insert(Turn::citedKey(kept), {QStringLiteral("spk_c"), 3, QStringLiteral("Other meeting.")});
        });
        const Turn &updated = session.turns().back();
        QCOMPARE(updated.segments.front().lines, (std::vector<MeetingAskRequestBody::LineRef>{kept}));
        QCOMPARE(updated.cited.keys(), QStringList{Turn::citedKey(kept)});
        QVERIFY(!updated.sourceMeetings().contains(kMeeting));

        const std::vector<Turn> before = session.turns();
        // Watches for needless updates: an id that matches no turn must neither change the list
        // nor announce a change.
        QSignalSpy changed(&session, &Session::turnsChanged);
        session.failTurn(QUuid::createUuid(), QStringLiteral("rate_limited"));
        QVERIFY(session.turns() == before);
        QCOMPARE(changed.count(), 0);
    }

    // Meetings deleted for good while a question gathers its sources are not asked about: only
    // those that still existed at that purge go into the request, and the answer cites those.
    void aPurgeWhileSourcesAreGatheredLeavesOutTheMeetingsThatWent()
    {
        ScriptedSession s(Session::Scope::Library);
        // Keeps the provider waiting, so the purge falls between the question and the arrival of
        // its sources.
        s.sourcesGate = std::make_unique<QObject>();
        s.asker.events = {text(0, "x"), cite(0, {QStringLiteral("u1")}), finished(false)};
        QVERIFY(s.session->ask(QStringLiteral("What?")));
        QVERIFY(s.session->isAnswering());
        QCoro::waitFor(s.session->purge({kOther}));
        // The provider still returns both meetings, as it knows nothing of the purge. The session
        // has to take out the one that went.
        s.sourcesGate->setObjectName(QStringLiteral("sources"));
        QTRY_VERIFY(settled(*s.session));

        QCOMPARE(s.asker.bodies.size(), 1);
        QCOMPARE(s.asker.bodies.front().value("sources").toArray().size(), 1);
        const Turn &turn = s.session->turns().back();
        QCOMPARE(turn.state.kind, Kind::Done);
        // References are numbered after the removal. u1 is therefore the line of the remaining
        // meeting, where without the purge it would have been seg-1.
        QCOMPARE(turn.segments.at(0).lines, (std::vector<MeetingAskRequestBody::LineRef>{{kOther, "x-1"}}));
        QCOMPARE(turn.sourceMeetings(), QSet<QUuid>{kOther});
    }

    // Before a meeting is deleted, the answers that may use it stop: one whose sources are still
    // being gathered may draw on any meeting; one that has its sources only on those.
    void deletingAMeetingStopsTheAnswersThatMayUseIt_data()
    {
        QTest::addColumn<bool>("gathering");
        QTest::addColumn<QUuid>("deleted");
        QTest::addColumn<bool>("stops");
        // A meeting that is in none of the sources, so it can tell "may draw on any meeting" from
        // "drew on this one".
        const QUuid elsewhere = QUuid::fromString(QStringLiteral("{99999999-8888-7777-6666-555555555555}"));
        QTest::newRow("sources still gathered") << true << elsewhere << true;
        QTest::newRow("streaming, a meeting it drew on") << false << kOther << true;
        QTest::newRow("streaming, a meeting it did not draw on") << false << elsewhere << false;
    }
    void deletingAMeetingStopsTheAnswersThatMayUseIt()
    {
        QFETCH(bool, gathering);
        QFETCH(QUuid, deleted);
        QFETCH(bool, stops);
        ScriptedSession s(Session::Scope::Library);
        if (gathering)
            s.sourcesGate = std::make_unique<QObject>();
        // There is no finishing event, and the gate below holds the stream open, so the answer is
        // under way for as long as the test needs.
        s.asker.events = {text(0, "So far")};
        s.asker.endGate = std::make_unique<QObject>();
        QVERIFY(s.session->ask(QStringLiteral("What did we decide?")));
        // The request goes out after the sources have been taken in, so a recorded body shows that
        // the session knows which meetings the answer draws on.
        if (!gathering)
            QTRY_COMPARE(s.asker.bodies.size(), 1);
        QVERIFY(s.session->isAnswering());
        Session &session = *s.session;
        QCOMPARE(session.turnUsesMeeting(&session.turns().back(), deleted), stops);
        // stop takes a condition here and ends the answers it holds for. It is the same question
        // the line above put directly to turnUsesMeeting.
        session.stop([&session, deleted](const Turn *turn) { return session.turnUsesMeeting(turn, deleted); });
        QCOMPARE(session.isAnswering(), !stops);
        if (stops)
            QVERIFY(session.turns().back().stoppedByUser);

        if (s.sourcesGate)
            s.sourcesGate->setObjectName(QStringLiteral("sources"));
        // Sources that arrive for a stopped question are not sent.
        QCOMPARE(s.asker.bodies.size(), gathering ? 0 : 1);
        // Ends the stream that was left running in the last row. In the stopped rows the turn has
        // settled already and stays so.
        s.asker.endGate->setObjectName(QStringLiteral("end"));
        QTRY_VERIFY(settled(session));
        // A turn that no longer answers uses no meeting, nor does an empty chat.
        QVERIFY(!session.turnUsesMeeting(&session.turns().back(), kOther));
        QVERIFY(!session.turnUsesMeeting(nullptr, kOther));
    }

    // A service failure keeps what was said as an incomplete answer; with nothing said, it fails
    // with the service's code.
    void aServiceFailureKeepsWhatWasSaid_data()
    {
        QTest::addColumn<int>("segments");
        // The kind is carried as a plain number, since a test column needs a type known to Qt's
        // meta-type system.
        QTest::addColumn<int>("kind");
        QTest::newRow("two segments") << 2 << int(Kind::Incomplete);
        QTest::newRow("nothing said") << 0 << int(Kind::Failed);
    }
    void aServiceFailureKeepsWhatWasSaid()
    {
        QFETCH(int, segments);
        QFETCH(int, kind);
        ScriptedSession s(Session::Scope::Library);
        Turn turn;
        turn.askedAt = QDateTime(QDate(2026, 4, 10), QTime(11, 0), QTimeZone::utc());
        turn.question = QStringLiteral("Why?");
        for (int i = 0; i < segments; ++i)
            turn.segments.push_back(Turn::Segment{QStringLiteral("Part %1.").arg(i), {}});
        // The turn has the answering state of a new turn, so the failure below has a running
        // answer to end.
        s.session->mergeTurns({turn});
        s.session->markServiceFailure(turn.id, QStringLiteral("rate_limited"));
        const Turn &after = s.session->turns().back();
        QCOMPARE(int(after.state.kind), kind);
        // The code is kept with a failed turn; an incomplete one carries none, because its text is
        // what is shown.
        QCOMPARE(after.state.code, Kind(kind) == Kind::Failed ? QStringLiteral("rate_limited") : QString());
        QCOMPARE(after.segments.size(), size_t(segments));
        QVERIFY(!s.session->isTurnAnswering(turn.id));
    }

    void openingChatsAndUnsavedOnes()
    {
        Fixture f;
        MeetingChat a;
        a.id = QUuid::createUuid();
        a.createdAt = a.updatedAt = QDateTime::currentDateTimeUtc();
        Turn stale;
        stale.askedAt = a.createdAt;
        stale.question = QStringLiteral("Was answering");
        // Stored in the middle of an answer, as when the program ended before the answer did.
        // Nothing will finish such a turn, so opening the chat turns it into a network failure.
        stale.state = {Kind::Answering, {}};
        a.turns = {stale};
        MeetingChat b = a;
        b.id = QUuid::createUuid();
        b.turns.front().question = QStringLiteral("B");
        f.chats->sync([&](MeetingChatStore &s) {
            QVERIFY(s.save(a));
            QVERIFY(s.save(b));
        });
        auto session = f.library();
        // Opening A and then B before A is read shows B only; a stored answering turn failed.
        QSignalSpy shown(session.get(), &Session::chatIDChanged);
        // Hold the store until both opens wait on it.
        std::promise<void> gate;
        // Occupies the store with a job that blocks on the future. It is shared because the copy
        // inside the callback is read as a constant, and a plain future cannot be waited on by
        // several copies.
        auto held = f.chats->run([opened = gate.get_future().share()](MeetingChatStore &) { opened.wait(); });
        // A task runs up to its first wait as soon as it is made, so both requests stand behind
        // the blocked job when the gate is opened.
        auto openA = session->openChat(a.id);
        auto openB = session->openChat(b.id);
        // Has to come before the waits below, which would otherwise never end, since the store is
        // blocked until then.
        gate.set_value();
        QCoro::waitFor(std::move(held));
        QCoro::waitFor(std::move(openA));
        QCoro::waitFor(std::move(openB));
        QCOMPARE(session->chatID(), std::optional(b.id));
        QCOMPARE(shown.count(), 1); // A never showed
        QCOMPARE(session->turns().back().question, QStringLiteral("B"));
        QCOMPARE(session->turns().back().state, Turn::State::failed(QStringLiteral("network")));

        // A chat the store cannot write stays in memory and in the history, listed once.
        session->startNewChat();
        QVERIFY(QDir(f.root.filePath(QStringLiteral("Chats"))).removeRecursively());
        // A plain file with the folder's name makes every write below it fail, without depending
        // on file permissions.
        QFile blocker(f.root.filePath(QStringLiteral("Chats")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        MeetingChatStore blocked(blocker.fileName(), f.storeClock);
        auto d = f.dependencies();
        d.chats = &blocked;
        Session unsaved(Session::Scope::Library, std::nullopt, d, f.provider());
        QVERIFY(unsaved.ask(QStringLiteral("Saved?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(unsaved), 20000);
        QCOMPARE(unsaved.turns().back().state, Turn::State::failed(QStringLiteral("chat_save_failed")));
        QVERIFY(unsaved.currentChatHasPendingWrite());
        // The history joins the stored chats with those waiting to be written. The store has none
        // here, so the one entry comes from memory.
        QCOMPARE(unsaved.historyChats().size(), size_t(1));
        QCOMPARE(unsaved.historyChats().front().title, QStringLiteral("Saved?"));
    }

    // A listed chat whose latest save failed: the rail shows its unsaved state in place of the
    // store's older one, never both, and opening it again brings back what was not saved.
    void aChatTheStoreListsButCouldNotSaveAgainIsListedOnce()
    {
        Fixture f;
        MeetingChat stored;
        stored.id = QUuid::createUuid();
        // A date in the past makes the stored state clearly older than the one the second question
        // produces.
        stored.createdAt = stored.updatedAt = QDateTime(QDate(2020, 1, 1), QTime(9, 0), QTimeZone::utc());
        Turn first;
        first.askedAt = stored.createdAt;
        first.question = QStringLiteral("First");
        first.state = {Kind::Done, {}};
        stored.turns = {first};
        f.chats->sync([&](MeetingChatStore &s) { QVERIFY(s.save(stored)); });
        auto session = f.library();
        QCoro::waitFor(session->loadChats());
        QCoro::waitFor(session->openChat(stored.id));
        QCOMPARE(session->turns().size(), size_t(1));

        // From here on nothing in the folder can be written; the store still lists the chat.
        QVERIFY(QDir(f.root.filePath(QStringLiteral("Chats"))).removeRecursively());
        QFile blocker(f.root.filePath(QStringLiteral("Chats")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(session->ask(QStringLiteral("Second")));
        // Waits for both, since the answer's end and the failed write need not come in the same
        // step.
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session) && session->currentChatHasPendingWrite(), 20000);
        QCoro::waitFor(session->loadChats());
        QCOMPARE(session->chats().size(), size_t(1));

        const std::vector<MeetingChatSummary> history = session->historyChats();
        QCOMPARE(history.size(), size_t(1));
        QCOMPARE(history.front().id, stored.id);
        // Compares the whole summary, time included, so a row built from the older stored state
        // would not pass.
        QCOMPARE(history.front(), session->pendingWrites().at(stored.id).summary());

        // Leaves the chat and comes back, so the two turns cannot simply be those still on show.
        // They have to come from the pending write.
        session->startNewChat();
        QCoro::waitFor(session->openChat(stored.id));
        QCOMPARE(session->chatID(), std::optional(stored.id));
        QCOMPARE(session->turns().size(), size_t(2));
        QCOMPARE(session->turns().back().question, QStringLiteral("Second"));
    }

    void renameDeleteAndUndo()
    {
        Fixture f;
        // Slows the stream so that the chat is still answering when it is deleted.
        f.service.ask().eventInterval = std::chrono::milliseconds(400);
        auto session = f.library();
        QVERIFY(session->ask(QStringLiteral("Slow?")));
        const QUuid chatID = *session->chatID();
        QTRY_VERIFY_WITH_TIMEOUT(!session->turns().back().segments.empty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f.storedChat(chatID), 10000); // the save made before sending

        // Deleting the open chat while it answers stops it and keeps the stopped turn for undo.
        auto deleting = session->deleteChat(chatID);
        // Called before the first deletion has ended. The second one finds the chat already being
        // deleted and hands back nothing, so the chat cannot be undone twice.
        auto again = session->deleteChat(chatID);
        std::optional<Session::DeletedChat> second;
        QCoro::waitFor([&]() -> QCoro::Task<void> { second = co_await std::move(again); }());
        QVERIFY(!second);
        std::optional<Session::DeletedChat> deleted;
        QCoro::waitFor([&]() -> QCoro::Task<void> { deleted = co_await std::move(deleting); }());
        QVERIFY(deleted);
        QVERIFY(session->turns().empty());
        QVERIFY(!session->chatID());
        QVERIFY(!f.storedChat(chatID));
        // The value is a variant, as deleted chats come in more than one form; a library chat is
        // held as a whole MeetingChat.
        const MeetingChat &kept = std::get<MeetingChat>(deleted->value);
        QCOMPARE(kept.turns.back().state.kind, Kind::Incomplete);
        QCOMPARE(kept.turns.back().stoppedByUser, std::optional(true));

        bool restored = false;
        // Takes the chat exactly as the deletion handed it back, so the stopped state is in the
        // store again afterwards.
        QCoro::waitFor([&]() -> QCoro::Task<void> { restored = co_await session->restoreChat(*deleted); }());
        QVERIFY(restored);
        QCOMPARE(f.storedChat(chatID)->turns.back().stoppedByUser, std::optional(true));
        QCOMPARE(session->chats().size(), size_t(1));

        // A title of 130 characters is cut to 120, not refused.
        QCoro::waitFor(session->renameChat(session->chats().front(), QString(130, QLatin1Char('t'))));
        QCOMPARE(f.storedChat(chatID)->customTitle, std::optional(QString(120, QLatin1Char('t'))));
        // A title that is blank once trimmed removes the custom one, and the chat goes back to the
        // title of its first turn.
        QCoro::waitFor(session->renameChat(session->chats().front(), QStringLiteral("  \n ")));
        QCOMPARE(f.storedChat(chatID)->customTitle, std::nullopt);
    }

    // A chat whose last save failed is deleted with what the user saw: undo brings back the
    // unsaved question, not the older file.
    void deletingAChatWhoseSaveFailedKeepsWhatWasShown()
    {
        Fixture f;
        MeetingChat stored;
        stored.id = QUuid::createUuid();
        stored.createdAt = stored.updatedAt = QDateTime(QDate(2020, 1, 1), QTime(9, 0), QTimeZone::utc());
        Turn first;
        first.askedAt = stored.createdAt;
        first.question = QStringLiteral("First");
        first.state = {Kind::Done, {}};
        stored.turns = {first};
        f.chats->sync([&](MeetingChatStore &s) { QVERIFY(s.save(stored)); });
        auto session = f.library();
        QCoro::waitFor(session->loadChats());
        QCoro::waitFor(session->openChat(stored.id));

        // Nothing in the folder can be written from here on: the second question stays pending.
        const QString folder = f.root.filePath(QStringLiteral("Chats"));
        QVERIFY(QDir(folder).removeRecursively());
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(session->ask(QStringLiteral("Second")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session) && session->currentChatHasPendingWrite(), 20000);

        std::optional<Session::DeletedChat> deleted;
        // The deletion succeeds although the folder is blocked, and hands back the pending state
        // with two turns in place of the stored one with a single turn.
        QCoro::waitFor([&]() -> QCoro::Task<void> { deleted = co_await session->deleteChat(stored.id); }());
        QVERIFY(deleted);
        const MeetingChat &kept = std::get<MeetingChat>(deleted->value);
        QCOMPARE(kept.turns.size(), size_t(2));
        QCOMPARE(kept.turns.back().question, QStringLiteral("Second"));

        // Removes the plain file that stood in the folder's place, so the restore is able to
        // write.
        QVERIFY(QFile::remove(folder));
        bool restored = false;
        QCoro::waitFor([&]() -> QCoro::Task<void> { restored = co_await session->restoreChat(*deleted); }());
        QVERIFY(restored);
        QCOMPARE(f.storedChat(stored.id)->turns.back().question, QStringLiteral("Second"));
    }

    // A chat brought back by undo is the session's to save again; one the store cannot delete
    // answers nothing and stays listed.
    void restoredChatsSaveAgainAndUndeletableOnesStay()
    {
        Fixture f;
        auto session = f.library();
        QVERIFY(session->ask(QStringLiteral("First?")));
        const QUuid chatID = *session->chatID();
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(f.storedChat(chatID) && f.storedChat(chatID)->turns.back().state.kind == Kind::Done, 10000);

        std::optional<Session::DeletedChat> deleted;
        QCoro::waitFor([&]() -> QCoro::Task<void> { deleted = co_await session->deleteChat(chatID); }());
        QVERIFY(deleted);
        bool restored = false;
        QCoro::waitFor([&]() -> QCoro::Task<void> { restored = co_await session->restoreChat(*deleted); }());
        QVERIFY(restored);
        QCoro::waitFor(session->openChat(chatID));
        QVERIFY(session->ask(QStringLiteral("Second?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        // Counts a missing chat as zero turns, so the wait goes on both while the chat is absent
        // and while it holds just the first question.
        QTRY_COMPARE_WITH_TIMEOUT(f.storedChat(chatID) ? f.storedChat(chatID)->turns.size() : size_t(0), size_t(2), 10000);

        // Written by a newer version: the store keeps it read-only.
        QFile file(QDir(f.root.filePath(QStringLiteral("Chats"))).filePath(chatID.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QJsonObject newer = QJsonDocument::fromJson(file.readAll()).object();
        file.close();
        // A number above the 2 that chats are written with elsewhere in these tests. The rest of
        // the file stays as it was, so the version alone makes the difference.
        newer[QStringLiteral("version")] = 3;
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(newer).toJson());
        file.close();
        // A new session learns of the file through loadChats, and the chat stays listed although
        // it cannot be changed.
        auto reader = f.library();
        QCoro::waitFor(reader->loadChats());
        QCOMPARE(reader->chats().size(), size_t(1));
        std::optional<Session::DeletedChat> refused;
        QCoro::waitFor([&]() -> QCoro::Task<void> { refused = co_await reader->deleteChat(chatID); }());
        QVERIFY(!refused);
        QCOMPARE(reader->chats().size(), size_t(1));
        QVERIFY(file.exists());
    }

    void meetingChatRemoval()
    {
        Fixture f;
        Turn answering;
        answering.askedAt = QDateTime::currentDateTimeUtc();
        answering.question = QStringLiteral("Left answering");
        answering.state = {Kind::Answering, {}};
        // Counts the calls that reach the store, which shows whether a second deletion was let
        // through.
        int takes = 0;
        bool readOnly = false;
        // Plays the store's part: it hands over the file's content or refuses. The sleep leaves
        // the call open long enough for a second deletion to begin meanwhile.
        const auto take = [&](QUuid id) -> QCoro::Task<Result<std::optional<MeetingAskFile>>> {
            ++takes;
            co_await QCoro::sleepFor(std::chrono::milliseconds(20)); // the store works off the main thread
            if (readOnly)
                co_return Error{QStringLiteral("meeting_read_only"), {}, {}};
            co_return std::optional(MeetingAskFile{2, QStringLiteral("Title"), f.meetingFiles[id]});
        };
        // Waits for a task and returns its result. The optional is there because the result is
        // first built when the task has ended.
        const auto run = [](auto task) {
            std::optional<Result<std::optional<MeetingAskFile>>> out;
            QCoro::waitFor([&]() -> QCoro::Task<void> { out.emplace(co_await std::move(task)); }());
            return std::move(*out);
        };

        // No live session: the stored answering turn comes back stopped.
        f.meetingFiles[kMeeting] = {answering};
        // With no session to stop the answer, the deletion settles the stored turn itself, so a
        // later undo does not bring back a turn that seems to be answering for ever.
        auto content = run(Session::deleteMeetingChat(kMeeting, take, {}));
        QCOMPARE(content->value().turns.back().state, Turn::State::failed(QStringLiteral("cancelled")));
        QCOMPARE(content->value().turns.back().stoppedByUser, std::optional(true));

        // A session whose save failed hands back its newer turns; the file's title stays.
        auto session = f.meeting();
        f.meetingWritesFail = true;
        QVERIFY(session->ask(QStringLiteral("Unsaved?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        QVERIFY(session->currentChatHasPendingWrite());
        // The file exists but holds no turns, so the question found in the result below can have
        // come from the session alone.
        f.meetingFiles[kMeeting] = {};
        // Both deletions are started before either is waited for, so they overlap.
        auto first = Session::deleteMeetingChat(kMeeting, take, {session.get()});
        auto second = Session::deleteMeetingChat(kMeeting, take, {session.get()});
        // The second is not an error: it succeeds with no chat, because the first one has it.
        QCOMPARE(run(std::move(second))->has_value(), false);
        content = run(std::move(first));
        // One call in the part without a session and one for the first deletion here; the second
        // deletion never reached the store.
        QCOMPARE(takes, 2);
        QCOMPARE(content->value().title, std::optional(QStringLiteral("Title")));
        QCOMPARE(content->value().turns.back().question, QStringLiteral("Unsaved?"));
        QVERIFY(session->turns().empty());
        // The pending write goes with the chat. Left in place it could write the deleted chat
        // back.
        QVERIFY(!session->currentChatHasPendingWrite());

        // A take that fails leaves the sessions able to save again, with their chat written back.
        f.meetingWritesFail = false;
        // The session accepts questions and saves again once its chat has been deleted.
        QVERIFY(session->ask(QStringLiteral("Kept?")));
        QTRY_VERIFY_WITH_TIMEOUT(settled(*session), 20000);
        // Emptied so that the entry checked at the end must have been written after the failed
        // take.
        f.meetingFiles.clear();
        readOnly = true;
        // The store refuses, so the chat is not deleted: the session still shows it and saves it
        // once more.
        QVERIFY(!run(Session::deleteMeetingChat(kMeeting, take, {session.get()})));
        QCOMPARE(session->turns().size(), size_t(1));
        QCOMPARE(f.meetingFiles.at(kMeeting).size(), size_t(1));
    }

    void streamedBlocksBecomeSegments()
    {
        ScriptedSession s(Session::Scope::Library);
        // Blocks out of order, a citation before any text, one of a line the request never had,
        // one line cited twice in a block and again in another.
        s.asker.events = {text(2, "c"), cite(0, {QStringLiteral("u1"), QStringLiteral("u99")}), text(1, "b"), text(0, "a"),
                          cite(0, {QStringLiteral("u1")}), cite(1, {QStringLiteral("u1"), QStringLiteral("u2")}), cite(3, {QStringLiteral("u99")}),
                          finished(true)};
        QVERIFY(s.session->ask(QStringLiteral("What?")));
        // No waiting is needed, as the scripted answer has run to its end inside ask.
        QVERIFY(settled(*s.session));
        const Turn &turn = s.session->turns().back();
        QCOMPARE(turn.state.kind, Kind::Incomplete);
        // Segments stand by block number, not by arrival: a, b, c, then block 3. That block has no
        // text and cites a line the request never had, yet keeps its place as an empty segment.
        QCOMPARE(turn.segments.size(), size_t(4));
        const MeetingAskRequestBody::LineRef one{kMeeting, "seg-1"}, two{kMeeting, "seg-2"};
        QCOMPARE(turn.segments.at(0).text, QStringLiteral("a"));
        // u1 was cited twice in block 0 and is listed once, and u99 is dropped because the request
        // has no such line.
        QCOMPARE(turn.segments.at(0).lines, std::vector<MeetingAskRequestBody::LineRef>{one});
        QCOMPARE(turn.segments.at(1).lines, (std::vector<MeetingAskRequestBody::LineRef>{one, two}));
        QCOMPARE(turn.segments.at(2).text, QStringLiteral("c"));
        QVERIFY(turn.segments.at(3).text.isEmpty());
        // The copies are kept once for the whole turn: seg-1, cited in two blocks, and seg-2.
        QCOMPARE(turn.cited.size(), 2);
        QCOMPARE(turn.names.value(QStringLiteral("S0")), QStringLiteral("Ana"));
    }

    void historyAndPriorLines()
    {
        ScriptedSession s(Session::Scope::Library);
        // Asks one question and sees it answered. With a failure there are no events, so the turn
        // has no text and ends as failed; otherwise it cites u1, which is seg-1.
        const auto answer = [&](const QString &question, std::optional<QString> failure, bool incomplete) {
            s.asker.events = failure ? std::vector<MeetingAskEvent>{} : std::vector{text(0, "x"), cite(0, {QStringLiteral("u1")}), finished(incomplete)};
            s.asker.failure = failure ? std::optional(AiServiceFailure{*failure, false, {}, {}}) : std::nullopt;
            QVERIFY(s.session->ask(question));
            QVERIFY(settled(*s.session));
        };
        answer(QStringLiteral("1"), {}, false);
        answer(QStringLiteral("2"), QStringLiteral("rate_limited"), false);
        answer(QStringLiteral("3"), {}, false);
        answer(QStringLiteral("4"), {}, true);
        answer(QStringLiteral("5"), {}, false);
        answer(QStringLiteral("6"), {}, false);
        QCOMPARE(s.session->turns().at(1).state, Turn::State::failed(QStringLiteral("rate_limited")));
        answer(QStringLiteral("7"), {}, false);
        QStringList sent;
        for (const QJsonValue &item : s.asker.bodies.back().value("history").toArray())
            sent << item.toObject().value("question").toString();
        // Question 2 failed and is passed over. Of the answered 1, 3, 4, 5 and 6 the last four are
        // sent, and the incomplete 4 counts among them.
        QCOMPARE(sent, (QStringList{"3", "4", "5", "6"}));
        // Every history turn cited the same line: it is handed on once.
        QCOMPARE(s.priorLines.back(), (std::vector<MeetingAskRequestBody::LineRef>{{kMeeting, "seg-1"}}));

        ScriptedSession meeting(Session::Scope::Meeting);
        meeting.asker.events = {text(0, "x"), cite(0, {QStringLiteral("u1")}), finished(false)};
        QVERIFY(meeting.session->ask(QStringLiteral("1")));
        QVERIFY(meeting.session->ask(QStringLiteral("2")));
        // A meeting session hands on no earlier lines, although its first answer cited one.
        QVERIFY(meeting.priorLines.back().empty());
    }

    // The four turns of history are counted among the answered ones: a failure among the
    // latest turns leaves its place to an older answer instead of shrinking the history.
    void aFailedTurnTakesNoPlaceInTheHistory()
    {
        ScriptedSession s(Session::Scope::Library);
        for (const char *question : {"1", "2", "3", "4", "5", "6"}) {
            // The failed question lies inside the latest four, so a history that picked four turns
            // first and sorted out failures afterwards would come out one short.
            const bool fails = QByteArray(question) == "4";
            s.asker.events = fails ? std::vector<MeetingAskEvent>{} : std::vector{text(0, "x"), finished(false)};
            s.asker.failure = fails ? std::optional(AiServiceFailure{QStringLiteral("rate_limited"), false, {}, {}}) : std::nullopt;
            QVERIFY(s.session->ask(QString::fromLatin1(question)));
            QVERIFY(settled(*s.session));
        }
        QCOMPARE(s.session->turns().at(3).state.kind, Kind::Failed);
        s.asker.events = {text(0, "x"), finished(false)};
        s.asker.failure.reset();
        QVERIFY(s.session->ask(QStringLiteral("7")));
        QStringList sent;
        for (const QJsonValue &item : s.asker.bodies.back().value("history").toArray())
            sent << item.toObject().value("question").toString();
        // Of the answered questions 1, 2, 3, 5 and 6 the last four are sent. Question 2 moves up
        // into the place that 4 would have had.
        QCOMPARE(sent, (QStringList{"2", "3", "5", "6"}));
    }

    void speakerTokens_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Labels are given out anew for each request, so an old answer sent as history has to be
        // relabelled: its S1 was spk_b, who is S4 now.
        QTest::newRow("moved label") << "{{S1}} agreed" << "{{S4}} agreed";
        // S2 was spk_c, who has no label in the new request. Sending the old label could point to
        // someone else, so words take its place.
        QTest::newRow("not in the new request") << "{{S2}} agreed" << "another participant agreed";
        QTest::newRow("the user") << "{{S0}} asked" << "{{S0}} asked";
        // Has the form of a token but is no label the earlier turn knows, so it is treated like a
        // speaker who cannot be found.
        QTest::newRow("leading zero") << "{{S01}}" << "another participant";
        // Three digits, a space, a name or missing closing braces do not make a token, and such
        // text is passed on unchanged.
        QTest::newRow("left alone") << "{{S123}} {{ S1}} {{Sam}} {{S1" << "{{S123}} {{ S1}} {{Sam}} {{S1";
        QTest::newRow("no tokens") << "plain" << "plain";
    }
    void speakerTokens()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        Turn earlier;
        earlier.segments = {{text, {}}};
        earlier.speakers = {{QStringLiteral("S1"), {kMeeting, QStringLiteral("spk_b")}}, {QStringLiteral("S2"), {kOther, QStringLiteral("spk_c")}}};
        // The labels of the request being built. The speaker is found by meeting and speaker id
        // together, not by the old label.
        const QHash<QString, MeetingAskRequestBody::SpeakerRef> now{{QStringLiteral("S4"), {kMeeting, QStringLiteral("spk_b")}}};
        QCOMPARE(Session::historyAnswer(earlier, now), expected);
    }
};

// The QCoreApplication set up here supplies the event loop on which the network, the timers and
// the waiting coroutines depend.
QTEST_GUILESS_MAIN(tst_MeetingAskSession)
#include "tst_MeetingAskSession.moc"
