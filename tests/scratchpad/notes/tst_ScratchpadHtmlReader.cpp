/*
 * Gives HTML to the reader and compares the blocks it returns with lists written out by hand. The
 * input is small fragments in a data table, saved fixture files and HTML that Qt itself produces;
 * further tests cover the size limit and external entities. Short helpers build the expected
 * blocks, and each comparison goes through read(), which turns a refusal into a list that will not
 * match.
 */
#include "ScratchpadTestSupport.h"

#include "scratchpad/notes/ScratchpadHtmlReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>

using namespace qh;
using namespace qh::test;

namespace {

const qint64 B = ScratchpadMarks::Bold, I = ScratchpadMarks::Italic, U = ScratchpadMarks::Underline,
             S = ScratchpadMarks::Strikethrough, C = ScratchpadMarks::Code;
const QString LS(kScratchpadLineSeparator);

// Returns an empty string if the file cannot be opened, so callers check for that first; otherwise
// a missing fixture would look like a fault in the reader.
QString fixture(const QString &name)
{
    QFile file(QStringLiteral(QUILLHAVEN_SOURCE_DIR "/tests/scratchpad/notes/fixtures/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The reader may return no value. Two rules in a row stand for that, so a refusal shows up as an
// ordinary mismatch.
ScratchpadBlocks read(const QString &html)
{
    return ScratchpadHtmlReader::blocks(html).value_or(ScratchpadBlocks{ScratchpadBlock::rule(), ScratchpadBlock::rule()});
}

// A paragraph made of several runs, for text whose marks or links change along the way.
ScratchpadBlock p(QList<ScratchpadRun> runs)
{
    return ScratchpadBlock::paragraph({std::move(runs)});
}

} // namespace

class tst_ScratchpadHtmlReader : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readsFragments_data();
    void readsFragments();
    void limits();
    void readsBrowserClipboard();
    void readsOfficeDocument();
    void readsQtRichText();
    void neverLoadsExternalEntities();
};

void tst_ScratchpadHtmlReader::readsFragments_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<ScratchpadBlocks>("expected");

    using Bs = ScratchpadBlocks;
    // QUrl puts the scheme in lower case, so this equals a link written with mailto.
    const QUrl mail(QStringLiteral("MAILTO:a@b.example"));
    QTest::newRow("plain text") << "Hello there" << Bs{para("Hello there")};
    QTest::newRow("only an image") << "<img src=x>" << ScratchpadDocument::empty().blocks;
    QTest::newRow("only a script") << "<script>x()</script>" << ScratchpadDocument::empty().blocks;
    QTest::newRow("two paragraphs") << "<p>a</p>\n  <p>b</p>" << Bs{para("a"), para("b")};
    QTest::newRow("nested marks") << "<b>word <i>it</i></b>" << Bs{p({run("word ", B), run("it", B | I)})};
    // Weight 700 is bold, a normal weight cancels the b element around it, and oblique counts as
    // italic. The last span shows that attribute names and values are read in any case.
    QTest::newRow("styles") << R"(<span style="font-weight:700">a</span><b style="font-weight: normal">b</b><span STYLE="FONT-STYLE: OBLIQUE">c</span>)"
                            << Bs{p({run("a", B), run("b"), run("c", I)})};
    // Only the mailto link survives. The ftp and relative links keep their text, which joins the
    // spaces around it into the single plain run " f r".
    QTest::newRow("links") << R"(<a href="MAILTO:a@b.example">m</a> <a href="ftp://x.example/f">f</a> <a href="/rel">r</a>)"
                           << Bs{p({run("m", 0, mail), run(" f r")})};
    QTest::newRow("heading loses bold") << "<h2><b>Title</b></h2>" << Bs{ScratchpadBlock::heading(2, text("Title"))};
    QTest::newRow("nested lists") << "<ul><li>a<ul><li>b</li></ul></li></ul>" << Bs{bullet("a", 0), bullet("b", 1)};
    // Nesting is kept up to level 3, so the fifth list's item lands beside the fourth's.
    QTest::newRow("deep lists") << "<ul><li>1<ul><li>2<ul><li>3<ul><li>4<ul><li>5</li></ul></li></ul></li></ul></li></ul></li></ul>"
                                << Bs{bullet("1", 0), bullet("2", 1), bullet("3", 2), bullet("4", 3), bullet("5", 3)};
    // Counting goes on from the start value, giving 3 and 4. In the next rows a start of -2 is
    // raised to 0, and one that is not a number falls back to 1.
    QTest::newRow("ordered start") << "<ol start=3><li>a</li><li>b</li></ol>" << Bs{numbered("a", 3), numbered("b", 4)};
    QTest::newRow("negative start") << "<ol start=-2><li>a</li></ol>" << Bs{numbered("a", 0)};
    QTest::newRow("bad start") << "<ol start=x><li>a</li></ol>" << Bs{numbered("a", 1)};
    // The whole value must be the number: a line break or space around it makes it no number.
    QTest::newRow("signed start") << "<ol start=\"+3\"><li>a</li></ol>" << Bs{numbered("a", 3)};
    QTest::newRow("start then line feed") << "<ol start=\"3&#10;\"><li>a</li></ol>" << Bs{numbered("a", 1)};
    QTest::newRow("start after a space") << "<ol start=\" 3\"><li>a</li></ol>" << Bs{numbered("a", 1)};
    // The attribute being present is what ticks the box, even with the value "false". A check box
    // outside a list item is dropped and only its text remains.
    QTest::newRow("check box") << "<ul><li><input type=checkbox checked=false> word</li></ul><input type=checkbox> out"
                               << Bs{checkItem("word", true), para("out")};
    // The paragraph wins over the list item around it, so no bullet is left.
    QTest::newRow("paragraph in item") << "<ul><li><p>x</p></li></ul>" << Bs{para("x")};
    // A heading keeps its kind inside a quote, and a quote within a quote becomes a plain quote
    // next to the first.
    QTest::newRow("quotes") << "<blockquote><p>q</p><h3>h</h3><blockquote>n</blockquote></blockquote>"
                            << Bs{ScratchpadBlock::quote(text("q")), ScratchpadBlock::heading(3, text("h")), ScratchpadBlock::quote(text("n"))};
    // A break becomes a line separator inside the paragraph, and the space after it goes. A
    // paragraph holding nothing but a break leaves no block.
    QTest::newRow("breaks") << "a<br>b<p><br></p>c<br> d" << Bs{para("a" + LS + "b"), para("c" + LS + "d")};
    QTest::newRow("no-break spaces") << QStringLiteral(u"a\u00a0\u00a0b") << Bs{para("a b")};
    // Line breaks inside preformatted text are kept as breaks and a last one is trimmed; the
    // note's normal form then takes the spaces beside a break away.
    QTest::newRow("preformatted") << "<pre>first line\n  second\n</pre>"
                                  << Bs{p({run("first line", C), run(LS), run("second", C)})};
    {
        ScratchpadTable one;
        // A table with one row is filled up with an empty second row of the same width.
        one.rows = {{text("a"), text("b")}, {{}, {}}};
        ScratchpadTable bold;
        // Bold from outside the table reaches the text in its cells. Two paragraphs in one cell
        // are joined by a space that is itself not bold.
        bold.rows = {{text("x", B), ScratchpadInline{{run("y", B), run(" "), run("z", B)}}}, {{}, {}}};
        QTest::newRow("one row table") << "<table><tr><td>a</td><td>b</td></tr></table>" << Bs{ScratchpadBlock::tableBlock(one)};
        QTest::newRow("bold table") << "<b><table><tr><td>x</td><td><p>y</p><p>z</p></td></tr></table></b>" << Bs{ScratchpadBlock::tableBlock(bold)};
        QTest::newRow("empty table") << "<table><tr></tr></table>" << ScratchpadDocument::empty().blocks;
    }
    QTest::newRow("rule") << "<p>a</p><hr><p>b</p>" << Bs{para("a"), ScratchpadBlock::rule(), para("b")};
}

void tst_ScratchpadHtmlReader::readsFragments()
{
    QFETCH(QString, html);
    QFETCH(ScratchpadBlocks, expected);
    QH_COMPARE_BLOCKS(read(html), expected);
}

void tst_ScratchpadHtmlReader::limits()
{
    QVERIFY(!ScratchpadHtmlReader::blocks(QString()));
    // The limit is in bytes, and "a" takes one byte in UTF-8, so the length of the string is its
    // size. One byte over is refused; after the chop the text is exactly at the limit and is
    // accepted.
    QString big(ScratchpadHtmlReader::maximumBytes + 1, QLatin1Char('a'));
    QVERIFY(!ScratchpadHtmlReader::blocks(big));
    big.chop(1);
    QVERIFY(ScratchpadHtmlReader::blocks(big).has_value());
}

void tst_ScratchpadHtmlReader::readsBrowserClipboard()
{
    const QString html = fixture(QStringLiteral("browser-clipboard.html"));
    QVERIFY(!html.isEmpty());
    ScratchpadTable table;
    table.rows = {{text("Name"), text("Value")}, {text("a b"), {}}};
    const ScratchpadBlocks expected{
        ScratchpadBlock::heading(2, text("Release notes")),
        p({run("Read the "), run("docs", 0, QUrl(QStringLiteral("https://example.com/docs?a=1&b=2"))), run(", or this now.")}),
        checkItem("Ship it", true),
        ScratchpadBlock::listItem(ScratchpadListKind::bullet(), {{run("Bold", B), run(" and "), run("slanted", I)}}, 0),
        bullet("nested", 1),
        numbered("three", 3),
        numbered("four", 4),
        p({run("let x = 1", C), run(LS), run("indented", C)}),
        ScratchpadBlock::tableBlock(table),
        ScratchpadBlock::quote(text("Quoted")),
        ScratchpadBlock::rule(),
        para("Line" + LS + "break"),
    };
    QH_COMPARE_BLOCKS(read(html), expected);
}

// Spaces between marked words must come out as unmarked runs, and a word under two marks as one
// run carrying both.
void tst_ScratchpadHtmlReader::readsOfficeDocument()
{
    const QString html = fixture(QStringLiteral("office-document.html"));
    QVERIFY(!html.isEmpty());
    const ScratchpadBlocks expected{
        p({run("Agenda", B), run(" for "), run("Monday", I)}),
        p({run("Under", U), run(" "), run("gone", S), run(" "), run("both", U | S), run(" plain")}),
    };
    QH_COMPARE_BLOCKS(read(html), expected);
}

// What a Qt rich-text editor puts on the clipboard.
void tst_ScratchpadHtmlReader::readsQtRichText()
{
    QTextDocument document;
    // Markdown is only a short way to fill the document; what the reader gets is the HTML Qt
    // writes from it, with Qt's own way of marking headings, lists and styles.
    document.setMarkdown(QStringLiteral("# Heading\n\nSome **bold** and *italic* and ~~gone~~.\n\n- one\n- two\n"));
    const ScratchpadBlocks expected{
        ScratchpadBlock::heading(1, text("Heading")),
        p({run("Some "), run("bold", B), run(" and "), run("italic", I), run(" and "), run("gone", S), run(".")}),
        bullet("one"),
        bullet("two"),
    };
    QH_COMPARE_BLOCKS(read(document.toHtml()), expected);
}

// Offers two routes to a local file: an entity that names it directly, and one defined in an
// external DTD. The file's text must not turn up by either.
void tst_ScratchpadHtmlReader::neverLoadsExternalEntities()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString secret = dir.filePath(QStringLiteral("secret.txt"));
    const QString dtd = dir.filePath(QStringLiteral("evil.dtd"));
    QFile s(secret);
    QVERIFY(s.open(QIODevice::WriteOnly));
    s.write("SECRET-TOKEN");
    // Closing flushes the text to disk, so the file really has something to find when the HTML is
    // read.
    s.close();
    QFile d(dtd);
    QVERIFY(d.open(QIODevice::WriteOnly));
    d.write(QStringLiteral("<!ENTITY leak SYSTEM \"file://%1\">").arg(secret).toUtf8());
    d.close();

    // %1 is the DTD, which defines leak; %2 is the text file that xxe points to.
    const QString html = QStringLiteral(
        "<!DOCTYPE html SYSTEM \"file://%1\" [<!ENTITY xxe SYSTEM \"file://%2\">]>"
        "<html><body><p>a &xxe; b &leak; c</p></body></html>").arg(dtd, secret);
    const auto blocks = ScratchpadHtmlReader::blocks(html);
    QVERIFY(blocks.has_value());
    const QString written = describe(*blocks);
    QVERIFY2(!written.contains(QLatin1String("SECRET-TOKEN")), qPrintable(written));
    // The words before the first entity must still be there; without this check an empty result
    // would pass as well.
    QVERIFY(written.contains(QLatin1String("a ")));
}

// Unlike a guiless main, this one creates a GUI application, which QTextDocument needs for its
// fonts.
QTEST_MAIN(tst_ScratchpadHtmlReader)
#include "tst_ScratchpadHtmlReader.moc"
