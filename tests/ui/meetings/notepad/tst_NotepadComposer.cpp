/*
 * Drives a NotepadComposer through its public methods, buttons and callbacks, then checks what the
 * session, the chat card, the layout and the focus chain show for it. Before each test a new ask
 * session, an asker that answers nothing and a shown host widget are set up, and afterwards the
 * widgets are torn down before the session. A test that needs a manual clock, another size or its
 * own material builds a second composer, often over the same session, so both composers then see
 * the same turns. Animated states are reached by advancing the manual clock and ticking the
 * animator, while session changes are waited for with the QTRY macros.
 */
#include "../people/FakePasteboard.h"
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "meetings/questions/MeetingAskSession.h"
#include "meetings/questions/MeetingSkillCatalog.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "meetings/transcript/MeetingLiveTranscript.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/lists/ListPage.h"
#include "ui/meetings/ask/AskInputField.h"
#include "ui/meetings/questions/AskComposer.h"
#include "ui/meetings/questions/MeetingAskConversation.h"
#include "ui/meetings/kit/ComposerReveal.h"
#include "ui/meetings/kit/MeetingScrollFollowing.h"
#include "ui/meetings/notepad/NotepadComposer.h"
#include "ui/meetings/notepad/NotepadRecordPill.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "core/Clock.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QImage>
#include <QLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {

// Ends every answer at once, without text.
class SilentAsker final : public MeetingAsking {
public:
    // The event callback is left unnamed because no event is sent. An empty optional reports that
    // the request ended without a failure, and nothing here suspends, so a turn leaves the
    // answering state without a delay from the asker.
    QCoro::Task<std::optional<AiServiceFailure>> ask(QByteArray, std::function<void(const MeetingAskEvent &)>,
                                                     CancellationToken) override
    {
        co_return std::nullopt;
    }
};

// The phase alone is set; the other fields of the status keep their defaults.
MeetingNotepadStatus recording()
{
    MeetingNotepadStatus status;
    status.phase = MeetingNotepadStatus::Phase::Recording;
    return status;
}

} // namespace

// The notepad's composer around the shared question field: what sending, skills, the chat card
// and a citation do.
class tst_NotepadComposer : public QObject {
    Q_OBJECT

    SilentAsker m_asker;
    // Shared with the composers under test, so a test can read the turns that a composer's
    // submit() has made.
    std::shared_ptr<MeetingAskSession> m_session;
    // Declared before the host, and handed to each composer, so it is still there when the widgets
    // are destroyed.
    test::FakePasteboard m_clipboard;
    std::unique_ptr<QWidget> m_host;
    // Owned by m_host as its parent. The pointer dangles between cleanup() and the next init(),
    // which sets it again.
    NotepadComposer *m_composer = nullptr;
    // Collects the lines the composer asks to have shown, in the order of the calls.
    QList<MeetingAskRequestBody::LineRef> m_shown;

private Q_SLOTS:
    void init()
    {
        MeetingAskSession::Dependencies d;
        // Hands out a plain pointer to a member of this test object, so the session takes no
        // ownership and must not outlive the test object.
        d.asker = [this]() -> MeetingAsking * { return &m_asker; };
        d.permitsRequest = [] { return true; };
        // A fixed time keeps the turns independent of the day the test runs.
        d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
        d.safetyIdentifier = [] { return QStringLiteral("s"); };
        d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
        // The source lookup finds no material. A submitted question still becomes a turn and opens
        // the card, which is what the tests on this session look at; the Tab order test needs a
        // finished answer and so builds a session that does return a line.
        m_session = std::make_shared<MeetingAskSession>(
            MeetingAskSession::Scope::Meeting, QUuid::createUuid(), d,
            [](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
                co_return std::nullopt;
            });
        m_host = std::make_unique<QWidget>();
        m_host->resize(500, 640);
        m_shown.clear();
        // The notepad's actions are left empty. The null after the availability stands in the
        // place of the live transcript, and the one after the clipboard in that of the skill
        // catalog; the tests that need either pass their own. The callback captures this test
        // object, so a cited line ends up in m_shown.
        m_composer = new NotepadComposer(recording(), MeetingNotepadActions{}, m_session, AIFeatureAvailability::on, nullptr,
                                         [this](const MeetingAskRequestBody::LineRef &line) { m_shown << line; }, m_clipboard, nullptr,
                                         m_host.get());
        // The host has no layout, so the composer gets no size unless it is set by hand.
        m_composer->resize(500, 400);
        m_host->show();
    }
    void cleanup()
    {
        // Destroying the host destroys the composer with it, while the session and the clipboard
        // it was given still exist.
        m_host.reset();
        m_session.reset();
    }

