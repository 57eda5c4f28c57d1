/*
 * Checks the ready-made and personal skills that can be put to the meeting assistant, from their
 * tables to the turn a session records. The early tests compare built-in rows literally, show that
 * personal skills can't take their commands, and cover conversion, time spans and search ranking.
 * The last one runs skills through a real session whose asker replies with nothing, so it examines
 * the recorded turn and not an answer. Each test builds its own data from the helpers, so no state
 * passes between them.
 */
#include "meetings/questions/MeetingAskSkill.h"

#include "core/Clock.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingChatStore.h"
#include "meetings/questions/MeetingSkillCatalog.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <qcoro/qcorotask.h>

using namespace qh;
using Period = MeetingSkillOverviewPeriod;
using Scope = MeetingSkillScope;

namespace {

QStringList commands(const std::vector<MeetingAskSkill> &skills)
{
    QStringList out;
    for (const auto &skill : skills)
        out << skill.command;
    return out;
}

// Only scope and period vary. The fixed id, version 4 and instructions reappear literally in the
// identity and session tests, so a change here must be carried over there.
MeetingPersonalSkill personalSkill(Scope scope, std::optional<Period> period)
{
    MeetingPersonalSkill s;
    s.id = QUuid::fromString(QStringLiteral("{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}"));
    s.version = 4;
    s.scope = scope;
    s.name = QStringLiteral("Standup notes");
    s.command = QStringLiteral("standup");
    s.summary = QStringLiteral("Who said what");
    s.instructions = QStringLiteral("Write the standup notes.");
    s.overviewPeriod = period;
    return s;
}

// Looks through a joined copy of both tables, library first. An unknown command gives a
// default-constructed skill instead of failing, so a misspelt one shows up only in the caller's
// comparisons.
MeetingAskSkill builtIn(const QString &command)
{
    auto all = MeetingAskSkill::libraryBuiltIns();
    for (const auto &skill : MeetingAskSkill::meetingBuiltIns())
        all.push_back(skill);
    const auto found = std::find_if(all.begin(), all.end(), [&](const auto &s) { return s.command == command; });
    return found == all.end() ? MeetingAskSkill{} : *found;
}

// Takes every question and answers it at once with nothing.
class SilentAsker final : public MeetingAsking {
public:
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>, CancellationToken) override
    {
        co_return std::nullopt;
    }
};

// Members are built in the order written and destroyed in reverse: the folder and clock exist
// before the chat store that uses them, and the session is destroyed while the asker and store it
// points to are still alive. The callbacks capture this, so a fixture must stay where it was
// built.
struct SessionFixture {
    QTemporaryDir root;
    ManualClock clock;
    SilentAsker asker;
    bool permitted = true;
    MeetingChatStore chats{root.filePath(QStringLiteral("Chats")), clock};
    std::unique_ptr<MeetingAskSession> session;

    SessionFixture()
    {
        MeetingAskSession::Dependencies d;
        d.asker = [this]() -> MeetingAsking * { return &asker; };
        d.safetyIdentifier = [] { return QStringLiteral("safe"); };
        d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
        // Reads the member at the time of each call, so a test can withdraw or grant permission
        // after the session exists.
        d.permitsRequest = [this] { return permitted; };
        d.now = [] { return QDateTime::currentDateTimeUtc(); };
        d.chats = &chats;
        // Hands back sources that are present but empty, which is not the same as having no
        // sources (nullopt).
        auto none = [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
            co_return MeetingAskSources{};
        };
        session = std::make_unique<MeetingAskSession>(MeetingAskSession::Scope::Library, std::nullopt, d, none);
    }
    // True once the newest turn has left Answering, however it ended. The empty check comes first
    // because back() on an empty list is undefined.
    bool settled() const
    {
        return !session->turns().empty() && session->turns().back().state.kind != MeetingAskTurn::State::Kind::Answering;
    }
};

} // namespace

