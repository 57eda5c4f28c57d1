#include "ScratchpadEditorTestSupport.h"

#include "ui/scratchpad/editor/ScratchpadEditorController.h"
#include "ui/scratchpad/editor/ScratchpadEditorView.h"
#include "ui/scratchpad/editor/ScratchpadFindBar.h"
#include "ui/scratchpad/editor/ScratchpadImageView.h"
#include "ui/scratchpad/editor/ScratchpadTableView.h"
#include "ui/design/overlays/QHMenuWindow.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/tokens/QHShapeTokens.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

using namespace qh;
using namespace qh::test;
using Kind = ScratchpadBlockStyle::Kind;
using Case = Kind::Case;
using Scope = ScratchpadTransformBody::Scope;
using Command = ScratchpadEditorController::Command;

namespace {

ScratchpadTable table(int rows, int columns)
{
    ScratchpadTable t;
    t.rows = QList<QList<ScratchpadInline>>(rows, QList<ScratchpadInline>(columns));
    return t;
}

template <typename View>
View *attachmentView(ScratchpadTextView *text)
{
    settle();
    for (ScratchpadAttachmentView *view : text->attachmentViews()) {
        if (auto *v = dynamic_cast<View *>(view))
            return v;
    }
    return nullptr;
}

} // namespace

class tst_ScratchpadEditorController : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void emptyAndFormattingState();
    void revisionCountsChanges();
    void restylingIsNoEdit_data();
    void restylingIsNoEdit();
    void listCommandTurnsTheSameCaseOff();
    void tableAndRuleCommands();
    void editabilityReachesAttachmentViews();
    void insertAnswer_data();
    void insertAnswer();
    void surroundingTextAndDictation();
    void transformTargets();
    void transformsApplyOnlyToAnUnchangedNote();
    void transformsKeepToggles();
    void tableView();
    void tableKeysMoveWhileReadOnly();
    void undoInACellTakesBackOnlyWhatWasTyped();
    void imageView();
    void imageResizeStopsAtTheLineWidth();
    void imageFrames_data();
    void imageFrames();
    void imageDragSteps_data();
    void imageDragSteps();
    void placeholderAndInsets();
    void placeholderKeyCapHasTheKitsCorners();
    void placeholderTellsItsNameOnlyWhenTheKeyChanges();
    void placeholderFollowsTheNotesKeyboardNotTheApplications();
    void keyboardAskedOutsideAWindowComesOnceOnArrival();
    void findBarFindsAsTheUserTypes();
    void menusGoThroughTheWindowsRegistryWhileItLasts();
};

void tst_ScratchpadEditorController::emptyAndFormattingState()
{
    ScratchpadEditorController empty({});
    QVERIFY(empty.isEmpty());
    QCOMPARE(empty.formatting().marks, 0);
    QCOMPARE(empty.formatting().block.kind, Case::Paragraph);
    ScratchpadEditorController bullet({test::bullet("")});
    QVERIFY(!bullet.isEmpty());
    QCOMPARE(bullet.formatting().block.kind, Case::Bullet);

    // Bold shows only when every selected run is bold; an unmarked line feed holds nothing back.
    ScratchpadEditorController marks({ScratchpadBlock::paragraph({{run("a"), run("b", ScratchpadMarks::Bold)}}), ScratchpadBlock::paragraph({{run("c", ScratchpadMarks::Bold)}})});
    setCaret(*marks.textView(), 2, 0);
    marks.updateFormatting();
    QCOMPARE(marks.formatting().marks, 0);
    setCaret(*marks.textView(), 4, 1);
    marks.updateFormatting();
    QCOMPARE(marks.formatting().marks, ScratchpadMarks::Bold);
}

void tst_ScratchpadEditorController::revisionCountsChanges()
{
    ScratchpadEditorController controller({para("a")});
    controller.textView()->show();
    QList<ScratchpadEditSource> sources;
    controller.onChange = [&sources](const ScratchpadEditSource &s) { sources.append(s); };
    type(*controller.textView(), QStringLiteral("bc"));
    QCOMPARE(controller.revision(), 2);
    controller.load({para("x")});
    QCOMPARE(controller.revision(), 3);
    controller.replaceDocument({heading("R"), para("")}, ScratchpadEditSource::restored());
    QCOMPARE(controller.revision(), 4);
    QVERIFY(sources.last() == ScratchpadEditSource::restored());
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{heading("R"), para("")}));
    QCOMPARE(controller.textView()->textCursor().position(), controller.textView()->textLength());
    controller.textView()->undoStep();
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("x")}));
}

// Redrawing the note in another look, or with a word added to the dictionary, changes no
// text: the note must not count as edited (an edit would save it again and refuse a rewrite
// that is under way as if the user had typed).
void tst_ScratchpadEditorController::restylingIsNoEdit_data()
{
    QTest::addColumn<bool>("withTable");
    QTest::newRow("text only") << false;
    QTest::newRow("with a table") << true;
}

