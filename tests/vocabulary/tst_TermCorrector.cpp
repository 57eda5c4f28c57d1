/*
 * Tests the corrector from the bottom up: splitting text into words, collecting runs of words as
 * spans, finding candidates, and deciding which become corrections and which only hints. Most
 * decision tests go through Fixture::run, which performs those steps in order. A test can hand it
 * ready-made candidates, so that the decision rules are checked apart from the scoring. Word
 * positions are half-open index ranges, while protected ranges and token confidences are in UTF-8
 * bytes. The spell checker is a fake with a small list of known words, and whether a heard word is
 * on that list can decide the result.
 */
#include "FakeSpellChecker.h"
#include "core/ThreadBudget.h"
#include "vocabulary/correction/TermCorrector.h"

#include <QTest>

using namespace qh;
using namespace qh::TermCorrector;

namespace {

// A machine that grants the process `allowed` processors, whatever Qt counts.
class GrantedProcessors final : public ProcessorReader {
public:
    explicit GrantedProcessors(int allowed) : m_allowed(allowed) {}
    std::optional<ProcessorReading> read() override
    {
        // The machine count is 64 while the allowed count comes from the test, so a worker count
        // taken from the wrong field would show.
        ProcessorReading reading;
        reading.processors = 64;
        reading.allowedProcessors = m_allowed;
        return reading;
    }
    void pause(int) override {}

private:
    int m_allowed;
};

} // namespace

namespace {

TermLexicon::Input input(const QString &term, TermLexicon::Source source = TermLexicon::Source::Dictionary)
{
    return {term, source, {}, {}};
}

QStringList texts(const std::vector<Word> &words)
{
    QStringList out;
    for (const Word &w : words)
        out << w.text;
    return out;
}

// Words outside this list, such as "zentul", count as unknown, which makes them open to correction
// by sound. Adding a word here can therefore turn an expected correction into a hint.
const QSet<QString> commonWords = {"the", "a", "to", "we", "and", "deploy", "today", "my", "friend", "said", "hello",
                                   "is", "here", "of", "on", "it", "max", "bit"};

struct Fixture {
    FakeSpellChecker checker;
    Fixture() { checker.known = commonWords; }
    // With no candidates given, the real search supplies them; otherwise the given list is used as
    // it stands, and its word indices must fit the text.
    Outcome run(const QString &text, const TermLexicon &lexicon, const std::vector<Candidate> *given = nullptr,
                bool hasConfidences = false, std::vector<Word> *wordsOut = nullptr, std::vector<float> confidences = {})
    {
        std::vector<Word> ws = words(text);
        // Confidences go by word index. A negative value leaves that word without one, and so does
        // a list that ends early: {-1, 0.5f} sets the second word alone.
        for (size_t i = 0; i < confidences.size() && i < ws.size(); ++i)
            if (confidences[i] >= 0)
                ws[i].confidence = confidences[i];
        if (wordsOut)
            *wordsOut = ws;
        const std::vector<Candidate> found = given ? *given : candidates(ws, lexicon.entries(), {}, Thresholds::standard());
        // hasConfidences is passed apart from the values on the words, so a test that sets
        // confidences must also pass true.
        return correct(text, ws, found, lexicon.entries(), hasConfidences, Thresholds::standard(), QStringLiteral("en"), checker);
    }
};

} // namespace

