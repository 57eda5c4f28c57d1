/*
 * Tests the blocks a meeting summary is built from (headings with their fold and copy controls,
 * rows, bullet markers, painted labels) as live widgets. Motion is driven by a table:
 * blockMotion() lists each change with the animation expected of it and a factory for its scene,
 * and the motion test hands one row at a time to motion_check. The other tests build a widget
 * themselves, drive it through setters, QTest input, focus or its hover tracker, then read back
 * geometry, grabbed images, signal counts or its accessible interface. Tests that move the
 * keyboard focus first wait for an active window, and those that count accessibility events start
 * listening before the heading exists.
 */
#include "ui/meetings/summary/SummaryBlocks.h"
#include "ui/meetings/summary/ActionItemDueLabel.h"

#include "motion/MotionCheck.h"
#include "ui/design/controls/QHFocusRing.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHTextStyle.h"
#include "design/AccessibilityEvents.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleActionInterface>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace qh;

// Lets a TaskDueLabel travel through QTest as a data column, which paintedTextReadsAsText needs.
// The macro specialises a global template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(qh::TaskDueLabel)

namespace {

// A heading (or a row) at rest on a manual clock, shown; `before` puts it where the change starts.
template <typename View>
motion_check::Scene blockScene(std::function<View *(const Clock &)> make, std::function<QWidget *(View &)> moves,
                               std::function<void(View &)> before, std::function<void(View &)> change)
{
    // The view is built on a reference to this clock, so scene.keep shares its ownership and the
    // clock stays alive after this function returns.
    auto clock = std::make_shared<ManualClock>();
    View *view = make(*clock);
    motion_check::Scene scene;
    scene.keep = clock;
    scene.root = motion_check::window(view, {480, 120});
    // With no window there is nothing to measure: the scene goes back with moves and change unset,
    // and callers must test for that, as foldFill does.
    if (!scene.root)
        return scene;
    // Runs at once, with the view already in its window, while change is only stored for the check
    // to run later. What before sets up is therefore the starting state and no part of the
    // measured change.
    before(*view);
    scene.moves = moves(*view);
    // Copies the function, because the parameter is gone by the time this runs, but holds the view
    // as a plain pointer: the call is valid only while the scene's window still has the view.
    scene.change = [view, change] { change(*view); };
    return scene;
}

// The list is built on the first call and then shared. motion_data() registers its rows and
// motion() looks one up again by index, so both have to see the same list in the same order.
const QList<motion_check::Row> &blockMotion()
{
    using motion_check::Row;
    // Returns a factory, not a scene, so nothing is built until a row runs. wholeHeading picks the
    // widget that is watched: the heading itself for the copy control's rows, the fold button for
    // the chevron and its fill.
    const auto heading = [](std::function<void(SummaryHeading &)> before, std::function<void(SummaryHeading &)> change,
                            bool wholeHeading) {
        // Captures by copy because these factories end up in a static table that outlives the
        // locals of this function; a reference to before or change would dangle by the time a row
        // runs.
        return [=] {
            // The view type is spelled out because it can't be deduced from lambdas that are still
            // to be converted to std::function.
            return blockScene<SummaryHeading>(
                [](const Clock &clock) { return new SummaryHeading(QStringLiteral("Roadmap"), nullptr, clock); },
                [wholeHeading](SummaryHeading &h) -> QWidget * { return wholeHeading ? static_cast<QWidget *>(&h) : h.foldButton(); },
                before, change);
        };
    };
    // The fold control's fill has a hover tracker of its own on the same spring that nothing
    // draws from: its rows read the fill's strength (the fill's own animator).
    const auto foldFill = [heading](std::function<void(SummaryHeading &)> before, std::function<void(SummaryHeading &)> change) {
        return [=] {
            motion_check::Scene scene = heading(before, change, false)();
            // moves is null when the window could not be made. Both searches look at direct
            // children only, so an animator nested deeper, such as one belonging to a tracker, is
            // not picked up in place of the fill's own.
            if (scene.moves)
                if (auto *fill = scene.moves->findChild<QHHoverFill *>(QString(), Qt::FindDirectChildrenOnly))
                    scene.runs = {fill->findChild<QHAnimator *>(QString(), Qt::FindDirectChildrenOnly)};
            return scene;
        };
    };
    const auto rest = [](SummaryHeading &) {};
    const auto fold = [](bool folded) { return [folded](SummaryHeading &h) { h.setFolded(folded); }; };
    // Sets the hover on the tracker itself instead of moving a pointer, so the row doesn't depend
    // on where the real pointer is.
    const auto hoverFold = [](bool on) { return [on](SummaryHeading &h) { h.foldButton()->findChild<QHHoverTracker *>()->setHovered(on); }; };
    const auto hoverHeading = [](bool on) { return [on](SummaryHeading &h) { h.hoverTracker()->setHovered(on); }; };
    // One builder serves both directions: the change sets the hover to enters, and the starting
    // state is its opposite.
    const auto row = [](bool enters) {
        return [enters] {
            return blockScene<SummaryRow>(
                [](const Clock &clock) { return new SummaryRow(new QLineEdit(QStringLiteral("A fact")), nullptr, clock); },
                [](SummaryRow &r) -> QWidget * { return &r; },
                [enters](SummaryRow &r) {
                    // Only the leaving row needs preparing. With enters false the row is hovered
                    // here first, so that the later setHovered(false) is a real change; with
                    // enters true it starts from rest.
                    if (!enters)
                        motion_check::hoverTracker(&r)->setHovered(true);
                },
                [enters](SummaryRow &r) { motion_check::hoverTracker(&r)->setHovered(enters); });
        };
    };
    // The one curve expected of the chevron both ways, folding and unfolding.
    const QHAnimation turn = QHAnimation::timingCurve(QHMotion::snap, 0.2);
    // Rows that undo something pass the opposite state as before: unfolding starts from
    // fold(true), leaving from a hover. The chevron rows expect a fade under reduced motion and
    // the ghost fill rows keep their spring. The rows with an empty animation are those that
    // change at once, the copy control and the row highlight.
    static const QList<Row> table{
        {"summary heading", "its section folds", turn, "the chevron turning to point right", QHReducedMotion::Fade,
         heading(rest, fold(true), false)},
        {"summary heading", "its section unfolds", turn, "the chevron turning to point down", QHReducedMotion::Fade,
         heading(fold(true), fold(false), false)},
        {"summary fold control", "the pointer enters", QHMotion::spring150(), "its ghost fill", QHReducedMotion::Keep,
         foldFill(rest, hoverFold(true))},
        {"summary fold control", "the pointer leaves", QHMotion::spring150(), "its ghost fill", QHReducedMotion::Keep,
         foldFill(hoverFold(true), hoverFold(false))},
        {"summary heading", "the pointer enters", {}, "the copy control showing", QHReducedMotion::Instant,
         heading(rest, hoverHeading(true), true), std::nullopt, {}, true},
        {"summary heading", "the pointer leaves", {}, "the copy control going", QHReducedMotion::Instant,
         heading(hoverHeading(true), hoverHeading(false), true), std::nullopt, {}, true},
        {"summary row", "the pointer enters", {}, "its highlight", QHReducedMotion::Instant, row(true),
         std::nullopt, {}, true},
        {"summary row", "the pointer leaves", {}, "its highlight", QHReducedMotion::Instant, row(false),
         std::nullopt, {}, true},
    };
    return table;
}

} // namespace