void tst_ScratchpadEditorController::restylingIsNoEdit()
{
    QFETCH(bool, withTable);
    ScratchpadTable grid;
    grid.rows = {{text("head")}, {text("cell")}};
    ScratchpadBlocks blocks{para("some wordd")};
    if (withTable)
        blocks.push_back(ScratchpadBlock::tableBlock(grid));
    ScratchpadEditorController controller(blocks);
    ScratchpadTextView &view = *controller.textView();
    view.resize(400, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    int changes = 0;
    controller.onChange = [&changes](const ScratchpadEditSource &) { ++changes; };
    const qint64 revision = controller.revision();
    view.setAppearance(QHAppearance::dark);
    settle();
    view.learnWord(QStringLiteral("wordd"));
    settle();
    view.setAppearance(QHAppearance::light);
    settle();
    QCOMPARE(controller.revision(), revision);
    QCOMPARE(changes, 0);
    if (withTable) {
        auto *table = attachmentView<ScratchpadTableView>(&view);
        QVERIFY(table);
        QCOMPARE(table->attachment()->tableData.rows, grid.rows);
        // Typing into a cell is still an edit.
        ScratchpadTableCell *cell = table->cells()[1][0];
        cell->moveCursor(QTextCursor::End);
        cell->insertPlainText(QStringLiteral("s"));
        settle();
        QCOMPARE(table->attachment()->tableData.rows[1][0], text("cells"));
    } else {
        type(view, QStringLiteral("x"));
    }
    QVERIFY(controller.revision() > revision);
    QVERIFY(changes > 0);
}

void tst_ScratchpadEditorController::listCommandTurnsTheSameCaseOff()
{
    ScratchpadEditorController controller({numbered("a", 5), bullet("b")});
    setCaret(*controller.textView(), 0);
    controller.perform(Command::setList(Kind::ordered(1)));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("a"), bullet("b")}));
    setCaret(*controller.textView(), 2);
    controller.perform(Command::setList(Kind::ordered(1)));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("a"), numbered("b", 1)}));
    QCOMPARE(controller.formatting().block.kind, Case::Ordered);
    // Quote and toggle switch the same way.
    controller.perform(Command::quote());
    QCOMPARE(controller.formatting().block.kind, Case::Quote);
    controller.perform(Command::quote());
    QCOMPARE(controller.formatting().block.kind, Case::Paragraph);
    controller.perform(Command::toggle());
    QCOMPARE(controller.formatting().block.kind, Case::Toggle);
    controller.perform(Command::toggle());
    QCOMPARE(controller.formatting().block.kind, Case::Paragraph);
}

void tst_ScratchpadEditorController::tableAndRuleCommands()
{
    ScratchpadEditorController controller({para("")});
    controller.perform(Command::table(0, 0));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{ScratchpadBlock::tableBlock(table(2, 1)), para("")}));
    controller.load({para("")});
    controller.perform(Command::table(3, 4));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{ScratchpadBlock::tableBlock(table(4, 3)), para("")}));

    controller.load({para("abc")});
    setCaret(*controller.textView(), 1);
    controller.perform(Command::rule());
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("abc"), ScratchpadBlock::rule(), para("")}));
    QCOMPARE(controller.textView()->textCursor().position(), 6);
    controller.load({para("")});
    controller.perform(Command::rule());
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{ScratchpadBlock::rule(), para("")}));
}

void tst_ScratchpadEditorController::editabilityReachesAttachmentViews()
{
    ScratchpadEditorController controller({ScratchpadBlock::tableBlock(table(2, 2)), image(QStringLiteral("00000000-0000-0000-0000-00000000000A"))});
    controller.textView()->resize(500, 400);
    controller.textView()->show();
    auto *grid = attachmentView<ScratchpadTableView>(controller.textView());
    QVERIFY(grid);
    QVERIFY(!grid->cells()[0][0]->isReadOnly());
    controller.setTransforming(true);
    QVERIFY(!controller.textView()->isEditable());
    QVERIFY(grid->cells()[0][0]->isReadOnly());
    controller.setReadOnly(true);
    controller.setTransforming(false);
    QVERIFY(grid->cells()[0][0]->isReadOnly());
    QVERIFY(!controller.insertDictatedText(QStringLiteral("x")));
    controller.setReadOnly(false);
    QVERIFY(!grid->cells()[0][0]->isReadOnly());
}

void tst_ScratchpadEditorController::insertAnswer_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<ScratchpadBlocks>("expected");
    QTest::newRow("two parts") << "One\ntwo\n\nThree  " << ScratchpadBlocks{para("x"), para(QStringLiteral(u"One\u2028two")), para("Three")};
    QTest::newRow("third line feed") << "A\n\n\nB" << ScratchpadBlocks{para("x"), para("A"), para(QStringLiteral(u"\u2028B"))};
    QTest::newRow("only spaces") << "   " << ScratchpadBlocks{para("x")};
}

void tst_ScratchpadEditorController::insertAnswer()
{
    QFETCH(QString, answer);
    QFETCH(ScratchpadBlocks, expected);
    ScratchpadEditorController controller({para("x")});
    setCaret(*controller.textView(), 0);
    controller.insertAnswer(answer, ScratchpadEditSource::typed());
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), expected);
}

