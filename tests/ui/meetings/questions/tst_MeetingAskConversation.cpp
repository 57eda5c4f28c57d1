/*
 * Checks how a chat of questions and answers is worded, drawn, copied, announced and animated.
 * Turns are built by hand and merged into a test session, a MeetingAskConversation is made over
 * that session, and the tests then change the session and read what the turn views, found by turn
 * id, now show. The wording tests skip the widgets and call MeetingAskPresentation directly. Two
 * static tables describe scenes for the shared keeping and motion checks, which pick a row by its
 * index. Session, clipboard and clock are handed to the conversation from outside, so they have to
 * stay alive as long as it is in use.
 */
#include "QuestionsTestSession.h"
#include "../people/FakePasteboard.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "ui/design/controls/QHAnnouncer.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/tokens/Environment.h"
#include "ui/meetings/questions/MeetingAnswerText.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/questions/MeetingAskPresentation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QSignalSpy>
#include <QTest>

using namespace qh;

namespace {

using Kind = MeetingAskTurn::State::Kind;
using State = MeetingAskTurn::State;

// A finished turn that asks "Q" and is answered by one segment without citations. Tests keep the
// returned turn, because its id is what turnView is asked for later.
MeetingAskTurn answered(const QString &text)
{
    return test::QuestionsSession::turn(QStringLiteral("Q"), {Kind::Done, {}}, {{text, {}}});
}

// A conversation over a session with its turns, shown; the scene's change replaces them.
struct ConversationScene {
    // The conversation works on this session and this clipboard rather than on its own, so they
    // live in one heap object that the scene shares through keep. As locals of conversationScene
    // they would be gone before the check runs.
    test::QuestionsSession f;
    test::SilentAsker asker;
    test::FakePasteboard clipboard;
};

// Takes the first label at any depth whose whole text is equal; a label that merely contains the
// text does not count. Null means none was found, which conversationScene turns into a failed
// check when the result was meant as selectable.
QLabel *labelSaying(QWidget *in, const QString &text)
{
    for (QLabel *label : in->findChildren<QLabel *>())
        if (label->text() == text)
            return label;
    return nullptr;
}

// Finds the button by its accessible name, which changes to "Copied" once it is pressed, so look
// it up before clicking. With several turns in the column it returns the first match; pass a
// single turn view to get that turn's button.
QWidget *copyButtonOf(QWidget *in)
{
    for (auto *button : in->findChildren<QHIconButton *>())
        if (button->accessibleName() == QStringLiteral("Copy response"))
            return button;
    return nullptr;
}

// `before` shown, `change` made to the session; `pick` names what is held in the scene.
keep_check::Scene conversationScene(std::vector<MeetingAskTurn> before, std::function<void(MeetingAskSession &)> change,
                                    const std::function<void(keep_check::Scene &, MeetingAskConversation &)> &pick)
{
    auto p = std::make_shared<ConversationScene>();
    // With no asker a failed turn offers no Try Again, and the row about a failed turn is about
    // what happens to the message when Try Again goes away.
    p->f.asker = &p->asker;
    p->f.session->mergeTurns(before);
    auto *conversation = new MeetingAskConversation(*p->f.session, MeetingAskConversation::Layout::page, p->clipboard);
    keep_check::Scene scene;
    scene.keep = p;
    scene.root = keep_check::window(conversation, {600, 700});
    if (!scene.root)
        return {};
    // Runs after the window exists and the turns are merged, since it looks up widgets inside the
    // turn views.
    pick(scene, *conversation);
    // selectable is the one thing a scene must name. pressed and focused may stay unset, as in the
    // row for the failed turn, where just the message is held.
    if (!scene.selectable)
        scene.root.reset(); // nothing to hold: the check fails
    // Holds a plain pointer into the object that keep owns, so it may be called only while the
    // scene's keep is still there.
    scene.publish = [s = p.get(), change] { change(*s->f.session); };
    return scene;
}

const QList<keep_check::Row> &conversationKeeping()
{
    // The turns and changes are static so that the row lambdas can use them without a capture, and
    // so that the id merged into the session is the same one that the pick function looks up.
    static const MeetingAskTurn first = answered(QStringLiteral("One."));
    static const auto askAgain = [](MeetingAskSession &session) { session.ask(QStringLiteral("Two?")); };
    static const MeetingAskTurn failed = test::QuestionsSession::turn(QStringLiteral("Why?"), State::failed(QStringLiteral("network")));
    // 120 of 120 lines were used, so the note starts with one line, "Sources from 3 of 3
    // meetings".
    static const MeetingAskTurn covered = [] {
        MeetingAskTurn t = answered(QStringLiteral("All of them."));
        t.coverage = MeetingAskCoverage{3, 3, 120, 120, 0};
        return t;
    }();
    // Lowering 120 used lines to 80 adds the line about excerpts under the first one. The first
    // line's text stays the same, so its label has to survive the update.
    static const auto excerpted = [](MeetingAskSession &session) {
        session.updateTurn(covered.id, [](MeetingAskTurn &t) { t.coverage = MeetingAskCoverage{3, 3, 120, 80, 0}; });
    };
    static const QList<keep_check::Row> table{
        {"conversation", "another question is asked", [] {
             // The new question goes in below a finished turn. The Copy button of the old turn is
             // both pressed and focused, and its question is the text held selected, so rebuilding
             // the old turn's widgets would lose all three.
             return conversationScene({first}, askAgain, [](keep_check::Scene &scene, MeetingAskConversation &c) {
                 MeetingAskTurnView *turn = c.turnView(first.id);
                 scene.pressed = scene.focused = copyButtonOf(turn);
                 scene.selectable = labelSaying(turn, QStringLiteral("Q"));
             });
         }},
        {"turn", "its coverage gains a line", [] {
             return conversationScene({covered}, excerpted, [](keep_check::Scene &scene, MeetingAskConversation &c) {
                 MeetingAskTurnView *turn = c.turnView(covered.id);
                 scene.pressed = scene.focused = copyButtonOf(turn);
                 scene.selectable = labelSaying(turn, QStringLiteral("Sources from 3 of 3 meetings"));
             });
         }},
        {"turn", "a failed turn is no longer the last", [] {
             // The second question takes the last place, and with it the older turn loses its Try
             // Again. The failure message beside it must not be replaced while that happens.
             return conversationScene({failed}, askAgain, [](keep_check::Scene &scene, MeetingAskConversation &c) {
                 scene.selectable = labelSaying(c.turnView(failed.id), MeetingAskPresentation::message(QStringLiteral("network")));
             });
         }},
    };
    return table;
}

// A shown conversation over `before` on a manual clock; the scene's change is made to its session.
struct Motion {
    test::QuestionsSession f;
    test::FakePasteboard clipboard;
    // The conversation takes its time from here, so a test can stop in the middle of a transition
    // by advancing it a set amount instead of sleeping.
    ManualClock clock{QDateTime::currentDateTimeUtc()};
};

motion_check::Scene motionScene(std::vector<MeetingAskTurn> before, std::function<void(MeetingAskSession &)> change)
{
    auto m = std::make_shared<Motion>();
    m->f.session->mergeTurns(before);
    // The null parent is there to reach the clock argument; motion_check::window is given the
    // widget next.
    auto *conversation = new MeetingAskConversation(*m->f.session, MeetingAskConversation::Layout::page, m->clipboard, nullptr, m->clock);
    // Keeps the column at a usable size even when it holds no turns, which is how the arrival
    // scene begins.
    conversation->setMinimumSize(460, 200);
    motion_check::Scene scene;
    scene.keep = m;
    scene.root = motion_check::window(conversation, {500, 300});
    // As in conversationScene, the pointer is valid through the scene's keep.
    scene.change = [s = m.get(), change] { change(*s->f.session); };
    return scene;
}

// A turn restored into the shown, empty column enters; the one turn of a chat left for a new one
// leaves.
const QList<motion_check::Row> &conversationMotion()
{
    using motion_check::Row;
    // Both rows describe the same curve in opposite directions, and both expect a plain fade under
    // reduced motion. The scene is a function, so a check gets a fresh session and window when it
    // calls it.
    static const QList<Row> table{
        {"conversation", "a turn arrives", QHAnimation::timingCurve(QHMotion::easeOut, 0.1), "the turn, fading in from 8 points lower",
         QHReducedMotion::Fade, [] {
             return motionScene({}, [](MeetingAskSession &s) { s.mergeTurns({answered(QStringLiteral("One."))}); });
         }},
        {"conversation", "a turn leaves", QHAnimation::timingCurve(QHMotion::easeOut, 0.1), "the turn, fading out 8 points lower",
         QHReducedMotion::Fade, [] {
             return motionScene({answered(QStringLiteral("One."))}, [](MeetingAskSession &s) { s.startNewChat(); });
         }},
    };
    return table;
}

} // namespace

