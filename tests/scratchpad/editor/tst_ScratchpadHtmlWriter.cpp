/*
 * Pins the exact HTML that scratchpadHTML gives for a list of blocks. Qt Test calls rendersBlocks
 * once for each row that rendersBlocks_data adds, and the whole string is compared, so a change in
 * tag nesting, escaping or attribute spelling fails a row.
 */
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadHtmlWriter.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

class tst_ScratchpadHtmlWriter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rendersBlocks_data()
    {
        QTest::addColumn<ScratchpadBlocks>("blocks");
        QTest::addColumn<QString>("html");
        using Bs = ScratchpadBlocks;
        // The quotes reach the href as %22 and the ampersand as &amp;, so the address cannot end
        // the attribute early.
        const QUrl url(QStringLiteral("https://example.com/?a=1&b=\"2\""));
        QTest::newRow("nothing") << Bs{} << "";
        // An empty paragraph gets a <br> inside its <p>.
        QTest::newRow("escapes") << Bs{para("a < b & c"), para("")} << "<p>a &lt; b &amp; c</p><p><br></p>";
        QTest::newRow("quotes") << Bs{para("say \"hi\" > \"bye\"")} << "<p>say &quot;hi&quot; &gt; &quot;bye&quot;</p>";
        QTest::newRow("link around marks") << Bs{ScratchpadBlock::paragraph({{run("x", ScratchpadMarks::Bold | ScratchpadMarks::Italic, url)}})}
                                           << "<p><a href=\"https://example.com/?a=1&amp;b=%222%22\"><strong><em>x</em></strong></a></p>";
        // Neighbours of one list kind share a list, and a change of kind closes it. The 4 given to
        // the numbered item leaves no trace in the <ol>.
        QTest::newRow("lists") << Bs{bullet("a"), bullet("b"), numbered("c", 4), checkItem("d", true), para("e")}
                               << QStringLiteral(u"<ul><li>a</li><li>b</li></ul><ol><li>c</li></ol><ul><li>\u2611 d</li></ul><p>e</p>");
        // Each indent level adds 24px, so level 2 gives 48px; the heading gets no margin.
        QTest::newRow("indents") << Bs{bullet("a", 1), ScratchpadBlock::heading(2, text("h"), 2), para("p", 2)}
                                 << "<ul><li style=\"margin-left:24px\">a</li></ul><h2>h</h2><p style=\"margin-left:48px\">p</p>";
        // The toggle is closed, yet its <details> is written open, with the child shown.
        QTest::newRow("closed toggle") << Bs{ScratchpadBlock::toggle(text("T"), false, {para("in")})}
                                       << "<details open><summary>T</summary><p>in</p></details>";
        ScratchpadTable one;
        one.rows = {{text("a"), text("b")}};
        // The image adds nothing between the table and the rule.
        QTest::newRow("table and image") << Bs{ScratchpadBlock::tableBlock(one), image(QStringLiteral("00000000-0000-0000-0000-00000000000A")), ScratchpadBlock::rule()}
                                         << "<table><tr><th>a</th><th>b</th></tr></table><hr>";
        ScratchpadTable rows;
        // Only the first row uses <th>. Short rows are not padded, and an empty one still gives a
        // <tr>.
        rows.rows = {{text("h")}, {text("a"), text("b")}, {}};
        QTest::newRow("body rows") << Bs{ScratchpadBlock::tableBlock(rows)}
                                   << "<table><tr><th>h</th></tr><tr><td>a</td><td>b</td></tr><tr></tr></table>";
        QTest::newRow("unticked and struck") << Bs{ScratchpadBlock::listItem(ScratchpadListKind::check(false), {{run("x", ScratchpadMarks::Strikethrough | ScratchpadMarks::Bold)}})}
                                             << QStringLiteral(u"<ul><li>\u2610 <s><strong>x</strong></s></li></ul>");
        // U+2028 turns into <br>, while a plain LF is passed through.
        QTest::newRow("line breaks") << Bs{ScratchpadBlock::quote({{run(QStringLiteral(u"a\u2028b\nc"), ScratchpadMarks::Code | ScratchpadMarks::Underline)}})}
                                     << "<blockquote><u><code>a<br>b\nc</code></u></blockquote>";
    }
    void rendersBlocks()
    {
        QFETCH(ScratchpadBlocks, blocks);
        QFETCH(QString, html);
        QCOMPARE(scratchpadHTML(blocks), html);
    }
};

QTEST_GUILESS_MAIN(tst_ScratchpadHtmlWriter)
#include "tst_ScratchpadHtmlWriter.moc"
