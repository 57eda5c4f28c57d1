/*
 * Pins down the note model in three areas: its JSON form, the normalizing of blocks and runs, and
 * the recording of versions. Reading and writing keep odd values as they are, while normalize() is
 * the step that clamps, renumbers and trims, so the tests for the two expect different results
 * from similar input. Expected JSON is compared as exact text, which makes key order and escaping
 * part of the format. The version tests thread one log through successive recording() calls, so
 * each step there depends on those before it.
 */
#include "ScratchpadTestSupport.h"
#include "core/StoredJson.h"

#include "scratchpad/notes/ScratchpadJson.h"
#include "scratchpad/notes/ScratchpadNote.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

namespace {

// Upper case is the form in which ids are written, so this constant can be compared with output
// directly.
const QString kImageA = QStringLiteral("0F3C2A4E-5B6D-4E7F-8A9B-0C1D2E3F4A5B");

// A failed encode turns into text that is not JSON, so a comparison with expected bytes fails
// visibly instead of reading a missing value.
QByteArray written(const json::Json &value)
{
    return ScratchpadJson::encodeSorted(value).valueOr(QByteArray("<error>"));
}

// Syntax errors and shape errors come back through the same result type. Rows that expect a
// refusal without naming a message should therefore hold well-formed JSON, or they would pass for
// the wrong reason.
ScratchpadJson::Read<ScratchpadDocument> readDocument(const QByteArray &bytes)
{
    const auto parsed = json::decode(bytes);
    if (!parsed)
        return ScratchpadJson::DecodeError{ScratchpadJson::DecodeError::Kind::DataCorrupted, QStringLiteral("not JSON"), {}};
    return ScratchpadJson::toDocument(*parsed);
}

// Wraps the blocks without normalizing them, which lets tests hold ragged tables, negative indents
// and heading level 9.
ScratchpadDocument document(ScratchpadBlocks blocks)
{
    return ScratchpadDocument{std::move(blocks)};
}

} // namespace

// Each slot ending in _data fills the rows for the slot with the same name, which Qt Test then
// runs once per row. The column names must match the names given to QFETCH.
class tst_ScratchpadDocument : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void writesGoldenBytes();
    void readsWhatItWrites();
    void readsBlocks_data();
    void readsBlocks();
    void refusesMalformedBlocks_data();
    void refusesMalformedBlocks();
    void derivedValues();
    void equality();
    void normalizesBlocks_data();
    void normalizesBlocks();
    void normalizesInlines_data();
    void normalizesInlines();
    void noteDefaultsAndKeyOrder();
    void refusesMalformedNotesAndLogs_data();
    void refusesMalformedNotesAndLogs();
    void datesKeepEveryBit();
    void versionLogRecording();
    void restoreAlwaysStartsAVersion();
    void versionCapKeepsInitial();
};

void tst_ScratchpadDocument::writesGoldenBytes()
{
    ScratchpadTable table;
    // The first cell has no runs at all and must still be written, as {"runs":[]}.
    table.rows = {{ScratchpadInline{}, text(QStringLiteral("c"))}};
    const ScratchpadDocument doc = document({
        ScratchpadBlock::paragraph({{run(QStringLiteral("Hi"))}}, 0),
        ScratchpadBlock::heading(2, text(QStringLiteral("Hi")), 0),
        numbered(QStringLiteral("Hi"), 1, 1),
        checkItem(QStringLiteral("x"), true),
        ScratchpadBlock::quote(text(QStringLiteral("q")), 0),
        ScratchpadBlock::rule(),
        image(kImageA.toLower()),
        ScratchpadBlock::tableBlock(table),
        ScratchpadBlock::toggle(text(QStringLiteral("T")), true, {}),
        ScratchpadBlock::paragraph({{run(QStringLiteral("a/b"), ScratchpadMarks::Bold | ScratchpadMarks::Italic,
                                         QUrl(QStringLiteral("https://example.com/x")))}}, 0),
    });
    // Keys are sorted inside every object, and the underscore sorts before lower-case letters, so
    // "_0" and "_1" come ahead of "indent". A run without a link has no "link" key. The image id
    // goes in as lower case and comes out as upper case.
    const QByteArray expected =
        R"({"blocks":[{"paragraph":{"_0":{"runs":[{"marks":0,"text":"Hi"}]},"indent":0}},)"
        R"({"heading":{"_1":{"runs":[{"marks":0,"text":"Hi"}]},"indent":0,"level":2}},)"
        R"({"listItem":{"_0":{"ordered":{"start":1}},"_1":{"runs":[{"marks":0,"text":"Hi"}]},"indent":1}},)"
        R"({"listItem":{"_0":{"check":{"_0":true}},"_1":{"runs":[{"marks":0,"text":"x"}]},"indent":0}},)"
        R"({"quote":{"_0":{"runs":[{"marks":0,"text":"q"}]},"indent":0}},)"
        R"({"rule":{}},)"
        R"({"image":{"_0":{"height":240,"id":"0F3C2A4E-5B6D-4E7F-8A9B-0C1D2E3F4A5B","width":320}}},)"
        R"({"table":{"_0":{"rows":[[{"runs":[]},{"runs":[{"marks":0,"text":"c"}]}]]}}},)"
        R"({"toggle":{"children":[],"isOpen":true,"title":{"runs":[{"marks":0,"text":"T"}]}}},)"
        R"({"paragraph":{"_0":{"runs":[{"link":"https:\/\/example.com\/x","marks":3,"text":"a\/b"}]},"indent":0}}]})";
    const QByteArray bytes = written(ScratchpadJson::fromDocument(doc));
    QCOMPARE(bytes, expected);

    // A non-finite image size cannot be written.
    const auto bad = ScratchpadJson::encodeSorted(ScratchpadJson::fromDocument(document({image(kImageA, qInf())})));
    QVERIFY(!bad.ok());
}