void tst_ScratchpadEditorController::surroundingTextAndDictation()
{
    ScratchpadEditorController controller({para(QStringLiteral("0123456789abcdefghijklmnopqrst"))});
    setCaret(*controller.textView(), 10);
    const auto [before, after] = controller.surroundingText(64, 64);
    QCOMPARE(before, QStringLiteral("0123456789"));
    QCOMPARE(after, QStringLiteral("abcdefghijklmnopqrst"));
    // Dictation between typing is its own "Dictation" step.
    ScratchpadTextView &view = *controller.textView();
    view.show();
    controller.load({para("")});
    type(view, QStringLiteral("a"));
    QVERIFY(controller.insertDictatedText(QStringLiteral(" said")));
    type(view, QStringLiteral("b"));
    view.undoStep();
    QCOMPARE(view.undoActionName(), ScratchpadTextView::dictationAction());
    view.undoStep();
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("a")}));
    controller.setTransforming(true);
    QVERIFY(!controller.insertDictatedText(QStringLiteral("late")));
}

void tst_ScratchpadEditorController::transformTargets()
{
    ScratchpadEditorController controller({para("one two"), para("three"), ScratchpadBlock::toggle(text("T"), true, {para("c")})});
    ScratchpadTextView &view = *controller.textView();
    setCaret(view, 2);
    QCOMPARE(controller.makeTransformTarget().scope, Scope::Note);
    setCaret(view, view.textLength(), 0);
    QCOMPARE(controller.makeTransformTarget().scope, Scope::Note);
    setCaret(view, 7, 4); // "two"
    ScratchpadTransformTarget target = controller.makeTransformTarget();
    QCOMPARE(target.scope, Scope::Inline);
    QCOMPARE(target.original, QStringLiteral("two"));
    QCOMPARE(target.encoded.markdown, QStringLiteral("two"));
    setCaret(view, 7, 0); // a whole paragraph
    QCOMPARE(controller.makeTransformTarget().scope, Scope::Blocks);
    setCaret(view, 8, 0); // with its line feed
    target = controller.makeTransformTarget();
    QCOMPARE(target.scope, Scope::Blocks);
    QVERIFY(controller.applyTransform(QStringLiteral("ONE TWO"), target, ScratchpadEditSource::transform(false, std::nullopt)));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("ONE TWO"), para("three"),
                                                                     ScratchpadBlock::toggle(text("T"), true, {para("c")})}));
    setCaret(view, 15, 14); // the toggle title only
    QCOMPARE(controller.makeTransformTarget().scope, Scope::Inline);
}

void tst_ScratchpadEditorController::transformsApplyOnlyToAnUnchangedNote()
{
    ScratchpadEditorController controller({para("one two")});
    ScratchpadTextView &view = *controller.textView();
    view.show();
    setCaret(view, 7, 4);
    const ScratchpadTransformTarget target = controller.makeTransformTarget();
    // The user goes to the start and types there.
    QTest::keyClick(&view, Qt::Key_Home, Qt::ControlModifier);
    type(view, QStringLiteral("x"));
    QVERIFY(!controller.applyTransform(QStringLiteral("2"), target, ScratchpadEditSource::typed()));
    // An empty inline result deletes the selected text.
    setCaret(view, 8, 5);
    const ScratchpadTransformTarget fresh = controller.makeTransformTarget();
    QVERIFY(controller.applyTransform(QString(), fresh, ScratchpadEditSource::typed()));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{para("xone ")}));
}

void tst_ScratchpadEditorController::transformsKeepToggles()
{
    // Two of a toggle's children rewritten: they stay inside the toggle.
    ScratchpadEditorController inside({ScratchpadBlock::toggle(text("T"), true, {para("a"), para("b"), para("c")})});
    setCaret(*inside.textView(), 5, 2);
    ScratchpadTransformTarget target = inside.makeTransformTarget();
    QCOMPARE(target.scope, Scope::Blocks);
    QVERIFY(inside.applyTransform(QStringLiteral("A\n\nB"), target, ScratchpadEditSource::typed()));
    QH_COMPARE_BLOCKS(inside.projectedBlocks(), (ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), true, {para("A"), para("B"), para("c")})}));

    // A rewrite ending inside no toggle would strand the remaining children: refused.
    ScratchpadEditorController cut({ScratchpadBlock::toggle(text("T"), false, {para("a"), para("b")})});
    setCaret(*cut.textView(), 3, 0); // "T\na"
    target = cut.makeTransformTarget();
    QVERIFY(!cut.applyTransform(QStringLiteral("plain"), target, ScratchpadEditSource::typed()));
    // Ending inside exactly one toggle: it keeps its id, state and remaining children.
    QVERIFY(cut.applyTransform(QStringLiteral(":::toggle{open} New\n\nx\n\n:::"), target, ScratchpadEditSource::typed()));
    QH_COMPARE_BLOCKS(cut.projectedBlocks(), (ScratchpadBlocks{ScratchpadBlock::toggle(text("New"), false, {para("x"), para("b")})}));
}

