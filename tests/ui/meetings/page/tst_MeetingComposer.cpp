#include "AskFixture.h"
#include "PageFixture.h"

#include "meetings/records/MeetingTranscript.h"
#include "ui/design/controls/TooltipModifier.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/design/controls/QHChip.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"
#include "ui/meetings/page/ChatDrawer.h"
#include "ui/meetings/page/MeetingComposer.h"
#include "ui/meetings/questions/MeetingAnswerText.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/questions/AskComposer.h"

#include "core/EventWait.h"
#include "keeping/KeepCheck.h"

#include <QAbstractButton>
#include <QLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

QStringList chipTexts(const MeetingComposer &composer)
{
    QStringList texts;
    for (const QHChip *chip : composer.promptChips())
        texts << chip->text();
    return texts;
}

// Two lines far apart in the meeting: a long one over an hour in, a short one a minute in.
Json farApartTranscript(const QString &longText)
{
    MeetingTranscript transcript;
    MeetingTranscript::Speaker self;
    self.id = QStringLiteral("S0");
    self.isSelf = true;
    MeetingTranscript::Speaker other;
    other.id = QStringLiteral("S1");
    transcript.speakers = {self, other};
    MeetingTranscript::Utterance minute;
    minute.id = QStringLiteral("m65000");
    minute.speaker = QStringLiteral("S1");
    minute.start = 65;
    minute.end = 70;
    minute.text = QStringLiteral("Short one");
    MeetingTranscript::Utterance hour;
    hour.id = QStringLiteral("m3605000");
    hour.speaker = QStringLiteral("S1");
    hour.start = 3605;
    hour.end = 3620;
    hour.text = longText;
    transcript.utterances = {minute, hour};
    return transcript.toJson();
}

// A stored answer that names S1 and cites the fixture's second line ("m10000", S1's "Hi").
MeetingAskTurn citingAnswer(const QUuid &meeting)
{
    MeetingAskTurn turn;
    turn.askedAt = QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc());
    turn.question = QStringLiteral("Who greeted?");
    turn.state = {MeetingAskTurn::State::Kind::Done, {}};
    turn.segments = {{QStringLiteral("{{S1}} said hi."), {{meeting, QStringLiteral("m10000")}}}};
    turn.speakers.insert(QStringLiteral("S1"), {meeting, QStringLiteral("S1")});
    return turn;
}

MeetingAnswerText *answerOf(const MeetingComposer &composer, const MeetingAskTurn &turn)
{
    if (!composer.drawer())
        return nullptr;
    const MeetingAskTurnView *view = composer.drawer()->conversation()->turnView(turn.id);
    return view ? view->answerText() : nullptr;
}

// The composer with its chat open over a session holding the citing answer, shown.
std::shared_ptr<QWidget> shownChat(MeetingComposer *composer, std::shared_ptr<MeetingAskSession> session, const MeetingAskTurn &turn)
{
    session->mergeTurns({turn});
    composer->setSession(std::move(session));
    composer->setShowsChat(true);
    return keep_check::window(composer, {800, 640});
}

// The answer's chips laid out on screen; none when they never come.
QList<QAbstractButton *> shownChips(MeetingAnswerText *answer, qsizetype count)
{
    (void)answer->grab();
    processEventsUntil([answer, count] { return answer->chipButtons().size() == count; }, 5000);
    return answer->chipButtons();
}

// A focused composer over a stored meeting, its prompts up, while the meeting goes live: the
// chip held then keeps the user's press. (The keyboard leaving the field folds the prompts.)
struct ComposerScene {
    PageFixture p;
    AskFixture ask;
};

