// Whole-recording transcription of jfk.wav through LocalTranscriptionService against a bare
// whisper_full on the same generated tiny-size model, in one run: the service should add almost
// nothing (reading the file, the gate and the quality measure run beside inference).

#include "speech/LocalTranscriptionService.h"

#include "SpeechBenchSupport.h"

#include "whisper.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>

namespace {

constexpr int kThreads = 2;

using qh::bench::quietEngineLogs;
using qh::bench::tinyModelPath;

const QString jfkPath = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");

qh::WhisperDecodingOptions benchOptions()
{
    qh::WhisperDecodingOptions o;
    o.threadCount = kThreads;
    o.temperatureIncrement = 0.0f; // a random model "fails" every pass; no fallback re-runs
    return o;
}

template<typename T>
T wait(QCoro::Task<T> task)
{
    std::optional<T> out;
    [](QCoro::Task<T> t, std::optional<T> *slot) -> QCoro::Task<void> { slot->emplace(co_await std::move(t)); }(
        std::move(task), &out);
    while (!out)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return std::move(*out);
}

void BM_BareWhisperFull(benchmark::State &state)
{
    quietEngineLogs();
    const std::string path = tinyModelPath();
    qh::DefaultAudioSampleReader reader;
    auto samples = reader.readSamples(jfkPath);
    whisper_context_params cparams = whisper_context_default_params();
    cparams.flash_attn = true;
    whisper_context *ctx = path.empty() ? nullptr : whisper_init_from_file_with_params(path.c_str(), cparams);
    if (!ctx || !samples.ok()) {
        state.SkipWithError("tiny model or jfk.wav unavailable");
        return;
    }
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = kThreads;
    params.language = "en";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.print_special = false;
    params.temperature = 0.0f;
    params.temperature_inc = 0.0f;
    for (auto _ : state) {
        whisper_reset_timings(ctx);
        if (whisper_full(ctx, params, samples.value().data(), static_cast<int>(samples.value().size())) != 0) {
            state.SkipWithError("whisper_full failed");
            break;
        }
    }
    whisper_free(ctx);
}
BENCHMARK(BM_BareWhisperFull)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ServiceTranscribe(benchmark::State &state)
{
    quietEngineLogs();
    const std::string path = tinyModelPath();
    const bool withGate = state.range(0) != 0;
    std::shared_ptr<qh::VoiceActivityGating> gate;
    if (withGate)
        gate = std::make_shared<qh::WhisperVoiceActivityGate>(QStringLiteral(QUILLHAVEN_SHARED_DIR "/models/ggml-silero-v6.2.0.bin"));
    qh::LocalTranscriptionService service(benchOptions(), gate);
    const qh::TranscriptionModel model{QStringLiteral("tiny"), QStringLiteral("Tiny"), QString::fromStdString(path)};
    if (path.empty() || !wait(service.loadModel(model, {})).ok()) {
        state.SkipWithError("tiny model unavailable");
        return;
    }
    qh::TranscriptionRequest request;
    request.audioPath = jfkPath;
    request.model = model;
    request.languageHint = QStringLiteral("en");
    for (auto _ : state) {
        auto result = wait(service.transcribe(request));
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.error().errorDescription()));
            break;
        }
    }
    wait(service.unloadModel().then([] { return true; }));
}
BENCHMARK(BM_ServiceTranscribe)->Arg(0)->Arg(1)->ArgName("gate")->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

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
