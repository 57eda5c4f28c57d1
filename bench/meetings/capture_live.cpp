// Both meeting tracks captured and segmented live, with Silero on both and no recognition:
// ten minutes of audio (jfk.wav looped) go through the rings, the 20 ms drain ticks, the segment
// writers (the system track resampled from 48 kHz stereo) and the segmentation pipeline. The
// producer is a thread standing in for the audio callbacks; the ticks are driven by hand, one per
// 20 ms of audio, so every tick does the work of a real one. Reported: the process's processor
// time as a share of one core over the audio's duration, and the tick's duration (median, p99).

#include "../speech/SpeechBenchSupport.h"

#include "audio/PCM16WAVFile.h"
#include "audio/CaptureRing.h"
#include "meetings/capture/MeetingRecorder.h"
#include "meetings/capture/live/MeetingSegmentationPipeline.h"
#include "speech/SileroStreamingVAD.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <mutex>

using namespace qh;

namespace {

const QString kJfk = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
const QString kSilero = QStringLiteral(QUILLHAVEN_SHARED_DIR "/models/ggml-silero-v6.2.0.bin");

double processCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A source that only remembers the ring it was given; the benchmark writes into it.
class FeedSource final : public MeetingAudioSource {
public:
    Status start(CaptureRing &ring) override
    {
        m_ring = &ring;
        return {};
    }
    void stop() override {}
    CaptureRing *ring() const { return m_ring; }

private:
    std::atomic<CaptureRing *> m_ring{nullptr};
};

void BM_CaptureAndSegmentTenMinutes(benchmark::State &state)
{
    const auto header = PCM16WAVFile::readHeader(kJfk);
    const std::vector<float> speech = *PCM16WAVFile::readSamples(kJfk, 0, header->sampleCount);
    constexpr double kSeconds = 600;
    constexpr int kTicks = int(kSeconds / 0.02);

    for (auto _ : state) {
        QTemporaryDir dir;
        auto mic = std::make_shared<FeedSource>();
        auto sys = std::make_shared<FeedSource>();
        auto clock = std::make_shared<std::atomic<uint64_t>>(1'000'000'000'000);
        MeetingRecorder::Dependencies deps;
        deps.microphone = mic;
        deps.system = sys;
        deps.hostTimeNow = [clock] { return clock->load(); };
        deps.hostToNanos = [](uint64_t t) { return t; };
        deps.availableDiskBytes = [](const QString &) -> std::optional<int64_t> { return int64_t(1) << 40; };
        deps.now = [] { return QDateTime::currentDateTimeUtc(); };
        MeetingRecorderTuning tuning;
        tuning.drainInterval = 3600; // ticks are driven by hand below
        const QString silero = kSilero;
        auto pipeline = std::make_shared<MeetingSegmentationPipeline>(dir.path(), [silero] {
            return std::unique_ptr<StreamingVAD>(SileroStreamingVAD::create(silero, 1, 16));
        });
        MeetingRecorder recorder(dir.path(), true, deps, tuning, pipeline);
        if (!QCoro::waitFor(recorder.start())) {
            state.SkipWithError("the recorder did not start");
            return;
        }
        std::vector<double> ticks;
        ticks.reserve(kTicks);
        std::vector<float> micBlock(320);
        std::vector<float> sysBlock(960 * 2);
        size_t position = 0;
        const double cpuBefore = processCpuSeconds();
        for (int t = 0; t < kTicks; ++t) {
            const uint64_t host = clock->load();
            for (size_t i = 0; i < 320; ++i) {
                const float s = speech[(position + i) % speech.size()];
                micBlock[i] = s;
                for (int k = 0; k < 3; ++k) {
                    sysBlock[(i * 3 + k) * 2] = s * 0.5f;
                    sysBlock[(i * 3 + k) * 2 + 1] = s * 0.5f;
                }
            }
            position += 320;
            mic.get()->ring()->writeBlock(micBlock.data(), 320, 1, host, 0, 16000);
            sys.get()->ring()->writeBlock(sysBlock.data(), 960, 2, host, 0, 48000);
            *clock += 20'000'000;
            const double took = recorder.captureQueue()
                                    .submit([&recorder] {
                                        const auto begin = std::chrono::steady_clock::now();
                                        recorder.tick();
                                        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
                                    })
                                    .result();
            ticks.push_back(took);
        }
        (void)QCoro::waitFor(recorder.stop(MeetingCaptureJournal::StopReason::User));
        pipeline->finishBlocking();
        const double cpu = processCpuSeconds() - cpuBefore;
        std::sort(ticks.begin(), ticks.end());
        state.counters["core_percent"] = cpu / kSeconds * 100.0;
        state.counters["tick_median_ms"] = ticks[ticks.size() / 2];
        state.counters["tick_p99_ms"] = ticks[size_t(double(ticks.size() - 1) * 0.99)];
        state.counters["cpu_seconds"] = cpu;
    }
}

} // namespace

BENCHMARK(BM_CaptureAndSegmentTenMinutes)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::quietEngineLogs();
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.*.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
