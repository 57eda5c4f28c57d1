/*
 * Checks how a dictionary's words are ranked and then cut to fit an entry limit and a limit on
 * Unicode scalars. The first test feeds ready lists of terms to the constructor and reads back the
 * kept terms and the two truncation flags. The other tests call rankedTerms with words from the
 * helper below and compare the whole order, so a swap of two neighbours fails. Dates hang on one
 * fixed instant, so ranking by age does not depend on when the tests run.
 */
#include "vocabulary/dictionary/EnhancementVocabulary.h"

#include <QTest>

using namespace qh;
using qh::vocabulary::EnhancementVocabulary;

namespace {
// Builds an entry whose age counts back from a fixed second, so a larger ageDays means an older
// word. With heard left at 0 the heardAs field is not touched, which stands for a word with no
// recorded use.
VocabularyWord word(const QString &text, bool learned = false, int ageDays = 0, qint64 heard = 0)
{
    VocabularyWord w;
    w.id = QUuid::createUuid();
    w.word = text;
    w.dateAdded = QDateTime::fromSecsSinceEpoch(1'800'000'000 - ageDays * 86400, Qt::UTC);
    w.source = learned ? VocabularyWordSource::Learned : VocabularyWordSource::Manual;
    if (heard > 0)
        w.heardAs = std::vector<HeardAs>{{QStringLiteral("x"), heard, w.dateAdded, w.dateAdded}};
    return w;
}
} // namespace

class tst_EnhancementVocabulary : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void budget()
    {
        QCOMPARE(EnhancementVocabulary({}, 32, 384), EnhancementVocabulary());
        QStringList forty;
        for (int i = 0; i < 40; ++i)
            forty << QStringLiteral("t%1").arg(i);
        // The terms t0 to t31 hold 86 scalars together, far below 384, so only the entry limit
        // cuts here and only its flag may be set.
        const EnhancementVocabulary v(forty, 32, 384);
        QCOMPARE(v.includedTerms, 32);
        QCOMPARE(v.totalTerms, 40);
        QVERIFY(v.truncatedByEntryCount);
        QVERIFY(!v.truncatedByCharacterCount);

        // A term too long for the limit is passed over and the filling goes on: 400 letters exceed
        // 384, yet the two short terms behind it are kept.
        const EnhancementVocabulary longFirst({QString(400, 'a'), "bb", "cc"}, 32, 384);
        QCOMPARE(longFirst.terms, (QStringList{"bb", "cc"}));
        QVERIFY(longFirst.truncatedByCharacterCount);
        QVERIFY(!longFirst.truncatedByEntryCount);

        // Here the skipped term is the last one. One entry of 32 is used, so the loss must not be
        // put down to the entry limit.
        const EnhancementVocabulary lastSkipped({"aa", QString(400, 'b')}, 32, 384);
        QVERIFY(!lastSkipped.truncatedByEntryCount);

        // Scalars, not characters or code units: two scalars each; the exact limit is included.
        const EnhancementVocabulary scalars({QStringLiteral(u"e\u0301"), QStringLiteral(u"👍🏽")}, 32, 6);
        // The two terms hold four scalars, yet they fit in 6 and not in 5, so the count charges 2
        // more than the terms' own scalars. Counted in UTF-16 units the terms alone would take 6,
        // as the emoji needs four.
        QCOMPARE(scalars.includedTerms, 2);
        QCOMPARE(EnhancementVocabulary({QStringLiteral(u"e\u0301"), QStringLiteral(u"👍🏽")}, 32, 5).includedTerms, 1);

        // An entry limit of zero is valid input: it keeps nothing and reports the cut as one by
        // entry count.
        const EnhancementVocabulary none({"a"}, 0, 384);
        QVERIFY(none.terms.isEmpty());
        QVERIFY(none.truncatedByEntryCount);
    }

    void rankingWithoutContext()
    {
        // A manual word goes before a learned one even when it is 2000 days older, so source
        // weighs more than age.
        const auto ranked = EnhancementVocabulary::rankedTerms({word("Learned", true, 0), word("Manual", false, 2000)}, std::nullopt);
        QCOMPARE(ranked, (QStringList{"Manual", "Learned"}));
    }