    // Text of nothing but white space counts as empty. submit() returns false, makes no turn and
    // opens no chat, and it leaves the text in the field exactly as typed, spaces and line break
    // included.
    void blankQuestionSendsNothing()
    {
        // The notepad's own controls join the field's row beside the Skills button.
        QVERIFY(m_composer->composer()->skillsButton()->isVisibleTo(m_host.get()));
        m_composer->field()->setText(QStringLiteral("  \n "));
        QVERIFY(!m_composer->submit(m_composer->field()->text()));
        QCOMPARE(m_composer->field()->text(), QStringLiteral("  \n "));
        QVERIFY(m_session->turns().empty());
        QVERIFY(!m_composer->showsChat());
    }

    // A picked skill is a question in itself: the same empty text that is refused on its own is
    // accepted here, and the turn carries the skill's name. The chip has to go afterwards, or the
    // next question would be sent under the skill as well.
    void aSkillWithAnEmptyNoteIsAskedAndItsChipCleared()
    {
        const MeetingAskSkill skill = MeetingAskSkill::builtIns(MeetingSkillScope::Meeting).front();
        m_composer->composer()->setSkill(skill);
        QVERIFY(m_composer->composer()->onAsk);
        m_composer->composer()->onAsk(QString(), skill);
        QCOMPARE(m_session->turns().size(), size_t(1));
        QCOMPARE(m_session->turns().front().skillName, std::optional<QString>(skill.name));
        QVERIFY(!m_composer->composer()->skill());
        // showsChat() tells whether the card is asked for, isChatCardShown() whether it is really
        // up. The two can differ, so the second is given time and checked separately.
        QVERIFY(m_composer->showsChat());
        QTRY_VERIFY(m_composer->isChatCardShown());
    }

    // "Chat", Clear and Minimize stand on one middle line of the header.
    void theChatHeaderCentresItsTitle()
    {
        QVERIFY(m_composer->submit(QStringLiteral("What was decided?")));
        QTRY_VERIFY(m_composer->isChatCardShown());
        QWidget *title = m_composer->chatTitle();
        QWidget *clear = m_composer->clearButton();
        // A widget has no useful geometry before its layout has run, so the comparison waits until
        // the title is visible and has a height.
        QTRY_VERIFY(title->isVisible() && title->height() > 0);
        // geometry() is relative to the parent, so comparing the two middles means something while
        // title and button stand in the same parent.
        QCOMPARE(title->geometry().center().y(), clear->geometry().center().y());
    }