void tst_ScratchpadEditorController::tableView()
{
    ScratchpadEditorController controller({ScratchpadBlock::tableBlock(table(2, 3))});
    controller.textView()->resize(500, 400);
    controller.textView()->show();
    auto *grid = attachmentView<ScratchpadTableView>(controller.textView());
    QVERIFY(grid);
    grid->layoutCells(301);
    QCOMPARE(grid->rowHeights(), (QList<double>{28, 28}));
    QCOMPARE(grid->heightForWidth(301), 57.0);
    const auto enabled = [grid](int row, int column, const QString &id) {
        for (const QHMenuItem &item : grid->cellMenu(row, column)) {
            if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row); action && action->id == id)
                return action->isEnabled;
        }
        return false;
    };
    QVERIFY(!enabled(0, 0, QStringLiteral("delete-row")));
    QVERIFY(!enabled(1, 0, QStringLiteral("delete-row"))); // a two-row table keeps both
    QVERIFY(enabled(1, 0, QStringLiteral("delete-column")));
    grid->insertRow(std::max(0, 1)); // "Insert row above" on the header
    QCOMPARE(grid->attachment()->tableData.rows.size(), 3);
    QVERIFY(enabled(1, 0, QStringLiteral("delete-row")));

    // Bold typed into a header cell is stored without the implied bold.
    grid = attachmentView<ScratchpadTableView>(controller.textView());
    ScratchpadTableCell *header = grid->cells()[0][0];
    header->setFocus();
    QTest::keyClicks(header, QStringLiteral("H"));
    settle();
    QCOMPARE(grid->attachment()->tableData.rows[0][0], text("H"));
    // Typing while read-only is reverted.
    controller.setReadOnly(true);
    header->setReadOnly(false);
    header->insertPlainText(QStringLiteral("zz"));
    QCOMPARE(grid->attachment()->tableData.rows[0][0], text("H"));
    QCOMPARE(header->toPlainText(), QStringLiteral("H"));
    controller.setReadOnly(false);
    // Tab from the last cell leaves the table.
    grid->moveFrom(grid->cells().last().last(), Qt::Key_Tab, Qt::NoModifier);
    QCOMPARE(controller.textView()->textCursor().position(), 2);
}

// A read-only note still lets the keyboard walk its table: Tab, Shift+Tab and Return move
// between cells as they do while editing, and out of the last cell to after the table.
void tst_ScratchpadEditorController::tableKeysMoveWhileReadOnly()
{
    ScratchpadEditorController controller({ScratchpadBlock::tableBlock(table(2, 2)), para("after")});
    controller.textView()->resize(500, 400);
    controller.textView()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.textView()));
    controller.setReadOnly(true);
    auto *grid = attachmentView<ScratchpadTableView>(controller.textView());
    QVERIFY(grid);
    const auto cell = [grid](int row, int column) { return grid->cells()[row][column]; };
    // The window's keyboard holder, whether or not the window is the active one.
    const auto holder = [&controller] { return controller.textView()->window()->focusWidget(); };
    grid->focusCell(0, 0);
    QCOMPARE(holder(), cell(0, 0));
    QTest::keyClick(cell(0, 0), Qt::Key_Backtab, Qt::ShiftModifier); // the first cell: nowhere to go
    QCOMPARE(holder(), cell(0, 0));
    QTest::keyClick(cell(0, 0), Qt::Key_Tab);
    QCOMPARE(holder(), cell(0, 1));
    QTest::keyClick(cell(0, 1), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(holder(), cell(0, 0));
    QTest::keyClick(cell(0, 0), Qt::Key_Return);
    QCOMPARE(holder(), cell(1, 0));
    QTest::keyClick(cell(1, 0), Qt::Key_Tab);
    QTest::keyClick(cell(1, 1), Qt::Key_Tab);
    QCOMPARE(holder(), controller.textView());
    QCOMPARE(controller.textView()->textCursor().position(), 2);
    QH_COMPARE_BLOCKS(controller.projectedBlocks(), (ScratchpadBlocks{ScratchpadBlock::tableBlock(table(2, 2)), para("after")}));
}