const QList<keep_check::Row> &composerKeeping()
{
    static const QList<keep_check::Row> table{
        {"meeting composer", "the meeting goes live", [] {
             auto c = std::make_shared<ComposerScene>();
             auto *composer = new MeetingComposer(*c->p.document, c->p.pasteboard);
             composer->setSession(c->ask.session(c->p.id));
             composer->setExpanded(true);
             keep_check::Scene scene;
             scene.keep = c;
             scene.root = keep_check::window(composer, {800, 320});
             QPointer<QHChip> chip = composer->promptChips().value(1);
             scene.pressed = chip;
             QPointer<MeetingComposer> shown = composer;
             scene.publish = [shown] {
                 if (shown)
                     shown->setLive(true);
             };
             return scene;
         }},
        // The document's change leaves the answer as it was: its text and its chip stay the
        // user's, though the conversation draws its answers again.
        {"meeting composer's chat", "a speaker the answer does not name is renamed", [] {
             auto c = std::make_shared<ComposerScene>();
             auto *composer = new MeetingComposer(*c->p.document, c->p.pasteboard);
             const MeetingAskTurn turn = citingAnswer(c->p.id);
             keep_check::Scene scene;
             scene.keep = c;
             scene.root = shownChat(composer, c->ask.session(c->p.id), turn);
             MeetingAnswerText *answer = answerOf(*composer, turn);
             const QList<QAbstractButton *> chips = answer ? shownChips(answer, 1) : QList<QAbstractButton *>();
             if (chips.size() != 1)
                 return keep_check::Scene{};
             scene.pressed = scene.focused = chips.first();
             scene.selectable = answer;
             MeetingDocument *document = c->p.document.get();
             scene.publish = [document] { QCoro::waitFor(document->renameSpeaker(QStringLiteral("S0"), QStringLiteral("Bo"))); };
             return scene;
         }},
    };
    return table;
}

} // namespace

