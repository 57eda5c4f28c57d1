// The live transcription queue against its engine alone: for segments of jfk.wav already on
// disk, the time from enqueueing a job to its record in "segments.ndjson" is compared with the
// time the engine itself spent on the same samples within that job (a timing wrapper around the
// engine), so machine load falls on both sides alike. Whisper of the real tiny size with random
// weights and bounded decoding. Reported: both medians and the median of the per-job overhead.

#include "../speech/SpeechBenchSupport.h"

#include "audio/PCM16WAVFile.h"
#include "meetings/capture/MeetingTrackWriter.h"
#include "meetings/capture/live/MeetingTranscriptionQueue.h"
#include "modelgen/ModelGen.h"
#include "speech/WhisperContext.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <algorithm>

using namespace qh;

namespace {

const QString kJfk = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");

// The engine, timing each of its calls.
class TimedEngine final : public MeetingASREngine {
public:
    explicit TimedEngine(std::shared_ptr<MeetingASREngine> inner) : m_inner(std::move(inner)) {}
    QString identifier() const override { return m_inner->identifier(); }
    QCoro::Task<Result<MeetingSegmentASR>> transcribe(std::vector<float> samples, MeetingLanguagePolicy policy, double speechSeconds,
                                                      WhisperAbortFlagPtr abort) override
    {
        QElapsedTimer timer;
        timer.start();
        auto running = m_inner->transcribe(std::move(samples), std::move(policy), speechSeconds, std::move(abort));
        auto result = co_await running;
        lastMs = double(timer.nsecsElapsed()) / 1e6;
        co_return result;
    }
    double lastMs = 0;

private:
    std::shared_ptr<MeetingASREngine> m_inner;
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_QueueAgainstEngine(benchmark::State &state)
{
    const std::string model = bench::tinyModelPath();
    WhisperDecodingOptions options = WhisperMeetingEngine::meetingOptions();
    options.temperatureIncrement = 0.0f;
    options.maxTokens = 8;
    auto context = std::make_shared<WhisperContext>(options);
    if (!bench::wait(context->load(QString::fromStdString(model)))) {
        state.SkipWithError("the model did not load");
        return;
    }
    auto engine = std::make_shared<TimedEngine>(std::make_shared<WhisperMeetingEngine>(context, QStringLiteral("tiny"), options, false));

    const auto header = PCM16WAVFile::readHeader(kJfk);
    const std::vector<float> speech = *PCM16WAVFile::readSamples(kJfk, 0, header->sampleCount);
    QTemporaryDir dir;
    {
        auto writer = MeetingTrackWriter::create(MeetingTrack::Microphone, 1, dir.path(), {}, {}, false);
        (void)(*writer)->append(speech.data(), speech.size(), {CaptureRing::Stamp{0, 1, 0, uint32_t(speech.size()), 16000}});
        (void)(*writer)->close();
    }
    // Segments of 2 to 4 s across the recording; the first makes the queue's engine.
    std::vector<MeetingSegmentJob> jobs;
    for (int64_t start = 0; start + 64000 <= int64_t(speech.size()); start += 24000)
        jobs.push_back({MeetingTrack::Microphone, 1, {start, start + 32000 + (start % 32000), start + 1600, start + 30000, MeetingSpeechSegment::CutReason::Silence, 0.9f}, 0.9f});

    std::vector<double> queueMs;
    std::vector<double> engineMs;
    std::vector<double> overheadMs;
    for (auto _ : state) {
        MeetingTranscriptionQueue queue(
            dir.path(), [engine]() -> QCoro::Task<Result<std::shared_ptr<MeetingASREngine>>> { co_return std::shared_ptr<MeetingASREngine>(engine); },
            {QStringLiteral("en")});
        for (const MeetingSegmentJob &job : jobs) {
            // The queue: from the job to its final record.
            QElapsedTimer through;
            through.start();
            queue.enqueue(job);
            QEventLoop loop;
            QTimer poll;
            const QString key = job.key();
            QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
                for (const auto &r : queue.orderedRecords()) {
                    if (r.key == key && r.status != MeetingSegmentRecord::Status::Pending)
                        loop.quit();
                }
            });
            poll.start(1);
            loop.exec();
            queueMs.push_back(double(through.nsecsElapsed()) / 1e6);
            engineMs.push_back(engine->lastMs);
            overheadMs.push_back(queueMs.back() - engineMs.back());
        }
        QCoro::waitFor(queue.close());
        QFile::remove(dir.filePath(MeetingSegmentRecord::fileName));
    }
    state.counters["engine_median_ms"] = median(engineMs);
    state.counters["queue_median_ms"] = median(queueMs);
    state.counters["overhead_median_ms"] = median(overheadMs);
}

} // namespace

BENCHMARK(BM_QueueAgainstEngine)->Unit(benchmark::kSecond)->Iterations(1);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bench::quietEngineLogs();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
