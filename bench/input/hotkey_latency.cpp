// Latency from a key event in the X server to the dictation toggle on the main thread, through
// the XInput2 observer thread, the hand-over to the main thread and the hotkey manager.
// Needs an X server with XInput2 and XTest (run under scripts/test-env or xvfb-run):
//   scripts/build bench_hotkey_latency && scripts/test-env build/bench/input/bench_hotkey_latency
//
// BM_KeyToToggle/loaded:<0|1>: 300 presses and releases of the dictation key (Right Ctrl); each
// press is timed until the controller is asked to toggle. The main thread waits the way the
// application's does, asleep in its event loop (a loop of bare processEvents() calls is a busy
// thread, which the scheduler then runs after the others, and which the application never is).
//   loaded:1   stress-ng keeps every core busy at normal priority, in a session of its own
// A press or a release that never arrives ends the benchmark with an error: it is a lost key,
// not a slow one.

#include "BusyMachine.h"
#include "HotkeyFakes.h"
#include "X11TestInput.h"

#include "core/AppDefaults.h"
#include "core/Clock.h"
#include "core/EventWait.h"
#include "input/HotkeyManager.h"
#include "platform/x11/X11Hotkeys.h"
#include "platform/x11/X11InputObserver.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <optional>
#include <vector>

using namespace qh;

namespace {

void BM_KeyToToggle(benchmark::State &state)
{
    std::optional<bench::BusyMachine> busy;
    if (state.range(0) != 0) {
        busy.emplace();
        if (const QString error = busy->start(); !error.isEmpty()) {
            state.SkipWithError(qPrintable(error));
            return;
        }
    }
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
    int presses = 0;
    for (auto _ : state) {
        const int before = controller.toggles;
        QElapsedTimer timer;
        timer.start();
        input.key("Control_R", true);
        ++presses;
        if (!processEventsUntil([&] { return controller.toggles > before; }, 2000)) {
            state.SkipWithError(qPrintable(QStringLiteral("press %1 never reached the controller").arg(presses)));
            break;
        }
        latenciesMs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        state.PauseTiming();
        input.key("Control_R", false);
        const bool released = processEventsUntil(
            [&] { return manager.gestureState().physical == HotkeyGestureStateMachine::Physical::Idle; }, 2000);
        state.ResumeTiming();
        if (!released) {
            state.SkipWithError(qPrintable(QStringLiteral("release %1 never reached the hotkey manager").arg(presses)));
            break;
        }
    }
    if (latenciesMs.empty())
        return;
    std::sort(latenciesMs.begin(), latenciesMs.end());
    auto percentile = [&](double p) { return latenciesMs[std::min(latenciesMs.size() - 1, static_cast<size_t>(p * static_cast<double>(latenciesMs.size())))]; };
    state.counters["p50_ms"] = percentile(0.50);
    state.counters["p99_ms"] = percentile(0.99);
    state.counters["max_ms"] = latenciesMs.back();
}
BENCHMARK(BM_KeyToToggle)->ArgName("loaded")->Arg(0)->Arg(1)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
