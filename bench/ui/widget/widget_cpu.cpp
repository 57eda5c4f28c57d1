// The widget's share of one core over real time, on the offscreen platform with the panel shown
// and painted: at rest (only the 125 ms pointer loop may wake it; goal under 0.1 %) and while
// recording with the meter reporting 20 times a second and the bars drawn at 60 frames a second
// (goal under 2 %), also with the meter at the recorder's 17 ms. Each iteration is two seconds
// of the event loop; the counter "core_percent" is the process's CPU time over that wall time.

#include "shell/DictationActivity.h"
#include "audio/AudioMeter.h"
#include "core/Clock.h"
#include "ui/widget/control/FloatingWidgetManager.h"
#include "ui/widget/views/FloatingWidgetView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>

namespace {

class Controller final : public qh::DictationStatePublisher {
public:
    qh::DictationPhase value = qh::DictationPhase::Idle;
    qh::DictationPhase phase() const override { return value; }
    qh::DeliveryState deliveryState() const override { return {}; }
    std::optional<qh::RecordingNotice> recordingNotice() const override { return std::nullopt; }
    std::optional<qh::RecordingNotice> processingNotice() const override { return std::nullopt; }
    std::optional<qh::NoticeTimeline> feedbackTimeline() const override { return std::nullopt; }
    void publish(qh::DictationPhase p)
    {
        value = p;
        Q_EMIT phasePublished(p);
    }
};

// Two displays, so the pointer loop runs as it does on a desk with two monitors.
class Platform final : public qh::widget::FloatingWidgetPlatform {
public:
    QPointF pointerPosition() const override { return {640, 400}; }
    bool isMouseButtonHeld() const override { return false; }
};

double processSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop for `ms` and returns the share of one core the process used.
double corePercent(int ms)
{
    const double cpuStart = processSeconds();
    QElapsedTimer wall;
    wall.start();
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
    return 100.0 * (processSeconds() - cpuStart) / (double(wall.nsecsElapsed()) / 1e9);
}

struct Widget {
    Controller controller;
    qh::AudioMeterModel meter;
    std::unique_ptr<qh::widget::FloatingWidgetManager> manager;
    Widget()
    {
        qh::widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.platform = std::make_shared<Platform>();
        deps.makeRootView = [this](qh::widget::FloatingWidgetState &state, qh::DictationActivity &activity) -> QWidget * {
            auto *root = new qh::FloatingWidgetView(state, activity, qh::SystemClock::boot());
            root->setAudioMeter(&meter);
            return root;
        };
        manager = std::make_unique<qh::widget::FloatingWidgetManager>(std::move(deps));
        // Settle: the first show and paint are not part of the figure.
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }
};

void BM_IdleShown(benchmark::State &state)
{
    Widget widget;
    double percent = 0;
    for (auto _ : state)
        percent = corePercent(2000);
    state.counters["core_percent"] = percent;
    state.counters["shown"] = widget.manager->panel()->isVisible() ? 1 : 0;
}
BENCHMARK(BM_IdleShown)->Unit(benchmark::kMillisecond)->Iterations(3);

// Recording with the meter reading a voice rising and falling every `intervalMs`.
void measureRecording(benchmark::State &state, int intervalMs)
{
    Widget widget;
    widget.controller.publish(qh::DictationPhase::Recording);
    widget.meter.setHasSignal(true);
    QTimer readings;
    readings.setTimerType(Qt::PreciseTimer);
    double t = 0;
    QObject::connect(&readings, &QTimer::timeout, [&] {
        t += intervalMs / 1000.0;
        widget.meter.setLevel({0.12 + 0.1 * std::sin(t * 3), 0.3});
    });
    readings.start(intervalMs);
    double percent = 0;
    for (auto _ : state)
        percent = corePercent(2000);
    state.counters["core_percent"] = percent;
}

// The recorder's meter: 20 readings a second.
void BM_Recording(benchmark::State &state) { measureRecording(state, 50); }
BENCHMARK(BM_Recording)->Unit(benchmark::kMillisecond)->Iterations(3);

// The meter at the recording controller's own rate (a reading every 17 ms), so readings and
// display frames nearly coincide.
void BM_RecordingAtMeterRate(benchmark::State &state) { measureRecording(state, 17); }
BENCHMARK(BM_RecordingAtMeterRate)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Two displays side by side, so the pointer loop runs.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" QUILLHAVEN_SOURCE_DIR "/bench/ui/widget/two-screens.json");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
