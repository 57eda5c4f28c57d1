/*
 * Drives the note editor's text view with keys, clicks, input method events and scrolling, then
 * checks the blocks read back, the caret, the undo history and the pixels drawn. Most tests load
 * blocks, act on the view and compare view.blocks() or a position in the flat text, where one
 * character separates two blocks and an attachment takes one character of its own. The clipboard
 * and the current ScratchpadSpelling are shared by the whole process, so a test that installs a
 * spelling object takes it away again when it ends.
 */
#include "ScratchpadEditorTestSupport.h"

#include "ui/scratchpad/editor/ScratchpadEditorParts.h"
#include "ui/scratchpad/editor/ScratchpadRestyler.h"
#include "ui/scratchpad/editor/ScratchpadSpelling.h"
#include "ui/scratchpad/editor/ScratchpadTableView.h"
#include "sentinel/Sentinel.h"
#include "ui/design/controls/QHScrollBar.h"
#include "vocabulary/correction/SpellChecker.h"

#include <QAccessible>
#include <QClipboard>
#include <QEnterEvent>
#include <QMimeData>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextDocument>

using namespace qh;
using namespace qh::test;
using Kind = ScratchpadBlockStyle::Kind;
using Case = Kind::Case;

// Qt Test runs the private slots in the order they are declared here, whatever the order of the
// definitions below, and feeds a test from the slot of the same name ending in _data. A new test
// with a table therefore needs both declarations. load() is a helper with arguments and stands
// outside the slots.
class tst_ScratchpadTextView : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void blocksToTheEditorAndBack_data();
    void blocksToTheEditorAndBack();
    void loadLeavesNothingToUndoAndReportsNothing();
    void bottomInsetLeavesTheUndoHistory();
    void longNoteScrollsUnderTheKitsBar();
    void typingRules_data();
    void typingRules();
    void ruleStepsAreNamedAndUndoable();
    void noRuleWhileComposing();
    void composedText_data();
    void composedText();
    void blockKeys_data();
    void blockKeys();
    void markShortcuts();
    void commandsUndoAsOneNamedStep_data();
    void commandsUndoAsOneNamedStep();
    void trailingBlockCommandOnTheEmptyLastLine();
    void readOnlyRefusesEveryEdit();
    void insertBlocks_data();
    void insertBlocks();
    void dictation();
    void attachments();
    void closedTogglesHideTheirChildren();
    void blockActions();
    void checkBoxClicks_data();
    void checkBoxClicks();
    void aQuickSecondClickOnAControlFlipsItBack_data();
    void aQuickSecondClickOnAControlFlipsItBack();
    void disclosureClicksAndHover();
    void hoverFollowsTheTextScrolledUnderThePointer();
    void hoverGoesWithThePointerOffTheText();
    void hoverComesWithThePointerEnteringAtRest();
    void decorations();
    void textSitsInTheMiddleOfItsLine_data();
    void textSitsInTheMiddleOfItsLine();
    void anImageTakesTheLineUnderTheTextAboveIt();
    void aPointAnywhereInALineIsThatLines_data();
    void aPointAnywhereInALineIsThatLines();
    void renumberedItemsBelowAnEditAreRepainted_data();
    void renumberedItemsBelowAnEditAreRepainted();
    void headingsCarryTheirMarkInTheChevronsPlace();
    void caretIsDrawnInTheCaretColour();
    void tableCellCaretIsDrawnInTheCaretColour();
    void caretBesideAnAttachmentIsALineHigh();
    void links_data();
    void links();
    void typingAfterCodeIsPlain();
    void typingTakesTheMarksBesideTheCaret_data();
    void typingTakesTheMarksBesideTheCaret();
    void keysStepOverClosedToggleLines_data();
    void keysStepOverClosedToggleLines();
    void noteEndingInAClosedToggle();
    void linkAtSelectionTakesTheWholeLink_data();
    void linkAtSelectionTakesTheWholeLink();
    void dictationBesideAnAttachment_data();
    void dictationBesideAnAttachment();
    void misspeltWordsReachAssistiveTechnology();
    void keyboardMenuIsTheCaretsOne();
    void spellingMenuOverAMisspelling_data();
    void spellingMenuOverAMisspelling();
    void aGuessTakesTheWordWhereItIsNow_data();
    void aGuessTakesTheWordWhereItIsNow();
    void copyKeysReportTheCopy_data();
    void copyKeysReportTheCopy();
    void aClipboardManagerKeepingTheCopyIsNoLaterCopy();
    void tableCellsMarkMisspellings();
    void tableCellsFollowTheAppearance();
    void marksWaitForTheDictionary();

private:
    // Puts a note into the view, gives the view 500 by 400 and shows it. The size is set on each
    // call, so a test that depends on another width, as the one for wrapped text does, resizes
    // after loading. It can be called again on the same view, which then starts over with the new
    // blocks and a clean undo history.
    void load(ScratchpadTextView &view, const ScratchpadBlocks &blocks)
    {
        view.load(blocks);
        view.resize(500, 400);
        view.show();
    }
};

void tst_ScratchpadTextView::blocksToTheEditorAndBack_data()
{
    QTest::addColumn<ScratchpadBlocks>("blocks");
    ScratchpadTable table;
    // The last cell is empty on purpose: an empty cell has to come back as a cell, so that the
    // second row still has two columns.
    table.rows = {{text("a"), text("b")}, {text("c"), {}}};
    QTest::newRow("every kind") << ScratchpadBlocks{
        heading("Title", 2, 1),
        ScratchpadBlock::paragraph({{run("plain "), run("bold", ScratchpadMarks::Bold), run(QStringLiteral(u"\u2028link"), 0, QUrl("https://example.com/a"))}}),
        bullet("b", 0), numbered("n", 3, 1), checkItem("c", true, 2), quote("q"), ScratchpadBlock::rule(),
        image(QStringLiteral("00000000-0000-0000-0000-00000000000A"), 1200, 800), ScratchpadBlock::tableBlock(table),
        ScratchpadBlock::toggle(text("T"), false, {para("child"), ScratchpadBlock::toggle(text("inner"), true, {bullet("deep")})}),
        para("after")};
    // An empty last block has no characters that could carry its style, so a heading there is the
    // case most easily lost on the way back. The empty note is likewise one empty paragraph, not
    // an empty list of blocks.
    QTest::newRow("ends with an empty heading") << ScratchpadBlocks{para("x"), heading("", 1)};
    QTest::newRow("empty note") << ScratchpadBlocks{para("")};
}

void tst_ScratchpadTextView::blocksToTheEditorAndBack()
{
    QFETCH(ScratchpadBlocks, blocks);
    ScratchpadTextView view;
    load(view, blocks);
    settle();
    QH_COMPARE_BLOCKS(view.blocks(), blocks);
}

// The callback is set before load() so that a report made by the loading itself would be counted.
// After loading, the count is still 0, there is nothing to undo and the caret stands at the end of
// the text, here position 6: one character, the separator and four letters.
void tst_ScratchpadTextView::loadLeavesNothingToUndoAndReportsNothing()
{
    ScratchpadTextView view;
    int reports = 0;
    view.onContentChange = [&reports](const ScratchpadEditSource &) { ++reports; };
    load(view, {para("a"), heading("Last", 2)});
    QCOMPARE(reports, 0);
    QVERIFY(!view.document()->isUndoAvailable());
    QCOMPARE(view.textCursor().position(), view.textLength());
    // Text typed at the very end continues the last block.
    type(view, QStringLiteral("s"));
    // One typed character gives exactly one report, and it joins the heading, not a new plain
    // paragraph after it.
    QCOMPARE(reports, 1);
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("a"), heading("Lasts", 2)}));
}

// The room under the last line follows the bars over the editor: it scrolls the text further
// and is no edit, so typing before a change of it is still undone step by step.
void tst_ScratchpadTextView::bottomInsetLeavesTheUndoHistory()
{
    ScratchpadTextView view;
    int reports = 0;
    view.onContentChange = [&reports](const ScratchpadEditSource &) { ++reports; };
    ScratchpadBlocks lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(para(QStringLiteral("line %1").arg(i)));
    load(view, lines);
    view.setBottomInset(38);
    settle();
    // The range of the scroll bar is the measure of the room: with the text unchanged, a larger
    // inset must raise the maximum by exactly the added points, and a smaller one must give them
    // back.
    const int room = view.verticalScrollBar()->maximum();
    type(view, QStringLiteral(" one"));
    // Without this break the two typings could merge into one undo step, and the two separate
    // undos at the end of the test would have nothing to tell apart.
    view.breakUndoCoalescing();
    type(view, QStringLiteral(" two"));
    const int steps = view.document()->availableUndoSteps();
    const int typed = reports;

    view.setBottomInset(38 + 52); // a bar opens
    settle();
    QCOMPARE(view.verticalScrollBar()->maximum(), room + 52);
    view.setBottomInset(38); // and closes
    settle();
    QCOMPARE(view.verticalScrollBar()->maximum(), room);
    // A resize lays the text out again; the room stays.
    view.resize(480, 380);
    // The view has just become narrower and lower, so the earlier maximum no longer applies. The
    // test measures again with no inset and expects exactly 200 more with an inset of 200.
    view.setBottomInset(0);
    settle();
    const int none = view.verticalScrollBar()->maximum();
    view.setBottomInset(200);
    settle();
    QCOMPARE(view.verticalScrollBar()->maximum(), none + 200);

    // Given before the text is laid out, as a card does, the room is there once it is; a short
    // note gets it too.
    ScratchpadTextView early;
    // The inset of 420 is larger than the 400 points of the view's height, so even a single short
    // line must be scrollable. One view gets the inset before its text and the other after it, and
    // both must end with the same range.
    early.setBottomInset(420);
    load(early, {para("short")});
    ScratchpadTextView late;
    load(late, {para("short")});
    settle();
    late.setBottomInset(420);
    settle();
    QVERIFY(late.verticalScrollBar()->maximum() > 0);
    QCOMPARE(early.verticalScrollBar()->maximum(), late.verticalScrollBar()->maximum());

    // Changing the inset five times and resizing once must have added neither a report nor an undo
    // step. The two undos then take back " two" and " one" in turn, which shows that the history
    // itself was left whole and not just its length.
    QCOMPARE(reports, typed);
    QCOMPARE(view.document()->availableUndoSteps(), steps);
    view.undoStep();
    QCOMPARE(view.text().section(QLatin1Char('\n'), -1), QStringLiteral("line 39 one"));
    view.undoStep();
    QCOMPARE(view.text().section(QLatin1Char('\n'), -1), QStringLiteral("line 39"));
}

// A note longer than the view scrolls under the design kit's thin bar, never the toolkit's.
void tst_ScratchpadTextView::longNoteScrollsUnderTheKitsBar()
{
    ScratchpadTextView view;
    ScratchpadBlocks lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(para(QStringLiteral("line %1").arg(i)));
    load(view, lines);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    auto *bar = view.findChild<QHScrollBar *>();
    QVERIFY(bar);
    // The kit's bar works on the view's own vertical scroll bar, which stays the source of range
    // and value although it is hidden. This is why other tests here read and set
    // verticalScrollBar() to scroll the note.
    QCOMPARE(bar->target(), view.verticalScrollBar());
    QVERIFY(bar->isVisible());
    QVERIFY(!view.verticalScrollBar()->isVisible());
    QCOMPARE(view.viewport()->width(), view.width()); // the text keeps the whole width under the bar
}