// A cell's Undo takes back what was typed into it, never the text it was filled with: neither as
// the note opens nor after a row is inserted and every cell is built again.
void tst_ScratchpadEditorController::undoInACellTakesBackOnlyWhatWasTyped()
{
    ScratchpadTable filled;
    filled.rows = {{text("a"), text("b")}, {text("c"), text("d")}};
    ScratchpadEditorController controller({ScratchpadBlock::tableBlock(filled)});
    controller.textView()->resize(500, 400);
    controller.textView()->show();
    QVERIFY(QTest::qWaitForWindowExposed(controller.textView()));
    auto *grid = attachmentView<ScratchpadTableView>(controller.textView());
    QVERIFY(grid);
    const auto undo = [](ScratchpadTableCell *cell) {
        cell->setFocus();
        QTest::keyClick(cell, Qt::Key_Z, Qt::ControlModifier);
        settle();
    };
    ScratchpadTableCell *cell = grid->cells()[1][1];
    undo(cell);
    QCOMPARE(cell->toPlainText(), QStringLiteral("d"));
    QCOMPARE(grid->attachment()->tableData.rows[1][1], text("d"));
    QTest::keyClicks(cell, QStringLiteral("e"));
    settle();
    QCOMPARE(grid->attachment()->tableData.rows[1][1], text("de"));
    undo(cell);
    undo(cell);
    QCOMPARE(grid->attachment()->tableData.rows[1][1], text("d"));

    // The note turning read-only and back (a transform run and cancelled) keeps what the cell
    // can take back.
    QTest::keyClicks(cell, QStringLiteral("f"));
    settle();
    QCOMPARE(grid->attachment()->tableData.rows[1][1], text("df"));
    controller.setReadOnly(true);
    controller.setReadOnly(false);
    undo(cell);
    QCOMPARE(grid->attachment()->tableData.rows[1][1], text("d"));

    grid->insertRow(1);
    cell = grid->cells()[2][1];
    undo(cell);
    QCOMPARE(cell->toPlainText(), QStringLiteral("d"));
    QH_COMPARE_BLOCKS(controller.projectedBlocks(),
                      (ScratchpadBlocks{ScratchpadBlock::tableBlock(ScratchpadTable{{{text("a"), text("b")}, {{}, {}}, {text("c"), text("d")}}})}));
}

void tst_ScratchpadEditorController::imageView()
{
    ScratchpadEditorController controller({image(QStringLiteral("00000000-0000-0000-0000-00000000000A"), 300, 200)});
    controller.textView()->resize(700, 400);
    controller.textView()->show();
    auto *picture = attachmentView<ScratchpadImageView>(controller.textView());
    QVERIFY(picture);
    // No stored picture to read: its place stays as empty as the paper around it.
    const QImage shot = controller.textView()->viewport()->grab().toImage();
    QCOMPARE(shot.pixelColor(picture->geometry().topLeft() + QPoint(150, 100)),
             shot.pixelColor(shot.width() - 2, shot.height() - 2));
    QCOMPARE(ScratchpadAttachment::imageHeight({{}, 1200, 800}, 600), 408.0);
    QCOMPARE(ScratchpadAttachment::imageHeight({{}, 0, 800}, 600), 8.0);
    picture->drag(ScratchpadResizeHandle::Phase::Began, QPointF(10, 10));
    picture->drag(ScratchpadResizeHandle::Phase::Changed, QPointF(60, 99));
    QCOMPARE(picture->attachment()->ref.width, 350.0);
    QCOMPARE(picture->attachment()->ref.height, 233.0);
    picture->drag(ScratchpadResizeHandle::Phase::Changed, QPointF(-500, 10));
    QCOMPARE(picture->attachment()->ref.width, 100.0);
    picture->drag(ScratchpadResizeHandle::Phase::Ended, QPointF(2000, 10));
    QCOMPARE(picture->attachment()->ref.width, 600.0);
    // Read-only: no controls and no resizing.
    picture->setHovered(true);
    QVERIFY(picture->removeButton()->isVisibleTo(picture));
    controller.setReadOnly(true);
    QVERIFY(!picture->removeButton()->isVisibleTo(picture));
    picture->drag(ScratchpadResizeHandle::Phase::Began, QPointF(10, 10));
    picture->drag(ScratchpadResizeHandle::Phase::Changed, QPointF(200, 10));
    QCOMPARE(picture->attachment()->ref.width, 600.0);
    // The size is saved with the note.
    QCOMPARE(controller.projectedBlocks().front().image.width, 600.0);
    // Assistive tools see a named picture, a remove button and a grip.
    const auto accessible = [](QWidget *w) { return QAccessible::queryAccessibleInterface(w); };
    QCOMPARE(accessible(picture)->role(), QAccessible::Graphic);
    QCOMPARE(accessible(picture)->text(QAccessible::Name), QStringLiteral("Image"));
    QCOMPARE(accessible(picture->removeButton())->role(), QAccessible::Button);
    QCOMPARE(accessible(picture->removeButton())->text(QAccessible::Name), QStringLiteral("Remove image"));
    const auto *grip = picture->findChild<ScratchpadResizeHandle *>();
    QVERIFY(grip);
    QCOMPARE(accessible(const_cast<ScratchpadResizeHandle *>(grip))->role(), QAccessible::Grip);
}

// In a line narrower than the largest size, dragging wider stops at the line's width.
void tst_ScratchpadEditorController::imageResizeStopsAtTheLineWidth()
{
    ScratchpadEditorController controller({image(QStringLiteral("00000000-0000-0000-0000-00000000000B"), 300, 200)});
    controller.textView()->resize(432, 400);
    controller.textView()->show();
    auto *picture = attachmentView<ScratchpadImageView>(controller.textView());
    QVERIFY(picture);
    QTRY_VERIFY(picture->width() > 300 && picture->width() < 600);
    const double line = picture->width();
    picture->drag(ScratchpadResizeHandle::Phase::Began, QPointF(10, 10));
    picture->drag(ScratchpadResizeHandle::Phase::Ended, QPointF(2000, 10));
    QCOMPARE(picture->attachment()->ref.width, line);
    QCOMPARE(picture->attachment()->ref.height, std::round(200.0 / 300.0 * line));
}

