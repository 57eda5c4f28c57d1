// Term correction of a 200-word dictation against a lexicon of 2,000 entries (the most a lexicon
// keeps) and of 500: the candidate search plus choosing and applying corrections, with the
// system's Hunspell dictionaries as the spell checker. The argument is the number of lexicon
// entries searched.
#include "vocabulary/correction/HunspellSpellChecker.h"
#include "vocabulary/correction/TermCorrector.h"
#include "vocabulary/text/Folding.h"

#include <QRandomGenerator>
#include <QSet>

#include <map>
#include <memory>

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

const QStringList common = {"the", "we", "need", "to", "send", "a", "message", "about", "project", "and", "meeting",
                            "tomorrow", "with", "team", "please", "check", "update", "for", "this", "week", "review",
                            "notes", "from", "call", "deploy", "new", "version", "it", "is", "ready", "today", "on"};

// Names and jargon: consonant-vowel patterns over the whole alphabet.
QString pseudoWord(QRandomGenerator &rng, int parts)
{
    static const QString consonants = QStringLiteral("bcdfghjklmnpqrstvwxz");
    static const QString vowels = QStringLiteral("aeiouy");
    QString w;
    for (int i = 0; i < parts; ++i) {
        w += consonants[rng.bounded(consonants.size())];
        w += vowels[rng.bounded(vowels.size())];
        if (rng.bounded(3) == 0)
            w += consonants[rng.bounded(consonants.size())];
    }
    return w;
}

struct Fixture {
    TermLexicon lexicon;
    QString text;

    // `termCount` distinct terms: the lexicon holds one entry for each.
    explicit Fixture(int termCount)
    {
        QRandomGenerator rng(42);
        std::vector<TermLexicon::Input> inputs;
        QStringList terms;
        QSet<QString> keys;
        while (terms.size() < termCount) {
            QString term = pseudoWord(rng, 2 + rng.bounded(2));
            term[0] = term[0].toUpper();
            if (rng.bounded(4) == 0)
                term += QLatin1Char(' ') + pseudoWord(rng, 2);
            if (keys.contains(foldedKey(term)))
                continue;
            keys.insert(foldedKey(term));
            TermLexicon::Input input{term, TermLexicon::Source::Dictionary, {}, {}};
            if (rng.bounded(10) == 0)
                input.heardAs = {{pseudoWord(rng, 2), 1}};
            inputs.push_back(input);
            terms << term;
        }
        lexicon = TermLexicon(inputs);
        QStringList words;
        while (words.size() < 200) {
            if (rng.bounded(20) == 0) {
                // A misheard term: one syllable changed.
                QString t = terms[rng.bounded(termCount)].toLower();
                t.replace(rng.bounded(qMax<qsizetype>(1, t.size() - 2)), 1, QStringLiteral("e"));
                words << t.split(' ');
            } else {
                words << common[rng.bounded(common.size())];
            }
        }
        words = words.mid(0, 200);
        text = words.join(' ');
    }
};

const Fixture &fixture(int termCount)
{
    static std::map<int, std::unique_ptr<Fixture>> fixtures;
    auto &slot = fixtures[termCount];
    if (!slot)
        slot = std::make_unique<Fixture>(termCount);
    return *slot;
}

// Opened once: the first lookups of a language load its dictionary.
const HunspellSpellChecker &spellChecker()
{
    static const HunspellSpellChecker checker;
    static const bool warmed = checker.hasNoMisspelling(QStringLiteral("warm"), QStringLiteral("en"));
    Q_UNUSED(warmed);
    return checker;
}

// Skips a run whose setup is not what its name says.
bool checked(benchmark::State &state, const Fixture &f)
{
    if (f.lexicon.entries().size() != size_t(state.range(0))) {
        state.SkipWithError("the lexicon does not hold the entries asked for");
        return false;
    }
    if (!spellChecker().hasDictionary(QStringLiteral("en"))) {
        state.SkipWithError("no English Hunspell dictionary (hunspell-en-us)");
        return false;
    }
    return true;
}

// The stage's work after the lexicon is built: words, the parallel search, then decisions.
void BM_TermCorrection_AllCores(benchmark::State &state)
{
    const Fixture &f = fixture(int(state.range(0)));
    if (!checked(state, f))
        return;
    const TermCorrector::Thresholds &thresholds = TermCorrector::Thresholds::standard();
    for (auto _ : state) {
        const auto words = TermCorrector::words(f.text);
        const auto found = TermCorrector::candidates(words, f.lexicon.entries(), {}, thresholds);
        const auto outcome = TermCorrector::correct(f.text, words, found, f.lexicon.entries(), false, thresholds,
                                                    QStringLiteral("en"), spellChecker());
        benchmark::DoNotOptimize(outcome.text);
        state.counters["candidates"] = double(found.size());
        state.counters["corrections"] = double(outcome.applied.size());
    }
}

// The same on one core: one worker searches every entry on the calling thread, scoring readings
// in lanes of the width given (16 SSE2, 32 AVX2, 64 AVX-512; a processor without it skips the run).
void BM_TermCorrection_OneCore(benchmark::State &state)
{
    const Fixture &f = fixture(int(state.range(0)));
    if (!checked(state, f))
        return;
    TermCorrector::limitSearchLaneWidth(int(state.range(1)));
    const int lanes = TermCorrector::searchLaneWidth();
    TermCorrector::limitSearchLaneWidth(64);
    if (lanes != state.range(1)) {
        state.SkipWithError("the processor has no lanes this wide");
        return;
    }
    TermCorrector::limitSearchLaneWidth(lanes);
    const TermCorrector::Thresholds &thresholds = TermCorrector::Thresholds::standard();
    for (auto _ : state) {
        const auto words = TermCorrector::words(f.text);
        const auto spans = TermCorrector::searchSpans(words, {});
        auto found = TermCorrector::searchEntries(f.lexicon.entries().data(), f.lexicon.entries().size(), 0, spans, thresholds);
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return std::tuple(a.words.start, a.words.count(), a.entry) < std::tuple(b.words.start, b.words.count(), b.entry);
        });
        const auto outcome = TermCorrector::correct(f.text, words, found, f.lexicon.entries(), false, thresholds,
                                                    QStringLiteral("en"), spellChecker());
        benchmark::DoNotOptimize(outcome.text);
    }
    TermCorrector::limitSearchLaneWidth(64);
}

void BM_LexiconBuild(benchmark::State &state)
{
    QRandomGenerator rng(7);
    std::vector<TermLexicon::Input> inputs;
    for (int i = 0; i < 5000; ++i)
        inputs.push_back({pseudoWord(rng, 3), TermLexicon::Source::Dictionary, {}, {}});
    for (auto _ : state)
        benchmark::DoNotOptimize(TermLexicon(inputs).entries().size());
}

} // namespace

BENCHMARK(BM_TermCorrection_AllCores)->ArgName("entries")->Arg(2000)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TermCorrection_OneCore)
    ->ArgNames({"entries", "lanes"})
    ->ArgsProduct({{2000, 500}, {16, 32, 64}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconBuild)->Unit(benchmark::kMillisecond);