void tst_ScratchpadTextView::typingRules_data()
{
    QTest::addColumn<ScratchpadBlocks>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<ScratchpadBlocks>("expected");

    // The rules turn typed Markdown into styles as soon as a marker is complete. The rows come in
    // pairs where they can: an input that changes the block, and a near miss that has to stay as
    // typed, such as six and seven number signs.
    const ScratchpadBlocks empty{para("")};
    QTest::newRow("# heading") << empty << 0 << "# Title" << ScratchpadBlocks{heading("Title")};
    QTest::newRow("###### level 6") << empty << 0 << "###### x" << ScratchpadBlocks{heading("x", 6)};
    QTest::newRow("seven # stay") << empty << 0 << "####### x" << ScratchpadBlocks{para("####### x")};
    // The caret is at 0, in front of existing text. The marker is taken out and the rest of the
    // line stays as the heading's text, so the rule works on a line that is not empty.
    QTest::newRow("# before text") << ScratchpadBlocks{para("Words")} << 0 << "# " << ScratchpadBlocks{heading("Words")};
    QTest::newRow("- bullet") << empty << 0 << "- item" << ScratchpadBlocks{bullet("item")};
    QTest::newRow("+ bullet") << empty << 0 << "+ item" << ScratchpadBlocks{bullet("item")};
    // Which rule applies depends on the block the caret is in. A dash makes a bullet of a
    // paragraph or of a check item but stays text in a heading, and a number stays text in a
    // bullet.
    QTest::newRow("- in a heading stays") << ScratchpadBlocks{heading("")} << 0 << "- x" << ScratchpadBlocks{heading("- x")};
    QTest::newRow("- in a check item makes a bullet") << ScratchpadBlocks{checkItem("", false)} << 0 << "- x" << ScratchpadBlocks{bullet("x")};
    QTest::newRow("1. ordered") << empty << 0 << "1. one" << ScratchpadBlocks{numbered("one", 1)};
    // The typed number becomes the item's own number, so a list can start at 12. A marker of ten
    // digits is no longer read as a number and stays text.
    QTest::newRow("12) ordered") << empty << 0 << "12) x" << ScratchpadBlocks{numbered("x", 12)};
    QTest::newRow("1. in a bullet stays") << ScratchpadBlocks{bullet("")} << 0 << "1. x" << ScratchpadBlocks{bullet("1. x")};
    QTest::newRow("ten digits stay") << empty << 0 << "1234567890. x" << ScratchpadBlocks{para("1234567890. x")};
    QTest::newRow("[x] done") << empty << 0 << "[x] d" << ScratchpadBlocks{checkItem("d", true)};
    QTest::newRow("[ ] not done") << empty << 0 << "[ ] d" << ScratchpadBlocks{checkItem("d", false)};
    QTest::newRow("> quote") << empty << 0 << "> q" << ScratchpadBlocks{quote("q")};
    QTest::newRow("::: toggle") << empty << 0 << "::: t" << ScratchpadBlocks{ScratchpadBlock::toggle(text("t"), true, {})};
    // The rule takes the whole line, so an empty paragraph is added after it to give the caret a
    // place for text. The line has to hold nothing else: before an existing x, or inside a bullet,
    // the three dashes stay.
    QTest::newRow("--- rule") << empty << 0 << "---" << ScratchpadBlocks{ScratchpadBlock::rule(), para("")};
    // An em dash followed by a hyphen counts like three hyphens, for input where two hyphens have
    // already been turned into one dash.
    QTest::newRow("em dash rule") << empty << 0 << QStringLiteral(u"\u2014-") << ScratchpadBlocks{ScratchpadBlock::rule(), para("")};
    QTest::newRow("--- before text stays") << ScratchpadBlocks{para("x")} << 0 << "---" << ScratchpadBlocks{para("---x")};
    QTest::newRow("--- in a bullet stays") << ScratchpadBlocks{bullet("")} << 0 << "---" << ScratchpadBlocks{bullet("---")};
    QTest::newRow("**bold**") << empty << 0 << "a **word** b"
                              << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("a "), run("word", ScratchpadMarks::Bold), run(" b")}})};
    // The markers have to touch the words they enclose. A space after the opening pair keeps the
    // whole text as typed.
    QTest::newRow("** spaced ** stays") << empty << 0 << "** word **" << ScratchpadBlocks{para("** word **")};
    QTest::newRow("***both***") << empty << 0 << "a ***w***"
                                << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("a "), run("w", ScratchpadMarks::Bold | ScratchpadMarks::Italic)}})};
    QTest::newRow("*italic* after a letter") << empty << 0 << "a*b*"
                                             << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("a"), run("b", ScratchpadMarks::Italic)}})};
    // At the last key the text holds a complete single-star pair around x, with one more star in
    // front of it. It must not become italic, since the opening marker is a double one and could
    // still be closed by a second star.
    QTest::newRow("**x* stays") << empty << 0 << "**x*" << ScratchpadBlocks{para("**x*")};
    QTest::newRow("~~strike~~") << empty << 0 << "~~s~~"
                                << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("s", ScratchpadMarks::Strikethrough)}})};
    QTest::newRow("`code`") << empty << 0 << "`c` d"
                            << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("c", ScratchpadMarks::Code), run(" d")}})};
    QTest::newRow("link") << empty << 0 << "[site](https://example.com) x"
                          << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("site", 0, QUrl("https://example.com")), run(" x")}})};
    // A link rule fires only for an address the view accepts as a link. With another scheme the
    // brackets stay as plain text, so nothing the user typed is lost.
    QTest::newRow("javascript link stays") << empty << 0 << "[a](javascript:x)" << ScratchpadBlocks{para("[a](javascript:x)")};
}

void tst_ScratchpadTextView::typingRules()
{
    QFETCH(ScratchpadBlocks, start);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(ScratchpadBlocks, expected);
    ScratchpadTextView view;
    load(view, start);
    setCaret(view, caret);
    // The keys go in after the caret has been placed, so a rule sees them arrive at that position
    // and not as text that was loaded.
    type(view, keys);
    QH_COMPARE_BLOCKS(view.blocks(), expected);
}

void tst_ScratchpadTextView::ruleStepsAreNamedAndUndoable()
{
    ScratchpadTextView view;
    load(view, {para("")});
    type(view, QStringLiteral("# "));
    QCOMPARE(view.undoActionName(), ScratchpadTextView::formattingAction());
    // The change made by the rule is a step of its own after the typed characters. Undoing it
    // brings back "# " as plain text, and the rule must not fire again on the text it finds there,
    // or the user could never keep the marker.
    view.undoStep();
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("# ")}));
    view.redoStep();
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{heading("")}));

    load(view, {para("")});
    type(view, QStringLiteral("a **b**"));
    QCOMPARE(view.undoActionName(), ScratchpadTextView::formattingAction());
    // The next character is not bold.
    type(view, QStringLiteral("c"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("a "), run("b", ScratchpadMarks::Bold), run("c")}})}));

    // A rule that makes a link is named as a link step, while the block and mark rules above share
    // the name for formatting.
    load(view, {para("")});
    type(view, QStringLiteral("[t](https://e.com)"));
    QCOMPARE(view.undoActionName(), ScratchpadTextView::linkAction());
}

void tst_ScratchpadTextView::noRuleWhileComposing()
{
    ScratchpadTextView view;
    load(view, {para("#")});
    setCaret(view, 1);
    // A pre-edit string is shown at the caret but is not yet part of the document. Shown together,
    // "#" and the pending space look like a finished heading marker, yet the rule has to wait for
    // the commit, because the input method may still replace or drop the pending text.
    QInputMethodEvent composing(QStringLiteral(" "), {});
    QCoreApplication::sendEvent(&view, &composing);
    settle();
    QVERIFY(!view.detectInputRule());
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("#")}));
    // A selection never fires a rule either.
    setCaret(view, 1, 0);
    QVERIFY(!view.detectInputRule());
}

// What an input method commits is typed text: it completes a typing rule, and beside an image it
// goes to a plain line of its own (where the save keeps it), the pending text already there.
void tst_ScratchpadTextView::composedText_data()
{
    QTest::addColumn<ScratchpadBlocks>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("commit");
    QTest::addColumn<ScratchpadBlocks>("expected");
    // In these rows the positions are: a at 0, the separator at 1, the picture at 2. The caret at
    // 2 therefore stands before the picture and the caret at 3 after it, both in the picture's own
    // line.
    const ScratchpadBlock picture = image(QStringLiteral("00000000-0000-0000-0000-00000000000A"), 120, 80);
    QTest::newRow("a committed space completes a heading") << ScratchpadBlocks{para("#")} << 1 << " " << " " << ScratchpadBlocks{heading("")};
    QTest::newRow("a committed marker completes bold") << ScratchpadBlocks{para("**b*")} << 4 << "*" << "*"
                                                       << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("b", ScratchpadMarks::Bold)}})};
    QTest::newRow("composed after an image") << ScratchpadBlocks{para("a"), picture} << 3 << QStringLiteral(u"´") << QStringLiteral(u"é")
                                             << ScratchpadBlocks{para("a"), picture, para(QStringLiteral(u"é"))};
    QTest::newRow("composed before an image") << ScratchpadBlocks{para("a"), picture} << 2 << QStringLiteral(u"´") << QStringLiteral(u"é")
                                              << ScratchpadBlocks{para("a"), para(QStringLiteral(u"é")), picture};
}

void tst_ScratchpadTextView::composedText()
{
    QFETCH(ScratchpadBlocks, start);
    QFETCH(int, caret);
    QFETCH(QString, preedit);
    QFETCH(QString, commit);
    QFETCH(ScratchpadBlocks, expected);
    ScratchpadTextView view;
    load(view, start);
    setCaret(view, caret);
    // Composing takes two events: the first only sets pending text, the second commits the final
    // text with no pending text left. They are sent separately and settled in between, because the
    // view may already have to open a plain line for the pending text, and the commit must then
    // land in that line without opening another.
    QInputMethodEvent composing(preedit, {});
    QCoreApplication::sendEvent(&view, &composing);
    settle();
    QInputMethodEvent committed;
    committed.setCommitString(commit);
    QCoreApplication::sendEvent(&view, &committed);
    settle();
    QH_COMPARE_BLOCKS(view.blocks(), expected);
}

void tst_ScratchpadTextView::blockKeys_data()
{
    QTest::addColumn<ScratchpadBlocks>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<ScratchpadBlocks>("expected");
    QTest::addColumn<int>("caretAfter");

    // Return on an empty list item walks it outwards: from indent 2 to 1 with the bullet kept, and
    // at indent 0 into a plain paragraph. No new line is added, so the caret stays at 2. An empty
    // quote leaves in one go, from indent 2 to an unindented paragraph.
    QTest::newRow("Return on an empty bullet at indent 2") << ScratchpadBlocks{bullet("a"), bullet("", 2)} << 2 << "{Return}"
                                                           << ScratchpadBlocks{bullet("a"), bullet("", 1)} << 2;
    QTest::newRow("Return on an empty bullet at indent 0") << ScratchpadBlocks{bullet("a"), bullet("")} << 2 << "{Return}"
                                                           << ScratchpadBlocks{bullet("a"), para("")} << 2;
    QTest::newRow("Return on an empty quote at indent 2") << ScratchpadBlocks{quote("", 2)} << 0 << "{Return}" << ScratchpadBlocks{para("")} << 0;
    // Only the part before the caret stays a heading. At the very start this leaves an empty
    // heading above and moves the whole text into a paragraph, so what follows a heading is plain
    // in both cases.
    QTest::newRow("Return inside a heading") << ScratchpadBlocks{heading("Head")} << 2 << "{Return}"
                                             << ScratchpadBlocks{heading("He"), para("ad")} << 3;
    QTest::newRow("Return at the start of a heading") << ScratchpadBlocks{heading("Head")} << 0 << "{Return}"
                                                      << ScratchpadBlocks{heading(""), para("Head")} << 1;
    // The new item takes over the kind and the indent but not the tick: after a done item comes
    // one that is not done. The caret ends at 3, past x, the separator and y.
    QTest::newRow("Return after a done item") << ScratchpadBlocks{checkItem("x", true, 1)} << 1 << "{Return}y"
                                              << ScratchpadBlocks{checkItem("x", true, 1), checkItem("y", false, 1)} << 3;
    QTest::newRow("Return in a bullet continues it") << ScratchpadBlocks{bullet("ab")} << 2 << "{Return}c"
                                                     << ScratchpadBlocks{bullet("ab"), bullet("c")} << 4;
    // Return in front of an attachment adds an empty paragraph above it and leaves the caret in
    // that paragraph, at 0, ready for text.
    QTest::newRow("Return before an image") << ScratchpadBlocks{image(QStringLiteral("00000000-0000-0000-0000-00000000000A"))} << 0 << "{Return}"
                                            << ScratchpadBlocks{para(""), image(QStringLiteral("00000000-0000-0000-0000-00000000000A"))} << 0;
    // A line added after a toggle's title becomes its first child, in front of the ones it already
    // has. If the toggle is closed it is opened first, since the new line, and the caret with it,
    // would otherwise be hidden.
    QTest::newRow("Return after a toggle's title nests the new line")
        << ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), true, {para("c")})} << 1 << "{Return}x"
        << ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), true, {para("x"), para("c")})} << 3;
    QTest::newRow("Return after a closed toggle's title opens it")
        << ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), false, {para("c")}), para("after")} << 1 << "{Return}x"
        << ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), true, {para("x"), para("c")}), para("after")} << 3;
    // Tab raises the indent of the whole block and leaves the text and the caret position alone.
    // Indent 3 is the highest it reaches. In a toggle's title the key types a tab character, and
    // Shift+Tab changes nothing there.
    QTest::newRow("Tab indents a paragraph") << ScratchpadBlocks{para("a")} << 1 << "{Tab}" << ScratchpadBlocks{para("a", 1)} << 1;
    QTest::newRow("Tab stops at 3") << ScratchpadBlocks{bullet("a", 3)} << 1 << "{Tab}" << ScratchpadBlocks{bullet("a", 3)} << 1;
    QTest::newRow("Tab in a toggle title types a tab") << ScratchpadBlocks{ScratchpadBlock::toggle(text("t"), true, {})} << 1 << "{Tab}"
                                                       << ScratchpadBlocks{ScratchpadBlock::toggle(text("t\t"), true, {})} << 2;
    QTest::newRow("Shift+Tab in a toggle does nothing") << ScratchpadBlocks{ScratchpadBlock::toggle(text("t"), true, {})} << 1 << "{Backtab}"
                                                        << ScratchpadBlocks{ScratchpadBlock::toggle(text("t"), true, {})} << 1;
    QTest::newRow("Shift+Tab at indent 0") << ScratchpadBlocks{para("a")} << 1 << "{Backtab}" << ScratchpadBlocks{para("a")} << 1;
    // Three presses take away the indent, the bullet and the line break in front of the text. Only
    // the last one joins the lines, to "pb" with the caret at 1 between the two letters. Styles
    // are undone before text is merged.
    QTest::newRow("Backspace walks a bullet out") << ScratchpadBlocks{para("p"), bullet("b", 1)} << 2 << "{Backspace}{Backspace}{Backspace}"
                                                  << ScratchpadBlocks{para("pb")} << 1;
    QTest::newRow("Backspace on a heading") << ScratchpadBlocks{para("p"), heading("h")} << 2 << "{Backspace}"
                                            << ScratchpadBlocks{para("p"), para("h")} << 2;
    // The child belongs to the toggle. When the title becomes a plain paragraph the child must
    // become a free paragraph too, because a block that still named a vanished toggle would have
    // no place in the tree that is read back.
    QTest::newRow("Backspace on a toggle keeps its children's owners")
        << ScratchpadBlocks{ScratchpadBlock::toggle(text("t"), true, {para("c")})} << 0 << "{Backspace}" << ScratchpadBlocks{para("t"), para("c")} << 0;
    // The picture is at 0, its separator at 1 and x at 2. Backspace at 2 only moves the caret to
    // 1, behind the picture, because joining x to the picture's line would put text where no block
    // holds it. With an empty line the line itself goes and the picture stays.
    QTest::newRow("Backspace after an image steps onto it") << ScratchpadBlocks{image(QStringLiteral("00000000-0000-0000-0000-00000000000A")), para("x")}
                                                            << 2 << "{Backspace}"
                                                            << ScratchpadBlocks{image(QStringLiteral("00000000-0000-0000-0000-00000000000A")), para("x")} << 1;
    QTest::newRow("Backspace in an empty line after an image removes it")
        << ScratchpadBlocks{image(QStringLiteral("00000000-0000-0000-0000-00000000000A")), para("")} << 2 << "{Backspace}"
        << ScratchpadBlocks{image(QStringLiteral("00000000-0000-0000-0000-00000000000A"))} << 1;
    // A horizontal rule stands in for the image in these rows: both are attachments, one character
    // in a line of their own. Text typed on either side opens a plain line there and leaves the
    // attachment untouched.
    QTest::newRow("typing before an image opens a line above") << ScratchpadBlocks{ScratchpadBlock::rule()} << 0 << "a"
                                                               << ScratchpadBlocks{para("a"), ScratchpadBlock::rule()} << 1;
    QTest::newRow("typing after an image opens a line below") << ScratchpadBlocks{ScratchpadBlock::rule()} << 1 << "a"
                                                              << ScratchpadBlocks{ScratchpadBlock::rule(), para("a")} << 3;
    // A tab or a line break typed beside an attachment is text of a plain line too: in the
    // attachment's own line it would be in no block, never shown and never saved.
    QTest::newRow("Tab after a rule opens a line below") << ScratchpadBlocks{para("a"), ScratchpadBlock::rule()} << 3 << "{Tab}"
                                                         << ScratchpadBlocks{para("a"), ScratchpadBlock::rule(), para("\t")} << 5;
    QTest::newRow("Tab before a rule opens a line above") << ScratchpadBlocks{ScratchpadBlock::rule()} << 0 << "{Tab}"
                                                          << ScratchpadBlocks{para("\t"), ScratchpadBlock::rule()} << 1;
    QTest::newRow("Shift+Return after a rule opens a line below")
        << ScratchpadBlocks{para("a"), ScratchpadBlock::rule()} << 3 << "{ShiftReturn}b"
        << ScratchpadBlocks{para("a"), ScratchpadBlock::rule(), para(QStringLiteral(u"\u2028b"))} << 6;
}