class tst_TermCorrector : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wordsAndSentences_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QList<bool>>("starts");
        QTest::newRow("apostrophe") << "Don't stop." << QStringList{"Don't", "stop"} << QList<bool>{true, false};
        QTest::newRow("full stop") << "Hello. world" << QStringList{"Hello", "world"} << QList<bool>{true, true};
        // The inner full stop joins "e.g", but the one before the space is left off the word and
        // starts a new sentence.
        QTest::newRow("abbreviation") << "e.g. this" << QStringList{"e.g", "this"} << QList<bool>{true, true};
        // A hyphen joins only when a word follows it directly; here it is followed by a space, so
        // the word ends without it.
        QTest::newRow("dangling hyphen") << "well- known" << QStringList{"well", "known"} << QList<bool>{true, false};
        QTest::newRow("joiners") << QStringLiteral(u"U.S e-mail 3.5 it’s") << QStringList{"U.S", "e-mail", "3.5", QStringLiteral(u"it’s")}
                                 << QList<bool>{true, false, false, false};
        // A line feed starts a sentence and a comma does not.
        QTest::newRow("line feed") << "a\nb, c" << QStringList{"a", "b", "c"} << QList<bool>{true, true, false};
    }
    void wordsAndSentences()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, words);
        QFETCH(QList<bool>, starts);
        const std::vector<Word> ws = TermCorrector::words(text);
        QCOMPARE(texts(ws), words);
        for (size_t i = 0; i < ws.size(); ++i)
            QCOMPARE(ws[i].startsSentence, starts[qsizetype(i)]);
    }

    void utf8RangesAndConfidences()
    {
        std::vector<Word> ws = words(QStringLiteral(u"café e-mail x"));
        // The é takes two bytes, so "café" ends at 5, not 4, and "e-mail" begins at 6.
        QCOMPARE(ws[0].utf8Range, (Utf8Range{0, 5}));
        QCOMPARE(ws[1].utf8Range, (Utf8Range{6, 12}));
        QCOMPARE(ws[1].folded, QStringLiteral("email"));
        // The first token, bytes 3 to 8, reaches from the end of "café" into "e-mail" and so marks
        // both. The second touches "café" too, but its 0.9 comes later and does not displace the
        // lower 0.4. Nothing touches "x", which keeps no confidence.
        applyConfidences({{{3, 8}, 0.4f}, {{0, 2}, 0.9f}}, ws);
        QCOMPARE(*ws[0].confidence, 0.4f);
        QCOMPARE(*ws[1].confidence, 0.4f);
        QVERIFY(!ws[2].confidence);
    }

    void spans()
    {
        const std::vector<Word> ws = words("one two. three four five");
        std::vector<SearchSpan> s = searchSpans(ws, {});
        // From "one" there are just two runs, "one" and "one two", because a run does not cross
        // the end of a sentence.
        QCOMPARE(s.front().lengths.size(), size_t(2));
        // Protect "four": runs from "three" that reach it are left out, "three" alone remains.
        s = searchSpans(ws, {ws[3].utf8Range});
        const auto three = std::find_if(s.begin(), s.end(), [](const SearchSpan &x) { return x.start == 2; });
        QCOMPARE(three->lengths.size(), size_t(1));
        QVERIFY(std::none_of(s.begin(), s.end(), [](const SearchSpan &x) { return x.start == 3; }));
        // Runs past a protected word stay when they do not overlap it... but every run from "three" does.
        QVERIFY(three->lengths.front().keyLength.has_value());
    }

    void searchTiers()
    {
        TermLexicon::Input kub = input("Kubernetes");
        kub.heardAs = {{"cooper netties", 1}, {"cube nets", 1}};
        // Written with capitals although the heard form has none: rejection compares folded text.
        kub.rejectedHeardAs = {"Cube Nets"};
        const TermLexicon lexicon({kub, input("New York")});
        const std::vector<Word> ws = words("Kubernetes cooper netties cube nets new york");
        const auto found = candidates(ws, lexicon.entries(), {}, Thresholds::standard());
        // Looks a candidate up by its half-open word range, so 1 to 3 means "cooper netties".
        auto find = [&](int start, int end, int entry) {
            return std::find_if(found.begin(), found.end(), [&](const Candidate &c) {
                return c.words == WordRange{start, end} && c.entry == entry;
            });
        };
        QVERIFY(find(0, 1, 0) == found.end()); // already reads as the term
        QCOMPARE(find(1, 3, 0)->tier, std::optional<Tier>(Tier::Learned));
        // Rejecting a form takes away its Learned tier, not its chance to be found by sound.
        QVERIFY(!find(3, 5, 0)->tier.has_value() || find(3, 5, 0)->tier != Tier::Learned); // rejected form
        QCOMPARE(find(5, 7, 1)->tier, std::optional<Tier>(Tier::Form));
        QVERIFY(std::is_sorted(found.begin(), found.end(), [](const Candidate &a, const Candidate &b) {
            return a.words.start < b.words.start;
        }));
    }

    void lengthWindow()
    {
        // Shortest reading of 10 symbols: runs whose key has fewer than 6 symbols are not scored.
        const TermLexicon lexicon({input("Kristinamar")});
        QVERIFY(lexicon.entries().front().shortestReading >= 10);
        const auto found = candidates(words("krist"), lexicon.entries(), {}, Thresholds::standard());
        QVERIFY(found.empty());
    }

    void manyEntriesSplitOverWorkers()
    {
        std::vector<TermLexicon::Input> inputs;
        // A thousand near-identical names push the target to index 1000, the very last entry. It
        // is reported under that number only if each worker adds the start of its slice.
        for (int i = 0; i < 1000; ++i)
            inputs.push_back(input(QStringLiteral("Zentool%1").arg(i)));
        inputs.push_back(input("Kubernetes"));
        const TermLexicon lexicon(inputs);
        const auto ws = words("deploy to kubernetis today");
        const auto found = candidates(ws, lexicon.entries(), {}, Thresholds::standard());
        QVERIFY(std::any_of(found.begin(), found.end(), [](const Candidate &c) { return c.entry == 1000; }));
        // The same candidates as one worker searching every entry.
        std::vector<Candidate> single = searchEntries(lexicon.entries().data(), lexicon.entries().size(), 0,
                                                      searchSpans(ws, {}), Thresholds::standard());
        std::sort(single.begin(), single.end(), [](const Candidate &a, const Candidate &b) {
            return std::tuple(a.words.start, a.words.count(), a.entry) < std::tuple(b.words.start, b.words.count(), b.entry);
        });
        QCOMPARE(found, single);
    }

    // The search takes its workers from the processors the budget grants (a cgroup quota, the
    // affinity mask), not from the machine's count.
    void searchWorkersFollowTheBudget_data()
    {
        QTest::addColumn<int>("allowed");
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("workers");
        // The count grows with one worker per 32 entries, is held to the allowed processors and
        // never falls below one. 100000 entries would ask for far more than 1 or 3, so the
        // processors decide; 64 entries give 2 although 8 are allowed, and 20 entries still get
        // one.
        QTest::newRow("one processor") << 1 << 100000 << 1;
        QTest::newRow("three processors") << 3 << 100000 << 3;
        QTest::newRow("few entries") << 8 << 64 << 2;
        QTest::newRow("under 32 entries") << 8 << 20 << 1;
    }
    void searchWorkersFollowTheBudget()
    {
        QFETCH(int, allowed);
        QFETCH(int, entries);
        QFETCH(int, workers);
        ThreadBudget budget(std::make_shared<GrantedProcessors>(allowed));
        QCOMPARE(searchWorkers(size_t(entries), budget), size_t(workers));
    }

    void learnedForms()
    {
        Fixture f;
        TermLexicon::Input kub = input("Kubernetes");
        kub.heardAs = {{"kuber", 1}, {"cooper netties", 1}};
        const TermLexicon lexicon({kub});
        Outcome o = f.run("deploy kuber today", lexicon);
        QCOMPARE(o.text, QStringLiteral("deploy kuber today"));
        // A learned form is not always applied. Without a confidence, "kuber" yields just a hint;
        // once the recogniser doubted the word, at 0.5, it is replaced.
        QCOMPARE(o.hints, (std::vector<TermHint>{{"kuber", "Kubernetes", TermLexicon::Source::Dictionary}}));
        o = f.run("deploy kuber today", lexicon, nullptr, true, nullptr, {-1, 0.5f});
        QCOMPARE(o.text, QStringLiteral("deploy Kubernetes today"));
        QCOMPARE(o.applied.front().tier, Tier::Learned);
        // This learned form of two words is applied without any confidence.
        o = f.run("deploy cooper netties today", lexicon);
        QCOMPARE(o.text, QStringLiteral("deploy Kubernetes today"));
    }

    void formMatches()
    {
        Fixture f;
        Outcome o = f.run("we like lumora", TermLexicon({input("Lumora")}));
        // "lumora" differs from the term in case alone, which leads to neither a correction nor a
        // hint. The two words of "new york" below do take the term's casing.
        QCOMPARE(o.text, QStringLiteral("we like lumora"));
        QVERIFY(o.hints.empty());
        o = f.run("hello new york", TermLexicon({input("New York")}));
        QCOMPARE(o.text, QStringLiteral("hello New York"));
        QCOMPARE(o.applied.front().tier, Tier::Form);
    }

    void phoneticBars()
    {
        Fixture f;
        const TermLexicon lexicon({input("Zentool")});
        std::vector<Word> ws;
        // The score is set by hand to 0.85, between the two bars: it is enough for a hint, but
        // becomes a correction only when the word's confidence is low, as with the 0.6 below.
        const std::vector<Candidate> c{{0, {1, 2}, 0.85, std::nullopt}};
        Outcome o = f.run("my zentul today", lexicon, &c, false, &ws);
        QCOMPARE(o.text, QStringLiteral("my zentul today"));
        QCOMPARE(o.hints.size(), size_t(1));
        o = f.run("my zentul today", lexicon, &c, true, &ws, {-1, 0.6f});
        QCOMPARE(o.text, QStringLiteral("my Zentool today"));
        QCOMPARE(o.applied.front().heard, QStringLiteral("zentul"));

        // Every word known: a hint, never a correction.
        f.checker.known.insert("zentul");
        o = f.run("my zentul today", lexicon, &c, true, &ws, {-1, 0.1f});
        QCOMPARE(o.text, QStringLiteral("my zentul today"));
        QCOMPARE(o.hints.size(), size_t(1));

        // Text recognised from the screen is never applied phonetically.
        Fixture g;
        const TermLexicon ocr({input("Zentool", TermLexicon::Source::ScreenOCR)});
        // A score of 0.99 and a confidence of 0.1 are the strongest case for a correction, so what
        // stops it must be the source here, and the short term further down.
        const std::vector<Candidate> high{{0, {1, 2}, 0.99, std::nullopt}};
        o = g.run("my zentul today", ocr, &high, true, &ws, {-1, 0.1f});
        QCOMPARE(o.text, QStringLiteral("my zentul today"));
        QCOMPARE(o.hints.front().source, TermLexicon::Source::ScreenOCR);

        // A term with a shortest reading of 4 symbols is never applied.
        const TermLexicon shortTerm({input("Zolt")});
        o = g.run("my zolp today", shortTerm, &high, true, &ws, {-1, 0.1f});
        QCOMPARE(o.text, QStringLiteral("my zolp today"));
    }

    void phoneticEndToEnd()
    {
        Fixture f;
        const TermLexicon lexicon({input("Kubernetes")});
        // Unlike phoneticBars(), this uses the real search. The three leading -1 values skip "we
        // deploy to", which puts 0.3 on "kubernetis".
        const Outcome o = f.run("we deploy to kubernetis today", lexicon, nullptr, true, nullptr, {-1, -1, -1, 0.3f});
        QCOMPARE(o.text, QStringLiteral("we deploy to Kubernetes today"));
        QVERIFY(o.candidateCount >= 1);
    }

    void sentenceCasing()
    {
        QCOMPARE(sentenceCased("zentool", true), QStringLiteral("Zentool"));
        // A term with a capital further in keeps its own casing even at the start of a sentence.
        QCOMPARE(sentenceCased("eBrix", true), QStringLiteral("eBrix"));
        QCOMPARE(sentenceCased("zentool", false), QStringLiteral("zentool"));
        Fixture f;
        const TermLexicon lexicon({input("zentool")});
        const std::vector<Candidate> c{{0, {0, 1}, 0.95, std::nullopt}};
        const Outcome o = f.run("zentul is here", lexicon, &c);
        QCOMPARE(o.text, QStringLiteral("Zentool is here"));
        // The capital is added to the text alone; the applied record keeps the term as the
        // dictionary spells it.
        QCOMPARE(o.applied.front().term, QStringLiteral("zentool"));
    }

    void limitsAndHints()
    {
        Fixture f;
        std::vector<TermLexicon::Input> inputs;
        std::vector<Candidate> given;
        QStringList heard;
        for (int i = 0; i < 6; ++i) {
            inputs.push_back(input(QStringLiteral("Zentool%1x").arg(QChar('a' + i))));
            heard << QStringLiteral("zentulx%1").arg(QChar('a' + i));
            // Entry i is matched to word i, with scores falling from 0.99 to 0.94, so there is no
            // overlap between proposals and only the limit can hold one back.
            given.push_back({i, {i, i + 1}, 0.99 - i * 0.01, std::nullopt});
        }
        const TermLexicon lexicon(inputs);
        Outcome o = f.run(heard.join(' '), lexicon, &given);
        // Five corrections are the limit for one text. The sixth is dropped without turning into a
        // hint, yet it still counts in candidateCount.
        QCOMPARE(o.applied.size(), size_t(5));
        QVERIFY(o.hints.empty());
        QCOMPARE(o.candidateCount, 6);

        // Two hint proposals for one term: only the better survives; overlap with a correction drops one.
        const TermLexicon one({input("Zentool"), input("Brixel")});
        // The 0.75 for "Zentool" on "zr" beats the 0.7 for the same term on "zq", and also the 0.7
        // for "Brixel" on the same word, so one hint is left of three.
        const std::vector<Candidate> hints{{0, {0, 1}, 0.7, std::nullopt}, {0, {2, 3}, 0.75, std::nullopt},
                                           {1, {2, 3}, 0.7, std::nullopt}};
        o = f.run("zq deploy zr", one, &hints);
        QCOMPARE(o.hints, (std::vector<TermHint>{{"zr", "Zentool", TermLexicon::Source::Dictionary}}));
    }

    void heardKeepsSeparators()
    {
        Fixture f;
        TermLexicon::Input kub = input("Kubernetes");
        kub.heardAs = {{"cooper netties", 1}};
        const Outcome o = f.run("deploy cooper  netties", TermLexicon({kub}));
        // The heard text is cut from the original, so both spaces survive in it, and the
        // correction replaces them along with the words.
        QCOMPARE(o.applied.front().heard, QStringLiteral("cooper  netties"));
        QCOMPARE(o.text, QStringLiteral("deploy Kubernetes"));
    }

    void exactFormsBlockShorterTerms()
    {
        Fixture f;
        const TermLexicon lexicon({input("Zorbit"), input("Zorbit Max")});
        // "zor bit" has the letters of "Zorbit" and "zor bit max" those of "Zorbit Max". The
        // longer match has to win, as taking the shorter one first would leave "Zorbit max".
        const Outcome o = f.run("on the zor bit max", lexicon);
        QCOMPARE(o.text, QStringLiteral("on the Zorbit Max"));
    }

    void knownWordTest()
    {
        FakeSpellChecker checker;
        // A number counts as known although the checker's list does not hold it.
        QVERIFY(isKnownWord("2024", "en", checker));
        QVERIFY(!isKnownWord("zentul", "en", checker));
        checker.known.insert("hello");
        QVERIFY(isKnownWord("hello", "en", checker));
    }

    void utf8Helpers()
    {
        // In bytes "abc" lies at 6 to 9, but at 5 to 8 in QString positions, so mixing the two
        // would replace the wrong characters.
        QCOMPARE(*replacingUTF8Range({6, 9}, QStringLiteral(u"café abc d"), "X"), QStringLiteral(u"café X d"));
        // A range that ends past the text gives no result at all, instead of being cut to fit.
        QVERIFY(!replacingUTF8Range({6, 40}, "short", "X"));
        QCOMPARE(heardText("abc", {}), QString());
    }
};

QTEST_GUILESS_MAIN(tst_TermCorrector)
#include "tst_TermCorrector.moc"
