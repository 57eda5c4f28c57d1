/*
 * Checks the text side of note search: folding to a plain form, flattening a document to text,
 * deriving a title and cutting a snippet around the hits. The parts build on one another, as
 * matches are found in folded text but have to be reported as positions in the text the user sees.
 * Much of the data is therefore about characters whose length changes under folding or that take
 * more than one UTF-16 unit.
 */
#include "ScratchpadTestSupport.h"

#include "core/TextFolding.h"
#include "scratchpad/notes/ScratchpadSearch.h"

#include <QTest>

using namespace qh;
using namespace qh::test;

using Range = ScratchpadSearchSnippet::Range;
// Lets Qt Test carry the list in a data column. It has to come before the first use of the type
// there.
Q_DECLARE_METATYPE(QList<Range>)

class tst_ScratchpadSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void folding_data();
    void folding();
    void foldingMapsOffsetsBack();
    void plainText();
    void derivedTitles_data();
    void derivedTitles();
    void snippets_data();
    void snippets();
};

void tst_ScratchpadSearch::folding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("folded");
    QTest::newRow("accents and case") << QStringLiteral(u"Zürich ZÜRICH") << "zurich zurich";
    QTest::newRow("decomposed accent") << QStringLiteral(u"Cafe\u0301") << "cafe";
    // Full-width letters and digits fold to their ordinary forms, and then to lower case.
    QTest::newRow("full width") << QStringLiteral(u"\uFF21\uFF42\uFF43\uFF11") << "abc1";
    QTest::newRow("ligature") << QStringLiteral(u"\uFB01ne") << "fine";
    // One letter becomes two, so folded text can be longer than its source and offsets cannot be
    // carried over unchanged.
    QTest::newRow("sharp s") << QStringLiteral(u"Stra\u00DFe") << "strasse";
    // The emoji is a surrogate pair, and both halves must come through together.
    QTest::newRow("emoji kept") << QStringLiteral(u"a\U0001F600") << QStringLiteral(u"a\U0001F600");
}

void tst_ScratchpadSearch::folding()
{
    QFETCH(QString, text);
    QFETCH(QString, folded);
    // The plain form and the form with offsets must agree, or a hit found by one would be missed
    // by the other.
    QCOMPARE(foldedForSearch(text), folded);
    QCOMPARE(foldForSearch(text).text, folded);
}

void tst_ScratchpadSearch::foldingMapsOffsetsBack()
{
    const QString source = QStringLiteral(u"x\uFB01e Cafe\u0301!");
    const FoldedText folded = foldForSearch(source);
    QCOMPARE(folded.text, QStringLiteral("xfie cafe!"));
    const qsizetype at = folded.text.indexOf(QStringLiteral("fi"));
    // In the source the ligature stands at 1, e at 2 and C at 4; in the folded text "fi" takes 1
    // and 2, and "cafe" starts at 5. The end of "fi", folded offset 3, maps back to 2.
    QCOMPARE(folded.sourceStart(at), 1);
    QCOMPARE(folded.sourceEnd(at + 2), 2);       // the ligature is one source unit
    const qsizetype cafe = folded.text.indexOf(QStringLiteral("cafe"));
    QCOMPARE(folded.sourceStart(cafe), 4);
    // Folded offset 9 is the exclamation mark. In the source the accent takes position 8, so the
    // mark is at 9 there as well.
    QCOMPARE(folded.sourceStart(cafe + 4), 9); // "!" after the dropped accent
}

void tst_ScratchpadSearch::plainText()
{
    ScratchpadTable table;
    // The last cell is empty on purpose: its tab still appears, which is why the expected text
    // ends in one.
    table.rows = {{text("a"), text("b")}, {text("c"), {}}};
    const ScratchpadDocument doc{{para("Hello"), image(QStringLiteral("00000000-0000-0000-0000-00000000000A")), ScratchpadBlock::tableBlock(table)}};
    QCOMPARE(doc.plainText(true), QStringLiteral("Hello\nimg1\na\tb\nc\t"));
    // Without image names the picture leaves no blank line behind.
    QCOMPARE(doc.plainText(false), QStringLiteral("Hello\na\tb\nc\t"));
    const ScratchpadDocument toggle{{ScratchpadBlock::toggle(text("T"), false, {para("x")}), image(QStringLiteral("00000000-0000-0000-0000-00000000000A"))}};
    // The toggle's child follows its title on a line of its own, and the image after it is still
    // numbered from 1.
    QCOMPARE(toggle.plainText(true), QStringLiteral("T\nx\nimg1"));
    QCOMPARE((ScratchpadDocument{{para(QStringLiteral(u"one\u2028two"))}}).plainText(false), QStringLiteral("one\ntwo"));

    QCOMPARE(ScratchpadDocument::empty().plainText(true), QString());
}

Q_DECLARE_METATYPE(ScratchpadDocument)

