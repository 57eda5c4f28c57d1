/*
 * Checks the conversion between Markdown and the note model in both directions. Each data function
 * supplies rows to the test of the same name: inline text to runs, whole text to blocks, and
 * blocks to text. The last test joins reader and writer on one large document. The two are not
 * mirror images: the reader accepts several spellings of a construct, while the writer settles on
 * one, so a change to either has to keep the round trip intact.
 */
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadMarkdown.h"

#include <QTest>

using namespace qh;
using namespace qh::test;
using namespace Qt::StringLiterals;

namespace {

// Marks are bits, so one run carries several of them combined with |.
const qint64 B = ScratchpadMarks::Bold, I = ScratchpadMarks::Italic, U = ScratchpadMarks::Underline,
             S = ScratchpadMarks::Strikethrough, C = ScratchpadMarks::Code;
// Stands for a line break inside a block, as opposed to the start of a new block.
const QString LS(kScratchpadLineSeparator);
const QString kId = QStringLiteral("0f3c2a4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b");

// Strict mode takes the text as it is and does not repair it, so an expected link cannot match by
// correction.
QUrl url(const QString &text)
{
    return QUrl(text, QUrl::StrictMode);
}

} // namespace

class tst_ScratchpadMarkdown : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void inlineRuns_data();
    void inlineRuns();
    void readsBlocks_data();
    void readsBlocks();
    void writesMarkdown_data();
    void writesMarkdown();
    void roundTripsEveryConstruct();
};

void tst_ScratchpadMarkdown::inlineRuns_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<QList<ScratchpadRun>>("expected");

    using R = QList<ScratchpadRun>;
    QTest::newRow("bold italic") << "***a***" << R{run("a", B | I)};
    // The last star has spaces on both sides and can neither open nor close, so the first star
    // finds no partner.
    QTest::newRow("lone stars stay") << "a*b and a * b" << R{run("a*b and a * b")};
    QTest::newRow("italic inside word") << "a*b*c" << R{run("a"), run("b", I), run("c")};
    // Underscores inside a word stay text, unlike the stars in the row above.
    QTest::newRow("snake case") << "snake_case_name" << R{run("snake_case_name")};
    QTest::newRow("single tilde and plus") << "~a~ +a+" << R{run("~a~ +a+")};
    QTest::newRow("strike and underline") << "~~a~~ ++b++" << R{run("a", S), run(" "), run("b", U)};
    // Two tildes on each side make the mark and the third stays as text outside it.
    QTest::newRow("triple tilde") << "~~~a~~~" << R{run("~"), run("a", S), run("~")};
    // The single closing star pairs with the nearer opening one, which leaves the outer star as
    // text.
    QTest::newRow("uneven opener") << "**a*" << R{run("*"), run("a", I)};
    QTest::newRow("uneven closer") << "*a**" << R{run("a", I), run("*")};
    // The longer fence lets the span hold a backtick, and one space at each end is removed. A span
    // of just one space, in the next row, keeps it.
    QTest::newRow("code with backtick") << "`` a`b ``" << R{run("a`b", C)};
    QTest::newRow("code single space") << "` `" << R{run(" ", C)};
    // Backticks without a partner become text, and the rest of the line is still parsed for other
    // marks.
    QTest::newRow("unclosed backticks") << "``a *b*" << R{run("``a "), run("b", I)};
    // A backslash only escapes punctuation. Before a letter it is kept.
    QTest::newRow("escapes") << "\\*x\\* \\a \\é" << R{run("*x* \\a \\é")};
    QTest::newRow("balanced parens link") << "[text](a_(b))" << R{run("text", 0, url("a_(b)"))};
    // A bare space is not allowed in a destination, so the whole construct stays text.
    QTest::newRow("space in destination") << "[text](a b)" << R{run("[text](a b)")};
    QTest::newRow("angle destination") << "[text](<u>)" << R{run("text", 0, url("u"))};
    QTest::newRow("empty link text") << "[](u)" << R{};
    // With no alternative text the destination serves as the visible text, whereas an ordinary
    // link without text disappears.
    QTest::newRow("image without alt") << "![](u)" << R{run("u", 0, url("u"))};
    QTest::newRow("image with alt") << "![alt](u)" << R{run("alt", 0, url("u"))};
    QTest::newRow("nested brackets") << "[a [b] c](u)" << R{run("a [b] c", 0, url("u"))};
    // Tag names match in either case, attributes are ignored and strong means the same as b.
    QTest::newRow("tags") << "<b>x</b> <B>y</B> <strong class=y>z</strong>" << R{run("x", B), run(" "), run("y", B), run(" "), run("z", B)};
    // The closing tag has another name but still ends the bold, so "y" is plain.
    QTest::newRow("mismatched close") << "<b>x</i>y" << R{run("x", B), run("y")};
    QTest::newRow("unknown tag vanishes") << "<span>x</span>" << R{run("x")};
    QTest::newRow("line breaks") << "a<br>b<br />c" << R{run("a" + LS + "b" + LS + "c")};
    QTest::newRow("autolink") << "<https://example.com/a>" << R{run("https://example.com/a", 0, url("https://example.com/a"))};
    QTest::newRow("literal angles") << "a < b and a <3 b>" << R{run("a < b and a <3 b>")};
    QTest::newRow("references") << "&amp; &#65; &#x41;" << R{run("& A A")};
    // Reference names and the x of a hexadecimal number must be lower case, D800 is a surrogate
    // and not a character, and the last name is unknown. What is not understood stays as typed.
    QTest::newRow("unknown references") << "&AMP; &#X41; &#xD800; &averyveryverylong;" << R{run("&AMP; &#X41; &#xD800; &averyveryverylong;")};
    // Numbers as the platform's integer parsing reads them: a sign is taken, white space and a
    // "0x" inside the number are not.
    QTest::newRow("numeric references") << "&#+65; &# 65; &#65 ; &#x0x41; &#x 41;" << R{run("A &# 65; &#65 ; &#x0x41; &#x 41;")};
    // The stars pair up although one stands outside the link and the other inside it, so the link
    // text turns italic and both stars go.
    QTest::newRow("delimiter pairs across link") << "*[a*](u)" << R{run("a", I, url("u"))};
}