// The question bar of a meeting's page over a real question session: what it offers in each
// state, what sending does, and what a cited line says.
class tst_MeetingComposer : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void fieldExplainsWhyItIsOff_data()
    {
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<AIFeatureAvailability>("availability");
        QTest::addColumn<QString>("aiUnavailable");
        QTest::addColumn<QString>("placeholder");
        QTest::addColumn<bool>("enabled");
        const QString reason = QStringLiteral("Sign in to enable: add your access token in Settings › AI Enhancement.");
        QTest::newRow("session, AI on") << true << AIFeatureAvailability::on << "" << "Ask anything" << true;
        QTest::newRow("session, AI off") << true << AIFeatureAvailability::offByUser << "" << "Ask anything" << false;
        QTest::newRow("no session, AI off")
            << false << AIFeatureAvailability::offByUser << "" << "Turn on AI notes to ask about this meeting" << false;
        QTest::newRow("no session yet") << false << AIFeatureAvailability::on << "" << "Questions open when the transcript is ready"
                                        << false;
        // A ready transcript without a session for want of an AI service says why.
        QTest::newRow("no AI service") << false << AIFeatureAvailability::unavailable << reason
                                       << QStringLiteral("Questions can’t be asked here yet") << false;
    }
    void fieldExplainsWhyItIsOff()
    {
        QFETCH(bool, hasSession);
        QFETCH(AIFeatureAvailability, availability);
        QFETCH(QString, aiUnavailable);
        QFETCH(QString, placeholder);
        QFETCH(bool, enabled);
        PageFixture p;
        AskFixture ask;
        MeetingComposer composer(*p.document, p.pasteboard);
        composer.setAvailability(availability, aiUnavailable);
        if (hasSession)
            composer.setSession(ask.session(p.id));
        QCOMPARE(composer.field()->placeholder(), placeholder);
        // The reason is the kit's tooltip over the field, never the toolkit's own.
        const TooltipModifier *tooltip = TooltipModifier::of(composer.field());
        QCOMPARE(tooltip ? tooltip->content().text : QString(), hasSession ? QString() : aiUnavailable);
        QVERIFY(composer.field()->toolTip().isEmpty());
        QCOMPARE(composer.field()->isInputEnabled(), enabled);
        // Sending is off too whenever the field is.
        QCOMPARE(composer.submit(QStringLiteral("What next?")), enabled);
        QCOMPARE(ask.asker.asked, enabled ? 1 : 0);
    }

    void promptsFollowTheMeetingAndTheField()
    {
        PageFixture p;
        AskFixture ask;
        MeetingComposer composer(*p.document, p.pasteboard);
        composer.setExpanded(true);
        QVERIFY2(!composer.showsPrompts(), "no prompts without a session");
        composer.setSession(ask.session(p.id));
        QVERIFY(composer.showsPrompts());
        QVERIFY(composer.showsCard());
        QCOMPARE(chipTexts(composer),
                 (QStringList{"Write a follow-up email", "What did I commit to?", "Suggest questions for next time"}));
        composer.askBox()->setText(QStringLiteral("W"));
        QVERIFY(!composer.showsPrompts());
        composer.askBox()->setText(QString());
        QVERIFY(composer.showsPrompts());
        composer.setLive(true);
        QCOMPARE(chipTexts(composer), (QStringList{"What did I miss?", "Suggest questions to ask", QStringLiteral("What’s been decided so far?")}));
        // Never twice: the resting field's chip gives way to the prompts row.
        QVERIFY(!composer.inlinePrompt());
        composer.setShowsChat(true);
        QVERIFY(!composer.showsPrompts());
        QVERIFY(composer.showsCard());
        composer.setShowsChat(false);
        composer.setExpanded(false);
        QVERIFY(!composer.showsPrompts());
        QVERIFY(!composer.showsCard());
    }

    // The bottom row's padding and spacing are measured from the question field's rounded shape,
    // not from the halo room the field keeps around it: 10 points to the card's shape on every
    // side, 8 to the pill, the pill's foot level with the shape's.
    void theBottomRowMeasuresFromTheFieldsShape_data()
    {
        QTest::addColumn<bool>("withPill");
        QTest::newRow("a pill beside the field") << true;
        QTest::newRow("the field alone") << false;
    }
    void theBottomRowMeasuresFromTheFieldsShape()
    {
        QFETCH(bool, withPill);
        PageFixture p;
        AskFixture ask;
        QWidget host;
        // The keyboard elsewhere on the page: the composer at rest, without its card.
        auto *elsewhere = new QLineEdit(&host);
        elsewhere->setFocus();
        auto *composer = new MeetingComposer(*p.document, p.pasteboard, &host);
        composer->setSession(ask.session(p.id));
        auto *pill = new QWidget;
        pill->setFixedSize(96, 28);
        if (withPill)
            composer->setPill(pill);
        else
            delete pill;
        composer->layout()->activate();
        composer->setGeometry(0, 40, 600, composer->heightForWidth(600));
        host.resize(600, 40 + composer->height());
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        composer->layout()->activate();
        QVERIFY(!composer->showsCard());

        const int room = MeetingComposer::kShadowRoom;
        const QRect card = composer->rect().adjusted(room, room, -room, -room);
        const int halo = int(AskInputField::haloRoom);
        const QRect shape = QRect(composer->field()->mapTo(composer, QPoint(0, 0)), composer->field()->size())
                                .adjusted(halo, halo, -halo, -halo);
        QCOMPARE(card.right() - shape.right(), 10);
        QCOMPARE(card.bottom() - shape.bottom(), 10);
        QCOMPARE(shape.top() - card.top(), 10);
        if (withPill) {
            const QRect placed = QRect(pill->mapTo(composer, QPoint(0, 0)), pill->size());
            QCOMPARE(placed.left() - card.left(), 10);
            QCOMPARE(shape.left() - 1 - placed.right(), 8);
            QCOMPARE(placed.bottom(), shape.bottom());
        } else {
            QCOMPARE(shape.left() - card.left(), 10);
        }
    }

    void acceptedQuestionOpensTheDrawer()
    {
        PageFixture p;
        AskFixture ask;
        MeetingComposer composer(*p.document, p.pasteboard);
        composer.setSession(ask.session(p.id));
        composer.setExpanded(true);
        QSignalSpy opened(&composer, &MeetingComposer::showsChatRequested);
        composer.promptChips().at(1)->click();
        QCOMPARE(ask.asker.asked, 1);
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.at(0).at(0).toBool(), true);
        QVERIFY(composer.showsChat());
        QVERIFY(composer.drawer());
        QCOMPARE(composer.session()->turns().size(), size_t(1));
        QCOMPARE(composer.session()->turns().front().question, QStringLiteral("What did I commit to?"));
        QVERIFY(composer.askBox()->text().isEmpty());
        QVERIFY(!composer.askBox()->skill());
        QVERIFY2(composer.conversationButton()->isHidden(), "no way back to a chat already open");
        composer.drawer()->onMinimize();
        QCOMPARE(opened.last().at(0).toBool(), false);
        QVERIFY(!composer.showsChat());
        QVERIFY(!composer.conversationButton()->isHidden());
        // Its tooltip waits the kit's usual delay, as the page's other toolbar buttons do.
        const TooltipModifier *tooltip = TooltipModifier::of(composer.conversationButton());
        QVERIFY(tooltip);
        QCOMPARE(tooltip->content().text, QStringLiteral("Show the conversation"));
        QCOMPARE(tooltip->delay(), TooltipDelay::standard);
    }

    // A drawer opened again is a fresh chat view: at its newest turn and following, wherever the
    // user had scrolled it before minimizing.
    void aReopenedDrawerStartsAtTheNewestTurn()
    {
        PageFixture p;
        AskFixture ask;
        QWidget window;
        auto *composer = new MeetingComposer(*p.document, p.pasteboard, &window);
        composer->setSession(ask.session(p.id));
        composer->setExpanded(true);
        window.resize(800, 700);
        composer->resize(800, 700);
        window.show();
        for (int i = 0; i < 12; ++i) {
            QVERIFY(composer->submit(QStringLiteral("Question number %1 about this meeting?").arg(i)));
            QTRY_VERIFY(!composer->session()->isAnswering());
        }
        ChatDrawer *drawer = composer->drawer();
        QVERIFY(drawer);
        auto *following = drawer->findChild<MeetingScrollFollowing *>();
        QVERIFY(following);
        QScrollArea *scroll = nullptr;
        for (QScrollArea *area : drawer->findChildren<QScrollArea *>())
            if (area->isAncestorOf(drawer->conversation()))
                scroll = area;
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 40);
        bar->setSliderPosition(0); // the user reads back up
        QVERIFY(!following->followsEnd());
        composer->field()->setFocus(); // the keyboard is not in the drawer that goes
        composer->setShowsChat(false);
        composer->setShowsChat(true);
        QVERIFY(following->followsEnd());
        QVERIFY(following->jumpButton()->isHidden());
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The drawer stands above the prompts and the field but is made after them (with the
    // session): Tab reaches the drawer's controls and the conversation's turns, a question asked
    // later included, before the prompts and the field, as they read.
    void tabReachesTheDrawerBeforeTheField()
    {
        PageFixture p;
        AskFixture ask;
        QWidget window;
        auto *composer = new MeetingComposer(*p.document, p.pasteboard, &window);
        composer->setSession(ask.session(p.id));
        composer->setExpanded(true);
        window.resize(800, 700);
        composer->resize(800, 700);
        window.show();
        const auto tabOrder = [&] {
            QList<QWidget *> order;
            for (QWidget *w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&window))
                    order << w;
            return order;
        };
        const auto checkOrder = [&](const char *when) {
            ChatDrawer *drawer = composer->drawer();
            const QList<QWidget *> order = tabOrder();
            qsizetype field = -1;
            for (qsizetype i = order.size() - 1; i >= 0; --i)
                if (order[i] == composer->field() || composer->field()->isAncestorOf(order[i]))
                    field = i;
            qsizetype lastInDrawer = -1;
            qsizetype turnControls = 0;
            for (qsizetype i = 0; i < order.size(); ++i) {
                if (!drawer->isAncestorOf(order[i]))
                    continue;
                lastInDrawer = i;
                turnControls += drawer->conversation()->isAncestorOf(order[i]) ? 1 : 0;
            }
            QVERIFY2(turnControls > 0, when);
            QVERIFY2(order.indexOf(drawer->clearButton()) < order.indexOf(drawer->minimizeButton()), when);
            QVERIFY2(field >= 0 && lastInDrawer < field, when);
            for (QHChip *chip : composer->promptChips())
                if (order.contains(chip))
                    QVERIFY2(lastInDrawer < order.indexOf(chip), when);
        };
        QVERIFY(composer->submit(QStringLiteral("Summarise")));
        QTRY_VERIFY(composer->drawer()->conversation()->isVisible());
        QTRY_VERIFY(!composer->session()->isAnswering());
        checkOrder("the first question");
        QVERIFY(composer->submit(QStringLiteral("And then?")));
        QTRY_VERIFY(!composer->session()->isAnswering());
        QTRY_COMPARE(composer->drawer()->conversation()->findChildren<MeetingAskTurnView *>().size(), 2);
        checkOrder("a question asked later");
    }

    void refusedQuestionKeepsTheText()
    {
        PageFixture p;
        AskFixture ask;
        ask.permits = false;
        MeetingComposer composer(*p.document, p.pasteboard);
        composer.setSession(ask.session(p.id));
        QSignalSpy opened(&composer, &MeetingComposer::showsChatRequested);
        composer.askBox()->setText(QStringLiteral("  Who owns the launch?  "));
        QVERIFY(!composer.submit(composer.askBox()->text()));
        QCOMPARE(composer.askBox()->text(), QStringLiteral("  Who owns the launch?  "));
        QVERIFY(opened.isEmpty());
        QVERIFY(!composer.showsChat());
        QVERIFY(composer.session()->turns().empty());
    }

    void answeringOffersStopAndStopEndsIt()
    {
        PageFixture p;
        AskFixture ask;
        ask.holdAnswers();
        MeetingComposer composer(*p.document, p.pasteboard);
        composer.setSession(ask.session(p.id));
        QVERIFY(composer.submit(QStringLiteral("Summarise")));
        QVERIFY(composer.session()->isAnswering());
        QVERIFY(composer.field()->isAnswering());
        QVERIFY(!composer.drawer()->clearButton()->isEnabled());
        // A second question waits for the first answer.
        QVERIFY(!composer.submit(QStringLiteral("And then?")));
        composer.askBox()->onStop();
        QVERIFY(!composer.session()->isAnswering());
        QVERIFY(!composer.field()->isAnswering());
        QVERIFY(composer.drawer()->clearButton()->isEnabled());
        ask.releaseAnswers();
    }

    void citedLineOfThisMeeting_data()
    {
        QTest::addColumn<QString>("longText");
        QTest::addColumn<QString>("utterance");
        QTest::addColumn<QString>("clock");
        QTest::addColumn<QString>("quote");
        const QString longText = QString(200, QLatin1Char('a'));
        QTest::newRow("over an hour in, cut at 140") << longText << "m3605000" << "1:00:05" << QStringLiteral("“%1…”").arg(QString(140, QLatin1Char('a')));
        QTest::newRow("a minute in") << longText << "m65000" << "01:05" << QStringLiteral("“Short one”");
        // 140 characters, whatever their units: 140 flags are 560.
        const QString flag = QStringLiteral("🇫🇷");
        QTest::newRow("140 flags whole") << flag.repeated(140) << "m3605000" << "1:00:05" << QStringLiteral("“%1”").arg(flag.repeated(140));
        QTest::newRow("141 flags cut") << flag.repeated(141) << "m3605000" << "1:00:05" << QStringLiteral("“%1…”").arg(flag.repeated(140));
    }
    void citedLineOfThisMeeting()
    {
        QFETCH(QString, longText);
        QFETCH(QString, utterance);
        QFETCH(QString, clock);
        QFETCH(QString, quote);
        PageFixture p(readyRecord(QStringLiteral("Weekly")), farApartTranscript(longText));
        const auto line = MeetingComposer::citedLine(*p.document, {p.id, utterance}, nullptr);
        QVERIFY(line);
        QCOMPARE(line->clock, clock);
        QVERIFY2(line->preview.endsWith(QStringLiteral(": ") + quote), qPrintable(line->preview));
        QVERIFY(!line->preview.startsWith(QStringLiteral(": ")));
        QVERIFY(!line->meetingTitle);
    }

    void citedLineElsewhereFallsThroughToNothing()
    {
        PageFixture p;
        // Another meeting's line, and a line this meeting does not hold.
        QVERIFY(!MeetingComposer::citedLine(*p.document, {QUuid::createUuid(), QStringLiteral("m0")}, nullptr));
        QVERIFY(!MeetingComposer::citedLine(*p.document, {p.id, QStringLiteral("m999")}, nullptr));
    }

    // A stored answer drawn before the page's document could resolve what it cites or names:
    // the document's change alone (the transcript loading, a rename, an edited line) draws it
    // again, with no change of the session. An answer still streaming takes a rename into the
    // paragraphs it has already shown, and keeps it as it goes on.
    void chatFollowsTheDocument_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("preview");
        // Before the load the answer has no line to cite and no name but the answer's own.
        QTest::newRow("the transcript loads") << "load" << "Someone said hi." << "Everyone else said hi." << QStringLiteral("Everyone else: “Hi”");
        QTest::newRow("the cited speaker is renamed") << "rename" << "Everyone else said hi." << "Ana said hi." << QStringLiteral("Ana: “Hi”");
        QTest::newRow("the cited speaker is renamed while the answer streams")
            << "rename streaming" << "Everyone else said hi." << "Ana said hi." << QStringLiteral("Ana: “Hi”");
        QTest::newRow("the cited line is edited") << "edit" << "Everyone else said hi." << "Everyone else said hi."
                                                 << QStringLiteral("Everyone else: “Hi there”");
    }
    void chatFollowsTheDocument()
    {
        QFETCH(QString, change);
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, preview);
        PageFixture p;
        AskFixture ask;
        // The page's own document, read only after the chat is drawn when the transcript loads.
        MeetingDocument unloaded(p.id, *p.f.store, *p.f.people);
        MeetingDocument &document = change == QLatin1String("load") ? unloaded : *p.document;
        auto *composer = new MeetingComposer(document, p.pasteboard);
        const bool streams = change == QLatin1String("rename streaming");
        MeetingAskTurn turn = citingAnswer(p.id);
        if (streams) {
            // Its first paragraph done, the second arriving.
            turn.state = {MeetingAskTurn::State::Kind::Answering, {}};
            turn.segments.front().text += QStringLiteral("\n");
            turn.segments.push_back({QStringLiteral("Then"), {}});
        }
        const std::shared_ptr<QWidget> window = shownChat(composer, ask.session(p.id), turn);
        MeetingAnswerText *answer = answerOf(*composer, turn);
        QVERIFY(answer);
        QVERIFY2(answer->shownText().startsWith(before), qPrintable(answer->shownText()));
        QStringList chipIDs = answer->objectIDs();
        chipIDs.removeAll(QStringLiteral("caret"));
        QCOMPARE(chipIDs.size(), change == QLatin1String("load") ? 0 : 1);
        const std::vector<MeetingAskTurn> turns = composer->session()->turns();

        if (change == QLatin1String("load"))
            QCoro::waitFor(document.load());
        else if (change.startsWith(QLatin1String("rename")))
            QCoro::waitFor(document.renameSpeaker(QStringLiteral("S1"), QStringLiteral("Ana")));
        else
            QCoro::waitFor(document.setLineText(QStringLiteral("m10000"), QStringLiteral("Hi there")));
        QCOMPARE(composer->session()->turns(), turns);
        QCOMPARE(answerOf(*composer, turn), answer);
        QVERIFY2(answer->shownText().startsWith(after), qPrintable(answer->shownText()));
        const QList<QAbstractButton *> chips = shownChips(answer, 1);
        QCOMPARE(chips.size(), 1);
        QTRY_COMPARE(TooltipModifier::of(chips.first())->content().text, preview);
        if (streams) {
            composer->session()->updateTurn(turn.id, [](MeetingAskTurn &t) { t.segments.back().text += QStringLiteral(" she left."); });
            QVERIFY2(answer->shownText().startsWith(after), qPrintable(answer->shownText()));
            QVERIFY2(answer->shownText().contains(QStringLiteral("Then she left.")), qPrintable(answer->shownText()));
        }
    }

    void keeping_data() { keep_check::addRows(composerKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(composerKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
};

QTEST_MAIN(tst_MeetingComposer)
#include "tst_MeetingComposer.moc"
