/*
 * Checks how text is counted and cut by grapheme cluster, what a reader sees as one character,
 * rather than by UTF-16 unit. Each test function runs once for every row of its _data partner and
 * fetches the columns by name. The sample clusters below are shared by the tables, so changing one
 * also changes the lengths and counts expected in several rows.
 */
#include "core/Graphemes.h"

#include <QTest>

using namespace qh;

namespace {

const QString family = QStringLiteral("👨‍👩‍👧‍👦");     // four people joined by ZWJ: 11 units
const QString france = QStringLiteral("🇫🇷");           // two regional indicators: 4 units
const QString thumb = QStringLiteral("👍🏽");            // a skin-tone modifier: 4 units
// Two units but one cluster. The precomposed letter would be a single unit, and the accent rows
// could then no longer tell units from clusters.
const QString eAcute = QStringLiteral("e\u0301");      // a letter and its combining accent
const QString marks = QStringLiteral("a\u0323\u0302"); // two marks on one letter

} // namespace

class tst_Graphemes : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A cut keeps or drops each cluster whole, whatever its length in units.
    void truncated_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("limit");
        QTest::addColumn<QString>("result");
        QTest::newRow("short enough") << QStringLiteral("abc") << 3 << QStringLiteral("abc");
        QTest::newRow("ascii") << QStringLiteral("abcd") << 3 << QStringLiteral("abc…");
        // Text was dropped, so the ellipsis appears even at a limit of 0: it does not count
        // against the limit.
        QTest::newRow("nothing kept") << QStringLiteral("abc") << 0 << QStringLiteral("…");
        QTest::newRow("empty") << QString() << 2 << QString();
        QTest::newRow("ZWJ family counts one") << (QStringLiteral("ab") + family) << 3 << (QStringLiteral("ab") + family);
        QTest::newRow("ZWJ family dropped whole") << (QStringLiteral("ab") + family + QStringLiteral("c")) << 2
                                                  << QStringLiteral("ab…");
        // Six regional indicators in a row, paired from the left: a limit of 2 keeps four of them,
        // 8 units.
        QTest::newRow("flags pair by pair") << (france + france + france) << 2 << (france + france + QStringLiteral("…"));
        QTest::newRow("skin tone stays on its hand") << (thumb + thumb) << 1 << (thumb + QStringLiteral("…"));
        QTest::newRow("accent stays on its letter") << (eAcute + eAcute + eAcute) << 2 << (eAcute + eAcute + QStringLiteral("…"));
        QTest::newRow("two marks on one letter") << (marks + QStringLiteral("b")) << 1 << (marks + QStringLiteral("…"));
        QTest::newRow("CRLF is one") << QStringLiteral("a\r\nb") << 2 << QStringLiteral("a\r\n…");
        // More units than the limit, no more clusters: nothing is cut.
        QTest::newRow("units beyond the limit") << (family + france) << 2 << (family + france);
    }
    void truncated()
    {
        QFETCH(QString, text);
        QFETCH(int, limit);
        QFETCH(QString, result);
        QCOMPARE(graphemes::truncated(text, limit), result);
        // The kept part is the prefix of the same length.
        const QString kept = result.endsWith(u'…') && !text.endsWith(u'…') ? result.chopped(1) : result;
        // For a cut text the added ellipsis is taken off first, so "abc…" is compared as "abc". An
        // ellipsis that the text itself ends with stays.
        QCOMPARE(graphemes::prefix(text, limit), kept);
    }

    void count_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("clusters");
        QTest::newRow("empty") << QString() << 0;
        QTest::newRow("ascii") << QStringLiteral("hello") << 5;
        // One cluster from each sample and one for the CRLF make 6, although the text is 11 + 4 +
        // 4 + 2 + 3 + 2 = 26 units long.
        QTest::newRow("mixed") << (family + france + thumb + eAcute + marks + QStringLiteral("\r\n")) << 6;
        QTest::newRow("Hangul jamo make one syllable") << QStringLiteral("\u1100\u1161\u11A8") << 1;
    }
    void count()
    {
        QFETCH(QString, text);
        QFETCH(int, clusters);
        QCOMPARE(graphemes::count(text), qsizetype(clusters));
    }

    // A limit counted in units ends before the cluster it would split.
    void withinUnits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("units");
        QTest::addColumn<int>("length");
        QTest::newRow("fits") << QStringLiteral("abc") << 5 << 3;
        QTest::newRow("on a boundary") << QStringLiteral("abcdef") << 4 << 4;
        QTest::newRow("inside a surrogate pair") << (QStringLiteral("a") + thumb) << 2 << 1;
        // The family fills units 2 to 12, so a limit of 8 falls inside it and the length goes back
        // to 2, where it starts.
        QTest::newRow("inside a ZWJ family") << (QStringLiteral("ab") + family + QStringLiteral("c")) << 8 << 2;
        QTest::newRow("between two flags") << (france + france) << 5 << 4;
        QTest::newRow("before an accent") << (QStringLiteral("ab") + eAcute) << 3 << 2;
        QTest::newRow("nothing") << QStringLiteral("abc") << 0 << 0;
    }
    void withinUnits()
    {
        QFETCH(QString, text);
        QFETCH(int, units);
        QFETCH(int, length);
        QCOMPARE(graphemes::prefixLengthWithinUnits(text, units), qsizetype(length));
    }
};

QTEST_GUILESS_MAIN(tst_Graphemes)
#include "tst_Graphemes.moc"
