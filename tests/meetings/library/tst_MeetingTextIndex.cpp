/*
 * Checks a full-text index of meeting documents: how text is split into terms, how hits are scored
 * and ranked, and how a snippet is cut around a match. Expected scores come from bm25(), a
 * separate calculation from the document and term counts of a small fixture, so a change in either
 * the counters or the formula shows up. Two searches are compared throughout: search() accepts a
 * document that has any query term, while prefixSearch() wants all of them and treats the last as
 * a prefix. Snippet tests need no index, since that function works on text and query alone.
 */
#include "meetings/library/MeetingTextIndex.h"

#include <QTest>

#include <cmath>

using namespace qh;
using Kind = MeetingTextIndex::Kind;
using Document = MeetingTextIndex::Document;

namespace {

Document doc(Kind kind, const QString &text, std::optional<QString> utterance = {})
{
    return Document{kind, std::move(utterance), text};
}

// The BM25 term weight as written out: idf × f × 2.2 ÷ (f + 1.2 × (0.25 + 0.75 × dl ÷ avg)).
double bm25(double n, double df, double f, double dl, double average)
{
    const double idf = std::log(1.0 + (n - df + 0.5) / (df + 0.5));
    return idf * f * 2.2 / (f + 1.2 * (0.25 + 0.75 * dl / average));
}

const QUuid kA = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000A}"));
const QUuid kB = QUuid::fromString(QStringLiteral("{00000000-0000-0000-0000-00000000000B}"));

// Meeting A: a title and a transcript line; meeting B: a transcript line and a document with
// no terms. Four documents, nine terms, average length 2.25.
MeetingTextIndex fixture()
{
    MeetingTextIndex index;
    index.replace(kA, {doc(Kind::Title, QStringLiteral("Budget review")),
                       doc(Kind::Transcript, QStringLiteral("the budget is over budget"), QStringLiteral("m1"))});
    index.replace(kB, {doc(Kind::Transcript, QStringLiteral("revenue review"), QStringLiteral("m2")),
                       doc(Kind::Notes, QStringLiteral("-"))});
    return index;
}

// Keeps the order of the hits, so comparing the list also checks the ranking.
QStringList texts(const std::vector<MeetingTextIndex::Hit> &hits)
{
    QStringList out;
    for (const auto &hit : hits)
        out << hit.document.text;
    return out;
}

} // namespace

