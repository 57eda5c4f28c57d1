#include "vocabulary/learning/CorrectionCandidateFilter.h"
#include "vocabulary/text/Folding.h"

#include <QTest>

using namespace qh;
using namespace qh::CorrectionCandidateFilter;
using Substitution = CorrectionDiff::Substitution;
Q_DECLARE_METATYPE(qh::CorrectionCandidateFilter::Verdict)

namespace {

Substitution sub(const QString &oldText, const QString &newText, bool startsSentence = false)
{
    Substitution s{oldText, newText, {}, {}, startsSentence};
    for (const auto &t : CorrectionDiff::tokens(oldText))
        if (t.kind == CorrectionDiff::Token::Kind::Word)
            s.oldWords << t.text;
    for (const auto &t : CorrectionDiff::tokens(newText))
        if (t.kind == CorrectionDiff::Token::Kind::Word)
            s.newWords << t.text;
    return s;
}

Tests knowsEverything()
{
    Tests t;
    t.isKnownWord = [](const QString &, const QString &) { return true; };
    t.isLikelyTypo = [](const QString &, const QStringList &) { return false; };
    return t;
}

Tests knowsNothing(bool typo = false)
{
    Tests t = knowsEverything();
    t.isKnownWord = [](const QString &, const QString &) { return false; };
    t.isLikelyTypo = [typo](const QString &, const QStringList &) { return typo; };
    return t;
}

} // namespace

