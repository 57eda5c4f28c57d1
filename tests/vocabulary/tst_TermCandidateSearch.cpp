// The candidate search prunes and indexes its work; these tests hold it to a plain search that
// scores every queued run against every reading of every entry.
#include "vocabulary/correction/TermCorrector.h"

#include <QRandomGenerator>
#include <QTest>

#include <tuple>

using namespace qh;
using namespace qh::TermCorrector;

namespace {

// Orders by start, then length, then entry index. plainSearch gives at most one candidate per run
// and entry, so no two of its results tie and std::sort has one possible outcome.
bool searchOrder(const Candidate &a, const Candidate &b)
{
    return std::tuple(a.words.start, a.words.count(), a.entry) < std::tuple(b.words.start, b.words.count(), b.entry);
}

// Exact tests first, then every queued run against every reading with no floor. An empty run key
// is only ever compared with an empty reading: a run of no sound scores against silence alone.
std::vector<Candidate> plainSearch(const std::vector<TermLexicon::Entry> &entries, const std::vector<SearchSpan> &spans,
                                   double hint)
{
    std::vector<Candidate> out;
    for (size_t e = 0; e < entries.size(); ++e) {
        const TermLexicon::Entry &entry = entries[e];
        for (const SearchSpan &span : spans) {
            std::vector<const SearchSpan::Length *> queued;
            for (const SearchSpan::Length &length : span.lengths) {
                // A run already spelled exactly like the term needs no correction. The test is
                // case-sensitive, so "lumora" against "Lumora" goes on to the checks below.
                if (length.text == entry.term)
                    continue;
                const bool heard = std::any_of(entry.heardAs.begin(), entry.heardAs.end(),
                                               [&](const TermLexicon::HeardAs &h) { return h.folded == length.folded; });
                // A rejected heard form is not dropped here: it falls through and may still match
                // by its letters or by sound, just not as Learned.
                if (heard && !entry.rejectedHeardAs.contains(length.folded)) {
                    out.push_back({int(e), length.words, 1.0, Tier::Learned});
                    continue;
                }
                if (length.letters == entry.letters) {
                    out.push_back({int(e), length.words, 1.0, Tier::Form});
                    continue;
                }
                // The length window is in integers: the run's key must have at least six tenths of
                // the shortest reading, rounded down, and at most 1.6 times the longest. Readings
                // of 10 symbols admit keys of 6 to 16. A shortest reading of 1 gives a lower bound
                // of 0, which lets a run with an empty key through.
                const int own = int(length.ownKey.size());
                if (own >= entry.shortestReading * 6 / 10 && own * 10 <= entry.longestReading * 16)
                    queued.push_back(&length);
            }
            for (const SearchSpan::Length *length : queued) {
                double best = 0;
                auto score = [&](const PhoneticKey &reading) {
                    if (length->ownKey.empty() && !reading.empty())
                        return;
                    // The third argument is the floor, and 0 turns off any early exit, so the
                    // score can serve as the reference for the pruned search.
                    best = std::max(best, keySimilarity(length->ownKey, reading, 0));
                };
                for (const PhoneticKey &r : entry.readings)
                    score(r);
                for (const PhoneticKey &r : entry.heardAsReadings)
                    score(r);
                // The bound is inclusive, so a hint of 0 reports every queued run, even one whose
                // best score stayed 0. The empty tier marks a match by sound, as opposed to
                // Learned and Form.
                if (best >= hint)
                    out.push_back({int(e), length->words, best, std::nullopt});
            }
        }
    }
    std::sort(out.begin(), out.end(), searchOrder);
    return out;
}

// Each part adds a consonant and a vowel, and one time in three a closing consonant, so 3 parts
// give 6 to 9 characters. Callers pass at least 1, because the constructor below capitalises the
// first character without checking for an empty string.
QString pseudoWord(QRandomGenerator &rng, int parts)
{
    static const QString consonants = QStringLiteral("bcdfghjklmnpqrstvwxzñ");
    static const QString vowels = QStringLiteral("aeiouyé");
    QString w;
    for (int i = 0; i < parts; ++i) {
        w += consonants[rng.bounded(consonants.size())];
        w += vowels[rng.bounded(vowels.size())];
        if (rng.bounded(3) == 0)
            w += consonants[rng.bounded(consonants.size())];
    }
    return w;
}

// A dictionary of names and jargon with heard and rejected forms, and a dictation made of common
// words, terms as written, terms misheard, forms heard before, letters, digits and punctuation.
struct RandomCase {
    std::vector<TermLexicon::Input> inputs;
    QString text;
    std::vector<Utf8Range> protectedRanges;

