// The recorder's cost: CPU used over a long recording from the test environment's virtual
// microphone, and the time from the start call until the file starts to grow. Run under
// scripts/test-env; QUILLHAVEN_BENCH_SECONDS shortens the recording (default 60 s).

#include "audio/PCM16WAVFile.h"
#include "audio/RecorderPCMWriter.h"
#include "platform/pulse/PulseAudioRecorder.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulseInputDevices.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <sys/resource.h>
#include <thread>
#include <vector>

using namespace qh;
using Clock = std::chrono::steady_clock;

namespace {

// User plus system time of the whole process, so all its threads count, the calling one included.
// Only the difference between two readings is meaningful: 1 s and 250,000 µs reads as 1.25.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_RecorderSixtySeconds(benchmark::State &state)
{
    auto connection = PulseConnection::create(QStringLiteral("Quillhaven benchmark"));
    if (!connection.ok()) {
        state.SkipWithError("PulseAudio is not reachable (run under scripts/test-env)");
        return;
    }
    PulseInputSnapshotProvider provider(*connection);
    const auto snapshot = provider.snapshot();
    if (!snapshot.defaultInputDeviceID) {
        state.SkipWithError("no default input source");
        return;
    }
    // An unset or non-numeric variable reads as 0, so it falls back to 60 just as a negative value
    // does.
    const int seconds = qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_SECONDS") > 0 ? qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_SECONDS") : 60;
    QTemporaryDir dir;
    for (auto _ : state) {
        PulseAudioRecorder recorder(*connection);
        const QString path = dir.filePath(QStringLiteral("bench.wav"));
        // Taken before the start call, so the first-write figure includes the time that call
        // itself takes.
        const auto start = Clock::now();
        if (!recorder.startRecording(*snapshot.defaultInputDeviceID, path).ok()) {
            state.SkipWithError("the recorder did not start");
            return;
        }
        // Time to first write: until the file holds samples.
        double firstWriteMs = -1;
        // The wait is bounded: if no samples show up within 2 s, firstWriteMs stays -1 and is
        // reported as that, and the run carries on.
        while (Clock::now() - start < std::chrono::seconds(2)) {
            // Early reads may fail or show zero samples; both just mean another try 1 ms later,
            // which also limits the figure's resolution.
            auto header = PCM16WAVFile::readHeader(path);
            if (header.ok() && header->sampleCount > 0) {
                firstWriteMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // The recorder's steady cost, without this loop's own polling.
        const double cpuStart = processCpuSeconds();
        const auto steadyStart = Clock::now();
        // The deadline counts from the start call, not from here, so the polling time is part of
        // the recording length: a first write after 40 ms leaves about 59.96 s of a 60 s run to
        // measure.
        std::this_thread::sleep_until(start + std::chrono::seconds(seconds));
        const double cpu = processCpuSeconds() - cpuStart;
        const double steady = std::chrono::duration<double>(Clock::now() - steadyStart).count();
        // Read before the stop call, so finishing the file is in neither the wall time nor the CPU
        // share.
        const double wall = std::chrono::duration<double>(Clock::now() - start).count();
        const auto artifact = recorder.stopRecording();
        state.SetIterationTime(wall);
        // Divided by the steady stretch rather than the wall time, to match the span of the CPU
        // readings: 0.3 s of CPU over 60 s gives 0.5.
        state.counters["cpu_percent_of_one_core"] = 100.0 * cpu / steady;
        state.counters["first_write_ms"] = firstWriteMs;
        state.counters["first_block_ms"] = double(recorder.firstBlockLatencyNanos()) / 1e6;
        state.counters["recorded_seconds"] = artifact ? artifact->duration : 0;
    }
}
BENCHMARK(BM_RecorderSixtySeconds)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The writer's own cost per second of 16 kHz audio handed over in 10 ms blocks.
void BM_WriterOneSecond(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("writer.wav"));
    // 160 samples at 16,000 per second are 10 ms, so the 100 writes below make 16,000 samples, one
    // second.
    std::vector<float> block(160, 0.25f);
    for (auto _ : state) {
        // A new writer per iteration on the same path; opening and finishing the file are inside
        // the timed loop and count towards the result.
        RecorderPCMWriter writer;
        (void)writer.open(path, 16000, 4096);
        for (int i = 0; i < 100; ++i)
            benchmark::DoNotOptimize(writer.write(block.data(), 160, 1));
        benchmark::DoNotOptimize(writer.finish(path));
    }
}
BENCHMARK(BM_WriterOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
