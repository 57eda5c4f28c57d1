/*
 * Tests the controls of a meeting's page (header buttons, title field, pills row, audio pill,
 * record pill) and the commands behind its menus. A test builds the real widgets over fakes: a
 * page fixture, or a player on a fake engine with a clock moved by hand. It then drives them with
 * synthetic events or direct calls, and reads the result from their accessors, grabbed pictures,
 * the accessibility interfaces or signal spies. Three static tables describe scenes for the
 * keeping and motion checkers; a data function adds their rows and the test fetches an index into
 * the same table. Windows are shown, and waited for, before focus or laid-out sizes are read from
 * them.
 */
#include "PageFixture.h"
#include "keeping/KeepCheck.h"
#include "motion/MotionCheck.h"
#include "design/AccessibilityEvents.h"

#include "meetings/coordinator/MeetingProcessorPort.h"
#include "meetings/detection/MeetingCatalog.h"
#include "meetings/store/MeetingStore.h"
#include "meetings/transcript/MeetingAudioPlayer.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/overlays/QHMenuPanel.h"
#include "ui/design/controls/QHChip.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/meetings/page/AudioPill.h"
#include "ui/meetings/page/MeetingPageCommands.h"
#include "ui/meetings/page/MeetingPageHeader.h"
#include "ui/meetings/page/MeetingTitleField.h"
#include "ui/meetings/kit/LiveIndicators.h"
#include "ui/meetings/page/RecordPill.h"
#include "ui/meetings/people/ApplicationIcons.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleValueInterface>
#include <QApplication>
#include <QClipboard>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QAbstractButton>
#include <QImage>
#include <QSet>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QUndoCommand>
#include <QTest>
#include <QVBoxLayout>
#include <QScrollBar>
#include <QTextBlock>

#include <cmath>
#include <QTextLayout>

using namespace qh;
using namespace qh::test;

namespace {

// A player over the fake engine with a loaded file of `seconds`.
struct Player {
    // Members are constructed in this order and destroyed in reverse, so the engine and the clock
    // exist before the player that is given both, and are still there when it goes. Keep the
    // player last.
    PageFakeEngine engine;
    ManualClock clock;
    MeetingAudioPlayer player{engine, clock};
    // The explicit constructor sets the length as a frame count, seconds times the engine's rate,
    // and then loads. At the 16000 frames a second that the playback test counts with, Player(100)
    // has 1,600,000 frames.
    explicit Player(double seconds)
    {
        // The count has to be set before load(), so that the recording already has its length when
        // the player loads it. No file needs to exist at the path given.
        engine.frames = qint64(seconds * engine.sampleRate);
        player.load(QStringLiteral("/nowhere/audio.m4a"));
    }
};

// The pills under the title over the record published again as it was (a load, the notes
// written): the folder chip keeps its press, its picker and the focus.
const QList<keep_check::Row> &pillsKeeping()
{
    // The list is built once, but a row holds a function and not a finished scene, so the widgets
    // are made when the checker asks for them and no two runs share any.
    static const QList<keep_check::Row> table{
        {"meeting pills", "the record is published again", [] {
             // The scene keeps this fixture through its keep pointer, since the document has to
             // outlive the function that builds the scene.
             auto p = std::make_shared<PageFixture>();
             // The factory below writes the chip it makes through this shared pointer. Captured by
             // value, it stays usable after this function has returned, where a reference to a
             // local would not.
             auto made = std::make_shared<QPointer<QPushButton>>();
             auto *pills = new MeetingPillsRow(*p->document, [made](const QUuid &, QWidget *parent) -> QWidget * {
                 *made = new QPushButton(QStringLiteral("Add to Folder"), parent);
                 (new QMenu(*made))->addAction(QStringLiteral("Design"));
                 return *made;
             });
             // This relies on the row calling its factory while it is being constructed. The copy
             // names the first chip for good: if publishing made a second one, *made would move on
             // to it, while this pointer stays with the first and turns null once that is deleted.
             QPointer<QPushButton> chip = *made;
             keep_check::Scene scene;
             scene.keep = p;
             scene.root = keep_check::window(pills, {600, 100});
             scene.pressed = chip;
             scene.focused = chip;
             // The menu opens at the chip's bottom-left corner in screen coordinates. popup()
             // returns at once, where exec() would block the checker, so the wait for exposure
             // tells whether the menu really came up. A chip that is gone or has no menu reports
             // false.
             scene.openMenu = [chip] {
                 auto *menu = chip ? chip->findChild<QMenu *>() : nullptr;
                 if (!menu)
                     return false;
                 menu->popup(chip->mapToGlobal(QPoint(0, chip->height())));
                 return QTest::qWaitForWindowExposed(menu);
             };
             // The menu is looked up again at each call through the guarded pointer, so a chip or
             // a menu deleted by the publishing reads as closed instead of being touched.
             scene.menuIsOpen = [chip] { return chip && chip->findChild<QMenu *>() && chip->findChild<QMenu *>()->isVisible(); };
             PageFixture *f = p.get();
             // waitFor() runs the event loop until the load has finished, so whatever the load
             // publishes on its way has been delivered when this returns. The bare pointer holds
             // because the scene keeps the fixture.
             scene.publish = [f] { QCoro::waitFor(f->document->load()); };
             return scene;
         }},
    };
    return table;
}

// The record pill over a coordinator that publishes its state again: its buttons, the press on
// Stop, the chevron's menu and the focus stay the user's.
struct RecordScene {
    // The coordinator is given bare pointers to the store and the processor, so it is declared
    // after both and is destroyed first. Moving it up would leave it pointing at members already
    // gone.
    LibraryFixture f;
    DeferredMeetingProcessor processor;
    std::unique_ptr<MeetingCoordinator> coordinator;
    RecordScene()
    {
        MeetingCoordinator::Dependencies deps;
        deps.store = f.store.get();
        deps.processor = &processor;
        coordinator = std::make_unique<MeetingCoordinator>(std::move(deps), f.clock);
    }
};

const QList<keep_check::Row> &recordPillKeeping()
{
    static const QList<keep_check::Row> table{
        {"record pill", "the coordinator publishes its state", [] {
             // Shared so that the scene can keep the store, the processor and the coordinator
             // alive for as long as the pill listens to them.
             auto r = std::make_shared<RecordScene>();
             auto *pill = new RecordPill(*r->coordinator);
             keep_check::Scene scene;
             scene.keep = r;
             scene.root = keep_check::window(pill, {400, 120});
             // The pill's menu is shown by the overlay host of its window, which menuIsOpen finds
             // again below through popoversOf(). The host gets the window as its parent, so no
             // pointer to it is held here.
             if (scene.root)
                 new QHOverlayHost(scene.root.get());
             QPointer<RecordPill> shown = pill;
             scene.pressed = pill->mainButton();
             scene.focused = pill->mainButton();
             // The result is asked of the pill after the toggle, because toggleMenu() would close
             // a menu that was already open.
             scene.openMenu = [shown] {
                 if (shown)
                     shown->toggleMenu();
                 return shown && shown->showsMenu();
             };
             // Both sides have to agree: the pill says that it shows its menu, and the host has a
             // current popover. A flag left set after the popover went does not pass as an open
             // menu.
             scene.menuIsOpen = [shown] {
                 QHPopoverCenter *popovers = shown ? QHOverlayHost::popoversOf(shown) : nullptr;
                 return shown && shown->showsMenu() && popovers && popovers->current();
             };
             MeetingCoordinator *coordinator = r->coordinator.get();
             // The signal is emitted from outside with the state untouched, so whatever changes in
             // the pill comes from its answer to the signal and not from a new state.
             scene.publish = [coordinator] { Q_EMIT coordinator->stateChanged(); };
             return scene;
         }},
    };
    return table;
}

// A view at rest in a window, `hovered`'s tracker hovered or not, the change the other way.
motion_check::Scene hovering(QWidget *view, QWidget *hovered, QSize size, bool entering, std::shared_ptr<void> keep = {})
{
    motion_check::Scene scene;
    // Whatever the view refers to, such as the player under an audio pill, travels with the scene.
    // A view that needs nothing leaves this empty.
    scene.keep = std::move(keep);
    scene.root = motion_check::window(view, size);
    scene.moves = view;
    QPointer<QWidget> target = hovered;
    // For a leaving pointer the tracker is set hovered first, so that the change has something to
    // undo. With entering false it goes true here and false in the change; with entering true it
    // starts unhovered and is left alone.
    if (!entering)
        motion_check::hoverTracker(hovered)->setHovered(true);
    // The guarded pointer lets the change be called after the view is gone, when it does nothing.
    scene.change = [target, entering] {
        if (target)
            motion_check::hoverTracker(target)->setHovered(entering);
    };
    return scene;
}

// The record pill of a recording in a window, on a clock of its own; the change is the scene's.
motion_check::Scene recordPill(const std::function<void(RecordPill &)> &prepare, const std::function<void(RecordPill &)> &change)
{
    // The clock is shared because the pill is given it by reference: scene.keep holds it until the
    // scene itself goes.
    auto clock = std::make_shared<ManualClock>();
    auto *pill = new RecordPill(RecordPill::State::Recording, 65, nullptr, *clock);
    // The preparation runs before the pill is put in its window, so it belongs to the state at
    // rest. The change alone is what the checker sees moving.
    prepare(*pill);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(pill, {360, 100});
    // The window is watched here, where hovering() watches the view: folding changes the pill's
    // own size, and the window around it keeps one size from start to end.
    scene.moves = scene.root.get();
    QPointer<RecordPill> shown = pill;
    scene.change = [shown, change] {
        if (shown)
            change(*shown);
    };
    return scene;
}

const QList<motion_check::Row> &pageControlsMotion()
{
    using motion_check::Row;
    // The button is both the view and what is hovered, so its own tracker drives the fill.
    const auto nav = [](bool entering) {
        auto *button = new PageNavButton(QHIconName::ellipsis, std::nullopt, std::nullopt, false, QStringLiteral("More actions"));
        return hovering(button, button, {100, 80}, entering);
    };
    // The last argument hands the player to the scene. The pill takes the player and its clock by
    // reference, and both live in that one object.
    const auto speed = [](bool entering) {
        auto player = std::make_shared<Player>(100);
        auto *pill = new AudioPill(player->player, nullptr, player->clock);
        return hovering(pill, pill->speedButton(), {520, 100}, entering, player);
    };
    // The preparation sets the opposite of what the change sets, so both directions are real
    // changes: entering goes from false to true, leaving from true to false.
    const auto hover = [](bool entering) {
        return recordPill([entering](RecordPill &pill) { pill.hoverTracker()->setHovered(!entering); },
                          [entering](RecordPill &pill) { pill.hoverTracker()->setHovered(entering); });
    };
    // A row names the control, what happens to it, the motion expected, what moves, what becomes
    // of it under reduced motion, and how to build the scene. The helper lambdas are captured by
    // value, because the static table outlives the call that first fills it.
    static const QList<Row> table{
        {"page header button", "the pointer enters", QHMotion::spring150(), "the hover fill", QHReducedMotion::Keep, [nav] { return nav(true); }},
        {"page header button", "the pointer leaves", QHMotion::spring150(), "the hover fill", QHReducedMotion::Keep, [nav] { return nav(false); }},
        {"audio pill speed button", "the pointer enters", QHMotion::spring150(), "the hover fill", QHReducedMotion::Keep,
         [speed] { return speed(true); }},
        {"audio pill speed button", "the pointer leaves", QHMotion::spring150(), "the hover fill", QHReducedMotion::Keep,
         [speed] { return speed(false); }},
        {"record pill", "the pointer enters", QHMotion::recordPill(), "the fill and the border", QHReducedMotion::Fade,
         [hover] { return hover(true); }},
        {"record pill", "the pointer leaves", QHMotion::recordPill(), "the fill and the border", QHReducedMotion::Fade,
         [hover] { return hover(false); }},
        {"record pill", "the prompts fold it", QHMotion::recordPill(), "its width", QHReducedMotion::Fade,
         [] { return recordPill([](RecordPill &) {}, [](RecordPill &pill) { pill.setCollapsed(true); }); }},
        {"record pill", "the prompts go", QHMotion::recordPill(), "its width", QHReducedMotion::Fade,
         [] { return recordPill([](RecordPill &pill) { pill.setCollapsed(true); }, [](RecordPill &pill) { pill.setCollapsed(false); }); }},
    };
    return table;
}

} // namespace

