// Loading and saving a history of 10,000 transcripts.
#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/StoredJson.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

std::vector<HistoryTranscript> makeHistory(int count)
{
    std::vector<HistoryTranscript> list;
    const QDateTime start = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    for (int i = 0; i < count; ++i) {
        HistoryTranscript t;
        t.id = QUuid::createUuid();
        t.rawText = QStringLiteral("so we need to send the quarterly numbers to the team before the call tomorrow %1").arg(i);
        if (i % 2)
            t.enhancedText = QStringLiteral("We need to send the quarterly numbers to the team before tomorrow's call (%1).").arg(i);
        t.capturedAt = start.addSecs(-i * 600);
        t.audioDuration = 7.5;
        t.stored["modelDisplayName"] = "Base";
        t.stored["transcriptionDuration"] = 0.42;
        list.push_back(std::move(t));
    }
    return list;
}

void BM_HistorySave10k(benchmark::State &state)
{
    QTemporaryDir dir;
    TranscriptHistoryPersistence persistence;
    const std::vector<HistoryTranscript> list = makeHistory(10'000);
    qint64 sequence = 0;
    for (auto _ : state) {
        QFuture<bool> done = persistence.write(list, 3, dir.filePath("TranscriptHistory.json"), ++sequence, std::nullopt);
        done.waitForFinished();
        if (!done.result())
            state.SkipWithError("write failed");
    }
    state.counters["bytes"] = double(QFile(dir.filePath("TranscriptHistory.json")).size());
}

void BM_HistoryLoad10k(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TranscriptHistory.json");
    {
        TranscriptHistoryPersistence persistence;
        persistence.write(makeHistory(10'000), 3, path, 1, std::nullopt).waitForFinished();
    }
    AppDefaults defaults(dir.filePath("d.conf"), QStringLiteral("Bench"));
    ManualClock clock;
    for (auto _ : state) {
        auto store = std::make_unique<TranscriptHistoryStore>(path, defaults, clock);
        if (store->transcripts().size() != 10'000)
            state.SkipWithError("load failed");
        benchmark::DoNotOptimize(store->overallMetrics().totalWordCount);
        // The launch waits for the load, not for the store's end at quit.
        state.PauseTiming();
        store.reset();
        state.ResumeTiming();
    }
}

} // namespace

BENCHMARK(BM_HistorySave10k)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HistoryLoad10k)->Unit(benchmark::kMillisecond);