class tst_MeetingAskSkill : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void builtInTablesHoldTheirSkillsInOrder()
    {
        const auto library = MeetingAskSkill::libraryBuiltIns();
        QCOMPARE(commands(library), QStringList({"recap-week", "week-tasks", "decisions", "waiting-on", "coach-me"}));
        const auto meeting = MeetingAskSkill::meetingBuiltIns();
        QCOMPARE(commands(meeting), QStringList({"follow-up-email", "list-action-items", "decision-log"}));
        QCOMPARE(MeetingAskSkill::builtIns(Scope::Library), library);
        QCOMPARE(MeetingAskSkill::builtIns(Scope::Meeting), meeting);

        QStringList icons;
        for (const auto &skill : library) {
            QCOMPARE(skill.scope, Scope::Library);
            QCOMPARE(skill.overviewPeriod, skill.command == "waiting-on" ? Period::Fortnight : Period::Week);
            QVERIFY(!skill.personal);
            icons << skill.icon;
        }
        for (const auto &skill : meeting) {
            QCOMPARE(skill.scope, Scope::Meeting);
            QCOMPARE(skill.overviewPeriod, std::nullopt);
            QVERIFY(!skill.personal);
            icons << skill.icon;
        }
        // Icons were gathered library first and then meeting, so position ties an icon to its
        // skill: the fourth, users, belongs to waiting-on, and the sixth, mail, to
        // follow-up-email.
        QCOMPARE(icons, QStringList({"calendarDays", "squareCheckBig", "circleQuestionMark", "users", "target", "mail", "listChecks",
                                     "bookOpen"}));

        // Whole rows, typographic apostrophes included.
        const MeetingAskSkill recap{QStringLiteral("recap-week"),
                                    QStringLiteral("Recap my week"),
                                    QStringLiteral("What happened in the last seven days’ meetings"),
                                    QStringLiteral("calendarDays"),
                                    QStringLiteral("Recap my week: what happened in the last seven days’ meetings, meeting by meeting."),
                                    Period::Week,
                                    Scope::Library,
                                    std::nullopt};
        QCOMPARE(library.front(), recap);
        QCOMPARE(meeting.back().name, QStringLiteral("Decision log"));
        QCOMPARE(meeting.back().summary, QStringLiteral("Find the decisions and reasons recorded in this meeting"));
        QCOMPARE(meeting.back().prompt, QStringLiteral("List the decisions made in this meeting, the reason for each and any open "
                                                       "questions. Cite the supporting moments."));
        QCOMPARE(library.at(3).prompt, QStringLiteral("Who am I waiting to hear back from, and about what?"));
    }

    void catalogueOffersAndReservesTheBuiltIns()
    {
        QTemporaryDir root;
        MeetingSkillCatalog catalog(root.filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns);
        QCOMPARE(catalog.builtInCommands().size(), 8);
        QCOMPARE(catalog.skills(Scope::Meeting), MeetingAskSkill::meetingBuiltIns());

        // A command of either table is taken for personal skills of both scopes.
        for (const auto &[command, scope] : {std::pair(QStringLiteral("recap-week"), Scope::Library),
                                             std::pair(QStringLiteral("recap-week"), Scope::Meeting),
                                             std::pair(QStringLiteral("decision-log"), Scope::Library)}) {
            MeetingSkillDraft draft = MeetingSkillDraft::forNew(scope);
            draft.name = QStringLiteral("Mine");
            draft.command = command;
            draft.instructions = QStringLiteral("Do it.");
            // The same clash is checked twice, by validate on the draft and by a direct save, so a
            // caller that skips validation is still refused. For example, recap-week is a library
            // command, yet a draft for the meeting scope can't use it.
            QCOMPARE(catalog.validate(draft), MeetingSkillError::Duplicate);
            const auto stored = catalog.store().sync([draft](MeetingSkillStore &store) { return store.save(draft); });
            QVERIFY(!stored);
            QCOMPARE(meetingSkillErrorOf(stored.error()), MeetingSkillError::Duplicate);
        }
    }

    void personalSkillsAndIdentity()
    {
        const MeetingAskSkill library = MeetingAskSkill::fromPersonal(personalSkill(Scope::Library, Period::Fortnight));
        QCOMPARE(library.overviewPeriod, Period::Fortnight);
        QCOMPARE(library.icon, QStringLiteral("sparkles"));
        QCOMPARE(library.prompt, QStringLiteral("Write the standup notes."));
        QCOMPARE(library.id(), QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"));
        // The snapshot holds id, version and prompt, so a turn can record which wording was asked.
        // The extra parentheses keep the preprocessor from splitting the braced list at its
        // commas.
        QCOMPARE(library.snapshot(), (MeetingAskSkillSnapshot{library.id(), 4, library.prompt}));

        // A stored period means nothing to a skill about one meeting.
        QCOMPARE(MeetingAskSkill::fromPersonal(personalSkill(Scope::Meeting, Period::Week)).overviewPeriod, std::nullopt);

        const MeetingAskSkill recap = builtIn(QStringLiteral("recap-week"));
        QCOMPARE(recap.snapshot(), (MeetingAskSkillSnapshot{QStringLiteral("recap-week"), 1, recap.prompt}));
    }

    void overviewPeriodKeepsTheWallClockTime_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<std::optional<Period>>("period");
        QTest::addColumn<qint64>("hours");
        const auto at = [](const char *zone, QDate day) { return QDateTime(day, QTime(10, 15), QTimeZone(zone)); };
        QTest::newRow("week") << QByteArray("UTC") << at("UTC", {2026, 6, 10}) << std::optional(Period::Week) << qint64(168);
        QTest::newRow("fortnight") << QByteArray("UTC") << at("UTC", {2026, 6, 10}) << std::optional(Period::Fortnight) << qint64(336);
        QTest::newRow("no period") << QByteArray("UTC") << at("UTC", {2026, 6, 10}) << std::optional<Period>() << qint64(0);
        // Berlin skips an hour within these seven days, so the span is 7 × 24 − 1 = 167 hours,
        // while the autumn row gains one and has 169. Subtracting a flat 168 hours would pass the
        // UTC week and start an hour off here.
        QTest::newRow("clocks go forward") << QByteArray("Europe/Berlin") << at("Europe/Berlin", {2026, 4, 1})
                                           << std::optional(Period::Week) << qint64(167);
        QTest::newRow("clocks go back") << QByteArray("Europe/Berlin") << at("Europe/Berlin", {2026, 10, 28})
                                        << std::optional(Period::Week) << qint64(169);
    }
    void overviewPeriodKeepsTheWallClockTime()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(std::optional<Period>, period);
        QFETCH(qint64, hours);
        // Without zone data the Berlin times can't be built as meant, so such a row is skipped and
        // not failed.
        if (!QTimeZone(zone).isValid())
            QSKIP("time zone data missing");
        MeetingAskSkill skill;
        skill.overviewPeriod = period;
        // The interval ends exactly at now. With no period, start and end coincide, which gives
        // the row with 0 hours.
        const auto [start, end] = skill.dateInterval(now);
        QCOMPARE(end, now);
        QCOMPARE(start.time(), QTime(10, 15));
        QCOMPARE(start.secsTo(end), hours * 3600);
    }

    // The rows pin down two stages: cleaning the typed text, then ranking. Cleaning trims blanks,
    // ignores case and drops one leading slash, so "  /REC \n" becomes rec, which begins
    // recap-week, while //rec keeps a slash and finds nothing. Text that is empty after cleaning
    // returns the whole list in table order.
    void matchingRanksByCommandNameThenSummary_data()
    {
        QTest::addColumn<Scope>("scope");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        const QStringList allLibrary = commands(MeetingAskSkill::libraryBuiltIns());
        QTest::newRow("slash alone") << Scope::Library << "/" << allLibrary;
        QTest::newRow("blanks alone") << Scope::Library << " \n\t" << allLibrary;
        QTest::newRow("blanks, slash, upper case") << Scope::Library << "  /REC \n" << QStringList{"recap-week"};
        QTest::newRow("only one slash") << Scope::Library << "//rec" << QStringList{};
        // week-tasks overtakes recap-week although it stands second in the table, because a
        // command that begins with the query outranks one that merely contains it.
        QTest::newRow("begins before contains") << Scope::Library << "week" << QStringList{"week-tasks", "recap-week"};
        QTest::newRow("exact command") << Scope::Library << "decisions" << QStringList{"decisions"};
        // Neither command contains decisions, since decision-log lacks the s, so both skills match
        // on their summaries and share a rank; table order then decides.
        QTest::newRow("summaries keep list order") << Scope::Meeting << "decisions" << QStringList{"follow-up-email", "decision-log"};
        QTest::newRow("name begins") << Scope::Library << "who am" << QStringList{"waiting-on"};
        QTest::newRow("prompt is not searched") << Scope::Library << "meeting by meeting" << QStringList{};
    }
    void matchingRanksByCommandNameThenSummary()
    {
        QFETCH(Scope, scope);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        QCOMPARE(commands(MeetingAskSkill::matching(query, MeetingAskSkill::builtIns(scope))), expected);
    }

    void matchingTieKeepsInputOrder()
    {
        // Equal ranks: the built-in listed first stays first, a better rank overtakes.
        auto skills = MeetingAskSkill::libraryBuiltIns();
        MeetingPersonalSkill mine = personalSkill(Scope::Library, std::nullopt);
        mine.command = QStringLiteral("recap");
        skills.push_back(MeetingAskSkill::fromPersonal(mine));
        // Both commands begin with reca, so the personal skill, added last, stays last. Typing
        // recap makes it an exact match, which beats the mere beginning of recap-week and puts it
        // first.
        QCOMPARE(commands(MeetingAskSkill::matching(QStringLiteral("reca"), skills)), QStringList({"recap-week", "recap"}));
        QCOMPARE(commands(MeetingAskSkill::matching(QStringLiteral("recap"), skills)), QStringList({"recap", "recap-week"}));
    }

    void askingWithASkill()
    {
        SessionFixture f;
        const MeetingAskSkill recap = builtIn(QStringLiteral("recap-week"));
        const QDateTime now(QDate(2026, 6, 10), QTime(10, 15), QTimeZone::utc());

        f.permitted = false;
        QVERIFY(!recap.ask(*f.session, QString(), now));
        QVERIFY(f.session->turns().empty());
        f.permitted = true;

        // An overview skill covers its period up to now; nothing typed is still a question.
        QVERIFY(recap.ask(*f.session, QString(), now));
        const MeetingAskTurn &turn = f.session->turns().back();
        QCOMPARE(turn.question, QString());
        QCOMPARE(turn.skillName, QStringLiteral("Recap my week"));
        QCOMPARE(turn.skillNote, std::nullopt);
        QCOMPARE(turn.skillSnapshot, recap.snapshot());
        // The span ends at the now passed to ask, not at the session's own clock, which returns
        // the real current time; that is why fixed values can be expected here.
        const MeetingAskContext overview{std::pair(now.addDays(-7), now), MeetingAskContext::Strategy::Overview};
        QCOMPARE(turn.skillContext, overview);
        // The asking runs as a coroutine, so the test polls while the event loop turns; the second
        // question waits until the first turn has ended.
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);

        // A skill about one meeting asks by relevance, with the note as the question.
        const MeetingAskSkill mine = MeetingAskSkill::fromPersonal(personalSkill(Scope::Meeting, Period::Week));
        QVERIFY(mine.ask(*f.session, QStringLiteral(" for Bo "), now));
        const MeetingAskTurn &second = f.session->turns().back();
        QCOMPARE(second.question, QStringLiteral("for Bo"));
        QCOMPARE(second.skillNote, QStringLiteral("for Bo"));
        QCOMPARE(second.skillSnapshot, (MeetingAskSkillSnapshot{QStringLiteral("0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0"), 4,
                                                                QStringLiteral("Write the standup notes.")}));
        // The personal skill was built with Period::Week, but conversion drops the period for the
        // meeting scope, so the context is the default one.
        QCOMPARE(second.skillContext, MeetingAskContext{});
        QTRY_VERIFY_WITH_TIMEOUT(f.settled(), 10000);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingAskSkill)
#include "tst_MeetingAskSkill.moc"
