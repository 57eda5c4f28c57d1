// The sidebar setup card's views following its model's phases, offscreen, over a staged setup
// state and a manual clock: explore, checklist, the celebration with its confetti and fold,
// and the announcement that replaces the celebration under reduced motion.

#include "core/AppDefaults.h"
#include "meetings/feature/MeetingsSetup.h"
#include "motion/MotionCheck.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/overlays/QHEffectsCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/meetings/setup/MeetingsExploreCard.h"
#include "ui/meetings/setup/MeetingsSetupCard.h"
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"
#include "ui/meetings/setup/MeetingsSetupStage.h"

#include <QAccessible>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using namespace std::chrono_literals;
using Step = MeetingsSetupChecklist::Step;
using Phase = MeetingsSetupCardMachine::Phase;

namespace {

// The order of the members matters, as they are destroyed from last to first. The card goes first,
// while the window, the centers, the stage and the clock it was given still exist. It is also a
// child of the window, but once the unique_ptr has deleted it the window no longer lists it, so it
// is not deleted twice.
struct Fixture {
    ManualClock clock;
    MeetingsSetupStage stage;
    QHDialogCenter dialogs;
    QHEffectsCenter effects{clock};
    // Read through a callback each time the card asks, so a test can set it at any point. The
    // callback captures this, so a Fixture must stay where it was built.
    bool meetings = false;
    QWidget window;
    std::unique_ptr<MeetingsSetupCard> card;

    Fixture() { window.resize(240, 600); }
    void make(bool reduceMotion = false)
    {
        // Set on the window before the card is created, so the card finds the value in its
        // surroundings from the start. Turning it on later is a case of its own, in
        // reducedMotionTurnedOnWhileShownIsHeeded().
        env::set(&window, qhReduceMotion, reduceMotion);
        card = std::make_unique<MeetingsSetupCard>(
            MeetingsSetupCard::Services{stage.setup(), stage.defaults(), clock, dialogs, &effects, [this] { return meetings; }}, &window);
        // The width of 216 is the one the tests pass to cardHeight(), so the heights they read
        // belong to the card as laid out.
        card->setGeometry(0, 100, 216, 400);
        window.show();
        card->show();
    }
    // Everything is in place but the tour.
    void allButTheTour()
    {
        // Marks the user as engaged, without which the card would open on the explore view. The
        // callers run this before make(), so that the card finds three of its four steps done as
        // it first appears.
        stage.defaults().setValue(MeetingsSetupChecklist::engagedKey, true);
        stage.systemAudioConfirmed();
        stage.modelsReady();
        stage.calendarConnected();
    }
    // Reads the stored flag and not the card, so it still answers after the card has been reset.
    bool retired() const { return stage.defaults().value(MeetingsSetupChecklist::retiredKey).toBool(); }
};

// The card in a shown window: its entrance is the change (the card appears), or, entered and
// celebrating the last step, the fold that follows the celebration's pause.
motion_check::Scene cardScene(bool folding)
{
    // Held by a shared pointer because the scene outlives this function and everything in it
    // points into the fixture.
    auto f = std::make_shared<Fixture>();
    motion_check::Scene scene;
    scene.keep = f;
    // Shares the fixture's ownership while pointing at its window member. The window is never
    // deleted by itself; it goes with the fixture when the last holder lets go.
    scene.root = std::shared_ptr<QWidget>(f, &f->window);
    if (!folding) {
        // Built here and not through make(), which would show the card at once. The entrance
        // itself is the change to be watched, so it must not have started yet.
        f->card = std::make_unique<MeetingsSetupCard>(
            MeetingsSetupCard::Services{f->stage.setup(), f->stage.defaults(), f->clock, f->dialogs, &f->effects, [] { return false; }},
            &f->window);
        f->card->setGeometry(0, 100, 216, 400);
        // A child that was not hidden explicitly is shown along with its parent. Without this the
        // window's show() would start the entrance before the check is watching.
        f->card->hide();
        f->window.show();
        // If the window never gets exposed, an empty scene is returned, as there is nothing on
        // screen to watch.
        if (!QTest::qWaitForWindowExposed(&f->window))
            return {};
        MeetingsSetupCard *card = f->card.get();
        scene.change = [card] { card->show(); };
        return scene;
    }
    f->allButTheTour();
    f->make();
    if (!QTest::qWaitForWindowExposed(&f->window))
        return {};
    // Runs the entrance to its end first, so that the fold is the only motion left when the change
    // comes.
    f->clock.advance(3s);
    if (!QTest::qWaitFor([&] { return f->card->entrance() == 1.0; }))
        return {};
    // Completes the last step and starts the celebration. Its pause runs on the manual clock, so
    // the card waits in this state until the change advances it.
    f->card->model().skip(Step::Tour);
    Fixture *fixture = f.get();
    // 3400 ms is the whole pause of the celebration, so this single step of the clock brings the
    // card to the start of its fold.
    scene.change = [fixture] { fixture->clock.advance(3400ms); };
    return scene;
}

const QList<motion_check::Row> &cardMotion()
{
    using motion_check::Row;
    // One table for motion_data() and motion(), so the row numbers match. The scenes are made by
    // the lambdas only when a row is run, not when the table is built.
    static const QList<Row> table{
        {"setup card", "it appears", QHMotion::exploreIllustrationSpring(), "the card (it fades in as it rises 4 points)",
         QHReducedMotion::Instant, [] { return cardScene(false); }},
        {"setup card", "the celebration's pause ends", QHMotion::exploreIllustration(), "the card (it folds to nothing as it fades)",
         QHReducedMotion::Fade, [] { return cardScene(true); }},
    };
    return table;
}

} // namespace