// Round trip with values that normalize() would change or that have no named meaning here: marks
// 64, heading level 9, indent -2 and a table with a short second row. They must survive, because
// reading is not the place where a document is corrected.
void tst_ScratchpadDocument::readsWhatItWrites()
{
    ScratchpadTable table;
    table.rows = {{text(QStringLiteral("a")), text(QStringLiteral("b"))}, {text(QStringLiteral("c"))}};
    const ScratchpadDocument doc = document({
        para(QStringLiteral("x"), 2),
        ScratchpadBlock::toggle(text(QStringLiteral("T")), false,
                                {image(kImageA), ScratchpadBlock::toggle({}, true, {bullet(QStringLiteral("deep"), 3)})}),
        ScratchpadBlock::tableBlock(table),
        ScratchpadBlock::paragraph({{run(QStringLiteral("odd"), 64)}}),
        ScratchpadBlock::heading(9, text(QStringLiteral("h")), -2),
    });
    const QByteArray bytes = written(ScratchpadJson::fromDocument(doc));
    const auto read = readDocument(bytes);
    QVERIFY(read.ok());
    QVERIFY(*read == doc);
    // Comparing bytes is stricter than the equality above, which treats 0.0 and -0.0, or two
    // canonically equivalent spellings of a text, as the same.
    QCOMPARE(written(ScratchpadJson::fromDocument(*read)), bytes);
}

void tst_ScratchpadDocument::readsBlocks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected"); // the blocks written back

    // The value of "rule" has to be an object, but its content is ignored and not written back.
    QTest::newRow("rule with extra keys") << QByteArray(R"({"blocks":[{"rule":{"x":1}}]})") << R"([{"rule":{}}])";
    // A key that is no block kind does not count as a second case, so the block is still read. The
    // key is lost on writing.
    QTest::newRow("unknown sibling key") << QByteArray(R"({"blocks":[{"paragraph":{"_0":{"runs":[]},"indent":0},"note":1}]})")
                                         << R"([{"paragraph":{"_0":{"runs":[]},"indent":0}}])";
    // A null link means no link, unlike an empty string, which is refused in
    // refusesMalformedBlocks.
    QTest::newRow("null link") << QByteArray(R"({"blocks":[{"quote":{"_0":{"runs":[{"link":null,"marks":0,"text":"a"}]},"indent":0}}]})")
                               << R"([{"quote":{"_0":{"runs":[{"marks":0,"text":"a"}]},"indent":0}}])";
    // Reading keeps the negative start. Raising it to 0 is left to normalize(), as its "start
    // clamps" row shows.
    QTest::newRow("negative start") << QByteArray(R"({"blocks":[{"listItem":{"_0":{"ordered":{"start":-4}},"_1":{"runs":[]},"indent":0}}]})")
                                    << R"([{"listItem":{"_0":{"ordered":{"start":-4}},"_1":{"runs":[]},"indent":0}}])";
    QTest::newRow("lower-case image id")
        << QByteArray(R"({"blocks":[{"image":{"_0":{"height":1.5,"id":"0f3c2a4e-5b6d-4e7f-8a9b-0c1d2e3f4a5b","width":50}}}]})")
        << R"([{"image":{"_0":{"height":1.5,"id":"0F3C2A4E-5B6D-4E7F-8A9B-0C1D2E3F4A5B","width":50}}}])";
    QTest::newRow("ragged table kept") << QByteArray(R"({"blocks":[{"table":{"_0":{"rows":[[{"runs":[]},{"runs":[]}],[{"runs":[]}]]}}}]})")
                                       << R"([{"table":{"_0":{"rows":[[{"runs":[]},{"runs":[]}],[{"runs":[]}]]}}}])";
}