// The class has no data members: a test builds its own fixture and widgets, so one can be run
// alone or moved. A slot ending in _data supplies the rows of the slot with the same name without
// that ending.
class tst_MeetingPageViews : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs this once before the first test, also when a single test is picked. Controls
    // that are given no locale then format in US English whatever the machine is set to, as the
    // expected texts need.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // The rounded square is the button, filled or bare: a click in the frame's corner outside
    // its curve is no press.
    void pageNavButtonTakesClicksInItsRoundedSquare_data()
    {
        // The points are in a frame of 32 by 32, so (16, 16) is its middle and (31, 31) its last
        // pixel. Filled and bare buttons have to agree on where a press counts.
        QTest::addColumn<QPoint>("at");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<bool>("clicks");
        QTest::newRow("middle, bare") << QPoint(16, 16) << false << true;
        QTest::newRow("top edge, bare") << QPoint(16, 0) << false << true;
        // This row tells a rounded square from a circle: (4, 4) lies about 17 from (16, 16), so a
        // circle of radius 16 would leave it out.
        QTest::newRow("inside the corner's curve") << QPoint(4, 4) << true << true;
        QTest::newRow("top-left corner, bare") << QPoint(1, 1) << false << false; // (0, 0) is the middle to QTest
        QTest::newRow("bottom-right corner, filled") << QPoint(31, 31) << true << false;
    }
    void pageNavButtonTakesClicksInItsRoundedSquare()
    {
        QFETCH(QPoint, at);
        QFETCH(bool, filled);
        QFETCH(bool, clicks);
        PageNavButton button(QHIconName::chevronLeft, 16.0, std::nullopt, filled, QStringLiteral("Previous note"));
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        int clicked = 0;
        connect(&button, &QAbstractButton::clicked, this, [&] { ++clicked; });
        // The event is delivered to the button itself wherever the point lies, so turning down a
        // corner is the button's own decision and not that of the window around it.
        QTest::mouseClick(&button, Qt::LeftButton, {}, at);
        QCOMPARE(clicked, clicks ? 1 : 0);
    }

    // The hover fill lights where a click lands: moving into the frame's corner, outside the
    // curve, lights nothing, and moving on from the middle to the corner puts the fill out.
    void pageNavButtonHoversOnlyInItsRoundedSquare_data()
    {
        QTest::addColumn<QList<QPoint>>("path"); // in the button
        QTest::addColumn<bool>("hovered");
        QTest::newRow("into the middle") << QList<QPoint>{{16, 16}} << true;
        QTest::newRow("onto the top edge") << QList<QPoint>{{16, 1}} << true;
        QTest::newRow("into the top-left corner") << QList<QPoint>{{1, 1}} << false;
        // The hover is compared once, after the whole path. This row ends unhovered though its
        // first point lights the fill, and the next one ends hovered though it starts in a corner.
        QTest::newRow("middle, then the bottom-right corner") << QList<QPoint>{{16, 16}, {31, 31}} << false;
        QTest::newRow("corner, then inside the curve") << QList<QPoint>{{1, 1}, {4, 4}} << true;
    }
    void pageNavButtonHoversOnlyInItsRoundedSquare()
    {
        QFETCH(QList<QPoint>, path);
        QFETCH(bool, hovered);
        PageNavButton button(QHIconName::chevronLeft, 16.0, std::nullopt, false, QStringLiteral("Previous note"));
        // The pointer comes in at the path's first point and moves on inside, as the window
        // system reports it.
        QEnterEvent enter(path.first(), path.first(), button.mapToGlobal(path.first()));
        // sendEvent() delivers at once and without a real pointer, so the button need not be shown
        // and the machine's own cursor plays no part.
        QCoreApplication::sendEvent(&button, &enter);
        // The enter event has used up the first point, so the moves start at the second, and a
        // path of one point sends none. A path must not be empty, because first() is taken above.
        for (qsizetype i = 1; i < path.size(); ++i) {
            // The last argument is where the pointer was before. For the middle-then-corner row
            // this is a single move from (16, 16) to (31, 31).
            QHoverEvent move(QEvent::HoverMove, path[i], button.mapToGlobal(path[i]), path[i - 1]);
            QCoreApplication::sendEvent(&button, &move);
        }
        QCOMPARE(button.isHovered(), hovered);
    }

    // Tab walks the header's round buttons (Back, More actions, and the note arrows where they
    // show), the one it stands on wearing the kit's ring; a click's focus draws none.
    void headerButtonsWearTheRingOnlyFromTheKeyboard()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        QWidget window;
        window.resize(900, 120);
        // The window owns the host and the header as its children, so neither is deleted here.
        new QHOverlayHost(&window);
        auto *header = new MeetingPageHeader(model, commands.headerActions(), &window);
        header->setGeometry(0, 0, 900, 80);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        int reached = 0;
        for (PageNavButton *button : {header->backButton(), header->moreButton(), header->previousButton(), header->nextButton()}) {
            // An arrow that does not show, or cannot be used now, is no stop for Tab and is passed
            // over. The count at the end keeps the test from passing when too many are skipped.
            if (!button->isVisibleTo(&window) || !button->isEnabled())
                continue;
            const QString name = button->accessibleName();
            // The focus is first moved off the button, so that the picture at rest has no trace of
            // it. The two pictures further down are compared with this one.
            header->setFocus(Qt::OtherFocusReason);
            const QImage rest = button->grab().toImage();
            // The reason given is what tells a click from the keyboard. With the mouse as the
            // reason the button has the focus, reports no ring, and its picture equals the one at
            // rest pixel for pixel.
            button->setFocus(Qt::MouseFocusReason);
            QVERIFY2(button->hasFocus() && !QHFocusRing::shows(button), qPrintable(name));
            QVERIFY2(button->grab().toImage() == rest, qPrintable(name));

            button->clearFocus();
            // Real Tab keys walk the window's chain here, so the button's place in it is tested
            // too. With no focus after clearFocus(), the first key goes to the window. Thirty keys
            // bound the walk: a button that Tab cannot reach fails the check below instead of
            // looping for ever.
            for (int i = 0; i < 30 && QApplication::focusWidget() != button; ++i)
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window, Qt::Key_Tab);
            QVERIFY2(QApplication::focusWidget() == button, qPrintable(name));
            QVERIFY2(QHFocusRing::shows(button), qPrintable(name));
            QVERIFY2(button->grab().toImage() != rest, qPrintable(name));
            ++reached;
        }
        // At least two buttons must have gone through every check above.
        QVERIFY(reached >= 2);
    }

    // On the meeting's own page the folder chip is always active: a meeting in no folder shows
    // its "Add to Folder" prompt, a filed one the folder's name and how many more.
    void thePagesFolderChipIsActive()
    {
        PageFixture p;
        // The chip belongs to the widget its factory gets as parent, and this pointer only watches
        // it. It is declared before the row, so the reference the factory captures outlives the
        // row.
        QPointer<QHChip> made;
        MeetingPillsRow pills(*p.document, [&made](const QUuid &, QWidget *parent) -> QWidget * {
            made = new QHChip(QHChip::Role::folder, QString(), parent);
            made->setFolder({false, QHIconName::folder, QHColor::neutral600, QStringLiteral("Add to Folder"), {}});
            return made;
        });
        // The row has to have asked its factory for a chip by the end of its constructor.
        QVERIFY(made);
        QVERIFY(made->isDrawn());
        QCOMPARE(made->shownName(), QStringLiteral("Add to Folder"));
        // The same chip is changed from the prompt to a filed state, so the name and the count are
        // read after an update and not just after creation.
        made->setFolder({true, QHIconName::folder, QHColor::neutral600, QStringLiteral("Design"), QStringLiteral("+2")});
        QCOMPARE(made->shownName(), QStringLiteral("Design"));
        QCOMPARE(made->shownMore(), QStringLiteral("+2"));
    }

    // The field is one to three lines high and scrolls past three: each line it shows is whole,
    // and a fourth line is reached by scrolling, not cut off.
    void titleShowsUpToThreeWholeLines_data()
    {
        // The height stops growing at three lines, so three and four stand on either side of the
        // limit. The typed row reaches the same layout through key events instead of setTitle().
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("typed");
        QTest::newRow("one") << 1 << false;
        QTest::newRow("two") << 2 << false;
        QTest::newRow("three") << 3 << false;
        QTest::newRow("three typed") << 3 << true;
        QTest::newRow("four scroll") << 4 << false;
    }
    void titleShowsUpToThreeWholeLines()
    {
        QFETCH(int, lines);
        QFETCH(bool, typed);
        MeetingTitleField field;
        field.resize(400, field.height());
        field.show();
        QVERIFY(QTest::qWaitForWindowExposed(&field));
        // Words that take most of one line each at this width, a scroll bar beside them or not.
        QStringList words;
        const QFontMetricsF metrics(field.font());
        // A word grows until one more letter would reach 80% of the viewport: for a viewport 400
        // wide the limit is 320. Two such words need well over one line, so the text wraps at each
        // space and gives as many lines as words, while the spare fifth leaves room for a scroll
        // bar.
        for (int line = 0; line < lines; ++line) {
            QString word(1, QChar(u'A' + line));
            while (metrics.horizontalAdvance(word + word.back()) < field.viewport()->width() * 0.8)
                word += word.back();
            words << word;
        }
        if (typed) {
            // Into a field emptied after holding a title, as the user does.
            field.setTitle(QStringLiteral("Weekly"));
            // Selecting all and deleting takes the text out as a user would, so whatever line
            // format the field gives its text has to survive the field being empty.
            field.selectAll();
            QTest::keyClick(&field, Qt::Key_Backspace);
            QTest::keyClicks(&field, words.join(u' '));
        } else {
            field.setTitle(words.join(u' '));
        }
        // The pending events are run so that layout and height have settled before they are read.
        QCoreApplication::processEvents();
        // The lines are counted as laid out, after wrapping, and over all blocks, so a stray
        // paragraph would show up in the count as well.
        int shown = 0;
        for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next())
            shown += block.layout()->lineCount();
        QCOMPARE(shown, lines);
        // A line takes 44 and the frame 8: one line gives 52, two give 96, three give 140, and
        // four stay at 140.
        QCOMPARE(field.height(), std::min(lines, 3) * 44 + 8);
        // Lines stand 44 apart, whatever the font's own spacing, and the last one the field has
        // room for ends inside it: up to three need no scrolling.
        const QTextLayout *layout = field.document()->begin().layout();
        // The title is one paragraph, so the first block's layout holds all of its lines. With a
        // single line there is no pair to compare and the loop does not run.
        for (int line = 1; line < lines; ++line)
            QCOMPARE(layout->lineAt(line).y() - layout->lineAt(line - 1).y(), 44.0);
        // A scroll bar whose maximum is 0 has nowhere to go, so this says that the field scrolls
        // with four lines and not with fewer.
        QCOMPARE(field.verticalScrollBar()->maximum() > 0, lines > 3);
        // The end of the text is on the last line, and the cursor's rectangle is in viewport
        // coordinates. Its top plus one line of 44 has to stay inside: with a viewport 140 high
        // the third line may start at 96 at the latest.
        QTextCursor last(field.document());
        last.movePosition(QTextCursor::End);
        if (lines <= 3)
            QVERIFY2(field.cursorRect(last).top() + 44 <= field.viewport()->height(),
                     qPrintable(QString::number(field.cursorRect(last).top())));
    }

    // "Untitled meeting" stands where typed text stands: typing into the empty field does not
    // make the words jump.
    void titlePlaceholderStandsWhereTheTextDoes()
    {
        // Finds the smallest x and the smallest y that carry ink, each on its own, so the answer
        // is the corner of the ink's bounds and need not itself be an inked pixel.
        const auto inkTopLeft = [](MeetingTitleField &field) {
            QImage image(field.size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            field.render(&image);
            // Both start past the image, so a field that draws nothing yields its own width and
            // height.
            int top = image.height();
            int left = image.width();
            // An alpha of 96 or less is passed over, so the faint fringe of smoothed letters does
            // not shift the corner found.
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (qAlpha(image.pixel(x, y)) > 96) {
                        top = std::min(top, y);
                        left = std::min(left, x);
                    }
            return QPoint(left, top);
        };
        MeetingTitleField empty;
        empty.resize(400, empty.height());
        MeetingTitleField typed;
        typed.resize(400, typed.height());
        // The second field holds the very words of the placeholder, so both draw the same letters
        // and just their place can differ.
        typed.setTitle(empty.placeholderText());
        const QPoint placeholder = inkTopLeft(empty);
        const QPoint text = inkTopLeft(typed);
        // This has to come before the comparison: two fields that drew nothing would give the same
        // corner and look aligned.
        QVERIFY(text.y() < typed.height());
        // The sum of both offsets may be 1: one pixel off sideways or one pixel off in height
        // passes, one in each direction does not.
        QVERIFY2((placeholder - text).manhattanLength() <= 1,
                 qPrintable(QStringLiteral("placeholder at %1,%2, text at %3,%4")
                                .arg(placeholder.x()).arg(placeholder.y()).arg(text.x()).arg(text.y())));
    }

    void titleNewlinesBecomeSpaces_data()
    {
        // Each line-breaking character becomes one space, so the length is kept: the CR LF row has
        // 12 characters before and after, with two spaces in the middle. Runs of spaces are
        // neither joined nor trimmed.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("two lines") << "Plan\nReview" << "Plan Review";
        QTest::newRow("CR LF is two split points") << "Plan\r\nReview" << "Plan  Review";
        QTest::newRow("line separator") << QStringLiteral("A\u2028B") << "A B";
        QTest::newRow("spaces kept, nothing trimmed") << "  A  " << "  A  ";
    }
    void titleNewlinesBecomeSpaces()
    {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QCOMPARE(MeetingTitleField::singleLine(typed), stored);
    }

    void pastedLinesReachThePageAsOne()
    {
        MeetingTitleField field;
        QSignalSpy edited(&field, &MeetingTitleField::titleEdited);
        // The clipboard takes ownership of the mime data, so it must not be deleted here.
        auto *mime = new QMimeData;
        mime->setText(QStringLiteral("Weekly\nsync"));
        QApplication::clipboard()->setMimeData(mime);
        field.paste();
        QCOMPARE(field.title(), QStringLiteral("Weekly sync"));
        // The last signal is the one compared, so a paste may report more than one step as long as
        // the final one carries the joined title.
        QCOMPARE(edited.last().at(0).toString(), QStringLiteral("Weekly sync"));
    }

    void escapeCancelsWithoutTheCommitOfItsFocusLoss()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *field = new MeetingTitleField(&window);
        // A second field gives the focus somewhere to go, which the last step needs to make the
        // title field lose it.
        auto *other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QSignalSpy commits(field, &MeetingTitleField::commitRequested);
        QSignalSpy cancels(field, &MeetingTitleField::cancelRequested);
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        // Escape asks for the cancel and also gives up the focus. Losing the focus commits on
        // other occasions, so without the field holding that back, the title being cancelled would
        // be stored.
        QTest::keyClick(field, Qt::Key_Escape);
        QCOMPARE(cancels.count(), 1);
        // The commits are counted after the focus has really gone: read earlier, a count of 0
        // would prove nothing about the focus loss.
        QTRY_VERIFY(!field->hasFocus());
        QCOMPARE(commits.count(), 0);
        // Focus again re-arms commits: Return, then the focus loss, both commit.
        field->setFocus();
        QTRY_VERIFY(field->hasFocus());
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(commits.count(), 1);
        // Return has committed once already, and the focus loss commits again. Return therefore
        // does not hold back the commit of the focus loss as Escape does.
        other->setFocus();
        QTRY_COMPARE(commits.count(), 2);
    }

    void controlsMotion_data() { motion_check::addRows(pageControlsMotion()); }
    void controlsMotion()
    {
        QFETCH(int, row);
        // The checker returns a description of what went wrong, and an empty text means that the
        // row passed.
        const QString fault = motion_check::check(pageControlsMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void recordPillKeeps_data() { keep_check::addRows(recordPillKeeping()); }
    void recordPillKeeps()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(recordPillKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void keeping_data() { keep_check::addRows(pillsKeeping()); }
    void keeping()
    {
        QFETCH(int, row);
        const QString fault = keep_check::check(pillsKeeping().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void pillsRowDateText_data()
    {
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("showsDuration");
        // A recording under a minute has no duration in the line. 59 and 60 seconds stand on
        // either side of that limit.
        QTest::newRow("59 s") << 59.0 << false;
        QTest::newRow("60 s") << 60.0 << true;
    }
    void pillsRowDateText()
    {
        QFETCH(double, duration);
        QFETCH(bool, showsDuration);
        // The zone, the locale and a moment one hour after the start are all passed in, so neither
        // the machine's settings nor the time of the run changes the text.
        const QTimeZone zone("Europe/Berlin");
        const QLocale locale(QLocale::English, QLocale::UnitedStates);
        const QDateTime start(QDate(2026, 3, 4), QTime(10, 30), zone);
        const QString text = MeetingPillsRow::dateText(start, duration, start.addSecs(3600), locale, zone);
        // Parts are counted by the bullets between them: two parts have one bullet, and the
        // duration as a third part adds another. The wording of the parts is left open.
        QCOMPARE(text.count(QStringLiteral(" • ")), showsDuration ? 2 : 1);
    }

    // The app pill names the service the call app resolves to, else the app by its own name: a
    // call held in a browser names the browser; only an app with no name of its own shows none.
    void pillsRowAppName_data()
    {
        QTest::addColumn<QString>("bundle");
        QTest::addColumn<QString>("name");
        // An optional tells a record with no provider from one whose provider is a word that names
        // no service, such as "browser" or "unknown". Both fall back to the app's own name.
        QTest::addColumn<std::optional<QString>>("provider");
        QTest::addColumn<QString>("shown");
        QTest::newRow("the browser") << "org.mozilla.firefox" << "Firefox Web Browser" << std::optional<QString>() << "Firefox Web Browser";
        QTest::newRow("provider browser") << "com.google.Chrome" << "Google Chrome" << std::optional<QString>(QStringLiteral("browser"))
                                          << "Google Chrome";
        // Neither the bundle nor the provider leads to a service, and the app's name is empty. An
        // identifier is not shown in place of a name, so the result is empty.
        QTest::newRow("provider unknown, no name") << "org.example.Call" << "" << std::optional<QString>(QStringLiteral("unknown")) << "";
        QTest::newRow("a call app") << "us.zoom.Zoom" << "zoom.us" << std::optional<QString>() << "Zoom";
        // The provider alone decides here: with no bundle to go by, the service's name still wins
        // over the longer name the app gives itself.
        QTest::newRow("the service's name over the app's") << "" << "Zoom Workplace" << std::optional<QString>(QStringLiteral("zoom"))
                                                            << "Zoom";
        QTest::newRow("an app the catalogue doesn't know") << "org.example.Call" << "Example Call" << std::optional<QString>()
                                                           << "Example Call";
    }
    void pillsRowAppName()
    {
        QFETCH(QString, bundle);
        QFETCH(QString, name);
        QFETCH(std::optional<QString>, provider);
        QFETCH(QString, shown);
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.app = MeetingApp{bundle, name, provider};
        PageFixture p(record);
        // The same expected text is compared with the list entry below, where an absent name
        // counts as an empty one. A change in how names are resolved has to reach both places.
        QCOMPARE(MeetingPillsRow::appName(*p.document), shown);
        // The meetings list's row and side panel name the same app for this meeting.
        QCOMPARE(MeetingStore::IndexEntry::fromRecord(record).appDisplayName(MeetingCatalog::appLookup()).value_or(QString()), shown);
        // The pill is there exactly when it has a name.
        MeetingPillsRow pills(*p.document, {});
        // The icon stands for the pill: it is found when there is a name and is missing when the
        // name is empty, so no pill is left with an icon and no words. The row is given an empty
        // factory, as the folder chip plays no part here.
        QCOMPARE(pills.findChild<MeetingProviderIcon *>() != nullptr, !shown.isEmpty());
    }

    // A service with no image shows the video glyph, in the pill's own text colour as the
    // calendar glyph beside it, not in the page's darker foreground.
    void appPillsVideoGlyphTakesThePillsColour()
    {
        MeetingRecord record = readyRecord(QStringLiteral("Weekly"));
        record.app = MeetingApp{QString(), QStringLiteral("Whereby"), QStringLiteral("whereby")};
        PageFixture p(record);
        MeetingPillsRow pills(*p.document, {});
        auto *icon = pills.findChild<MeetingProviderIcon *>();
        QVERIFY(icon);
        // Makes sure that the service has no image of its own. With one, the colours compared
        // below would be those of a logo and not of the glyph.
        QCOMPARE(icon->choice().kind, ProviderIconChoice::Kind::fallback);
        // Drawn four times over, so that the glyph's strokes cover whole pixels.
        QImage image(icon->size() * 4, QImage::Format_ARGB32_Premultiplied);
        // With the ratio set, the painter works in the icon's own units on four times the pixels,
        // so the glyph is drawn larger and not in a corner of the image.
        image.setDevicePixelRatio(4);
        image.fill(Qt::transparent);
        icon->render(&image, {}, {}, QWidget::DrawChildren); // the glyph alone, on nothing
        // Fully opaque pixels are the ones collected. Those on a smoothed edge are partly
        // transparent and would bring in shades that belong to no colour of the design.
        QSet<QRgb> solid;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    solid.insert(image.pixel(x, y));
        // Comparing whole sets asks for two things at once: at least one solid pixel was found,
        // and none of them has another colour.
        QCOMPARE(solid, (QSet<QRgb>{QHColor::neutral600.resolve(QHAppearance::light).rgba()}));
    }

    void scrubberTimes_data()
    {
        QTest::addColumn<double>("x");
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("expected");
        // The time is x over width times the length of 100: 60 of 120 gives 50. A pointer dragged
        // past either end is held to 0 or 100, and a track with no width gives 0 instead of a
        // division by zero.
        QTest::newRow("middle") << 60.0 << 120.0 << 50.0;
        QTest::newRow("before the start") << -10.0 << 120.0 << 0.0;
        QTest::newRow("past the end") << 200.0 << 120.0 << 100.0;
        QTest::newRow("no width") << 10.0 << 0.0 << 0.0;
    }
    void scrubberTimes()
    {
        QFETCH(double, x);
        QFETCH(double, width);
        QFETCH(double, expected);
        QCOMPARE(AudioScrubber::timeAt(x, width, 100), expected);
    }

    void playedPartIsNeverShorterThanADot()
    {
        // At the start the played part keeps a width of 4, so that it can be seen. At 50 of 100 it
        // covers 60 of 120, and a position beyond the end is held to the full 120.
        QCOMPARE(AudioScrubber::playedWidth(0, 100, 120), 4.0);
        QCOMPARE(AudioScrubber::playedWidth(50, 100, 120), 60.0);
        QCOMPARE(AudioScrubber::playedWidth(500, 100, 120), 120.0);
    }

    void timeAndSpeedTexts()
    {
        // 125 seconds are 2 minutes 5, and 2530 are 42 minutes 10. Hours appear once there is one:
        // 3723 gives 1:02:03, with the minutes still in two digits.
        QCOMPARE(AudioPill::timeText(125, 2530), QStringLiteral("02:05 / 42:10"));
        QCOMPARE(AudioPill::timeText(3723, 4200), QStringLiteral("1:02:03 / 1:10:00"));
        QCOMPARE(AudioPill::timeText(0, 0), QStringLiteral("00:00 / 00:00"));
        // A duration of zero or one that is not a number counts as 1, which leaves the track a
        // length that positions can be divided by.
        QCOMPARE(AudioPill::trackDuration(0), 1.0);
        QCOMPARE(AudioPill::trackDuration(std::nan("")), 1.0);
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        const QLocale german(QLocale::German, QLocale::Germany);
        // A whole speed has no decimals, and the decimal mark follows the locale handed in and not
        // the default one.
        QCOMPARE(AudioPill::speedText(1.0f, english), QStringLiteral("1×"));
        QCOMPARE(AudioPill::speedText(1.25f, german), QStringLiteral("1,25×"));
        QCOMPARE(AudioPill::speedText(1.5f, english), QStringLiteral("1.5×"));
    }

    void dragMovesTheShownTimeAndSeeksOnceOnRelease()
    {
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        AudioScrubber *track = pill.scrubber();
        // On a track 120 wide over 100 seconds, x 30 is 25 s, 60 is 50 s and 90 is 75 s. While the
        // button is down the pill shows the pointer's time and the player stays at 0.
        QTest::mousePress(track, Qt::LeftButton, {}, QPoint(30, 12));
        QTest::mouseMove(track, QPoint(60, 12));
        QCOMPARE(pill.scrubbing(), std::optional(50.0));
        QCOMPARE(pill.shownTimeText(), QStringLiteral("00:50 / 01:40"));
        QCOMPARE(p.player.currentTime(), 0.0);
        // The release is at another place than the last move, so 75 shows that the seek takes the
        // release's own position and not the 50 shown before it. Afterwards no scrubbing time is
        // left.
        QTest::mouseRelease(track, Qt::LeftButton, {}, QPoint(90, 12));
        QCOMPARE(pill.scrubbing(), std::nullopt);
        QCOMPARE(p.player.currentTime(), 75.0);
    }

    // The slider tells a reader where playback is; the time line, heard as it reads, also how
    // long the recording is, and it follows the position.
    void theTimeLineIsHeardAsItReads()
    {
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        // The names are asked for anew at each call, as a screen reader would, so the second call
        // shows whether the time line's name has followed the text.
        const auto heard = [&pill] {
            QStringList names;
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&pill);
            for (int i = 0; i < face->childCount(); ++i)
                names << face->child(i)->text(QAccessible::Name);
            return names;
        };
        QVERIFY2(heard().contains(QStringLiteral("00:00 / 01:40")), qPrintable(heard().join(u'|')));
        p.player.seek(30);
        // The pill redraws by the clock it was given, and that one stands still until it is moved.
        // Without this step the seek would not reach the shown time.
        p.clock.advance(std::chrono::milliseconds(250));
        QTRY_COMPARE(pill.shownTimeText(), QStringLiteral("00:30 / 01:40"));
        QVERIFY2(heard().contains(QStringLiteral("00:30 / 01:40")), qPrintable(heard().join(u'|')));
    }

    void playPauseAndResumeWhereItPaused()
    {
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        // The position is set before playing, so a start from 0 would show in the frame scheduled:
        // 20 s at 16000 frames a second is frame 320,000.
        p.player.seek(20);
        pill.playButton()->click();
        QVERIFY(p.player.isPlaying());
        QCOMPARE(p.engine.scheduledFrom, qint64(20 * 16000));
        QCOMPARE(pill.playButton()->iconName(), QHIconName::pause);
        // The fake reports frames played since the scheduled start, so 5 s here stand for a
        // position of 25 s. Pausing has to keep the sum, and resuming schedules from frame
        // 400,000.
        p.engine.played = 5 * 16000;
        pill.playButton()->click();
        QVERIFY(!p.player.isPlaying());
        QCOMPARE(pill.playButton()->iconName(), QHIconName::play);
        pill.playButton()->click();
        QCOMPARE(p.engine.scheduledFrom, qint64(25 * 16000));
    }

    void accessibleStepsSeekTenSecondsWithinTheRecording_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<bool>("increment");
        QTest::addColumn<double>("expected");
        // A step is ten seconds and is held inside the recording: 95 + 10 stops at 100, and 3 - 10
        // stops at 0.
        QTest::newRow("forward") << 30.0 << true << 40.0;
        QTest::newRow("forward near the end") << 95.0 << true << 100.0;
        QTest::newRow("back near the start") << 3.0 << false << 0.0;
    }
    void accessibleStepsSeekTenSecondsWithinTheRecording()
    {
        QFETCH(double, at);
        QFETCH(bool, increment);
        QFETCH(double, expected);
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        p.player.seek(at);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        // Moving the clock by one redraw lets the pill take up the seek made above before the step
        // is asked for.
        p.clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pill.scrubber());
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::Slider);
        QCOMPARE(face->text(QAccessible::Name), QStringLiteral("Position"));
        // The action is called by the name that assistive technology uses, and the player's
        // position is read right after it, so the step has to seek at once and not at the next
        // redraw.
        face->actionInterface()->doAction(increment ? QAccessibleActionInterface::increaseAction()
                                                    : QAccessibleActionInterface::decreaseAction());
        QCOMPARE(p.player.currentTime(), expected);
    }

    // The track takes the keyboard focus; a screen reader on the desktop adjusts a focused
    // slider with the arrow keys, so they make the same ten-second steps.
    void arrowKeysOnTheTrackStepTenSeconds_data()
    {
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("key");
        QTest::addColumn<double>("expected");
        // Right and Up go forward, Left and Down go back. Two of the rows also run into an end of
        // the recording, where the step is cut short.
        QTest::newRow("right") << 30.0 << int(Qt::Key_Right) << 40.0;
        QTest::newRow("up near the end") << 95.0 << int(Qt::Key_Up) << 100.0;
        QTest::newRow("left") << 30.0 << int(Qt::Key_Left) << 20.0;
        QTest::newRow("down near the start") << 3.0 << int(Qt::Key_Down) << 0.0;
    }
    void arrowKeysOnTheTrackStepTenSeconds()
    {
        QFETCH(double, at);
        QFETCH(int, key);
        QFETCH(double, expected);
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        p.player.seek(at);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        p.clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        // The key is sent to the track itself, so this test does not depend on which widget has
        // the focus. That Tab reaches the track is tested separately.
        QTest::keyClick(pill.scrubber(), Qt::Key(key));
        QCOMPARE(p.player.currentTime(), expected);
    }

    // The desktop's accessibility bus carries a slider's position only through its value
    // interface: without one a screen reader says "Position, slider" and never where playback is,
    // and cannot move it. Setting the value seeks at once, within the recording.
    void trackValueIsThePositionAndSettingItSeeks_data()
    {
        QTest::addColumn<double>("to");
        QTest::addColumn<double>("expected");
        // A value outside the range is brought to the nearest end and not refused: 500 seeks to
        // 100, and -5 seeks to 0.
        QTest::newRow("inside") << 70.0 << 70.0;
        QTest::newRow("past the end") << 500.0 << 100.0;
        QTest::newRow("before the start") << -5.0 << 0.0;
    }
    void trackValueIsThePositionAndSettingItSeeks()
    {
        QFETCH(double, to);
        QFETCH(double, expected);
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        p.player.seek(30);
        pill.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        p.clock.advance(AudioPill::kRedraw);
        QCoreApplication::processEvents();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pill.scrubber());
        QVERIFY(face);
        // The pointer is checked before use, since a missing value interface is the very failure
        // this test is for.
        QAccessibleValueInterface *value = face->valueInterface();
        QVERIFY2(value, "the track offers no value to assistive technology");
        QCOMPARE(value->currentValue().toDouble(), 30.0);
        QCOMPARE(value->minimumValue().toDouble(), 0.0);
        QCOMPARE(value->maximumValue().toDouble(), 100.0);
        QCOMPARE(value->minimumStepSize().toDouble(), AudioScrubber::kStep);
        // The number is in seconds, while the text that goes with it reads like the clock: 30.0
        // against 00:30.
        QCOMPARE(face->text(QAccessible::Value), QStringLiteral("00:30"));
        value->setCurrentValue(to);
        QCOMPARE(p.player.currentTime(), expected);
    }

    // Tab walks the pill: play, the track, the speed. Wherever it stops, the keyboard's place
    // shows as the kit's ring, which a click leaves off.
    void theKeyboardsStopInThePillWearsTheRing_data()
    {
        QTest::addColumn<QString>("control");
        QTest::newRow("play") << "play";
        QTest::newRow("track") << "track";
        QTest::newRow("speed") << "speed";
    }
    void theKeyboardsStopInThePillWearsTheRing()
    {
        QFETCH(QString, control);
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock);
        pill.show();
        pill.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&pill));
        // The three controls are of different classes, and the branches of a conditional need one
        // common type, hence the casts to QWidget.
        QWidget *stop = control == "play" ? static_cast<QWidget *>(pill.playButton())
                      : control == "track" ? static_cast<QWidget *>(pill.scrubber())
                                           : static_cast<QWidget *>(pill.speedButton());
        QVERIFY(stop->focusPolicy() & Qt::TabFocus);
        stop->setFocus(Qt::MouseFocusReason);
        QVERIFY(stop->hasFocus());
        const QImage clicked = stop->grab().toImage();
        // The focus has to be dropped in between: a widget that already has it takes no new focus
        // event, and the keyboard as the reason would never reach it.
        stop->clearFocus();
        stop->setFocus(Qt::TabFocusReason);
        QVERIFY(stop->hasFocus());
        QVERIFY2(stop->grab().toImage() != clicked, "the keyboard's stop looks as a click left it");
    }

    void speedMenuMarksTheRateAndChangesItInPlace()
    {
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock, QLocale(QLocale::English, QLocale::UnitedStates));
        p.player.play(10);
        QList<QHMenuItem> rows = pill.speedMenu();
        QCOMPARE(rows.size(), 4);
        // The lambda refers to the list and not to a copy, so it reads the new rows once the list
        // is assigned again below. std::get throws if a row is not a choice.
        const auto choice = [&rows](int i) { return std::get<QHMenuItem::Choice>(rows[i].row); };
        QStringList ids;
        for (int i = 0; i < 4; ++i)
            ids << choice(i).id;
        // The ids always carry a decimal, unlike the labels, where 1.0 reads as 1×. The order is
        // part of what is tested.
        QCOMPARE(ids, (QStringList{"1.0", "1.25", "1.5", "2.0"}));
        QVERIFY(choice(0).isSelected);
        // Choosing a speed has to reach both the player and the engine without stopping playback.
        // The button's label follows in the same call.
        choice(1).perform();
        QCOMPARE(p.player.rate(), 1.25f);
        QCOMPARE(p.engine.rate, 1.25f);
        QVERIFY(p.player.isPlaying());
        QCOMPARE(pill.speedButton()->text(), QStringLiteral("1.25×"));
        // The menu's rows describe the moment they were asked for, so they are fetched again to
        // see the mark move from the first speed to the second.
        rows = pill.speedMenu();
        QVERIFY(!choice(0).isSelected);
        QVERIFY(choice(1).isSelected);
    }

    // The speed button is its label in a frame at least 32 by 24, the text centred, with no
    // padding of its own: in English every speed's label fits 32, so the button, and the pill's
    // row, keep one width as the speed changes.
    void theSpeedButtonKeepsItsWidthAcrossTheSpeeds()
    {
        Player p(100);
        AudioPill pill(p.player, nullptr, p.clock, QLocale(QLocale::English, QLocale::UnitedStates));
        for (float speed : AudioPill::speeds()) {
            // The rate is set on the player and not through the menu, so label and size have to
            // follow the player itself, with no redraw by the clock in between.
            p.player.setRate(speed);
            QCOMPARE(pill.speedButton()->text(), AudioPill::speedText(speed, QLocale(QLocale::English, QLocale::UnitedStates)));
            QCOMPARE(pill.speedButton()->size(), QSize(32, 24));
        }
    }

    void recordPillDecisions()
    {
        using State = RecordPill::State;
        QCOMPARE(RecordPill::mainAction(State::Paused), RecordPill::MainAction::resume);
        QCOMPARE(RecordPill::mainAction(State::Recording), RecordPill::MainAction::stop);
        QCOMPARE(RecordPill::mainAccessibleName(State::Paused), QStringLiteral("Resume notes"));
        // While finishing, the button keeps the name it had while recording. What changes is that
        // it can no longer be pressed, as the two checks on the finishing pill show.
        QCOMPARE(RecordPill::mainAccessibleName(State::Finishing), QStringLiteral("Stop notes"));
        QCOMPARE(RecordPill::menuRows(State::Paused, {}, {}, {}).first().id(), QStringLiteral("resume"));
        QCOMPARE(RecordPill::menuRows(State::Recording, {}, {}, {}).first().id(), QStringLiteral("pause"));
        RecordPill finishing(State::Finishing, 0);
        QVERIFY(!finishing.mainButton()->isEnabled());
        QVERIFY(!finishing.chevronButton()->isEnabled());
        RecordPill collapsed(State::Recording, 65);
        collapsed.setCollapsed(true);
        // isHidden() is used because the pill itself is never shown: isVisible() would be false
        // for any of its children and prove nothing.
        QVERIFY(collapsed.chevronButton()->isHidden());
        QVERIFY(collapsed.sizeHint().width() >= 48);
    }

    // Folded, the pill is a 48-point circle that is all main button, its glyph (the 16-point
    // square or disc, the 13-point spinner) at the circle's centre.
    void collapsedRecordPillCentresItsGlyph_data()
    {
        QTest::addColumn<int>("state");
        QTest::newRow("recording") << int(RecordPill::State::Recording);
        QTest::newRow("paused") << int(RecordPill::State::Paused);
        QTest::newRow("finishing") << int(RecordPill::State::Finishing);
    }
    void collapsedRecordPillCentresItsGlyph()
    {
        QFETCH(int, state);
        ManualClock clock;
        QWidget window;
        // Set on the window before the pill is made inside it, so the pill is drawn without motion
        // and its size after folding can be read directly, with no wait for an animation.
        env::set(&window, qhStaticRendering, true);
        window.resize(300, 120);
        auto *pill = new RecordPill(RecordPill::State(state), 65, &window, clock);
        pill->setCollapsed(true);
        pill->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(pill->size(), QSize(48, 48));
        QCOMPARE(pill->mainButton()->geometry(), QRect(0, 0, 48, 48));
        QWidget *glyph = nullptr;
        // The main button's direct children include the parts of the unfolded label. The one still
        // visible inside the pill is taken as the glyph, and finding none fails below.
        for (QWidget *child : pill->mainButton()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            if (child->isVisibleTo(pill))
                glyph = child;
        QVERIFY(glyph);
        // The centre is worked out in fractions, because QRect's own centre is rounded down to
        // whole points. A 13-point spinner in a 48-point circle leaves 35 to share, so it can
        // start at 17 and be centred at 23.5, which is why half a point is allowed.
        const QPointF centre = QRectF(glyph->geometry()).center();
        QVERIFY2(std::abs(centre.x() - 24) <= 0.5 && std::abs(centre.y() - 24) <= 0.5,
                 qPrintable(QStringLiteral("glyph %1x%2 centred at %3,%4")
                                .arg(glyph->width()).arg(glyph->height()).arg(centre.x()).arg(centre.y())));
    }

    // The clock passing its first hour (59:59, then 1:00:00) widens the main button: the pill
    // grows with it, and the chevron moves along instead of covering the clock's last digits.
    void theRecordPillGrowsWithItsClock()
    {
        ManualClock clock;
        QWidget window;
        env::set(&window, qhStaticRendering, true);
        window.resize(600, 120);
        // 3599 seconds read 59:59, the widest text before the hour adds another digit and a colon.
        auto *pill = new RecordPill(RecordPill::State::Recording, 3599, &window, clock);
        pill->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *clockText = pill->mainButton()->findChild<MeetingClockText *>();
        QVERIFY(clockText);
        const int before = pill->width();
        // The seconds are set on the clock's text alone, so the pill is told nothing and has to
        // notice that its content now needs more room.
        clockText->setSeconds(3600);
        QTRY_VERIFY(pill->width() > before);
        QCOMPARE(pill->width(), pill->mainButton()->width() + pill->chevronButton()->width());
        // QRect's right() is the last column inside, one less than x plus width: a button from 0
        // that is 100 wide has its right at 99, and the chevron starts at 100. There is neither a
        // gap nor an overlap.
        QCOMPARE(pill->chevronButton()->x(), pill->mainButton()->geometry().right() + 1);
        // The right edge of the digits is mapped into the pill's coordinates, since the clock text
        // sits inside the main button and its own x is relative to its parent.
        QVERIFY(clockText->mapTo(pill, QPoint(clockText->width(), 0)).x() <= pill->chevronButton()->x());
    }

    // Folding and unfolding rebuild the pill's label: a reader on its main button hears its name
    // again only when the name itself changes.
    void theRecordPillTellsItsNameOnlyWhenItChanges()
    {
        ManualClock clock;
        QWidget window;
        env::set(&window, qhStaticRendering, true);
        window.resize(600, 120);
        auto *pill = new RecordPill(RecordPill::State::Recording, 65, &window, clock);
        pill->move(20, 20);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The recording of events begins after the pill has been built and shown, so that names
        // given during construction are not counted.
        test::AccessibilityEvents events;
        pill->setCollapsed(true);
        QTRY_VERIFY(!pill->chevronButton()->isVisible());
        pill->setCollapsed(false);
        QTRY_VERIFY(pill->chevronButton()->isVisible());
        // Events are counted for the main button alone, over one fold and one unfold, and its name
        // is the same before and after both.
        QCOMPARE(events.objects(QAccessible::NameChanged).count(pill->mainButton()), 0);
        QCOMPARE(pill->mainButton()->accessibleName(), QStringLiteral("Stop notes"));
    }

    // Tab stops at the record pill's main button and its chevron: the keyboard's place shows on
    // each as the kit's ring, which a click leaves off.
    void theRecordPillShowsTheKeyboardsPlace()
    {
        // Still: the pill's waveform and clock would change the pictures compared.
        ManualClock clock;
        QWidget window;
        env::set(&window, qhStaticRendering, true);
        window.resize(600, 200);
        auto *pill = new RecordPill(RecordPill::State::Recording, 65, &window, clock);
        pill->move(20, 60);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // The focus is given with a reason and not by real keys, so the picture is all that is
        // tested here. Clearing it in between makes the second setFocus() a new focus event, and
        // clearing it at the end leaves the next button to start plain.
        for (QAbstractButton *button : {pill->mainButton(), pill->chevronButton()}) {
            const QImage plain = button->grab().toImage();
            button->setFocus(Qt::MouseFocusReason);
            QVERIFY(button->hasFocus());
            QCOMPARE(button->grab().toImage(), plain);
            button->clearFocus();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY2(button->grab().toImage() != plain, qPrintable(button->accessibleName()));
            button->clearFocus();
        }
    }

    void copyAsMarkdownPutsTheMarkdownAloneAsText()
    {
        // Both the title and the spoken line hold characters that look like markup. The
        // transcript's have to arrive as they were said, neither escaped nor taken as formatting.
        const Json transcript = transcriptJson({{QStringLiteral("S0"), QStringLiteral("Ship <b>it</b> today")}});
        MeetingRecord record = readyRecord(QStringLiteral("Weekly <i>sync</i>"));
        record.notes = MeetingNotesState::NotRequested;
        PageFixture p(record, transcript);
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        QSignalSpy done(&commands, &MeetingPageCommands::finished);
        // The result is given a name but is not waited on: the finished signal tells when the
        // copying is done.
        [[maybe_unused]] auto task = commands.copyMarkdown();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(p.pasteboard.text && p.pasteboard.text->contains(QStringLiteral("Ship <b>it</b> today")));
        // Plain text has to be the one format on offer, so a program that prefers rich text finds
        // no other version to paste.
        QCOMPARE(p.pasteboard.types(0), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(p.toasts.current()->message, QStringLiteral("Copied as Markdown"));
    }

    void undoToastUndoesOnceWhicheverIsUsed()
    {
        PageFixture p;
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        int undone = 0;
        // An edit undoable before the toast's.
        struct Earlier final : QUndoCommand {
            int &count;
            explicit Earlier(int &c) : QUndoCommand(QStringLiteral("Rename Speaker")), count(c) {}
            void undo() override { ++count; }
        };
        int earlier = 0;
        // The stack takes ownership of the command and calls its redo() at once. That one is not
        // overridden, so the count stays 0 until the stack undoes it.
        p.undo.push(new Earlier(earlier));
        // One call makes two ways to undo: a toast, and a step on the stack named by the second
        // text. Both lead to the same callback, which must run once whichever is used.
        commands.showUndoToast(QStringLiteral("Voices merged."), QStringLiteral("Merge Voices"), [&] { ++undone; });
        QCOMPARE(p.toasts.current()->message, QStringLiteral("Voices merged."));
        // The toast does not claim the shortcut, so the key stays with the stack, whose top step
        // is the same edit.
        QCOMPARE(p.toasts.current()->undo->takesCommandZ, false);
        p.toasts.undo();
        QCOMPARE(undone, 1);
        // The toast's Undo took its step off the stack: the next Ctrl+Z undoes the edit before it.
        QCOMPARE(p.undo.undoText(), QStringLiteral("Rename Speaker"));
        // The second undo reaches the earlier command: undone stays at 1 and earlier becomes 1.
        // With the toast's step still on the stack, the merge would have been undone twice.
        p.undo.undo();
        QCOMPARE(undone, 1);
        QCOMPARE(earlier, 1);
        // The other way round: the stack first, the toast then does nothing.
        commands.showUndoToast(QStringLiteral("Marked as you."), QStringLiteral("Mark as You"), [&] { ++undone; });
        QCOMPARE(p.undo.undoText(), QStringLiteral("Mark as You"));
        p.undo.undo();
        QCOMPARE(undone, 2);
        // The stack has already used this step, so the toast's Undo finds nothing left and the
        // count stays at 2.
        p.toasts.undo();
        QCOMPARE(undone, 2);
    }

    void writeAgainAsksOnlyWithoutNotesActivity()
    {
        PageFixture p(readyRecord(QStringLiteral("Weekly")),
                      transcriptJson({{QStringLiteral("S0"), QStringLiteral("We agreed to ship the release on Friday and to ask the design "
                                                                            "team for the final icons before the review next week so that "
                                                                            "everyone can test it today.")}}));
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        // The question is up as soon as the call returns, and cancelling takes it away without
        // leaving another dialog behind.
        commands.writeAgain();
        QVERIFY(p.dialogs.current());
        QCOMPARE(p.dialogs.current()->title, QStringLiteral("Write the notes again?"));
        p.dialogs.cancel();
        QVERIFY(!p.dialogs.current());
    }

    void deleteAudioStopsAndUnloadsThePlayer()
    {
        PageFixture p = PageFixture::withAudio();
        p.writeAudio();
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        // Playback is started so that the deletion has something to stop. A player that was idle
        // would pass the check below by itself.
        model.player()->play(5);
        commands.deleteAudio();
        QCOMPARE(p.dialogs.current()->title, QStringLiteral("Delete the audio of this meeting?"));
        QSignalSpy done(&commands, &MeetingPageCommands::finished);
        const auto &actions = p.dialogs.current()->actions;
        // The list is a reference into the current dialog, so the callback is copied out before
        // dismiss() takes that dialog away. It runs after the dismissal and must not touch the
        // list again. The destructive action is the last one.
        const auto destroy = actions.last().perform;
        p.dialogs.dismiss();
        destroy();
        QTRY_COMPARE(done.count(), 1);
        QVERIFY(!model.player()->isPlaying());
        // A duration of 0 and no loaded audio show that the file has been unloaded and not just
        // paused, so the page does not go on holding a recording that is no longer on disk.
        QCOMPARE(model.player()->duration(), 0.0);
        QCOMPARE(model.loadedAudio(), std::nullopt);
        QVERIFY(!QFile::exists(p.f.path(p.id, QStringLiteral("audio.m4a"))));
    }

    // A menu open on the page offers what can be done now, in the panel that is open: the
    // header's rows follow the audio file appearing, the speed menu a rate set elsewhere.
    void anOpenMenuShowsTheRowsOfNow_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::newRow("page header, the audio file appears") << "header";
        QTest::newRow("audio pill, the rate set elsewhere") << "speed";
    }
    void anOpenMenuShowsTheRowsOfNow()
    {
        QFETCH(QString, menu);
        QWidget window;
        window.resize(900, 300);
        auto *host = new QHOverlayHost(&window);
        PageFixture p = PageFixture::withAudio();
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        // Declared outside the branches, because the pill and the lambdas of the speed case refer
        // to it until the end of the test.
        Player player(100);
        std::function<void()> open;
        std::function<void()> change;
        std::function<bool(const QHMenuItem &)> shows; // the row that tells the change
        if (menu == QStringLiteral("header")) {
            auto *header = new MeetingPageHeader(model, commands.headerActions(), &window);
            header->setGeometry(0, 0, 900, 80);
            open = [header] { header->toggleMore(); };
            // The fixture has audio in its record, but the file is not on disk until this call.
            // That is what turns the delete row from disabled to enabled.
            change = [&p] { p.writeAudio(); };
            shows = [](const QHMenuItem &row) {
                // get_if gives null for rows of another kind, so those simply do not match. The
                // row has to be present and enabled, since it may also be listed while it cannot
                // be used.
                const auto *action = std::get_if<QHMenuItem::Action>(&row.row);
                return action && action->id == QStringLiteral("deleteAudio") && action->isEnabled;
            };
        } else {
            auto *pill = new AudioPill(player.player, &window, player.clock);
            pill->move(0, 120);
            open = [pill] { pill->toggleSpeed(); };
            change = [&player] { player.player.setRate(1.5f); };
            shows = [](const QHMenuItem &row) {
                const auto *choice = std::get_if<QHMenuItem::Choice>(&row.row);
                return choice && choice->id == QStringLiteral("1.5") && choice->isSelected;
            };
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open();
        QVERIFY(host->popovers()->current());
        // The frame is looked up by the id of the current popover and remembered, so that the test
        // can tell later whether this is still the same panel.
        QHPopoverPanelFrame *frame = host->popoverLayer()->panel(host->popovers()->current()->id);
        auto *panel = frame ? qobject_cast<QHMenuPanel *>(frame->content()) : nullptr;
        QVERIFY(panel);
        // The row must not match before the change; otherwise the last check would pass without
        // the menu having followed anything.
        QVERIFY(std::none_of(panel->items().begin(), panel->items().end(), shows));
        change();
        QVERIFY(host->popovers()->current());
        // The same frame under the current popover means that the open panel took the new rows. A
        // menu closed and opened again would show them too, but would lose the user's place in it.
        QCOMPARE(host->popoverLayer()->panel(host->popovers()->current()->id), frame);
        QVERIFY(std::any_of(panel->items().begin(), panel->items().end(), shows));
    }

    // A pill that goes while its menu is open (the recording stopped from the notepad or the
    // tray, the audio deleted or unloaded) takes the menu with it: no menu is left standing
    // over the page for a pill that is not there.
    void aPillThatGoesTakesItsMenu_data()
    {
        QTest::addColumn<QString>("pill");
        QTest::newRow("record pill, recording options") << "record";
        QTest::newRow("audio pill, speed") << "audio";
    }
    void aPillThatGoesTakesItsMenu()
    {
        QFETCH(QString, pill);
        QWidget window;
        window.resize(900, 300);
        auto *host = new QHOverlayHost(&window);
        Player player(100);
        // Guarded, because the test deletes the pill itself: the pointer turns null then, and does
        // not dangle while the window is taken down.
        QPointer<QWidget> shown;
        std::function<void()> open;
        if (pill == QStringLiteral("record")) {
            auto *record = new RecordPill(RecordPill::State::Recording, 65, &window, player.clock);
            open = [record] { record->toggleMenu(); };
            shown = record;
        } else {
            auto *audio = new AudioPill(player.player, &window, player.clock);
            open = [audio] { audio->toggleSpeed(); };
            shown = audio;
        }
        shown->move(0, 120);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open();
        QVERIFY(host->popovers()->current());
        // Deleted outright and not with deleteLater(), so the destructor runs here and the menu
        // has to be gone on the next line, without a turn of the event loop.
        delete shown.data();
        QVERIFY(!host->popovers()->current());
    }

    // A menu of the page hangs off its button for as long as the button is there to hang from:
    // what holds it going (the page replaced from the tray or the notepad) or hidden takes the
    // menu away, and the button moving (the window resized, the pill re-centred) takes it along.
    void aPageMenuFollowsItsButton_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("what");
        QTest::newRow("header More, the header goes") << "header" << "destroyed";
        // Three menus with two changes each, and the row above, make seven rows.
        for (const char *menu : {"header", "record", "audio"}) {
            QTest::addRow("%s, hidden", menu) << menu << "hidden";
            QTest::addRow("%s, moved", menu) << menu << "moved";
        }
    }
    void aPageMenuFollowsItsButton()
    {
        QFETCH(QString, menu);
        QFETCH(QString, what);
        QWidget window;
        window.resize(900, 300);
        auto *host = new QHOverlayHost(&window);
        PageFixture p = PageFixture::withAudio();
        MeetingPageModel &model = p.open();
        MeetingPageCommands commands(model);
        Player player(100);
        QPointer<QWidget> holder;
        QWidget *button = nullptr;
        std::function<void()> open;
        std::function<bool()> shows;
        std::function<void()> move;
        if (menu == QStringLiteral("header")) {
            auto *header = new MeetingPageHeader(model, commands.headerActions(), &window);
            header->setGeometry(0, 0, 900, 80);
            open = [header] { header->toggleMore(); };
            shows = [header] { return header->showsMore(); };
            // The header keeps its corner and loses 300 of its width, so its button moves only as
            // the header lays itself out again, unlike the two pills, which are moved as a whole.
            move = [header] { header->setGeometry(0, 0, 600, 80); };
            button = header->moreButton();
            holder = header;
        } else if (menu == QStringLiteral("record")) {
            auto *record = new RecordPill(RecordPill::State::Recording, 65, &window, player.clock);
            record->move(0, 120);
            open = [record] { record->toggleMenu(); };
            shows = [record] { return record->showsMenu(); };
            move = [record] { record->move(200, 160); };
            button = record->chevronButton();
            holder = record;
        } else {
            auto *audio = new AudioPill(player.player, &window, player.clock);
            audio->move(0, 120);
            open = [audio] { audio->toggleSpeed(); };
            shows = [audio] { return audio->showsSpeed(); };
            move = [audio] { audio->move(200, 160); };
            button = audio->speedButton();
            holder = audio;
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        open();
        QVERIFY(shows());
        QVERIFY(host->popovers()->current());
        if (what == QStringLiteral("destroyed")) {
            // shows() is not asked after this, since its lambda holds a bare pointer to the holder
            // just deleted. The host alone answers for the menu.
            delete holder.data();
            QVERIFY(!host->popovers()->current());
        } else if (what == QStringLiteral("hidden")) {
            holder->hide();
            QVERIFY(!host->popovers()->current());
            // The control's own flag has to fall with the popover. Left set, the next press on the
            // button would take the menu for open and close it instead of showing it.
            QVERIFY(!shows());
        } else {
            move();
            QVERIFY(host->popovers()->current());
            // The button's place is computed afresh in the overlay's coordinates after the move,
            // so an anchor kept from the time the menu was opened would not match.
            QCOMPARE(host->popovers()->current()->anchor, host->overlayRect(button));
        }
    }
};

// Supplies main() with an application object and runs the slots. The class carries Q_OBJECT in a
// source file, so the generated moc code is included after it; without that line its meta-object
// would be missing when linking.
QTEST_MAIN(tst_MeetingPageViews)
#include "tst_MeetingPageViews.moc"