void tst_ScratchpadMarkdown::inlineRuns()
{
    QFETCH(QString, markdown);
    QFETCH(QList<ScratchpadRun>, expected);
    const QList<ScratchpadRun> runs = ScratchpadInlineParser::runs(markdown);
    QVERIFY2(runs == expected, qPrintable(describe(runs) + "\n vs " + describe(expected)));
}

void tst_ScratchpadMarkdown::readsBlocks_data()
{
    QTest::addColumn<QString>("markdown");
    QTest::addColumn<ScratchpadBlocks>("expected");

    using Bs = ScratchpadBlocks;
    auto h = [](qint64 level, const QString &t) { return ScratchpadBlock::heading(level, text(t), 0); };
    QTest::newRow("empty") << "" << ScratchpadDocument::empty().blocks;
    // A heading needs a space after its signs and has at most six of them.
    QTest::newRow("not headings") << "#Title\n\n####### x" << Bs{para("#Title"), para("####### x")};
    // Closing signs are dropped unless escaped, so the last title keeps its "#".
    QTest::newRow("closing sequence") << "## Title ##\n\n## ##\n\n## Title\\#" << Bs{h(2, "Title"), h(2, ""), h(2, "Title#")};
    // Two dashes are enough for an underline. A single dash is just the next line of the
    // paragraph.
    QTest::newRow("setext") << "Title\n===\n\nTitle\n--\n\nTitle\n-" << Bs{h(1, "Title"), h(2, "Title"), para("Title -")};
    QTest::newRow("rules") << "- - -\n\n***\n\n_ _ _\n\n--" << Bs{ScratchpadBlock::rule(), ScratchpadBlock::rule(), ScratchpadBlock::rule(), para("--")};
    // The level depends on the items above and not on a fixed width: four columns and then two
    // both lie deeper than "a", so both give level 1.
    QTest::newRow("list columns") << "- a\n    - b\n  - c" << Bs{bullet("a", 0), bullet("b", 1), bullet("c", 1)};
    QTest::newRow("one column deeper") << "- a\n - b" << Bs{bullet("a", 0), bullet("b", 0)};
    // The second item says 1 but becomes 2, because counting goes on across a blank line. After a
    // paragraph the written number, 3, is used.
    QTest::newRow("ordered") << "1) x\n\n1. y\n\n1.x\n\n3." << Bs{numbered("x", 1), numbered("y", 2), para("1.x"), numbered("", 3)};
    QTest::newRow("ten digits") << "1234567890. x" << Bs{para("1234567890. x")};
    // A check box counts only after a bullet sign. After a number it stays text.
    QTest::newRow("check items") << "- [ ] a\n- [x] a\n- [X] a\n* [ ]\n1. [ ] a"
                                 << Bs{checkItem("a", false), checkItem("a", true), checkItem("a", true), checkItem("", false), numbered("[ ] a", 1)};
    // The backslash keeps the next line in the item. Without it, as in the row below, that line
    // starts a paragraph.
    QTest::newRow("backslash continues") << "- a\\\nb" << Bs{bullet("a" + LS + "b")};
    QTest::newRow("paragraph after item") << "- a\nb" << Bs{bullet("a"), para("b")};
    // Quoted lines are joined by a line separator, an unquoted line ends the quote, and a double
    // sign gives no deeper level.
    QTest::newRow("quotes") << "> a\n> b\n\n> c\nd\n\n>> e" << Bs{ScratchpadBlock::quote(text("a" + LS + "b")), ScratchpadBlock::quote(text("c")), para("d"), ScratchpadBlock::quote(text("e"))};
    {
        ScratchpadTable t;
        // The header row sets the width: the short row gains an empty cell and the long one loses
        // its "f".
        t.rows = {{text("a"), text("b")}, {text("c"), {}}, {text("d"), text("e")}};
        QTest::newRow("table") << "| a | b |\n| --- | :-: |\n| c |\n| d | e | f |" << Bs{ScratchpadBlock::tableBlock(t)};
    }
    QTest::newRow("no separator row") << "a | b" << Bs{para("a | b")};
    // A width of 640.4 reads as 600 and an unreadable height as 200. The upper-case ID names the
    // same image.
    QTest::newRow("image line") << "![x](qhimg:" + kId.toUpper() + "?w=640.4&h=bad)" << Bs{ScratchpadBlock::imageBlock({QUuid::fromString(kId), 600, 200})};
    // An image with any address other than a valid qhimg one becomes a link, so its text and
    // target are kept.
    QTest::newRow("not an image") << "![x](https://example.com/a.png)" << Bs{ScratchpadBlock::paragraph({{run("x", 0, url("https://example.com/a.png"))}})};
    QTest::newRow("bad image id") << "![x](qhimg:nope)" << Bs{ScratchpadBlock::paragraph({{run("x", 0, url("qhimg:nope"))}})};
    QTest::newRow("all-zero image id") << "![x](qhimg:00000000-0000-0000-0000-000000000000?w=320)"
                                       << Bs{ScratchpadBlock::imageBlock({QUuid(), 320, 200})};
    // The first closing line ends the toggle, so "after" lies outside it. The stray one at the end
    // leaves no block.
    QTest::newRow("toggle") << ":::toggle{open} Notes\n- a\n:::\nafter\n\n:::" << Bs{ScratchpadBlock::toggle(text("Notes"), true, {bullet("a")}), para("after")};
    // The word "toggle" may be left out, and the end of the text closes a toggle that is still
    // open.
    QTest::newRow("toggle forms") << ":::toggle T\n:::\n\n:::{open} U\n:::\n\n:::V" << Bs{ScratchpadBlock::toggle(text("T"), false, {}), ScratchpadBlock::toggle(text("U"), true, {}), ScratchpadBlock::toggle(text("V"), false, {})};
    // The model has no code block here: the content becomes a paragraph with the code mark and the
    // language name is dropped.
    QTest::newRow("code fence") << "```plain\na = 1\n```" << Bs{ScratchpadBlock::paragraph({{run("a = 1", C)}})};
    QTest::newRow("not a fence") << "```a`b" << Bs{para("```a`b")};
    // Within a paragraph the table lines are ordinary text and are joined with spaces.
    QTest::newRow("tables do not interrupt") << "para\n| a | b |\n| --- | --- |" << Bs{para("para | a | b | | --- | --- |")};
    // Each &emsp; at the start is one step of indent, up to 3, so five of them give 3. A lone
    // &nbsp; stands for an empty paragraph.
    QTest::newRow("indents and nbsp") << "&nbsp;\n\n&emsp;&emsp;text\n\n&emsp;&emsp;&emsp;&emsp;&emsp;x" << Bs{para(""), para("text", 2), para("x", 3)};
    // Two spaces or a backslash before the line end make a break. A bare line end becomes a space.
    QTest::newRow("hard breaks") << "a  \nb\\\nc\nd" << Bs{para("a" + LS + "b" + LS + "c d")};
    QTest::newRow("crlf") << "# A\r\n\r\nb" << Bs{h(1, "A"), para("b")};
}