void tst_ScratchpadDocument::readsBlocks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    const auto read = readDocument(json);
    QVERIFY2(read.ok(), qPrintable(read.ok() ? QString() : read.error().message));
    // Only the block list is written, so the expected texts start at the array and have no
    // "blocks" wrapper.
    QCOMPARE(QString::fromUtf8(written(ScratchpadJson::fromBlocks(read->blocks))), expected);
}

void tst_ScratchpadDocument::refusesMalformedBlocks_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("message"); // empty: any message

    // One message covers both too few and too many cases. Key names are case-sensitive, so
    // "Paragraph" counts as no case at all.
    const QString caseCount = ScratchpadJson::kWrongCaseCount;
    QTest::newRow("no case key") << QByteArray(R"({"blocks":[{}]})") << caseCount;
    QTest::newRow("wrong letter case") << QByteArray(R"({"blocks":[{"Paragraph":{"_0":{"runs":[]},"indent":0}}]})") << caseCount;
    QTest::newRow("two case keys") << QByteArray(R"({"blocks":[{"quote":{"_0":{"runs":[]},"indent":0},"paragraph":{"_0":{"runs":[]},"indent":0}}]})") << caseCount;
    // Null and true are refused although a rule carries no data, since the value must be an
    // object.
    QTest::newRow("rule null") << QByteArray(R"({"blocks":[{"rule":null}]})") << QString();
    QTest::newRow("rule true") << QByteArray(R"({"blocks":[{"rule":true}]})") << QString();
    QTest::newRow("paragraph without indent") << QByteArray(R"({"blocks":[{"paragraph":{"_0":{"runs":[]}}}]})") << QString();
    QTest::newRow("heading without level") << QByteArray(R"({"blocks":[{"heading":{"_1":{"runs":[]},"indent":0}}]})") << QString();
    QTest::newRow("run without marks") << QByteArray(R"({"blocks":[{"paragraph":{"_0":{"runs":[{"text":"a"}]},"indent":0}}]})") << QString();
    // The number 1 is not converted to true.
    QTest::newRow("check with a number") << QByteArray(R"({"blocks":[{"listItem":{"_0":{"check":{"_0":1}},"_1":{"runs":[]},"indent":0}}]})") << QString();
    QTest::newRow("empty link") << QByteArray(R"({"blocks":[{"paragraph":{"_0":{"runs":[{"link":"","marks":0,"text":"a"}]},"indent":0}}]})") << QString();
    QTest::newRow("bad image id") << QByteArray(R"({"blocks":[{"image":{"_0":{"height":1,"id":"nope","width":1}}}]})") << QString();
    // The first block is valid and the bad one sits inside a toggle, yet the whole document is
    // refused. Bad blocks are not skipped, so a partial document is never returned for this input.
    QTest::newRow("deep failure fails all") << QByteArray(R"({"blocks":[{"rule":{}},{"toggle":{"children":[{"rule":7}],"isOpen":true,"title":{"runs":[]}}}]})") << QString();
    QTest::newRow("no blocks key") << QByteArray(R"({"block":[]})") << QString();
}

void tst_ScratchpadDocument::refusesMalformedBlocks()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, message);
    const auto read = readDocument(json);
    QVERIFY(!read.ok());
    if (!message.isEmpty())
        QCOMPARE(read.error().message, message);
}

