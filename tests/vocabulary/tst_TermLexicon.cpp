/*
 * Checks how TermLexicon turns dictionary and screen terms into entries, and how it picks terms
 * out of the text around the caret. Most tests build a lexicon from a few inputs and read its
 * entries back; the others call the static screenTerms and screenInputs, which need no lexicon.
 * Readings and terms are compared as ordered lists, so a change of order fails a test just as a
 * changed value does.
 */
#include "vocabulary/text/TermLexicon.h"

#include <QTest>

using namespace qh;

namespace {
TermLexicon::Input dictionaryInput(const QString &term)
{
    return {term, TermLexicon::Source::Dictionary, {}, {}};
}
QStringList toList(const std::vector<PhoneticKey> &keys)
{
    QStringList out;
    for (const PhoneticKey &k : keys)
        out << QString::fromStdString(k);
    return out;
}
} // namespace

class tst_TermLexicon : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void entries_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QStringList>("readings");
        QTest::addColumn<int>("shortest");
        QTest::addColumn<int>("longest");
        QTest::addColumn<bool>("distinctive");
        QTest::addColumn<QString>("letters");
        // The readings turn v into b while letters keeps the v. Both keys have 8 characters, so
        // shortest and longest agree.
        QTest::newRow("Kevin Liu") << "Kevin Liu" << QStringList{"kebinliu", "kebinlia"} << 8 << 8 << false << "kevinliu";
        QTest::newRow("Shakira") << "Shakira" << QStringList{"Sakira", "Sakirei", "Seikira", "Seikirei"} << 6 << 8 << false << "shakira";
        // The keys that drop the h set the lower bound: ugobos has 6 characters, while Hugoubous,
        // with both o sounds widened, has 9.
        QTest::newRow("Hugo Boss") << "Hugo Boss"
                                   << QStringList{"Hugobos", "Hugobous", "Hugoubos", "Hugoubous", "Hagobos", "Hagobous",
                                                  "Hagoubos", "Hagoubous", "ugobos", "ugobous"}
                                   << 6 << 9 << false << "hugoboss";
        QTest::newRow("iPhone") << "iPhone" << QStringList{"ifoun", "ifon", "ifone"} << 4 << 5 << true << "iphone";
        // The digit is read as an English and as a Spanish word, so the lengths run from 7 for
        // gptfaur to 9 for gptkuatro; letters keeps the digit itself.
        QTest::newRow("GPT4") << "GPT4" << QStringList{"gptfaur", "gptkuatro"} << 7 << 9 << true << "gpt4";
        // Both digits are read in the same language within one key, so there are two readings and
        // not four.
        QTest::newRow("R2D2") << "R2D2" << QStringList{"rtWodtWo", "rdosdos"} << 7 << 8 << true << "r2d2";
        QTest::newRow("KEVIN") << "KEVIN" << QStringList{"kebin"} << 5 << 5 << true << "kevin";
        QTest::newRow("Elan") << QStringLiteral(u"Élan") << QStringList{"elan", "elein"} << 4 << 5 << false << "elan";
    }
    void entries()
    {
        QFETCH(QString, term);
        QFETCH(QStringList, readings);
        QFETCH(int, shortest);
        QFETCH(int, longest);
        QFETCH(bool, distinctive);
        QFETCH(QString, letters);
        const TermLexicon lexicon({dictionaryInput(term)});
        // front() on an empty vector is undefined, and a failed QCOMPARE returns from the test, so
        // the count is checked first.
        QCOMPARE(lexicon.entries().size(), size_t(1));
        const TermLexicon::Entry &e = lexicon.entries().front();
        QCOMPARE(toList(e.readings), readings);
        QCOMPARE(e.shortestReading, shortest);
        QCOMPARE(e.longestReading, longest);
        QCOMPARE(e.hasDistinctiveForm, distinctive);
        QCOMPARE(e.letters, letters);
    }

    // A capital inside a word or a number anywhere gives a term a written form of its own; the
    // capital that starts each word of a name does not.
    void distinctiveForm_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("distinctive");
        QTest::newRow("a number alone") << "mp3" << true;
        QTest::newRow("a number among words") << "covid 19 plan" << true;
        QTest::newRow("capitals starting words") << "New York" << false;
        QTest::newRow("a capital inside a word") << "McDonald" << true;
        QTest::newRow("lower case") << "kubernetes" << false;
    }
    void distinctiveForm()
    {
        QFETCH(QString, term);
        QFETCH(bool, distinctive);
        const TermLexicon lexicon({dictionaryInput(term)});
        QCOMPARE(lexicon.entries().size(), size_t(1));
        QCOMPARE(lexicon.entries().front().hasDistinctiveForm, distinctive);
    }

    void dictionaryWinsOverScreenAndLimits()
    {
        // The first two are the same term once case, accent, hyphen and space are set aside, and
        // the dictionary one wins although it comes second. The third has no letter or digit and
        // yields no entry.
        std::vector<TermLexicon::Input> inputs{{QStringLiteral("open ai"), TermLexicon::Source::Screen, {}, {}},
                                               dictionaryInput(QStringLiteral(u"Open-Aï")),
                                               dictionaryInput(QStringLiteral("!!!"))};
        const TermLexicon lexicon(inputs);
        QCOMPARE(lexicon.entries().size(), size_t(1));
        QCOMPARE(lexicon.entries().front().source, TermLexicon::Source::Dictionary);

        const TermLexicon same = lexicon.adding({{QStringLiteral("OPEN AI"), TermLexicon::Source::Screen, {}, {}}});
        QCOMPARE(same.entries().size(), size_t(1));
        QCOMPARE(lexicon.adding({}).entries().size(), size_t(1));

        std::vector<TermLexicon::Input> many;
        // 2005 distinct terms meet a limit of 2000. The first 2000 stay in input order, so
        // term2000 to term2004 are dropped, term1999 is last, and adding one more changes nothing.
        for (int i = 0; i < 2005; ++i)
            many.push_back(dictionaryInput(QStringLiteral("term%1").arg(i)));
        const TermLexicon full(many);
        QCOMPARE(full.entries().size(), size_t(2000));
        QCOMPARE(full.entries().back().term, QStringLiteral("term1999"));
        QCOMPARE(full.adding({dictionaryInput(QStringLiteral("extra"))}).entries().size(), size_t(2000));
    }

    void heardAsStaysAligned()
    {
        TermLexicon::Input input = dictionaryInput(QStringLiteral("Kubernetes"));
        // The second form has no letters and folds to an empty string, yet it keeps its place.
        // heardAs and heardAsReadings are matched by index, so dropping it from one of them would
        // pair later forms with the wrong readings.
        input.heardAs = {{QStringLiteral("Cooper Netties"), 2}, {QStringLiteral("..."), 1}};
        input.rejectedHeardAs = {QStringLiteral("Cube Nets")};
        const TermLexicon lexicon({input});
        const TermLexicon::Entry &e = lexicon.entries().front();
        QCOMPARE(e.heardAs.size(), size_t(2));
        QCOMPARE(e.heardAs[0], (TermLexicon::HeardAs{QStringLiteral("cooper netties"), 2}));
        QCOMPARE(e.heardAs[1].folded, QString());
        QCOMPARE(e.heardAsReadings.size(), size_t(2));
        QVERIFY(e.heardAsReadings[1].empty());
        QVERIFY(e.rejectedHeardAs.contains(QStringLiteral("cube nets")));
    }

    void manyReadingsAreCutToSixteen()
    {
        // Each word has several readings; the cross product is cut after every word.
        const TermLexicon lexicon({dictionaryInput(QStringLiteral("hello hello hello"))});
        // Three readings a word, for example, would give 27 combinations without the cut.
        QVERIFY(lexicon.entries().front().readings.size() <= 16);
    }

    void screenTerms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("terms");
        QTest::newRow("one") << "We met Maria Lopez and the OpenAI team. Send the GPT4 notes to NASA today."
                             << QStringList{"Maria Lopez", "OpenAI", "GPT4", "NASA"};
        // The period after Dr splits the name: Dr and Smith come out as separate terms, and John,
        // which follows the period, is not taken.
        QTest::newRow("two") << "Yesterday I met Maria Lopez at the OpenAI office. We discussed GPT4 and the new "
                                "iPhone with Dr. John Smith from NASA."
                             << QStringList{"Maria Lopez", "OpenAI", "GPT4", "iPhone", "Dr", "Smith", "NASA"};
        // A run of capitalised words this long is dropped whole instead of being cut to a shorter
        // name, and neither Kubernetes nor Monday is taken after it.
        QTest::newRow("long run") << "Ask about the New York Stock Exchange Board (Kubernetes) on Monday" << QStringList{};
        QTest::newRow("spanish") << QStringLiteral(u"la reunión con Ana María Pérez y el equipo de BBVA fue el lunes")
                                 << QStringList{QStringLiteral(u"Ana María Pérez"), QStringLiteral("BBVA")};
        QTest::newRow("stop word closes") << "We met The Hague team" << QStringList{"Hague"};
        QTest::newRow("no letters") << "at 10:30 in 2024 x" << QStringList{};
        // Pages separate words with no-break and narrow spaces as often as with plain ones.
        QTest::newRow("no-break space") << QStringLiteral(u"We met Maria\u00A0Lopez today") << QStringList{"Maria Lopez"};
        QTest::newRow("no-break stop word") << QStringLiteral(u"We met The\u00A0Hague team") << QStringList{"Hague"};
        QTest::newRow("narrow and ideographic spaces")
            << QStringLiteral(u"Call\u202FNASA\u3000about GPT4\u2009now") << QStringList{"NASA", "GPT4"};
    }
    void screenTerms()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, terms);
        QCOMPARE(TermLexicon::screenTerms(text), terms);
    }

    void screenInputs()
    {
        QVERIFY(TermLexicon::screenInputs(std::nullopt).empty());
        QVERIFY(TermLexicon::screenInputs(CaretText{}).empty());

        CaretText context;
        // Terms before the caret are listed backwards and those after it forwards, so the nearest
        // come first: OpenAI, then NASA, then GPT4. The lower-case nasa adds no second input.
        context.before = QStringLiteral("Ping NASA and OpenAI.");
        context.after = QStringLiteral("Then nasa? Also GPT4");
        auto inputs = TermLexicon::screenInputs(context);
        QStringList terms;
        for (const auto &i : inputs)
            terms << i.term;
        QCOMPARE(terms, (QStringList{"OpenAI", "NASA", "GPT4"}));
        QCOMPARE(inputs.front().source, TermLexicon::Source::Screen);

        // Text whose own source is Screen gives inputs marked ScreenOCR; the context above, with
        // its source left at the default, gave Screen.
        context.source = CaretText::Source::Screen;
        QStringList before, after;
        for (int i = 0; i < 30; ++i) {
            before << QStringLiteral("B%1X").arg(i);
            after << QStringLiteral("A%1X").arg(i);
        }
        context.before = before.join(' ');
        context.after = after.join(' ');
        inputs = TermLexicon::screenInputs(context);
        // The list stops at 48: the 30 terms before the caret, B29X down to B0X at index 29, then
        // the first 18 after it, A0X to A17X.
        QCOMPARE(inputs.size(), size_t(48));
        QCOMPARE(inputs.front().term, QStringLiteral("B29X"));
        QCOMPARE(inputs[29].term, QStringLiteral("B0X"));
        QCOMPARE(inputs.back().term, QStringLiteral("A17X"));
        QCOMPARE(inputs.front().source, TermLexicon::Source::ScreenOCR);
    }
};

QTEST_GUILESS_MAIN(tst_TermLexicon)
#include "tst_TermLexicon.moc"
