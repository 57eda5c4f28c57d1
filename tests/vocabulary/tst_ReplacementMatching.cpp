/*
 * Checks how dictionary rules are compiled into patterns and how these replace words in a text.
 * Each rule's source text may list several alternatives, which become separate variants that
 * compete at each place in the text. The tests cover which variant wins, which neighbouring
 * characters block a match, and the byte ranges reported for candidates.
 */
#include "vocabulary/dictionary/ReplacementMatching.h"

#include <QTest>

using namespace qh;

namespace {
WordReplacement rule(const QString &from, const QString &to, bool enabled = true)
{
    WordReplacement r;
    r.id = QUuid::createUuid();
    r.originalText = from;
    r.replacementText = to;
    r.isEnabled = enabled;
    return r;
}
using Rules = QList<QPair<QString, QString>>;
} // namespace

class tst_ReplacementMatching : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void apply_data()
    {
        QTest::addColumn<Rules>("rules");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("case of spoken words") << Rules{{"jay son", "JSON"}} << "Jay Son said" << "JSON said";
        // A gap between words may hold several spaces, as the next row shows, but not a line
        // break.
        QTest::newRow("line break in gap") << Rules{{"new york", "NYC"}} << "new\nyork" << "new\nyork";
        QTest::newRow("two spaces") << Rules{{"new york", "NYC"}} << "New  York" << "NYC";
        QTest::newRow("more words win") << Rules{{"new", "neu"}, {"new york", "NYC"}} << "new york city" << "NYC city";
        // Position in the text decides before the order of the rules: york is listed first, but
        // new york starts earlier.
        QTest::newRow("earlier start wins") << Rules{{"york", "Yorkshire"}, {"new york", "NYC"}} << "new york" << "NYC";
        QTest::newRow("same source first wins") << Rules{{"foo", "one"}, {"foo", "two"}} << "a foo" << "a one";
        // The variant that includes the full stop wins although it is listed second, and it
        // consumes the stop. With Dr alone, the next row keeps the stop after the replacement.
        QTest::newRow("suffix more specific") << Rules{{"Dr", "Doctor"}, {"Dr.", "Doctor"}} << "Dr. Smith" << "Doctor Smith";
        QTest::newRow("without suffix rule") << Rules{{"Dr", "Doctor"}} << "Dr. Smith" << "Doctor. Smith";
        QTest::newRow("literal middle") << Rules{{":)", QStringLiteral(u"🙂")}} << "nice :) thanks" << QStringLiteral(u"nice 🙂 thanks");
        QTest::newRow("literal edges") << Rules{{":)", "S"}} << ":) ok :)" << "S ok S";
        // A symbol-only source is not matched between two letters.
        QTest::newRow("literal inside word") << Rules{{":)", "S"}} << "a:)b" << "a:)b";
        // Hyphen, slash and apostrophe tie a word to its neighbour, so mail inside e-mail is left
        // alone. A full stop or comma after the word does not block it.
        QTest::newRow("joiner e-mail") << Rules{{"mail", "post"}} << "e-mail" << "e-mail";
        QTest::newRow("joiner mail-merge") << Rules{{"mail", "post"}} << "mail-merge" << "mail-merge";
        QTest::newRow("joiner slash") << Rules{{"mail", "post"}} << "mail/box" << "mail/box";
        QTest::newRow("full stop at end") << Rules{{"mail", "post"}} << "send mail." << "send post.";
        QTest::newRow("comma after") << Rules{{"mail", "post"}} << "mail, please" << "post, please";
        QTest::newRow("apostrophe after") << Rules{{"mail", "post"}} << "the mail' box" << "the mail' box";
        QTest::newRow("closing quote after") << Rules{{"mail", "post"}} << QStringLiteral(u"a mail\u2019") << QStringLiteral(u"a mail\u2019");
        QTest::newRow("prefix") << Rules{{"#team", "Team"}} << "go #TEAM now" << "go Team now";
        QTest::newRow("prefix missing") << Rules{{"#team", "Team"}} << "team rocks" << "team rocks";
        // Spaces around the hyphen are accepted, but the hyphen itself must be there, as the next
        // row shows.
        QTest::newRow("literal separator") << Rules{{"e-mail", "email"}} << "E - Mail me" << "email me";
        QTest::newRow("literal separator needs it") << Rules{{"e-mail", "email"}} << "e mail me" << "e mail me";
        QTest::newRow("alternatives") << Rules{{"gonna, gunna", "going to"}} << "gunna go" << "going to go";
        QTest::newRow("empty text") << Rules{{"a", "b"}} << "" << "";
        QTest::newRow("accents differ") << Rules{{QStringLiteral(u"café"), "X"}} << "cafe" << "cafe";
        // The text spells the accented letter as e plus a combining accent, yet it matches and the
        // accent is replaced with it.
        QTest::newRow("decomposed equals composed") << Rules{{QStringLiteral(u"café"), "X"}} << QStringLiteral(u"cafe\u0301 ok") << "X ok";
        // Replaced text is not searched again: a becomes b and stays b, while the b of the input
        // becomes c.
        QTest::newRow("no rescan") << Rules{{"a", "b"}, {"b", "c"}} << "a b" << "b c";
    }
    void apply()
    {
        // QFETCH is a macro, so the type needs an alias: the comma inside QPair would split its
        // arguments.
        QFETCH(Rules, rules);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        std::vector<WordReplacement> list;
        for (const auto &[from, to] : rules)
            list.push_back(rule(from, to));
        QCOMPARE(DictionaryReplacementCompiledPatterns::compile(list).apply(text), expected);
    }

    void compileOrdersAndDisabled()
    {
        const auto patterns = DictionaryReplacementCompiledPatterns::compile(
            {rule("off", "x", false), rule("gonna, gunna", "going to"), rule(" , ", "x")});
        // Orders count variants, not rules, and a disabled rule uses none: gonna gets 0 despite
        // the rule before it, and gunna gets 1.
        QCOMPARE(patterns.wordVariantsByFirstToken.value("gonna").front().order, 0);
        QCOMPARE(patterns.wordVariantsByFirstToken.value("gunna").front().order, 1);
        QVERIFY(!patterns.wordVariantsByFirstToken.contains("off"));
        QCOMPARE(patterns.apply("off"), QStringLiteral("off"));
        QVERIFY(DictionaryReplacementCompiledPatterns::compile({}).isEmpty());

        const auto variant = compileVariant("Dr.", "Doctor", 3);
        // Throws if the variant was compiled as literal-only, which fails the test.
        const auto &word = std::get<DictionaryReplacementWordVariant>(variant);
        QCOMPARE(word.suffixLiteral, QStringLiteral("."));
        // The extra parentheses keep the commas in the braces from splitting the macro's
        // arguments.
        QCOMPARE(word.specificity, (DictionaryReplacementSpecificity{1, 1, 3}));
        QVERIFY(!word.requiresJoinerIsolation);
    }

    void matchRangesInUtf8()
    {
        const auto patterns = DictionaryReplacementCompiledPatterns::compile({rule("jay son", "JSON")});
        const auto ranges = replacementMatchRanges(QStringLiteral(u"café jay son"), patterns);
        QCOMPARE(ranges.size(), size_t(1));
        // Offsets count UTF-8 bytes and the end is exclusive. The accented letter takes two bytes,
        // so jay starts at 6, not 5, and the range ends at 13.
        QCOMPARE(ranges.front().first, 6);
        QCOMPARE(ranges.front().second, 13);
        QVERIFY(replacementMatchRanges("jay son", DictionaryReplacementCompiledPatterns()).empty());

        // The spans of every candidate, overlaps included, in candidate order: for one first word
        // the more specific variant first; then each literal-only variant's occurrences, which
        // never overlap one another (a search goes on after the occurrence it found).
        const auto more = DictionaryReplacementCompiledPatterns::compile(
            {rule("new", "neu"), rule("new york", "NYC"), rule("--", QStringLiteral(u"\u2014"))});
        const auto spans = replacementMatchRanges(QStringLiteral("new york a --- b"), more);
        // The dashes fill 11 to 14. After the match at 11 the search resumes at 13, where a single
        // dash is left, so 12 to 14 is not reported.
        QCOMPARE(spans, (std::vector<std::pair<qint64, qint64>>{{0, 8}, {0, 3}, {11, 13}}));
    }
};

QTEST_GUILESS_MAIN(tst_ReplacementMatching)
#include "tst_ReplacementMatching.moc"
