/*
 * Puts the bar between a recording session, real preferences kept in a temporary folder and a real
 * navigator, then checks what it sends, where it leads and what it shows. Qt Test runs init()
 * before every test function and every data row, so a test starts with AI notes on, an accepting
 * session and a fresh navigator. make() joins these into a bar, and the tests compare the
 * session's records and the navigator's route after acting on it. The two animation tests build
 * the bar by hand instead, because they need a manual clock and a parent window.
 */
#include "ui/meetings/ask/AskAnythingBar.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "meetings/feature/MeetingPreferences.h"
#include "meetings/library/MeetingsNavigator.h"
#include "ui/design/Animator.h"
#include "ui/design/Environment.h"
#include "ui/design/QHFocusExpansion.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/kit/MeetingButtonStyles.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace qh;
using namespace std::chrono_literals;

// Named, not anonymous: the test class holds a FakeSession as a member.
namespace askbar_fixture {

// A session that records what the bar asks and accepts as told.
struct FakeSession {
    // Returned by both ask closures. The question is recorded before this is returned, so a
    // refused one stands in the lists too.
    bool accepts = true;
    int newChats = 0;
    QStringList asked;
    QList<QPair<QString, QString>> skillAsks; // command, note

    // The closures capture this, so the session must outlive the port and stay at the same address
    // while a bar can call it.
    AskAnythingBar::Session port()
    {
        AskAnythingBar::Session s;
        s.startNewChat = [this] { ++newChats; };
        s.ask = [this](const QString &q) {
            asked << q;
            return accepts;
        };
        s.askWithSkill = [this](const MeetingAskSkill &skill, const QString &note) {
            skillAsks << qMakePair(skill.command, note);
            return accepts;
        };
        return s;
    }
};

// Fills in just the two fields the tests compare; the rest keep their defaults.
MeetingAskSkill skill(const QString &command, const QString &name)
{
    MeetingAskSkill s;
    s.command = command;
    s.name = name;
    return s;
}

} // namespace askbar_fixture

using namespace askbar_fixture;

class tst_AskAnythingBar : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Members are destroyed in reverse order, so the preferences go before the settings they were
    // built on, and those before the folder that holds their file.
    std::unique_ptr<AppDefaults> m_defaults;
    std::unique_ptr<MeetingPreferences> m_preferences;
    std::unique_ptr<MeetingsNavigator> m_navigator;
    // Held by value and reset by assignment, so its address, which the port's closures hold, stays
    // the same from test to test.
    FakeSession m_session;

    // Without a session the bar gets an empty optional, not a session that refuses: the two cases
    // have their own rows in submitConditions_data().
    std::unique_ptr<AskAnythingBar> make(bool withSession = true)
    {
        return std::make_unique<AskAnythingBar>(*m_navigator, *m_preferences,
                                                withSession ? std::optional(m_session.port()) : std::nullopt,
                                                MeetingAskSkill::libraryBuiltIns());
    }
    bool onQuestionsPage() const { return m_navigator->current() == MeetingsNavigator::Route::ask(); }