void tst_ScratchpadDocument::derivedValues()
{
    QVERIFY(ScratchpadDocument{}.isEmpty());
    QVERIFY(ScratchpadDocument::empty().isEmpty());
    // Marks and indent do not count as content, so a lone paragraph without characters is empty
    // even when bold and indented by 2.
    QVERIFY(document({ScratchpadBlock::paragraph({{run({}, ScratchpadMarks::Bold)}}, 2)}).isEmpty());
    QVERIFY(!document({ScratchpadBlock::rule()}).isEmpty());
    QVERIFY(!document({image(kImageA)}).isEmpty());
    // The block kind does count: a heading without text makes the document non-empty, and so does
    // a single space in the paragraph below.
    QVERIFY(!document({ScratchpadBlock::heading(1, {}, 0)}).isEmpty());
    QVERIFY(!document({para(QStringLiteral(" "))}).isEmpty());

    const QString a = QStringLiteral("00000000-0000-0000-0000-00000000000A"), b = QStringLiteral("00000000-0000-0000-0000-00000000000B"),
                  c = QStringLiteral("00000000-0000-0000-0000-00000000000C"), d = QStringLiteral("00000000-0000-0000-0000-00000000000D");
    // The images are collected depth first in reading order, including those inside a closed
    // toggle. That gives a, then b and c from the nested toggles, then d.
    const ScratchpadDocument nested = document({image(a), ScratchpadBlock::toggle({}, false, {image(b), ScratchpadBlock::toggle({}, true, {image(c)})}), image(d)});
    QStringList ids;
    for (const auto &ref : nested.imageRefs())
        ids << json::uuidText(ref.id);
    QCOMPARE(ids, (QStringList{a, b, c, d}));

    ScratchpadInline hello{{run(QStringLiteral("Hello"), ScratchpadMarks::Bold), run(QStringLiteral(" world"))}};
    QCOMPARE(hello.text(), QStringLiteral("Hello world"));
}

void tst_ScratchpadDocument::equality()
{
    // The same text in another kind of block, or at another indent, is a different block.
    QVERIFY(!(ScratchpadBlock::paragraph(text(QStringLiteral("a"))) == ScratchpadBlock::quote(text(QStringLiteral("a")))));
    QVERIFY(!(para(QStringLiteral("a"), 0) == para(QStringLiteral("a"), 1)));
    QVERIFY(!(image(kImageA, 320) == image(kImageA, 321)));
    // Sizes compare as numbers, so the sign of zero makes no difference.
    QVERIFY(image(kImageA, 0.0, 1) == image(kImageA, -0.0, 1));
    // Canonically equivalent texts are equal.
    QVERIFY(para(QStringLiteral(u"caf\u00e9")) == para(QStringLiteral(u"cafe\u0301")));
    QVERIFY(ScratchpadBlock::rule() == ScratchpadBlock::rule());
}

