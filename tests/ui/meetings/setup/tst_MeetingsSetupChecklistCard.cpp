// The "Set up Meetings" card over a staged setup state: what each step row offers, where its
// buttons go, and the confirmation before the calendar step is skipped.

#include "meetings/feature/MeetingsSetup.h"
#include "motion/MotionCheck.h"
#include "ui/design/overlays/QHDialogCenter.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHProgress.h"
#include "ui/meetings/setup/MeetingsSetupChecklistCard.h"
#include "ui/meetings/setup/MeetingsSetupStage.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace qh;
using Step = MeetingsSetupChecklist::Step;
using State = MeetingsSetupChecklist::State;
using Kind = State::Kind;

// Data table columns and the arguments QSignalSpy records both travel as QVariant, so these types
// have to be known to Qt's meta-type system.
Q_DECLARE_METATYPE(qh::MeetingsSetupChecklist::Step)
Q_DECLARE_METATYPE(qh::MeetingsSetupChecklist::State)
Q_DECLARE_METATYPE(qh::QHIconName)

namespace {

// Declaration order matters here. The card is built from the setup, the dialog center and the
// clock, so they come before it and, torn down in reverse, are still alive while it is destroyed.
// The spies follow because they attach to the finished card.
struct Fixture {
    ManualClock clock;
    MeetingsSetupStage stage;
    QHDialogCenter dialogs;
    MeetingsSetupChecklistCard card{stage.setup(), dialogs, clock};
    QSignalSpy skips{&card, &MeetingsSetupChecklistCard::skip};
    QSignalSpy unskips{&card, &MeetingsSetupChecklistCard::unskip};