private Q_SLOTS:
    void init()
    {
        // The last test's settings go before their folder: saving on the way out would make it again.
        m_preferences.reset();
        m_defaults.reset();
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<AppDefaults>(m_dir->filePath(QStringLiteral("s.conf")), QStringLiteral("Test"));
        m_preferences = std::make_unique<MeetingPreferences>(*m_defaults);
        // Switched on here because the bar sends nothing while it is off; tests of the off state
        // set it back themselves.
        m_preferences->setNotesWithAI(true);
        // A new navigator forgets the last row's route; otherwise a question sent there would make
        // onQuestionsPage() true here.
        m_navigator = std::make_unique<MeetingsNavigator>();
        // Empties the records and puts accepts back to true, its default.
        m_session = {};
    }

    // draftAfter is the exact text left in the bar: empty after sending, and otherwise the input
    // unchanged, blanks included.
    void submitConditions_data()
    {
        QTest::addColumn<bool>("questionsOn");
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("accepts");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("withSkill");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("draftAfter");
        QTest::newRow("a question is trimmed and sent") << true << true << true << QStringLiteral("  what now?\n") << false << true
                                                        << QString();
        QTest::newRow("blanks alone are not sent") << true << true << true << QStringLiteral(" \n ") << false << false
                                                   << QStringLiteral(" \n ");
        // The command is plain text here, with no skill set on the bar, so it does not count as a
        // question.
        QTest::newRow("a bare skill command is not sent") << true << true << true << QStringLiteral("/recap-week") << false << false
                                                          << QStringLiteral("/recap-week");
        // The counterpart of the blank row: with a skill chosen, empty text is enough, and the
        // session gets an empty note.
        QTest::newRow("a skill needs no text") << true << true << true << QString() << true << true << QString();
        // The one row where the session itself says no; its answer decides whether the draft is
        // cleared and the page opened.
        QTest::newRow("refused: the draft stays") << true << true << false << QStringLiteral("why?") << false << false
                                                  << QStringLiteral("why?");
        QTest::newRow("questions off") << false << true << true << QStringLiteral("why?") << false << false << QStringLiteral("why?");
        QTest::newRow("no session") << true << false << true << QStringLiteral("why?") << false << false << QStringLiteral("why?");
    }
    void submitConditions()
    {
        QFETCH(bool, questionsOn);
        QFETCH(bool, withSession);
        QFETCH(bool, accepts);
        QFETCH(QString, text);
        QFETCH(bool, withSkill);
        QFETCH(bool, sent);
        QFETCH(QString, draftAfter);
        m_preferences->setNotesWithAI(questionsOn);
        m_session.accepts = accepts;
        auto bar = make(withSession);
        bar->setText(text);
        std::optional<MeetingAskSkill> chosen;
        if (withSkill) {
            chosen = skill(QStringLiteral("coach-me"), QStringLiteral("Coach me"));
            bar->setSkill(chosen);
        }
        QCOMPARE(bar->ask(bar->text(), bar->skill()), sent);
        QCOMPARE(bar->text(), draftAfter);
        QCOMPARE(onQuestionsPage(), sent);
        // Sending takes the skill out of the bar along with the text: the skill row expects true
        // && !true, so no skill is left.
        QCOMPARE(bar->skill().has_value(), withSkill && !sent);
        // One question starts one new chat and goes through just one of the two closures. "  what
        // now?\n" must arrive as "what now?", while the skill row must arrive as ("coach-me", "").
        if (sent) {
            QCOMPARE(m_session.newChats, 1);
            if (withSkill)
                QCOMPARE(m_session.skillAsks, (QList<QPair<QString, QString>>{{QStringLiteral("coach-me"), QString()}}));
            else
                QCOMPARE(m_session.asked, QStringList{text.trimmed()});
        }
        // With AI notes off the bar has to stop before it touches the session, so no empty chat is
        // left behind. The refused row is not held to this, since there the session has to be
        // asked first.
        if (!withSession || !questionsOn)
            QCOMPARE(m_session.newChats, 0);
    }

    // No text is typed and ask() is not called: the click alone sends the first chip's skill with
    // an empty note, starts a chat and opens the page.
    void chipSendsAtOnceWithItsSkill()
    {
        auto bar = make();
        QCOMPARE(bar->chips().size(), size_t(3));
        bar->chips().front()->click();
        QCOMPARE(m_session.skillAsks, (QList<QPair<QString, QString>>{{QStringLiteral("week-tasks"), QString()}}));
        QCOMPARE(m_session.newChats, 1);
        QVERIFY(onQuestionsPage());
    }

    // Opening past chats is navigation alone, so it works where ask() would be turned down for
    // want of a session.
    void pastChatsOpensTheQuestionsPageWithoutASession()
    {
        auto bar = make(false);
        bar->openPastChats();
        QVERIFY(onQuestionsPage());
    }

    // The order comes from promptSkills(), not from its input: recap-week, decisions, week-tasks
    // goes in and week-tasks, recap-week comes out. "decisions" is dropped because it is not one
    // of the prompt skills.
    void promptSkillsKeepTheirOrder()
    {
        const std::vector<MeetingAskSkill> builtIns{skill(QStringLiteral("recap-week"), QStringLiteral("Recap")),
                                                    skill(QStringLiteral("decisions"), QStringLiteral("Decisions")),
                                                    skill(QStringLiteral("week-tasks"), QStringLiteral("Tasks"))};
        QStringList commands;
        for (const MeetingAskSkill &s : AskAnythingBar::promptSkills(builtIns))
            commands << s.command;
        // "coach-me" is missing: left out, the others in the fixed order.
        QCOMPARE(commands, (QStringList{QStringLiteral("week-tasks"), QStringLiteral("recap-week")}));
        // The real built-in skills hold all three, and the first of them is the one that
        // chipSendsAtOnceWithItsSkill() clicks.
        QStringList names;
        for (const MeetingAskSkill &s : AskAnythingBar::promptSkills(MeetingAskSkill::libraryBuiltIns()))
            names << s.name;
        QCOMPARE(names, (QStringList{QStringLiteral("List tasks from the last seven days"), QStringLiteral("Coach me"),
                                     QStringLiteral("Recap my week")}));
    }

    // Expanding brings the chip row in from 8 points lower while it fades in, and raises the
    // card; the chips leave at once when the first character is typed.
    void chipRowRisesInAndLeavesAtOnce()
    {
        // Declared before the window, so it outlives the bar, which is the window's child and
        // reads this clock.
        ManualClock clock;
        QWidget window;
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, m_session.port(), MeetingAskSkill::libraryBuiltIns(),
                                       false, &window, clock);
        bar->resize(700, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(bar->chipRowLook()->value(), 0.0);
        bar->setExpanded(true);
        QVERIFY(bar->chipRow()->isVisible());
        // At look value 0 the row stands the full 8 points low; at value 1 it reaches 0.
        QCOMPARE(bar->chipRow()->y(), 8);
        QCOMPARE(bar->raisedLook()->target(), 1.0);
        // The clock moves only when told, so a step is an advance followed by a tick. Halfway, the
        // position is only bounded, which leaves the easing curve free.
        clock.advance(100ms);
        bar->chipRowLook()->tick();
        QVERIFY(bar->chipRow()->y() > 0 && bar->chipRow()->y() < 8);
        clock.advance(100ms);
        bar->chipRowLook()->tick();
        // This look was not ticked at 100 ms and still ends at 1.0: the value follows the time
        // passed, not the number of ticks.
        bar->raisedLook()->tick();
        QCOMPARE(bar->chipRow()->y(), 0);
        QCOMPARE(bar->raisedLook()->value(), 1.0);
        // No advance or tick follows, so the row must be hidden and its look back at 0 by the time
        // setText() returns.
        bar->setText(QStringLiteral("w"));
        QVERIFY(!bar->chipRow()->isVisible());
        QCOMPARE(bar->chipRowLook()->value(), 0.0);
    }

    // Under reduce motion the changes fade quickly instead of moving for their full time.
    void reduceMotionShortensTheBarsChanges()
    {
        ManualClock clock;
        QWidget window;
        // Set on the window before the bar is made, so the bar finds it in its surroundings from
        // the start.
        env::set(&window, qhReduceMotion, true);
        auto *bar = new AskAnythingBar(*m_navigator, *m_preferences, m_session.port(), MeetingAskSkill::libraryBuiltIns(),
                                       false, &window, clock);
        bar->setExpanded(true);
        // The optional is empty when nothing runs, so this also fails if the change jumps without
        // an animation.
        QCOMPARE(bar->raisedLook()->runningAnimation(), std::optional(QHMotion::easeOut120()));
        QCOMPARE(bar->chipRowLook()->runningAnimation(), std::optional(QHMotion::easeOut120()));
    }

    void look_data()
    {
        QTest::addColumn<bool>("questionsOn");
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<bool>("skillsShown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("pickerOpen");
        QTest::addColumn<bool>("raised");
        QTest::addColumn<bool>("chipRow");
        QTest::addColumn<bool>("pastChatsInside");
        QTest::newRow("collapsed, empty") << true << false << false << QString() << false << false << false << true;
        QTest::newRow("expanded, empty") << true << true << false << QString() << false << true << true << false;
        // The chips go by whether the text is empty, not by whether it is blank, unlike sending,
        // which ignores blanks.
        QTest::newRow("one space hides the chips") << true << true << false << QStringLiteral(" ") << false << true << false << false;
        QTest::newRow("picker open hides the chips") << true << true << false << QString() << true << true << false << false;
        // Only the raised look gives way to the skills list; the chip row stays, since the text is
        // still empty.
        QTest::newRow("skills list lowers the card") << true << true << true << QString() << false << false << true << false;
        QTest::newRow("questions off: nothing") << false << true << false << QString() << false << false << false << false;
    }
    void look()
    {
        QFETCH(bool, questionsOn);
        QFETCH(bool, expanded);
        QFETCH(bool, skillsShown);
        QFETCH(QString, text);
        QFETCH(bool, pickerOpen);
        QFETCH(bool, raised);
        QFETCH(bool, chipRow);
        QFETCH(bool, pastChatsInside);
        // lookFor() is static and takes the whole state as arguments, so no bar is built. The
        // fifth argument is held at false for the whole table.
        const AskAnythingBar::Look look = AskAnythingBar::lookFor(questionsOn, expanded, skillsShown, text, false, pickerOpen);
        QCOMPARE(look.raised, raised);
        QCOMPARE(look.chipRow, chipRow);
        QCOMPARE(look.pastChatsInside, pastChatsInside);
    }

    void questionsOffDisablesTheField()
    {
        m_preferences->setNotesWithAI(false);
        auto bar = make();
        QCOMPARE(bar->field()->placeholder(), QStringLiteral("Turn on AI notes in Settings to ask about your meetings."));
        QVERIFY(!bar->field()->isInputEnabled());
        // The bar already exists, so it has to follow the preference while it lives, not just read
        // it when built.
        m_preferences->setNotesWithAI(true);
        QCOMPARE(bar->field()->placeholder(), QStringLiteral("Ask anything about your meetings, or type / for skills"));
        QVERIFY(bar->field()->isInputEnabled());
    }

    // An open picker counts as focus: the bar stays open when the pointer leaves.
    void pickerKeepsTheBarOpen()
    {
        auto bar = make();
        // Opening the picker is enough to expand the bar, with neither pointer nor keyboard focus
        // on it.
        bar->setPickerOpen(true);
        QVERIFY(bar->isExpanded());
        bar->expansion()->setPointerInside(true);
        bar->expansion()->setPointerInside(false);
        QVERIFY(bar->isExpanded());
        // The pointer is already marked as outside, so with the picker closed nothing holds the
        // bar open and it folds at once.
        bar->setPickerOpen(false);
        QVERIFY(!bar->isExpanded());
    }

    // All three conditions must hold; each is switched off once while the other two stay on.
    void availability()
    {
        QVERIFY(AskAnythingBar::isAvailable(true, true, true));
        QVERIFY(!AskAnythingBar::isAvailable(true, true, false));
        QVERIFY(!AskAnythingBar::isAvailable(true, false, true));
        QVERIFY(!AskAnythingBar::isAvailable(false, true, true));
    }
};

// Supplies main() with an application object, which widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a .cpp.
QTEST_MAIN(tst_AskAnythingBar)
#include "tst_AskAnythingBar.moc"
