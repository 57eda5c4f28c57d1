/*
 * Checks how a message is split into plain runs, capitals, marks and big marks, and where the dots
 * for those marks are placed. The table pairs each text with its full expected list of segments,
 * and the test also joins the segments to see that no character is lost. A separate test lays a
 * text out in a narrow width and looks at the number, size and lines of its dots.
 */
#include "ui/main/style/StyleHighlighter.h"

#include <QTest>

using namespace qh;

// Lets the list travel through the test table as a column type. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(QList<qh::StyleSegment>)

namespace {
using K = StyleSegment::Kind;
StyleSegment plain(const QString &t) { return {t, K::plain}; }
StyleSegment capital(const QString &t) { return {t, K::capital}; }
StyleSegment mark(const QString &t) { return {t, K::mark}; }
StyleSegment big(const QString &t) { return {t, K::bigMark}; }
} // namespace

class StyleHighlighterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void segments_data();
    void segments();
    void dotsSitOnEveryMarkOfEveryLine();
};

void StyleHighlighterTest::segments_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<StyleSegment>>("expected");
    // The colon in 7:30 stays in the plain run because digits stand on both sides, while the full
    // stop after 30 is followed by a space and becomes a mark.
    QTest::newRow("formal preview")
        << QStringLiteral("Hey Sarah, okay, so I’ll be there around 7:30. Can you bring the slides, the budget, and the contract?")
        << QList<StyleSegment>{capital("H"), plain("ey "), capital("S"), plain("arah"), mark(","), plain(" okay"), mark(","),
                               plain(" so "), capital("I"), plain(QStringLiteral("’ll be there around 7:30")), mark("."), plain(" "),
                               capital("C"), plain("an you bring the slides"), mark(","), plain(" the budget"), mark(","),
                               plain(" and the contract"), big("?")};
    QTest::newRow("very casual preview")
        << QStringLiteral("hey sarah okay so i’ll be there around 7:30 can you bring the slides the budget and the contract?")
        << QList<StyleSegment>{plain(QStringLiteral("hey sarah okay so i’ll be there around 7:30 can you bring the slides the budget and the contract")),
                               big("?")};
    // Empty text gives no segments at all, not one empty plain segment.
    QTest::newRow("empty") << QString() << QList<StyleSegment>{};
    QTest::newRow("time") << QStringLiteral("7:30") << QList<StyleSegment>{plain("7:30")};
    // A digit on one side is not enough: with nothing after it, the colon is a mark.
    QTest::newRow("mark last") << QStringLiteral("7:") << QList<StyleSegment>{plain("7"), mark(":")};
    QTest::newRow("mark first") << QStringLiteral(":30") << QList<StyleSegment>{mark(":"), plain("30")};
    // The two commas differ: the first lies between 1 and 5 and stays plain, the second has a
    // space after it and is a mark.
    QTest::newRow("decimal then list comma") << QStringLiteral("1,5, 2") << QList<StyleSegment>{plain("1,5"), mark(","), plain(" 2")};
    QTest::newRow("spanish question") << QStringLiteral("¿Qué?")
                                      << QList<StyleSegment>{big(QStringLiteral("¿")), capital("Q"), plain(QStringLiteral("ué")), big("?")};
    QTest::newRow("ellipsis") << QStringLiteral("Wait…") << QList<StyleSegment>{capital("W"), plain("ait"), mark(QStringLiteral("…"))};
    // Numerals of any numeric type keep the mark between them plain; a letter with no case
    // mapping but the Uppercase property is still a capital.
    QTest::newRow("han numerals") << QStringLiteral("三:四") << QList<StyleSegment>{plain(QStringLiteral("三:四"))};
    // This letter takes two UTF-16 units, so splitting by single QChar would break it in half.
    QTest::newRow("squared capital") << QStringLiteral("\U0001F130b")
                                     << QList<StyleSegment>{capital(QStringLiteral("\U0001F130")), plain("b")};
    // A capital with a combining accent is one character, and still a capital.
    QTest::newRow("decomposed capital") << QStringLiteral("E\u0301t\u00C9") << QList<StyleSegment>{capital(QStringLiteral("E\u0301")), plain("t"), capital(QStringLiteral("\u00C9"))};
}

void StyleHighlighterTest::segments()
{
    QFETCH(QString, text);
    QFETCH(QList<StyleSegment>, expected);
    const QList<StyleSegment> segments = styleSegments(text);
    QCOMPARE(segments, expected);
    QString joined;
    for (const StyleSegment &s : segments)
        joined += s.text;
    // Holds the segments to the input itself, so a row whose expected list dropped or altered a
    // character would fail here too.
    QCOMPARE(joined, text);
}

void StyleHighlighterTest::dotsSitOnEveryMarkOfEveryLine()
{
    StyleHighlightText text(QStringLiteral("One, two. Three? Four, five. Six!"), QHTextStyle::bodyMedium);
    // Narrow enough to wrap onto several lines.
    const QList<StyleHighlightText::Dot> dots = text.dots(80);
    // One dot for each of the six marks, in text order: comma, full stop, question mark, comma,
    // full stop, exclamation mark. Index 2 is therefore the question mark, a big mark, with 16
    // across against the comma's 12.
    QCOMPARE(dots.size(), 6);
    QCOMPARE(dots.at(0).diameter, 12.0);
    QCOMPARE(dots.at(2).diameter, 16.0);
    double lastLine = -1;
    int lines = 0;
    for (const auto &dot : dots) {
        // A dot counts as a new line only when its centre is more than 10 below the last counted
        // one. Centres at 12, 12 and 36, say, give two lines: 12 passes -1 + 10, the second 12
        // does not pass 22, and 36 does.
        if (dot.centre.y() > lastLine + 10) {
            ++lines;
            lastLine = dot.centre.y();
        }
    }
    QVERIFY2(lines >= 2, "the marks of later lines get dots too");
}

QTEST_MAIN(StyleHighlighterTest)
#include "tst_StyleHighlighter.moc"