    // The chat card stands above the pill and the field: Tab reaches its header and every turn,
    // a question asked after the card opened included, before them.
    void tabReachesTheConversationBeforeThePillAndTheField()
    {
        // A meeting with a line to ask about: each answer ends done, with its Copy.
        MeetingAskSession::Dependencies d;
        d.asker = [this]() -> MeetingAsking * { return &m_asker; };
        d.permitsRequest = [] { return true; };
        d.now = [] { return QDateTime::fromSecsSinceEpoch(1'700'000'000, QTimeZone::utc()); };
        d.safetyIdentifier = [] { return QStringLiteral("s"); };
        d.languageHints = [] { return QStringList{QStringLiteral("en")}; };
        const QUuid meeting = QUuid::createUuid();
        // Built here because the shared session finds no sources. This one returns the meeting
        // with a single line, which is enough for the request to reach the asker and for the
        // answer to end properly.
        auto session = std::make_shared<MeetingAskSession>(
            MeetingAskSession::Scope::Meeting, meeting, d,
            [meeting](QString, std::vector<MeetingAskRequestBody::LineRef>, MeetingAskContext) -> QCoro::Task<std::optional<MeetingAskSources>> {
                MeetingAskRequestBody::Meeting material;
                material.id = meeting;
                material.lines.push_back({QStringLiteral("m0"), QStringLiteral("S1"), false, 0, QStringLiteral("Hello")});
                MeetingAskSources sources;
                sources.meetings.push_back(std::move(material));
                co_return sources;
            });
        // Declared after the session, so the host and the composer in it are destroyed first.
        QWidget host;
        host.resize(500, 640);
        auto *composer = new NotepadComposer(recording(), MeetingNotepadActions{}, session, AIFeatureAvailability::on, nullptr, {},
                                             m_clipboard, nullptr, &host);
        composer->setGeometry(0, 0, 500, 640);
        host.show();
        // Counts the visible controls inside the conversation that Tab can reach. One is expected
        // for each answered turn, so the count also tells when a new turn's control has arrived
        // and the order can be checked.
        const auto turnControls = [composer] {
            QList<QWidget *> controls;
            for (QWidget *w : composer->conversation()->findChildren<QWidget *>())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible())
                    controls << w;
            return controls.size();
        };
        // Takes the Tab order afresh on each call, since a new turn adds widgets to the chain. A
        // failed check returns from this lambda alone, but the test is still marked as failed, and
        // the text passed in names the step.
        const auto checkOrder = [&](const char *when) {
            QList<QWidget *> order;
            // The focus chain is a ring, so the walk ends when it comes back to the host. It also
            // holds widgets that Tab passes over, such as plain containers and hidden controls,
            // and these are filtered out.
            for (QWidget *w = host.nextInFocusChain(); w != &host; w = w->nextInFocusChain())
                if ((w->focusPolicy() & Qt::TabFocus) && w->isVisibleTo(&host))
                    order << w;
            // The pill and the field may take focus through a child, so a part is found by itself
            // or by the first widget inside it. A part that is not in the order gives -1, which
            // fails the comparison with lastTurn below.
            const auto firstIn = [&order](const QWidget *part) {
                for (qsizetype i = 0; i < order.size(); ++i)
                    if (order[i] == part || part->isAncestorOf(order[i]))
                        return i;
                return qsizetype(-1);
            };
            qsizetype lastTurn = -1;
            for (qsizetype i = 0; i < order.size(); ++i)
                if (composer->conversation()->isAncestorOf(order[i]))
                    lastTurn = i;
            const qsizetype clear = order.indexOf(composer->clearButton());
            const qsizetype pill = firstIn(composer->recordPill());
            const qsizetype field = firstIn(composer->field());
            // With Clear at 0, turns at 1 and 2, the pill at 3 and the field at 5, lastTurn is 2
            // and both checks pass. Had the second turn's control been appended to the end of the
            // chain, at 5, lastTurn would be 5 and a pill at 2 would fail.
            QVERIFY2(clear >= 0 && clear < lastTurn, when);
            QVERIFY2(pill > lastTurn && field > lastTurn, when);
        };
        QVERIFY(composer->submit(QStringLiteral("What was decided?")));
        QTRY_COMPARE(turnControls(), 1);
        checkOrder("the first question");
        // The second question is the harder case: its controls are created when the pill and the
        // field already stand in the chain, so they have to be moved in front of them.
        QVERIFY(composer->submit(QStringLiteral("And then?")));
        QTRY_COMPARE(turnControls(), 2);
        checkOrder("a question asked later");
    }

    // Goes through the card's states in order: open, minimized, opened again, cleared, and opened
    // by a new question. The conversation button is the way back to a minimized card, so it shows
    // just while there are turns and the card is down.
    void minimizeOffersTheConversationAndClearClosesTheCard()
    {
        QVERIFY(m_composer->submit(QStringLiteral("What was decided?")));
        QTRY_VERIFY(!m_session->isAnswering());
        QVERIFY(m_composer->isChatCardShown());
        QVERIFY(m_composer->conversationButton()->isHidden());
        // Minimizing hides the card but keeps the turns, which is why the conversation button now
        // has something to offer.
        m_composer->setShowsChat(false);
        QVERIFY(!m_composer->isChatCardShown());
        QVERIFY(!m_composer->conversationButton()->isHidden());
        m_composer->conversationButton()->click();
        QVERIFY(m_composer->isChatCardShown());
        // Clear removes the turns themselves. With nothing to go back to, both the card and the
        // conversation button have to be gone.
        m_composer->clearButton()->click();
        QTRY_VERIFY(m_session->turns().empty());
        QVERIFY(!m_composer->isChatCardShown());
        QVERIFY(m_composer->conversationButton()->isHidden());
        // The next accepted question opens the card again.
        QVERIFY(m_composer->submit(QStringLiteral("And next?")));
        QVERIFY(m_composer->isChatCardShown());
    }

    // A card opened again is a fresh chat view: at its newest turn and following, wherever the
    // user had scrolled it before minimizing.
    void aReopenedCardStartsAtTheNewestTurn()
    {
        // Twelve turns make the conversation taller than the card. Each answer is waited for, so
        // no question is submitted while another is still being answered.
        for (int i = 0; i < 12; ++i) {
            QVERIFY(m_composer->submit(QStringLiteral("Question number %1 about the meeting so far?").arg(i)));
            QTRY_VERIFY(!m_session->isAnswering());
        }
        auto *following = m_composer->findChild<MeetingScrollFollowing *>();
        QVERIFY(following);
        QScrollArea *scroll = nullptr;
        // The scroll area is recognised by the conversation inside it, so another scroll area in
        // the card would not be taken by mistake.
        for (QScrollArea *area : m_composer->chatCard()->findChildren<QScrollArea *>())
            if (area->findChild<MeetingAskConversation *>())
                scroll = area;
        QVERIFY(scroll);
        QScrollBar *bar = scroll->verticalScrollBar();
        // The range must be clearly larger than zero, or position 0 would also be the end and
        // scrolling up would prove nothing.
        QTRY_VERIFY(bar->maximum() > 40);
        // setSliderPosition() triggers the bar's slider action, as a drag does, while setValue()
        // would change the value without it. That lets the move count as the user's own.
        bar->setSliderPosition(0); // the user reads back up
        QVERIFY(!following->followsEnd());
        m_composer->field()->setFocus(); // the keyboard is not in the card that goes
        m_composer->setShowsChat(false);
        m_composer->conversationButton()->click();
        QVERIFY(m_composer->isChatCardShown());
        // Three signs of a fresh view: it follows the end again, the jump button is gone, and the
        // bar really stands at its maximum.
        QVERIFY(following->followsEnd());
        QVERIFY(following->jumpButton()->isHidden());
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The chat card comes in with a fade and a 12-point rise on a quick spring, only fading
    // under reduce motion, and stands on a shadow that follows it; it leaves the same way.
    void chatCardMovesInOnItsShadow_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::addColumn<QHAnimation>("animation");
        QTest::newRow("motion") << false << QHAnimation::spring(0.18445, 1);
        QTest::newRow("reduce motion") << true << QHMotion::easeOut120();
    }
    // Time stands still unless the manual clock is advanced, so the first frames can be looked at
    // without racing a real animation. The animation is checked first by its kind, then by what is
    // drawn 20 ms in, and last at rest.
    void chatCardMovesInOnItsShadow()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QHAnimation, animation);
        ManualClock clock;
        QWidget host;
        // Set on the host above the composer before the card opens, as the setting decides which
        // of the two animations is run.
        env::set(&host, qhReduceMotion, reduceMotion);
        host.resize(500, 640);
        auto *composer = new NotepadComposer(recording(), MeetingNotepadActions{}, m_session, AIFeatureAvailability::on, nullptr, {},
                                             m_clipboard, nullptr, &host, clock);
        composer->setGeometry(0, 0, 500, 640);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        ComposerReveal *reveal = composer->chatCardReveal();
        QVERIFY(composer->submit(QStringLiteral("What was decided?")));
        QCOMPARE(reveal->animator()->runningAnimation(), std::optional<QHAnimation>(animation));
        clock.advance(std::chrono::milliseconds(20));
        reveal->animator()->tick();
        const QHTransitionState coming = reveal->drawnState();
        QVERIFY2(coming.opacity > 0 && coming.opacity < 1, qPrintable(QString::number(coming.opacity)));
        // With motion the card is still below its place after 20 ms, so the offset is positive.
        // Under reduce motion the offset must be zero although the fade is under way.
        QCOMPARE(coming.offsetY > 0, !reduceMotion);
        // Two seconds lie well beyond the end of both animations, so the resting values can be
        // compared exactly.
        clock.advance(std::chrono::seconds(2));
        reveal->animator()->tick();
        QCOMPARE(reveal->drawnState().offsetY, 0.0);
        QCOMPARE(reveal->drawnState().opacity, 1.0);
        QVERIFY(composer->isChatCardShown());