    // The card's height depends on its width, so it is asked for the height that fits 200 before
    // any test measures or clicks in it.
    Fixture() { card.resize(200, card.heightForWidth(200)); }
    // Changes one step and hands back the card's own list, so calls add up: after setting
    // HearOthers and then Tour, both hold their new state and the other steps keep theirs.
    void set(Step step, State state)
    {
        MeetingsSetupChecklist list = card.checklist();
        list.states.insert(step, state);
        card.setChecklist(list);
    }
    MeetingsSetupChecklistRow *row(Step step) const { return card.row(step); }
};

QAccessibleInterface *accessible(QWidget *widget) { return QAccessible::queryAccessibleInterface(widget); }

// The card shown on its own, the keyboard in none of its controls; `moves` picks the part whose
// picture shows the change, `change` makes it.
motion_check::Scene cardScene(const std::function<QWidget *(MeetingsSetupChecklistCard &)> &moves,
                              const std::function<void(MeetingsSetupChecklistCard &)> &change, bool hoveredFirst = false)
{
    // The scene outlives this function, so the fixture lives on the heap and scene.keep holds it
    // for as long as the scene exists.
    auto f = std::make_shared<Fixture>();
    motion_check::Scene scene;
    scene.keep = f;
    // The aliasing constructor shares ownership of the whole fixture while pointing at the card.
    // The card is a member of the fixture, so a separate owner for it would delete it twice.
    scene.root = std::shared_ptr<QWidget>(f, &f->card);
    f->card.show();
    if (!QTest::qWaitForWindowExposed(&f->card))
        return {};
    // Focus alone reveals a row's skip button and the title's arrow. A control that kept the focus
    // the window gave it would already look hovered, and the change would show nothing.
    if (QWidget *focused = f->card.focusWidget())
        focused->clearFocus();
    scene.moves = moves(f->card);
    // For a scene about the pointer leaving, the hover has to be there before the change is made,
    // or there would be nothing to leave.
    if (hoveredFirst)
        motion_check::hoverTracker(scene.moves)->setHovered(true);
    MeetingsSetupChecklistCard *card = &f->card;
    // `change` is a reference to the caller's argument, which may be a temporary, so the lambda
    // copies it. The plain card pointer stays good because scene.keep holds the fixture.
    scene.change = [card, change] { change(*card); };
    return scene;
}

QWidget *calendarRow(MeetingsSetupChecklistCard &card) { return card.row(Step::Calendar); }
QWidget *titleButton(MeetingsSetupChecklistCard &card) { return card.titleButton(); }
void hover(MeetingsSetupChecklistCard &card, QWidget *(*part)(MeetingsSetupChecklistCard &), bool hovered)
{
    motion_check::hoverTracker(part(card))->setHovered(hovered);
}

// Gives the area from the top of the progress bar downwards, in the card's coordinates. The
// rectangle is as tall as the whole card and so runs past its bottom edge: with the bar at y 40 in
// a card 300 high it spans 40 to 340, which still covers all that lies below the title.
QRect underTheTitle()
{
    Fixture f;
    // The card is shown first so that its layout has placed the bar before its position is read.
    f.card.show();
    (void)QTest::qWaitForWindowExposed(&f.card);
    QWidget *bar = f.card.progressBar();
    const QRect under(0, bar->mapTo(&f.card, QPoint(0, 0)).y(), f.card.width(), f.card.height());
    return under;
}

// The table is a local static because building it calls underTheTitle(), which creates widgets and
// so needs the application object. It is built on the first call, and later calls return the same
// list, so a row's index means the same in motion_data() and motion().
const QList<motion_check::Row> &checklistMotion()
{
    using motion_check::Row;
    const QHAnimation shortEase = QHAnimation::timingCurve(QHMotion::ease, 0.14);
    static const QList<Row> table{
        {"setup step row", "the pointer enters", shortEase, "the highlight and the skip button", QHReducedMotion::Fade,
         [] { return cardScene(calendarRow, [](MeetingsSetupChecklistCard &c) { hover(c, calendarRow, true); }); }},
        {"setup step row", "the pointer leaves", shortEase, "the highlight and the skip button", QHReducedMotion::Fade,
         [] { return cardScene(calendarRow, [](MeetingsSetupChecklistCard &c) { hover(c, calendarRow, false); }, true); }},
        {"setup title button", "the pointer enters", shortEase, "the arrow after the title", QHReducedMotion::Fade,
         [] { return cardScene(titleButton, [](MeetingsSetupChecklistCard &c) { hover(c, titleButton, true); }); }},
        // The progress bar and the rows give way to the celebration at once: what is under the
        // title may snap there, the title itself stays.
        {"setup celebration", "it comes on screen", QHMotion::setupCelebration(), "the check badge, then the two lines rising",
         QHReducedMotion::Fade,
         [] {
             // The part to watch is picked before the change runs, when the card is not
             // celebrating yet, so the card as a whole stands in for the celebration.
             return cardScene([](MeetingsSetupChecklistCard &c) -> QWidget * { return &c; },
                              [](MeetingsSetupChecklistCard &c) { c.setCelebrating(true); });
         },
         std::nullopt, {underTheTitle()}},
    };
    return table;
}

} // namespace