void tst_ScratchpadMarkdown::readsBlocks()
{
    QFETCH(QString, markdown);
    QFETCH(ScratchpadBlocks, expected);
    QH_COMPARE_BLOCKS(ScratchpadMarkdownReader::blocks(markdown), expected);
}

void tst_ScratchpadMarkdown::writesMarkdown_data()
{
    QTest::addColumn<ScratchpadBlocks>("blocks");
    QTest::addColumn<QString>("expected");

    using Bs = ScratchpadBlocks;
    auto p = [](QList<ScratchpadRun> runs) { return ScratchpadBlock::paragraph({std::move(runs)}); };
    QTest::newRow("empty list") << Bs{} << "";
    // Blank lines alone would be lost on reading, so an empty paragraph is written as a visible
    // entity.
    QTest::newRow("empty paragraphs") << Bs{para(""), para("", 2)} << "&nbsp;\n\n&emsp;&emsp;";
    QTest::newRow("list spacing") << Bs{para("a"), bullet("b"), bullet("c"), para("d")} << "a\n\n- b\n- c\n\nd";
    // Only the first item's own number is used. The others count on from it: 5, 6, 7, although
    // both store 1.
    QTest::newRow("ordered counting") << Bs{numbered("a", 5), numbered("b", 1), numbered("c", 1)} << "5. a\n6. b\n7. c";
    // The bullet ends the count, so the last item is written with its own number, 4.
    QTest::newRow("bullet restarts") << Bs{numbered("a", 1), bullet("b"), numbered("c", 4)} << "1. a\n- b\n4. c";
    // A nested list does not end the outer count, so "c" becomes 2.
    QTest::newRow("nested numbers") << Bs{numbered("a", 1), numbered("b", 1, 1), numbered("c", 1)} << "1. a\n    1. b\n2. c";
    QTest::newRow("check item") << Bs{checkItem("task", true, 1)} << "    - [x] task";
    // Tags replace the signs where signs would be doubtful: next to a letter, as in "aword", or
    // where the marked text starts or ends with a space.
    QTest::newRow("delimiters or tags") << Bs{p({run("word", B)}), p({run("a"), run("word", B)}), p({run(" spaced ", I)}), p({run("x", B | I)}), p({run("x", U | S)})}
                                        << "**word**\n\na<b>word</b>\n\n<i> spaced </i>\n\n***x***\n\n++~~x~~++";
    // Letters are characters as a reader sees them: a vowel sign or an accent ends a letter, a
    // letter beyond the Basic Multilingual Plane is one letter.
    QTest::newRow("delimiters around graphemes")
        << Bs{p({run(u"\u0939\u093F\u0902\u0926\u0940"_s, B)}), p({run(u"cafe\u0301"_s, I)}), p({run(u"\U0001D400\U0001D401"_s, B)}),
              p({run(u"\u0939\u093F\u0902"_s), run(u"\u0926\u0940"_s, B)})}
        << u"**\u0939\u093F\u0902\u0926\u0940**\n\n*cafe\u0301*\n\n**\U0001D400\U0001D401**\n\n\u0939\u093F\u0902<b>\u0926\u0940</b>"_s;
    // Signs are escaped only where they could be read as markup: "1 + 1" and "AT&T" stay as they
    // are, while "++" and "&amp;" would change meaning.
    QTest::newRow("escapes") << Bs{para("1 + 1"), para("a++"), para("x_y"), para("<tag>"), para("AT&T"), para("&amp;"), para("Hi![x]")}
                             << "1 + 1\n\na\\+\\+\n\nx\\_y\n\n\\<tag>\n\nAT&T\n\n\\&amp;\n\nHi\\!\\[x\\]";
    // One backslash is enough to stop a line from being read as a block. For the number it goes
    // before the dot.
    QTest::newRow("line starts") << Bs{para("# not a heading"), para("1. not a list"), para("- dash"), para("--"), para(":::x")}
                                 << "\\# not a heading\n\n1\\. not a list\n\n\\- dash\n\n\\--\n\n\\:::x";
    // Text after a break starts a line again, so its "#" needs escaping too. The quote repeats its
    // sign and the list item indents by two.
    QTest::newRow("hard breaks") << Bs{para("a" + LS + "# b"), ScratchpadBlock::quote(text("a" + LS + "# b")), bullet("a" + LS + "# b")}
                                 << "a\\\n\\# b\n\n> a\\\n> \\# b\n\n- a\\\n  \\# b";
    // The fence is longer than the backticks inside it. Text that starts with a backtick also gets
    // a space at each end, which the reader removes.
    QTest::newRow("code spans") << Bs{p({run("a`b", C)}), p({run("`x", C)})} << "``a`b``\n\n`` `x ``";
    // A final "#" would be read as a closing sequence. Level 9 is written as 6, the deepest there
    // is.
    QTest::newRow("headings") << Bs{ScratchpadBlock::heading(2, text("Issue #")), ScratchpadBlock::heading(9, text("x"))} << "## Issue \\#\n\n###### x";
    // Parentheses are percent-encoded, so the destination cannot end too early.
    QTest::newRow("link") << Bs{p({run("docs", 0, url("a_(b)"))})} << "[docs](a_%28b%29)";
    QTest::newRow("toggles") << Bs{ScratchpadBlock::toggle(text("More"), false, {para("x")}), ScratchpadBlock::toggle(text("More"), false, {})}
                             << ":::toggle More\n\nx\n\n:::\n\n:::toggle More\n\n:::";
    // Sizes are written as whole numbers, 640.5 as 641.
    QTest::newRow("image") << Bs{ScratchpadBlock::imageBlock({QUuid::fromString(kId), 640.5, 200})} << "![](qhimg:" + kId + "?w=641&h=200)";
    {
        ScratchpadTable t;
        // A pipe inside a cell is escaped, or it would start a third column.
        t.rows = {{text("a"), text("x|y")}, {text("c"), text("d")}};
        QTest::newRow("table") << Bs{ScratchpadBlock::tableBlock(t)} << "| a | x\\|y |\n| --- | --- |\n| c | d |";
    }
}