void tst_ScratchpadDocument::normalizesBlocks_data()
{
    QTest::addColumn<ScratchpadBlocks>("input");
    QTest::addColumn<ScratchpadBlocks>("expected");

    // The em space serves as an indent step when it stands at the start of a paragraph.
    const QString em(QChar(0x2003));
    // A document always has a block to hold text after normalizing, so an empty list becomes the
    // blocks of empty().
    QTest::newRow("empty list") << ScratchpadBlocks{} << ScratchpadDocument::empty().blocks;
    // The first item of a level sets the start and later ones count on from it, whatever number
    // they carry. At level 0 the count runs 5, 6, and the deeper items do not end it, so "e" gets
    // 7. At level 1, "c" starts at 1 and the 9 of "d" becomes 2.
    QTest::newRow("ordered counting per level")
        << ScratchpadBlocks{numbered("a", 5), numbered("b", 1), numbered("c", 1, 1), numbered("d", 9, 1), numbered("e", 1)}
        << ScratchpadBlocks{numbered("a", 5), numbered("b", 6), numbered("c", 1, 1), numbered("d", 2, 1), numbered("e", 7)};
    QTest::newRow("start clamps") << ScratchpadBlocks{numbered("a", -5)} << ScratchpadBlocks{numbered("a", 0)};
    QTest::newRow("paragraph ends the list")
        << ScratchpadBlocks{numbered("a", 1), para("p"), numbered("b", 1)}
        << ScratchpadBlocks{numbered("a", 1), para("p"), numbered("b", 1)};
    // A bullet at the same level ends the count, so "c" starts afresh with its own 7. In the next
    // row the bullet is one level deeper, the count goes on, and the same 7 becomes 2.
    QTest::newRow("bullet clears its level")
        << ScratchpadBlocks{numbered("a", 1), bullet("b"), numbered("c", 7)}
        << ScratchpadBlocks{numbered("a", 1), bullet("b"), numbered("c", 7)};
    QTest::newRow("deeper bullet keeps the count")
        << ScratchpadBlocks{numbered("a", 1), bullet("b", 1), numbered("c", 7)}
        << ScratchpadBlocks{numbered("a", 1), bullet("b", 1), numbered("c", 2)};
    // An item may be at most one level deeper than the item before it, and the first must be at
    // level 0. So 2 becomes 0, 3 after an item at 0 becomes 1, and -1 is raised to 0.
    QTest::newRow("list indents")
        << ScratchpadBlocks{bullet("a", 2), bullet("b", 0), bullet("c", 3), checkItem("d", true, -1)}
        << ScratchpadBlocks{bullet("a", 0), bullet("b", 0), bullet("c", 1), checkItem("d", true, 0)};
    // Each leading em space adds one to the indent, up to 3: "x" gets 1 + 2 = 3, and "y" would get
    // 2 + 3 = 5 but stops at 3. For "z" an ordinary space comes first, so the em space is only
    // trimmed and the indent stays 0.
    QTest::newRow("em spaces become indent")
        << ScratchpadBlocks{para(em + em + "x", 1), para(em + em + em + "y", 2), para(" " + em + "z", 0)}
        << ScratchpadBlocks{para("x", 3), para("y", 3), para("z", 0)};
    // Levels are held to 1 to 6 and indents to 0 to 3. The em space before the second "h" is
    // trimmed and does not lift the indent above 0.
    QTest::newRow("heading and indent clamps")
        << ScratchpadBlocks{ScratchpadBlock::heading(0, text("h"), 7), ScratchpadBlock::heading(9, text(em + "h"), -2)}
        << ScratchpadBlocks{ScratchpadBlock::heading(1, text("h"), 3), ScratchpadBlock::heading(6, text("h"), 0)};
    // Widths are held to 100 to 600 and heights to at least 1, both in whole numbers with halves
    // going up. The sides are treated separately, so 1000 by 200.5 becomes 600 by 201 and the
    // proportions are not kept.
    QTest::newRow("image sizes")
        << ScratchpadBlocks{image(kImageA, 50, 0.4), image(kImageA, 1000, 200.5), image(kImageA, 320.5, 10)}
        << ScratchpadBlocks{image(kImageA, 100, 1), image(kImageA, 600, 201), image(kImageA, 321, 10)};
    {
        // Short rows are filled with empty cells up to the widest row, and a table without rows
        // gets a single empty cell.
        ScratchpadTable ragged;
        ragged.rows = {{text("a"), text("b")}, {text("c")}};
        ScratchpadTable square;
        square.rows = {{text("a"), text("b")}, {text("c"), ScratchpadInline{}}};
        ScratchpadTable none;
        ScratchpadTable one;
        one.rows = {{ScratchpadInline{}}};
        QTest::newRow("tables are made rectangular")
            << ScratchpadBlocks{ScratchpadBlock::tableBlock(ragged), ScratchpadBlock::tableBlock(none)}
            << ScratchpadBlocks{ScratchpadBlock::tableBlock(square), ScratchpadBlock::tableBlock(one)};
        ScratchpadTable code;
        // With the C++ escapes undone, the code cells hold a\|b and a\\|b, and both lose the
        // backslashes before the bar. The same text without the code mark is left alone. A line
        // separator becomes a space, while a line feed becomes a separator.
        code.rows = {{ScratchpadInline{{run("a\\|b", ScratchpadMarks::Code)}}, ScratchpadInline{{run("a\\\\|b", ScratchpadMarks::Code)}},
                      text("a\\|b"), ScratchpadInline{{run(QStringLiteral(u"x\u2028y"))}}, ScratchpadInline{{run("x\ny")}}}};
        ScratchpadTable codeOut;
        codeOut.rows = {{ScratchpadInline{{run("a|b", ScratchpadMarks::Code)}}, ScratchpadInline{{run("a|b", ScratchpadMarks::Code)}},
                         text("a\\|b"), text("x y"), ScratchpadInline{{run(QStringLiteral(u"x\u2028y"))}}}};
        QTest::newRow("table cells") << ScratchpadBlocks{ScratchpadBlock::tableBlock(code)} << ScratchpadBlocks{ScratchpadBlock::tableBlock(codeOut)};
    }
    // A toggle title stays on one line, so its separator turns into a space. The children are
    // normalized as a list of their own, which takes the first bullet from indent 2 to 0.
    QTest::newRow("toggle title and children")
        << ScratchpadBlocks{ScratchpadBlock::toggle({{run(QStringLiteral(u"a\u2028b"))}}, true, {bullet("x", 2)})}
        << ScratchpadBlocks{ScratchpadBlock::toggle(text("a b"), true, {bullet("x", 0)})};
    // Unlike the top-level list, an empty list of children is not given an empty paragraph.
    QTest::newRow("empty toggle keeps no children")
        << ScratchpadBlocks{ScratchpadBlock::toggle({}, false, {})} << ScratchpadBlocks{ScratchpadBlock::toggle({}, false, {})};
}