void tst_ScratchpadTextView::blockKeys()
{
    QFETCH(ScratchpadBlocks, start);
    QFETCH(int, caret);
    QFETCH(QString, keys);
    QFETCH(ScratchpadBlocks, expected);
    QFETCH(int, caretAfter);
    ScratchpadTextView view;
    load(view, start);
    setCaret(view, caret);
    type(view, keys);
    QH_COMPARE_BLOCKS(view.blocks(), expected);
    QCOMPARE(view.textCursor().position(), caretAfter);
}

void tst_ScratchpadTextView::markShortcuts()
{
    ScratchpadTextView view;
    load(view, {ScratchpadBlock::paragraph({{run("a", ScratchpadMarks::Bold), run("b")}})});
    // The selection covers a bold a and a plain b. The first shortcut makes all of it bold, since
    // not all of it was, and the second takes the mark off all of it. The runs are merged to one
    // each time.
    setCaret(view, 2, 0);
    QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("ab", ScratchpadMarks::Bold)}})}));
    QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("ab")}));
    QCOMPARE(view.undoActionName(), ScratchpadTextView::formattingAction());
    // At a caret the marks apply to what is typed next, until switched off.
    setCaret(view, 2);
    QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
    type(view, QStringLiteral("c"));
    QTest::keyClick(&view, Qt::Key_B, Qt::ControlModifier);
    type(view, QStringLiteral("d"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("ab"), run("c", ScratchpadMarks::Bold), run("d")}})}));
    // Escape goes to the owner first, never with Shift.
    int asked = 0;
    // The comma expression counts the call and returns true. Two presses of Escape are sent, the
    // second with Shift, and only the first may ask the owner.
    view.onEscape = [&asked] { return ++asked, true; };
    QTest::keyClick(&view, Qt::Key_Escape);
    QTest::keyClick(&view, Qt::Key_Escape, Qt::ShiftModifier);
    QCOMPARE(asked, 1);
}

void tst_ScratchpadTextView::commandsUndoAsOneNamedStep_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("name");
    // The numbers select a case in the switch of the test. A list change and an inserted rule have
    // an empty name, but like the named commands they have to be undone in one step.
    QTest::newRow("marks") << 0 << ScratchpadTextView::formattingAction();
    QTest::newRow("link") << 1 << ScratchpadTextView::linkAction();
    QTest::newRow("table") << 2 << ScratchpadTextView::insertAction();
    QTest::newRow("remove attachment") << 3 << ScratchpadTextView::deleteAction();
    QTest::newRow("paste blocks") << 4 << ScratchpadTextView::pasteAction();
    QTest::newRow("dictation") << 5 << ScratchpadTextView::dictationAction();
    QTest::newRow("list") << 6 << QString();
    QTest::newRow("rule") << 7 << QString();
}

void tst_ScratchpadTextView::commandsUndoAsOneNamedStep()
{
    QFETCH(int, command);
    QFETCH(QString, name);
    ScratchpadTextView view;
    const ScratchpadBlocks start{para("one two"), ScratchpadBlock::rule(), bullet("three")};
    load(view, start);
    setCaret(view, 3, 0);
    // Typing an empty string adds nothing, so the undo history still starts with the command,
    // which the last check of this test relies on.
    type(view, QString()); // typing before the command must not join its step
    switch (command) {
    case 0: view.toggleMarks(ScratchpadMarks::Italic); break;
    // The braces give the allowance a scope of its own. Without them the later case labels would
    // jump past its initialization, which does not compile.
    case 1: {
        const sentinel::Allowance allow("the link takes the selection's place and puts the caret after it");
        view.insertLink(QStringLiteral("one"), QUrl("https://e.com"), 0, 3);
        break;
    }
    case 2: view.insertAttachment(ScratchpadAttachment::table({{{text("h")}, {text("c")}}})); break;
    // The text is "one two" at 0 to 6, a separator at 7 and the rule at 8. The cursor is set to 9
    // because charFormat() describes the character before the cursor, and the attachment is read
    // from that format. The temporary that owns the pointer lives until the whole call is over.
    case 3: view.removeAttachment(scratchpadAttachment([&] {
        QTextCursor c(view.document());
        c.setPosition(9);
        return c.charFormat();
    }()).get());
        break;
    case 4: view.insertBlocks({heading("H"), bullet("b")}, false); break;
    case 5: view.insertDictatedText(QStringLiteral("said")); break;
    case 6: view.updateBlockStyles(0, 3, [](const ScratchpadBlockStyle &s) { return s.with(Kind::ordered(1)); }); break;
    case 7: view.insertRule(0, 7); break;
    }
    settle();
    // This check comes first: a command that did nothing would otherwise pass the comparison after
    // the undo. That nothing is left to undo afterwards shows the command was a single step,
    // however many edits it made inside.
    QVERIFY(!(view.blocks() == start));
    QCOMPARE(view.undoActionName(), name);
    view.undoStep();
    settle();
    QH_COMPARE_BLOCKS(view.blocks(), start);
    QVERIFY(!view.document()->isUndoAvailable());
}

void tst_ScratchpadTextView::trailingBlockCommandOnTheEmptyLastLine()
{
    ScratchpadTextView view;
    load(view, {para("a"), para("")});
    int reports = 0;
    view.onContentChange = [&reports](const ScratchpadEditSource &) { ++reports; };
    // The last line is empty, so the range starts and ends at the text's length, here 2, and
    // covers no character. The quote has to be kept as the style of the trailing block and still
    // be reported as a change, since there is no text whose format could show it.
    view.setQuote(view.textLength(), view.textLength(), false);
    QCOMPARE(view.trailingBlock().kind().kind, Case::Quote);
    QVERIFY(reports >= 1);
    type(view, QStringLiteral("q"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("a"), quote("q")}));
    // The first undo takes back the typed q, the second the quote itself, so the style of an empty
    // last line is part of the undo history as well.
    view.undoStep();
    view.undoStep();
    QCOMPARE(view.trailingBlock().kind().kind, Case::Paragraph);
    // makeToggle gives every paragraph its own id, at indent 0.
    load(view, {para("a", 2), para("b"), para("c")});
    view.makeToggle(0, view.textLength());
    // The set drops duplicates, so three entries for three blocks mean that no two toggles share
    // an id. Children refer to their toggle by id, and a shared one would mix up their sections.
    QSet<QUuid> ids;
    for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
        const ScratchpadBlockStyle s = scratchpadBlockStyle(b.blockFormat());
        QCOMPARE(s.kind().kind, Case::Toggle);
        QCOMPARE(s.indent(), 0);
        ids.insert(s.kind().id);
    }
    QCOMPARE(ids.size(), 3);
}

void tst_ScratchpadTextView::readOnlyRefusesEveryEdit()
{
    ScratchpadTextView view;
    load(view, {para("a")});
    // The b is typed while the view is still editable. It gives the later Ctrl+Z something it
    // could undo, so a read-only view that still ran the undo would be caught by the final "ab".
    type(view, QStringLiteral("b"));
    view.setEditable(false);
    type(view, QStringLiteral("c"));
    // The calls that report success return false here, and the ones without a result must simply
    // leave the blocks as they are. The list of block actions is empty too, so assistive
    // technology is offered no edit either.
    QVERIFY(!view.replaceText(0, 1, ScratchpadProjection::inlineText({run("x")}, {})));
    QVERIFY(!view.insertDictatedText(QStringLiteral("d")));
    QTest::keyClick(&view, Qt::Key_Z, Qt::ControlModifier);
    view.toggleChecked(0, 1);
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("ab")}));
    QVERIFY(view.blockActions().isEmpty());
}

void tst_ScratchpadTextView::insertBlocks_data()
{
    QTest::addColumn<ScratchpadBlocks>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<ScratchpadBlocks>("inserted");
    QTest::addColumn<ScratchpadBlocks>("expected");
    QTest::addColumn<int>("caretAfter");

    // A single paragraph goes in as inline text: it takes the kind of the line it lands in and
    // keeps its own marks. "He", x and "ad" stay one heading, with the caret at 3 after the x.
    QTest::newRow("one paragraph into a heading") << ScratchpadBlocks{heading("Head")} << 2
                                                  << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("x", ScratchpadMarks::Bold)}})}
                                                  << ScratchpadBlocks{ScratchpadBlock::heading(1, {{run("He"), run("x", ScratchpadMarks::Bold), run("ad")}})} << 3;
    // Several blocks split the line at the caret and both halves keep their own kind, here a
    // bullet. Counting "ab", x and y with a separator after each puts the caret at 7, the start of
    // "cd". At the end of a line there is no second half, so no empty block is left behind and the
    // caret stays at 6, after the y.
    QTest::newRow("two paragraphs mid-line") << ScratchpadBlocks{bullet("abcd")} << 2 << ScratchpadBlocks{para("x"), para("y")}
                                             << ScratchpadBlocks{bullet("ab"), para("x"), para("y"), bullet("cd")} << 7;
    QTest::newRow("two paragraphs at a line end") << ScratchpadBlocks{para("ab"), para("z")} << 2 << ScratchpadBlocks{para("x"), para("y")}
                                                  << ScratchpadBlocks{para("ab"), para("x"), para("y"), para("z")} << 6;
    // The caret is at the end of the child, so the inserted blocks become children of the same
    // toggle and bring their own nested toggle along. The caret ends at 10, after the k: T, c, h,
    // "in" and k make six characters with four separators between them.
    QTest::newRow("inside an open toggle") << ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), true, {para("c")})} << 3
                                           << ScratchpadBlocks{heading("h"), ScratchpadBlock::toggle(text("in"), true, {para("k")})}
                                           << ScratchpadBlocks{ScratchpadBlock::toggle(text("T"), true, {para("c"), heading("h"),
                                                                                                          ScratchpadBlock::toggle(text("in"), true, {para("k")})})}
                                           << 10;
}

void tst_ScratchpadTextView::insertBlocks()
{
    QFETCH(ScratchpadBlocks, start);
    QFETCH(int, caret);
    QFETCH(ScratchpadBlocks, inserted);
    QFETCH(ScratchpadBlocks, expected);
    QFETCH(int, caretAfter);
    ScratchpadTextView view;
    load(view, start);
    setCaret(view, caret);
    view.insertBlocks(inserted, false);
    settle();
    QH_COMPARE_BLOCKS(view.blocks(), expected);
    QCOMPARE(view.textCursor().position(), caretAfter);
    QCOMPARE(view.undoActionName(), ScratchpadTextView::pasteAction());
}

void tst_ScratchpadTextView::dictation()
{
    ScratchpadTextView view;
    QList<ScratchpadEditSource> sources;
    view.onContentChange = [&sources](const ScratchpadEditSource &s) { sources.append(s); };
    load(view, {ScratchpadBlock::listItem(ScratchpadListKind::check(false), {{run("x", ScratchpadMarks::Bold)}})});
    // The item's only text is bold and the caret is behind it, where typed text would be bold too.
    // Dictated text goes in without the mark, but it stays in the same check item.
    QVERIFY(view.insertDictatedText(QStringLiteral(" said")));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::listItem(ScratchpadListKind::check(false),
                                                                                 {{run("x", ScratchpadMarks::Bold), run(" said")}})}));
    QCOMPARE(view.undoActionName(), ScratchpadTextView::dictationAction());
    // The report has to carry the dictated source while the edit is made, and the source must be
    // back to typed afterwards, or the user's next key would be reported as dictation.
    QVERIFY(!sources.isEmpty() && sources.last() == ScratchpadEditSource::dictated());
    QVERIFY(view.editSource == ScratchpadEditSource::typed());
    // Markdown on one line is written as typed; two lines become two paragraphs, one "Paste" step.
    load(view, {para("")});
    view.insertDictatedText(QStringLiteral("# not a heading"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("# not a heading")}));
    load(view, {para("")});
    view.insertDictatedText(QStringLiteral("one\ntwo"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("one"), para("two")}));
    QCOMPARE(view.undoActionName(), ScratchpadTextView::pasteAction());
    // Empty dictated text changes nothing and is answered with false, the same answer a read-only
    // view gives.
    QVERIFY(!view.insertDictatedText(QString()));
}