void tst_ScratchpadSearch::derivedTitles_data()
{
    QTest::addColumn<ScratchpadDocument>("document");
    QTest::addColumn<QString>("title");
    const QString picture = QStringLiteral("00000000-0000-0000-0000-00000000000A");
    QTest::newRow("empty") << ScratchpadDocument::empty() << QString();
    // Too short to name the note yet: the next save tries again.
    QTest::newRow("two short words") << ScratchpadDocument{{para("Buy milk")}} << QString();
    // Nine characters at most, counted as the user sees them: five emoji and "ok" are seven.
    QTest::newRow("short in characters")
        << ScratchpadDocument{{para(QStringLiteral(u"\U0001F34E\U0001F34E\U0001F34E\U0001F34E\U0001F34E ok"))}} << QString();
    // A title takes three words at most, so "please" is left out.
    QTest::newRow("three words") << ScratchpadDocument{{para("Buy milk today please")}} << QStringLiteral("Buy milk today");
    // Line breaks are spaces like any other: the words run on into the next line.
    QTest::newRow("two paragraphs") << ScratchpadDocument{{para("Launch plan"), para("We ship on Monday")}}
                                    << QStringLiteral("Launch plan We");
    QTest::newRow("a broken line") << ScratchpadDocument{{para(QStringLiteral(u"Launch plan\u2028We ship on Monday"))}}
                                   << QStringLiteral("Launch plan We");
    // Blank paragraphs add no words. Two words are enough here, since "Launch plan" has eleven
    // characters.
    QTest::newRow("a blank first line") << ScratchpadDocument{{para("   "), para("Launch"), para("plan")}}
                                        << QStringLiteral("Launch plan");
    // The image's name counts as a word and lifts the title over the minimum that "Shopping", with
    // eight characters, would miss.
    QTest::newRow("a word, then a picture") << ScratchpadDocument{{para("Shopping"), image(picture)}}
                                            << QStringLiteral("Shopping img1");
    // Four characters would be too short for typed text, but a picture names the note all the
    // same.
    QTest::newRow("only a picture") << ScratchpadDocument{{image(picture)}} << QStringLiteral("img1");
}

void tst_ScratchpadSearch::derivedTitles()
{
    QFETCH(ScratchpadDocument, document);
    QFETCH(QString, title);
    QCOMPARE(document.derivedTitle(), title);
}

void tst_ScratchpadSearch::snippets_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("context");
    QTest::addColumn<QString>("snippet"); // "-" for none
    QTest::addColumn<QList<Range>>("ranges");

    // The word lies at 50 to 54 of 100 characters. With 30 on either side the cut runs from 20 to
    // 84, which is 64 characters, and the ellipsis in front moves the hit from 30 to 31.
    const QString hundred = QString(50, QLatin1Char('x')) + QStringLiteral("word") + QString(46, QLatin1Char('y'));
    const QString e(QChar(0x2026));
    QTest::newRow("spaces only") << "   " << "text" << 30 << "-" << QList<Range>{};
    // Ranges give start and end, with the end not included, and count within the snippet: "zurich"
    // covers 3 up to 9.
    QTest::newRow("accent-free query") << QStringLiteral(u"Zürich") << "in zurich and ZÜRICH" << 30 << "in zurich and ZÜRICH" << QList<Range>{{3, 9}, {14, 20}};
    QTest::newRow("cut with ellipses") << "word" << hundred << 30 << e + hundred.mid(20, 64) + e << QList<Range>{{31, 35}};
    // Hits of different query words may overlap. They are listed by position and not merged.
    QTest::newRow("overlapping words") << "ab b" << "abab" << 30 << "abab" << QList<Range>{{0, 2}, {1, 2}, {2, 4}, {3, 4}};
    // The ligature is one character that folds to two, so the character counts differ and no
    // snippet is made, although the folded text does contain the word.
    QTest::newRow("length changes") << "fine" << QStringLiteral(u"\uFB01ne") << 30 << "-" << QList<Range>{};
    QTest::newRow("missing word") << "zebra" << "no such" << 30 << "-" << QList<Range>{};
    // The context counts characters as the user sees them, and never cuts one in half.
    const QString apples = QStringLiteral(u"\U0001F34E").repeated(4);
    // Three of the four emoji fit on either side, at two units each. The ellipsis and six units
    // put the word at 7.
    QTest::newRow("emoji context") << "word" << apples + QStringLiteral("word") + apples << 3 << e + apples.mid(2) + QStringLiteral("word") + apples.left(6) + e
                                   << QList<Range>{{7, 11}};
    // Folding that takes a letter apart keeps the number of characters: an accent typed as its
    // own mark, a Hangul syllable made of its letters.
    QTest::newRow("decomposed accent") << "cafe" << QStringLiteral(u"Cafe\u0301 noir") << 30 << QStringLiteral(u"Cafe\u0301 noir")
                                       << QList<Range>{{0, 5}};
    QTest::newRow("hangul") << QStringLiteral(u"\uAD6D") << QStringLiteral(u"\uD55C\uAD6D\uC5B4 \uBA54\uBAA8 \uD55C\uAD6D")
                            << 30 << QStringLiteral(u"\uD55C\uAD6D\uC5B4 \uBA54\uBAA8 \uD55C\uAD6D") << QList<Range>{{1, 2}, {8, 9}};
    // A context of 1 takes in just the space on either side. After the ellipsis and that space the
    // hit starts at 2.
    QTest::newRow("hangul context") << QStringLiteral(u"\uBA54\uBAA8") << QStringLiteral(u"\uD55C\uAD6D\uC5B4 \uBA54\uBAA8 \uD55C\uAD6D")
                                    << 1 << e + QStringLiteral(u" \uBA54\uBAA8 ") + e << QList<Range>{{2, 4}};
    QTest::newRow("line feeds become spaces") << "two" << "one\ntwo" << 30 << "one two" << QList<Range>{{4, 7}};
}

void tst_ScratchpadSearch::snippets()
{
    QFETCH(QString, query);
    QFETCH(QString, text);
    QFETCH(int, context);
    QFETCH(QString, snippet);
    QFETCH(QList<Range>, ranges);
    const auto result = scratchpadSearchSnippet(query, text, context);
    // The dash stands for no result at all, which is not the same as a result with empty text.
    if (snippet == QLatin1String("-")) {
        QVERIFY(!result);
        return;
    }
    QVERIFY(result);
    QCOMPARE(result->text, snippet);
    QVERIFY(result->ranges == ranges);
}

QTEST_GUILESS_MAIN(tst_ScratchpadSearch)
#include "tst_ScratchpadSearch.moc"
