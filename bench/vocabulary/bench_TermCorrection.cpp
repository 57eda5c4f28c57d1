// Term correction of a 200-word dictation against a 5,000-term dictionary (the lexicon keeps
// its first 2,000 terms): the candidate search plus choosing and applying corrections.
#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/correction/TermCorrector.h"

#include <QCoreApplication>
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

class CommonWords : public SpellChecker {
public:
    QSet<QString> known{common.begin(), common.end()};
    bool hasNoMisspelling(const QString &text, const QString &) const override { return known.contains(text.toLower()); }
    QStringList guesses(const QString &, const QString &) const override { return {}; }
};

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
    CommonWords checker;

    explicit Fixture(int termCount)
    {
        QRandomGenerator rng(42);
        std::vector<TermLexicon::Input> inputs;
        QStringList terms;
        for (int i = 0; i < termCount; ++i) {
            QString term = pseudoWord(rng, 2 + rng.bounded(2));
            term[0] = term[0].toUpper();
            if (rng.bounded(4) == 0)
                term += QLatin1Char(' ') + pseudoWord(rng, 2);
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
                QString t = terms[rng.bounded(qMin(2000, termCount))].toLower();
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

// The stage's work after the lexicon is built: words, the parallel search, then decisions.
void BM_TermCorrection_AllCores(benchmark::State &state)
{
    const Fixture &f = fixture(int(state.range(0)));
    const TermCorrector::Thresholds &thresholds = TermCorrector::Thresholds::standard();
    for (auto _ : state) {
        const auto words = TermCorrector::words(f.text);
        const auto found = TermCorrector::candidates(words, f.lexicon.entries(), {}, thresholds);
        const auto outcome = TermCorrector::correct(f.text, words, found, f.lexicon.entries(), false, thresholds,
                                                    QStringLiteral("en"), f.checker);
        benchmark::DoNotOptimize(outcome.text);
        state.counters["candidates"] = double(found.size());
    }
}

// The same on one core: one worker searches every entry on the calling thread.
void BM_TermCorrection_OneCore(benchmark::State &state)
{
    const Fixture &f = fixture(int(state.range(0)));
    const TermCorrector::Thresholds &thresholds = TermCorrector::Thresholds::standard();
    for (auto _ : state) {
        const auto words = TermCorrector::words(f.text);
        const auto spans = TermCorrector::searchSpans(words, {});
        auto found = TermCorrector::searchEntries(f.lexicon.entries().data(), f.lexicon.entries().size(), 0, spans, thresholds);
        std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) {
            return std::tuple(a.words.start, a.words.count(), a.entry) < std::tuple(b.words.start, b.words.count(), b.entry);
        });
        const auto outcome = TermCorrector::correct(f.text, words, found, f.lexicon.entries(), false, thresholds,
                                                    QStringLiteral("en"), f.checker);
        benchmark::DoNotOptimize(outcome.text);
    }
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

BENCHMARK(BM_TermCorrection_AllCores)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TermCorrection_OneCore)->Arg(5000)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LexiconBuild)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
