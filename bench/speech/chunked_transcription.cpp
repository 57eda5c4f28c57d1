// Chunked dictation: the time from the end of a 30 s recording streamed in real time to the
// final transcript, against transcribing the last chunk (the tail with its context window)
// alone on the same generated tiny-size model. Chunks are transcribed while the recording
// grows, so after release only the tail should remain.

#include "speech/DictationTranscriberHandle.h"

#include "audio/PCM16WAVFile.h"
#include "core/EventWait.h"
#include "speech/SileroStreamingVAD.h"
#include "SpeechBenchSupport.h"

#include "whisper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <thread>

namespace {

using qh::bench::quietEngineLogs;
using qh::bench::tinyModelPath;
using qh::bench::wait;


// 30 s of speech: jfk.wav repeated.
std::vector<float> thirtySeconds()
{
    auto jfk = qh::PCM16WAVFile::readSamples(QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav"), 0, 176000);
    std::vector<float> out;
    while (jfk.ok() && out.size() < 480000)
        out.insert(out.end(), jfk.value().begin(), jfk.value().end());
    out.resize(480000);
    return out;
}

QByteArray pcm(const std::vector<float> &samples, size_t from, size_t to)
{
    QByteArray block;
    for (size_t i = from; i < to; ++i) {
        const auto s = qint16(std::lround(std::clamp(samples[i], -1.0f, 1.0f) * 32767));
        block.append(char(s & 0xff)).append(char((s >> 8) & 0xff));
    }
    return block;
}

qh::WhisperDecodingOptions options()
{
    qh::WhisperDecodingOptions o;
    o.threadCount = 2;
    o.temperatureIncrement = 0.0f;
    return o;
}

void BM_ChunkedFinishAfterRelease(benchmark::State &state)
{
    quietEngineLogs();
    const std::string model = tinyModelPath();
    qh::LocalTranscriptionService service(options(), nullptr);
    if (model.empty() || !wait(service.loadModel({QStringLiteral("tiny"), QStringLiteral("Tiny"), QString::fromStdString(model)}, {})).ok()) {
        state.SkipWithError("tiny model unavailable");
        return;
    }
    const std::vector<float> speech = thirtySeconds();
    const QString silero = QStringLiteral(QUILLHAVEN_SHARED_DIR "/models/ggml-silero-v6.2.0.bin");
    QTemporaryDir dir;
    double tailBaselineMs = 0;
    double finishMs = 0;
    double chunks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("rec.wav"));
        QFile::remove(path);
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            QByteArray header("RIFF\0\0\0\0WAVEfmt \x10\0\0\0\x01\0\x01\0\x80\x3e\0\0\0\x7d\0\0\x02\0\x10\0data\0\0\0\0", 44);
            f.write(header);
        }
        std::atomic<bool> written{false};
        std::thread writer([&] {
            QFile file(path);
            file.open(QIODevice::Append);
            for (size_t at = 0; at < speech.size(); at += 1600) {
                file.write(pcm(speech, at, std::min(speech.size(), at + 1600)));
                file.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            written = true;
        });
        qh::DictationTranscriber::Setup setup;
        setup.operationID = QUuid::createUuid();
        setup.language = qh::DictationLanguagePlan::make(true, {}, {}, false);
        qh::DictationTranscriberHandle handle(setup, &service, std::make_shared<qh::GrowingWAVSource>(path),
                                              [silero] { return qh::makeStreamingVAD(silero, 4); }, std::nullopt);
        // Asleep between events: the chunks are recognised meanwhile, and a loop of processEvents
        // with a time limit would spin a processor beside them.
        (void)qh::processEventsUntil([&] { return written.load(); });
        writer.join();
        state.ResumeTiming();

        QElapsedTimer timer;
        timer.start();
        auto result = wait(handle.result(int64_t(speech.size())));
        finishMs += double(timer.nsecsElapsed()) / 1e6;

        state.PauseTiming();
        if (!result.ok()) {
            state.SkipWithError("transcription failed");
            break;
        }
        const auto &report = result.value().report;
        chunks += double(report.chunks);
        // The last chunk alone: the tail (or the last 12 s when the chunks covered everything)
        // with up to 8 s of context.
        const int64_t tailStart = report.tailSeconds > 0 ? int64_t(report.committedSeconds * 16000) : int64_t(speech.size()) - 12 * 16000;
        const int64_t windowStart = std::max<int64_t>(0, tailStart - 8 * 16000);
        auto last = qh::makeSampleBuffer(std::vector<float>(speech.begin() + windowStart, speech.end()));
        timer.restart();
        wait(service.transcribeSamples(last, QStringLiteral("en"), nullptr, false));
        tailBaselineMs += double(timer.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["finish_ms"] = finishMs / n;
    state.counters["last_chunk_alone_ms"] = tailBaselineMs / n;
    state.counters["ratio"] = tailBaselineMs > 0 ? finishMs / tailBaselineMs : 0;
    state.counters["chunks"] = chunks / n;
}
BENCHMARK(BM_ChunkedFinishAfterRelease)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.speech.info=false"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