    // All draws come from one seeded generator, so a seed names the same case on each run. Adding,
    // removing or reordering a draw changes everything drawn after it, and with it the cases
    // behind the seeds in the table.
    RandomCase(quint32 seed, int termCount, int wordCount)
    {
        QRandomGenerator rng(seed);
        static const QStringList common = {"the", "we", "need", "to", "send", "a", "message", "about", "h", "x",
                                           "and", "meeting", "de", "la", "con", "with", "15", "niño", "e-mail", "ok"};
        static const QStringList oddTerms = {"H", "X", "Ha", "GPT4", "R2D2", "e-mail", "Email", "Ñandú", "iPhone 15",
                                             "de la", "Crème brûlée", "7"};
        QStringList terms;
        for (int i = 0; i < termCount; ++i) {
            QString term = rng.bounded(12) == 0 ? oddTerms[rng.bounded(oddTerms.size())] : pseudoWord(rng, 1 + rng.bounded(3));
            if (rng.bounded(2) == 0)
                term[0] = term[0].toUpper();
            if (rng.bounded(4) == 0)
                term += QLatin1Char(' ') + pseudoWord(rng, 1 + rng.bounded(2));
            TermLexicon::Input input{term, TermLexicon::Source(rng.bounded(3)), {}, {}};
            // About one term in six gets one to three heard forms. They are not checked for
            // repeats, and half are common words, so the same form can belong to several terms.
            for (int h = rng.bounded(6) == 0 ? 1 + rng.bounded(3) : 0; h > 0; --h) {
                const QString heard = rng.bounded(2) == 0 ? pseudoWord(rng, 2) : common[rng.bounded(common.size())];
                input.heardAs.push_back({heard, 1 + rng.bounded(3)});
                // The rejected form also stays in heardAs, which makes the search decide between
                // the two lists.
                if (rng.bounded(3) == 0)
                    input.rejectedHeardAs << heard;
            }
            inputs.push_back(input);
            terms << term;
            // Heard forms join the pool the dictation draws from; otherwise a learned match would
            // depend on chance.
            for (const auto &h : input.heardAs)
                terms << h.first;
        }
        QStringList words;
        while (words.size() < wordCount) {
            const int pick = rng.bounded(10);
            if (pick == 0) {
                words << terms[rng.bounded(terms.size())];
            } else if (pick == 1) {
                QString t = terms[rng.bounded(terms.size())].toLower();
                // Overwrites one character with an e. It can hit a space and fuse two words, as
                // "de la" becoming "deela", or hit an e and change nothing. qMax keeps the bound
                // at 1 or more.
                t.replace(rng.bounded(qMax<qsizetype>(1, t.size())), 1, QStringLiteral("e"));
                words << t;
            } else if (pick == 2) {
                words << pseudoWord(rng, 1 + rng.bounded(3));
            } else {
                // Seven picks in ten land here, so most of the text is ordinary words that the
                // search has to pass over.
                words << common[rng.bounded(common.size())];
            }
            // Now and then a sentence ends, which gives the runs a boundary to stop at.
            if (rng.bounded(12) == 0)
                words.last() += QStringLiteral(". ");
        }
        text = words.join(QLatin1Char(' '));
        // Protected ranges count UTF-8 bytes, not QString positions; the two differ as soon as the
        // text holds an ñ or é.
        const qint64 bytes = text.toUtf8().size();
        for (int p = rng.bounded(3); p > 0; --p) {
            const qint64 start = rng.bounded(bytes);
            // A range covers 1 to 8 bytes and is left rough on purpose of coverage: it may start
            // inside a character, overlap another range, or end up to 7 bytes past the text.
            protectedRanges.push_back({start, start + 1 + rng.bounded(8)});
        }
    }
};

} // namespace