// The picture at its stored size, never wider than the line, its height rounded; the remove
// button 6 in from the picture's right edge and the grip's corner on the picture's corner.
void tst_ScratchpadEditorController::imageFrames_data()
{
    QTest::addColumn<QSizeF>("stored");
    QTest::addColumn<int>("line");
    QTest::addColumn<QRectF>("picture");
    QTest::addColumn<QRect>("grip");
    QTest::addColumn<QRect>("remove");
    QTest::newRow("wider than the line") << QSizeF(1200, 800) << 500 << QRectF(0, 4, 500, 333) << QRect(486, 323, 14, 14)
                                         << QRect(472, 10, 22, 22);
    QTest::newRow("narrower than the line") << QSizeF(300, 200) << 500 << QRectF(0, 4, 300, 200) << QRect(286, 190, 14, 14)
                                            << QRect(272, 10, 22, 22);
    QTest::newRow("no width") << QSizeF(0, 0) << 500 << QRectF(0, 4, 0, 0) << QRect(-14, -10, 14, 14) << QRect(-28, 10, 22, 22);
}

void tst_ScratchpadEditorController::imageFrames()
{
    QFETCH(QSizeF, stored);
    QFETCH(int, line);
    QFETCH(QRectF, picture);
    QFETCH(QRect, grip);
    QFETCH(QRect, remove);
    ScratchpadImageView view(ScratchpadAttachment::image({QUuid::createUuid(), stored.width(), stored.height()}));
    view.resize(line, 400);
    view.show(); // a hidden widget hears of its size only once shown
    QCOMPARE(view.pictureFrame(), picture);
    QCOMPARE(view.handle()->geometry(), grip);
    QCOMPARE(view.removeButton()->geometry(), remove);
}

// A drag counts only its horizontal movement from where it began, keeps the stored aspect ratio
// and stops at 100; a note that is read-only, or a move with no drag begun, changes nothing.
void tst_ScratchpadEditorController::imageDragSteps_data()
{
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("begun");
    QTest::addColumn<QPointF>("to");
    QTest::addColumn<QSizeF>("stored");
    QTest::newRow("50 to the right") << false << true << QPointF(60, 400) << QSizeF(350, 233);
    QTest::newRow("below the smallest") << false << true << QPointF(-500, 10) << QSizeF(100, 67);
    QTest::newRow("read-only") << true << true << QPointF(60, 10) << QSizeF(300, 200);
    QTest::newRow("never begun") << false << false << QPointF(60, 10) << QSizeF(300, 200);
}

void tst_ScratchpadEditorController::imageDragSteps()
{
    QFETCH(bool, readOnly);
    QFETCH(bool, begun);
    QFETCH(QPointF, to);
    QFETCH(QSizeF, stored);
    ScratchpadEditorController controller({image(QStringLiteral("00000000-0000-0000-0000-00000000000C"), 300, 200)});
    controller.textView()->resize(600, 400);
    controller.textView()->show();
    auto *picture = attachmentView<ScratchpadImageView>(controller.textView());
    QVERIFY(picture);
    QTRY_VERIFY(picture->width() >= 350);
    controller.setReadOnly(readOnly);
    picture->setHovered(true);
    QCOMPARE(picture->handle()->isVisible(), !readOnly);
    QCOMPARE(picture->removeButton()->isVisible(), !readOnly);
    if (begun)
        picture->drag(ScratchpadResizeHandle::Phase::Began, QPointF(10, 10));
    picture->drag(ScratchpadResizeHandle::Phase::Changed, to);
    QCOMPARE(QSizeF(picture->attachment()->ref.width, picture->attachment()->ref.height), stored);
}

void tst_ScratchpadEditorController::placeholderAndInsets()
{
    ScratchpadEditorController controller({});
    ScratchpadEditorView view(&controller);
    view.resize(500, 300);
    view.show();
    QVERIFY(!view.placeholder()->isVisibleTo(&view)); // no dictation key
    view.setDictationKey(QStringLiteral("Alt"));
    QVERIFY(view.placeholder()->isVisibleTo(&view));
    // One element for assistive tools: the key and the hint together.
    QAccessibleInterface *hint = QAccessible::queryAccessibleInterface(view.placeholder());
    QCOMPARE(hint->role(), QAccessible::StaticText);
    QCOMPARE(hint->text(QAccessible::Name), QStringLiteral("Alt to dictate"));
    view.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&view));
    controller.textView()->setFocus();
    QTRY_VERIFY(controller.hasFocus());
    QVERIFY(!view.placeholder()->isVisibleTo(&view));
    view.setExtraBottomInset(60);
    QCOMPARE(view.bottomInset(), 98.0);
    // The view goes first, its text view holding the keyboard: the focus leaving on the way
    // out reaches no view half gone (the sanitizer build checks).
}