        // Below the card's lower edge its shadow darkens the strip; far from it, nothing does.
        composer->layout()->activate();
        QWidget *strip = reveal->parentWidget();
        QImage image(strip->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Empty render flags leave out the child widgets and the window background that render()
        // draws by default. The image began transparent, so alpha found in it comes from the
        // strip's own painting.
        strip->render(&image, {}, {}, QWidget::RenderFlags()); // the strip's own painting: the shadow
        // The card's geometry is relative to the reveal, so the reveal's position is added to get
        // the strip's coordinates, in which the image is read.
        const QRect card = composer->chatCard()->geometry().translated(reveal->pos());
        QVERIFY2(qAlpha(image.pixel(card.center().x(), card.bottom() + 3)) > 0, "no shadow under the chat card");
        QCOMPARE(qAlpha(image.pixel(card.center().x(), card.bottom() + 40)), 0);

        // The card counts as not shown as soon as it is dismissed, while the reveal goes on
        // drawing it until the animation ends and hides itself after that.
        composer->setShowsChat(false);
        QVERIFY(!composer->isChatCardShown()); // out of the clicks at once
        QVERIFY(reveal->isLeaving());
        clock.advance(std::chrono::seconds(2));
        reveal->animator()->tick();
        QVERIFY(reveal->isHidden());
    }