void tst_ScratchpadMarkdown::writesMarkdown()
{
    QFETCH(ScratchpadBlocks, blocks);
    QFETCH(QString, expected);
    QCOMPARE(scratchpadMarkdown(blocks), expected);
}

// Every construct of the note model, written and read back, gives the same normalised blocks.
void tst_ScratchpadMarkdown::roundTripsEveryConstruct()
{
    ScratchpadTable table;
    // Covers a pipe inside code within a cell, an escaped pipe in plain text and an empty last
    // cell.
    table.rows = {{text("h1"), ScratchpadInline{{run("b", B), run(" | c", C)}}}, {text("x|y"), {}}};
    // The blocks are normalised first because they are compared with what the reader returns. The
    // list also places look-alikes, such as a paragraph "===" or "* star", next to real
    // constructs, where a missing escape would change the block type.
    const ScratchpadBlocks corpus = ScratchpadDocument::normalize({
        ScratchpadBlock::heading(1, text("Title")),
        ScratchpadBlock::heading(3, ScratchpadInline{{run("Mixed "), run("bold", B), run(" end #")}}, 2),
        para(""),
        para("indented", 2),
        ScratchpadBlock::paragraph({{run("plain "), run("bold", B), run(" "), run("it", I), run(" "), run("under", U), run(" "),
                                     run("struck", S), run(" "), run("code*_`", C), run(" "), run("all", B | I | U | S),
                                     run(" and "), run("link", 0, url("https://example.com/a?b=c&d=(e)")), run(" "),
                                     run("mid"), run("word", B), run("!"), run("linked", 0, url("mailto:a@b.example"))}}),
        para("Specials: \\ * _ ` [ ] < ~ ++ | & &amp; ![x] # 1. > :::"),
        para("line one" + LS + "# line two" + LS + "- three"),
        bullet("bullet"),
        bullet("nested", 1),
        numbered("one", 3, 2),
        checkItem("done", true, 2),
        checkItem("todo", false, 0),
        numbered("first", 1),
        numbered("second", 2),
        ScratchpadBlock::quote(text("quoted" + LS + "> more"), 1),
        ScratchpadBlock::rule(),
        ScratchpadBlock::imageBlock({QUuid::fromString(kId), 320, 240}),
        ScratchpadBlock::tableBlock(table),
        ScratchpadBlock::toggle(text("Closed"), false, {para("inside"), ScratchpadBlock::toggle(text("Inner"), true, {bullet("deep")})}),
        ScratchpadBlock::toggle(text("Empty"), true, {}),
        para("1) looks like a list"),
        para("==="),
        para("* star"),
        para("after"),
        ScratchpadBlock::paragraph({{run(u"\u0939\u093F\u0902\u0926\u0940"_s, B), run(" "), run(u"cafe\u0301"_s, I), run(" "),
                                     run(u"\U0001D400"_s, U)}}),
    });
    const QString markdown = scratchpadMarkdown(corpus);
    // Comparing the blocks finds anything lost on the way. The text comparison below could not do
    // that alone: a mark dropped in the first writing would be missing from both texts.
    QH_COMPARE_BLOCKS(ScratchpadMarkdownReader::blocks(markdown), corpus);
    // Writing what was read gives the same text again.
    QCOMPARE(scratchpadMarkdown(ScratchpadMarkdownReader::blocks(markdown)), markdown);
}

QTEST_GUILESS_MAIN(tst_ScratchpadMarkdown)
#include "tst_ScratchpadMarkdown.moc"