// The dictation key is handed over at every hotkey publish, mostly unchanged: a reader on the
// hint hears it again only when the key is another. The sentinel fails a name told again.
void tst_ScratchpadEditorController::placeholderTellsItsNameOnlyWhenTheKeyChanges()
{
    ScratchpadEditorController controller({});
    ScratchpadEditorView view(&controller);
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    view.setDictationKey(QStringLiteral("Alt"));
    view.setDictationKey(QStringLiteral("Alt"));
    QCOMPARE(view.placeholder()->accessibleName(), QStringLiteral("Alt to dictate"));
    view.setDictationKey(QStringLiteral("Right Ctrl"));
    QCOMPARE(view.placeholder()->accessibleName(), QStringLiteral("Right Ctrl to dictate"));
}

// The key cap as drawn, zoomed in on its top left corner, where the kit's continuous corner and
// a circular one part by a few hundredths of a point: the outline there is the continuous one.
void tst_ScratchpadEditorController::placeholderKeyCapHasTheKitsCorners()
{
    ScratchpadPlaceholder placeholder;
    placeholder.setKey(QStringLiteral("Alt"));
    placeholder.resize(placeholder.sizeHint());
    const QRectF cap = placeholder.keyCapRect();
    const QPainterPath continuous = QHShapeTokens::roundedRect(cap, 6);
    const QPainterPath circular = QHShapeTokens::roundedRect(cap, 6, QHCornerStyle::circular);
    // The column of the corner where the two outlines lie furthest apart.
    double bestX = 0;
    QList<double> ys;
    for (double x = cap.left() + 0.25; x < cap.left() + 6; x += 0.25) {
        QList<double> parted;
        for (double y = cap.top(); y < cap.top() + 6; y += 0.001)
            if (continuous.contains(QPointF(x, y)) != circular.contains(QPointF(x, y)))
                parted << y;
        if (parted.size() > ys.size()) {
            ys = parted;
            bestX = x;
        }
    }
    QVERIFY(ys.size() > 40);
    const QPointF between(bestX, (ys.first() + ys.last()) / 2);
    const QRectF corner(cap.topLeft(), QSizeF(8, 8));
    QImage zoomed((corner.size() * 100).toSize(), QImage::Format_ARGB32_Premultiplied);
    zoomed.fill(Qt::transparent);
    {
        QPainter painter(&zoomed);
        painter.scale(100, 100);
        painter.translate(-corner.topLeft());
        placeholder.render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    const QColor drawn = zoomed.pixelColor(((between - corner.topLeft()) * 100).toPoint());
    QCOMPARE(drawn.alpha() > 128, continuous.contains(between));
}

// The hint stays away while the empty note is the one typed in, whatever takes the keyboard for
// a moment: a menu opened over it, another window. Only focus moved to another widget of the
// note's window brings it back, also when the move was made while that window was in the
// background.
void tst_ScratchpadEditorController::placeholderFollowsTheNotesKeyboardNotTheApplications()
{
    ScratchpadEditorController controller({});
    QWidget window;
    auto *view = new ScratchpadEditorView(&controller, &window);
    auto *other = new QLineEdit(&window);
    view->setGeometry(0, 0, 500, 260);
    other->setGeometry(0, 270, 200, 24);
    view->setDictationKey(QStringLiteral("Alt"));
    window.resize(500, 300);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    controller.textView()->setFocus();
    QTRY_VERIFY(controller.hasFocus());
    QVERIFY(!view->placeholder()->isVisibleTo(&window));

    QWidget menu(nullptr, Qt::Popup);
    auto *menuField = new QLineEdit(&menu);
    menu.resize(120, 40);
    menu.show();
    menuField->setFocus(Qt::PopupFocusReason);
    QTRY_VERIFY(menuField->hasFocus());
    QVERIFY(!controller.textView()->hasFocus());
    QVERIFY(controller.hasFocus());
    QVERIFY(!view->placeholder()->isVisibleTo(&window));
    menu.close();

    QWidget elsewhere;
    elsewhere.resize(100, 100);
    elsewhere.show();
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(controller.hasFocus());
    QVERIFY(!view->placeholder()->isVisibleTo(&window));

    // Moved in the background: no focus event reaches the note, the window's return says it.
    other->setFocus();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(other->hasFocus());
    QVERIFY(!controller.hasFocus());
    QVERIFY(view->placeholder()->isVisibleTo(&window));

    controller.textView()->setFocus();
    QTRY_VERIFY(controller.hasFocus());
    other->setFocus();
    QVERIFY(!controller.hasFocus());
    QVERIFY(view->placeholder()->isVisibleTo(&window));

    // Focus cleared while the window is in the background.
    controller.textView()->setFocus();
    QTRY_VERIFY(controller.hasFocus());
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(controller.hasFocus());
    controller.textView()->clearFocus();
    QVERIFY(!controller.hasFocus());
    QVERIFY(view->placeholder()->isVisibleTo(&window));
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    // The note taken off its window while that window is in the background.
    controller.textView()->setFocus();
    QTRY_VERIFY(controller.hasFocus());
    elsewhere.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&elsewhere));
    QVERIFY(controller.hasFocus());
    view->hide();
    QVERIFY(!controller.hasFocus());
}

