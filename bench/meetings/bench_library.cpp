// The meetings library over 1,000 generated meetings (an hour of two speakers each, with notes):
// building the index from the folders, a sync where nothing changed, as-you-type and question
// search (p95 over mixed queries), and the resident memory of the built index.
#include "LibraryFixture.h"

#include "meetings/library/MeetingLibraryIndex.h"

#include <QElapsedTimer>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kMeetings = 1000;
constexpr int kUtterances = 360; // 10 s each: one hour
// 360 utterances of 25 words make 9,000 words a meeting, 9 million in the whole library.
constexpr int kWordsPerUtterance = 25;

// A vocabulary of pronounceable made-up words, drawn with a skew like real speech.
struct Vocabulary {
    QStringList words;
    // The seed is fixed, but each draw moves the generator on. The queries a benchmark gets
    // therefore depend on what was drawn before it, including by benchmarks run earlier.
    QRandomGenerator random{20261217};
    Vocabulary()
    {
        const char *onsets[] = {"b", "br", "c", "ch", "d", "f", "g", "h", "j", "k", "l", "m", "n", "p", "pr", "r", "s", "st", "t", "tr", "v", "w"};
        const char *vowels[] = {"a", "e", "i", "o", "u", "ea", "ou"};
        const char *codas[] = {"", "n", "r", "st", "t", "ck", "m", "ll"};
        // Repeated words are dropped, so this runs until there are 4,000 different ones.
        for (int i = 0; words.size() < 4000; ++i) {
            QString word;
            const int syllables = 1 + int(random.bounded(3));
            for (int s = 0; s < syllables; ++s)
                word += QLatin1String(onsets[random.bounded(int(std::size(onsets)))]) + QLatin1String(vowels[random.bounded(int(std::size(vowels)))])
                        + QLatin1String(codas[random.bounded(int(std::size(codas)))]);
            if (!words.contains(word))
                words << word;
        }
    }
    // The reference points into the word list, which doesn't change after construction.
    const QString &pick()
    {
        // Squaring a uniform draw favours the first words, as common words dominate speech.
        const double u = random.generateDouble();
        // The draw enters cubed: 0.5 gives 0.125 * 3999, word 499, so half of the picks come from
        // the first 500 words. A draw is below 1, which keeps the index inside the list.
        return words[qsizetype(u * u * u * double(words.size() - 1))];
    }
    QString sentence(int count)
    {
        QString out;
        for (int i = 0; i < count; ++i) {
            if (i)
                out += QLatin1Char(' ');
            out += pick();
        }
        return out + QLatin1Char('.');
    }
};

// The index is built on the fixture's store and people, so the fixture is declared first and
// outlives it.
struct Library {
    LibraryFixture fixture;
    Vocabulary vocabulary;
    std::unique_ptr<MeetingLibraryIndex> index;
    std::vector<MeetingStore::IndexEntry> entries;
    double buildSeconds = 0;

    Library()
    {
        for (int m = 0; m < kMeetings; ++m) {
            std::vector<std::pair<QString, QString>> lines;
            for (int u = 0; u < kUtterances; ++u)
                lines.emplace_back(u % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), vocabulary.sentence(kWordsPerUtterance));
            std::vector<std::array<QString, 3>> actions;
            for (int a = 0; a < 5; ++a)
                actions.push_back({vocabulary.sentence(8), a % 2 ? QStringLiteral("S1") : QStringLiteral("S0"), QStringLiteral("m%1").arg(a * 100000)});
            // Successive meetings lie 86,400 s, one day, apart.
            fixture.addMeeting(readyRecord(vocabulary.sentence(3), 800000000 + m * 86400.0), transcriptJson(lines),
                               notesJson(QStringLiteral("g%1").arg(m), actions, vocabulary.sentence(80),
                                         {vocabulary.sentence(10), vocabulary.sentence(10)}));
        }
        // The listing is kept because BM_SyncUnchanged has to hand the index the same entries
        // again.
        entries = fixture.entries();
        index = std::make_unique<MeetingLibraryIndex>(*fixture.store, *fixture.people, QStringLiteral("Ada"));
        // Only the sync is timed; generating the words and writing the meetings is done by now.
        QElapsedTimer timer;
        timer.start();
        // Two different calls: the outer sync runs the function with the index and returns its
        // result, the inner one brings the index up to date with the entries.
        index->sync([&](MeetingLibraryIndex &i) { return i.sync(entries); });
        buildSeconds = double(timer.nsecsElapsed()) / 1e9;
    }

    // Queries of one to three words, the last one a prefix of one to all of its letters.
    std::vector<QString> prefixQueries(int count)
    {
        std::vector<QString> out;
        for (int i = 0; i < count; ++i) {
            QStringList words;
            // The word count cycles through 1, 2 and 3.
            const int n = 1 + i % 3;
            for (int w = 0; w < n; ++w)
                words << vocabulary.pick();
            QString &last = words.last();
            // The draw is from 0 to size - 1, so adding one keeps at least one letter and at most
            // the whole word. Words are never empty, since each syllable has an onset and a vowel.
            last = last.left(1 + int(vocabulary.random.bounded(int(last.size()))));
            out.push_back(words.join(QLatin1Char(' ')));
        }
        return out;
    }
};

