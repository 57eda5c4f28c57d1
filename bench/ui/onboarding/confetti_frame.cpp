// One frame of the confetti burst: 200 strips painted over a 1350 × 850 window at scale 1, at the
// burst's busiest moment (every strip launched, none faded; goal: under 2 ms).

#include "ui/onboarding/scenes/ConfettiBurst.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

void BM_ConfettiFrame(benchmark::State &state)
{
    const QSize size(1350, 850);
    const auto strips = qh::ConfettiBurst::generate(200, 5, qh::ConfettiBurst::stillSeed);
    const auto colors = qh::ConfettiBurst::palette();
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    double t = 0.3;
    for (auto _ : state) {
        t = t >= 1.2 ? 0.3 : t + 1.0 / 30;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        qh::ConfettiBurst::paint(painter, size, strips, colors, t);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_ConfettiFrame)->Unit(benchmark::kMicrosecond);

} // namespace
