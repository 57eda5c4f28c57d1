/*
 * Checks the transcript search as a plain value, with no window. One group calls the static
 * matcher and compares the ranges it finds; another builds a search from lines and a query, which
 * trims the query and lists the matches in line order. The rest move the current match: stepping
 * wraps round the list, and a rebuilt search takes its place over from the old one. Slots ending
 * in _data fill a table, and the slot of the same name runs once per row.
 */
#include "ui/meetings/transcript/TranscriptFind.h"

#include <QTest>

using namespace qh;

using Ranges = std::vector<TranscriptFind::Range>;
using Match = TranscriptFind::Match;
// Test columns hold their values by meta type, so the vector is declared here, outside any
// namespace and ahead of the first addColumn<Ranges>().
Q_DECLARE_METATYPE(Ranges)

namespace {

// Builds lines from id and text pairs; both are read as UTF-8, so literals may hold any script.
std::vector<TranscriptFind::Line> lines(std::initializer_list<std::pair<const char *, const char *>> list)
{
    std::vector<TranscriptFind::Line> out;
    for (const auto &[id, text] : list)
        out.push_back({QString::fromUtf8(id), QString::fromUtf8(text)});
    return out;
}

} // namespace

class tst_TranscriptFind : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void occurrences_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("text");
        QTest::addColumn<Ranges>("ranges");
        QTest::newRow("empty query") << "" << "anything" << Ranges{};
        QTest::newRow("case") << "HELLO" << "say hello" << Ranges{{4, 5}};
        // Ranges are a start and a length in UTF-16 units of the text: "Mon " takes 0 to 3, and
        // the six letters with their composed accents follow from 4.
        QTest::newRow("accents in the text") << "resume" << "Mon Résumé" << Ranges{{4, 6}};
        QTest::newRow("accents in the query") << "Résumé" << "resume" << Ranges{{0, 6}};
        // A decomposed é in the text is two units; its match is longer than the query.
        QTest::newRow("canonical equivalence") << QString::fromUtf8("café") << QString::fromUtf8("cafe\u0301!") << Ranges{{0, 5}};
        // The search resumes after the end of a match, so the pair starting at 1 is not reported.
        QTest::newRow("no overlap") << "aa" << "aaaa" << Ranges{{0, 2}, {2, 2}};
        // The leading space takes part in the match, at 1. Trimming belongs to the constructor,
        // not to this function.
        QTest::newRow("untrimmed here") << " a" << "a a" << Ranges{{1, 2}};
        QTest::newRow("Turkish dotless i is not folded by locale") << "I" << QString::fromUtf8("ı") << Ranges{};
        // The emoji is a surrogate pair, so the x stands at 2 and not at 1.
        QTest::newRow("outside the BMP") << QString::fromUtf8("x") << QString::fromUtf8("😀x") << Ranges{{2, 1}};
        // The length is that of the text matched: seven letters of query cover six units here.
        QTest::newRow("sharp s is ss") << "STRASSE" << QString::fromUtf8("Straße") << Ranges{{0, 6}};
        // Folded, the letter is two s, and each would match; both lie in the same unit, which must
        // be reported once.
        QTest::newRow("one sharp s is one match") << "s" << QString::fromUtf8("ß") << Ranges{{0, 1}};
        // Case and accents fold; widths and other compatibility forms are letters of their own.
        QTest::newRow("full-width letters stay apart") << "ab" << QString::fromUtf8("ａｂ ab") << Ranges{{3, 2}};
        QTest::newRow("an ellipsis is no dots") << "." << QString::fromUtf8("so… ok.") << Ranges{{6, 1}};
        QTest::newRow("a superscript is no digit") << "2" << QString::fromUtf8("m² 2") << Ranges{{3, 1}};
        QTest::newRow("a ligature is no letters") << "fi" << QString::fromUtf8("\uFB01ne fine") << Ranges{{4, 2}};
        // A Hangul syllable is one letter: its jamo match only all together, never a part of it.
        QTest::newRow("a syllable is no prefix of another") << QString::fromUtf8("하") << QString::fromUtf8("합니다 하다") << Ranges{{4, 1}};
        // The query is the vowel and the final consonant of the first syllable, so a match would
        // have to start inside one unit.
        QTest::newRow("a syllable's end is no match") << QString::fromUtf8("\u1161\u11AB") << QString::fromUtf8("한국") << Ranges{};
        // Three units of query match one unit of text, so the length can't be taken from the
        // query.
        QTest::newRow("jamo spelled out find their syllable") << QString::fromUtf8("\u1112\u1161\u11AB") << QString::fromUtf8("한국") << Ranges{{0, 1}};
    }
    void occurrences()
    {
        QFETCH(QString, query);
        QFETCH(QString, text);
        // QTEST compares with the named column of the current row.
        QTEST(TranscriptFind::occurrences(query, text), "ranges");
    }

    void building_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("trimmed");
        QTest::addColumn<int>("count");
        QTest::newRow("spaces only") << "  \t " << "" << 0;
        QTest::newRow("no-break space trimmed") << QString::fromUtf8("\u00a0aa\u2003") << "aa" << 3;
        // Only the trimming is at stake: the break stays in the query, and no line holds "aa"
        // followed by one.
        QTest::newRow("line break kept") << "aa\n" << "aa\n" << 0;
        QTest::newRow("lines in order") << "aa" << "aa" << 3;
    }
    void building()
    {
        QFETCH(QString, query);
        // A gives two matches and C one, as case folds; B gives none, which makes the 3 of the
        // table.
        const TranscriptFind find(lines({{"A", "aa and aa"}, {"B", "none"}, {"C", "AA"}}), query);
        QTEST(find.query, "trimmed");
        QFETCH(int, count);
        QCOMPARE(int(find.matches.size()), count);
        // The current index is 0 even with no match, so it must not be used as an index before the
        // list is known to be filled.
        QCOMPARE(find.current, 0);
        if (count == 3) {
            // A match is its line's id and its number among that line's own matches, so C starts
            // again at 0.
            QCOMPARE(find.matches, (std::vector<Match>{{"A", 0}, {"A", 1}, {"C", 0}}));
            // The counter is for display: the current index plus one, then the total.
            QCOMPARE(find.counter(), std::optional(std::pair{1, 3}));
        }
        // No query means no counter at all, unlike a query without matches, which stepping()
        // expects to count as 0 of 0.
        if (find.query.isEmpty())
            QCOMPARE(find.counter(), std::nullopt);
    }

    void emptyValueEqualsEmptyBuild()
    {
        QCOMPARE(TranscriptFind({}, QString()), TranscriptFind());
        QCOMPARE(TranscriptFind().currentOccurrence(QStringLiteral("A")), std::nullopt);
    }

    void stepping_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("afterNext");
        QTest::addColumn<int>("afterPrevious");
        // From the last of three, index 2, next goes to 0 and previous to 1.
        QTest::newRow("wraps forward") << 3 << 2 << 0 << 1;
        QTest::newRow("wraps back") << 3 << 0 << 1 << 2;
        QTest::newRow("one match stays") << 1 << 0 << 0 << 0;
        // Both steps must leave 0 alone; wrapping by a plain modulo would divide by zero here.
        QTest::newRow("no match") << 0 << 0 << 0 << 0;
    }
    void stepping()
    {
        QFETCH(int, count);
        QFETCH(int, start);
        TranscriptFind find;
        // The matches are filled in by hand, without lines; the query still has to be set, or the
        // counter at the end would be absent instead of 0 of 0.
        find.query = QStringLiteral("x");
        for (int i = 0; i < count; ++i)
            find.matches.push_back({QStringLiteral("L%1").arg(i), 0});
        find.current = start;
        // Each direction steps its own copy, so both begin at the same start.
        TranscriptFind forward = find;
        forward.next();
        QTEST(forward.current, "afterNext");
        TranscriptFind back = find;
        back.previous();
        QTEST(back.current, "afterPrevious");
        if (count == 0)
            QCOMPARE(find.counter(), std::optional(std::pair{0, 0}));
    }

    // A rebuild with the same query: the match survives by identity, else by position.
    void keepCurrent_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("current");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("kept");
        // C is at 1 before and at 2 after, because a match in A now comes first; its id and
        // occurrence find it again.
        QTest::newRow("moved index, same match") << "B:x|C:x" << 1 << "A:x|B:x|C:x" << 2;
        // B's match is gone, so index 1 stays and now means the match in C.
        QTest::newRow("gone, position kept") << "A:x|B:x|C:x" << 1 << "A:x|C:x y" << 1;
        // Index 2 is past the end of a list of one and falls back to its last entry, 0.
        QTest::newRow("gone, clamped") << "A:x|B:x|C:x" << 2 << "A:x" << 0;
        // The second occurrence of a line becomes its first when the first goes away.
        QTest::newRow("occurrence renumbered") << "A:x x" << 1 << "A:x" << 0;
        QTest::newRow("nothing left") << "A:x" << 0 << "A:y" << 0;
        // The old list is empty, so its current index names no match and can't be looked up.
        QTest::newRow("old current invalid") << "" << 0 << "A:x|B:x" << 0;
    }
    void keepCurrent()
    {
        auto build = [](const QString &code) {
            std::vector<TranscriptFind::Line> out;
            // An empty code gives no lines. The text is everything after the first colon, so it
            // may hold colons itself.
            for (const QString &part : code.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                out.push_back({part.section(QLatin1Char(':'), 0, 0), part.section(QLatin1Char(':'), 1)});
            return TranscriptFind(out, QStringLiteral("x"));
        };
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, current);
        TranscriptFind old = build(before);
        old.current = current;
        TranscriptFind rebuilt = build(after);
        // The new search is built complete, starting at 0, and only then takes over the old
        // position.
        rebuilt.keepCurrent(old);
        QTEST(rebuilt.current, "kept");
    }

    void currentOccurrenceOnlyOnItsLine()
    {
        // The matches are A 0, A 1 and B 0; one step makes the second in A current. B has a match
        // too but answers none, so only one line shows the current one.
        TranscriptFind find(lines({{"A", "x x"}, {"B", "x"}}), QStringLiteral("x"));
        find.next();
        QCOMPARE(find.currentOccurrence(QStringLiteral("A")), std::optional(1));
        QCOMPARE(find.currentOccurrence(QStringLiteral("B")), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_TranscriptFind)
#include "tst_TranscriptFind.moc"