void tst_ScratchpadTextView::attachments()
{
    ScratchpadTextView view;
    load(view, {para("abc")});
    setCaret(view, 1);
    ScratchpadTable table;
    table.rows = {{text("h")}, {text("c")}};
    // The caret is inside "abc", but a table does not split the word: it goes below the whole
    // line, followed by an empty paragraph for the caret. With "abc" at 0 to 2 and the table at 4,
    // that paragraph starts at 6.
    view.insertAttachment(ScratchpadAttachment::table(table));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("abc"), ScratchpadBlock::tableBlock(table), para("")}));
    QCOMPARE(view.textCursor().position(), 6);
    // Removing the very last attachment takes the line feed before it.
    load(view, {para("a"), ScratchpadBlock::rule()});
    QTextCursor c(view.document());
    // The rule is at 2, so a cursor at 3 reads its format. Removing only that character would
    // leave an empty line after the a, and the blocks read back would then have a second
    // paragraph.
    c.setPosition(3);
    view.removeAttachment(scratchpadAttachment(c.charFormat()).get());
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{para("a")}));
    // Tab out of a table at the end adds a plain line after it.
    load(view, {ScratchpadBlock::tableBlock(table)});
    c = QTextCursor(view.document());
    c.setPosition(1);
    // The table is the last thing in the note, so there is no line behind it to move to and one
    // has to be made. The caret goes from 1, beside the table, to 2 in the new paragraph.
    view.moveCaretAfterAttachment(scratchpadAttachment(c.charFormat()).get());
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::tableBlock(table), para("")}));
    QCOMPARE(view.textCursor().position(), 2);
    // The note holds a table at this point, and a table is not counted as an image.
    QCOMPARE(view.countImages(), 0);
}

void tst_ScratchpadTextView::closedTogglesHideTheirChildren()
{
    ScratchpadTextView view;
    load(view, {ScratchpadBlock::toggle(text("T"), false, {para("c"), ScratchpadBlock::toggle(text("in"), true, {para("deep")}), para("")}),
                para("after")});
    settle();
    // Hidden lines stay in the document as invisible blocks, so their positions still count while
    // the section is closed. This collects the text of the blocks that are shown.
    const auto visible = [&view] {
        QStringList shown;
        for (QTextBlock b = view.document()->begin(); b.isValid(); b = b.next()) {
            if (b.isVisible())
                shown.append(b.text());
        }
        return shown;
    };
    // The empty child has no characters and is never hidden.
    QCOMPARE(visible(), (QStringList{"T", "", "after"}));
    QVERIFY(view.toggleSection(0));
    QCOMPARE(visible(), (QStringList{"T", "c", "in", "deep", "", "after"}));
    // Position 4 is the start of "in": T is at 0, c at 2, with a separator after each. Closing the
    // inner section hides only "deep" and leaves the outer one open.
    QVERIFY(view.toggleSection(4)); // the inner toggle
    QCOMPARE(visible(), (QStringList{"T", "c", "in", "", "after"}));
    // Opening and closing are steps in the undo history, and undoing one has to bring the hidden
    // lines back into view as well as the state.
    view.undoStep();
    QCOMPARE(visible(), (QStringList{"T", "c", "in", "deep", "", "after"}));
    QVERIFY(!view.toggleSection(view.textLength())); // "after" is no toggle
    // A section closed over the caret leaves it on the toggle's line, where typing shows.
    setCaret(view, 3);
    QVERIFY(view.toggleSection(0));
    QCOMPARE(view.textCursor().position(), 1);
    type(view, QStringLiteral("x"));
    QCOMPARE(view.document()->firstBlock().text(), QStringLiteral("Tx"));
    view.undoStep();
    QVERIFY(view.toggleSection(0));
    // Saving keeps the hidden text.
    QVERIFY(view.toggleSection(0));
    QCOMPARE(view.blocks().front().children.size(), size_t(3));
}

void tst_ScratchpadTextView::blockActions()
{
    ScratchpadTextView view;
    load(view, {checkItem("x", true), ScratchpadBlock::toggle(text("t"), true, {})});
    setCaret(view, 0);
    // The actions are those of the block at the caret and are built anew at each call, so a name
    // follows the state: after one has been performed the list has to be asked for again to get
    // its opposite.
    QCOMPARE(view.blockActions().size(), 1);
    QCOMPARE(view.blockActions().first().name, QStringLiteral("Mark as not done"));
    QVERIFY(view.blockActions().first().perform());
    QCOMPARE(view.blockActions().first().name, QStringLiteral("Mark as done"));
    setCaret(view, 2);
    QCOMPARE(view.blockActions().first().name, QStringLiteral("Collapse section"));
    view.blockActions().first().perform();
    QCOMPARE(view.blockActions().first().name, QStringLiteral("Expand section"));
    // The same actions reach assistive technology.
    ScratchpadTextView::installAccessibility();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible && accessible->actionInterface());
    QVERIFY(accessible->actionInterface()->actionNames().contains(QStringLiteral("Expand section")));
    // The action is called by the name it is listed under, as a screen reader would do. The change
    // has to reach the toggle at position 2, the second block, after x and its separator.
    accessible->actionInterface()->doAction(QStringLiteral("Expand section"));
    QVERIFY(view.styleAt(2).kind().isOpen);
    QVERIFY(accessible->textInterface());
    // Both sides must count the text alike, because offsets from assistive technology are used as
    // positions in the note.
    QCOMPARE(accessible->textInterface()->characterCount(), view.textLength());
}

void tst_ScratchpadTextView::checkBoxClicks_data()
{
    QTest::addColumn<int>("dx");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("flips");
    // The number is the distance from the left edge of the box, which is 16 wide. 8 is its middle,
    // 3 outside still counts as the box and 6 outside does not, so there is a narrow margin that
    // makes the box easier to hit.
    QTest::newRow("inside the box") << 8 << false << true;
    QTest::newRow("3 left of the box") << -3 << false << true;
    QTest::newRow("6 left of the box") << -6 << false << false;
    QTest::newRow("read-only") << 8 << true << false;
}

void tst_ScratchpadTextView::checkBoxClicks()
{
    QFETCH(int, dx);
    QFETCH(bool, readOnly);
    QFETCH(bool, flips);
    ScratchpadTextView view;
    // The item sits under a tall image line: its box must be found by the block's own lines.
    load(view, {para("a"), image(QStringLiteral("00000000-0000-0000-0000-00000000000B"), 400, 200), checkItem("todo", true, 1)});
    // Set after loading, so the read-only row starts with the same checked item as the others.
    view.setEditable(!readOnly);
    settle();
    const QTextBlock item = view.document()->findBlockByNumber(2);
    const std::optional<QRectF> box = view.checkboxFrame(item);
    QVERIFY(box);
    QCOMPARE(box->size(), QSizeF(16, 16));
    // The first block is a plain paragraph and has no box, so the frame is an empty optional
    // there. Callers have to test it before using the rectangle.
    QVERIFY(!view.checkboxFrame(view.document()->firstBlock()));
    const QPoint at(qRound(box->left()) + dx, qRound(box->center().y()));
    setCaret(view, 0);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    // The item starts as done, so a flip leaves it not done. Comparing the negated state with the
    // expected flag serves both the rows that flip and those that do not.
    QCOMPARE(!view.styleAt(item.position()).kind().checked, flips);
    // A flip leaves the caret alone; anything else is an ordinary click.
    QCOMPARE(view.textCursor().position() == 0, flips);
    if (flips) {
        // A click on the box is an edit like any other and can be undone.
        view.undoStep();
        QVERIFY(view.styleAt(item.position()).kind().checked);
    }
}

// The toolkit hands the second of two quick clicks over as a double click: on a check box or a
// disclosure it is one more flip, not a word selected beside the box.
void tst_ScratchpadTextView::aQuickSecondClickOnAControlFlipsItBack_data()
{
    QTest::addColumn<bool>("checkBox");
    QTest::newRow("check box") << true;
    QTest::newRow("disclosure") << false;
}

void tst_ScratchpadTextView::aQuickSecondClickOnAControlFlipsItBack()
{
    QFETCH(bool, checkBox);
    ScratchpadTextView view;
    if (checkBox)
        load(view, {para("a"), checkItem("todo", false, 1)});
    else
        load(view, {para("a"), ScratchpadBlock::toggle(text("T"), false, {para("child", 1)})});
    settle();
    const QTextBlock block = view.document()->findBlockByNumber(1);
    const std::optional<QRectF> control = checkBox ? view.checkboxFrame(block) : view.disclosureFrame(block);
    QVERIFY(control);
    const QPointF at = control->center();
    const auto flipped = [&view, &block, checkBox] {
        const auto kind = view.styleAt(block.position()).kind();
        return checkBox ? kind.checked : kind.isOpen;
    };
    setCaret(view, 0);
    // The events are built by hand because the order matters here: press, release, double click,
    // release, with no second press. A release reports no button as held, unlike the other two.
    const auto send = [&view, at](QEvent::Type type) {
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(view.viewport(), &event);
    };
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    QVERIFY(flipped());
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
    QVERIFY(!flipped());
    // The caret was put at 0, in the first block, so any ordinary click or word selection beside
    // the control would show up here.
    QCOMPARE(view.textCursor().position(), 0);
    QVERIFY(!view.textCursor().hasSelection());
}

void tst_ScratchpadTextView::disclosureClicksAndHover()
{
    ScratchpadTextView view;
    load(view, {ScratchpadBlock::toggle(text("T"), false, {para("child", 1)}), heading("H"), para("plain")});
    settle();
    const QTextBlock toggle = view.document()->firstBlock();
    const std::optional<QRectF> disclosure = view.disclosureFrame(toggle);
    QVERIFY(disclosure);
    QVERIFY(!view.document()->findBlockByNumber(1).isVisible());
    // Only the frame of the toggle's own line is used for the click, and it is used again for
    // closing. Opening the section moves the lines below it but not the first line, so the
    // rectangle stays valid.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, disclosure->center().toPoint());
    QTRY_VERIFY(view.document()->findBlockByNumber(1).isVisible());
    QVERIFY(view.styleAt(0).kind().isOpen);

    // The fill starts 12 before the block's own indentation: a child at indent 1 inside one
    // toggle starts 24 + 20 further right than an unindented paragraph.
    const auto fillAt = [&view](int blockNumber) {
        const QTextBlock block = view.document()->findBlockByNumber(blockNumber);
        return view.hoverRect(view.cursorRect(QTextCursor(block)).center() + QPoint(4, 0));
    };
    const std::optional<QRectF> child = fillAt(1);
    const std::optional<QRectF> plain = fillAt(3);
    QVERIFY(child && plain);
    QCOMPARE(child->left() - plain->left(), 44.0);
    QCOMPARE(plain->height(), 28.0);
    // The fill ends 4 points before the viewport's right edge whatever the indent of the block, so
    // an indented child's fill is narrower and not shifted as a whole.
    QCOMPARE(plain->right(), view.viewport()->width() - 4.0);
    QVERIFY(!fillAt(0)); // toggle
    QVERIFY(!fillAt(2)); // heading

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, disclosure->center().toPoint());
    QTRY_VERIFY(!view.document()->findBlockByNumber(1).isVisible());

    // An empty note shows no fill.
    view.load({});
    settle();
    QVERIFY(!view.hoverRect(QPoint(40, 20)));
}

// A wheel or the keyboard scrolls the note under a pointer that rests: the fill goes with
// the block now under the pointer, not where the earlier one stood.
void tst_ScratchpadTextView::hoverFollowsTheTextScrolledUnderThePointer()
{
    ScratchpadTextView view;
    ScratchpadBlocks lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(i == 6 ? heading(QStringLiteral("heading %1").arg(i)) : para(QStringLiteral("line %1").arg(i)));
    load(view, lines);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    const QPoint pointer(40, 100);
    view.updateHover(pointer);
    const std::optional<QRectF> before = view.hoverRect(pointer);
    QVERIFY(before);
    QCOMPARE(view.hoverFill().rect(), *before);

    // Less than a line: the same block, moved up under the pointer.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 10);
    const std::optional<QRectF> moved = view.hoverRect(pointer);
    QVERIFY(moved);
    QCOMPARE(moved->top(), before->top() - 10);
    QCOMPARE(view.hoverFill().rect(), *moved);

    // Onto the heading: no fill for it.
    const QTextBlock heading = view.document()->findBlockByNumber(6);
    const int headingTop = view.cursorRect(QTextCursor(heading)).center().y();
    // Scrolling by the heading's distance from the pointer puts the heading's middle exactly under
    // it. The pointer itself never moves, so only the scroll can have updated the fill.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + headingTop - pointer.y());
    QVERIFY(!view.hoverRect(pointer));
    // The test waits for the fill's opacity to reach 0, since the fill need not vanish in the same
    // moment.
    QTRY_COMPARE(view.hoverFill().alpha(), 0.0);
}

// The pointer leaves the text for the scroll bar over its right edge (or the band under it,
// which the viewport does not hold) without leaving the view: the fill goes, and a scroll made
// from there (the scroll bar dragged) does not put it back under a pointer that is elsewhere.
void tst_ScratchpadTextView::hoverGoesWithThePointerOffTheText()
{
    ScratchpadTextView view;
    ScratchpadBlocks lines;
    for (int i = 0; i < 40; ++i)
        lines.push_back(para(QStringLiteral("line %1").arg(i)));
    load(view, lines);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    const QPoint onText(40, 100);
    QTest::mouseMove(view.viewport(), onText);
    QTRY_COMPARE(view.hoverFill().alpha(), 1.0);
    QCOMPARE(view.hoverFill().rect(), *view.hoverRect(onText));

    // Onto the scroll bar drawn over the text: a child of the view, so the view is not left.
    auto *bar = view.findChild<QHScrollBar *>();
    QVERIFY(bar && bar->isVisible());
    // The move goes to the bar and not to the viewport. The bar lies over the text, so the point
    // is still within the viewport's rectangle, and the fill may not be decided from coordinates
    // alone.
    QTest::mouseMove(bar, bar->rect().center());
    QTRY_COMPARE(view.hoverFill().alpha(), 0.0);
    // The scroll itself would bring the fill back if the view still used the last point it saw
    // over the text.
    view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 60);
    settle();
    QCOMPARE(view.hoverFill().alpha(), 0.0);

    // Back over the text, the fill is there again for the block under the pointer.
    QTest::mouseMove(view.viewport(), onText + QPoint(4, 0));
    QTRY_COMPARE(view.hoverFill().alpha(), 1.0);
    QCOMPARE(view.hoverFill().rect(), *view.hoverRect(onText));
}

