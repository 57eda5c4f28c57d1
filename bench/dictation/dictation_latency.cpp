// Dictation latency of the real application against the bare speech engine, in one run.
//
// Run (from /work/main, after a full configure of build-e2e):
//   cmake --build build-e2e --target bench_dictation_latency
//   scripts/test-env build-e2e/bench/dictation/bench_dictation_latency
// (the first line also builds the application and the test editor it drives).
//
// BM_AppReleaseToText/<seconds>: the real quillhaven executable (fresh data and settings folders,
// onboarding done, a generated Whisper model of the real tiny size selected) dictates into the test
// editor: the dictation key is held through XTest while <seconds> of speech (jfk.wav, repeated)
// play into the virtual microphone; the time runs from the key release until the editor's field,
// read through AT-SPI, holds the transcript "TranscriptHistory.json" recorded for that dictation.
// BM_AppReleaseToTranscript/<seconds>: the same, until "TranscriptHistory.json" holds the new
// transcript (transcription without delivery).
// BM_BareWhisper/<seconds>: whisper_full alone over the same audio with the same model file and
// the options dictation uses (greedy, temperature 0 with whisper.cpp's own fallback, no context,
// processors - 2 threads clamped to 1…8; no voice-activity gate).
// BM_BareVad/<seconds>/<threads>: the voice-activity gate's Silero VAD alone over the same audio.
// Each is one dictation per repetition; the reported figures are the medians over repetitions.
// The app's overhead is BM_AppReleaseToText - BM_BareWhisper at the same length.
// A step the application cannot do yet (wiring not landed) ends the benchmark with an error that
// names it.

#include "DictationHarness.h"
#include "X11TestInput.h"

#include "modelgen/ModelGen.h"

#include "whisper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kSpeech = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");

// The tiny-size model in the build tree, written on first use (the same file whisper_bare uses).
QString tinyModelPath(QString *error)
{
    const auto spec = qh::modelgen::whisperPreset("tiny");
    const std::filesystem::path path = std::filesystem::path(QUILLHAVEN_BINARY_DIR) / "bench" / "models"
                                       / ("whisper-tiny-random-seed" + std::to_string(spec->seed) + ".bin");
    if (!std::filesystem::exists(path)) {
        const qh::modelgen::WriteResult written = qh::modelgen::writeWhisperModel(path, *spec);
        if (!written.ok) {
            *error = QString::fromStdString(written.error);
            return {};
        }
    }
    return QString::fromStdString(path.string());
}

QTemporaryDir &clipFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// <seconds> of speech as a WAV, written once.
QString clip(int seconds, QString *error)
{
    const QString path = clipFolder().filePath(QStringLiteral("speech-%1s.wav").arg(seconds));
    if (!QFile::exists(path))
        *error = writeSpeechClip(kSpeech, path, seconds);
    return path;
}

// The 16 kHz mono samples of a 16-bit PCM WAV written by writeSpeechClip.
std::vector<float> samplesOf(const QString &wav)
{
    QFile file(wav);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    if (bytes.size() <= 44)
        return {};
    std::vector<float> samples(std::size_t(bytes.size() - 44) / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        std::int16_t v = 0;
        std::memcpy(&v, bytes.constData() + 44 + 2 * i, 2);
        samples[i] = v / 32768.0f;
    }
    return samples;
}

int dictationThreads()
{
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(processors - 2, 1, 8);
}

void BM_BareWhisper(benchmark::State &state)
{
    whisper_log_set(
        [](ggml_log_level level, const char *text, void *) {
            if (level == GGML_LOG_LEVEL_ERROR)
                std::fputs(text, stderr);
        },
        nullptr);
    QString error;
    const QString model = tinyModelPath(&error);
    const QString wav = model.isEmpty() ? QString() : clip(int(state.range(0)), &error);
    const std::vector<float> samples = error.isEmpty() ? samplesOf(wav) : std::vector<float>{};
    if (samples.empty()) {
        state.SkipWithError(qPrintable(QStringLiteral("model or speech unavailable: %1").arg(error)));
        return;
    }
    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    std::unique_ptr<whisper_context, void (*)(whisper_context *)> ctx(
        whisper_init_from_file_with_params(model.toUtf8().constData(), cparams), whisper_free);
    if (!ctx) {
        state.SkipWithError("whisper_init failed");
        return;
    }
    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = dictationThreads();
    params.no_context = true;
    params.temperature = 0.0f;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.language = "en";
    for (auto _ : state) {
        if (whisper_full(ctx.get(), params, samples.data(), int(samples.size())) != 0) {
            state.SkipWithError("whisper_full failed");
            return;
        }
    }
    state.counters["audio_s"] = double(samples.size()) / WHISPER_SAMPLE_RATE;
    state.counters["threads"] = params.n_threads;
}