// Both tests build a lexicon and a text, take the plain search as the expected result, and compare
// the real search with it at different lane widths.
class tst_TermCandidateSearch : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The lane limit outlives a test row, so it is put back after each one, including rows that
    // failed or were skipped.
    void cleanup() { limitSearchLaneWidth(64); }

    void sameAsPlainSearch_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<int>("termCount");
        QTest::addColumn<int>("wordCount");
        QTest::addColumn<double>("hint");
        QTest::addColumn<int>("lanes");
        // Every case in lanes of each width: SSE2, AVX2 and AVX-512 each keep their own code.
        for (const int lanes : {16, 32, 64}) {
            for (quint32 seed = 1; seed <= 8; ++seed)
                QTest::addRow("seed %u, %d lanes", seed, lanes) << seed << 150 << 60 << 0.65 << lanes;
            // The seed is cast because a QTest row must supply the exact type of its column; a
            // bare 99 would be an int.
            QTest::addRow("many entries over workers, %d lanes", lanes) << quint32(99) << 700 << 80 << 0.65 << lanes;
            // Other floors: nothing pruned at 0, only exact keys at 1.
            QTest::addRow("hint 0, %d lanes", lanes) << quint32(11) << 60 << 30 << 0.0 << lanes;
            QTest::addRow("hint 0.3, %d lanes", lanes) << quint32(12) << 120 << 40 << 0.3 << lanes;
            QTest::addRow("hint 0.9, %d lanes", lanes) << quint32(13) << 120 << 60 << 0.9 << lanes;
            QTest::addRow("hint 1, %d lanes", lanes) << quint32(14) << 120 << 60 << 1.0 << lanes;
            // Scores up to 1 stay below this floor, so what remains is the Learned and Form
            // matches, which do not depend on it.
            QTest::addRow("hint above 1, %d lanes", lanes) << quint32(15) << 60 << 30 << 1.5 << lanes;
        }
    }

    void sameAsPlainSearch()
    {
        QFETCH(quint32, seed);
        QFETCH(int, termCount);
        QFETCH(int, wordCount);
        QFETCH(double, hint);
        QFETCH(int, lanes);
        limitSearchLaneWidth(lanes);
        // Reads the width back after setting it. Without this check a narrower machine would run
        // other code under this row's name and still pass.
        if (searchLaneWidth() != lanes)
            QSKIP("This processor has no lanes this wide.");
        const RandomCase c(seed, termCount, wordCount);
        const TermLexicon lexicon(c.inputs);
        Thresholds thresholds = Thresholds::standard();
        // The floor goes to both sides: here for the real search, and as an argument for
        // plainSearch. They must agree or the lists differ for no real reason.
        thresholds.hint = hint;
        const std::vector<Word> ws = words(c.text);
        const std::vector<SearchSpan> spans = searchSpans(ws, c.protectedRanges);
        const std::vector<Candidate> expected = plainSearch(lexicon.entries(), spans, hint);
        // Guards against an empty comparison: the case must hold at least one inexact match by
        // sound. From a hint of 1 upwards such matches cannot qualify, so the check is waived.
        QVERIFY(hint >= 1 || std::any_of(expected.begin(), expected.end(), [](const Candidate &x) { return !x.tier && x.similarity < 1; }));

        // Compared without sorting, so candidates() must itself return searchOrder. The direct
        // searchEntries results below are sorted first, since their order is not part of the test.
        QCOMPARE(candidates(ws, lexicon.entries(), c.protectedRanges, thresholds), expected);
        // One worker over every entry, and two slices that keep their lexicon indices.
        std::vector<Candidate> single = searchEntries(lexicon.entries().data(), lexicon.entries().size(), 0, spans, thresholds);
        std::sort(single.begin(), single.end(), searchOrder);
        QCOMPARE(single, expected);
        // The third argument of searchEntries is the lexicon index of the slice's first entry.
        // With 150 entries the second slice starts at 75, and its first entry must be reported as
        // 75, not 0.
        const size_t half = lexicon.entries().size() / 2;
        std::vector<Candidate> split = searchEntries(lexicon.entries().data(), half, 0, spans, thresholds);
        const std::vector<Candidate> rest =
            searchEntries(lexicon.entries().data() + half, lexicon.entries().size() - half, int(half), spans, thresholds);
        split.insert(split.end(), rest.begin(), rest.end());
        std::sort(split.begin(), split.end(), searchOrder);
        QCOMPARE(split, expected);
    }

    // Hand-picked terms and texts for situations that random words seldom reach, such as very long
    // keys or terms of a single letter.
    void sameAsPlainSearchOnKnownCases_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QString>("text");
        QTest::newRow("names") << QStringList{"Kevin Liu", "Shakira", "Hugo Boss", "Kubernetes", "Kristina"}
                               << "i met kebin liu and sakira at hugo bos, deploy to cooper netties. kristin said hi";
        QTest::newRow("forms and digits") << QStringList{"iPhone", "GPT4", "R2D2", "e-mail", "New York"}
                                          << "my i phone runs gpt 4 and r2 d2 sent an email from new york";
        QTest::newRow("silent letters") << QStringList{"H", "Ha", "Hugh", "X"} << "h ha hue x eks hugh";
        // Keys long enough that the readings are scored one by one.
        QTest::newRow("long words")
            << QStringList{"Pneumonoultramicroscopicsilicovolcanoconiosis Supercalifragilisticexpialidocious "
                           "Antidisestablishmentarianism Floccinaucinihilipilification",
                           "Antidisestablishmentarianism"}
            << "pneumonoultramicroscopicsilicovolcanokoniosis supercalifragilisticexpialidotious "
               "antidisestablishmentarianism floccinaucinihilipilificacion and antidisestablishment arianism";
        QTest::newRow("accents") << QStringList{"Ñandú", "Pérez", "Crème brûlée"} << "el nyandu de peres y la creme brulee";
        // Keys long enough that distances pass a byte in the lanes, short enough to be scored there.
        QTest::newRow("long keys in lanes")
            << QStringList{"Antidisestablishmentarianism", "Floccinaucinihilipilification", "Hippopotomonstrosesquipedalian",
                           "Xylophonist Zwitterionic", "Ok", "Qi"}
            << "antidisestablishmentarianizm yes floccinaucinihilipilificacion no hippopotomonstrosesquipedalien "
               "zylofonist zwiterionic ok";
    }

    void sameAsPlainSearchOnKnownCases()
    {
        QFETCH(QStringList, terms);
        QFETCH(QString, text);
        std::vector<TermLexicon::Input> inputs;
        // Every term gets the text's second and third words as a heard form. For "names" that is
        // "met kebin", so a learned match is there in each row, shared by all entries.
        for (const QString &t : terms)
            inputs.push_back({t, TermLexicon::Source::Dictionary, {{text.section(' ', 1, 2), 1}}, {}});
        const TermLexicon lexicon(inputs);
        const std::vector<Word> ws = words(text);
        const auto expected = plainSearch(lexicon.entries(), searchSpans(ws, {}), Thresholds::standard().hint);
        QVERIFY(!expected.empty());
        for (const int lanes : {16, 32, 64}) {
            limitSearchLaneWidth(lanes);
            // A width the processor lacks is passed over instead of skipping the row, so the other
            // widths are still compared.
            if (searchLaneWidth() == lanes)
                QCOMPARE(candidates(ws, lexicon.entries(), {}, Thresholds::standard()), expected);
        }
    }
};

QTEST_GUILESS_MAIN(tst_TermCandidateSearch)
#include "tst_TermCandidateSearch.moc"