// The pointer can come onto the text without moving: the note's window opens, or a window
// above it goes, under a pointer that rests. The entry alone shows the fill for the block there.
void tst_ScratchpadTextView::hoverComesWithThePointerEnteringAtRest()
{
    ScratchpadTextView view;
    ScratchpadBlocks lines;
    for (int i = 0; i < 10; ++i)
        lines.push_back(para(QStringLiteral("line %1").arg(i)));
    load(view, lines);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    const QPoint onText(40, 60);
    QVERIFY(view.hoverRect(onText));
    // The event carries the same point in the viewport, in the window and on the screen. It is
    // sent straight to the viewport with no mouse move before or after it, so the fill can only
    // come from the entry.
    QEnterEvent enter(QPointF(onText), QPointF(view.viewport()->mapTo(view.window(), onText)),
                      QPointF(view.viewport()->mapToGlobal(onText)));
    QCoreApplication::sendEvent(view.viewport(), &enter);
    QTRY_COMPARE(view.hoverFill().alpha(), 1.0);
    QCOMPARE(view.hoverFill().rect(), *view.hoverRect(onText));
}

namespace {

// Collects what the viewport repaints.
class PaintSpy final : public QObject {
public:
    QRegion painted;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

// An edit that changes the numbers of items it does not move (Tab on an item, the first item
// made a paragraph) must repaint them: otherwise the old numbers stay on screen.
void tst_ScratchpadTextView::renumberedItemsBelowAnEditAreRepainted_data()
{
    QTest::addColumn<int>("caretBlock");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<qint64>("lastNumber");
    // Both rows end with 4 on the last item, which was 5 before. Indenting the second item takes
    // it out of the outer count, leaving one, three, four, five as 1 to 4. Making the first a
    // paragraph lets the list start at the second, with its stored number 1.
    QTest::newRow("Tab on the second item") << 1 << QStringLiteral("{Tab}") << qint64(4);
    QTest::newRow("first item made a paragraph") << 0 << QStringLiteral("{Backspace}") << qint64(4);
}

void tst_ScratchpadTextView::renumberedItemsBelowAnEditAreRepainted()
{
    QFETCH(int, caretBlock);
    QFETCH(QString, keys);
    QFETCH(qint64, lastNumber);
    ScratchpadTextView view;
    view.resize(400, 300);
    load(view, {numbered("one", 1), numbered("two", 1), numbered("three", 1), numbered("four", 1), numbered("five", 1)});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    // No pointer over the text: the hover fill that follows an edit repaints its block's margin
    // by itself, and a pointer left there by an earlier window would hide a missing repaint.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view.viewport(), &leave);
    QTRY_COMPARE(view.hoverFill().alpha(), 0.0);
    settle();
    // The spy is put in place only after the view has settled, so repaints from showing the window
    // are not counted. It is declared after the view and is destroyed first, which also ends the
    // watching.
    PaintSpy spy;
    view.viewport()->installEventFilter(&spy);
    setCaret(view, view.document()->findBlockByNumber(caretBlock).position());
    type(view, keys);
    const QTextBlock last = view.document()->findBlockByNumber(4);
    // This shows that the number did change, so the repaint waited for below is needed for the
    // screen to be right.
    QCOMPARE(scratchpadOrdinal(last), std::optional<qint64>(lastNumber));
    // The number sits in the margin left of the item's text.
    const QRectF line = view.firstLineBox(last);
    // The strip from the viewport's left edge to the item's text, one line high. The item does not
    // move in either row, so a repaint of just the edited lines would miss this strip.
    const QRect number = QRectF(0, line.top(), line.left(), line.height()).toAlignedRect();
    QTRY_VERIFY(spy.painted.intersects(number));
}

void tst_ScratchpadTextView::decorations()
{
    ScratchpadTextView view;
    load(view, {numbered("twelfth", 12), bullet("round"), bullet("ring", 1), bullet("square", 2),
                ScratchpadBlock::toggle(text("T"), true, {ScratchpadBlock::rule()}), checkItem("", false)});
    settle();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Equal sizes mean one image pixel per point. The checks below use view coordinates as pixel
    // coordinates and would read the wrong places otherwise.
    QCOMPARE(image.size(), view.viewport()->size());
    // The background colour is taken from the bottom right corner, where nothing is drawn. A pixel
    // counts as ink when one of its channels differs from that by more than 6, which ignores tiny
    // differences in shade.
    const QColor paper = image.pixelColor(image.width() - 2, image.height() - 2);
    const auto inked = [&](int x, int y) {
        const QColor c = image.pixelColor(x, y);
        return std::max({std::abs(c.red() - paper.red()), std::abs(c.green() - paper.green()), std::abs(c.blue() - paper.blue())}) > 6;
    };
    // Ink inside a rectangle, and its bounds.
    const auto inkIn = [&](const QRectF &area) {
        QRect found;
        for (int y = int(area.top()); y < int(area.bottom()); ++y)
            for (int x = std::max(0, int(area.left())); x < int(area.right()); ++x)
                if (inked(x, y))
                    found |= QRect(x, y, 1, 1);
        return found;
    };
    const auto line = [&view](int number) { return view.firstLineBox(view.document()->findBlockByNumber(number)); };

    // The number ends 6 points before the text and is as wide as "12.", not "1.".
    const QRectF numberLine = line(0);
    const QRect number = inkIn(QRectF(0, numberLine.top(), numberLine.left() - 1, numberLine.height()));
    QVERIFY(!number.isEmpty());
    // The last inked column has to lie between 9 and 6 points before the text. The width of at
    // least 14 then tells two digits and a period from one digit and a period, so the stored start
    // of 12 is really drawn.
    QVERIFY2(number.right() <= numberLine.left() - 6 && number.right() >= numberLine.left() - 9, qPrintable(QString::number(number.right())));
    QVERIFY(number.width() >= 14);

    // Bullets by indent: a filled circle, a ring, a small square.
    const auto marker = [&](int blockNumber) {
        const QRectF box = line(blockNumber);
        // Looks at a strip 9 points wide that starts 16 points left of the text, so the marker is
        // found without touching the text itself.
        return inkIn(QRectF(box.left() - 16, box.top(), 9, box.height()));
    };
    const QRect disc = marker(1);
    const QRect ring = marker(2);
    const QRect square = marker(3);
    QVERIFY(!disc.isEmpty() && !ring.isEmpty() && !square.isEmpty());
    // The middle pixel tells the filled circle from the ring. The square is told from the circle
    // by the corner of its bounding box, which a square fills and a circle leaves nearly bare.
    QVERIFY(inked(disc.center().x(), disc.center().y()));
    QVERIFY(!inked(ring.center().x(), ring.center().y()));
    // Sums the difference over the three channels, so it gives a graded darkness where inked()
    // only says yes or no. A circle's corner may have a little smoothing in it, and the comparison
    // with the square allows for that.
    const auto depth = [&](const QPoint &p) {
        const QColor c = image.pixelColor(p);
        return std::abs(c.red() - paper.red()) + std::abs(c.green() - paper.green()) + std::abs(c.blue() - paper.blue());
    };
    QVERIFY(depth(square.topLeft()) > depth(disc.topLeft()) + 30); // corners filled: no circle

    // A rule inside a toggle still runs across the whole text width.
    const QRectF rule = line(5);
    // Block 5 is the rule, indented as a child of the toggle. Ink is expected 17 points from
    // either edge of the viewport, so neither the toggle's indent nor the margin of the text may
    // shorten the line.
    QVERIFY(inked(17, int(std::floor(rule.center().y() - 0.5))));
    QVERIFY(inked(image.width() - 17, int(std::floor(rule.center().y() - 0.5))));

    // An empty check item still gets its box.
    const std::optional<QRectF> box = view.checkboxFrame(view.document()->lastBlock());
    QVERIFY(box);
    QVERIFY(!inkIn(*box).isEmpty());
}

// Every line of text stands in the middle of its 28-point line, where the markers beside it, the
// hover fill around it and the empty note's hint stand: the first line's starts 12 points down.
void tst_ScratchpadTextView::textSitsInTheMiddleOfItsLine_data()
{
    QTest::addColumn<ScratchpadBlocks>("blocks");
    QTest::addColumn<int>("lines");
    QTest::newRow("paragraph") << ScratchpadBlocks{para("Plain words")} << 1;
    QTest::newRow("heading") << ScratchpadBlocks{heading("Title", 2)} << 1;
    QTest::newRow("bold") << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("Strong", ScratchpadMarks::Bold)}})} << 1;
    QTest::newRow("indented bullet") << ScratchpadBlocks{bullet("Item", 1)} << 1;
    QTest::newRow("quote") << ScratchpadBlocks{quote("Said")} << 1;
    QTest::newRow("wrapped paragraph")
        << ScratchpadBlocks{para("one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen")} << 3;
}

void tst_ScratchpadTextView::textSitsInTheMiddleOfItsLine()
{
    QFETCH(ScratchpadBlocks, blocks);
    QFETCH(int, lines);
    ScratchpadTextView view;
    load(view, blocks);
    // The narrow width makes the long paragraph wrap into at least three lines. It has to be set
    // after load(), which gives the view its usual size.
    view.resize(220, 400);
    settle();
    const QTextBlock block = view.document()->firstBlock();
    const QTextLayout *layout = block.layout();
    QVERIFY(layout && layout->lineCount() >= lines);
    const QRectF slots = view.blockRect(block);
    QVERIFY2(std::abs(slots.top() - 12) < 0.5, qPrintable(QString::number(slots.top())));
    for (int i = 0; i < layout->lineCount(); ++i) {
        const QTextLine line = layout->lineAt(i);
        // The middle of the glyphs is the line's place in the document plus half of ascent and
        // descent. With the first line at 12 and 28 points a line, the middles expected are 26,
        // 54, 82 and so on, so a small error per line would add up and show in the wrapped text.
        const double glyphs = layout->position().y() + line.y() + (line.ascent() + line.descent()) / 2;
        const double middle = slots.top() + ScratchpadTextView::textLineHeight * (i + 0.5);
        QVERIFY2(std::abs(glyphs - middle) < 0.5,
                 qPrintable(QStringLiteral("line %1: text at %2, its line's middle at %3").arg(i).arg(glyphs).arg(middle)));
    }
}

// An image's line starts where the line above it ends, and the image stands at its top.
void tst_ScratchpadTextView::anImageTakesTheLineUnderTheTextAboveIt()
{
    ScratchpadTextView view;
    load(view, {para("Above"), image(QStringLiteral("00000000-0000-0000-0000-00000000000A"), 120, 80), para("Below")});
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    const QTextBlock above = view.document()->firstBlock();
    const QTextBlock picture = above.next();
    QVERIFY2(std::abs(view.blockRect(picture).top() - view.blockRect(above).bottom()) < 0.5,
             qPrintable(QStringLiteral("%1 after %2").arg(view.blockRect(picture).top()).arg(view.blockRect(above).bottom())));
    QWidget *shown = nullptr;
    // The widget for the attachment may appear only after the layout, so the test waits for it.
    // The assignment inside the condition keeps the pointer once the list is no longer empty, and
    // the order of the tests keeps first() from being called on an empty list.
    QTRY_VERIFY(!view.attachmentViews().isEmpty() && (shown = view.attachmentViews().first()) && shown->isVisible());
    // Widgets stand on whole pixels while the layout uses fractions, so the two may differ by up
    // to 1.
    QVERIFY2(std::abs(shown->geometry().top() - view.blockRect(picture).top()) <= 1,
             qPrintable(QStringLiteral("image at %1, its line at %2").arg(shown->geometry().top()).arg(view.blockRect(picture).top())));
    // The caret beside it stands at the image's top.
    setCaret(view, picture.position());
    QVERIFY2(std::abs(view.caretRect().top() - shown->geometry().top()) <= 1,
             qPrintable(QStringLiteral("caret at %1, image at %2").arg(view.caretRect().top()).arg(shown->geometry().top())));
}

// The lines as they are drawn (the hover fill, the markers) take the pointer: a click in a
// line's lower edge, under its text, places the caret in that line and not in the next one, and
// the context menu and assistive technology read the same place.
void tst_ScratchpadTextView::aPointAnywhereInALineIsThatLines_data()
{
    QTest::addColumn<ScratchpadBlocks>("blocks");
    QTest::newRow("paragraphs") << ScratchpadBlocks{para("Alpha"), para("Beta"), para("Gamma")};
    QTest::newRow("bullets") << ScratchpadBlocks{bullet("Alpha"), bullet("Beta", 1), bullet("Gamma")};
    QTest::newRow("headings") << ScratchpadBlocks{heading("Alpha", 1), heading("Beta", 2), para("Gamma")};
    QTest::newRow("quotes") << ScratchpadBlocks{quote("Alpha"), quote("Beta"), para("Gamma")};
}

void tst_ScratchpadTextView::aPointAnywhereInALineIsThatLines()
{
    QFETCH(ScratchpadBlocks, blocks);
    ScratchpadTextView view;
    load(view, blocks);
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    settle();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(&view);
    QVERIFY(accessible && accessible->textInterface());
    for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
        const QRectF line = view.blockRect(block);
        const double x = view.firstLineBox(block).left() + 6;
        // One point inside the upper edge, the middle, and one point inside the lower edge. The
        // lowest is the telling one, because it lies under the glyphs, close to the next line.
        for (const double y : {line.top() + 1, line.center().y(), line.bottom() - 1}) {
            const QPoint at{int(x), int(y)};
            const QString where = QStringLiteral("line %1 at y %2 (its line %3 to %4)")
                                      .arg(block.blockNumber()).arg(y).arg(line.top()).arg(line.bottom());
            // The caret is moved to the end before each click, so a click in an earlier block that
            // did nothing would be noticed.
            setCaret(view, view.textLength());
            QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
            QVERIFY2(view.textCursor().block() == block, qPrintable(where));
            // The accessibility interface takes screen coordinates and gives back an offset in the
            // text, which has to lie in the same block the click chose.
            QVERIFY2(view.document()->findBlock(accessible->textInterface()->offsetAtPoint(view.viewport()->mapToGlobal(at))) == block,
                     qPrintable(where));
        }
    }
}

