/*
 * Checks where a search query matches in a text and the colour formats made from those matches.
 * The table test turns each list of ranges into a short string, so a row states its expected
 * matches as text and a failure prints them legibly. Starts and lengths count UTF-16 units of the
 * original text, not of its folded form.
 */
#include "ui/design/controls/SearchHighlight.h"

#include <QTest>

using namespace qh;

namespace {

// "1+2 4+2": matches at 1 and 4, two units each.
QString describe(const QList<QHTextRange> &ranges)
{
    // No ranges give an empty string, which is what the rows without a match expect.
    QStringList parts;
    for (const QHTextRange &r : ranges)
        parts << QStringLiteral("%1+%2").arg(r.start).arg(r.length);
    return parts.join(QLatin1Char(' '));
}

} // namespace

class tst_SearchHighlight : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void matches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("ranges");
        QTest::newRow("only white space") << "some text" << QStringLiteral(" \n\t ") << "";
        QTest::newRow("empty query") << "some text" << "" << "";
        QTest::newRow("spaces around ignored") << "new york" << "  york\n" << "4+4";
        // The "w" that ends "new" is at 10, so the match is 10+3; "newyork" has no space between
        // its "w" and "y" and is passed over.
        QTest::newRow("space inside must match") << "newyork new york" << "w y" << "10+3";
        QTest::newRow("case") << "Quillhaven QUILL" << "quill" << "0+5 11+5";
        QTest::newRow("accents in the text") << QStringLiteral("Café CAFÉ cafe") << "cafe" << "0+4 5+4 10+4";
        QTest::newRow("accents in the query") << "resume" << QStringLiteral("résumé") << "0+6";
        // A decomposed accent belongs to its letter.
        QTest::newRow("decomposed accent") << QStringLiteral("cafe\u0301!") << "cafe" << "0+5";
        // The search goes on after the end of a match: the one at 0 takes two units, so the next
        // starts at 2, not 1.
        QTest::newRow("no overlap") << "aaaa" << "aa" << "0+2 2+2";
        QTest::newRow("every match") << "a-b-a-b-a" << "a" << "0+1 4+1 8+1";
        // The folded text has seven letters, but the range covers the six units of the original.
        QTest::newRow("sharp s folds to ss") << QStringLiteral("Straße") << "strasse" << "0+6";
        QTest::newRow("half a folded letter marks nothing") << QStringLiteral("Maß") << "mas" << "";
        // Each emoji is a surrogate pair of two units, which puts "y" at 3 and the second match at
        // 4.
        QTest::newRow("beyond the basic plane") << QStringLiteral("x\U0001F600y\U0001F600") << QStringLiteral("\U0001F600")
                                                << "1+2 4+2";
        QTest::newRow("no match") << "dictionary" << "xyz" << "";
    }
    void matches()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QTEST(describe(searchMatchRanges(text, query)), "ranges");
    }

    void formatsCarryTheColours()
    {
        const QColor background(255, 230, 150);
        const QColor foreground(20, 20, 20);
        const auto formats = highlightedMatches(QStringLiteral("Ünïcode unicode"), QStringLiteral("UNICODE"), background,
                                                foreground);
        QCOMPARE(formats.size(), 2);
        // The first word fills 0 to 6 and the space is at 7, so the second match starts at 8.
        QCOMPARE(formats[1].start, 8);
        QCOMPARE(formats[1].length, 7);
        QCOMPARE(formats[0].format.background().color(), background);
        QCOMPARE(formats[0].format.foreground().color(), foreground);
        QVERIFY(highlightedMatches(QStringLiteral("text"), QStringLiteral("  "), background, foreground).isEmpty());
    }
};

QTEST_APPLESS_MAIN(tst_SearchHighlight)
#include "tst_SearchHighlight.moc"