    void rankingWithContext()
    {
        // All five are manual and equally old, so only the context can reorder them. A match in
        // the text comes first, with case and accents folded, then a hinted term, then a word near
        // the caret. "Near" gains nothing from "Nearby" or "Nearbyish" and stays in its listed
        // place before "Other".
        const std::vector<VocabularyWord> words{word("Nearby"), word("Hinted"), word("Ana Pérez"), word("Near"),
                                                word("Other")};
        EnhancementVocabulary::RankingContext context;
        context.text = QStringLiteral("I met ANA PEREZ today");
        context.terms = {"hinted"};
        context.nearbyText = QStringLiteral("some Nearby text, Nearbyish");
        QCOMPARE(EnhancementVocabulary::rankedTerms(words, context),
                 (QStringList{QStringLiteral(u"Ana Pérez"), "Hinted", "Nearby", "Near", "Other"}));
    }

    // The text around the caret counts only whole words of an entry: the first letters of a
    // longer word there, or a word run into another, do not lift the entry over one listed first.
    void nearbyMatchesWholeWords_data()
    {
        QTest::addColumn<QString>("nearby");
        QTest::addColumn<QStringList>("ranked");
        QTest::newRow("whole word") << "we met Near the dock" << QStringList{"Near", "Other"};
        QTest::newRow("folded like the entry") << QStringLiteral(u"NÉAR, then") << QStringList{"Near", "Other"};
        QTest::newRow("start of a longer word") << "some Nearbyish text" << QStringList{"Other", "Near"};
        QTest::newRow("end of a longer word") << "a Mynear thing" << QStringList{"Other", "Near"};
    }
    void nearbyMatchesWholeWords()
    {
        QFETCH(QString, nearby);
        QFETCH(QStringList, ranked);
        EnhancementVocabulary::RankingContext context;
        // This text matches neither entry, so only the nearby text can change the order.
        context.text = QStringLiteral("nothing to match");
        context.nearbyText = nearby;
        // "Other" is listed first on purpose: "Near" can lead only if the nearby text lifted it.
        QCOMPARE(EnhancementVocabulary::rankedTerms({word("Other"), word("Near")}, context), ranked);
    }

    void tieBreaks()
    {
        const std::vector<VocabularyWord> words{word("Twice", false, 0, 2), word("Five", false, 0, 5),
                                                word("OldManual", false, 10), word("NewLearned", true, 0),
                                                word("NewManual", false, 0)};
        EnhancementVocabulary::RankingContext context;
        // An empty context leaves the tie-breaks to decide: more times heard first (5 before 2),
        // then manual before learned, then newer before older. OldManual, ten days old, therefore
        // still precedes NewLearned.
        QCOMPARE(EnhancementVocabulary::rankedTerms(words, context),
                 (QStringList{"Five", "Twice", "NewManual", "OldManual", "NewLearned"}));
    }

    // Words added in one second by separate actions (a typed word, then one learned) still rank
    // the newer first: the age is not cut to whole seconds.
    void newerFirstWithinOneSecond()
    {
        VocabularyWord earlier = word("Earlier");
        VocabularyWord later = word("Later");
        // Both times lie in the same second, 800 ms apart. Cut to seconds they would tie, and the
        // listed order would put "Earlier" first.
        earlier.dateAdded = QDateTime::fromMSecsSinceEpoch(1'800'000'000'100, Qt::UTC);
        later.dateAdded = QDateTime::fromMSecsSinceEpoch(1'800'000'000'900, Qt::UTC);
        QCOMPARE(EnhancementVocabulary::rankedTerms({earlier, later}, EnhancementVocabulary::RankingContext{}),
                 (QStringList{"Later", "Earlier"}));
    }
};

QTEST_GUILESS_MAIN(tst_EnhancementVocabulary)
#include "tst_EnhancementVocabulary.moc"