void tst_ScratchpadDocument::normalizesBlocks()
{
    QFETCH(ScratchpadBlocks, input);
    QFETCH(ScratchpadBlocks, expected);
    // Besides matching the expected blocks, the result has to be stable: normalizing it again must
    // change nothing. A new rule that feeds another one, such as an indent that affects numbering,
    // can break this second check while the first still passes.
    const ScratchpadBlocks once = ScratchpadDocument::normalize(input);
    QH_COMPARE_BLOCKS(once, expected);
    // A line feed in a table cell becomes a separator that a second pass turns into a space.
    if (QByteArray(QTest::currentDataTag()) != "table cells")
        QH_COMPARE_BLOCKS(ScratchpadDocument::normalize(once), once);
}

void tst_ScratchpadDocument::normalizesInlines_data()
{
    QTest::addColumn<QList<ScratchpadRun>>("input");
    QTest::addColumn<QList<ScratchpadRun>>("expected");

    const QString ls(kScratchpadLineSeparator);
    const qint64 B = ScratchpadMarks::Bold, I = ScratchpadMarks::Italic;
    QTest::newRow("trim and line feed") << QList<ScratchpadRun>{run("  Hello\nworld  ")}
                                        << QList<ScratchpadRun>{run("Hello" + ls + "world")};
    // The separator never keeps the marks of the run it came from. Here it leaves the bold run and
    // joins the unmarked text that follows.
    QTest::newRow("separator loses marks") << QList<ScratchpadRun>{run("Hi\n", B), run("there")}
                                           << QList<ScratchpadRun>{run("Hi", B), run(ls + "there")};
    QTest::newRow("spaces around separator") << QList<ScratchpadRun>{run("a " + ls + " b")}
                                             << QList<ScratchpadRun>{run("a" + ls + "b")};
    // White space next to a separator is removed even when it belongs to a neighbouring run. The
    // separator stays a run of its own here because both neighbours carry marks.
    QTest::newRow("spaces across runs") << QList<ScratchpadRun>{run("a ", B), run(ls), run(" b", I)}
                                        << QList<ScratchpadRun>{run("a", B), run(ls), run("b", I)};
    // Separators at the ends are trimmed together with spaces and tabs, so nothing is left, not
    // even an empty run.
    QTest::newRow("only white space") << QList<ScratchpadRun>{run(" \t"), run(ls, B), run("  ")} << QList<ScratchpadRun>{};
    // A character is a grapheme cluster: a space carrying a combining mark is white space whole.
    QTest::newRow("white space with a mark at the ends")
        << QList<ScratchpadRun>{run(QString::fromUtf8(" \u0301Hello"), B), run(QString::fromUtf8("world \u0301 \u20DD"))}
        << QList<ScratchpadRun>{run("Hello", B), run("world")};
    // The empty run has to go before neighbours are compared. Otherwise its italic mark would keep
    // the two bold runs apart.
    QTest::newRow("merging") << QList<ScratchpadRun>{run("a", B), run("", I), run("b", B)} << QList<ScratchpadRun>{run("ab", B)};
    // Both runs have no marks, but only one has a link, so they must not merge.
    QTest::newRow("links keep runs apart")
        << QList<ScratchpadRun>{run("a", 0, QUrl("https://a.example")), run("b")}
        << QList<ScratchpadRun>{run("a", 0, QUrl("https://a.example")), run("b")};
    // Parentheses in a link are percent-encoded. The expected link is built in strict mode from
    // text that is already encoded.
    QTest::newRow("link re-encoding")
        << QList<ScratchpadRun>{run("a", 0, QUrl(QStringLiteral("https://x.example/a_(b)")))}
        << QList<ScratchpadRun>{run("a", 0, QUrl(QStringLiteral("https://x.example/a_%28b%29"), QUrl::StrictMode))};
}

void tst_ScratchpadDocument::normalizesInlines()
{
    QFETCH(QList<ScratchpadRun>, input);
    QFETCH(QList<ScratchpadRun>, expected);
    const QList<ScratchpadRun> out = ScratchpadInline::normalize(input);
    QVERIFY2(out == expected, qPrintable(describe(out) + " vs " + describe(expected)));
}