// The voice-activity gate dictation runs before transcribing: Silero VAD over the same audio
// with the gate's thread count (2) and with one thread, to show what the gate costs.
void BM_BareVad(benchmark::State &state)
{
    QString error;
    const QString wav = clip(int(state.range(0)), &error);
    const std::vector<float> samples = error.isEmpty() ? samplesOf(wav) : std::vector<float>{};
    const QByteArray model = QByteArrayLiteral(QUILLHAVEN_SOURCE_DIR "/resources/models/ggml-silero-v6.2.0.bin");
    if (samples.empty()) {
        state.SkipWithError(qPrintable(QStringLiteral("speech unavailable: %1").arg(error)));
        return;
    }
    whisper_vad_context_params cparams = whisper_vad_default_context_params();
    cparams.n_threads = int(state.range(1));
    cparams.use_gpu = false;
    std::unique_ptr<whisper_vad_context, void (*)(whisper_vad_context *)> ctx(
        whisper_vad_init_from_file_with_params(model.constData(), cparams), whisper_vad_free);
    if (!ctx) {
        state.SkipWithError("the Silero VAD model could not be loaded");
        return;
    }
    for (auto _ : state) {
        whisper_vad_segments *segments =
            whisper_vad_segments_from_samples(ctx.get(), whisper_vad_default_params(), samples.data(), int(samples.size()));
        if (!segments) {
            state.SkipWithError("VAD failed");
            return;
        }
        whisper_vad_free_segments(segments);
    }
}

// One application for all repetitions of one length; set up on first use.
struct AppSession {
    std::unique_ptr<DictationHarness> harness;
    QString error;
    QSet<QString> seen; // history ids of the dictations so far
};

AppSession &session()
{
    static AppSession s;
    if (s.harness || !s.error.isEmpty())
        return s;
    s.error = DictationHarness::checkEnvironment();
    QString model;
    if (s.error.isEmpty())
        model = tinyModelPath(&s.error);
    if (!s.error.isEmpty())
        return s;
    s.harness = std::make_unique<DictationHarness>();
    if (!s.harness->input().isValid())
        s.error = QStringLiteral("XTest or XInput 2 is missing");
    if (s.error.isEmpty())
        s.error = s.harness->prepare(model);
    s.harness->setVerboseLog(false);
    if (s.error.isEmpty())
        s.error = s.harness->startApp(kApp);
    return s;
}

// untilText false: the time ends when "TranscriptHistory.json" holds the new transcript (before
// delivery), which separates transcription from insertion.
void appDictation(benchmark::State &state, bool untilText)
{
    AppSession &s = session();
    QString error = s.error;
    const QString wav = error.isEmpty() ? clip(int(state.range(0)), &error) : QString();
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    DictationHarness &h = *s.harness;
    for (auto _ : state) {
        // A fresh, empty, focused editor per dictation.
        h.stopEditors();
        const qint64 editor = h.startEditor(kEditor, {}, &error);
        if (editor <= 0) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        h.pressDictationKey();
        const bool recording = waitUntil(
            [&] {
                const auto files = h.recordings();
                return std::any_of(files.begin(), files.end(), [](const RecordingFiles &r) { return r.hasAudio; });
            },
            5000);
        if (!recording) {
            h.releaseAllKeys();
            state.SkipWithError(qPrintable(QStringLiteral("no recording started: %1").arg(h.diagnoseNoRecording())));
            return;
        }
        error = h.playIntoMicrophone(wav, 120000);
        if (!error.isEmpty()) {
            h.releaseAllKeys();
            state.SkipWithError(qPrintable(error));
            return;
        }
        QElapsedTimer timer;
        h.releaseDictationKey();
        timer.start();
        std::optional<QList<HistoryEntry>> history;
        const bool recorded = waitUntil(
            [&] {
                history = h.history();
                return history && std::any_of(history->begin(), history->end(),
                                              [&](const HistoryEntry &e) { return !s.seen.contains(e.id); });
            },
            300000);
        if (!recorded) {
            state.SkipWithError(qPrintable(QStringLiteral("no transcript recorded in TranscriptHistory.json\n%1").arg(h.appLogTail())));
            return;
        }
        const double toHistory = double(timer.nsecsElapsed()) / 1e9;
        QString expected;
        for (const HistoryEntry &e : *history) {
            if (!s.seen.contains(e.id))
                expected = e.text;
            s.seen.insert(e.id);
        }
        const bool delivered = !untilText || waitUntil([&] { return h.editorText(editor) == expected; }, 60000);
        const double seconds = untilText ? double(timer.nsecsElapsed()) / 1e9 : toHistory;
        if (!delivered) {
            state.SkipWithError(qPrintable(QStringLiteral("the editor never held the recorded transcript \"%1\" (it holds \"%2\")")
                                               .arg(expected, h.editorText(editor).value_or(QStringLiteral("<unreadable>")))));
            return;
        }
        state.SetIterationTime(seconds);
        // The next dictation starts from a settled application (clipboard restored).
        waitUntil([] { return false; }, 1500);
    }
    state.counters["audio_s"] = double(state.range(0));
}

void BM_AppReleaseToText(benchmark::State &state) { appDictation(state, true); }
void BM_AppReleaseToTranscript(benchmark::State &state) { appDictation(state, false); }

BENCHMARK(BM_BareWhisper)->Arg(10)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareVad)->Args({10, 2})->Args({10, 1})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppReleaseToTranscript)->Arg(10)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppReleaseToText)->Arg(10)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BareWhisper)->Arg(30)->Arg(60)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AppReleaseToText)->Arg(30)->Arg(60)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppReleaseToTranscript)->Arg(30)->Arg(60)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // the clipboard and the event loop the harness runs
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    session().harness.reset();
    return 0;
}