// Ctrl+F in the note shows the find bar above the text; typing finds (case ignored) from the
// caret, Return and Shift+Return step with wrapping, a closed toggle's lines are left out, and
// Escape closes the bar with the match selected and the keyboard back in the note.
// A note asked to take the keyboard while it is in no shown window (a note opened behind the
// scenes, a dictation into a hidden scratchpad) takes it when its window shows, once: the note
// shown again later leaves the keyboard where the user moved it.
void tst_ScratchpadEditorController::keyboardAskedOutsideAWindowComesOnceOnArrival()
{
    ScratchpadEditorController controller({});
    ScratchpadTextView *text = controller.textView();
    text->focusesWhenInWindow = true;
    QWidget window;
    auto *other = new QLineEdit(&window);
    other->setGeometry(0, 270, 200, 24);
    other->setFocus();
    auto *view = new ScratchpadEditorView(&controller, &window);
    view->setGeometry(0, 0, 500, 260);
    QVERIFY(text->focusesWhenInWindow); // not in a shown window yet
    window.resize(500, 300);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(text->hasFocus());
    QVERIFY(controller.hasFocus());
    QVERIFY(!text->focusesWhenInWindow);

    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // The note shown again (another tab and back): the request was honoured already.
    view->hide();
    view->show();
    QTRY_VERIFY(text->isVisible());
    QVERIFY(other->hasFocus());
    QVERIFY(!controller.hasFocus());
}

void tst_ScratchpadEditorController::findBarFindsAsTheUserTypes()
{
    ScratchpadEditorController controller(
        {para("Pear tart"), para("apples and pears"),
         ScratchpadBlock::toggle(text("Folded"), false, {para("a hidden pear")}), para("last pear")});
    ScratchpadEditorView view(&controller);
    view.resize(500, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    ScratchpadTextView *note = controller.textView();
    QTextCursor caret(note->document());
    caret.setPosition(3); // inside the first "Pear": finding starts after it
    note->setTextCursor(caret);
    note->setFocus();
    ScratchpadFindBar *bar = view.findBar();
    QVERIFY(bar->isHidden());
    QTest::keyClick(note, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(!bar->isHidden());
    QCOMPARE(note->geometry().top(), ScratchpadFindBar::barHeight);
    QTest::keyClicks(bar->field(), QStringLiteral("PEAR"));
    QCOMPARE(bar->matchCount(), 3); // not the one in the closed toggle
    QCOMPARE(bar->countText(), QStringLiteral("2 of 3"));
    QCOMPARE(note->textCursor().selectedText(), QStringLiteral("pear"));
    QCOMPARE(note->extraSelections().size(), 3);
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(bar->countText(), QStringLiteral("3 of 3"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    QCOMPARE(bar->countText(), QStringLiteral("1 of 3"));
    QTest::keyClick(bar->field(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(bar->countText(), QStringLiteral("3 of 3"));
    QTest::keyClicks(bar->field(), QStringLiteral("s!"));
    QCOMPARE(bar->countText(), QStringLiteral("No matches"));
    QTest::keyClick(bar->field(), Qt::Key_Backspace);
    QCOMPARE(bar->countText(), QStringLiteral("1 of 1"));
    // The note changing under the bar: the matches follow, the selection stays.
    QTextCursor end(note->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QStringLiteral(" and more pears"));
    QCOMPARE(bar->countText(), QStringLiteral("1 of 2"));
    QCOMPARE(note->extraSelections().size(), 2);
    QCOMPARE(note->textCursor().selectionStart(), 21);
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    QVERIFY(bar->isHidden());
    QCOMPARE(note->geometry().top(), 0);
    QVERIFY(note->extraSelections().isEmpty());
    QCOMPARE(note->textCursor().selectedText(), QStringLiteral("pears"));
    QCOMPARE(note->text(), QStringLiteral("Pear tart\napples and pears\nFolded\na hidden pear\nlast pear and more pears"));
}

// The note's menu (and a table cell's) opens as the window's own menu, through the window's
// menu registry; once that registry has gone, a request opens nothing, neither there nor as a
// menu of its own.
void tst_ScratchpadEditorController::menusGoThroughTheWindowsRegistryWhileItLasts()
{
    ScratchpadEditorController controller({para("words")});
    QWidget window;
    auto *host = new QHOverlayHost(&window);
    auto *view = new ScratchpadEditorView(&controller, &window);
    view->setGeometry(0, 0, 400, 200);
    window.resize(400, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const auto restore = qScopeGuard([] { QHMenuWindow::shared().close(); });
    ScratchpadTextView *text = controller.textView();
    const auto askForMenu = [text] {
        QContextMenuEvent event(QContextMenuEvent::Keyboard, text->cursorRect().center(), text->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(text, &event);
    };
    askForMenu();
    QVERIFY(host->popovers()->current().has_value());
    QVERIFY(!QHMenuWindow::shared().popup(0));
    host->popovers()->dismiss();
    delete host;
    askForMenu();
    QVERIFY(!QHMenuWindow::shared().popup(0));
}

QTEST_MAIN(tst_ScratchpadEditorController)
#include "tst_ScratchpadEditorController.moc"
