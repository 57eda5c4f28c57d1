/*
 * Checks the projection of scratchpad blocks onto a QTextDocument and back, along with the reading
 * of plain and pasted text. Most tests write blocks with setBlocks, some then edit the document
 * through a QTextCursor as an editor would, and blocks() must read back the expected list. What
 * the characters alone cannot tell, such as a block's kind, indent and owning toggles, travels in
 * the block formats. Each test builds its own documents, so the tests share no state and can run
 * in any order.
 */
#include "ScratchpadTestSupport.h"

#include "ui/scratchpad/editor/ScratchpadProjection.h"

#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace qh;
using namespace qh::test;
using Kind = ScratchpadBlockStyle::Kind;

namespace {
const QString A = QStringLiteral("00000000-0000-0000-0000-00000000000A");
}

class tst_ScratchpadProjection : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void roundTrips_data();
    void roundTrips();
    void positionsAreTheNotesOffsets();
    void emptyTextAndTrailingStyle();
    void togglesGetFreshIdsAndFoldBack();
    void strayOwnersReadAtTopLevel();
    void deletedAttachmentReadsAsParagraph();
    void foreignObjectsAreNotAttachments();
    void links();
    void looksLikeMarkdown_data();
    void looksLikeMarkdown();
    void plainAndPasted();
};

void tst_ScratchpadProjection::roundTrips_data()
{
    QTest::addColumn<ScratchpadBlocks>("blocks");
    ScratchpadTable table;
    table.rows = {{text("a"), text("b")}, {text("c"), {}}};
    // Besides the kinds, this row covers an empty table cell, a line separator inside an italic
    // run, and a toggle nested in a closed toggle, whose children must survive although they are
    // folded away.
    QTest::newRow("every kind") << ScratchpadBlocks{
        ScratchpadBlock::heading(2, text("Heading"), 1),
        ScratchpadBlock::paragraph({{run("plain "), run("bold", ScratchpadMarks::Bold), run(QStringLiteral(u"\u2028next"), ScratchpadMarks::Italic)}}, 2),
        bullet("b", 0), numbered("n", 4, 1), checkItem("c", true, 2),
        ScratchpadBlock::quote(text("q"), 0), ScratchpadBlock::rule(), image(A, 320, 240), ScratchpadBlock::tableBlock(table),
        ScratchpadBlock::toggle(text("T"), false, {para("child"), ScratchpadBlock::toggle(text("inner"), true, {bullet("deep")})}),
        para("after"),
    };
    // The empty paragraph must come back as a block of its own and not be taken for the end of
    // "x".
    QTest::newRow("empty last paragraph") << ScratchpadBlocks{para("x"), para("")};
}

void tst_ScratchpadProjection::roundTrips()
{
    QFETCH(ScratchpadBlocks, blocks);
    QTextDocument document;
    ScratchpadProjection::setBlocks(document, blocks);
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document), blocks);
}

void tst_ScratchpadProjection::positionsAreTheNotesOffsets()
{
    QTextDocument document;
    // The offsets are a=0, b=1, U+2028=2, c=3, LF=4, the rule's object character=5, LF=6, d=7 and
    // e=8.
    ScratchpadProjection::setBlocks(document, {para(QStringLiteral(u"ab\u2028c")), ScratchpadBlock::rule(), para("de")});
    // "ab", U+2028, "c", LF, U+FFFC, LF, "de": one paragraph per block, the separator kept inside.
    QCOMPARE(document.blockCount(), 3);
    // QTextDocument counts a final paragraph separator that the notes' text does not have, hence
    // the minus one: 4 + 1 + 1 + 1 + 2 = 9.
    QCOMPARE(document.characterCount() - 1, 4 + 1 + 1 + 1 + 2);
    QCOMPARE(document.findBlock(5).position(), 5);
    QCOMPARE(document.characterAt(5), QChar(QChar::ObjectReplacementCharacter));
    QCOMPARE(document.characterAt(2), QChar(QChar::LineSeparator));
}