class tst_MeetingTextIndex : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Repeated terms stay in the list, because term counts and document lengths are built on them.
    // An apostrophe splits a word just as a hyphen does, and full-width letters fold to the plain
    // ones.
    void terms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("punctuation and apostrophes") << QStringLiteral("Q3 follow-up: Café isn't")
                                                     << QStringList{"q3", "follow", "up", "cafe", "isn", "t"};
        QTest::newRow("case and accents") << QStringLiteral("CAFÉ café") << QStringList{"cafe", "cafe"};
        QTest::newRow("full width") << QStringLiteral("Ｃａｆｅ") << QStringList{"cafe"};
        QTest::newRow("only punctuation") << QStringLiteral("—?!…") << QStringList{};
        QTest::newRow("other scripts") << QStringLiteral("Привет, мир 42") << QStringList{"привет", "мир", "42"};
    }
    void terms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QCOMPARE(MeetingTextIndex::terms(text), terms);
    }

    void countersFollowReplaceAndRemove()
    {
        MeetingTextIndex index = fixture();
        QCOMPARE(index.documentCount(), 4);
        QCOMPARE(index.totalLength(), 9);
        // The same documents again change nothing; removing returns to the state before.
        index.replace(kA, {doc(Kind::Title, QStringLiteral("Budget review")),
                           doc(Kind::Transcript, QStringLiteral("the budget is over budget"), QStringLiteral("m1"))});
        // Replacing has to take the meeting's old documents out of the counters first; otherwise
        // these would read 6 and 16.
        QCOMPARE(index.documentCount(), 4);
        QCOMPARE(index.totalLength(), 9);
        index.remove(kA);
        QCOMPARE(index.documentCount(), 2);
        // Only the two terms of "revenue review" remain. Removing the meeting a second time must
        // not subtract anything again.
        QCOMPARE(index.totalLength(), 2);
        index.remove(kA);
        QCOMPARE(index.documentCount(), 2);
        // A meeting with no documents has a table but matches nothing.
        index.replace(kA, {});
        // An empty list is not the same as remove(): the meeting stays known to the index.
        QVERIFY(index.contains(kA));
        QVERIFY(index.prefixSearch(u"budget", 10).empty());
    }

    void questionSearchScores()
    {
        const MeetingTextIndex index = fixture();
        const auto hits = index.search(u"What about the budget?", 60);
        // "the" is a query term too: it occurs in one document of four.
        QCOMPARE(hits.size(), size_t(2));
        const double average = 9.0 / 4.0;
        // The transcript has five terms, with "budget" twice and "the" once: about 0.709 + 0.803 =
        // 1.51. The title has "budget" once in two terms, about 0.726, and tripled for its kind
        // that is 2.18, so it ranks first.
        const double transcript = bm25(4, 2, 2, 5, average) + bm25(4, 1, 1, 5, average);
        const double title = 3.0 * bm25(4, 2, 1, 2, average);
        QCOMPARE(hits[0].document.text, title > transcript ? QStringLiteral("Budget review") : QStringLiteral("the budget is over budget"));
        for (const auto &hit : hits) {
            const double expected = hit.document.kind == Kind::Title ? title : transcript;
            // The tolerance allows for rounding when the same sum is added up in another order.
            QVERIFY2(std::abs(hit.score - expected) < 1e-12, qPrintable(QString::number(hit.score)));
            QCOMPARE(hit.meetingID, kA);
        }
        // The utterance identifier comes back with a transcript hit, and a title has none.
        QCOMPARE(hits[1].document.utteranceID.value_or(QString()), hits[1].document.kind == Kind::Transcript ? QStringLiteral("m1") : QString());
    }

    void prefixSearchScores()
    {
        const MeetingTextIndex index = fixture();
        // B lacks "budget": it is not considered, so its "review" and "revenue" do not count in
        // the prefix list's document frequency.
        const auto hits = index.prefixSearch(u"budget rev", 200);
        // The transcript of A has "budget" but no term beginning with "rev", so one matching term
        // is not enough here.
        QCOMPARE(texts(hits), QStringList{QStringLiteral("Budget review")});
        const double average = 9.0 / 4.0;
        // The document frequencies differ: "budget" counts 2 over the whole index, while the
        // prefix counts only the title, 1. The number of documents stays 4 for both, and the
        // title's factor of 3 applies to the sum.
        const double expected = 3.0 * (bm25(4, 2, 1, 2, average) + bm25(4, 1, 1, 2, average));
        QVERIFY(std::abs(hits[0].score - expected) < 1e-12);

        // The prefix list adds every term that begins with the prefix: "review" and "revenue".
        const auto alone = index.prefixSearch(u"rev", 200);
        QCOMPARE(alone.size(), size_t(2));
        // In B's line "revenue" and "review" each occur once, and the prefix treats them as one
        // term with a count of 2. The title of A has only "review", so its count is 1, and the
        // frequency of the prefix is 2 documents.
        const double both = bm25(4, 2, 2, 2, average);
        const double one = 3.0 * bm25(4, 2, 1, 2, average);
        for (const auto &hit : alone)
            QVERIFY(std::abs(hit.score - (hit.meetingID == kB ? both : one)) < 1e-12);
    }

    void searchRules_data()
    {
        QTest::addColumn<bool>("prefix");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("question: short words only") << false << QStringLiteral("Q3 ok") << QStringList{};
        QTest::newRow("question: punctuation") << false << QStringLiteral("?!") << QStringList{};
        QTest::newRow("prefix: punctuation") << true << QStringLiteral("?!") << QStringList{};
        // The hyphen made "follow" and "up" two terms, and neither begins with "followup".
        QTest::newRow("prefix: hyphen splits") << true << QStringLiteral("followup") << QStringList{};
        QTest::newRow("prefix: word of hyphenated") << true << QStringLiteral("follow up") << QStringList{QStringLiteral("A follow-up on the Café")};
        QTest::newRow("prefix: accents and width") << true << QStringLiteral("ＣＡＦＥ") << QStringList{QStringLiteral("A follow-up on the Café")};
        // Both "don" and "do" begin with the letter, yet the document is listed once. The minimum
        // word length of the question search does not apply to a prefix.
        QTest::newRow("prefix: single letter") << true << QStringLiteral("d") << QStringList{QStringLiteral("don't do it")};
        // The prefix alone would match a document, but "missing" has to occur as a whole term and
        // does not.
        QTest::newRow("prefix: missing full term") << true << QStringLiteral("missing d") << QStringList{};
        // "dont" finds nothing, since the text was split into "don" and "t"; "cafe" is enough on
        // its own.
        QTest::newRow("question: any term") << false << QStringLiteral("cafe dont") << QStringList{QStringLiteral("A follow-up on the Café")};
        // Hangul folds into its letters (jamo), so the three-character minimum must count what
        // the user sees: a two-syllable word is short, a three-syllable one is not.
        QTest::newRow("question: two syllables are short") << false << QStringLiteral("회의 예산") << QStringList{};
        QTest::newRow("question: three syllables") << false << QStringLiteral("예산안") << QStringList{QStringLiteral("회의 예산안")};
    }
    void searchRules()
    {
        QFETCH(bool, prefix);
        QFETCH(QString, query);
        QFETCH(QStringList, expected);
        MeetingTextIndex index;
        index.replace(kA, {doc(Kind::Notes, QStringLiteral("A follow-up on the Café")), doc(Kind::Notes, QStringLiteral("don't do it")),
                           doc(Kind::Notes, QStringLiteral("회의 예산안"))});
        const auto hits = prefix ? index.prefixSearch(query, 200) : index.search(query, 60);
        QCOMPARE(texts(hits), expected);
    }

    void kindWeightsAndLimit()
    {
        MeetingTextIndex index;
        index.replace(kA, {doc(Kind::Title, QStringLiteral("roadmap")), doc(Kind::Notes, QStringLiteral("roadmap")),
                           doc(Kind::Transcript, QStringLiteral("roadmap"))});
        // The three texts are equal, so idf, count and length cancel out in the ratios below and
        // only the weight of the kind is left: 3 for a title, 1.5 for notes, 1 for a transcript.
        const auto hits = index.prefixSearch(u"roadmap", 10);
        QCOMPARE(hits.size(), size_t(3));
        QCOMPARE(hits[0].document.kind, Kind::Title);
        QCOMPARE(hits[1].document.kind, Kind::Notes);
        QVERIFY(std::abs(hits[0].score / hits[2].score - 3.0) < 1e-12);
        QVERIFY(std::abs(hits[1].score / hits[2].score - 1.5) < 1e-12);

        // Ten equal documents tie in score, so the limit alone decides how many come back.
        std::vector<Document> same(10, doc(Kind::Transcript, QStringLiteral("same words")));
        index.replace(kB, same);
        QCOMPARE(index.search(u"same", 5).size(), size_t(5));
        // An index without documents has no average length to score with, and still answers with
        // an empty list.
        QVERIFY(MeetingTextIndex().search(u"anything", 5).empty());
    }

    void snippet_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("expected");
        const QString filler = QString(200, QLatin1Char('x'));
        const QString tail = QString(190, QLatin1Char('y'));
        QString middle = filler + QStringLiteral("needle") + tail.left(194);
        // A text within the limit is not cut: line feeds become spaces, but the spaces at its end
        // stay, unlike at the ends of a cut.
        QTest::newRow("short, line feeds") << QStringLiteral("one\ntwo  ") << QStringLiteral("two") << QStringLiteral("one two  ");
        // The match is at 200 and the cut starts at 164, so 36 of the 110 characters lead up to
        // it, about a third.
        QTest::newRow("cut around the match")
            << middle << QStringLiteral("needle")
            << QChar(0x2026) + middle.mid(164, 110) + QChar(0x2026);
        QString end = QString(300, QLatin1Char('a')) + QStringLiteral(" needle at the end");
        // The text has 318 characters and the match is at 301. A start at 265 would leave only 53
        // characters, so the cut moves back to 208 and fills all 110.
        QTest::newRow("match near the end") << end << QStringLiteral("needle") << QChar(0x2026) + end.right(110);
        QString start = QStringLiteral("needle ") + QString(300, QLatin1Char('b'));
        QTest::newRow("match near the start") << start << QStringLiteral("needle") << start.left(110) + QChar(0x2026);
        // One character cut off at either end still earns that end its ellipsis.
        QString oneIn = QString(37, QLatin1Char('g')) + QStringLiteral("needle") + QString(200, QLatin1Char('h'));
        // The match is at 37, so the cut starts at 37 - 36 = 1.
        QTest::newRow("cut starts one character in") << oneIn << QStringLiteral("needle")
                                                     << QChar(0x2026) + oneIn.mid(1, 110) + QChar(0x2026);
        QString oneLeft = QStringLiteral("needle") + QString(105, QLatin1Char('k'));
        // The text has 6 + 105 = 111 characters, one over the limit.
        QTest::newRow("one character left after the cut") << oneLeft << QStringLiteral("needle")
                                                          << oneLeft.left(110) + QChar(0x2026);
        QString none = QString(150, QLatin1Char('c'));
        // Without a match the cut starts at the beginning of the text.
        QTest::newRow("no match") << none << QStringLiteral("zzz") << none.left(110) + QChar(0x2026);
        QString spaced = QString(68, QLatin1Char('d')) + QStringLiteral("   ") + QString(33, QLatin1Char('d')) + QStringLiteral("needle")
                         + QString(200, QLatin1Char('e'));
        // The match is at 68 + 3 + 33 = 104, so the cut starts at 68, right on the three spaces.
        // They are trimmed after cutting and not made up for: 33 + 6 + 68 = 107 characters remain
        // between the ellipses.
        QTest::newRow("cut trimmed of spaces") << spaced << QStringLiteral("needle")
                                               << QChar(0x2026) + QString(33, QLatin1Char('d')) + QStringLiteral("needle")
                                                      + QString(68, QLatin1Char('e')) + QChar(0x2026);
        // Any space character is white space at the cut's ends, not only the ASCII one.
        QString wide = QString(68, QLatin1Char('d')) + QStringLiteral("\u3000\u00A0\u3000") + QString(33, QLatin1Char('d'))
                       + QStringLiteral("needle") + QString(200, QLatin1Char('e'));
        QTest::newRow("cut trimmed of wide spaces") << wide << QStringLiteral("needle")
                                                    << QChar(0x2026) + QString(33, QLatin1Char('d')) + QStringLiteral("needle")
                                                           + QString(68, QLatin1Char('e')) + QChar(0x2026);
        QString sharp = QStringLiteral("Straße ") + QString(200, QLatin1Char('f'));
        // Folding turns "ß" into "ss", so positions in the folded text run one ahead from there
        // on. The snippet must still be cut from the original text and show its "ß".
        QTest::newRow("folding changes the length") << sharp << QStringLiteral("f") << sharp.left(110) + QChar(0x2026);
    }
    void snippet()
    {
        QFETCH(QString, text);
        QFETCH(QString, query);
        QFETCH(QString, expected);
        QCOMPARE(MeetingTextIndex::snippet(text, query, 110), expected);
    }

    void snippetCountsUserPerceivedCharacters()
    {
        // Decomposed accents fold to one unit fewer but to as many characters: the cut still
        // lands on character boundaries and keeps each accent with its letter.
        const QString accent = QStringLiteral("e\u0301");
        QString text;
        for (int i = 0; i < 120; ++i)
            text += accent;
        // Each letter with its accent is two units, so the text has 120 characters in 240 units.
        // Nothing matches, and the first 110 characters are 220 units; counting units instead
        // would stop after 55 letters.
        const QString cut = MeetingTextIndex::snippet(text, QStringLiteral("zz"), 110);
        QCOMPARE(cut, text.left(220) + QChar(0x2026));
    }
};

// Qt Test pairs each function ending in _data with the test of the same name and runs that test
// once per row, so the two must be renamed together.
QTEST_GUILESS_MAIN(tst_MeetingTextIndex)
#include "tst_MeetingTextIndex.moc"