void tst_ScratchpadTextView::headingsCarryTheirMarkInTheChevronsPlace()
{
    // A heading's "#" sits where a toggle's chevron does, 18 points left of its text, in
    // foregroundTertiary; nothing else is drawn left of the text.
    ScratchpadTextView view;
    view.resize(400, 200);
    view.setAppearance(QHAppearance::light);
    load(view, {heading("Top"), heading("Nested", 2, 1)});
    settle();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QColor paper = image.pixelColor(image.width() - 2, image.height() - 2);
    const QColor mark = QHColor::foregroundTertiary.resolve(QHAppearance::light);
    const auto distance = [](const QColor &a, const QColor &b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
    };
    // The two headings differ in level and indent, but the mark has the same place relative to the
    // text in both.
    for (int number : {0, 1}) {
        const QRectF line = view.firstLineBox(view.document()->findBlockByNumber(number));
        const QRect square = QRectF(line.left() - 18, line.center().y() - 8, 16, 16).toAlignedRect();
        // Starts at 765, the largest distance two colours can have, and keeps the nearest pixel to
        // the mark's colour. Smoothed edges blend with the background, so up to 24 is accepted in
        // place of an exact match.
        int closest = 255 * 3;
        for (int y = int(line.top()); y < int(line.bottom()); ++y)
            for (int x = 0; x < int(line.left()) - 1; ++x) {
                const QColor c = image.pixelColor(x, y);
                if (square.contains(x, y))
                    closest = std::min(closest, distance(c, mark));
                else
                    QVERIFY2(c == paper, qPrintable(QStringLiteral("block %1 inked at %2,%3").arg(number).arg(x).arg(y)));
            }
        QVERIFY2(closest <= 24, qPrintable(QStringLiteral("block %1: no mark (%2)").arg(number).arg(closest)));
    }
}

void tst_ScratchpadTextView::caretIsDrawnInTheCaretColour()
{
    QWidget window;
    window.resize(400, 200);
    window.setAutoFillBackground(true);
    QPalette windowPalette = window.palette();
    windowPalette.setColor(QPalette::Window, Qt::white);
    window.setPalette(windowPalette);
    auto *view = new ScratchpadTextView(&window);
    view->setGeometry(window.rect());
    view->setAppearance(QHAppearance::light);
    load(*view, {para("one two")});
    window.show();
    window.activateWindow();
    view->setFocus();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(view->hasFocus());

    const QColor caret = QHColor::editorCaret.resolve(QHAppearance::light);
    // Counts pixels of exactly the caret colour in the five columns around the caret. A count of
    // at least the caret's height means a full column of it, where a blended or inverted caret
    // would give none.
    const auto caretInk = [&] {
        const QImage image = view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect at = view->cursorRect();
        int found = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left() - 2; x <= at.left() + 2; ++x)
                if (image.valid(x, y) && image.pixelColor(x, y) == caret)
                    ++found;
        return found;
    };
    // Wherever the caret goes (mid-word, start of the text), it shows in the caret colour.
    for (int position : {3, 0}) {
        QTextCursor c = view->textCursor();
        c.setPosition(position);
        view->setTextCursor(c);
        // The image is grabbed again until the caret shows, so a moment in which it is not drawn
        // does not fail the test. The message names the position that did.
        QTRY_VERIFY2(caretInk() >= view->cursorRect().height(), qPrintable(QString::number(position)));
    }
    // A selection hides it, and so does losing focus.
    view->selectAll();
    QCOMPARE(caretInk(), 0);
    // Ctrl+End drops the selection and puts the caret at the end. It must show again before focus
    // is taken away, or the last check would pass with a caret that had never come back.
    QTest::keyClick(view, Qt::Key_End, Qt::ControlModifier);
    QTRY_VERIFY(caretInk() > 0);
    view->clearFocus();
    QCOMPARE(caretInk(), 0);
}

// A table cell's caret is the note's own: the caret colour, not Qt's inverted pixels; it goes
// with the keyboard from cell to cell.
void tst_ScratchpadTextView::tableCellCaretIsDrawnInTheCaretColour()
{
    QWidget window;
    window.resize(400, 200);
    auto *view = new ScratchpadTextView(&window);
    view->setGeometry(window.rect());
    view->setAppearance(QHAppearance::light);
    ScratchpadTable table;
    table.rows = {{text("Name"), text("Role")}, {text("Ada"), text("Lead")}};
    load(*view, {ScratchpadBlock::tableBlock(table)});
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    ScratchpadTableView *grid = nullptr;
    // The table is shown by a widget of its own that may come only after the layout. The cast
    // leaves a null pointer for another kind of attachment, and then the wait goes on.
    QTRY_VERIFY(!view->attachmentViews().isEmpty()
                && (grid = qobject_cast<ScratchpadTableView *>(view->attachmentViews().first())) && grid->isVisible());
    const QColor caret = QHColor::editorCaret.resolve(QHAppearance::light);
    const auto caretInk = [&caret](ScratchpadTableCell *cell) {
        const QImage image = cell->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect at = cell->cursorRect();
        int found = 0;
        for (int y = at.top(); y <= at.bottom(); ++y)
            for (int x = at.left() - 2; x <= at.left() + 2; ++x)
                if (image.valid(x, y) && image.pixelColor(x, y) == caret)
                    ++found;
        return found;
    };
    // Cells are addressed by row, then column, so this is the second row's first cell, and Tab
    // takes the focus to the second cell of the same row.
    ScratchpadTableCell *first = grid->cells()[1][0];
    grid->focusCell(1, 0);
    QTRY_VERIFY(first->hasFocus());
    QTRY_VERIFY2(caretInk(first) >= first->cursorRect().height(), qPrintable(QString::number(caretInk(first))));
    QTest::keyClick(first, Qt::Key_Tab);
    ScratchpadTableCell *next = grid->cells()[1][1];
    QTRY_VERIFY(next->hasFocus());
    QTRY_VERIFY(caretInk(next) >= next->cursorRect().height());
    // The cell that lost the focus may not keep its caret: two carets in the table would leave it
    // unclear where typing goes.
    QCOMPARE(caretInk(first), 0);
}

// The line of a table or an image is as tall as the attachment; the caret beside a table is at
// most a text line high and stands inside the table's border (whose columns may end short of the
// line): in the first row before the table, at the last row's far end after it. In text it is the
// line's.
void tst_ScratchpadTextView::caretBesideAnAttachmentIsALineHigh()
{
    ScratchpadTextView view;
    ScratchpadTable table;
    table.rows = {{text("a"), text("b")}, {text("c"), text("d")}, {text("e"), text("f")}};
    load(view, {para("one"), ScratchpadBlock::tableBlock(table), para("two")});
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    const auto placeAt = [&view](int position) {
        QTextCursor c = view.textCursor();
        c.setPosition(position);
        view.setTextCursor(c);
    };
    placeAt(1);
    QCOMPARE(view.caretRect().height(), view.cursorRect().height());
    QVERIFY(view.caretRect().height() <= ScratchpadTextView::textLineHeight);

    const int attachment = view.document()->findBlockByNumber(1).position();
    placeAt(attachment);
    const QRect line = view.cursorRect();
    // A check on the setup: the plain cursorRect() is more than two text lines high beside the
    // table. caretRect() is the rectangle meant for drawing, and the rest of the test is about how
    // it differs.
    QVERIFY2(line.height() > 2 * ScratchpadTextView::textLineHeight, qPrintable(QString::number(line.height())));
    ScratchpadTableView *grid = nullptr;
    QTRY_VERIFY(!view.attachmentViews().isEmpty() && (grid = qobject_cast<ScratchpadTableView *>(view.attachmentViews().first()))
                && grid->isVisible());
    // The stroke of the border is a point wide, centred on its rectangle.
    const QRectF inside = grid->borderRect().translated(grid->pos()).adjusted(0.5, 0.5, -0.5, -0.5);
    const auto within = [&inside](const QRect &caret) { return inside.contains(QRectF(caret)); };
    const QRect before = view.caretRect();
    QVERIFY2(within(before), qPrintable(QDebug::toString(before) + QDebug::toString(inside)));
    QVERIFY(before.height() <= ScratchpadTextView::textLineHeight);
    // Before the table the caret stays within the first of the three rows, at most 2 points from
    // the inner left edge. After it, it stays in the last row and within 3 points of the right
    // edge. The two positions can so be told apart on screen.
    QVERIFY(before.bottom() < inside.top() + grid->rowHeights().first());
    QVERIFY(before.left() <= inside.left() + 2);
    // The attachment is a single character, so the position after it is one further although the
    // table has six cells.
    placeAt(attachment + 1);
    const QRect after = view.caretRect();
    QVERIFY2(within(after), qPrintable(QDebug::toString(after) + QDebug::toString(inside)));
    QVERIFY(after.height() <= ScratchpadTextView::textLineHeight);
    QVERIFY(after.top() > inside.bottom() - grid->rowHeights().last());
    QVERIFY(after.right() >= inside.right() - 3);
}

void tst_ScratchpadTextView::links_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("url");
    // An empty string in the second column means that the text is refused as a link. Space around
    // an address is cut off, but space inside it, a missing scheme, and the script and file
    // schemes are refused.
    QTest::newRow("trimmed") << "  https://example.com/a  " << "https://example.com/a";
    QTest::newRow("capital scheme") << "HTTPS://example.com" << "HTTPS://example.com";
    QTest::newRow("mailto") << "mailto:a@b.c" << "mailto:a@b.c";
    QTest::newRow("inner space") << "https://exa mple.com" << "";
    QTest::newRow("bare word") << "example" << "";
    QTest::newRow("javascript") << "javascript:alert(1)" << "";
    QTest::newRow("file") << "file:///etc/passwd" << "";
}

void tst_ScratchpadTextView::links()
{
    QFETCH(QString, target);
    QFETCH(QString, url);
    const std::optional<QUrl> link = ScratchpadTextView::linkURL(target);
    // Both sides go through QUrl, which writes the scheme in lower case, so the row with the
    // capital scheme compares equal.
    QCOMPARE(link ? link->toString() : QString(), url.isEmpty() ? QString() : QUrl(url).toString());
    // Opening has a check of its own, since an address can also come from a loaded note without
    // having passed through linkURL().
    QVERIFY(!ScratchpadTextView::openLink(QUrl(QStringLiteral("javascript:alert(1)"))));
    QVERIFY(!ScratchpadTextView::openLink(QUrl(QStringLiteral("file:///etc/passwd"))));
}

void tst_ScratchpadTextView::typingAfterCodeIsPlain()
{
    ScratchpadTextView view;
    // After loading, the caret is at the end of the text. What is typed there continues bold text
    // but not code or a link, so the user can leave a piece of code at the end of a line without a
    // command.
    load(view, {ScratchpadBlock::paragraph({{run("a", ScratchpadMarks::Code)}})});
    type(view, QStringLiteral("b"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("a", ScratchpadMarks::Code), run("b")}})}));
    load(view, {ScratchpadBlock::paragraph({{run("a", ScratchpadMarks::Bold)}})});
    type(view, QStringLiteral("b"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("ab", ScratchpadMarks::Bold)}})}));
    // A link does not continue into typing, and the caret inside it finds the whole link.
    load(view, {ScratchpadBlock::paragraph({{run("x "), run("site", 0, QUrl("https://e.com"))}})});
    type(view, QStringLiteral("!"));
    QH_COMPARE_BLOCKS(view.blocks(), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("x "), run("site", 0, QUrl("https://e.com")), run("!")}})}));
    // "site" covers 2 to 6, and the caret at 4 is in its middle with nothing selected. The range
    // runs from the first character to behind the last one.
    setCaret(view, 4);
    const ScratchpadTextView::LinkSelection link = view.linkAtSelection();
    QCOMPARE(link.from, 2);
    QCOMPARE(link.to, 6);
    QCOMPARE(link.url, std::optional<QUrl>(QUrl("https://e.com")));
}

// The link editor edits the whole link, whatever marks split its text into runs.
void tst_ScratchpadTextView::linkAtSelectionTakesTheWholeLink_data()
{
    QTest::addColumn<ScratchpadBlocks>("blocks");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("linkFrom");
    QTest::addColumn<int>("linkTo");
    const QUrl site("https://e.com");
    const ScratchpadBlocks split{ScratchpadBlock::paragraph({{run("x "), run("ab", 0, site), run("cd", ScratchpadMarks::Bold, site), run("ef", 0, site), run(" y")}})};
    // The text is "x abcdef y" and the link covers 2 to 8, in three runs because the middle one is
    // bold. The caret at 7, the caret at 5 and the selection from 3 to 4 touch different runs, and
    // all of them must find the whole range.
    QTest::newRow("caret in the last of three runs") << split << 7 << 7 << 2 << 8;
    QTest::newRow("caret in the middle run") << split << 5 << 5 << 2 << 8;
    QTest::newRow("selection inside the first run") << split << 3 << 4 << 2 << 8;
    const ScratchpadBlocks atStart{ScratchpadBlock::paragraph({{run("ab", 0, site), run("cd", ScratchpadMarks::Bold, site), run("ef", 0, site), run(" y")}})};
    QTest::newRow("a link at the paragraph's start, caret in its last run") << atStart << 5 << 5 << 0 << 6;
    const ScratchpadBlocks atEnd{ScratchpadBlock::paragraph({{run("x "), run("ab", ScratchpadMarks::Italic, site), run("cd", 0, site)}})};
    QTest::newRow("caret at the end of the text after a link") << atEnd << 6 << 6 << 2 << 6;
    const ScratchpadBlocks twoLinks{ScratchpadBlock::paragraph({{run("ab", 0, site), run("cd", 0, QUrl("https://f.com"))}})};
    // The same address is what holds a link together. The second link starts right where the first
    // ends, at 2, and must not be joined to it.
    QTest::newRow("a neighbouring link to another address") << twoLinks << 3 << 3 << 2 << 4;
}

void tst_ScratchpadTextView::linkAtSelectionTakesTheWholeLink()
{
    QFETCH(ScratchpadBlocks, blocks);
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(int, linkFrom);
    QFETCH(int, linkTo);
    ScratchpadTextView view;
    load(view, blocks);
    QTextCursor c(view.document());
    // The first call sets the anchor and the second moves only the caret. With equal positions
    // this is a plain caret without a selection.
    c.setPosition(from);
    c.setPosition(to, QTextCursor::KeepAnchor);
    view.setTextCursor(c);
    const ScratchpadTextView::LinkSelection link = view.linkAtSelection();
    QCOMPARE(link.from, linkFrom);
    QCOMPARE(link.to, linkTo);
    QCOMPARE(link.text, view.text().mid(linkFrom, linkTo - linkFrom));
}