void tst_ScratchpadProjection::emptyTextAndTrailingStyle()
{
    QTextDocument document;
    // With no blocks there is no last block to take a style from, so the default style is
    // returned.
    const ScratchpadBlockStyle trailing = ScratchpadProjection::setBlocks(document, {});
    QVERIFY(trailing == ScratchpadBlockStyle::defaultStyle());
    QVERIFY(document.toPlainText().isEmpty());
    // A QTextDocument always holds at least one block, so an empty one reads as a single empty
    // block in the style passed in.
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document, ScratchpadBlockStyle(Kind::bullet(), 0)), (ScratchpadBlocks{bullet("")}));
    // "abc" and an empty last paragraph: two blocks, the second in the trailing style.
    ScratchpadProjection::setBlocks(document, {para("abc"), para("")});
    // The passed style applies to the empty last block only; "abc" stays a paragraph.
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document, ScratchpadBlockStyle(Kind::quote(), 0)),
                      (ScratchpadBlocks{para("abc"), ScratchpadBlock::quote({}, 0)}));
}

void tst_ScratchpadProjection::togglesGetFreshIdsAndFoldBack()
{
    const ScratchpadBlocks blocks{ScratchpadBlock::toggle(text("T"), true, {para("one"), para("two")})};
    QTextDocument first, second;
    ScratchpadProjection::setBlocks(first, blocks);
    ScratchpadProjection::setBlocks(second, blocks);
    const ScratchpadBlockStyle a = scratchpadBlockStyle(first.begin().blockFormat());
    const ScratchpadBlockStyle b = scratchpadBlockStyle(second.begin().blockFormat());
    // Writing the same blocks twice must give different toggle ids, so an id identifies a toggle
    // within one document and not across them.
    QVERIFY(a.kind().id != b.kind().id);
    // A child is tied to its toggle by the toggle's id in its owners list, which is how blocks()
    // can fold the flat paragraphs back into a tree.
    QCOMPARE(scratchpadBlockStyle(first.begin().next().blockFormat()).owners(), QList<QUuid>{a.kind().id});
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(first), blocks);
}

void tst_ScratchpadProjection::strayOwnersReadAtTopLevel()
{
    QTextDocument document;
    ScratchpadProjection::setBlocks(document, {para("a"), para("b")});
    QTextCursor cursor(document.findBlockByNumber(1));
    QTextBlockFormat format;
    // The owner is a new id that no toggle in the document has. The paragraph must not be lost
    // with it: it reads at the top level and keeps its indent of 1.
    setScratchpadBlockStyle(format, ScratchpadBlockStyle(Kind::paragraph(), 1, {QUuid::createUuid()}));
    cursor.setBlockFormat(format);
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document), (ScratchpadBlocks{para("a"), para("b", 1)}));
}

void tst_ScratchpadProjection::deletedAttachmentReadsAsParagraph()
{
    QTextDocument document;
    ScratchpadProjection::setBlocks(document, {image(A), para("x")});
    QTextCursor cursor(&document);
    cursor.setPosition(0);
    // Positions 0 to 1 cover the image's object character but not the separator after it, so the
    // emptied line remains as a block before "x".
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document), (ScratchpadBlocks{para(""), para("x")}));
}

void tst_ScratchpadProjection::foreignObjectsAreNotAttachments()
{
    // An image object the toolkit put in the text itself stands before the line's rule: the line
    // is still the rule, and a line with only such an object and words is those words.
    QTextDocument document;
    ScratchpadProjection::setBlocks(document, {ScratchpadBlock::rule(), para("words")});
    QTextImageFormat foreign;
    foreign.setName(QStringLiteral("foreign.png"));
    // A new cursor stands at position 0, so the foreign image lands in front of the rule's own
    // object character.
    QTextCursor cursor(&document);
    cursor.insertImage(foreign);
    // The position is looked up only now because the first insertion moved the second line along
    // by one.
    cursor.setPosition(document.findBlockByNumber(1).position());
    cursor.insertImage(foreign);
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document), (ScratchpadBlocks{ScratchpadBlock::rule(), para("words")}));
}