// Built on the first call and shared by the benchmarks. They call it before their timed loop, so
// whichever runs first doesn't count the generation in its time.
Library &library()
{
    static Library instance;
    return instance;
}

double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // A line such as "VmRSS:   524288 kB" gives 512. A missing line or unreadable file gives
        // 0.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

// Sorts the caller's samples in place and needs at least one of them.
void reportPercentiles(benchmark::State &state, std::vector<double> &ms)
{
    std::sort(ms.begin(), ms.end());
    // Takes the sample at that share of the sorted list: with 600 samples, p95 is index 570. The
    // minimum keeps a share of 1 from running past the end.
    const auto at = [&](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size())))]; };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p95_ms"] = at(0.95);
    state.counters["max_ms"] = ms.back();
}

// The loop builds nothing. The index was built once with the library, and the figure to read is
// the counter build_s, not the benchmark's own time.
void BM_BuildIndexFromFolders(benchmark::State &state)
{
    Library &lib = library();
    for (auto _ : state)
        benchmark::DoNotOptimize(lib.buildSeconds);
    state.counters["build_s"] = lib.buildSeconds;
    state.counters["documents"] = double(lib.index->sync([](MeetingLibraryIndex &i) { return i.text().documentCount(); }));
    state.counters["rss_MB"] = residentMegabytes();
}
BENCHMARK(BM_BuildIndexFromFolders)->Iterations(1)->Unit(benchmark::kSecond);

void BM_SyncUnchanged(benchmark::State &state)
{
    Library &lib = library();
    // Sums the reads started for each meeting so far. The difference before and after the loop
    // covers all its iterations together and is 0 if no meeting was read again.
    const auto reads = [&] {
        return lib.index->sync([&](MeetingLibraryIndex &i) {
            qint64 total = 0;
            for (const auto &entry : lib.entries)
                total += i.readsStarted(entry.id);
            return total;
        });
    };
    const qint64 before = reads();
    for (auto _ : state) {
        const bool changed = lib.index->sync([&](MeetingLibraryIndex &i) { return i.sync(lib.entries); });
        if (changed)
            state.SkipWithError("an unchanged library changed");
    }
    state.counters["meetings_read"] = double(reads() - before);
}
BENCHMARK(BM_SyncUnchanged)->Unit(benchmark::kMillisecond);

void BM_PrefixSearch(benchmark::State &state)
{
    Library &lib = library();
    // Drawn before the loop, so making queries isn't measured. The 600 iterations run each of the
    // 300 queries twice.
    const std::vector<QString> queries = lib.prefixQueries(300);
    std::vector<double> ms;
    size_t next = 0;
    for (auto _ : state) {
        const QString &query = queries[next++ % queries.size()];
        // Each search is timed on its own because percentiles need the single values, which the
        // benchmark's average doesn't give.
        QElapsedTimer timer;
        timer.start();
        auto hits = lib.index->sync([&](MeetingLibraryIndex &i) { return i.text().prefixSearch(query, 200); });
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(hits);
    }
    reportPercentiles(state, ms);
}
BENCHMARK(BM_PrefixSearch)->Iterations(600)->Unit(benchmark::kMillisecond);

void BM_QuestionSearch(benchmark::State &state)
{
    Library &lib = library();
    std::vector<QString> queries;
    // 200 questions over 400 iterations, so each is asked twice. The fixed words around the three
    // drawn ones are part of the search text.
    for (int i = 0; i < 200; ++i)
        queries.push_back(QStringLiteral("What did we decide about ") + lib.vocabulary.pick() + QLatin1Char(' ') + lib.vocabulary.pick()
                          + QStringLiteral(" and ") + lib.vocabulary.pick() + QLatin1Char('?'));
    std::vector<double> ms;
    size_t next = 0;
    for (auto _ : state) {
        const QString &query = queries[next++ % queries.size()];
        QElapsedTimer timer;
        timer.start();
        auto hits = lib.index->sync([&](MeetingLibraryIndex &i) { return i.text().search(query, 60); });
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        benchmark::DoNotOptimize(hits);
    }
    reportPercentiles(state, ms);
}
BENCHMARK(BM_QuestionSearch)->Iterations(400)->Unit(benchmark::kMillisecond);

} // namespace
