// Latency from a key event in the X server to the dictation toggle on the main thread, through
// the XInput2 observer thread, the hand-over to the main thread and the hotkey manager.
// Needs an X server with XInput2 and XTest (run under scripts/test-env or xvfb-run).

#include "HotkeyFakes.h"
#include "X11TestInput.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "input/HotkeyManager.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11InputObserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace qh;

namespace {

bool spinUntil(const std::function<bool()> &done, int timeoutMs = 2000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

void BM_KeyToToggle(benchmark::State &state)
{
    QTemporaryDir dir;
    AppDefaults defaults(dir.filePath(QStringLiteral("defaults.conf")), QStringLiteral("org.quillhaven.Bench"));
    X11Hotkeys::Paths paths{dir.filePath(QStringLiteral("FnUsage.json")), dir.filePath(QStringLiteral("FnKeyLease.json")), {}};
    X11Hotkeys x11(SystemClock::monotonic(), defaults, paths);
    if (!x11.isAvailable()) {
        state.SkipWithError(qPrintable(x11.unavailableReason()));
        return;
    }
    test::X11TestInput input;
    if (!input.isValid()) {
        state.SkipWithError("no test input device");
        return;
    }
    test::FakeDictationController controller;
    HotkeyManager manager(controller, defaults, SystemClock::monotonic(), true, x11.listeners());
    manager.refreshMonitoring();
    x11.observer()->sync();

    std::vector<double> latenciesMs;
    latenciesMs.reserve(static_cast<size_t>(state.max_iterations));
    for (auto _ : state) {
        const int before = controller.toggles;
        QElapsedTimer timer;
        timer.start();
        input.key("Control_R", true);
        if (!spinUntil([&] { return controller.toggles > before; })) {
            state.SkipWithError("the key press never reached the controller");
            break;
        }
        latenciesMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        input.key("Control_R", false);
        spinUntil([&] { return manager.gestureState().physical == HotkeyGestureStateMachine::Physical::Idle; });
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
    if (latenciesMs.empty())
        return;
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto percentile = [&](double p) { return latenciesMs[std::min(latenciesMs.size() - 1, static_cast<size_t>(p * static_cast<double>(latenciesMs.size())))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latenciesMs.back();
}
BENCHMARK(BM_KeyToToggle)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