    // The strip's padding and spacing are measured from the question field's rounded shape, not
    // from the halo room the field keeps around it: 12 points to the strip's edges, 8 to the pill
    // and to the chat card, and the pill's foot level with the shape's.
    void theStripMeasuresFromTheFieldsShape_data()
    {
        QTest::addColumn<bool>("withSession");
        QTest::addColumn<bool>("withCard");
        QTest::newRow("resting") << true << false;
        QTest::newRow("chat card open") << true << true;
        QTest::newRow("no session: the pill alone") << false << false;
    }
    // Gaps are counted in whole pixels. QRect's right() and bottom() name the last pixel inside
    // the rectangle, so the gap to a strip edge is size - 1 - bottom(), and the gap between two
    // neighbours is left() - 1 - right().
    void theStripMeasuresFromTheFieldsShape()
    {
        QFETCH(bool, withSession);
        QFETCH(bool, withCard);
        ManualClock clock;
        QWidget host;
        host.resize(500, 640);
        // Without a session there is no question to ask, and the strip is laid out with the pill
        // alone.
        auto *composer = new NotepadComposer(recording(), MeetingNotepadActions{}, withSession ? m_session : nullptr,
                                             AIFeatureAvailability::on, nullptr, {}, m_clipboard, nullptr, &host, clock);
        composer->setGeometry(0, 0, 500, 640);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        if (withCard) {
            QVERIFY(composer->submit(QStringLiteral("What was decided?")));
            // Lets the card's opening run to its end, so that it is measured at rest.
            clock.advance(std::chrono::seconds(2));
            composer->chatCardReveal()->animator()->tick();
        }
        // The strip at the height it asks for, as the notepad gives it.
        for (int pass = 0; pass < 2; ++pass) { // the card's slot asks for its height once laid out
            // Layout requests travel as posted events. They are delivered first, so that
            // activate() and the height asked for take the latest changes into account; the first
            // pass lays the card out and the second picks up the height it then wants.
            QCoreApplication::sendPostedEvents();
            composer->layout()->activate();
            composer->resize(500, composer->hasHeightForWidth() ? composer->heightForWidth(500) : composer->sizeHint().height());
        }
        composer->layout()->activate();
        QWidget *strip = composer->chatCardReveal()->parentWidget();
        strip->layout()->activate();
        const QRect pill = composer->recordPill()->geometry();
        QCOMPARE(pill.left(), 12);
        // A pill 48 high at top 12 has its bottom() at 59; in a strip 72 high that leaves 72 - 1 -
        // 59 = 12.
        QCOMPARE(strip->height() - 1 - pill.bottom(), 12);
        if (!withSession) {
            QCOMPARE(pill.top(), 12);
            return;
        }
        const int halo = int(AskInputField::haloRoom);
        // The field's widget is larger than the shape it draws by the halo on each side. Its
        // rectangle is moved into the strip's coordinates and shrunk by that much, and the rest is
        // what the eye measures from.
        const QRect shape = QRect(composer->field()->mapTo(strip, QPoint(0, 0)), composer->field()->size())
                                .adjusted(halo, halo, -halo, -halo);
        // With the pill's right() at 111 and the shape's left() at 120, the pixels between are 112
        // to 119: 120 - 1 - 111 = 8.
        QCOMPARE(shape.left() - 1 - pill.right(), 8);
        QCOMPARE(strip->width() - 1 - shape.right(), 12);
        QCOMPARE(strip->height() - 1 - shape.bottom(), 12);
        if (withCard) {
            const QRect card = composer->chatCard()->geometry().translated(composer->chatCardReveal()->pos());
            QCOMPARE(card.top(), 12);
            QCOMPARE(card.left(), 12);
            QCOMPARE(strip->width() - 1 - card.right(), 12);
            QCOMPARE(shape.top() - 1 - card.bottom(), 8);
        } else {
            QCOMPARE(shape.top(), 12);
        }
    }