// QTest runs the private slots one after another, and a slot named like another plus "_data"
// supplies the rows that the other is run on. Each test makes its own widgets, so a new one can be
// added without regard to the rest.
class tst_SummaryBlocks : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Tab from the field before stands on a section's fold control, which wears the kit's ring
    // there; a click's focus draws none.
    void theFoldWearsTheRingOnlyFromTheKeyboard()
    {
        QWidget window;
        auto *column = new QVBoxLayout(&window);
        auto *before = new QLineEdit;
        column->addWidget(before);
        auto *heading = new SummaryHeading(QStringLiteral("Roadmap"));
        column->addWidget(heading);
        window.resize(600, 120);
        window.show();
        window.activateWindow();
        // A widget gets the keyboard focus only in an active window; without this wait the
        // hasFocus() check below could fail for reasons unrelated to the ring.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        SummaryFoldButton *fold = heading->foldButton();
        // The picture both later grabs are held against: equal to it after a mouse focus,
        // different after Tab.
        const QImage rest = fold->grab().toImage();
        // Gives the focus with a click's reason but sends no press, so a pressed look or a fold
        // can't alter the picture.
        fold->setFocus(Qt::MouseFocusReason);
        QVERIFY(fold->hasFocus() && !QHFocusRing::shows(fold));
        QCOMPARE(fold->grab().toImage(), rest);

        // Takes the focus back to the field first, so that Tab really moves from it to the fold
        // control and arrives with the keyboard's reason.
        before->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(before, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), fold);
        QVERIFY(QHFocusRing::shows(fold));
        QVERIFY(fold->grab().toImage() != rest);
    }
    void motion_data() { motion_check::addRows(blockMotion()); }
    void motion()
    {
        // An index into blockMotion(). The check answers with an empty string when the motion is
        // as listed, otherwise with the text shown as the failure.
        QFETCH(int, row);
        const QString fault = motion_check::check(blockMotion().at(row));
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    void foldControlReadsTitleOrState_data()
    {
        // label is the title whenever there is one, folded or not. Without one it names what a
        // press would do while value names the present state, so an expanded untitled section
        // reads "Collapse section" with the value "Expanded".
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("folded");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("value");
        QTest::newRow("titled, expanded") << QStringLiteral("Roadmap") << false << QStringLiteral("Roadmap") << QStringLiteral("Expanded");
        QTest::newRow("titled, folded") << QStringLiteral("Roadmap") << true << QStringLiteral("Roadmap") << QStringLiteral("Collapsed");
        QTest::newRow("untitled, expanded") << QString() << false << QStringLiteral("Collapse section") << QStringLiteral("Expanded");
        QTest::newRow("untitled, folded") << QString() << true << QStringLiteral("Expand section") << QStringLiteral("Collapsed");
    }

    void foldControlReadsTitleOrState()
    {
        QFETCH(QString, title);
        QFETCH(bool, folded);
        QFETCH(QString, label);
        QFETCH(QString, value);
        SummaryHeading heading(title);
        // This heading is given no manual clock, so the chevron's turn is polled at the end of the
        // test instead of being read once.
        heading.setFolded(folded);
        QAccessibleInterface *fold = QAccessible::queryAccessibleInterface(heading.foldButton());
        QVERIFY(fold);
        QCOMPARE(fold->role(), QAccessible::Button);
        QCOMPARE(fold->text(QAccessible::Name), label);
        QCOMPARE(fold->text(QAccessible::Value), value);
        // The bus carries a button's name and description, never its text value.
        QCOMPARE(fold->text(QAccessible::Description), value);
        // A heading to assistive technologies, which holds the button that folds it.
        QAccessibleInterface *whole = QAccessible::queryAccessibleInterface(&heading);
        QCOMPARE(whole->role(), QAccessible::Heading);
        QCOMPARE(whole->text(QAccessible::Name), label);
        // indexOfChild() gives -1 for an interface that is not a child, so this also proves that
        // the button sits inside the heading in the accessible tree.
        QVERIFY(whole->indexOfChild(fold) >= 0);
        // Folded points right (no turn), expanded points down.
        QTRY_COMPARE(heading.foldButton()->turn(), folded ? 0.0 : 1.0);
    }

    // A reader on the fold control hears it fold: each change, and only a change, tells the bus
    // the description it reads the state from has changed.
    void aReaderHearsTheSectionFold()
    {
        test::AccessibilityEvents heard;
        SummaryHeading heading(QStringLiteral("Roadmap"));
        heading.resize(600, 48);
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        QAccessibleInterface *fold = QAccessible::queryAccessibleInterface(heading.foldButton());
        heading.setFolded(true);
        QCOMPARE(fold->text(QAccessible::Description), QStringLiteral("Collapsed"));
        heading.setFolded(true); // folded already: nothing to hear
        heading.setFolded(false);
        QCOMPARE(fold->text(QAccessible::Description), QStringLiteral("Expanded"));
        // Three calls but two changes: true folds, the second true changes nothing, false unfolds.
        // The recorder is not cleared after show(), so a description event sent for the button
        // while it was built or shown would break the count too.
        QCOMPARE(heard.objects(QAccessible::DescriptionChanged).count(heading.foldButton()), 2);
    }

    // The heading and its fold control are named by the title, or by the fold when untitled: a
    // reader, which keeps the name it read, is told of each new name on both, and of no other.
    void aNewNameIsToldOnBoth_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<bool>("fold");
        // told is the number of name events expected on each of the two objects, not their sum.
        // Folding a titled heading leaves its name "Roadmap", so 0; folding an untitled one turns
        // "Collapse section" into "Expand section", so 1.
        QTest::addColumn<int>("told");
        QTest::newRow("retitled") << QStringLiteral("Roadmap") << QStringLiteral("Next steps") << false << 1;
        QTest::newRow("same title") << QStringLiteral("Roadmap") << QStringLiteral("Roadmap") << false << 0;
        QTest::newRow("titled, folded") << QStringLiteral("Roadmap") << QStringLiteral("Roadmap") << true << 0;
        QTest::newRow("untitled, folded") << QString() << QString() << true << 1;
        QTest::newRow("title given") << QString() << QStringLiteral("Roadmap") << false << 1;
    }
    void aNewNameIsToldOnBoth()
    {
        QFETCH(QString, title);
        QFETCH(QString, newTitle);
        QFETCH(bool, fold);
        QFETCH(int, told);
        test::AccessibilityEvents heard;
        SummaryHeading heading(title);
        heading.resize(600, 48);
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        // Drops whatever was sent while the heading was built and shown, leaving only the effect
        // of the two setters below.
        heard.clear();
        // Both setters run for every row, also where they change nothing. The "same title" row
        // thus proves that setting the present title and the present fold state is silent.
        heading.setTitle(newTitle);
        heading.setFolded(fold);
        const QList<QObject *> named = heard.objects(QAccessible::NameChanged);
        QCOMPARE(named.count(heading.foldButton()), told);
        QCOMPARE(named.count(&heading), told);
        // Besides being announced equally often, the two names must end up the same text.
        QCOMPARE(QAccessible::queryAccessibleInterface(&heading)->text(QAccessible::Name),
                 heading.foldButton()->accessibleLabel());
    }

    void anEditableTitleEditsWithoutFolding()
    {
        SummaryHeading heading(QStringLiteral("Roadmap"));
        auto *editor = new QLineEdit;
        heading.setEditableTitle(editor);
        QSignalSpy toggles(&heading, &SummaryHeading::toggleRequested);
        heading.resize(600, 48);
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        // Only the chevron is left in the fold control.
        QCOMPARE(heading.foldButton()->sizeHint().width(), 20);
        // One spy counts both clicks, so it has to read 0 here for the 1 after the next click to
        // belong to the fold control.
        QTest::mouseClick(editor, Qt::LeftButton);
        QCOMPARE(toggles.count(), 0);
        // x = 8 lies within the 20 points the control is wide, at half its height, so the press
        // lands on the chevron.
        QTest::mouseClick(heading.foldButton(), Qt::LeftButton, {}, QPoint(8, heading.foldButton()->height() / 2));
        QCOMPARE(toggles.count(), 1);
    }

    // The hover fill reaches 4 beyond the label, but the label keeps the row's 12-point inset and
    // the 8-point gap to the next item.
    void theFoldLabelKeepsItsPlaceInTheRow()
    {
        SummaryHeading heading(QStringLiteral("Roadmap"));
        auto *editor = new QLineEdit;
        heading.setEditableTitle(editor);
        auto *accessory = new QWidget;
        accessory->setFixedSize(30, 20);
        heading.setAccessory(accessory);
        heading.resize(600, 48);
        heading.show();
        QVERIFY(QTest::qWaitForWindowExposed(&heading));
        SummaryFoldButton *fold = heading.foldButton();
        // The control itself starts at x = 8; the 4 points its fill reaches out bring the label to
        // 12.
        QCOMPARE(fold->x() + 4, 12);
        // QRect::right() is the last column inside the rectangle, so 1 is added to get the edge,
        // and 4 taken off for the fill. A control 20 wide at x = 8 has right() 27, its label ends
        // at 24, and the editor belongs at 32.
        QCOMPARE(editor->x() - (fold->geometry().right() + 1 - 4), 8);
        // The editor has no fill reaching beyond it, so only the 1 for right() is corrected.
        QCOMPARE(accessory->x() - (editor->geometry().right() + 1), 8);
    }

    void theBulletIsHiddenFromAssistiveTechnologies()
    {
        // One depth for each shape: 1 does not draw the square, 2 does.
        for (int depth : {1, 2}) {
            SummaryBulletMarker marker(depth);
            QAccessibleInterface *face = QAccessible::queryAccessibleInterface(&marker);
            QVERIFY(face);
            QVERIFY(face->state().invisible);
            QVERIFY(face->text(QAccessible::Name).isEmpty());
        }
    }

    void theCopyControlShowsOnlyUnderThePointer()
    {
        SummaryHeading heading(QStringLiteral("Roadmap"));
        QSignalSpy copies(&heading, &SummaryHeading::copyRequested);
        QVERIFY(!heading.copyShows());
        // The heading was neither shown nor hovered, yet the click must still ask for the copy:
        // being out of sight does not disable the control.
        heading.copyButton()->click();
        QCOMPARE(copies.count(), 1);
        QCOMPARE(heading.copyButton()->accessibleName(), QStringLiteral("Copy Section"));
    }

    // Tab reaches the copy control: a keyboard user who lands on it sees it, and it goes again
    // when the focus moves on.
    void theCopyControlShowsWhileItHoldsTheKeyboard()
    {
        QWidget window;
        window.resize(400, 80);
        auto *before = new QLineEdit(&window);
        // Placed below the heading, which ends at y = 40, so the two never overlap.
        before->setGeometry(0, 50, 100, 24);
        auto *heading = new SummaryHeading(QStringLiteral("Roadmap"), &window);
        heading->setGeometry(0, 0, 400, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        const auto opacity = [heading] {
            // The cast is unchecked and relies on the copy button carrying an opacity effect; give
            // the button another kind of effect and this helper has to change with it.
            return static_cast<QGraphicsOpacityEffect *>(heading->copyButton()->graphicsEffect())->opacity();
        };
        // Wherever the pointer happens to rest, it is away from the heading here.
        before->setFocus(Qt::OtherFocusReason);
        heading->hoverTracker()->setHovered(false);
        QCOMPARE(opacity(), 0.0);
        heading->copyButton()->setFocus(Qt::TabFocusReason);
        QVERIFY(heading->copyButton()->hasFocus());
        QVERIFY(heading->copyShows());
        // Read straight after the focus moved, with no retry, because the control appears and goes
        // in one step. An animated fade would fail here as well as in the motion table.
        QCOMPARE(opacity(), 1.0);
        before->setFocus(Qt::TabFocusReason);
        QVERIFY(!heading->copyShows());
        QCOMPARE(opacity(), 0.0);
    }

    // A screen reader opens the heading's menu as the right button does, through "Show Menu".
    void assistiveTechnologyOpensTheMenu()
    {
        QWidget window;
        window.resize(400, 80);
        // The host gives the window its popovers, and the test looks for the opened menu there.
        auto *overlays = new QHOverlayHost(&window);
        auto *heading = new SummaryHeading(QStringLiteral("Roadmap"), &window);
        heading->setGeometry(0, 0, 400, 40);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(heading);
        QVERIFY(face && face->actionInterface());
        QCOMPARE(face->role(), QAccessible::Heading);
        QVERIFY(face->actionInterface()->actionNames().contains(QStringLiteral("Show Menu")));
        // The menu is looked for directly afterwards without waiting, so the action has to open it
        // before doAction() returns.
        face->actionInterface()->doAction(QStringLiteral("Show Menu"));
        QVERIFY(overlays->popovers()->current() && overlays->popovers()->current()->menu);
    }

    // A label held to a few lines shows that text was left out: a text one line longer than it
    // holds does not draw as the text that fits.
    void aLabelCutAtItsLinesSaysSo_data()
    {
        QTest::addColumn<int>("maxLines");
        QTest::newRow("one line") << 1;
        QTest::newRow("three lines (a failed edit's excerpt)") << 3;
    }
    void aLabelCutAtItsLinesSaysSo()
    {
        QFETCH(int, maxLines);
        QStringList lines;
        for (int i = 0; i < maxLines; ++i)
            lines << QStringLiteral("Line %1 of the edit").arg(i + 1);
        const QString fits = lines.join(u'\n');
        const auto drawn = [](const QString &text, int maxLines) {
            SummaryLabel label(text, QHTextStyle::body, QHColor::foreground, maxLines);
            // Each label gets the height it asks for at a width of 320, so a label that grew with
            // the extra line would give a taller image.
            label.resize(320, label.heightForWidth(320));
            return label.grab().toImage();
        };
        const QImage exact = drawn(fits, maxLines);
        // Has to come before the comparison below: images of different sizes are unequal anyway,
        // so only at equal height does a difference show that the cut itself is drawn.
        QCOMPARE(exact.height(), drawn(fits + QStringLiteral("\nAnd one more line"), maxLines).height());
        QVERIFY(exact != drawn(fits + QStringLiteral("\nAnd one more line"), maxLines));
    }

    void bulletMarkerByDepth_data()
    {
        // The shape changes between depths 1 and 2. Zero and negative depths are accepted and look
        // like the first level, and deeper ones stay square.
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("square");
        QTest::newRow("negative") << -1 << false;
        QTest::newRow("zero") << 0 << false;
        QTest::newRow("first level") << 1 << false;
        QTest::newRow("detail") << 2 << true;
        QTest::newRow("deeper") << 3 << true;
    }

    void bulletMarkerByDepth()
    {
        QFETCH(int, depth);
        QFETCH(bool, square);
        SummaryBulletMarker marker(depth);
        QCOMPARE(marker.drawsSquare(), square);
        // The width is the same at every depth, so changing the shape doesn't shift the text
        // beside it.
        QCOMPARE(marker.sizeHint().width(), 16);
    }
    // Painted text reads as text to a screen reader, not as an empty panel: a label of the
    // summary, and an action item's due day with what was said as its description.
    void paintedTextReadsAsText_data()
    {
        using State = TaskDueLabel::State;
        // kind 0 builds a SummaryLabel and ignores due; kind 1 builds the due day's view from due.
        QTest::addColumn<int>("kind");
        QTest::addColumn<TaskDueLabel>("due");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("description");
        QTest::newRow("a label") << 0 << TaskDueLabel{} << QStringLiteral("Ana") << QString();
        QTest::newRow("a day") << 1 << TaskDueLabel{QStringLiteral("Today"), State::upcoming, std::nullopt} << QStringLiteral("Today")
                               << QString();
        // The state is worded into the name, before the day when overdue and after it for a date
        // to check. The description quotes what was said; with nothing said it is empty for an
        // upcoming day, but repeats the plain day for a date to check.
        QTest::newRow("overdue, said") << 1 << TaskDueLabel{QStringLiteral("Yesterday"), State::overdue, QStringLiteral("by Friday")}
                                       << QStringLiteral("Overdue · Yesterday") << QStringLiteral("Said “by Friday”");
        QTest::newRow("check date") << 1 << TaskDueLabel{QStringLiteral("Tue, Oct 20"), State::check, std::nullopt}
                                    << QStringLiteral("Tue, Oct 20 · Check date") << QStringLiteral("Tue, Oct 20");
    }
    void paintedTextReadsAsText()
    {
        QFETCH(int, kind);
        QFETCH(TaskDueLabel, due);
        QFETCH(QString, name);
        QFETCH(QString, description);
        QWidget window;
        // For a label, name is both the text put in and the name expected back; for a due day it
        // is only the expectation. The cast gives the two branches a common type, and the window
        // owns whichever widget is made.
        QWidget *text = kind == 0 ? static_cast<QWidget *>(new SummaryLabel(name, QHTextStyle::caption, QHColor::neutral600, 1, &window))
                                  : new ActionItemDueLabelView(due, &window);
        window.show();
        QAccessibleInterface *face = QAccessible::queryAccessibleInterface(text);
        QVERIFY(face);
        QCOMPARE(face->role(), QAccessible::StaticText);
        QCOMPARE(face->text(QAccessible::Name), name);
        QCOMPARE(face->text(QAccessible::Description), description);
    }
};

// Supplies main() with the application object the widgets need. The .moc include has to follow
// because a Q_OBJECT class defined in a .cpp file gets its meta-object code that way.
QTEST_MAIN(tst_SummaryBlocks)
#include "tst_SummaryBlocks.moc"
