/*
 * Exercises a transcript line's bubble in two ways: its static functions are called with plain
 * values, and live bubbles are driven by pointer, key and focus events. Tests build a
 * Bubble::Inputs, hand it to a bubble and read the result back through getters, signals or the
 * accessibility interface; later changes go in as a whole new set of inputs. Table-driven tests
 * pair a _data slot with the slot of the same name, which Qt Test runs once for each row. Where
 * focus or exposure matters the window must be on screen first, and where motion matters a manual
 * clock replaces real time.
 */
#include "ui/meetings/transcript/TranscriptBubble.h"

#include "motion/MotionCheck.h"
#include "design/AccessibilityEvents.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/AppAppearance.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "ui/meetings/kit/MeetingScreenFixtures.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

using namespace qh;

using Bubble = TranscriptBubble;

namespace {

// Flattens menu entries to strings so a whole menu can be compared in one go. A header is written
// as the word "header" whatever its id, so the order of the entries is tested along with their
// presence.
QStringList ids(const std::vector<Bubble::MenuEntry> &entries)
{
    QStringList out;
    for (const auto &e : entries)
        out << (e.kind == Bubble::MenuEntry::Kind::header ? QStringLiteral("header") : e.id);
    return out;
}

// A bubble laid out 850 points wide in a window on screen.
struct ShownBubble {
    // The window is the bubble's parent and deletes it, which is why the bubble is a plain pointer
    // made with new.
    QWidget window;
    Bubble *bubble;
    // Kept for the test to verify: a QVERIFY inside the constructor would leave only the
    // constructor, and the test would run on with a window that never appeared.
    bool exposed;
    ShownBubble(const Bubble::Inputs &in, Pasteboard &clipboard) : bubble(new Bubble(in, clipboard, &window))
    {
        window.resize(900, 200);
        window.show();
        // Exposure comes from the window system some time after show(), so it is waited for before
        // the bubble gets its geometry.
        exposed = QTest::qWaitForWindowExposed(&window);
        bubble->setGeometry(0, 0, 850, bubble->heightForWidth(850));
    }
};

} // namespace