    // Clear empties the conversation while the card stays asked for: the card goes at once, not
    // on the spring of the user's opening and closing it.
    void clearTakesTheCardAwayAtOnce()
    {
        ManualClock clock;
        QWidget host;
        host.resize(500, 640);
        auto *composer = new NotepadComposer(recording(), MeetingNotepadActions{}, m_session, AIFeatureAvailability::on, nullptr, {},
                                             m_clipboard, nullptr, &host, clock);
        composer->setGeometry(0, 0, 500, 640);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        ComposerReveal *reveal = composer->chatCardReveal();
        QVERIFY(composer->submit(QStringLiteral("What was decided?")));
        QTRY_VERIFY(!m_session->isAnswering());
        // Finishes the opening first, so that a card still on its way in cannot be confused with
        // one going out.
        clock.advance(std::chrono::seconds(2));
        reveal->animator()->tick();
        QVERIFY(composer->isChatCardShown());
        composer->clearButton()->click();
        // The clock is not advanced after the click. A card leaving on its spring would therefore
        // still be in the leaving state, so finding it hidden shows that no animation was used.
        QTRY_VERIFY(m_session->turns().empty());
        // The wish for the card outlives the turns: Clear does not reset it, and the card is down
        // just because there is nothing to show.
        QVERIFY(composer->showsChat());
        QVERIFY(!reveal->isLeaving());
        QVERIFY(reveal->isHidden());
    }

    // "Browse all Skills" in the notepad opens the gallery in the notepad's own dialog layer.
    void theGalleryOpensInTheNotepad()
    {
        QTemporaryDir dir;
        // Declared before the notepad, so the catalog outlives the composer that is given its
        // address. The temporary directory is empty, and the built-in skills come from the
        // function passed in.
        MeetingSkillCatalog catalog(dir.filePath(QStringLiteral("MeetingSkills.json")), MeetingAskSkill::builtIns);
        QWidget notepad;
        notepad.resize(500, 640);
        // The dialog layer is a child of the same notepad widget as the composer; the gallery is
        // expected there and not in a window of its own.
        auto *overlays = new QHOverlayHost(&notepad);
        auto *composer = new NotepadComposer(recording(), MeetingNotepadActions{}, m_session, AIFeatureAvailability::on, nullptr, {},
                                             m_clipboard, &catalog, &notepad);
        notepad.show();
        QVERIFY(composer->composer()->onOpenGallery);
        composer->composer()->onOpenGallery(false);
        QVERIFY(overlays->dialogs()->current());
        QVERIFY(overlays->dialogs()->current()->isForm());
    }

    // "What did I miss?" stands for an empty field alone: a skill picked from the Skills button,
    // or taken off again, changes what the row offers though the text stays empty.
    void whatDidIMissGivesWayToAPickedSkill()
    {
        QTemporaryDir dir;
        // One finished segment is written to disk in the record's own line format and under its
        // own file name, so the live transcript reads it as it would a real recording.
        MeetingSegmentRecord heard;
        heard.key = QStringLiteral("m1");
        heard.status = MeetingSegmentRecord::Status::Done;
        heard.text = QStringLiteral("Let's start with the budget.");
        QFile segments(QDir(dir.path()).filePath(MeetingSegmentRecord::fileName));
        QVERIFY(segments.open(QIODevice::WriteOnly));
        segments.write(*heard.encodeLine());
        // Closing flushes the line to disk before the transcript starts reading the directory.
        segments.close();
        ManualClock clock;
        MeetingLiveTranscript live(clock);
        live.start(dir.path());
        // Waits until the line has been read, so the composer is built over a transcript that
        // already holds something.
        QTRY_COMPARE_WITH_TIMEOUT(live.lines().size(), size_t(1), 10000);

        auto *composer = new NotepadComposer(recording(), MeetingNotepadActions{}, m_session, AIFeatureAvailability::on, &live,
                                             {}, m_clipboard, nullptr, m_host.get());
        composer->resize(500, 400);
        composer->show();
        QVERIFY(composer->missChip()->isVisibleTo(m_host.get()));

        composer->composer()->useSkill(MeetingAskSkill::builtIns(MeetingSkillScope::Meeting).front());
        QVERIFY(!composer->missChip()->isVisibleTo(m_host.get()));
        // Taking the skill off does not touch the text, so the chip can come back only if the row
        // also listens to changes of the skill.
        composer->composer()->setSkill(std::nullopt);
        QVERIFY(composer->missChip()->isVisibleTo(m_host.get()));
        composer->field()->setText(QStringLiteral("W"));
        QVERIFY(!composer->missChip()->isVisibleTo(m_host.get()));
        // The composer belongs to m_host, which lives until cleanup(), but it points to the
        // transcript, a local of this test. It has to go before the transcript does.
        delete composer;
    }