// Tests work on fixtures of their own, so no state passes from one to the next. Fades follow the
// fixture's ManualClock: a test that waits for one first advances the clock by hand and then polls
// with QTRY, since the new value may need a turn of the event loop.
class tst_MeetingsSetupChecklistCard : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // With no assistive technology running, Qt reports accessibility as inactive, and code that
    // asks isActive() before sending an update would stay silent.
    void initTestCase() { QAccessible::setActive(true); }

    void emptyChecklistIsFourStepsToDo()
    {
        // No checklist is set here, which pins the default: a step without a recorded state counts
        // as pending, not as done or unknown.
        Fixture f;
        QCOMPARE(f.card.progressBar()->value(), 0.0);
        for (Step step : MeetingsSetupChecklist::allSteps) {
            MeetingsSetupChecklistRow *row = f.row(step);
            QCOMPARE(row->state().kind, Kind::Pending);
            QVERIFY(row->mainPart()->isActionable());
            QVERIFY(!row->rowActionButton()->isHidden());
            QCOMPARE(accessible(row->mainPart())->text(QAccessible::Value), QStringLiteral("To do"));
        }
    }

    void rowsByState_data()
    {
        // The rows fall into three groups. Pending and problem steps can be started and skipped,
        // working and done ones offer nothing, and a skipped one offers only its undo. A problem's
        // words go into the description and not the visible detail, while progress such as "42%"
        // goes into the detail and not the description.
        QTest::addColumn<State>("state");
        QTest::addColumn<bool>("actionable");
        QTest::addColumn<bool>("rowAction");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("value");
        // What the bus carries of the state (it drops a button's or a static text's value).
        QTest::addColumn<QString>("described");
        QTest::newRow("pending") << State::pending() << true << true << QString() << QStringLiteral("To do") << QStringLiteral("To do");
        QTest::newRow("problem") << State::problem() << true << true << QString() << QStringLiteral("Needs attention")
                                 << QStringLiteral("Needs attention");
        QTest::newRow("problem with words") << State::problem(QStringLiteral("The disk is full")) << true << true << QString()
                                            << QStringLiteral("Needs attention") << QStringLiteral("Needs attention. The disk is full");
        QTest::newRow("working with detail") << State::working(QStringLiteral("42%")) << false << false << QStringLiteral("42%")
                                             << QStringLiteral("In progress") << QStringLiteral("In progress");
        QTest::newRow("working") << State::working() << false << false << QString() << QStringLiteral("In progress")
                                 << QStringLiteral("In progress");
        QTest::newRow("done") << State::done() << false << false << QString() << QStringLiteral("Done") << QStringLiteral("Done");
        QTest::newRow("skipped") << State::skipped() << false << true << QString() << QStringLiteral("Skipped")
                                 << QStringLiteral("Skipped");
    }
    void rowsByState()
    {
        QFETCH(State, state);
        QFETCH(bool, actionable);
        QFETCH(bool, rowAction);
        QFETCH(QString, detail);
        QFETCH(QString, value);
        QFETCH(QString, described);
        Fixture f;
        f.set(Step::Transcription, state);
        MeetingsSetupChecklistRow *row = f.row(Step::Transcription);
        QCOMPARE(row->mainPart()->isActionable(), actionable);
        // A main part that cannot be pressed must leave the tab order too, or the keyboard would
        // stop on a row that does nothing.
        QCOMPARE(row->mainPart()->focusPolicy() != Qt::NoFocus, actionable);
        // The card is never shown in this test, so isVisible() would be false for every child.
        // isHidden() tells whether the button itself was hidden.
        QCOMPARE(!row->rowActionButton()->isHidden(), rowAction);
        QCOMPARE(row->detailText().value_or(QString()), detail);
        QAccessibleInterface *main = accessible(row->mainPart());
        QCOMPARE(main->text(QAccessible::Name), QStringLiteral("Download transcription"));
        QCOMPARE(main->text(QAccessible::Value), value);
        QCOMPARE(main->text(QAccessible::Description), described);
        // The role follows the state, so a reader is not offered a press on a row that ignores it.
        QCOMPARE(main->role(), actionable ? QAccessible::Button : QAccessible::StaticText);
        // Hovered, only rows that offer a skip or an undo light up.
        row->hover()->setHovered(true);
        QCOMPARE(row->isHighlighted(), rowAction);
    }

    // The skip and undo-skip icons are drawn faint and thin, hovered or not: the row's own
    // label colour, not the row-action style's foreground ink and the surrounding 2-point stroke.
    void rowActionIconsAreFaint_data()
    {
        QTest::addColumn<State>("state");
        QTest::addColumn<QHIconName>("icon");
        QTest::addColumn<bool>("hovered");
        QTest::newRow("skip") << State::pending() << QHIconName::x << false;
        QTest::newRow("skip, hovered") << State::problem() << QHIconName::x << true;
        QTest::newRow("undo skip, hovered") << State::skipped() << QHIconName::undo2 << true;
    }
    void rowActionIconsAreFaint()
    {
        QFETCH(State, state);
        QFETCH(QHIconName, icon);
        QFETCH(bool, hovered);
        Fixture f;
        f.set(Step::HearOthers, state);
        QHIconButton *button = f.row(Step::HearOthers)->rowActionButton();
        // The row and its button track the pointer separately, so both are set as a real pointer
        // over the button would set them. The clock then moves on a full second so that hover
        // fades are over before the colour is read.
        if (hovered) {
            f.row(Step::HearOthers)->hover()->setHovered(true);
            motion_check::hoverTracker(button)->setHovered(true);
            f.clock.advance(std::chrono::seconds(1));
        }
        QCOMPARE(button->iconName(), icon);
        QCOMPARE(button->drawnIconSize(), 16.0);
        QCOMPARE(button->drawnIconStroke(), 1.5);
        // The expected colour is resolved for the button's own appearance, so the comparison does
        // not depend on whether the test runs in light or dark.
        QCOMPARE(button->drawnIconColor(), QHColor::foregroundTertiary.resolve(QHDrawContext::of(button).appearance));
    }

    // A reader on a step hears it start and end: each new state, and only a new one, tells the
    // bus the description it reads the state from has changed.
    void aReaderHearsAStepChange()
    {
        // The recorder is made before the card and so also catches what building the card reports,
        // which is why it is cleared before the first change.
        test::AccessibilityEvents told;
        Fixture f;
        QWidget *main = f.row(Step::Transcription)->mainPart();
        told.clear(); // the card as it is made
        f.set(Step::Transcription, State::working(QStringLiteral("10%")));
        f.set(Step::Transcription, State::working(QStringLiteral("20%"))); // still in progress: nothing new
        f.set(Step::Transcription, State::done());
        QCOMPARE(accessible(main)->text(QAccessible::Description), QStringLiteral("Done"));
        // Traced through the three changes: "To do" becomes "In progress" at 10%, stays "In
        // progress" at 20%, and becomes "Done". That is two changes of description, so two events.
        QCOMPARE(told.objects(QAccessible::DescriptionChanged).count(main), 2);
    }

    void skippedStepsCountTowardProgress()
    {
        Fixture f;
        f.set(Step::HearOthers, State::done());
        f.set(Step::Transcription, State::done());
        f.set(Step::Calendar, State::skipped());
        // Two steps done and one skipped make three of four settled, hence 0.75. Skipping the last
        // one fills the bar without a fourth step being done.
        QCOMPARE(f.card.progressBar()->value(), 0.75);
        f.set(Step::Tour, State::skipped());
        QCOMPARE(f.card.progressBar()->value(), 1.0);
    }

    void rowActionsRunTheSetup()
    {
        Fixture f;
        QSignalSpy tours(&f.card, &MeetingsSetupChecklistCard::tour);
        // The stage is told that models are missing so that the click on the transcription row has
        // something to download. The stage's counters then show that one click starts the work
        // once, and not twice.
        f.stage.modelsMissing(3'000'000);
        QTest::mouseClick(f.row(Step::Transcription)->mainPart(), Qt::LeftButton);
        QCOMPARE(f.stage.setup().models().kind, MeetingsSetup::Models::Kind::Downloading);
        QCOMPARE(f.stage.downloads, 1);
        QTest::mouseClick(f.row(Step::HearOthers)->mainPart(), Qt::LeftButton);
        QCOMPARE(f.stage.setup().systemAudio(), MeetingsSetup::SystemAudio::Checking);
        QCOMPARE(f.stage.probes, 1);
        // The tour is not run by the setup: the card only emits a signal, so a spy watches it
        // rather than the stage.
        QTest::mouseClick(f.row(Step::Tour)->mainPart(), Qt::LeftButton);
        QCOMPARE(tours.count(), 1);
        // A row that is not to do is no button: clicking it does nothing.
        f.set(Step::Tour, State::done());
        QTest::mouseClick(f.row(Step::Tour)->mainPart(), Qt::LeftButton);
        QCOMPARE(tours.count(), 1);
    }

    void skipButtonHiddenUntilTheRowIsEngaged()
    {
        Fixture f;
        f.card.show();
        // Qt gives a widget real keyboard focus only in an active window, so waiting for exposure
        // alone would not be enough here.
        QVERIFY(QTest::qWaitForWindowActive(&f.card));
        MeetingsSetupChecklistRow *row = f.row(Step::HearOthers);
        QCOMPARE(row->rowActionOpacity(), 0.0);
        // The button is there but fully faded out. While it cannot be seen it lets the mouse
        // through, so a click on that spot does not skip a step by surprise.
        QVERIFY(row->rowActionButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // Yet the keyboard reaches it: focus on the main part reveals it.
        QVERIFY(row->rowActionButton()->focusPolicy() != Qt::NoFocus);
        row->mainPart()->setFocus(Qt::TabFocusReason);
        QCOMPARE(row->focus(), MeetingsSetupChecklistRow::Focus::Main);
        QVERIFY(row->isEngaged());
        // Checked before the clock moves: the button takes the mouse as soon as the row is
        // engaged, not only once the fade has finished.
        QVERIFY(!row->rowActionButton()->testAttribute(Qt::WA_TransparentForMouseEvents));
        f.clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(row->rowActionOpacity(), 1.0);
        row->mainPart()->clearFocus();
        QVERIFY(!row->isEngaged());
    }

    // An open step the keyboard reaches wears the kit's ring; one a click focused shows no mark.
    void theKeyboardsPlaceShowsAsTheKitsRing()
    {
        Fixture f;
        f.card.show();
        f.card.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.card));
        MeetingsSetupChecklistRowMain *main = f.row(Step::Calendar)->mainPart();
        const QImage plain = main->grab().toImage();
        main->setFocus(Qt::MouseFocusReason);
        // Proves the focus really arrived; otherwise the equal pictures on the next check would
        // say nothing about clicks.
        QVERIFY(main->hasFocus());
        QCOMPARE(main->grab().toImage(), plain);
        // Setting focus on a widget that already has it does nothing in Qt, so without clearing it
        // first the Tab reason would never reach the main part.
        main->clearFocus();
        main->setFocus(Qt::TabFocusReason);
        QVERIFY(QHFocusRing::shows(main));
        QVERIFY(main->grab().toImage() != plain);
    }

    // The step pressed from the keyboard starts and its row is no button any more: the keyboard
    // goes on to the next control of the card rather than nowhere.
    void keyboardGoesOnWhenTheStepStarts_data()
    {
        QTest::addColumn<Step>("step");
        QTest::addColumn<State>("started");
        QTest::addColumn<QString>("lands");
        // The last column holds object names. Working and done rows also hide their skip button,
        // so nothing in the pressed row can take the focus and it has to leave the row. After the
        // tour no step follows, so it goes round to the title.
        QTest::newRow("download") << Step::Transcription << State::working(QStringLiteral("0%")) << QStringLiteral("setupStep.calendar");
        QTest::newRow("check") << Step::HearOthers << State::working() << QStringLiteral("setupStep.transcription");
        QTest::newRow("the last step, done") << Step::Tour << State::done() << QStringLiteral("setupTitle");
    }
    void keyboardGoesOnWhenTheStepStarts()
    {
        QFETCH(Step, step);
        QFETCH(State, started);
        QFETCH(QString, lands);
        Fixture f;
        f.card.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.card));
        MeetingsSetupChecklistRowMain *main = f.row(step)->mainPart();
        main->setFocus(Qt::TabFocusReason);
        QTest::keyClick(main, Qt::Key_Space);
        // Stands in for the setup reporting that the step has started. It must come while the main
        // part still has the focus, since losing the button under the keyboard is the case under
        // test.
        f.set(step, started);
        QWidget *focused = QApplication::focusWidget();
        QVERIFY2(focused, "the keyboard went nowhere");
        QVERIFY(focused != main);
        QWidget *landing = f.card.findChild<QWidget *>(lands);
        QVERIFY(landing);
        // The name may belong to a whole row, whose focus sits on a part inside it, so a focused
        // descendant counts as having landed there.
        QVERIFY2(focused == landing || landing->isAncestorOf(focused), qPrintable(focused->objectName()));
    }

    // The calendar step is left out because its skip opens a dialog first;
    // skippingTheCalendarAsksFirst() covers it.
    void skipping_data()
    {
        QTest::addColumn<Step>("step");
        QTest::newRow("hear others") << Step::HearOthers;
        QTest::newRow("transcription") << Step::Transcription;
        QTest::newRow("tour") << Step::Tour;
    }
    void skipping()
    {
        QFETCH(Step, step);
        Fixture f;
        // click() presses the button directly, so the row need not be hovered or focused first.
        f.row(step)->rowActionButton()->click();
        QCOMPARE(f.skips.count(), 1);
        // The first first() picks the first emission, the second its first argument, which is the
        // step.
        QCOMPARE(f.skips.first().first().value<Step>(), step);
        QVERIFY(!f.dialogs.current());
        // The skip signal is only a request; the new state comes in through the checklist. The
        // same button then acts as the undo, so the second click emits unskip.
        f.set(step, State::skipped());
        f.row(step)->rowActionButton()->click();
        QCOMPARE(f.unskips.count(), 1);
        QCOMPARE(f.unskips.first().first().value<Step>(), step);
    }

    void skippingTheCalendarAsksFirst()
    {
        Fixture f;
        f.row(Step::Calendar)->rowActionButton()->click();
        // Pressing skip must not report anything yet, because the signal waits for the answer in
        // the dialog.
        QCOMPARE(f.skips.count(), 0);
        QVERIFY(f.dialogs.current());
        // Taken as a copy, because the center's current dialog is gone after dismiss() while the
        // actions are still needed for the perform() below.
        const QHDialogCenter::Dialog dialog = *f.dialogs.current();
        QCOMPARE(dialog.title, QStringLiteral("Skip the calendar?"));
        QVERIFY(dialog.isHero());
        QCOMPARE(dialog.actions.size(), 2);
        QCOMPARE(dialog.actions[0].title, QStringLiteral("Connect"));
        QCOMPARE(dialog.actions[1].title, QStringLiteral("Yes, Skip"));
        // Only the two actions close it.
        f.dialogs.cancel();
        QVERIFY(f.dialogs.current());
        f.dialogs.dismiss();
        dialog.actions[1].perform();
        QCOMPARE(f.skips.count(), 1);
        QCOMPARE(f.skips.first().first().value<Step>(), Step::Calendar);
    }

    void connectInTheCalendarDialogConnects()
    {
        Fixture f;
        f.row(Step::Calendar)->rowActionButton()->click();
        f.dialogs.current()->actions[0].perform();
        // Polled because the connection may complete only after the event loop has run. The skip
        // count is read afterwards, so a late skip would be caught as well.
        QTRY_COMPARE(f.stage.setup().calendar(), MeetingsSetup::Calendar::Connected);
        QCOMPARE(f.skips.count(), 0);
    }

    void undoingTheCalendarSkipNeedsNoConfirmation()
    {
        Fixture f;
        f.set(Step::Calendar, State::skipped());
        f.row(Step::Calendar)->rowActionButton()->click();
        QCOMPARE(f.unskips.count(), 1);
        // Undoing loses nothing the user would have to set up again, and it goes straight to the
        // signal.
        QVERIFY(!f.dialogs.current());
    }

    void rowActionsAreNamedForTheStep()
    {
        Fixture f;
        // The name includes the step's title because each row has such a button, and a bare "Skip"
        // would not tell a reader which step it belongs to.
        QCOMPARE(accessible(f.row(Step::Calendar)->rowActionButton())->text(QAccessible::Name), QStringLiteral("Skip Connect calendar"));
        f.set(Step::Calendar, State::skipped());
        QCOMPARE(accessible(f.row(Step::Calendar)->rowActionButton())->text(QAccessible::Name),
                 QStringLiteral("Undo skipping Connect calendar"));
    }

    void celebrationTakesTheRowsPlace()
    {
        Fixture f;
        f.card.show();
        f.card.setCelebrating(true);
        // celebration() returns a widget only while the card is celebrating and null once it is
        // switched off, so callers have to check it and must not keep the pointer.
        QVERIFY(f.card.celebration());
        QVERIFY(f.card.progressBar()->isHidden());
        QVERIFY(!f.card.titleButton()->isHidden());
        QTRY_VERIFY(f.card.celebration()->shows());
        f.card.setCelebrating(false);
        QVERIFY(!f.card.celebration());
        QVERIFY(!f.card.progressBar()->isHidden());
    }

    void motion_data() { motion_check::addRows(checklistMotion()); }
    void motion()
    {
        // `row` is an index into checklistMotion(). The check returns a description of what went
        // wrong, and an empty string means the row passed.
        QFETCH(int, row);
        const QString fault = motion_check::check(checklistMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void stillCelebrationUnderReducedMotion()
    {
        Fixture f;
        // Set before the celebration exists, so that it is still from its very start rather than
        // stopped midway.
        env::set(&f.card, qhReduceMotion, true);
        f.card.show();
        f.card.setCelebrating(true);
        MeetingsSetupCelebration *c = f.card.celebration();
        QVERIFY(c->isStill());
        // The texts stand in place from the first frame.
        QCOMPARE(c->heading().opacity(), 1.0);
        QCOMPARE(c->line().offset(), 0.0);
    }

    void theSetupKnowsWhileTheCardShows()
    {
        Fixture f;
        QVERIFY(!f.stage.setup().sidebarCardShowing());
        f.card.show();
        QVERIFY(f.stage.setup().sidebarCardShowing());
        f.card.hide();
        QVERIFY(!f.stage.setup().sidebarCardShowing());
        f.card.show();
        // Made on the heap so that it can be destroyed while still shown. Deletion without a
        // hide() first must also clear the flag, or the setup would go on believing in a card that
        // no longer exists.
        auto *card = new MeetingsSetupChecklistCard(f.stage.setup(), f.dialogs, f.clock);
        card->show();
        delete card;
        QVERIFY(!f.stage.setup().sidebarCardShowing());
    }

    void titleArrowFollowsHoverAndFocus()
    {
        Fixture f;
        f.card.show();
        MeetingsSetupTitleButton *title = f.card.titleButton();
        QSignalSpy opened(&f.card, &MeetingsSetupChecklistCard::openMeetings);
        QVERIFY(QTest::qWaitForWindowActive(&f.card));
        // The window gave the first control the focus.
        title->clearFocus();
        f.clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(title->arrowOpacity(), 0.0);
        // Moves the real pointer instead of setting the tracker, so the path from mouse event to
        // hover is tested too. The events arrive through the event loop, hence the polling.
        QTest::mouseMove(title, title->rect().center());
        QTRY_VERIFY(title->hover()->isHovered());
        f.clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(title->arrowOpacity(), 1.0);
        // A point two pixels in from the bottom right corner is still on the card but off the
        // title, so only the title's hover ends.
        QTest::mouseMove(&f.card, QPoint(f.card.width() - 2, f.card.height() - 2));
        QTRY_VERIFY(!title->hover()->isHovered());
        f.clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(title->arrowOpacity(), 0.0);
        // Keyboard focus shows it as well.
        title->setFocus(Qt::TabFocusReason);
        f.clock.advance(std::chrono::milliseconds(200));
        QTRY_COMPARE(title->arrowOpacity(), 1.0);
        QCOMPARE(accessible(title)->text(QAccessible::Description), QStringLiteral("Opens Meetings"));
        title->click();
        QCOMPARE(opened.count(), 1);
    }
};

QTEST_MAIN(tst_MeetingsSetupChecklistCard)
#include "tst_MeetingsSetupChecklistCard.moc"