class tst_CorrectionCandidateFilter : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void verdicts_data()
    {
        QTest::addColumn<QString>("oldText");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<bool>("everythingKnown");
        QTest::addColumn<bool>("typo");
        QTest::addColumn<Verdict>("expected");
        const auto shape = Verdict::reject(Rule::Shape);
        QTest::newRow("one char") << "ab" << "a" << false << false << shape;
        QTest::newRow("33 chars") << "ab" << QString(33, 'a') << false << false << shape;
        QTest::newRow("url") << "ab" << "www.example.com" << false << false << shape;
        QTest::newRow("email") << "ab" << "ana@example.com" << false << false << shape;
        QTest::newRow("path") << "ab" << "usr/bin" << false << false << shape;
        QTest::newRow("digits") << "ab" << "12345" << false << false << shape;
        QTest::newRow("no vowels") << "ab" << "xkcdzz" << false << false << shape;
        QTest::newRow("long acronym") << "ab" << "BCDFGHJ" << false << false << shape;
        QTest::newRow("japanese") << "ab" << QStringLiteral(u"東京タワー") << false << false << shape;
        QTest::newRow("old too long") << QString(49, 'a') << "Zentool" << false << false << shape;
        QTest::newRow("zero width") << "zen tool" << QStringLiteral(u"Zen\u200Btool") << false << false << Verdict::reject(Rule::Secret);
        // The writing context's secret patterns, as the application runs the filter.
        QTest::newRow("api key") << "sk" << "sk-abcdefghijklmnop" << false << false << Verdict::reject(Rule::Secret);
        QTest::newRow("access key recased") << "akiaiosfodnn7example" << "AKIAIOSFODNN7EXAMPLE" << true << false
                                            << Verdict::reject(Rule::Secret);
        QTest::newRow("function word") << "teh" << "the" << true << false << Verdict::reject(Rule::CommonWord);
        QTest::newRow("known word") << "there" << "their" << true << false << Verdict::reject(Rule::CommonWord);
        QTest::newRow("name pair") << "Jon" << "John" << true << false << Verdict::learnWord("John", "Jon");
        QTest::newRow("inner capital") << "iphone apps" << "iPhone apps" << true << false << Verdict::learnWord("iPhone apps", "iphone apps");
        QTest::newRow("case only") << "john" << "John" << true << false << Verdict::reject(Rule::CaseOrAccentOnly);
        QTest::newRow("accent only") << "cafe" << QStringLiteral(u"café") << true << false << Verdict::reject(Rule::CaseOrAccentOnly);
        QTest::newRow("typo") << "recieve" << "receve" << false << true << Verdict::reject(Rule::Typo);
        QTest::newRow("sounds different") << "banana" << "Zentool" << false << false << Verdict::reject(Rule::SoundsDifferent);
        QTest::newRow("new word") << "zen tool" << "Zentool" << false << false << Verdict::learnWord("Zentool", "zen tool");
        QTest::newRow("short acronym") << "k eight s" << "K8S" << false << false << Verdict::learnWord("K8S", "k eight s");
    }
    void verdicts()
    {
        QFETCH(QString, oldText);
        QFETCH(QString, newText);
        QFETCH(bool, everythingKnown);
        QFETCH(bool, typo);
        QFETCH(Verdict, expected);
        const Tests tests = everythingKnown ? knowsEverything() : knowsNothing(typo);
        const Verdict v = verdict(sub(oldText, newText), Context{}, {"en"}, {"en"}, tests);
        QVERIFY2(v == expected, qPrintable(QStringLiteral("got kind %1 rule %2 term %3").arg(int(v.kind)).arg(toRawValue(v.rule), v.term)));
    }

    void contextRules()
    {
        Context context;
        context.transcript = QStringLiteral("we use the zentool daily");
        context.appliedCorrections = {{"zen tool", "Zentool", TermCorrector::Tier::Phonetic, TermLexicon::Source::Dictionary}};
        // Reverting a term correction wins over every rule, even an overlong old text.
        QCOMPARE(verdict(sub("Zentool", "zen tool"), context, {}, {}, knowsEverything()),
                 Verdict::rejectCorrection("Zentool", "zen tool"));
        // Put back as heard, the text need not look like anything learnable: what the recogniser
        // heard ("zn tl", no vowels) or a whole heard sentence would each fail the shape rule.
        Context unshaped;
        unshaped.appliedCorrections = {{"zn tl", "Zentool", TermCorrector::Tier::Phonetic, TermLexicon::Source::Dictionary}};
        QCOMPARE(verdict(sub("Zentool", "zn tl"), unshaped, {}, {}, knowsEverything()), Verdict::rejectCorrection("Zentool", "zn tl"));
        const QString longTerm = QStringLiteral("Zentool for the whole quarterly planning review deck");
        QVERIFY(longTerm.size() > 48);
        Context overlong;
        overlong.appliedCorrections = {{"zen tool", longTerm, TermCorrector::Tier::Phonetic, TermLexicon::Source::Dictionary}};
        QCOMPARE(verdict(sub(longTerm, "zen tool"), overlong, {}, {}, knowsEverything()), Verdict::rejectCorrection(longTerm, "zen tool"));

        Context replacements;
        replacements.replacementKeys = {foldedKey("zen tool")};
        QCOMPARE(verdict(sub("zen tool", "Zentool"), replacements, {}, {}, knowsNothing()), Verdict::reject(Rule::Replacement));
        Context rejected;
        rejected.rejectedKeys = {foldedKey("Zentool")};
        QCOMPARE(verdict(sub("zen tool", "Zentool"), rejected, {}, {}, knowsNothing()), Verdict::reject(Rule::RejectedBefore));

        Context known;
        known.vocabularyKeys = {foldedKey("Zentool"), foldedKey("iPhone apps")};
        known.transcript = QStringLiteral("I love Zen  Tul a lot");
        QCOMPARE(verdict(sub("zen tul", "Zentool"), known, {}, {}, knowsNothing()), Verdict::learnHeardAs("Zentool", "Zen  Tul"));
        QCOMPARE(verdict(sub("zen tull", "Zentool"), known, {}, {}, knowsNothing()), Verdict::learnHeardAs("Zentool", "zen tull"));
        QCOMPARE(verdict(sub("iphone apps", "iPhone apps"), known, {}, {}, knowsEverything()), Verdict::reject(Rule::AlreadyKnown));
    }

    void helpers()
    {
        QVERIFY(hasLearnableShape("SQL", {"SQL"}));
        QVERIFY(hasLearnableShape("K8S", {"K8S"}));
        QVERIFY(!hasLearnableShape("a\nb", {"a", "b"}));
        QCOMPARE(removingInvisibleCharacters(QStringLiteral(u"a\tb\nc\rd\u200Be\uFEFFf\u202Eg")), QStringLiteral("a\tb\ncdefg"));
        QVERIFY(soundsAlike("zen tool", "Zentool"));
        QVERIFY(!soundsAlike("banana", "Zentool"));
        QCOMPARE(heardSpan({}, "x"), std::nullopt);
        QCOMPARE(ruleFromRaw("case_or_accent_only"), std::optional(Rule::CaseOrAccentOnly));
        QCOMPARE(ruleFromRaw("nope"), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(tst_CorrectionCandidateFilter)
#include "tst_CorrectionCandidateFilter.moc"