// Dictated words land on a plain line beside an image, before it or after it, as typed ones do;
// none of them is lost from the saved note.
void tst_ScratchpadTextView::dictationBesideAnAttachment_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("dictated");
    QTest::addColumn<ScratchpadBlocks>("expected");
    const ScratchpadBlock picture = image(QStringLiteral("00000000-0000-0000-0000-00000000000A"), 120, 80);
    // The a is at 0, the picture at 2 and b at 4, so 2 is before the picture and 3 after it. In
    // the last row each dictated line becomes a paragraph of its own between the picture and b.
    QTest::newRow("after the image") << 3 << "said" << ScratchpadBlocks{para("a"), picture, para("said"), para("b")};
    QTest::newRow("before the image") << 2 << "said" << ScratchpadBlocks{para("a"), para("said"), picture, para("b")};
    QTest::newRow("two lines after the image") << 3 << "one\ntwo" << ScratchpadBlocks{para("a"), picture, para("one"), para("two"), para("b")};
}

void tst_ScratchpadTextView::dictationBesideAnAttachment()
{
    QFETCH(int, caret);
    QFETCH(QString, dictated);
    QFETCH(ScratchpadBlocks, expected);
    ScratchpadTextView view;
    load(view, {para("a"), image(QStringLiteral("00000000-0000-0000-0000-00000000000A"), 120, 80), para("b")});
    setCaret(view, caret);
    QVERIFY(view.insertDictatedText(dictated));
    QH_COMPARE_BLOCKS(view.blocks(), expected);
    // This holds on the path beside an attachment too, where a line has to be opened before the
    // words go in.
    QVERIFY(view.editSource == ScratchpadEditSource::typed());
}

// The lines of a closed toggle are off screen: the keys step over them, and nothing is typed into
// them or joined to them where the user cannot see it.
void tst_ScratchpadTextView::keysStepOverClosedToggleLines_data()
{
    QTest::addColumn<int>("caret");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");
    // "T\nc\nd\nafter": the toggle "T" is closed over "c" and "d".
    QTest::newRow("right from the title's end") << 1 << int(Qt::Key_Right) << int(Qt::NoModifier) << 6;
    QTest::newRow("left from the next line's start") << 6 << int(Qt::Key_Left) << int(Qt::NoModifier) << 1;
    QTest::newRow("shift-right selects over them") << 1 << int(Qt::Key_Right) << int(Qt::ShiftModifier) << 6;
    QTest::newRow("backspace at the next line's start") << 6 << int(Qt::Key_Backspace) << int(Qt::NoModifier) << 1;
}

// A note that ends in a closed toggle: Select All takes the hidden lines too (a copy or a cut has
// the whole note), and the note opens with its caret where typing shows.
void tst_ScratchpadTextView::noteEndingInAClosedToggle()
{
    ScratchpadTextView view;
    load(view, {para("a"), ScratchpadBlock::toggle(text("T"), false, {para("c"), para("d")})});
    settle();
    setCaret(view, 0);
    // The caret is put at 0 first, so the selection cannot owe anything to where loading left it.
    // The end has to be the text's length, past the hidden c and d.
    QTest::keyClick(&view, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(view.textCursor().selectionStart(), 0);
    QCOMPARE(view.textCursor().selectionEnd(), view.textLength());
    // Loaded, the same note has its caret at the end of the toggle's line, where typing shows.
    load(view, {para("a"), ScratchpadBlock::toggle(text("T"), false, {para("c"), para("d")})});
    settle();
    // The a is at 0 and T at 2, so 3 is behind the title. The end of the text, where the caret
    // goes in other notes, is hidden here.
    QCOMPARE(view.textCursor().position(), 3);
    type(view, QStringLiteral("x"));
    QCOMPARE(view.document()->findBlock(3).text(), QStringLiteral("Tx"));
}

void tst_ScratchpadTextView::keysStepOverClosedToggleLines()
{
    QFETCH(int, caret);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    ScratchpadTextView view;
    const ScratchpadBlocks blocks{ScratchpadBlock::toggle(text("T"), false, {para("c"), para("d")}), para("after")};
    load(view, blocks);
    settle();
    setCaret(view, caret);
    QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(view.textCursor().position(), expected);
    QVERIFY(view.textCursor().block().isVisible());
    // No key may change the blocks. For Backspace this means that it moves to the title and does
    // not join "after" to the hidden d.
    QH_COMPARE_BLOCKS(view.blocks(), blocks);
    // What is typed next shows, on the line the caret is on.
    if (modifiers == Qt::NoModifier) {
        type(view, QStringLiteral("x"));
        QVERIFY(view.document()->findBlock(expected).isVisible());
        QVERIFY(view.document()->findBlock(expected).text().contains(QLatin1Char('x')));
    }
}

// A caret put into text types with the marks of the character beside it (before it, or after it
// at a paragraph's start), code included; a link never continues into typing.
void tst_ScratchpadTextView::typingTakesTheMarksBesideTheCaret_data()
{
    QTest::addColumn<ScratchpadBlocks>("start");
    QTest::addColumn<int>("caret");
    QTest::addColumn<ScratchpadBlocks>("expected");
    const QUrl site("https://e.com");
    QTest::newRow("inside inline code") << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("x "), run("ab", ScratchpadMarks::Code)}})} << 3
                                        << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("x "), run("ayb", ScratchpadMarks::Code)}})};
    // The caret at 2 is the start of the second paragraph. The character before it is only the
    // separator, so the bold comes from the one after it.
    QTest::newRow("at the start of a bold paragraph")
        << ScratchpadBlocks{para("a"), ScratchpadBlock::paragraph({{run("bo", ScratchpadMarks::Bold), run(" p")}})} << 2
        << ScratchpadBlocks{para("a"), ScratchpadBlock::paragraph({{run("ybo", ScratchpadMarks::Bold), run(" p")}})};
    QTest::newRow("after italic text") << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("it", ScratchpadMarks::Italic), run(" p")}})} << 2
                                       << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("ity", ScratchpadMarks::Italic), run(" p")}})};
    // The caret touches the link's last character at 4, but the y joins the plain text behind it.
    QTest::newRow("right after a link") << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("site", 0, site), run(" p")}})} << 4
                                        << ScratchpadBlocks{ScratchpadBlock::paragraph({{run("site", 0, site), run("y p")}})};
}

void tst_ScratchpadTextView::typingTakesTheMarksBesideTheCaret()
{
    QFETCH(ScratchpadBlocks, start);
    QFETCH(int, caret);
    QFETCH(ScratchpadBlocks, expected);
    ScratchpadTextView view;
    load(view, start);
    setCaret(view, caret);
    type(view, QStringLiteral("y"));
    QH_COMPARE_BLOCKS(view.blocks(), expected);
}

namespace {
// Knows every word except "shoud".
class OneWrongWord : public SpellChecker {
public:
    bool hasNoMisspelling(const QString &text, const QString &) const override { return !text.contains(QLatin1String("shoud")); }
    QStringList guesses(const QString &, const QString &) const override { return {}; }
};
} // namespace

// The right-click menu over a misspelt word: at most five guesses in the checker's order (or a
// disabled "No Guesses Found"), "Add to Dictionary", then the edit group. A read-only note
// still offers the word to the Dictionary but takes no guess.
void tst_ScratchpadTextView::spellingMenuOverAMisspelling_data()
{
    QTest::addColumn<int>("guesses");
    QTest::addColumn<bool>("editable");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("enabled");
    const QStringList edit{QStringLiteral("cut"), QStringLiteral("copy"), QStringLiteral("paste"), QStringLiteral("divider.select"),
                           QStringLiteral("select-all")};
    QTest::newRow("seven guesses")
        << 7 << true
        << QStringList{QStringLiteral("guess-g1"), QStringLiteral("guess-g2"), QStringLiteral("guess-g3"), QStringLiteral("guess-g4"),
                       QStringLiteral("guess-g5"), QStringLiteral("learn"), QStringLiteral("divider.spelling")} + edit
        << QStringList{QStringLiteral("guess-g1"), QStringLiteral("guess-g2"), QStringLiteral("guess-g3"), QStringLiteral("guess-g4"),
                       QStringLiteral("guess-g5"), QStringLiteral("learn"), QStringLiteral("select-all")};
    QTest::newRow("no guess")
        << 0 << true << QStringList{QStringLiteral("no-guess"), QStringLiteral("learn"), QStringLiteral("divider.spelling")} + edit
        << QStringList{QStringLiteral("learn"), QStringLiteral("select-all")};
    QTest::newRow("read-only note")
        << 2 << false
        << QStringList{QStringLiteral("guess-g1"), QStringLiteral("guess-g2"), QStringLiteral("learn"), QStringLiteral("divider.spelling")} + edit
        << QStringList{QStringLiteral("learn"), QStringLiteral("select-all")};
}

void tst_ScratchpadTextView::spellingMenuOverAMisspelling()
{
    QFETCH(int, guesses);
    QFETCH(bool, editable);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, enabled);
    struct Guessing final : OneWrongWord {
        int count = 0;
        QStringList guesses(const QString &, const QString &) const override
        {
            QStringList out;
            for (int i = 1; i <= count; ++i)
                out << QStringLiteral("g%1").arg(i);
            return out;
        }
    } checker;
    checker.count = guesses;
    // The spelling object gets a plain pointer to a checker on the stack. Locals are destroyed in
    // reverse order, so the view goes first, then the guard clears the current spelling, and the
    // checker goes last. The guard has to be declared after the checker for this to hold.
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(&checker, [] { return QStringList(); }, [](const QString &) {}));
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    load(view, {para("we shoud go")});
    view.setEditable(editable);
    view.setSpellChecking(true);
    settle();
    QTextCursor word(view.document());
    // Position 4 is inside "shoud", which starts at 3, so the point made from it lies over the
    // misspelt word.
    word.setPosition(4);
    QStringList shownIds, enabledIds;
    for (const QHMenuItem &item : view.contextMenuItems(view.cursorRect(word).center())) {
        shownIds << item.id();
        // Dividers hold no action, so get_if gives null for them. They count in the list of ids
        // but not among the enabled ones.
        if (const auto *action = std::get_if<QHMenuItem::Action>(&item.row); action && action->isEnabled)
            enabledIds << item.id();
    }
    // Paste follows the clipboard; everything else follows the note.
    enabledIds.removeAll(QStringLiteral("paste"));
    QCOMPARE(shownIds, ids);
    QCOMPARE(enabledIds, enabled);
}

// The note changes while the spelling menu is open (a dictation lands in it): a guess chosen
// then replaces the word where it is now, and nothing once the word itself is gone.
void tst_ScratchpadTextView::aGuessTakesTheWordWhereItIsNow_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("removing");
    QTest::addColumn<QString>("inserting");
    QTest::addColumn<QString>("expected");
    QTest::newRow("unchanged") << 0 << 0 << QString() << QStringLiteral("we should go");
    // The word starts at 3 when the menu is made and at 6 once "so " has been put in front.
    // Replacing the old range would damage the text around it.
    QTest::newRow("text before the word") << 0 << 0 << QStringLiteral("so ") << QStringLiteral("so we should go");
    // Five characters from 3 are replaced, so the menu's word no longer exists although another of
    // the same length stands in its place. The guess must leave that one alone.
    QTest::newRow("the word rewritten") << 3 << 5 << QStringLiteral("shout") << QStringLiteral("we shout go");
}

void tst_ScratchpadTextView::aGuessTakesTheWordWhereItIsNow()
{
    QFETCH(int, at);
    QFETCH(int, removing);
    QFETCH(QString, inserting);
    QFETCH(QString, expected);
    struct Guessing final : OneWrongWord {
        QStringList guesses(const QString &, const QString &) const override { return {QStringLiteral("should")}; }
    } checker;
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(&checker, [] { return QStringList(); }, [](const QString &) {}));
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    view.resize(400, 200);
    load(view, {para("we shoud go")});
    view.setSpellChecking(true);
    settle();
    QTextCursor word(view.document());
    word.setPosition(4);
    // The items are kept as a menu on screen would keep them, and the action is run only after the
    // document has been changed by a separate cursor.
    const QList<QHMenuItem> items = view.contextMenuItems(view.cursorRect(word).center());
    const auto guess = std::find_if(items.begin(), items.end(), [](const QHMenuItem &i) { return i.id() == QStringLiteral("guess-should"); });
    QVERIFY(guess != items.end());
    QTextCursor edit(view.document());
    edit.setPosition(at);
    edit.setPosition(at + removing, QTextCursor::KeepAnchor);
    edit.insertText(inserting);
    std::get<QHMenuItem::Action>(guess->row).perform();
    QCOMPARE(view.text(), expected);
}

// Every key the desktop copies or cuts with reports the copy (so the window can tell when it is
// pasted elsewhere, and a dictation's clipboard loan ends); an empty selection copies nothing.
void tst_ScratchpadTextView::copyKeysReportTheCopy_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("selectionEnd");
    QTest::addColumn<int>("reports");
    QTest::newRow("Ctrl+C") << int(Qt::Key_C) << int(Qt::ControlModifier) << 3 << 1;
    QTest::newRow("Ctrl+Insert") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << 3 << 1;
    QTest::newRow("Ctrl+Insert with nothing selected") << int(Qt::Key_Insert) << int(Qt::ControlModifier) << 0 << 0;
    QTest::newRow("Shift+Delete cuts") << int(Qt::Key_Delete) << int(Qt::ShiftModifier) << 3 << 1;
    QTest::newRow("Ctrl+X cuts") << int(Qt::Key_X) << int(Qt::ControlModifier) << 3 << 1;
}