void tst_ScratchpadProjection::links()
{
    QTextDocument document;
    // Both an absolute and a relative address must survive, with the unlinked run between them
    // kept separate.
    ScratchpadProjection::setBlocks(document, {ScratchpadBlock::paragraph({{run("docs", 0, QUrl(QStringLiteral("https://example.com/a"))), run(" and "), run("rel", 0, QUrl(QStringLiteral("notes/x")))}})});
    QH_COMPARE_BLOCKS(ScratchpadProjection::blocks(document),
                      (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("docs", 0, QUrl(QStringLiteral("https://example.com/a"))), run(" and "), run("rel", 0, QUrl(QStringLiteral("notes/x")))}})}));
    // A link text that does not parse reads as no link.
    QTextCursor cursor(&document);
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat broken;
    broken.setAnchor(true);
    // The space in the host makes this an invalid URL. The "!" itself must still be read, as the
    // last run, only without a link.
    broken.setAnchorHref(QStringLiteral("http://exa mple.com"));
    cursor.insertText(QStringLiteral("!"), broken);
    const auto read = ScratchpadProjection::blocks(document);
    QVERIFY(!read.front().content.runs.last().link);
}

void tst_ScratchpadProjection::looksLikeMarkdown_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("markdown");
    QTest::newRow("indented dash") << "  - item" << true;
    // A heading line alone does not count as Markdown, while a single list marker does.
    QTest::newRow("h3 alone") << "### Title" << false;
    QTest::newRow("paren number") << "1) first" << true;
    // The digits before the marker are limited: "1)" counts as a list number, "1234." does not.
    QTest::newRow("four digits") << "1234. x" << false;
    QTest::newRow("bold") << "see **this**" << true;
    // Spaces inside the pairs of stars do not matter here, but a space in a link's address rules
    // the link out.
    QTest::newRow("spaced stars") << "a ** b ** c" << true;
    QTest::newRow("link with space") << "[x](a b)" << false;
    QTest::newRow("prose") << "Just a sentence.\nAnother one." << false;
}

void tst_ScratchpadProjection::looksLikeMarkdown()
{
    QFETCH(QString, text);
    QFETCH(bool, markdown);
    QCOMPARE(ScratchpadProjection::looksLikeMarkdown(text), markdown);
}

void tst_ScratchpadProjection::plainAndPasted()
{
    // Each CRLF is one line end, so two in a row leave one empty paragraph between "a" and "b" and
    // no stray CR.
    QH_COMPARE_BLOCKS(ScratchpadProjection::plainBlocks(QStringLiteral("a\r\n\r\nb")), (ScratchpadBlocks{para("a"), para(""), para("b")}));

    QMimeData markdown;
    // Text that looks like Markdown wins over HTML offered with it.
    markdown.setText(QStringLiteral("- one\n- two"));
    markdown.setHtml(QStringLiteral("<p>ignored</p>"));
    QH_COMPARE_BLOCKS(*ScratchpadProjection::pastedBlocks(markdown), (ScratchpadBlocks{bullet("one"), bullet("two")}));

    QMimeData html;
    // This text does not look like Markdown, so the HTML is used and its heading is kept.
    html.setText(QStringLiteral("Plain words"));
    html.setHtml(QStringLiteral("<h1>Title</h1>"));
    QH_COMPARE_BLOCKS(*ScratchpadProjection::pastedBlocks(html), (ScratchpadBlocks{ScratchpadBlock::heading(1, text("Title"))}));

    QMimeData rtf;
    // RTF is preferred to the plain text beside it, which would lose the bold. The closing \par
    // adds no empty paragraph.
    rtf.setData(QStringLiteral("text/rtf"), QByteArrayLiteral("{\\rtf1\\ansi {\\b Bold} words\\par}"));
    rtf.setText(QStringLiteral("Bold words"));
    QH_COMPARE_BLOCKS(*ScratchpadProjection::pastedBlocks(rtf), (ScratchpadBlocks{ScratchpadBlock::paragraph({{run("Bold", ScratchpadMarks::Bold), run(" words")}})}));

    QMimeData plain;
    plain.setText(QStringLiteral("just text"));
    QH_COMPARE_BLOCKS(*ScratchpadProjection::pastedBlocks(plain), (ScratchpadBlocks{para("just text")}));
    // Data with no formats gives no result at all, which callers can tell apart from a list of
    // blocks.
    QVERIFY(!ScratchpadProjection::pastedBlocks(QMimeData()));
}

// QTextDocument relies on the GUI application for fonts and layout, so a main without one would
// not do here.
QTEST_MAIN(tst_ScratchpadProjection)
#include "tst_ScratchpadProjection.moc"