// Shares one clipboard among the tests. Each test builds its own bubble, so the tests do not
// depend on the order in which they run.
class tst_TranscriptBubble : public QObject {
    Q_OBJECT
    ScreenPasteboard m_clipboard;
    // Filled by motion_data() and read by motion(). It is a member because the two slots are
    // separate calls, and a test row carries only an index into this list.
    QList<motion_check::Row> m_rows;

private Q_SLOTS:
    // Only the left corners depend on the place in a run of lines: the top one is 12 at index 0,
    // the bottom one is 12 at index count - 1, and otherwise they are 4. A line alone is both
    // first and last, so 0 of 1 gives 12 and 12.
    void corners_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("topLeft");
        QTest::addColumn<double>("bottomLeft");
        QTest::newRow("alone") << 0 << 1 << 12.0 << 12.0;
        QTest::newRow("first of three") << 0 << 3 << 12.0 << 4.0;
        QTest::newRow("middle") << 1 << 3 << 4.0 << 4.0;
        QTest::newRow("last") << 2 << 3 << 4.0 << 12.0;
    }
    void corners()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        const auto c = Bubble::corners({index, count});
        QTEST(c.topLeft, "topLeft");
        QTEST(c.bottomLeft, "bottomLeft");
        // The right corners are outside the table because they stay at 12 in all four rows.
        QCOMPARE(c.topRight, 12.0);
        QCOMPARE(c.bottomRight, 12.0);
    }

    // The rows fix both content and order. "restore" comes first and appears when the line was
    // edited or moved, "remove" follows when removal is allowed, and the voices close the menu
    // under their header. The "assign" entry is the divider before that header, so it is missing
    // when no action stands above the voices and when there are no voices.
    void menu_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::addColumn<bool>("moved");
        QTest::addColumn<bool>("removable");
        QTest::addColumn<int>("voices");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("plain line") << false << false << true << 2
                                    << QStringList{"remove", "assign", "header", "assign-S1", "assign-S2"};
        QTest::newRow("edited") << true << false << true << 0 << QStringList{"restore", "remove"};
        QTest::newRow("moved, no removal, voices") << false << true << false << 1
                                                   << QStringList{"restore", "assign", "header", "assign-S1"};
        QTest::newRow("only voices: no divider") << false << false << false << 1 << QStringList{"header", "assign-S1"};
        QTest::newRow("nothing") << false << false << false << 0 << QStringList{};
    }
    void menu()
    {
        QFETCH(bool, edited);
        QFETCH(bool, moved);
        QFETCH(bool, removable);
        QFETCH(int, voices);
        Bubble::Inputs in;
        in.text = QStringLiteral("line");
        // The original text is set only for an edited line, since its mere presence is what marks
        // the line as edited.
        if (edited)
            in.original = QStringLiteral("orig");
        in.isReassigned = moved;
        in.canRemove = removable;
        // Voices count from 1, so voices = 2 gives S1 and S2 and, in the menu, assign-S1 and
        // assign-S2.
        for (int i = 1; i <= voices; ++i)
            in.voices.push_back({QStringLiteral("S%1").arg(i), QStringLiteral("Person %1").arg(i)});
        QTEST(ids(Bubble::menuEntries(in)), "items");
    }

    // The bubble's own looks, held to their motion: the mark's words under the pointer, the
    // highlight of a cited line and of the line playing.
    void motion_data()
    {
        using namespace motion_check;
        // Builds a fresh bubble on a clock that moves only by hand, with the change to be watched
        // packed as a function to run later. The original text is set so that the change mark
        // exists, which the first row looks up by name.
        const auto bubble = [](bool highlighted, bool playing, std::function<void(Bubble &)> change) {
            auto clock = std::make_shared<ManualClock>();
            // Static because the bubble takes the clipboard by reference and lives on after this
            // lambda returns.
            static ScreenPasteboard clipboard;
            Bubble::Inputs in;
            in.text = QStringLiteral("We ship on Friday.");
            in.original = QStringLiteral("We ship Friday.");
            in.isHighlighted = highlighted;
            in.isPlaying = playing;
            auto *view = new Bubble(in, clipboard, nullptr, *clock);
            Scene scene;
            // The bubble holds only a reference to the clock, so the scene shares ownership of it.
            // Without this line the clock would be destroyed on return while the bubble still used
            // it.
            scene.keep = clock;
            scene.root = window(view, {900, 160});
            scene.moves = view;
            scene.change = [view, change] { change(*view); };
            return scene;
        };
        // Each row holds a function that builds its scene, so listing the rows creates no widgets.
        // The list must be filled before addRows() turns it into test rows.
        m_rows = {
            {"transcript line's change mark", "the pointer enters", QHMotion::spring150(), "Edited's colour and underline",
             QHReducedMotion::Keep,
             [bubble] {
                 return bubble(false, false, [](Bubble &view) {
                     // The mark has its own hover tracker, apart from the line's, and is hovered
                     // through it with no pointer involved.
                     hoverTracker(view.findChild<QAbstractButton *>(QStringLiteral("changeMark")))->setHovered(true);
                 });
             }},
            {"transcript line", "it becomes the cited line", QHMotion::spring250(), "the bubble's fill", QHReducedMotion::Fade,
             [bubble] {
                 return bubble(false, false, [](Bubble &view) {
                     // Starts from the bubble's present inputs and turns on one flag, so the
                     // highlight is the only difference that can cause motion.
                     Bubble::Inputs in = view.inputs();
                     in.isHighlighted = true;
                     view.setInputs(in);
                 });
             }},
            {"transcript line", "it starts playing", QHMotion::spring150(), "the bubble's fill", QHReducedMotion::Fade,
             [bubble] {
                 return bubble(false, false, [](Bubble &view) {
                     // The same step as for the cited line, but with the playing flag, which is
                     // expected to move with the shorter spring150 instead of spring250.
                     Bubble::Inputs in = view.inputs();
                     in.isPlaying = true;
                     view.setInputs(in);
                 });
             }},
        };
        addRows(m_rows);
    }
    void motion()
    {
        QFETCH(int, row);
        // The check answers with a description of what went wrong, and an empty string means the
        // motion passed. The text becomes the failure message.
        const QString fault = motion_check::check(m_rows.at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // The same inputs gain one property at a time, so the order of the steps matters. Neither
    // property gives no mark at all, a reassigned line reads "Moved", and once an original text is
    // present as well, "Edited" wins over "Moved".
    void changeMark()
    {
        Bubble::Inputs in;
        QCOMPARE(Bubble::changeMarkText(in), std::nullopt);
        in.isReassigned = true;
        QCOMPARE(Bubble::changeMarkText(in), std::optional(QStringLiteral("Moved")));
        in.original = QStringLiteral("x");
        QCOMPARE(Bubble::changeMarkText(in), std::optional(QStringLiteral("Edited")));
    }

    // The drafts are compared with the current text "Hello". Trimming comes before the comparison,
    // so "Hello " counts as unchanged. No value means nothing to commit, while an empty value is a
    // real commit that clears the edit: " \n " trims to "" and still has to be reported.
    void commit_data()
    {
        QTest::addColumn<QString>("draft");
        QTest::addColumn<bool>("calls");
        QTest::addColumn<QString>("committed");
        QTest::newRow("unchanged") << "Hello" << false << "";
        QTest::newRow("trailing space") << "Hello " << false << "";
        QTest::newRow("changed and trimmed") << "  Hello there\n" << true << "Hello there";
        QTest::newRow("only white space clears the edit") << " \n " << true << "";
    }
    void commit()
    {
        QFETCH(QString, draft);
        QFETCH(bool, calls);
        const auto result = Bubble::committedText(draft, QStringLiteral("Hello"));
        QCOMPARE(result.has_value(), calls);
        // Only a result that holds a value may be dereferenced. The comparison above has already
        // ended the test if the value's presence is not as expected.
        if (calls)
            QTEST(*result, "committed");
    }

    // A bubble is named by its words: inputs given again at a refresh (a find moving on, the
    // same words) tell a reader nothing, new words are told once.
    void onlyNewWordsAreTold_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("told");
        QTest::newRow("same words, find moved on") << QStringLiteral("We ship on Friday") << 0;
        QTest::newRow("new words") << QStringLiteral("We ship on Monday") << 1;
    }
    // Both rows set a new find, so the first row differs from the starting inputs by the find
    // alone and must raise no name change. The name is then read back through the accessibility
    // interface, to show that it follows the text even when nothing is announced.
    void onlyNewWordsAreTold()
    {
        QFETCH(QString, text);
        QFETCH(int, told);
        test::AccessibilityEvents events;
        Bubble::Inputs in;
        in.text = QStringLiteral("We ship on Friday");
        ShownBubble shown(in, m_clipboard);
        QVERIFY(shown.exposed);
        // Drops whatever was raised while the bubble was made and shown, so the count covers
        // setInputs() alone.
        events.clear();
        in.text = text;
        in.find = QStringLiteral("ship");
        shown.bubble->setInputs(in);
        QCOMPARE(events.objects(QAccessible::NameChanged).count(shown.bubble), told);
        QCOMPARE(QAccessible::queryAccessibleInterface(shown.bubble)->text(QAccessible::Name), text);
    }

    // The search ignores case and accents, so "resume" matches all three words. Each mark pairs a
    // range with a flag for the current match, and currentFind counts from zero: 1 picks the
    // middle word.
    void marksFollowTheCurrentOccurrence()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("Résumé, resume and RESUME");
        in.find = QStringLiteral("resume");
        in.currentFind = 1;
        Bubble bubble(in, m_clipboard);
        const auto marks = bubble.marks();
        QCOMPARE(marks.size(), size_t(3));
        // The outer parentheses keep the comma inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(marks[0].first, (TranscriptFind::Range{0, 6}));
        QVERIFY(!marks[0].second && marks[1].second && !marks[2].second);
        // An index past the last of the three matches leaves every mark in place but makes none of
        // them current.
        in.currentFind = 7;
        bubble.setInputs(in);
        for (const auto &m : bubble.marks())
            QVERIFY(!m.second);
    }

    // Away from the pointer the actions are drawn transparent but stay reachable (keyboard,
    // assistive technology); while the line is edited they are gone.
    void actionsStayReachableAwayFromThePointer()
    {
        // Two kinds of visibility are kept apart here. areActionsVisible() tells whether the
        // actions are drawn, while isVisibleTo() tells whether a button is shown as far as its
        // parent is concerned, which transparency does not change.
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        in.canPlay = true;
        Bubble bubble(in, m_clipboard);
        bubble.resize(500, bubble.heightForWidth(500));
        bubble.show();
        QVERIFY(!bubble.areActionsVisible());
        QVERIFY(bubble.editButton()->isVisibleTo(&bubble));
        QVERIFY(bubble.playButton()->isVisibleTo(&bubble));
        QSignalSpy play(&bubble, &Bubble::playRequested);
        // The click is made while the actions are still undrawn, and must send its signal all the
        // same.
        bubble.playButton()->click();
        QCOMPARE(play.count(), 1);
        // Starting the edit through its own button shows that hiding the buttons is part of
        // entering the edit, not of the pointer leaving.
        bubble.editButton()->click();
        QVERIFY(bubble.isEditing());
        QVERIFY(!bubble.editButton()->isVisibleTo(&bubble));
        QVERIFY(!bubble.playButton()->isVisibleTo(&bubble));
    }

    // The keyboard reaching a line's button (the transcript hands it "Line actions") shows the
    // actions away from the pointer, until it leaves them.
    void aButtonTheKeyboardReachedShows()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        in.canPlay = true;
        QWidget window;
        Bubble &bubble = *new Bubble(in, m_clipboard, &window);
        bubble.resize(500, bubble.heightForWidth(500));
        // A second place for the focus, below the bubble, so that the focus can leave the line
        // without leaving the window.
        auto *elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &window);
        elsewhere->move(0, 200);
        window.resize(600, 300);
        window.show();
        window.activateWindow();
        // A widget gets the keyboard focus only in an active window, so activation is awaited
        // before any focus is set.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        elsewhere->setFocus(Qt::OtherFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        // Away from the pointer, wherever the desktop left it.
        bubble.findChild<QHHoverTracker *>(QString(), Qt::FindDirectChildrenOnly)->setHovered(false);
        QVERIFY(!bubble.areActionsVisible());
        // Each button is reached in turn. Moving from one to the next keeps the actions shown, and
        // the opacity is expected at its full value at once, without a fade.
        for (QHIconButton *button : {bubble.moreButton(), bubble.editButton(), bubble.playButton()}) {
            button->setFocus(Qt::TabFocusReason);
            QTRY_VERIFY(button->hasFocus());
            QVERIFY(bubble.areActionsVisible());
            QCOMPARE(bubble.actionsOpacity(), 1.0);
        }
        // Leaving with Tab takes the actions away just as directly: the opacity is read as 0 with
        // no time given for a fade.
        elsewhere->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(elsewhere->hasFocus());
        QVERIFY(!bubble.areActionsVisible());
        QCOMPARE(bubble.actionsOpacity(), 0.0);
    }

    // The actions fade with the pointer (the row's hover motion), not at once, and stay while
    // the line menu is open.
    void actionsFadeWithThePointer()
    {
        // Declared before the window because locals are destroyed in reverse order: the overlay
        // host and the bubble refer to this clock and die with the window, so the clock has to
        // outlive it.
        ManualClock clock;
        QWidget window;
        new QHOverlayHost(&window, clock);
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        Bubble &bubble = *new Bubble(in, m_clipboard, &window, clock);
        bubble.resize(500, bubble.heightForWidth(500));
        window.resize(600, 400);
        window.show();
        auto *hover = bubble.findChild<QHHoverTracker *>(QString(), Qt::FindDirectChildrenOnly);
        // The animator belongs to the line's hover tracker. Advancing the clock alone changes
        // nothing on the bubble; tick() is what makes the animator read the new time.
        auto *motion = hover->findChild<QHAnimator *>();
        QCOMPARE(bubble.actionsOpacity(), 0.0);
        hover->setHovered(true);
        // 40 milliseconds lands inside the fade, so the opacity must lie strictly between 0 and 1.
        // The full second used further down is past its end.
        clock.advance(std::chrono::milliseconds(40));
        motion->tick();
        QVERIFY(bubble.actionsOpacity() > 0 && bubble.actionsOpacity() < 1);
        // The fade is drawn by an opacity effect on each button, so the effect has to carry the
        // same value that the bubble reports.
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(bubble.editButton()->graphicsEffect());
        QVERIFY(effect && effect->isEnabled());
        QCOMPARE(effect->opacity(), bubble.actionsOpacity());
        clock.advance(std::chrono::seconds(1));
        motion->tick();
        QCOMPARE(bubble.actionsOpacity(), 1.0);
        // At full opacity the effect is switched off, so the buttons are painted directly and not
        // through an effect.
        QVERIFY(!effect->isEnabled());
        hover->setHovered(false);
        clock.advance(std::chrono::seconds(1));
        motion->tick();
        QCOMPARE(bubble.actionsOpacity(), 0.0);
        // The pointer is away and the fade has run out, so an open menu is the only thing holding
        // the actions up. They appear at once, with no tick.
        bubble.setShowsMenu(true);
        QVERIFY(bubble.showsMenu());
        QCOMPARE(bubble.actionsOpacity(), 1.0);
    }

    // The line's hover is the bubble and its buttons: the pointer in the room beside a short
    // line, or leaving the buttons for it, shows no actions.
    void hoverIsTheBubbleAndItsButtons_data()
    {
        QTest::addColumn<bool>("canPlay");
        QTest::newRow("with play") << true;
        QTest::newRow("without play") << false;
    }
    void hoverIsTheBubbleAndItsButtons()
    {
        QFETCH(bool, canPlay);
        Bubble::Inputs in;
        in.text = QStringLiteral("Hi");
        in.canPlay = canPlay;
        Bubble bubble(in, m_clipboard);
        bubble.resize(600, bubble.heightForWidth(600));
        bubble.show();
        const double middle = bubble.height() / 2.0;
        // A point near the right edge of the 600 wide row, in the empty room beside the short
        // text.
        const QPointF beside(590, middle);
        // Guards the set-up: the last button must end more than 100 points before that spot, or
        // the point would not be clearly outside the line.
        QVERIFY(bubble.moreButton()->geometry().right() < beside.x() - 100);
        // Events are sent straight to the bubble with its own coordinates, so the real pointer's
        // place does not matter and a point over a button is handled by the bubble too.
        const auto enter = [&bubble](QPointF at) {
            QEnterEvent event(at, bubble.mapToGlobal(at), bubble.mapToGlobal(at));
            QCoreApplication::sendEvent(&bubble, &event);
        };
        const auto move = [&bubble](QPointF at) {
            QMouseEvent event(QEvent::MouseMove, at, bubble.mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&bubble, &event);
        };
        enter(beside);
        QVERIFY(!bubble.areActionsVisible());
        move(bubble.bubbleRect().center());
        QVERIFY(bubble.areActionsVisible());
        // Between the bubble and the last button is still the line.
        move(QPointF(bubble.moreButton()->geometry().center()) - QPointF(bubble.moreButton()->width(), 0));
        QVERIFY(bubble.areActionsVisible());
        move(beside);
        QVERIFY(!bubble.areActionsVisible());
        // Leaving is tested from a place where the actions were shown. Entering straight onto the
        // bubble afterwards must show them without a further move.
        QEvent leave(QEvent::Leave);
        move(bubble.bubbleRect().center());
        QCoreApplication::sendEvent(&bubble, &leave);
        QVERIFY(!bubble.areActionsVisible());
        enter(bubble.bubbleRect().center());
        QVERIFY(bubble.areActionsVisible());
    }

    // Escape is tried first with a changed draft, so a signal count of 0 proves that the draft was
    // dropped. The count of 1 after the second round therefore belongs to Return alone, and the
    // signal carries the trimmed text: "Hello world " arrives as "Hello world".
    void editingCommitsOnReturnAndCancelsOnEscape()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        in.canPlay = false;
        Bubble bubble(in, m_clipboard);
        bubble.resize(500, bubble.heightForWidth(500));
        QVERIFY(!bubble.playButton()->isVisibleTo(&bubble));
        QSignalSpy edited(&bubble, &Bubble::edited);
        bubble.startEditing();
        QVERIFY(bubble.isEditing());
        bubble.editor()->setPlainText(QStringLiteral("Hello world"));
        QTest::keyClick(bubble.editor(), Qt::Key_Escape);
        QVERIFY(!bubble.isEditing());
        QCOMPARE(edited.count(), 0);
        bubble.startEditing();
        bubble.editor()->setPlainText(QStringLiteral("Hello world "));
        QTest::keyClick(bubble.editor(), Qt::Key_Return);
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.at(0).at(0).toString(), QStringLiteral("Hello world"));
    }

    // A line being edited takes the window's new look: left in the light look's ink it would
    // stand near black on the dark bubble.
    void anEditedLineFollowsTheWindowsLook()
    {
        QWidget window;
        AppAppearanceAnchor anchor(&window);
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        in.canPlay = false;
        auto *bubble = new Bubble(in, m_clipboard, &window);
        bubble->resize(500, bubble->heightForWidth(500));
        bubble->startEditing();
        // Reads the palette afresh on each call, so the same lambda serves before and after the
        // change of look.
        const auto ink = [bubble] { return bubble->editor()->palette().color(QPalette::Text); };
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::light));
        // The look changes while the editor is open, so the editor has to be recoloured in place.
        // The selection colour must follow along with the ink.
        anchor.setChoice(AppAppearance::dark);
        QCOMPARE(ink(), QHColor::foreground.resolve(QHAppearance::dark));
        QCOMPARE(bubble->editor()->palette().color(QPalette::Highlight), QHColor::rowSelected.resolve(QHAppearance::dark));
    }

    // A keyboard user keeps a place through an edit: Edit puts the keyboard in the field, and the
    // key that ends the edit gives it back to Edit.
    void theKeyboardGoesIntoTheEditAndBack_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Return commits") << int(Qt::Key_Return);
        QTest::newRow("Escape cancels") << int(Qt::Key_Escape);
    }
    // Runs in an active window, since focusWidget() is meaningful only there. Edit is pressed with
    // Space and not with a click call, to follow the keyboard's own path into the field.
    void theKeyboardGoesIntoTheEditAndBack()
    {
        QFETCH(int, key);
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        in.canPlay = true;
        ShownBubble shown(in, m_clipboard);
        QVERIFY(shown.exposed);
        shown.window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&shown.window));
        Bubble *bubble = shown.bubble;
        bubble->editButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(bubble->editButton(), Qt::Key_Space);
        QVERIFY(bubble->isEditing());
        QCOMPARE(QApplication::focusWidget(), bubble->editor());
        QTest::keyClick(bubble->editor(), Qt::Key(key));
        QVERIFY(!bubble->isEditing());
        QCOMPARE(QApplication::focusWidget(), bubble->editButton());
    }

    // Only the focus moving elsewhere in the window ends an edit: switching to another window
    // (to copy a word) or opening the field's context menu (to paste it) leaves it open.
    void editingOutlivesAFocusThatLeavesTheWindow_data()
    {
        QTest::addColumn<int>("reason");
        QTest::addColumn<bool>("commits");
        QTest::newRow("another window") << int(Qt::ActiveWindowFocusReason) << false;
        QTest::newRow("context menu") << int(Qt::PopupFocusReason) << false;
        QTest::newRow("tab") << int(Qt::TabFocusReason) << true;
        QTest::newRow("click elsewhere") << int(Qt::MouseFocusReason) << true;
    }

    void editingOutlivesAFocusThatLeavesTheWindow()
    {
        QFETCH(int, reason);
        QFETCH(bool, commits);
        Bubble::Inputs in;
        in.text = QStringLiteral("Hello");
        Bubble bubble(in, m_clipboard);
        bubble.resize(500, bubble.heightForWidth(500));
        QSignalSpy edited(&bubble, &Bubble::edited);
        bubble.startEditing();
        bubble.editor()->setPlainText(QStringLiteral("Hello world"));
        // The focus loss is made by hand with the row's reason, because the reason is what decides
        // whether the edit ends. The window need not be active for this.
        QFocusEvent out(QEvent::FocusOut, Qt::FocusReason(reason));
        QCoreApplication::sendEvent(bubble.editor(), &out);
        // Lets any work queued by the focus event run before the state is read.
        QCoreApplication::processEvents();
        QCOMPARE(bubble.isEditing(), !commits);
        QCOMPARE(edited.count(), commits ? 1 : 0);
        // An edit left open must also keep its words, so the unsaved draft is checked and not just
        // the editing state.
        if (!commits)
            QCOMPARE(bubble.draft(), std::optional(QStringLiteral("Hello world")));
    }

    // Words selected with the pointer go on the bubble's clipboard (the page's) with Ctrl+C.
    void aSelectionIsCopiedToTheBubblesClipboard()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("Before we cut anything");
        ShownBubble shown(in, m_clipboard);
        QVERIFY(shown.exposed);
        Bubble *bubble = shown.bubble;
        const QRectF box = bubble->bubbleRect();
        const QPointF from(box.left() + box.width() / 2, box.center().y());
        // One point inside the right edge, so the drag ends within the bubble. Running from the
        // middle to the end selects a tail of the text, which is why endsWith() is enough and no
        // exact letters are expected.
        const QPointF to(box.right() - 1, box.center().y());
        QMouseEvent press(QEvent::MouseButtonPress, from, bubble->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bubble, &press);
        // During a drag no button changes, so the move event names NoButton as its cause and
        // LeftButton as the one held down.
        QMouseEvent drag(QEvent::MouseMove, to, bubble->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bubble, &drag);
        const QString selected = bubble->selectedText();
        QVERIFY(!selected.isEmpty() && in.text.endsWith(selected));
        QTest::keyClick(bubble, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(m_clipboard.data(0, QStringLiteral("text/plain")), std::optional(selected.toUtf8()));
    }

    // The bubble being edited fits the height its row gives it, whatever width the editor had
    // when it was made: its lower corners stay round.
    void anEditedBubbleFitsItsRow()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("Before we cut anything, can we look at last year's results?");
        in.canPlay = true;
        ShownBubble shown(in, m_clipboard);
        QVERIFY(shown.exposed);
        Bubble *bubble = shown.bubble;
        bubble->startEditing();
        QCoreApplication::processEvents();
        // The height is asked for again once the edit has begun, as the row would do. The earlier
        // geometry was measured for the line at rest.
        bubble->setGeometry(0, 0, 850, bubble->heightForWidth(850));
        QCoreApplication::processEvents();
        // The bubble's rectangle must lie wholly inside the widget, since a bubble taller than its
        // row would have its lower corners cut off.
        QVERIFY2(QRectF(bubble->rect()).contains(bubble->bubbleRect()),
                 qPrintable(QStringLiteral("%1 high in a row of %2").arg(bubble->bubbleRect().height()).arg(bubble->height())));
        // A second line grows both.
        bubble->editor()->setPlainText(in.text + QStringLiteral("\nAnd the year before."));
        bubble->setGeometry(0, 0, 850, bubble->heightForWidth(850));
        QVERIFY(QRectF(bubble->rect()).contains(bubble->bubbleRect()));
        QVERIFY(bubble->height() > 40);
    }

    // The field keeps the line's own spacing: the bubble is measured for it, and the text does not
    // close up when editing starts. A draft given in whole (a paste) keeps it too.
    void anEditedLineKeepsItsLineHeight()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("We ship on Friday.\nThe review is on Monday.\nThen the launch.");
        ShownBubble shown(in, m_clipboard);
        QVERIFY(shown.exposed);
        Bubble *bubble = shown.bubble;
        const double lineHeight = *QHTextStyle::transcript.lineHeight;
        // Gives the top of every paragraph in the field. Each newline starts a new block, and at
        // this width the short lines do not wrap, so the distance between two tops is exactly one
        // line height.
        const auto lineTops = [bubble] {
            auto *editor = bubble->editor();
            QList<int> tops;
            for (QTextBlock block = editor->document()->begin(); block.isValid(); block = block.next()) {
                QTextCursor cursor(block);
                tops << editor->cursorRect(cursor).top();
            }
            return tops;
        };
        bubble->startEditing();
        QCoreApplication::processEvents();
        // The first pass measures the field as startEditing() filled it. The second replaces the
        // whole draft, which builds new blocks that must get the spacing again.
        for (const QString &draft : {in.text, QStringLiteral("One.\nTwo.\nThree.")}) {
            if (draft != in.text)
                bubble->editor()->setPlainText(draft);
            QCoreApplication::processEvents();
            const QList<int> tops = lineTops();
            QCOMPARE(tops.size(), 3);
            // Cursor rectangles are in whole pixels, so the style's line height is cut to an int
            // before the comparison.
            QCOMPARE(tops[1] - tops[0], int(lineHeight));
            QCOMPARE(tops[2] - tops[1], int(lineHeight));
        }
    }

    // rowHeight() works from the text alone, so a row can be measured without a bubble. It has to
    // give what a real bubble answers, or lines would be clipped or spaced wrongly. The two widths
    // cover different wrapping, and the true arguments match the original text and the play button
    // set on the inputs.
    void rowHeightAgreesWithTheBubble()
    {
        Bubble::Inputs in;
        in.text = QStringLiteral("A longer line of the transcript that wraps onto more than one line at a narrow width.");
        in.original = QStringLiteral("x");
        in.canPlay = true;
        Bubble bubble(in, m_clipboard);
        for (int width : {300, 600}) {
            bubble.resize(width, 100);
            QCOMPARE(Bubble::rowHeight(in.text, true, width, true), bubble.heightForWidth(width));
        }
    }
};

// Supplies main() for this test program. The include after it brings in the meta-object code that
// Q_OBJECT needs for a class declared in a .cpp file.
QTEST_MAIN(tst_TranscriptBubble)
#include "tst_TranscriptBubble.moc"