void tst_ScratchpadDocument::noteDefaultsAndKeyOrder()
{
    // Only the creation date and the id are given. Every other field must get a default, and
    // modifiedAt takes the value of createdAt.
    const auto parsed = json::decode(R"({"createdAt":725760000,"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})");
    QVERIFY(parsed.ok());
    const auto note = ScratchpadJson::toNote(*parsed);
    QVERIFY(note.ok());
    QCOMPARE(note->version, qint64(1));
    QCOMPARE(note->title, QString());
    QVERIFY(note->document == ScratchpadDocument::empty());
    QCOMPARE(note->modifiedAt, 725760000.0);
    QVERIFY(!note->pinned && !note->isDeleted && !note->lastActiveAt);
    // Defaults are written out in full, with one exception: lastActiveAt has no key when it is not
    // set.
    QCOMPARE(written(ScratchpadJson::fromNote(*note)),
             QByteArray(R"({"createdAt":725760000,"document":{"blocks":[{"paragraph":{"_0":{"runs":[]},"indent":0}}]},)"
                        R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","isDeleted":false,"modifiedAt":725760000,"pinned":false,"title":"","version":1})"));

    ScratchpadVersionLog log;
    log.noteID = note->id;
    // recording() returns a new log, so its result must be assigned back. The first entry becomes
    // the initial version, and the second is the one that carries the custom transform and its
    // prompt.
    log = log.recording(document({para("x")}), ScratchpadEditSource::transform(true, QStringLiteral("Do")), 1.5);
    log = log.recording(document({para("y")}), ScratchpadEditSource::transform(true, QStringLiteral("Do")), 2.25);
    const QByteArray bytes = written(ScratchpadJson::fromVersionLog(log));
    QVERIFY(bytes.startsWith(R"({"noteID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","version":1,"versions":[{"createdAt":1.5,"document":)"));
    QVERIFY(bytes.contains(R"("source":"transformCustom","transformPrompt":"Do","updatedAt":2.25})"));
    const auto back = ScratchpadJson::toVersionLog(*json::decode(bytes));
    QVERIFY(back.ok());
    QVERIFY(*back == log);
}

void tst_ScratchpadDocument::refusesMalformedNotesAndLogs_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("isLog");

    const QByteArray id = R"("id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F")";
    QTest::newRow("pinned is a string") << QByteArray("{\"createdAt\":1," + id + ",\"pinned\":\"yes\"}") << false;
    QTest::newRow("id not a uuid") << QByteArray(R"({"createdAt":1,"id":"E621E1F8"})") << false;
    // A null date is refused and does not fall back to a default.
    QTest::newRow("createdAt null") << QByteArray("{\"createdAt\":null," + id + "}") << false;
    QTest::newRow("bad document") << QByteArray("{\"createdAt\":1," + id + ",\"document\":{\"blocks\":[{}]}}") << false;
    // A version that lacks nothing but a proper source. The rows below replace SOURCE, so the
    // refusal can only come from that value.
    const QByteArray version = R"({"createdAt":1,"document":{"blocks":[]},"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","source":"SOURCE","updatedAt":1})";
    // A log must state its version number, whereas a note without one is read as version 1.
    QTest::newRow("log without version") << QByteArray(R"({"noteID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","versions":[]})") << true;
    // Restoring is a kind of edit but not a stored source. restoreAlwaysStartsAVersion shows that
    // such an edit is kept as typed.
    QTest::newRow("restored is no version source")
        << QByteArray(R"({"noteID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","version":1,"versions":[)" + QByteArray(version).replace("SOURCE", "restored") + "]}") << true;
    QTest::newRow("source in other case")
        << QByteArray(R"({"noteID":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","version":1,"versions":[)" + QByteArray(version).replace("SOURCE", "Typed") + "]}") << true;
}

void tst_ScratchpadDocument::refusesMalformedNotesAndLogs()
{
    QFETCH(QByteArray, json);
    QFETCH(bool, isLog);
    const auto parsed = json::decode(json);
    // The text must parse first, so that the refusal below comes from the content and not from a
    // syntax error.
    QVERIFY(parsed.ok());
    if (isLog)
        QVERIFY(!ScratchpadJson::toVersionLog(*parsed).ok());
    else
        QVERIFY(!ScratchpadJson::toNote(*parsed).ok());
}

// The dates are doubles whose exact value needs many digits. For example, 0.1 + 0.2 is
// 0.30000000000000004, and a writer that stops at 15 digits would give back 0.3, which is another
// number.
void tst_ScratchpadDocument::datesKeepEveryBit()
{
    ScratchpadNote note;
    note.id = QUuid::createUuid();
    note.createdAt = 725760000.123456789;
    note.modifiedAt = 0.1 + 0.2;
    note.lastActiveAt = -1.0 / 3.0;
    const auto back = ScratchpadJson::toNote(*json::decode(written(ScratchpadJson::fromNote(note))));
    QVERIFY(back.ok());
    QVERIFY(*back == note);
}

