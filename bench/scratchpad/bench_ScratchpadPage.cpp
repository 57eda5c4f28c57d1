#include "ui/scratchpad/page/ScratchpadPageLogic.h"

#include <benchmark/benchmark.h>

using namespace qh;

namespace {

QList<ScratchpadNote> library(int count)
{
    QList<ScratchpadNote> notes;
    for (int i = 0; i < count; ++i) {
        ScratchpadNote note;
        note.id = QUuid::createUuid();
        ScratchpadBlocks blocks;
        for (int b = 0; b < 12; ++b)
            blocks.push_back(ScratchpadBlock::paragraph(
                {{ScratchpadRun(QStringLiteral("Note %1, paragraph %2: café meetings, groceries and the launch plan.").arg(i).arg(b))}}));
        note.document = ScratchpadDocument{blocks};
        notes.append(note);
    }
    return notes;
}

// One keystroke of the page's search over 1,000 notes of 12 paragraphs: the filter folds every
// note's text again (only the folding of each accented letter is kept). The goal is at most 10 ms.
void BM_FilterThousandNotes(benchmark::State &state)
{
    const QList<ScratchpadNote> notes = library(1000);
    const QString query = QStringLiteral("cafe launch 99");
    for (auto _ : state)
        benchmark::DoNotOptimize(ScratchpadPageLogic::filteredNotes(notes, query));
    state.SetLabel("goal <= 10 ms per keystroke");
}
BENCHMARK(BM_FilterThousandNotes)->Unit(benchmark::kMillisecond);

// The banner's art at 1000 × 300 points: 16 notes and 5,000 grains from the generator.
void BM_BannerArt(benchmark::State &state)
{
    for (auto _ : state) {
        benchmark::DoNotOptimize(ScratchpadPageLogic::bannerNotes());
        benchmark::DoNotOptimize(ScratchpadPageLogic::bannerGrain(1000, 300));
    }
}
BENCHMARK(BM_BannerArt)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