// Lets coverage_data store the struct in a test column and QFETCH read it back. It has to stand
// outside any namespace and before the first use of the type as a column.
Q_DECLARE_METATYPE(MeetingAskCoverage)

class TestMeetingAskConversation : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the first test, so that text which depends on the default locale comes out
    // the same on every machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // Each row fixes the wording and the retry flag for one code. They come from two separate
    // functions, and a message that ends in "Try again" with a flag of false would invite
    // something the turn does not offer.
    void messages_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retryable");
        QTest::newRow("refused names no outside model") << "provider_refused" << "The AI couldn’t answer this question." << false;
        QTest::newRow("network") << "network" << "The answer didn’t arrive. Check the connection and try again." << true;
        QTest::newRow("quota") << "quota_exceeded" << "Too many questions for now. Try again in a while." << true;
        QTest::newRow("no sources") << "no_sources" << "No meeting says anything about this yet." << false;
        QTest::newRow("too large") << "too_large" << "This is too much to ask about at once." << false;
        QTest::newRow("cancelled") << "cancelled" << "Stopped." << true;
        QTest::newRow("save") << "chat_save_failed" << "Couldn’t save this chat." << true;
        // Codes are matched by case: "Network" is not "network", so it falls through to the
        // general message. An unknown code still counts as retryable.
        QTest::newRow("unknown") << "Network" << "The answer couldn’t be written. Try again." << true;
        // Nothing went over a network: the AI service on this computer ended under the question.
        QTest::newRow("service stopped") << "ai_service_stopped"
                                         << "The answer couldn’t be written. The AI service stopped while it was answering." << true;
        // A second stop has its own code, because the flag flips: the first may be tried again,
        // the second may not.
        QTest::newRow("service stopped twice")
            << "ai_service_stopped_again"
            << "The answer couldn’t be written. The AI service stopped twice while answering this, so it isn’t tried again." << false;
    }
    void messages()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(bool, retryable);
        QCOMPARE(MeetingAskPresentation::message(code), message);
        QCOMPARE(MeetingAskPresentation::isRetryable(code), retryable);
    }

    // The struct starts with the meetings that could be used, then those that were, then the same
    // pair for lines, then a count of truncations. {9, 4, 50, 50, 0} therefore reads "Sources from
    // 4 of 9 meetings".
    void coverage_data()
    {
        QTest::addColumn<MeetingAskCoverage>("coverage");
        QTest::addColumn<QStringList>("lines");
        // arg fills the lowest remaining number first, so the used count is passed before the
        // total. That is the reverse of the order in the struct: {9, 4, ...} goes with
        // arg(4).arg(9).
        const QString first = QStringLiteral("Sources from %1 of %2 meetings");
        const QString excerpts = QStringLiteral("Based on selected excerpts, not complete transcripts.");
        const QString another = QStringLiteral("Open another meeting to ask about its transcript.");
        QTest::newRow("everything") << MeetingAskCoverage{3, 3, 120, 120, 0} << QStringList{first.arg(3).arg(3)};
        QTest::newRow("some lines") << MeetingAskCoverage{3, 3, 120, 80, 0} << QStringList{first.arg(3).arg(3), excerpts};
        // All 120 lines were used, but two were truncated, and that alone is enough for the
        // excerpts line.
        QTest::newRow("truncated") << MeetingAskCoverage{3, 3, 120, 120, 2} << QStringList{first.arg(3).arg(3), excerpts};
        // 4 of 9 meetings gives the hint to open another one. The lines are complete at 50 of 50,
        // so the excerpts line stays away: the two notes depend on separate conditions.
        QTest::newRow("some meetings") << MeetingAskCoverage{9, 4, 50, 50, 0} << QStringList{first.arg(4).arg(9), another};
        QTest::newRow("nothing") << MeetingAskCoverage{0, 0, 0, 0, 0} << QStringList{first.arg(0).arg(0)};
        // More used than available, 3 of 2 meetings and 12 of 10 lines, is shown as it stands and
        // adds no note. The notes must test for "fewer than", since "different from" would add
        // both here.
        QTest::newRow("above the candidates") << MeetingAskCoverage{2, 3, 10, 12, 0} << QStringList{first.arg(3).arg(2)};
    }
    void coverage()
    {
        QFETCH(MeetingAskCoverage, coverage);
        QFETCH(QStringList, lines);
        QCOMPARE(MeetingAskPresentation::coverageLines(coverage), lines);
    }

    // Copied text separates paragraphs with one blank line, however many line feeds stood between
    // them in the answer.
    void copyText_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("copied");
        QTest::newRow("line feed gives a blank line") << "One.\nTwo." << "One.\n\nTwo.";
        // A line holding nothing but spaces counts as blank, so it does not become a paragraph of
        // its own.
        QTest::newRow("blank lines disappear") << "One.\n\n   \nTwo." << "One.\n\nTwo.";
        QTest::newRow("bullets") << "- first\n- second" << "•  first\n\n•  second";
        QTest::newRow("strong without asterisks") << "It is **done**." << "It is done.";
        QTest::newRow("raw HTML stays text") << "Use <b>this</b>" << "Use <b>this</b>";
        // Covers the three ways a speaker mark resolves: S0 is the user, S1 has a name in the
        // turn, and S7 is known nowhere and becomes "Someone".
        QTest::newRow("speaker names") << "{{S0}} asked {{S1}} and {{S7}}" << "You asked Ana and Someone";
    }
    void copyText()
    {
        QFETCH(QString, answer);
        QFETCH(QString, copied);
        MeetingAskTurn turn = answered(answer);
        turn.names.insert(QStringLiteral("S1"), QStringLiteral("Ana"));
        // The empty second argument means no name lookup, so "Ana" can only have come from the
        // names stored in the turn.
        QCOMPARE(MeetingAskPresentation::copyText(turn, {}), copied);
    }

    void speakerNamesPreferTheOwner()
    {
        MeetingAskTurn turn = answered(QString());
        const MeetingAskRequestBody::SpeakerRef ref{QUuid::createUuid(), QStringLiteral("spk_1")};
        turn.speakers.insert(QStringLiteral("S1"), ref);
        turn.names.insert(QStringLiteral("S1"), QStringLiteral("Old name"));
        // Answers for this one reference and nothing else, so "Maria" comes back only if the mark
        // S1 was first translated through the turn's speakers.
        const auto owner = [&](const MeetingAskRequestBody::SpeakerRef &r) -> std::optional<QString> {
            return r == ref ? std::optional<QString>(QStringLiteral("Maria")) : std::nullopt;
        };
        QCOMPARE(MeetingAskPresentation::speakerName(QStringLiteral("S1"), turn, owner), QStringLiteral("Maria"));
        // Without a lookup the name stored with the turn is the fallback.
        QCOMPARE(MeetingAskPresentation::speakerName(QStringLiteral("S1"), turn, {}), QStringLiteral("Old name"));
    }

    void paragraphsKeepCitationsWithTheirText()
    {
        const MeetingAskRequestBody::LineRef a{QUuid::createUuid(), QStringLiteral("1")};
        // The first segment carries the citation and ends in a line feed. A segment's citations
        // are placed at its end, and by then the line feed has opened the second paragraph, so the
        // citation is listed there and the first paragraph has none.
        MeetingAskTurn turn = test::QuestionsSession::turn(QStringLiteral("Q"), {Kind::Done, {}},
                                                           {{QStringLiteral("First.\n"), {a}}, {QStringLiteral("Second."), {}}});
        const auto paragraphs = MeetingAskPresentation::paragraphs(turn);
        QCOMPARE(paragraphs.size(), size_t(2));
        QVERIFY(paragraphs[0].lines.empty());
        QCOMPARE(paragraphs[1].lines, std::vector<MeetingAskRequestBody::LineRef>{a});
    }

    void statusLines()
    {
        test::QuestionsSession f;
        test::SilentAsker asker;
        // An asker is present, so the missing Try Again on the older failure below is due to its
        // position and not to the lack of a client.
        f.asker = &asker;
        MeetingAskTurn stopped = test::QuestionsSession::turn(QStringLiteral("A"), {Kind::Incomplete, {}}, {{QStringLiteral("Part"), {}}});
        // This flag is the sole difference between the two incomplete turns: with it the status is
        // "Stopped", without it "The answer was cut short."
        stopped.stoppedByUser = true;
        MeetingAskTurn cut = test::QuestionsSession::turn(QStringLiteral("B"), {Kind::Incomplete, {}}, {{QStringLiteral("Part"), {}}});
        MeetingAskTurn oldFailure = test::QuestionsSession::turn(QStringLiteral("C"), State::failed(QStringLiteral("network")));
        MeetingAskTurn thinking = test::QuestionsSession::turn(QStringLiteral("D"), {Kind::Answering, {}});
        // The order matters: the failed turn must not be last, or it would be allowed to offer Try
        // Again.
        f.session->mergeTurns({stopped, cut, oldFailure, thinking});

        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::page, m_clipboard);
        QCOMPARE(conversation.turnView(stopped.id)->statusText(), QStringLiteral("Stopped"));
        QVERIFY(conversation.turnView(stopped.id)->offersCopy());
        QCOMPARE(conversation.turnView(cut.id)->statusText(), QStringLiteral("The answer was cut short."));
        // Only the last turn offers Try Again.
        QCOMPARE(conversation.turnView(oldFailure.id)->statusText(),
                 QStringLiteral("The answer didn’t arrive. Check the connection and try again."));
        QVERIFY(!conversation.turnView(oldFailure.id)->offersRetry());
        QCOMPARE(conversation.turnView(thinking.id)->statusText(), QStringLiteral("Thinking"));
        // Nothing has been written yet, so the status stands alone. isHidden is asked because the
        // conversation is never shown here, and isVisible would be false for every child.
        QVERIFY(conversation.turnView(thinking.id)->answerText()->isHidden());
    }

    // An answer that fails while it is awaited is heard where the focus is (the question field),
    // once, though it fails at once; a chat's past failures are not news.
    void anAnswerThatFailsIsHeard()
    {
        test::QuestionsSession f;
        test::SilentAsker asker;
        f.asker = &asker;
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *conversation = new MeetingAskConversation(*f.session, MeetingAskConversation::Layout::page, m_clipboard, &window);
        column->addWidget(conversation);
        window.resize(600, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Attached before any turn is merged, so an announcement for the past failure would be
        // counted too.
        QSignalSpy said(QHAnnouncer::of(&window), &QHAnnouncer::announced);

        const MeetingAskTurn past = test::QuestionsSession::turn(QStringLiteral("Before?"), State::failed(QStringLiteral("network")));
        f.session->mergeTurns({past});
        // Waits until the old failure is really on screen, then lets pending events run. Counting
        // earlier could miss an announcement that was still queued.
        QTRY_VERIFY(conversation->turnView(past.id) && conversation->turnView(past.id)->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 0);

        // No meeting to take the answer from: the question fails as it is asked.
        QVERIFY(f.session->ask(QStringLiteral("Who owns the launch?")));
        const QString noSources = MeetingAskPresentation::message(QStringLiteral("no_sources"));
        QTRY_COMPARE(said.size(), 1);
        QCOMPARE(said.first().first().toString(), noSources);
        QTRY_COMPARE(conversation->turnView(f.session->turns().back().id)->statusText(), noSources);
        // One more pass through the events, so that a second, late announcement of the same
        // failure would show up in the count.
        QCoreApplication::processEvents();
        QCOMPARE(said.size(), 1);
    }

    // Try Again needs a retryable code and a client, besides being on the last turn. "network"
    // appears twice to show that the code alone does not decide it.
    void retryOnlyWhenItCanHelp_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("offered");
        QTest::newRow("network") << "network" << true << true;
        QTest::newRow("no client") << "network" << false << false;
        QTest::newRow("no sources") << "no_sources" << true << false;
        QTest::newRow("refused") << "provider_refused" << true << false;
    }
    void retryOnlyWhenItCanHelp()
    {
        QFETCH(QString, code);
        QFETCH(bool, withClient);
        QFETCH(bool, offered);
        test::QuestionsSession f;
        test::SilentAsker asker;
        f.asker = withClient ? &asker : nullptr;
        // The single turn is also the last, so position plays no part in these rows.
        const MeetingAskTurn failed = test::QuestionsSession::turn(QStringLiteral("Q"), State::failed(code));
        f.session->mergeTurns({failed});
        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::compact, m_clipboard);
        QCOMPARE(conversation.turnView(failed.id)->offersRetry(), offered);
    }

    // A turn asked after the composer was made (the composer stands below the column in every
    // host) is reached by Tab before the composer, its Try Again included.
    void tabReachesANewTurnBeforeTheComposer()
    {
        test::QuestionsSession f;
        test::SilentAsker asker;
        f.asker = &asker;
        const MeetingAskTurn first = answered(QStringLiteral("One."));
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *conversation = new MeetingAskConversation(*f.session, MeetingAskConversation::Layout::page, m_clipboard, &window);
        column->addWidget(conversation);
        // Qt puts a newly made widget at the end of the window's focus chain. The turns are merged
        // after this field exists, so their buttons would come behind it unless the conversation
        // moves them forward.
        auto *composer = new QLineEdit(&window);
        column->addWidget(composer);
        window.resize(600, 700);
        window.show();
        const MeetingAskTurn failed = test::QuestionsSession::turn(QStringLiteral("Why?"), State::failed(QStringLiteral("network")));
        f.session->mergeTurns({first, failed});
        MeetingAskTurnView *last = conversation->turnView(failed.id);
        QVERIFY(last && last->offersRetry());
        QTRY_VERIFY(last->isVisible()); // a child put in a shown column shows at the next turn of the loop
        QList<QWidget *> order;
        // The chain is a ring, so the walk ends when it is back at the window. Widgets that Tab
        // would skip are left out: those without a Tab focus policy and those hidden inside the
        // window.
        for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
            if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window))
                order << w;
        QAbstractButton *retry = nullptr;
        for (auto *button : last->findChildren<QAbstractButton *>())
            if (button->text() == QStringLiteral("Try Again"))
                retry = button;
        QVERIFY(retry);
        const QWidget *copy = copyButtonOf(conversation->turnView(first.id));
        // indexOf gives -1 for a missing widget, which would pass as "before" in the comparisons
        // that follow, so presence is checked first.
        QVERIFY(order.contains(copy) && order.contains(retry) && order.contains(composer));
        QVERIFY(order.indexOf(copy) < order.indexOf(retry));
        QVERIFY(order.indexOf(retry) < order.indexOf(composer));
    }

    // Copy puts the answer as plain text on the conversation's clipboard (the application's,
    // which ends a dictation's loan first), never on the toolkit's behind its back.
    void streamingKeepsTheTurnViewAndCopiesPlainText()
    {
        test::QuestionsSession f;
        MeetingAskTurn turn = answered(QStringLiteral("**Yes**, it was {{S1}}."));
        turn.names.insert(QStringLiteral("S1"), QStringLiteral("Ana"));
        f.session->mergeTurns({turn});
        test::FakePasteboard clipboard;
        // A known text on the application clipboard makes a stray write visible: it must still
        // read "before" after the copy.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::page, clipboard);
        int copies = 0;
        conversation.onCopied = [&] { ++copies; };
        MeetingAskTurnView *view = conversation.turnView(turn.id);
        QVERIFY(view);
        QCOMPARE(view->answerText()->shownText(), QStringLiteral("Yes, it was Ana."));
        view->copy();
        QCOMPARE(clipboard.text, std::optional<QString>(QStringLiteral("Yes, it was Ana.")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(copies, 1);
        conversation.refresh();
        // A refresh must update the existing view, not make another. A new one would drop the
        // focus, selection and press the user has in the turn.
        QCOMPARE(conversation.turnView(turn.id), view);
    }

    // A host sets its lookups after the conversation has drawn its turns, and asks it to draw them
    // again: an answer still streaming then shows what the lookups give for all of it, the text
    // before its last piece included, not only for what arrives afterwards.
    void lookupsSetAfterwardsReachAStreamingAnswer()
    {
        test::QuestionsSession f;
        const MeetingAskRequestBody::LineRef cited{QUuid::createUuid(), QStringLiteral("u1")};
        // The cited piece is already closed and the text still grows in the second one. Redrawing
        // just the last piece would therefore miss both the chip and the name.
        MeetingAskTurn turn = test::QuestionsSession::turn(
            QStringLiteral("Q"), {Kind::Answering, {}},
            {{QStringLiteral("{{S1}} agreed."), {cited}}, {QStringLiteral(" Still"), {}}});
        turn.speakers.insert(QStringLiteral("S1"), {cited.meetingID, QStringLiteral("spk_1")});
        f.session->mergeTurns({turn});
        test::FakePasteboard clipboard;
        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::compact, clipboard);
        MeetingAskTurnView *view = conversation.turnView(turn.id);
        QVERIFY(view);
        // The chips, without the caret that follows a streaming answer.
        const auto chips = [view] {
            QStringList ids = view->answerText()->objectIDs();
            ids.removeAll(QStringLiteral("caret"));
            return ids;
        };
        // Without a line lookup the citation has nothing to show, so it gets no chip.
        QVERIFY(chips().isEmpty());

        // Assigned after the turns were drawn, as a host does; the refresh below is what brings
        // the new answers into the view.
        conversation.line = [cited](const MeetingAskRequestBody::LineRef &ref) -> std::optional<MeetingAskCitedLine> {
            if (ref == cited)
                return MeetingAskCitedLine{QStringLiteral("0:42"), QStringLiteral("We agree."), std::nullopt};
            return std::nullopt;
        };
        conversation.name = [](const MeetingAskRequestBody::SpeakerRef &) -> std::optional<QString> { return QStringLiteral("Ana"); };
        conversation.refresh();
        const QString chip = QStringLiteral("0/") + MeetingAnswerDocument::citationKey(cited, false);
        QCOMPARE(chips(), QStringList{chip});
        QVERIFY(view->answerText()->shownText().startsWith(QStringLiteral("Ana agreed.")));

        // And so on as it streams.
        f.session->updateTurn(turn.id, [](MeetingAskTurn &t) { t.segments.back().text += QStringLiteral(" more."); });
        QCOMPARE(chips(), QStringList{chip});
        QVERIFY(view->answerText()->shownText().startsWith(QStringLiteral("Ana agreed.")));
    }

    // The copy button's tooltip says "Copied" as its label does, until 1.5 s after the press; its
    // glyph, the copy sheets and then the check, is 16 points with a 1.5-point line throughout.
    void theCopyButtonSaysCopiedInItsTooltip()
    {
        test::QuestionsSession f;
        const MeetingAskTurn turn = answered(QStringLiteral("Yes."));
        f.session->mergeTurns({turn});
        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::compact, m_clipboard);
        MeetingAskTurnView *view = conversation.turnView(turn.id);
        QHIconButton *button = nullptr;
        // Searched here and not with copyButtonOf because the glyph readings need the QHIconButton
        // type. The pointer is kept, since the name searched for is gone after the click.
        for (auto *candidate : view->findChildren<QHIconButton *>())
            if (candidate->accessibleName() == QStringLiteral("Copy response"))
                button = candidate;
        QVERIFY(button);
        const auto tooltip = [button] { return TooltipModifier::of(button)->content().text; };
        const auto glyph = [button] {
            return std::tuple{int(button->iconName()), button->drawnIconSize(), button->drawnIconStroke()};
        };
        QCOMPARE(tooltip(), QStringLiteral("Copy response"));
        QCOMPARE(glyph(), std::tuple(int(QHIconName::copy), 16.0, 1.5));
        button->click();
        QCOMPARE(button->accessibleName(), QStringLiteral("Copied"));
        QCOMPARE(tooltip(), QStringLiteral("Copied"));
        QCOMPARE(glyph(), std::tuple(int(QHIconName::check), 16.0, 1.5));
        // The tooltip says the name again: a reader hears it once, as the name.
        QCOMPARE(button->accessibleDescription(), QString());
        // This conversation runs on real time, so the wait has to be longer than the 1.5 s the
        // word stays; 4 s leaves room on a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(tooltip(), QStringLiteral("Copy response"), 4000);
    }

    // A turn asked while the column is on screen fades in from 8 points lower; the turns already
    // there when the column is made stand at once.
    void aNewTurnFadesInFromBelow()
    {
        test::QuestionsSession f;
        const MeetingAskTurn first = answered(QStringLiteral("One."));
        f.session->mergeTurns({first});
        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::page, m_clipboard);
        conversation.resize(500, 400);
        conversation.show();
        QVERIFY(QTest::qWaitForWindowExposed(&conversation));
        // A default QHTransitionState is a turn at rest: fully drawn and in its place.
        QCOMPARE(conversation.turnView(first.id)->drawnState(), QHTransitionState{});
        const MeetingAskTurn second = test::QuestionsSession::turn(QStringLiteral("Two?"), {Kind::Answering, {}});
        f.session->mergeTurns({first, second});
        // Read straight after the merge, with no pass through the event loop between, so it is the
        // start of the transition and not a later frame.
        const QHTransitionState start = conversation.turnView(second.id)->drawnState();
        // The limits are loose on purpose of timing: a start at opacity 0 and 8 points lower
        // passes, and so does one that has moved on slightly.
        QVERIFY2(start.opacity < 0.5 && start.offsetY > 4, qPrintable(QString::number(start.opacity)));
        QTRY_COMPARE(conversation.turnView(second.id)->drawnState(), QHTransitionState{});
        // The effect used for fading must be removed once the turn is at rest, not just left at
        // full opacity.
        QVERIFY(!conversation.turnView(second.id)->graphicsEffect());
    }

    void skillTurnShowsItsBadgeAndNote()
    {
        test::QuestionsSession f;
        MeetingAskTurn turn = answered(QStringLiteral("Done."));
        // For a skill turn the question holds the whole prompt, which the bubble must not show. It
        // shows the note the user added, "only design".
        turn.question = QStringLiteral("The whole prompt");
        turn.skillName = QStringLiteral("Recap my week");
        turn.skillNote = QStringLiteral("only design");
        f.session->mergeTurns({turn});
        MeetingAskConversation conversation(*f.session, MeetingAskConversation::Layout::page, m_clipboard);
        QCOMPARE(conversation.turnView(turn.id)->bubbleText(), QStringLiteral("only design"));
    }

    void motion_data() { motion_check::addRows(conversationMotion()); }
    void motion()
    {
        QFETCH(int, row);
        // The check returns a description of what went wrong, and an empty string when the row
        // holds. keeping reads its result the same way.
        const QString fault = motion_check::check(conversationMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Under reduce motion an arriving or a leaving turn only fades: it stands in its place
    // throughout.
    void aTurnSlidesOnlyWithMotion_data()
    {
        motion_check::addRows(conversationMotion());
    }
    void aTurnSlidesOnlyWithMotion()
    {
        QFETCH(int, row);
        for (const bool reduced : {false, true}) {
            // A new scene for both settings, because a transition that has already run cannot be
            // started again from the same state.
            const motion_check::Scene scene = conversationMotion().at(row).scene();
            QVERIFY(scene.root);
            // Set before the change, so that the transition starts under the setting being tested.
            env::set(scene.root.get(), qhReduceMotion, reduced);
            scene.change();
            // Both rows have exactly one turn view at this point, arriving or leaving, so the
            // first one found is the right one.
            auto *turn = scene.root->findChild<MeetingAskConversation *>()->findChild<MeetingAskTurnView *>();
            QVERIFY(turn);
            // The cast relies on motionScene having built every row of this table, since it stores
            // a Motion in keep. 40 ms falls inside the 0.1 s fade, so the opacity is neither 0 nor
            // 1.
            static_cast<Motion *>(scene.keep.get())->clock.advance(std::chrono::milliseconds(40));
            QTRY_VERIFY(turn->drawnState().opacity > 0 && turn->drawnState().opacity < 1);
            QCOMPARE(turn->drawnState().offsetY > 0, !reduced);
        }
    }

    // A turn on its way out takes no click and keeps no focus, and is gone once it has faded.
    void aLeavingTurnIsOutOfReach()
    {
        test::QuestionsSession f;
        test::FakePasteboard clipboard;
        f.session->mergeTurns({answered(QStringLiteral("One."))});
        auto *conversation = new MeetingAskConversation(*f.session, MeetingAskConversation::Layout::page, clipboard);
        const auto window = motion_check::window(conversation, {500, 300});
        QVERIFY(window);
        // Becomes null when the view is deleted, which is how the last line of the test sees that
        // the turn is gone.
        QPointer<MeetingAskTurnView> turn = conversation->findChild<MeetingAskTurnView *>();
        QWidget *copy = copyButtonOf(turn);
        QVERIFY(copy);
        // A widget reports focus only in the active window, so without this the focus checks would
        // say nothing about the turn.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        copy->setFocus();
        QVERIFY(copy->hasFocus());
        // Taken while the turn is at rest, before leaving starts to move it.
        const QPoint onCopy = copy->mapTo(window.get(), copy->rect().center());
        f.session->startNewChat();
        // The old view must still be there and visible; otherwise the click and the Tab below
        // would prove nothing.
        QVERIFY(turn && turn->isLeaving() && turn->isVisible());
        QVERIFY(!copy->hasFocus());
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QVERIFY(!turn->isAncestorOf(QApplication::focusWidget()));
        // Sent to the window and not to the button, so the usual search for the widget under the
        // pointer decides who gets it. A click sent to the button itself would skip that step.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, onCopy);
        QVERIFY(!clipboard.text);
        QTRY_VERIFY(!turn);
    }

    // Turns swapped for as many others change at once; a chat of another length opened fades its
    // turns out and the new ones in.
    void aChatOpenedAnimatesOnlyAChangeOfLength_data()
    {
        QTest::addColumn<int>("shown");
        QTest::newRow("as many turns") << 1;
        QTest::newRow("more turns") << 2;
    }
    void aChatOpenedAnimatesOnlyAChangeOfLength()
    {
        QFETCH(int, shown);
        test::QuestionsSession f;
        const MeetingChat other = f.store(QStringLiteral("Another?"), QDateTime::currentDateTimeUtc());
        std::vector<MeetingAskTurn> before;
        for (int i = 0; i < shown; ++i)
            before.push_back(answered(QStringLiteral("One.")));
        f.session->mergeTurns(before);
        auto *conversation = new MeetingAskConversation(*f.session, MeetingAskConversation::Layout::page, m_clipboard);
        const auto window = motion_check::window(conversation, {500, 400});
        QVERIFY(window);
        // Blocks until the chat has been opened, so the views are examined after the swap.
        QCoro::waitFor(f.session->openChat(other.id));
        QVERIFY(conversation->turnView(other.turns.front().id));
        const bool animates = shown != 1;
        int leaving = 0;
        for (MeetingAskTurnView *turn : conversation->findChildren<MeetingAskTurnView *>())
            leaving += turn->isLeaving() ? 1 : 0;
        // With two turns shown, both are leaving and the opened chat adds one, three views in all.
        // With one turn shown nothing leaves and a single view remains.
        QCOMPARE(leaving, animates ? shown : 0);
        QCOMPARE(conversation->findChildren<MeetingAskTurnView *>().size(), animates ? shown + 1 : 1);
        // The new turn is away from its resting state only when the length changed; in an equal
        // swap it stands in place at once.
        QCOMPARE(conversation->turnView(other.turns.front().id)->drawnState() != QHTransitionState{}, animates);
    }

    // A turn's question, coverage note, message and Copy stay under the user while the chat
    // changes around them: a turn asked after, a line added to its note, its Try Again gone.
    void keeping_data() { keep_check::addRows(conversationKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(conversationKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

private:
    // Shared by the tests that do not look at what was copied. It keeps its text from one test to
    // the next, so a test that checks the clipboard's contents makes its own.
    test::FakePasteboard m_clipboard;
};

// Supplies main with the application object that widgets need. The include after it brings in the
// code moc generates for the class, which is declared in a source file and not in a header.
QTEST_MAIN(TestMeetingAskConversation)
#include "tst_MeetingAskConversation.moc"