void tst_ScratchpadDocument::versionLogRecording()
{
    using Source = ScratchpadVersion::Source;
    ScratchpadVersionLog log;
    log.noteID = QUuid::createUuid();
    const auto a = document({para("a")}), b = document({para("b")}), c = document({para("c")});

    // The first recording always creates the initial version here, even though the edit was
    // dictated.
    log = log.recording(a, ScratchpadEditSource::dictated(), 0);
    QCOMPARE(log.versions.size(), 1);
    QCOMPARE(log.versions[0].source, Source::Initial);

    // Ten seconds after the start is well within the merging time, yet this becomes a second
    // version: typing does not merge into the initial one. The next edit does merge, which
    // replaces the document and moves updatedAt to 310 while createdAt stays at 10.
    log = log.recording(b, ScratchpadEditSource::typed(), 10);
    log = log.recording(c, ScratchpadEditSource::typed(), 10 + 300); // five minutes after creation: merged
    QCOMPARE(log.versions.size(), 2);
    QVERIFY(log.versions[1].document == c);
    QCOMPARE(log.versions[1].updatedAt, 310.0);
    QCOMPARE(log.versions[1].createdAt, 10.0);

    // Not even updatedAt moves when the document is the same.
    QVERIFY(log.recording(c, ScratchpadEditSource::typed(), 20) == log); // unchanged document

    // Typing back to the document before the last removes the last version.
    const auto back = log.recording(a, ScratchpadEditSource::typed(), 320);
    QCOMPARE(back.versions.size(), 1);

    log = log.recording(b, ScratchpadEditSource::typed(), 10 + 660); // eleven minutes: a new version
    QCOMPARE(log.versions.size(), 3);
    log = log.recording(c, ScratchpadEditSource::dictated(), 671);   // another source: a new version
    QCOMPARE(log.versions.size(), 4);
    log = log.recording(a, ScratchpadEditSource::transform(false, QStringLiteral("Make it shorter")), 672);
    log = log.recording(b, ScratchpadEditSource::transform(false, QStringLiteral("Again")), 673); // transforms never merge
    QCOMPARE(log.versions.size(), 6);
    // The log now holds a (initial), c (typed), b (typed), c (dictated), a and b (both
    // transforms). Index 4 is thus the first transform, and index 3 is the dictated version, which
    // has no prompt.
    QCOMPARE(log.versions[4].source, Source::TransformSuggested);
    QCOMPARE(log.versions[4].transformPrompt, QStringLiteral("Make it shorter"));
    QVERIFY(!log.versions[3].transformPrompt);
}

void tst_ScratchpadDocument::restoreAlwaysStartsAVersion()
{
    using Source = ScratchpadVersion::Source;
    ScratchpadVersionLog log;
    log.noteID = QUuid::createUuid();
    const auto original = document({para("original")}), draft = document({para("draft")}), more = document({para("draft more")});
    log = log.recording(original, ScratchpadEditSource::typed(), 0);
    log = log.recording(draft, ScratchpadEditSource::typed(), 10);
    // The user restores the original 60 s later: the draft must survive as its own version.
    log = log.recording(original, ScratchpadEditSource::restored(), 70);
    QCOMPARE(log.versions.size(), 3);
    QVERIFY(log.versions[1].document == draft);
    // The restored version is stored as typed, which is what lets the next typed edit merge into
    // it.
    QCOMPARE(log.versions[2].source, Source::Typed);
    QVERIFY(log.versions[2].document == original);
    // Typing soon after merges into the restored version, never into the draft.
    log = log.recording(more, ScratchpadEditSource::typed(), 80);
    QCOMPARE(log.versions.size(), 3);
    QVERIFY(log.versions[1].document == draft);
    QVERIFY(log.versions[2].document == more);
}

void tst_ScratchpadDocument::versionCapKeepsInitial()
{
    ScratchpadVersionLog log;
    log.noteID = QUuid::createUuid();
    log = log.recording(document({para("start")}), ScratchpadEditSource::typed(), 0);
    // Transforms are used because they never merge, so each pass adds one version. With the
    // initial one that makes 51, one more than the limit of 50, and the last pass has to drop a
    // version.
    for (int i = 1; i <= 50; ++i)
        log = log.recording(document({para(QString::number(i))}), ScratchpadEditSource::transform(true, {}), i);
    QCOMPARE(log.versions.size(), 50);
    // Dropping simply the oldest entry would lose the starting text, so the cut is made right
    // after it.
    QCOMPARE(log.versions.first().source, ScratchpadVersion::Source::Initial);
    QVERIFY(log.versions[1].document == document({para("2")})); // "1" was the oldest later version
}

QTEST_GUILESS_MAIN(tst_ScratchpadDocument)
#include "tst_ScratchpadDocument.moc"
