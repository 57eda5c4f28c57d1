/*
 * Checks how proposed corrections, each a heard phrase paired with a term, are filtered before
 * use. It covers the key that makes two spellings comparable, the detection of characters a reader
 * cannot see, and the selection that combines such rules with limits on length, word count and
 * number of hints. Selection takes a predicate for ordinary words, and a small fixed word list
 * stands behind it here, so results don't depend on an installed dictionary.
 */
#include "ai/contracts/EnhancementTypes.h"

#include <QTest>

using namespace qh;

namespace {

// Words of the stand-in dictionary count as ordinary; everything else is unusual.
bool ordinary(const QString &word)
{
    // The comparison is case-sensitive and the list is lower case, so "Kubernetes" counts as
    // unusual.
    static const QStringList common{"the", "to", "deploy", "cooper", "netties", "meet", "at", "jira", "a"};
    return common.contains(word);
}

using Hints = QList<EnhancementTermHint>;
using Selected = QList<EnhancementTermHint>;

} // namespace

class tst_EnhancementTermHints : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void normalizedKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::newRow("accents and hyphen") << QStringLiteral("Café-Crème") << "cafe creme";
        QTest::newRow("punctuation only") << "--!?" << "";
        // Compatibility decomposition splits the ligature into "fi" and turns the numero sign into
        // "No", which lower-casing makes "no". Canonical decomposition alone would leave both
        // signs as they are.
        QTest::newRow("compatibility forms") << QStringLiteral("ﬁle №5") << "file no5";
        QTest::newRow("runs of separators") << "  Foo,,  bar  " << "foo bar";
    }
    void normalizedKey()
    {
        QFETCH(QString, text);
        QTEST(EnhancementTermHint::normalizedKey(text), "key");
    }

    void invisibleCharacters_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("invisible");
        QTest::newRow("plain") << "Kubernetes" << false;
        QTest::newRow("zero-width space") << QStringLiteral("Kube\u200Bnetes") << true;
        QTest::newRow("right-to-left override") << QStringLiteral("\u202Eabc") << true;
        QTest::newRow("tab") << "a\tb" << true;
        QTest::newRow("byte-order mark") << QStringLiteral("\uFEFFa") << true;
        // U+E0041 lies outside the basic plane and takes two UTF-16 units in a QString, so the
        // check has to look at whole code points and not at single units.
        QTest::newRow("tag character") << QString::fromUcs4(U"a\U000E0041") << true;
        QTest::newRow("accented") << QStringLiteral("Café") << false;
    }
    void invisibleCharacters()
    {
        QFETCH(QString, text);
        QTEST(EnhancementTermHint::containsInvisibleCharacters(text), "invisible");
    }

    void selection_data()
    {
        QTest::addColumn<Hints>("hints");
        QTest::addColumn<QString>("transcript");
        QTest::addColumn<QStringList>("vocabulary");
        QTest::addColumn<QString>("nearby"); // "-" for none
        QTest::addColumn<Selected>("expected");

        // Each word here is on the ordinary list, yet hints for these phrases are kept, so it is
        // the term and not the heard phrase that needs an unusual word.
        const QString transcript = QStringLiteral("deploy to cooper netties at jira");
        const QStringList vocabulary{"Kubernetes"};
        const EnhancementTermHint good{"cooper netties", "Kubernetes"};

        QTest::newRow("empty") << Hints{} << transcript << vocabulary << "-" << Selected{};
        // Tabs at the ends are trimmed away before the search for invisible characters. In the
        // other order this hint would be dropped, as the one with a tab inside the heard phrase
        // is.
        QTest::newRow("kept, trimmed") << Hints{{"\tcooper netties ", " Kubernetes\t"}} << transcript << vocabulary << "-"
                                       << Selected{{"cooper netties", "Kubernetes"}};
        QTest::newRow("not in transcript") << Hints{{"copper nettles", "Kubernetes"}} << transcript << vocabulary << "-" << Selected{};
        QTest::newRow("differs by case only") << Hints{{"Cooper Netties", "Kubernetes"}} << transcript << vocabulary << "-" << Selected{};
        // Both sides normalise to "jira", so the hint would change nothing but capitals.
        QTest::newRow("same key as term") << Hints{{"jira", "JIRA"}} << transcript << QStringList{"JIRA"} << "-" << Selected{};
        QTest::newRow("not vocabulary, no nearby text") << Hints{good} << transcript << QStringList{} << "-" << Selected{};
        // A term missing from the vocabulary still qualifies when the nearby text has it as a
        // whole word; the full stop after it does not matter.
        QTest::newRow("term in nearby text") << Hints{good} << transcript << QStringList{} << "we run Kubernetes." << Selected{{"cooper netties", "Kubernetes"}};
        QTest::newRow("term only inside a longer word") << Hints{good} << transcript << QStringList{} << "Kubernetesly" << Selected{};
        // Both terms are in the vocabulary, so the second hint is dropped purely because its heard
        // phrase is already taken.
        QTest::newRow("first heard form wins")
            << Hints{good, {"cooper netties", "Kubernetes Engine"}} << transcript << QStringList{"Kubernetes", "Kubernetes Engine"} << "-"
            << Selected{{"cooper netties", "Kubernetes"}};
        QTest::newRow("term of ordinary words") << Hints{{"cooper netties", "the meet"}} << transcript << QStringList{"the meet"} << "-" << Selected{};
        // The term is in the vocabulary, contains an unusual word and is well under 48 units,
        // which leaves its word count as the reason for rejection.
        QTest::newRow("term of five words") << Hints{{"cooper netties", "Kube a b c d"}} << transcript << QStringList{"Kube a b c d"} << "-" << Selected{};
        QTest::newRow("heard of six words") << Hints{{"a b c d e f", "Kubernetes"}} << "a b c d e f" << vocabulary << "-" << Selected{};
        QTest::newRow("zero-width space in term") << Hints{{"cooper netties", QStringLiteral("Kuber\u200Bnetes")}} << transcript
                                                  << QStringList{QStringLiteral("Kuber\u200Bnetes")} << "-" << Selected{};
        QTest::newRow("tab inside heard") << Hints{{"cooper\tnetties", "Kubernetes"}} << "cooper\tnetties" << vocabulary << "-" << Selected{};

        const QString heard64 = QString(64, QLatin1Char('x'));
        const QString term48 = QString(48, QLatin1Char('k'));
        // The length limits are inclusive: 64 units pass and 65 fail for the heard phrase, 48 pass
        // and 49 fail for the term.
        QTest::newRow("heard of 64 units") << Hints{{heard64, "Kubernetes"}} << heard64 << vocabulary << "-" << Selected{{heard64, "Kubernetes"}};
        QTest::newRow("heard of 65 units") << Hints{{heard64 + 'x', "Kubernetes"}} << heard64 + 'x' << vocabulary << "-" << Selected{};
        QTest::newRow("term of 48 units") << Hints{{"jira", term48}} << transcript << QStringList{term48} << "-" << Selected{{"jira", term48}};
        QTest::newRow("term of 49 units") << Hints{{"jira", term48 + 'k'}} << transcript << QStringList{term48 + 'k'} << "-" << Selected{};
    }
    void selection()
    {
        QFETCH(Hints, hints);
        QFETCH(QString, transcript);
        QFETCH(QStringList, vocabulary);
        QFETCH(QString, nearby);
        // The data column holds plain strings, so "-" is turned into an empty optional here.
        const std::optional<QString> nearbyText = nearby == QLatin1String("-") ? std::nullopt : std::optional(nearby);
        QTEST(EnhancementTermHint::hints(hints, transcript, vocabulary, nearbyText, ordinary), "expected");
    }

    void stopsAtEightAndNeedsAnUnusualWord()
    {
        Hints hints;
        QStringList vocabulary;
        QString transcript;
        for (int i = 0; i < 10; ++i) {
            hints.append({QStringLiteral("word%1").arg(i), QStringLiteral("Term%1").arg(i)});
            vocabulary.append(QStringLiteral("Term%1").arg(i));
            transcript += QStringLiteral(" word%1").arg(i);
        }
        const Selected selected = EnhancementTermHint::hints(hints, transcript, vocabulary, std::nullopt, ordinary);
        // Ten hints qualify and the first eight are kept in input order, so the last one is number
        // 7 counting from 0.
        QCOMPARE(selected.size(), 8);
        QCOMPARE(selected.last().term, QStringLiteral("Term7"));
        // The same input yields nothing once the predicate calls each word ordinary, even though
        // the terms are in the vocabulary.
        QVERIFY(EnhancementTermHint::hints(hints, transcript, vocabulary, std::nullopt, [](const QString &) { return true; }).isEmpty());
    }
};

QTEST_GUILESS_MAIN(tst_EnhancementTermHints)
#include "tst_EnhancementTermHints.moc"