class tst_MeetingsSetupCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt keeps accessibility off until an assistive tool asks for it, which does not happen in a
    // test run. Turned on here, so that the announcing code runs as it would with a screen reader.
    void initTestCase() { QAccessible::setActive(true); }

    void firstLaunchInvitesThenLeadsThroughTheSteps()
    {
        Fixture f;
        f.make();
        QVERIFY(f.card->exploreCard());
        QVERIFY(f.card->cardHeight(216) > 0);
        QSignalSpy opened(f.card.get(), &MeetingsSetupCard::openMeetings);
        // One press does three things, checked below in turn: it emits openMeetings, stores the
        // engagement and replaces the explore view with the checklist.
        QTest::mouseClick(f.card->exploreCard()->lookButton(), Qt::LeftButton);
        QCOMPARE(opened.count(), 1);
        QVERIFY(f.stage.defaults().value(MeetingsSetupChecklist::engagedKey).toBool());
        QVERIFY(f.card->checklistCard());
        QVERIFY(!f.card->exploreCard());
        QVERIFY(f.stage.setup().sidebarCardShowing());
    }

    void aRecordedMeetingOpensOnTheChecklist()
    {
        Fixture f;
        // Set before make(), as the first appearance decides the view. A recorded meeting counts
        // as engagement and also as the tour being done, though neither flag was stored.
        f.meetings = true;
        f.make();
        QVERIFY(f.card->checklistCard());
        QCOMPARE(f.card->checklistCard()->row(Step::Tour)->state().kind, MeetingsSetupChecklist::State::Kind::Done);
    }

    void motion_data() { motion_check::addRows(cardMotion()); }
    void motion()
    {
        QFETCH(int, row);
        const QString fault = motion_check::check(cardMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void entranceRisesIntoPlace()
    {
        Fixture f;
        f.make();
        // The card has been shown, but the manual clock has not moved, so the entrance still
        // stands at its start.
        QCOMPARE(f.card->entrance(), 0.0);
        f.clock.advance(3s);
        QTRY_COMPARE(f.card->entrance(), 1.0);
    }

    // Under reduce motion the card stands in place as it appears: no curve of any kind runs (the
    // motion rows only see that the spring does not).
    void reducedMotionEntersAtOnce()
    {
        Fixture f;
        f.make(true);
        QCOMPARE(f.card->entrance(), 1.0);
        // Only the card's direct children, which are its own animators. Those deeper down belong
        // to the views inside it and are not judged here.
        const auto animators = f.card->findChildren<QHAnimator *>(Qt::FindDirectChildrenOnly);
        QVERIFY(std::none_of(animators.begin(), animators.end(), [](QHAnimator *a) { return a->isRunning(); }));
    }

    void theLastStepCelebratesFoldsAndRetires()
    {
        Fixture f;
        f.allButTheTour();
        f.make();
        // The entrance has to be over before the frame is measured, as the card rises while it
        // enters and its place would otherwise still be changing.
        f.clock.advance(3s);
        QTRY_COMPARE(f.card->entrance(), 1.0);
        QVERIFY(f.card->checklistCard());

        f.card->model().skip(Step::Tour);
        // From the middle of the card as it celebrates.
        const QRectF frame(f.card->checklistCard()->mapTo(&f.window, QPoint(0, 0)), f.card->checklistCard()->size());
        QCOMPARE(f.card->model().phase(), Phase::Celebrating);
        QVERIFY(f.card->checklistCard()->isCelebrating());
        // Stored as the celebration starts, not when it ends, so closing the app in the middle
        // does not bring the card back at the next launch.
        QVERIFY(f.retired());
        QCOMPARE(f.effects.bursts().size(), 1);
        // The burst starts from the middle of the checklist in the window's coordinates, which is
        // why the frame was mapped to the window and not to the card.
        QCOMPARE(f.effects.bursts().first().origin, frame.center());

        f.clock.advance(3400ms);
        QCOMPARE(f.card->model().phase(), Phase::Collapsing);
        const int folding = f.card->cardHeight(216);
        QVERIFY(f.card->foldHeight());
        // The height is a whole number while the fold moves in fractions, so it is rounded up: a
        // fold at 120.2 takes 121 and its last row of pixels is not cut off.
        QCOMPARE(folding, int(std::ceil(*f.card->foldHeight())));
        QVERIFY(folding > 0);
        f.clock.advance(400ms);
        // The 400 ms cover the fold. The phase is polled for, as its end may reach the model
        // through the event loop.
        QTRY_COMPARE(f.card->model().phase(), Phase::Hidden);
        QCOMPARE(f.card->cardHeight(216), 0);
        QVERIFY(!f.card->checklistCard());
        QVERIFY(f.card->announcer()->accessibleName().isEmpty());

        // Retired for good: a new card shows nothing.
        f.card.reset();
        // The old card was reset first on purpose: make() builds the new card before the
        // assignment would delete the old one, so two cards would share the setup for a moment.
        // The stage is kept, and with it the stored flag.
        f.make();
        QCOMPARE(f.card->model().phase(), Phase::Hidden);
        QCOMPARE(f.card->cardHeight(216), 0);
    }

    void reducedMotionAnnouncesInsteadOfCelebrating()
    {
        Fixture f;
        f.allButTheTour();
        f.make(true);
        QCOMPARE(f.card->entrance(), 1.0);
        QSignalSpy announced(&f.card->model(), &MeetingsSetupCardModel::announce);
        f.card->model().skip(Step::Tour);
        // No clock is advanced: without a celebration there is no pause and no fold, and the card
        // goes straight from the checklist to hidden.
        QCOMPARE(f.card->model().phase(), Phase::Hidden);
        QVERIFY(f.retired());
        QVERIFY(f.effects.bursts().isEmpty());
        QCOMPARE(announced.count(), 1);
        // The live label carries the words; it raises the alert screen readers speak.
        QCOMPARE(f.card->announcer()->accessibleName(), QStringLiteral("All set!"));
    }

    void reducedMotionTurnedOnWhileShownIsHeeded()
    {
        Fixture f;
        f.allButTheTour();
        f.make(false);
        // Changed when the card already exists, so a value remembered from its creation would be
        // out of date and would still throw confetti.
        env::set(&f.window, qhReduceMotion, true);
        f.card->model().skip(Step::Tour);
        QCOMPARE(f.card->model().phase(), Phase::Hidden);
        QVERIFY(f.effects.bursts().isEmpty());
        QCOMPARE(f.card->announcer()->accessibleName(), QStringLiteral("All set!"));
    }

    // The sidebar puts the card away when it has no room for it (a meeting being recorded, a
    // short window): a card put away is not there, so the last step done meanwhile sets off no
    // confetti from the empty slot and no "All set!" from nowhere; shown again, it finds the
    // checklist complete and retires without a celebration.
    void aCardPutAwayDoesNotCelebrate_data()
    {
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("motion") << false;
        QTest::newRow("reduced motion") << true;
    }
    void aCardPutAwayDoesNotCelebrate()
    {
        QFETCH(bool, reduceMotion);
        Fixture f;
        f.allButTheTour();
        f.make(reduceMotion);
        QVERIFY(f.card->checklistCard());
        QSignalSpy announced(&f.card->model(), &MeetingsSetupCardModel::announce);
        // Hiding the widget stands for the sidebar putting the card away. The model has to learn
        // of it, since the step is completed on the model directly below.
        f.card->hide();
        f.card->model().skip(Step::Tour);
        QVERIFY(f.effects.bursts().isEmpty());
        QCOMPARE(announced.count(), 0);
        // Not retired yet either: that waits until the card is shown again, so the flag is never
        // stored while the card is away.
        QVERIFY(!f.retired());

        f.card->show();
        QCOMPARE(f.card->model().phase(), Phase::Hidden);
        QVERIFY(f.retired());
        QVERIFY(f.effects.bursts().isEmpty());
        QCOMPARE(announced.count(), 0);
        QCOMPARE(f.card->cardHeight(216), 0);
    }

    void aCompleteChecklistRetiresSilently()
    {
        Fixture f;
        f.allButTheTour();
        // The tour was the one step left, so the checklist is complete before the card first
        // appears. Celebrating is for a step finished in front of the user, so here the card only
        // retires.
        f.stage.defaults().setValue(MeetingsSetupChecklist::tourSkippedKey, true);
        f.make();
        QCOMPARE(f.card->model().phase(), Phase::Hidden);
        QVERIFY(f.retired());
        QVERIFY(f.effects.bursts().isEmpty());
        QVERIFY(f.card->announcer()->accessibleName().isEmpty());
    }

    void skippingFromTheRowsReachesTheStore()
    {
        Fixture f;
        f.stage.defaults().setValue(MeetingsSetupChecklist::engagedKey, true);
        // Gives the transcription step something to wait for. With no bytes missing it would be
        // done, and its row would have nothing to skip.
        f.stage.missingBytes = 10;
        f.make();
        // The card reads the models as it appears, and the result may come after make() returns.
        // The rows are touched only once it has.
        QTRY_COMPARE(f.stage.setup().models().kind, MeetingsSetup::Models::Kind::Missing);
        MeetingsSetupChecklistCard *checklist = f.card->checklistCard();
        QVERIFY(checklist);
        // Transcription is pressed first and the system audio second, yet the stored text below
        // names hearOthers first: the order written is fixed and does not follow the presses.
        checklist->row(Step::Transcription)->rowActionButton()->click();
        checklist->row(Step::HearOthers)->rowActionButton()->click();
        QCOMPARE(f.stage.defaults().value(MeetingsSetupChecklist::skippedStepsKey).toString(),
                 QStringLiteral("hearOthers,transcription"));
        QCOMPARE(checklist->row(Step::HearOthers)->state().kind, MeetingsSetupChecklist::State::Kind::Skipped);
        // The same button on a step already skipped takes the skip back, and only that step's name
        // leaves the stored text.
        checklist->row(Step::HearOthers)->rowActionButton()->click();
        QCOMPARE(f.stage.defaults().value(MeetingsSetupChecklist::skippedStepsKey).toString(), QStringLiteral("transcription"));
        // The calendar after its confirmation: stored, and the setup follows.
        checklist->row(Step::Calendar)->rowActionButton()->click();
        // The press opened a dialog, and its second action is the one that skips. The index
        // follows the order of the dialog's actions, so a change of that order must be made here
        // too.
        f.dialogs.current()->actions[1].perform();
        QVERIFY(f.stage.defaults().value(MeetingsSetup::calendarSkippedKey).toBool());
        QCOMPARE(f.stage.setup().calendar(), MeetingsSetup::Calendar::Skipped);
    }
};

QTEST_MAIN(tst_MeetingsSetupCard)
#include "tst_MeetingsSetupCard.moc"
