// The hit-region update per pointer move (goal: under 20 µs): the shape decision with the
// regions unchanged (the common case), and with the regions changing on every move.
#include "ui/widget/control/WidgetMouseTransparency.h"

#include <benchmark/benchmark.h>

using namespace qh::widget;

static void BM_UnchangedRegions(benchmark::State &state)
{
    WidgetMouseTransparency transparency;
    const std::vector<QRectF> regions{QRectF(190.5, 120, 79, 30), QRectF(60, 10, 340, 100), QRectF(400, 120, 30, 30)};
    transparency.update({true, true, false, &regions});
    for (auto _ : state)
        benchmark::DoNotOptimize(transparency.update({true, true, false, &regions}));
}
BENCHMARK(BM_UnchangedRegions);

static void BM_ChangingRegions(benchmark::State &state)
{
    WidgetMouseTransparency transparency;
    std::vector<QRectF> a{QRectF(190.5, 120, 79, 30), QRectF(60, 10, 340, 100)};
    std::vector<QRectF> b{QRectF(180, 120, 100, 30), QRectF(60, 10, 340, 100)};
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        benchmark::DoNotOptimize(transparency.update({true, true, false, flip ? &a : &b}));
    }
}
BENCHMARK(BM_ChangingRegions);

BENCHMARK_MAIN();