    // Once the meeting ended, the notice and "Open" share the row's middle, whether the notice
    // takes one line or wraps.
    void theEndedNoticeStandsLevelWithOpen_data()
    {
        QTest::addColumn<int>("width");
        QTest::newRow("one line") << 500;
        QTest::newRow("wrapped") << 260;
    }
    void theEndedNoticeStandsLevelWithOpen()
    {
        QFETCH(int, width);
        MeetingNotepadStatus ended;
        ended.phase = MeetingNotepadStatus::Phase::Finished;
        // The composer was built as recording, so this also covers the change to the ended row on
        // a composer already shown.
        m_composer->setStatus(ended);
        // As the notepad stands it at its foot: as high as it asks to be at that width.
        QCoreApplication::sendPostedEvents();
        QLayout *stack = m_composer->layout();
        // A wrapped notice needs more height at a smaller width, so the height is asked for at the
        // very width the row will get. A layout without height-for-width falls back to its size
        // hint.
        m_composer->resize(width, stack->hasHeightForWidth() ? stack->totalHeightForWidth(width) : stack->totalSizeHint().height());
        QHButton *open = m_composer->openButton();
        QTRY_VERIFY(open->isVisible() && open->height() > 0);
        ListText *notice = nullptr;
        // Picks the notice by its text among the visible ones, as the composer may hold other
        // texts of the same class.
        for (ListText *text : m_composer->findChildren<ListText *>())
            if (text->text() == m_composer->noticeText() && text->isVisible())
                notice = text;
        QVERIFY(notice);
        QWidget *row = open->parentWidget();
        // Both middles below are taken from positions in the parent, so they can be compared only
        // if the parent is the same.
        QCOMPARE(notice->parentWidget(), row);
        // The notice's lines as drawn: from the widget's top, as high as they need.
        const double drawn = notice->heightForWidth(notice->width());
        // A notice at y 14 that needs 20 has its middle at 24, level with an Open button at top 10
        // and 28 high.
        const double noticeMiddle = notice->y() + drawn / 2;
        const double openMiddle = open->geometry().top() + open->height() / 2.0;
        // One pixel of play allows for odd heights, whose middle falls on half a pixel.
        QVERIFY2(std::abs(noticeMiddle - openMiddle) <= 1.0,
                 qPrintable(QStringLiteral("notice %1, Open %2").arg(noticeMiddle).arg(openMiddle)));
    }

    void aCitationClosesTheCardThenShowsTheLine()
    {
        QVERIFY(m_composer->submit(QStringLiteral("Who spoke first?")));
        QVERIFY(m_composer->conversation());
        const MeetingAskRequestBody::LineRef line{QUuid::createUuid(), QStringLiteral("u7")};
        // Calls the conversation's citation callback directly, in place of a click on a citation.
        // The line need not belong to a turn: the composer closes the card and passes the
        // reference on unchanged, exactly once.
        m_composer->conversation()->onCite(line);
        QVERIFY(!m_composer->showsChat());
        QCOMPARE(m_shown, QList<MeetingAskRequestBody::LineRef>{line});
    }
};

// Supplies main() with a QApplication. The Q_OBJECT class is defined in this source file, so its
// moc output has to be included below it.
QTEST_MAIN(tst_NotepadComposer)
#include "tst_NotepadComposer.moc"
