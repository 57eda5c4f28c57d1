// One recording frame of the widget's pill at scale 2: the bar scales for the frame's time from
// the smoothed level, and the pill painted with them into a backing store of its size (goal:
// under 1 ms).

#include "ui/widget/views/FlowBars.h"
#include "ui/widget/views/WidgetPillViews.h"

#include <QImage>

#include <benchmark/benchmark.h>

namespace {

void BM_RecordingFrame(benchmark::State &state)
{
    qh::WidgetPillView pill;
    pill.setState(qh::WidgetPresentationState::of(qh::WidgetPresentationState::Kind::recordingButtoned));
    const QSize size = pill.sizeHint();
    QImage image(size * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        pill.setBarScales(qh::FlowBars::scales(0.6, true, t, false));
        image.fill(Qt::transparent);
        pill.render(&image, QPoint(), QRegion(), QWidget::DrawChildren); // with the cancel and finish controls
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_RecordingFrame)->Unit(benchmark::kMicrosecond);

} // namespace