void tst_ScratchpadTextView::copyKeysReportTheCopy()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, selectionEnd);
    QFETCH(int, reports);
    ScratchpadTextView view;
    load(view, {para("abc")});
    // The selection runs from 0 to the given end. With 0 there is only a caret, and the key must
    // neither copy nor report.
    setCaret(view, selectionEnd, 0);
    int copies = 0;
    view.onCopied = [&copies](qint64) { ++copies; };
    QTest::keyClick(&view, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(copies, reports);
    // Without a selection the clipboard may still hold what an earlier row put there, so its
    // content says nothing and is not looked at.
    if (selectionEnd > 0)
        QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(ScratchpadTextView::fragmentMimeType));
}

// A clipboard manager that takes the clipboard over with the copied words, to keep them, leaves
// the change count where the copy put it (the copy watch would otherwise give up on the copy);
// other words from anywhere, the same words later on, and our own next copy count.
void tst_ScratchpadTextView::aClipboardManagerKeepingTheCopyIsNoLaterCopy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    ScratchpadTextView view;
    load(view, {para("keep these words")});
    setCaret(view, 0, int(view.text().size()));
    std::optional<qint64> copied;
    // The reported number is the clipboard's change count right after the copy. It is compared
    // later to find out whether something else has been copied since.
    view.onCopied = [&copied](qint64 count) { copied = count; };
    view.copySelection();
    QVERIFY(copied);
    QCOMPARE(ScratchpadTextView::clipboardChangeCount(), *copied);
    const QString words = clipboard->text();
    QVERIFY(words.contains(QLatin1String("keep these words")));
    // The clipboard takes ownership of the data object, so it is not deleted here. It carries only
    // the text and not the note's own format, as another program's version of the copy would.
    auto *kept = new QMimeData;
    kept->setText(words);
    clipboard->setMimeData(kept);
    QCOMPARE(ScratchpadTextView::clipboardChangeCount(), *copied);
    // Only the first change after the copy is looked at: the same words put back later count.
    clipboard->setText(words);
    QCOMPARE(ScratchpadTextView::clipboardChangeCount(), *copied + 1);

    // The window's Copy button writes the same way; our own copy of the same words again counts.
    const qint64 before = ScratchpadTextView::clipboardChangeCount();
    ScratchpadTextView::writeOwnCopy([clipboard] { clipboard->setText(QStringLiteral("whole note")); }, QStringLiteral("whole note"));
    QCOMPARE(ScratchpadTextView::clipboardChangeCount(), before + 1);
    ScratchpadTextView::writeOwnCopy([clipboard] { clipboard->setText(QStringLiteral("whole note")); }, QStringLiteral("whole note"));
    QCOMPARE(ScratchpadTextView::clipboardChangeCount(), before + 2);
    clipboard->setText(QStringLiteral("something else"));
    QCOMPARE(ScratchpadTextView::clipboardChangeCount(), before + 3);
}

// The Menu key (or Shift+F10, or a screen reader's "show menu") opens the caret's menu: the
// spelling help for the word under the caret, beside the caret, wherever the pointer rests.
void tst_ScratchpadTextView::keyboardMenuIsTheCaretsOne()
{
    OneWrongWord checker;
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(&checker, [] { return QStringList(); }, [](const QString &) {}));
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    load(view, {para("ok"), para("we shoud go")});
    view.setSpellChecking(true);
    settle();
    // Two characters into the misspelt word: "ok" and the separator put the w at 3 and "shoud" at
    // 6, so the caret is at 8.
    setCaret(view, int(view.text().indexOf(QLatin1String("shoud"))) + 2);
    QStringList ids;
    QPoint where;
    // The presenter receives the finished list and the screen position, so the test can read both
    // without a menu on screen.
    view.presenter = [&](const QList<QHMenuItem> &items, const QPoint &global) {
        for (const QHMenuItem &item : items)
            ids.append(item.id());
        where = global;
    };
    const QPoint pointer(2, 2); // over "ok", no misspelling there
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, pointer, view.viewport()->mapToGlobal(pointer));
    QCoreApplication::sendEvent(view.viewport(), &menu);
    QVERIFY(ids.contains(QStringLiteral("learn")));
    // The menu hangs from the lower left corner of the caret. The position carried by the event,
    // over the first line, must not be used for a keyboard request.
    QCOMPARE(where, view.viewport()->mapToGlobal(view.cursorRect().bottomLeft()));
    // From the mouse it is the pointer's.
    ids.clear();
    QContextMenuEvent click(QContextMenuEvent::Mouse, pointer, view.viewport()->mapToGlobal(pointer));
    QCoreApplication::sendEvent(view.viewport(), &click);
    // The same point from the mouse does use the event's position: the list is not empty, but
    // without the entry for learning a word, as "ok" is spelt correctly.
    QVERIFY(!ids.isEmpty() && !ids.contains(QStringLiteral("learn")));
    QCOMPARE(where, view.viewport()->mapToGlobal(pointer));
}

// A screen reader reads the misspelt word as "invalid: spelling", and only that word: the runs
// around it end at its edges, also in a later paragraph.
void tst_ScratchpadTextView::misspeltWordsReachAssistiveTechnology()
{
    OneWrongWord checker;
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(&checker, [] { return QStringList(); }, [](const QString &) {}));
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    load(view, {para("ok"), para("we shoud go")});
    view.setSpellChecking(true);
    ScratchpadTextView::installAccessibility();
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&view)->textInterface();
    QVERIFY(text);
    const int wrong = int(view.text().indexOf(QLatin1String("shoud")));
    QVERIFY(wrong > 0);
    struct Run {
        int offset;
        QString attributes;
        int start;
        int end;
    };
    const int second = int(view.text().indexOf(QLatin1String("we")));
    // In numbers, "we" starts at 3 and "shoud" covers 6 to 11 of 14 characters. Asking at 5 gives
    // the plain run from 3 to 6, and asking at 6 or 10 gives the marked one. The first run ends at
    // 3, so a run does not go on across the paragraph's end.
    const QList<Run> runs = {
        {0, {}, 0, second},
        {second, {}, second, wrong},
        {wrong - 1, {}, second, wrong},
        {wrong, QStringLiteral("invalid:spelling;"), wrong, wrong + 5},
        {wrong + 4, QStringLiteral("invalid:spelling;"), wrong, wrong + 5},
        {wrong + 5, {}, wrong + 5, view.textLength()},
    };
    const auto attributesAt = [&](int offset) {
        int start = -1, end = -1;
        return text->attributes(offset, &start, &end);
    };
    // The marks may come a little after loading, so the test waits for the first one before it
    // compares the ranges in turn.
    QTRY_COMPARE(attributesAt(wrong), QStringLiteral("invalid:spelling;"));
    for (const Run &run : runs) {
        int start = -1, end = -1;
        QCOMPARE(text->attributes(run.offset, &start, &end), run.attributes);
        // Start and end are preset to -1, so a call that leaves them unset cannot match a row by
        // chance. The end is the position after the run's last character.
        QCOMPARE(std::pair(start, end), std::pair(run.start, run.end));
    }
}

// Table cells are checked like the note's paragraphs: a misspelt word is underlined where it is
// and as it is typed, code never.
void tst_ScratchpadTextView::tableCellsMarkMisspellings()
{
    OneWrongWord checker;
    ScratchpadSpelling::setCurrent(std::make_shared<ScratchpadSpelling>(
        &checker, [] { return QStringList(); }, [](const QString &) {}));
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    ScratchpadTable table;
    // The first row has a misspelt and a correct cell. The second has the wrong word as code,
    // which must stay unmarked, and an empty cell that is typed into later.
    table.rows = {{text("we shoud"), text("fine")}, {ScratchpadInline{{run("shoud", ScratchpadMarks::Code)}}, {}}};
    load(view, {ScratchpadBlock::tableBlock(table)});
    settle();
    ScratchpadTableView *grid = nullptr;
    for (ScratchpadAttachmentView *attachment : view.attachmentViews())
        grid = grid ? grid : dynamic_cast<ScratchpadTableView *>(attachment);
    QVERIFY(grid);
    // Collects start and length of the spelling underlines in a cell. They are read from the
    // layout's formats, where they are shown without becoming part of the cell's text formats.
    const auto marked = [grid](int row, int column) {
        QList<std::pair<int, int>> out;
        for (const QTextLayout::FormatRange &range :
             grid->cells()[row][column]->document()->firstBlock().layout()->formats()) {
            if (range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline)
                out.append({range.start, range.length});
        }
        return out;
    };
    // In "we shoud" the word starts at 3 and is 5 long. The typed "so shoud" further down gives
    // the same pair.
    QCOMPARE(marked(0, 0), (QList<std::pair<int, int>>{{3, 5}}));
    QVERIFY(marked(0, 1).isEmpty());
    QVERIFY(marked(1, 0).isEmpty());
    ScratchpadTableCell *cell = grid->cells()[1][1];
    cell->setFocus();
    QTest::keyClicks(cell, QStringLiteral("so shoud"));
    settle();
    QCOMPARE(marked(1, 1), (QList<std::pair<int, int>>{{3, 5}}));
    // Typing in the cell's widget has to reach the attachment's table data as well, and without
    // the underline, which is a matter of display only.
    QCOMPARE(grid->attachment()->tableData.rows[1][1], text("so shoud"));
}

// A change of look reaches the text in table cells too: no dark text is left on a dark note.
void tst_ScratchpadTextView::tableCellsFollowTheAppearance()
{
    ScratchpadTextView view;
    ScratchpadTable table;
    table.rows = {{text("Name")}, {ScratchpadInline{{run("Ada", 0, QUrl("https://e.com"))}}}};
    load(view, {ScratchpadBlock::tableBlock(table)});
    settle();
    ScratchpadTableView *grid = nullptr;
    for (ScratchpadAttachmentView *attachment : view.attachmentViews())
        grid = grid ? grid : dynamic_cast<ScratchpadTableView *>(attachment);
    QVERIFY(grid);
    // Works out the colour as drawn: the character's own format first, then the layout's formats
    // that start at 0 merged over it in order. Looking at only one of the two layers could miss a
    // colour left over from the earlier look.
    const auto shown = [grid](int row) {
        QTextDocument *cell = grid->cells()[row][0]->document();
        const QTextBlock block = cell->firstBlock();
        QTextCharFormat format = block.begin().fragment().charFormat();
        for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
            if (range.start == 0)
                format.merge(range.format);
        }
        return format.foreground().color();
    };
    view.setAppearance(QHAppearance::dark);
    const QColor dark = QHColor::foreground.resolve(QHAppearance::dark);
    QCOMPARE(shown(0), dark);
    QCOMPARE(shown(1), dark); // a link takes the plain text colour
    // Switching back shows that the colour follows each change and is not set just once.
    view.setAppearance(QHAppearance::light);
    QCOMPARE(shown(0), QHColor::foreground.resolve(QHAppearance::light));
}

namespace {
// "shoud" is wrong, once the dictionary is open: prepare() keeps the callback for the test to run.
class OpensLater final : public OneWrongWord {
public:
    bool isReady(const QString &) const override { return open; }
    void prepare(const QString &, QObject *, std::function<void()> ready) const override
    {
        ++preparations;
        // Only the latest callback is kept. The count next to it shows whether more than one
        // preparation was asked for.
        pending = std::move(ready);
    }
    void releaseDictionaries() const override { open = false; }
    mutable bool open = false;
    mutable int preparations = 0;
    mutable std::function<void()> pending;
};

// Tells whether a paragraph has at least one spelling underline. It reads the layout's formats as
// they are and does not wait, so the tests see the state right after a step.
bool hasMark(ScratchpadTextView &view, int block)
{
    const QTextBlock paragraph = view.document()->findBlockByNumber(block);
    const QList<QTextLayout::FormatRange> formats = paragraph.layout()->formats();
    return std::any_of(formats.cbegin(), formats.cend(), [](const QTextLayout::FormatRange &range) {
        return range.format.underlineStyle() == QTextCharFormat::SpellCheckUnderline;
    });
}
} // namespace

// While the dictionary is being opened no word is marked and the text is checked once more when
// it is open; after a release the next check opens it again, and a preparation from before the
// release repaints nothing. A paragraph without letters never asks for the dictionary.
void tst_ScratchpadTextView::marksWaitForTheDictionary()
{
    OpensLater checker;
    auto spelling = std::make_shared<ScratchpadSpelling>(&checker, [] { return QStringList(); }, [](const QString &) {});
    ScratchpadSpelling::setCurrent(spelling);
    const auto reset = qScopeGuard([] { ScratchpadSpelling::setCurrent(nullptr); });
    ScratchpadTextView view;
    load(view, {para("12 34")});
    // The note has only digits and a space, so switching the check on must not cost the opening of
    // a dictionary.
    view.setSpellChecking(true);
    QCOMPARE(checker.preparations, 0);

    load(view, {para("we shoud go"), para("and shoud stay")});
    QVERIFY(!hasMark(view, 0));
    QVERIFY(!hasMark(view, 1));
    QCOMPARE(checker.preparations, 1); // one preparation for every paragraph waiting
    QVERIFY(checker.pending);
    checker.open = true;
    QSignalSpy ready(spelling.get(), &ScratchpadSpelling::checkerReady);
    // The exchange empties the field before the callback runs. A preparation asked for from within
    // the callback would then be kept and not be overwritten.
    std::exchange(checker.pending, {})();
    QCOMPARE(ready.count(), 1);
    // Both paragraphs are marked by the one callback, with no edit or reload between, so the
    // signal alone has to lead to a new check.
    QVERIFY(hasMark(view, 0));
    QVERIFY(hasMark(view, 1));

    spelling->release();
    QVERIFY(!checker.open);
    load(view, {para("shoud we")});
    // The release closed the dictionary, so the next text with letters asks again and is unmarked
    // until the answer comes.
    QCOMPARE(checker.preparations, 2);
    QVERIFY(!hasMark(view, 0));
    // The callback of the second preparation is still waiting when the spelling is released.
    // Running it afterwards, even with the dictionary open, must not send the signal again, which
    // is why the count stays at 1.
    spelling->release(); // put away again before the dictionary was open
    checker.open = true;
    std::exchange(checker.pending, {})();
    QCOMPARE(ready.count(), 1);
}

// The tests need widgets, a clipboard and a window that can take the focus, so this main makes the
// full application object. The included moc file belongs to the class with Q_OBJECT defined in
// this source.
QTEST_MAIN(tst_ScratchpadTextView)
#include "tst_ScratchpadTextView.moc"
