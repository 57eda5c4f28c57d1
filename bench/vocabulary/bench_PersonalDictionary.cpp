// Adding words to the personal Dictionary: 20,000 words pasted at once into an empty Dictionary,
// and one word typed into a Dictionary of 20,000, each with its save of the whole file.
#include "core/AppDefaults.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

// Names and jargon: consonant-vowel patterns, some capitalised, a few with accents.
QStringList makeWords(int count, quint32 seed)
{
    static const QString consonants = QStringLiteral("bcdfghjklmnpqrstvwxzñ");
    static const QString vowels = QStringLiteral("aeiouyé");
    // A fixed seed gives the same words on every run, so timings compare like with like.
    QRandomGenerator rng(seed);
    QStringList words;
    words.reserve(count);
    for (int i = 0; i < count; ++i) {
        QString w;
        // Two to four pairs, so 4 to 8 letters; never none, which the access to w[0] below relies
        // on.
        for (int p = 2 + rng.bounded(3); p > 0; --p) {
            w += consonants[rng.bounded(consonants.size())];
            w += vowels[rng.bounded(vowels.size())];
        }
        if (rng.bounded(2) == 0)
            w[0] = w[0].toUpper();
        words << w + QString::number(i); // distinct, so every word is added
    }
    return words;
}

struct Folder {
    QTemporaryDir dir;
    AppDefaults defaults{dir.filePath(QStringLiteral("d.conf")), QStringLiteral("Bench")};
    QString path() const { return dir.filePath(QStringLiteral("PersonalDictionary.json")); }
};

void BM_AddWords20kAtOnce(benchmark::State &state)
{
    const QString text = makeWords(20'000, 1).join(QLatin1Char(','));
    Folder folder;
    for (auto _ : state) {
        state.PauseTiming();
        // The file left by the previous turn has to go before the store is made on the same path,
        // or the words would already be there.
        QFile::remove(folder.path());
        auto store = std::make_unique<PersonalDictionaryStore>(folder.path(), folder.defaults, [] { return QString(); });
        state.ResumeTiming();
        const int added = store->addWords(text);
        // Checking for unsaved changes here, before the pause, confirms that the save fell within
        // the timed part.
        if (added != 20'000 || store->hasUnsavedChanges())
            state.SkipWithError("not every word was added and saved");
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
    // The last turn's file is still there, since removal happens only at the start of a turn.
    state.counters["bytes"] = double(QFile(folder.path()).size());
}

// The store is kept across iterations, so it grows by a word each time and later saves write
// slightly more than 20,000 words.
void BM_AddOneWordTo20k(benchmark::State &state)
{
    Folder folder;
    PersonalDictionaryStore store(folder.path(), folder.defaults, [] { return QString(); });
    (void)store.addWords(makeWords(20'000, 2).join(QLatin1Char(',')));
    const QStringList extra = makeWords(100'000, 3);
    int next = 0;
    for (auto _ : state) {
        // The modulo keeps the index in range past 100,000 iterations; a word that came round
        // again and added nothing would end in the error.
        if (store.addWords(extra[next++ % extra.size()]) != 1)
            state.SkipWithError("the word was not added");
    }
}

} // namespace

// A fixed count bounds the run: left to itself, the library picks one from the timed part alone,
// leaving out the paused work.
BENCHMARK(BM_AddWords20kAtOnce)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_AddOneWordTo20k)->Unit(benchmark::kMillisecond);
