// Dictation latency of the real application against the bare speech engine, in one run.
//
// Run (from the source root; scripts/build builds the application and the test editor with it):
//   scripts/build bench_dictation_latency && scripts/test-env build/bench/dictation/bench_dictation_latency
// (QUILLHAVEN_BUILD_DIR=<dir> builds elsewhere: run <dir>/bench/dictation/bench_dictation_latency).
// QUILLHAVEN_BENCH_TRACE=1 runs the application with its pipeline trace and prints, for every
// dictation, its timed log from the key release on (slower; for finding where the time goes).
// QUILLHAVEN_BENCH_MEMORY=1 prints the application's resident memory by kind and its largest
// mappings at idle and after each dictation (for finding what a dictation leaves behind).
//
// BM_AppReleaseToText/audio_s:<seconds>/loaded:<0|1|2>/fixed:<0|1|2|3>: the real quillhaven executable
// (fresh data and settings folders, onboarding done, English chosen as the dictation language, a
// generated Whisper model of the real tiny size selected) dictates into the test editor: the
// dictation key is held through XTest while <seconds> of speech (jfk.wav, repeated) play into the
// virtual microphone; the time runs from the key release until the editor's text changes (the
// editor reports it on its pipe; the field, read through AT-SPI afterwards, must hold exactly the
// transcript "TranscriptHistory.json" recorded for that dictation). After each dictation
// and so under the same load, whisper_full alone runs over the recording the application made (a
// random-weight model decodes each audio differently) with the same model file, threads and
// options. A random-weight model "fails" every temperature and decodes every window to its token
// limit, and its random timestamps step through the audio in a way that follows every detail of
// it (a recording made under load took eight times the passes). So both sides decode greedily at
// temperature 0 without fallback, one segment of at most kMaxTokens tokens per 30-second window:
// the same work for any audio of a length (the application through QUILLHAVEN_WHISPER_MAX_TOKENS
// and QUILLHAVEN_WHISPER_TEMPERATURE_INC).
//   loaded:1   stress-ng keeps every core busy at normal priority (one worker per processor, in
//              a session of its own) from before the first dictation to after the last
//   loaded:2   a desktop's background instead: a process of its own session wakes at 60 Hz and
//              works 2 ms each time, as a compositor does (0.12 of a processor)
//   fixed:1    the application runs with the old fixed thread count (processors - 2, 1…8;
//              QUILLHAVEN_WHISPER_THREADS; QUILLHAVEN_BENCH_FIXED_THREADS sets another count) instead of choosing from the free processors
//   fixed:2    with every processor this process may use; fixed:3 with one fewer
// Counters, each the median over the repetitions of per-dictation values:
//   overhead_ms  release to text minus the bare run: what the application adds (the headline)
//   threads      the threads of the application's last run (its "thread_budget" log line), which
//                the bare run uses too
//   bare_s       the bare run, after the processors idled as long as the recording lasted (up to
//                10 s; no pause when the application transcribed chunks while recording), as the
//                application's own run starts on processors that idled while the user spoke
//   bare_warm_s  a second bare run right after that one, for reference
//   ratio        release to text over the bare run
//   vs_idle      release to text over the median of loaded:0/fixed:0 of the same length in
//                this run (that one runs first). Goal: at most 2 for loaded:1/fixed:0
//   vs_one_fewer fixed:2 over the median of fixed:3 of the same load and length in this run
//                (that one runs first). Goal: at most 1 beside the 60 Hz wake-ups (loaded:2): a
//                desktop's background does not make every processor slower than all but one
//   pipeline_ms  release to text minus the application's own recognition time (its pipeline
//                trace), which counts the WAV read, the voice-activity gate and the quality
//                measure as recognition: those are in overhead_ms, not here
//   after_recognition_ms
//                release to text minus the application's own release to the end of recognition
//                (its log and "asr_completed" record): term correction, the insertion decision,
//                the focus check, the paste chord and the editor's paste. Each dictation's line
//                names its steps
//   rss_idle_mb  the application's resident memory when started, before any dictation
//   rss_after_mb its resident memory after a dictation, once the model is unloaded
//   history_s    release until the history holds the transcript
//   chunks, tail_s, bare_tail_s, tail_overhead_ms
//                when the application transcribed while the user spoke: the chunks done before
//                the release, the seconds left for after it, the bare run over that last stretch
//                with the 8 s of context the application gives it, and release to text minus it.
//                A chunk still being transcribed at the release adds its rest: a generated
//                random-weight model decodes every window to its token limit (seconds each), so
//                the chunk cut just before the release is often still running
//   model_wait_ms
//                how long the release waited for the model the press began to load
//   drafts, draft_used
//                the passes the application made while the key was held over what had been said
//                (one at each stretch of speech its detector closed) and whether the release took
//                the last one's words instead of recognising again (1) or not (0)
// BM_AppReleaseAfterPause/audio_s:<seconds>/pause_ms:<ms>: the same, with <ms> of silence after the
//                speech before the key's release, as a user who has finished speaking lets go
// BM_AppReleaseToTextBalanced/...: the same with a generated model file of the size of "Balanced"
//                (about 547 MB, written once into the build tree), so the load on the first press
//                after an unload is measured too; the bare run uses that file as well. Slow: on two
//                processors with one decoding thread a dictation and its bare run take minutes.
// BM_AppFirstAfterLaunch/model:<0|1>/languages:<1|2>: a fresh launch dictates three times;
//                first_over_third is release to text of the first over the third (goal: at most
//                1.1). With English alone chosen the first after a launch carries the
//                foreign-language check that is due then; with English and German each dictation's
//                language is detected between the two. Each dictation's line gives its language
//                decision.
// BM_AppThreadsVsBest/audio_s:10: after each dictation the bare run over its recording with every
//                thread count; budget_vs_best is the bare run at the application's count over the
//                fastest (goal: at most 1.1 on an idle machine).
// BM_BareWhisper/<seconds>/<threads>: the bare run alone, for reference.
// BM_BareVad/<seconds>/<threads>: the voice-activity gate's Silero VAD alone over the same audio.
// BM_BareLastStretch/audio_s:<s>/threads:<n>/stretch_ms:<ms>: the bare run over the whole clip
//                against its last stretch alone, with the 30 s encoder window and with one sized to it.
// The machine's other work slows both sides alike; compare the paired counters, not times of
// separate runs. A step the application cannot do yet ends the benchmark with an error naming it.

#include "BusyMachine.h"
#include "ResidentMemory.h"
#include "DictationHarness.h"
#include "audio/PCM16WAVFile.h"
#include "X11TestInput.h"

#include "modelgen/ModelGen.h"

#include "whisper.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <sched.h>
#include <signal.h>
#include <unistd.h>

using namespace qh::test;

namespace {

const QString kApp = QStringLiteral(QUILLHAVEN_APP);
const QString kEditor = QStringLiteral(QUILLHAVEN_TEST_EDITOR);
const QString kSpeech = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
// The decoder's bound on both sides: tokens per segment, no temperature fallback.
constexpr int kMaxTokens = 32;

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

// A model file of the size of "Balanced" (the q5_0 large turbo: 32 encoder layers, 4 decoder
// layers, 1280 wide, 128 mel bands; about 547 MB), random weights, in the build tree, written
// on first use. Its load is what the first press after an unload waits for.
QString balancedModelPath(QString *error)
{
    qh::modelgen::WhisperModelSpec spec;
    spec.n_vocab = 51866;
    spec.n_audio_ctx = 1500;
    spec.n_audio_state = spec.n_text_state = 1280;
    spec.n_audio_head = spec.n_text_head = 20;
    spec.n_audio_layer = 32;
    spec.n_text_layer = 4;
    spec.n_text_ctx = 448;
    spec.n_mels = 128;
    spec.ftype = qh::modelgen::FileType::Q5_0;
    spec.seed = 7;
    const std::filesystem::path path = std::filesystem::path(QUILLHAVEN_BINARY_DIR) / "bench" / "models"
                                       / "whisper-balanced-size-random-seed7.bin";
    if (!std::filesystem::exists(path)) {
        std::filesystem::create_directories(path.parent_path());
        const qh::modelgen::WriteResult written = qh::modelgen::writeWhisperModel(path, spec);
        if (!written.ok) {
            *error = QString::fromStdString(written.error);
            return {};
        }
    }
    return QString::fromStdString(path.string());
}

// The model a case runs on: 0 the tiny size, 1 the size of "Balanced".
QString modelPath(int model, QString *error)
{
    return model == 1 ? balancedModelPath(error) : tinyModelPath(error);
}

QTemporaryDir &clipFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// <seconds> of speech as a WAV, then <pauseMs> of silence, written once.
QString clip(int seconds, QString *error, int pauseMs = 0)
{
    const QString path = clipFolder().filePath(QStringLiteral("speech-%1s-pause-%2ms.wav").arg(seconds).arg(pauseMs));
    if (QFile::exists(path))
        return path;
    *error = writeSpeechClip(kSpeech, path, seconds);
    if (!error->isEmpty() || pauseMs <= 0)
        return path;
    // The silence after the data chunk, which the clip's writer puts last; its sizes grown to match.
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        *error = QStringLiteral("cannot extend %1").arg(path);
        return path;
    }
    QByteArray bytes = file.readAll();
    const qsizetype dataAt = bytes.indexOf("data");
    if (dataAt < 0) {
        *error = QStringLiteral("%1 has no data chunk").arg(path);
        return path;
    }
    bytes.append(QByteArray(qsizetype(pauseMs) * 16 * 2, '\0')); // 16 kHz, 16-bit mono
    const auto put32 = [&bytes](qsizetype at, quint32 v) { std::memcpy(bytes.data() + at, &v, 4); };
    put32(4, quint32(bytes.size() - 8));
    put32(dataAt + 4, quint32(bytes.size() - dataAt - 8));
    if (!file.seek(0) || file.write(bytes) != bytes.size())
        *error = QStringLiteral("cannot extend %1").arg(path);
    return path;
}

// The samples of a 16 kHz mono 16-bit PCM WAV (the clips, and the application's recordings),
// read as the application reads them.
std::vector<float> samplesOf(const QString &wav)
{
    const auto header = qh::PCM16WAVFile::readHeader(wav);
    if (!header.ok())
        return {};
    auto samples = qh::PCM16WAVFile::readSamples(wav, 0, header.value().sampleCount);
    return samples.ok() ? std::move(samples.value()) : std::vector<float>{};
}

// The processors this process may run on (its affinity mask), as the application's budget counts them.
int allowedProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) != 0)
        return int(std::max(1u, std::thread::hardware_concurrency()));
    return std::max(1, CPU_COUNT(&set));
}

// The application's old fixed thread count: processors - 2, 1…8; QUILLHAVEN_BENCH_FIXED_THREADS
// sets another one, to time the application itself at each count.
int fixedThreads()
{
    if (const int chosen = qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_FIXED_THREADS"); chosen > 0)
        return chosen;
    const int processors = int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(processors - 2, 1, 8);
}

// The thread setting of a `fixed` argument: 0 the application's budget, else a fixed count
// (1: the old one, 2: every processor, 3: every processor but one).
int threadSetting(int fixedArg)
{
    switch (fixedArg) {
    case 0: return 0;
    case 2: return allowedProcessors();
    case 3: return std::max(1, allowedProcessors() - 1);
    default: return fixedThreads();
    }
}

// The value of `key` in the last "thread_budget" line of the application's log.
std::optional<QString> lastBudgetField(const QString &log, const QString &key)
{
    const QRegularExpression line(QStringLiteral("thread_budget [^\\n]*\\b%1=(\\S+)").arg(key));
    QRegularExpressionMatch last;
    for (auto it = line.globalMatch(log); it.hasNext();)
        last = it.next();
    return last.hasMatch() ? std::optional(last.captured(1)) : std::nullopt;
}

// VmRSS of a process in MB; none when it cannot be read.
std::optional<double> residentMB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (pid <= 0 || !status.open(QIODevice::ReadOnly))
        return std::nullopt;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return std::nullopt;
}

using qh::bench::BusyMachine;
using qh::bench::DesktopWakeups;
using qh::bench::printResidentMemory;

// whisper.cpp alone, with dictation's options. Each run gets a fresh context, as the application
// loads the model for each dictation: whisper_full on a context that already decoded something
// can decode the same audio differently, and a random-weight model's decoding time follows
// what it decodes.
class BareWhisper {
public:
    struct Run {
        double seconds = 0;
        QString text;
    };

    static BareWhisper &instance()
    {
        static BareWhisper bare;
        return bare;
    }

    const QString &error() const { return m_error; }

    // whisper_full over `samples` with `threads` in `language` (the load is not timed), after
    // a language detection over the first 30 s when `detectFirst` (as the application detects at
    // the release between the languages chosen); none when it failed.
    // `audioContext`: the encoder's frames (20 ms each; 0 for its whole 30 s window).
    std::optional<Run> run(const float *samples, int count, int threads, const QString &model = {},
                           const QByteArray &language = "en", bool detectFirst = false, int audioContext = 0)
    {
        if (!m_error.isEmpty())
            return std::nullopt;
        whisper_context_params cparams = whisper_context_default_params();
        cparams.use_gpu = false;
        const QString file = model.isEmpty() ? m_model : model;
        std::unique_ptr<whisper_context, void (*)(whisper_context *)> context(
            whisper_init_from_file_with_params(file.toUtf8().constData(), cparams), whisper_free);
        if (!context)
            return std::nullopt;
        whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
        params.n_threads = threads;
        params.no_context = true;
        params.temperature = 0.0f;
        params.temperature_inc = 0.0f;
        params.max_tokens = kMaxTokens;
        params.single_segment = true;
        params.print_progress = false;
        params.print_realtime = false;
        params.print_timestamps = false;
        params.language = language.constData();
        params.audio_ctx = audioContext;
        QElapsedTimer timer;
        timer.start();
        if (detectFirst) {
            std::vector<float> probabilities(size_t(whisper_lang_max_id() + 1));
            if (whisper_pcm_to_mel(context.get(), samples, std::min(count, 30 * WHISPER_SAMPLE_RATE), threads) != 0
                || whisper_lang_auto_detect(context.get(), 0, threads, probabilities.data()) < 0)
                return std::nullopt;
        }
        if (whisper_full(context.get(), params, samples, count) != 0)
            return std::nullopt;
        Run run{double(timer.nsecsElapsed()) / 1e9, {}};
        for (int i = 0; i < whisper_full_n_segments(context.get()); ++i)
            run.text += QString::fromUtf8(whisper_full_get_segment_text(context.get(), i));
        run.text = run.text.trimmed();
        return run;
    }

private:
    BareWhisper()
    {
        whisper_log_set(
            [](ggml_log_level level, const char *text, void *) {
                if (level == GGML_LOG_LEVEL_ERROR)
                    std::fputs(text, stderr);
            },
            nullptr);
        m_model = tinyModelPath(&m_error);
    }

    QString m_error;
    QString m_model;
};

void BM_BareWhisper(benchmark::State &state)
{
    BareWhisper &bare = BareWhisper::instance();
    QString error = bare.error();
    const QString wav = error.isEmpty() ? clip(int(state.range(0)), &error) : QString();
    const std::vector<float> samples = error.isEmpty() ? samplesOf(wav) : std::vector<float>{};
    if (samples.empty()) {
        state.SkipWithError(qPrintable(QStringLiteral("model or speech unavailable: %1").arg(error)));
        return;
    }
    for (auto _ : state) {
        const std::optional<BareWhisper::Run> run = bare.run(samples.data(), int(samples.size()), int(state.range(1)));
        if (!run) {
            state.SkipWithError("whisper_full failed");
            return;
        }
        state.SetIterationTime(run->seconds);
    }
    state.counters["audio_s"] = double(samples.size()) / WHISPER_SAMPLE_RATE;
}

// What is left at a release when every stretch before the last was recognised while the key was
// held: the bare run over the whole clip (its 30 s encoder window) and, in the same iteration,
// over its last <stretch_ms> alone, once with that window and once with the encoder sized to the
// stretch (audio_ctx, 20 ms a frame, 1 s of room). whisper.cpp pads any audio to 30 s, so only
// the sized encoder makes the shorter pass cheaper; its words are the model's over a window it
// was not trained on, which only a real model's word errors can judge.
//   stretch_full_s, stretch_sized_s, whole_s  the three runs (medians over the repetitions)
void BM_BareLastStretch(benchmark::State &state)
{
    BareWhisper &bare = BareWhisper::instance();
    QString error = bare.error();
    const QString wav = error.isEmpty() ? clip(int(state.range(0)), &error) : QString();
    const std::vector<float> samples = error.isEmpty() ? samplesOf(wav) : std::vector<float>{};
    if (samples.empty()) {
        state.SkipWithError(qPrintable(QStringLiteral("model or speech unavailable: %1").arg(error)));
        return;
    }
    const int threads = int(state.range(1));
    const int stretch = std::min<int>(int(samples.size()), int(state.range(2)) * WHISPER_SAMPLE_RATE / 1000);
    const float *last = samples.data() + samples.size() - stretch;
    const int sized = std::min(1500, (stretch / (WHISPER_SAMPLE_RATE / 50)) + 50);
    for (auto _ : state) {
        const std::optional<BareWhisper::Run> whole = bare.run(samples.data(), int(samples.size()), threads);
        const std::optional<BareWhisper::Run> full = bare.run(last, stretch, threads);
        const std::optional<BareWhisper::Run> small = bare.run(last, stretch, threads, {}, "en", false, sized);
        if (!whole || !full || !small) {
            state.SkipWithError("whisper_full failed");
            return;
        }
        state.SetIterationTime(small->seconds);
        state.counters["whole_s"] = whole->seconds;
        state.counters["stretch_full_s"] = full->seconds;
        state.counters["stretch_sized_s"] = small->seconds;
    }
    state.counters["audio_ctx"] = sized;
}

// The voice-activity gate dictation runs beside the transcription: Silero VAD over the same audio
// with two threads and with the gate's one, to show what the gate costs.
void BM_BareVad(benchmark::State &state)
{
    BareWhisper::instance(); // quiets the engines' logs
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

bool tracing()
{
    return qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_TRACE") == 1;
}

// One application for the benchmarks, restarted when the thread setting changes; set up on
// first use.
struct AppSession {
    std::unique_ptr<DictationHarness> harness;
    QString error;
    QSet<QString> seen; // history ids of the dictations so far
    std::optional<int> threads; // the thread setting of the running application (0: its budget)
    int model = 0;             // the model file selected in it (see modelPath)
    QStringList languages;     // the dictation languages chosen in its settings
    std::optional<double> idleMB;
};

// English, as the bare run decodes: the application does the same when the user chose English in
// the settings (without a choice it detects the language of every dictation first).
const QStringList kEnglish{QStringLiteral("en")};

// Starts the application with the bounded decoder, `model` selected, `languages` chosen and
// `threads` (0: its own budget).
void startApp(AppSession &s, int threads, int model, const QStringList &languages = kEnglish)
{
    if (s.threads) {
        const std::optional<int> code = s.harness->terminateApp(15000);
        if (!code) {
            s.error = QStringLiteral("the application did not quit before its restart\n%1").arg(s.harness->appLogTail());
            return;
        }
        if (*code != 0)
            std::fprintf(stderr, "the application quit with exit code %d before its restart\n", *code);
    }
    s.threads.reset();
    if (model != s.model) {
        // The selected model's file in the models folder, swapped for a link to the other one.
        QString file = modelPath(model, &s.error);
        if (!s.error.isEmpty())
            return;
        const QString selected = QDir(s.harness->dataDir())
                                     .filePath(QStringLiteral("Models/%1.bin").arg(DictationHarness::modelName));
        QFile::remove(selected);
        if (!QFile::link(file, selected)) {
            s.error = QStringLiteral("cannot link %1 as the selected model").arg(file);
            return;
        }
        s.model = model;
    }
    if (languages != s.languages) {
        s.error = s.harness->setDictationLanguages(languages);
        if (!s.error.isEmpty())
            return;
        s.languages = languages;
    }
    qputenv("QUILLHAVEN_WHISPER_MAX_TOKENS", QByteArray::number(kMaxTokens));
    qputenv("QUILLHAVEN_WHISPER_TEMPERATURE_INC", "0");
    if (threads > 0)
        qputenv("QUILLHAVEN_WHISPER_THREADS", QByteArray::number(threads));
    else
        qunsetenv("QUILLHAVEN_WHISPER_THREADS");
    s.error = s.harness->startApp(kApp);
    if (!s.error.isEmpty())
        return;
    s.threads = threads;
    // Settled: what the application holds before its first dictation.
    waitUntil([] { return false; }, 2000);
    s.idleMB = residentMB(s.harness->appPid());
    printResidentMemory(s.harness->appPid(), "idle");
}

AppSession &sessionState()
{
    static AppSession s;
    return s;
}

AppSession &session(int threads, int model, const QStringList &languages = kEnglish)
{
    AppSession &s = sessionState();
    if (s.harness || !s.error.isEmpty()) {
        if (s.error.isEmpty() && (s.threads != threads || s.model != model || s.languages != languages))
            startApp(s, threads, model, languages);
        return s;
    }
    s.error = DictationHarness::checkEnvironment();
    QString tiny;
    if (s.error.isEmpty())
        tiny = tinyModelPath(&s.error);
    if (!s.error.isEmpty())
        return s;
    s.harness = std::make_unique<DictationHarness>();
    if (!s.harness->input().isValid())
        s.error = QStringLiteral("XTest or XInput 2 is missing");
    if (s.error.isEmpty())
        s.error = s.harness->prepare(tiny); // s.model is 0: the tiny one
    s.harness->setVerboseLog(tracing());
    s.harness->setPipelineTrace(true); // its per-phase times split what is measured
    // Each line's time: the steps after recognition are read from them.
    qputenv("QT_MESSAGE_PATTERN", "%{time process} %{category}: %{message}");
    if (s.error.isEmpty())
        startApp(s, threads, model, languages);
    return s;
}

// The loaded:0/fixed:0 release-to-text times of each length so far, for vs_idle.
std::map<int, std::vector<double>> &idleTimes()
{
    static std::map<int, std::vector<double>> times;
    return times;
}

// The fixed:3 (every processor but one) release-to-text times by load and length, for
// vs_one_fewer.
std::map<std::pair<int, int>, std::vector<double>> &oneFewerTimes()
{
    static std::map<std::pair<int, int>, std::vector<double>> times;
    return times;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

// The application's log lines of one dictation with their times, from the key release on, when
// QUILLHAVEN_BENCH_TRACE=1 (the pipeline trace on; slower, for finding where the time goes).
void printTrace(const QString &log, qint64 releasedAt, double textSeconds, double historySeconds)
{
    std::fprintf(stderr, "--- release at %.3f s (application clock); text in the field after %.3f s, in the history after %.3f s\n",
                 releasedAt / 1000.0, textSeconds, historySeconds);
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        bool timed = false;
        const double at = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble(&timed);
        if (timed && at * 1000.0 >= double(releasedAt) - 100.0 && !line.contains(QLatin1String(" whisper_")))
            std::fprintf(stderr, "%s\n", qPrintable(line.left(300)));
    }
}

// The fields of the last pipeline-trace record of `phase` in the application's log.
std::optional<QMap<QString, QString>> lastTraceRecord(const QString &log, const QString &phase)
{
    const QRegularExpression line(QStringLiteral("pipeline_trace run=\\S+ phase=%1 fields=([^\\n]*)").arg(phase));
    QRegularExpressionMatch last;
    for (auto it = line.globalMatch(log); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    QMap<QString, QString> fields;
    for (const QString &field : last.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        fields.insert(field.section(QLatin1Char('='), 0, 0), field.section(QLatin1Char('='), 1));
    return fields;
}

// What the application's trace says of the chunks it transcribed before the release.
struct ChunkReport {
    int chunks = 0;
    double committedSeconds = 0;
    double tailSeconds = 0;
    qint64 computeMsWhileRecording = 0;
    qint64 computeMsAfterRelease = 0; // the tail and whatever chunk work was still queued
};

std::optional<ChunkReport> chunkReport(const QString &log)
{
    const auto fields = lastTraceRecord(log, QStringLiteral("transcriber_completed"));
    if (!fields)
        return std::nullopt;
    return ChunkReport{fields->value(QStringLiteral("chunks")).toInt(),
                       fields->value(QStringLiteral("committedMs")).toDouble() / 1000.0,
                       fields->value(QStringLiteral("tailMs")).toDouble() / 1000.0,
                       fields->value(QStringLiteral("computeMsWhileRecording")).toLongLong(),
                       fields->value(QStringLiteral("computeMsAfterRelease")).toLongLong()};
}

// The drafts the application made while the key was held (its transcriber's last log line) and
// whether the release took the last one's words.
struct DraftReport {
    int passes = 0;
    bool used = false;
};

std::optional<DraftReport> draftReport(const QString &log)
{
    const QRegularExpression line(QStringLiteral("transcriber_finished [^\\n]*drafts=(\\d+) draft_used=(\\d)"));
    QRegularExpressionMatch last;
    for (auto it = line.globalMatch(log); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    return DraftReport{last.captured(1).toInt(), last.captured(2) == QLatin1String("1")};
}

// The application's own recognition time of the dictation, from the pipeline trace.
std::optional<double> recognitionMs(const QString &log)
{
    const auto fields = lastTraceRecord(log, QStringLiteral("asr_completed"));
    bool number = false;
    const double ms = fields ? fields->value(QStringLiteral("transcriptionDurationMs")).toDouble(&number) : 0;
    return number ? std::optional(ms) : std::nullopt;
}

// The application-clock time (ms) of the last log line that contains `needle`, at or before
// `until` (ms) when given.
std::optional<double> lastLineMs(const QString &log, const QString &needle, std::optional<double> until = std::nullopt)
{
    std::optional<double> found;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        if (!line.contains(needle))
            continue;
        bool timed = false;
        const double at = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty).toDouble(&timed) * 1000.0;
        if (timed && (!until || at <= *until))
            found = at;
    }
    return found;
}

// Release to text minus the application's time from the release to the end of recognition (its
// "asr_completed" record), both release moments the application's own: what comes after
// recognition (term correction, the insertion decision, the focus check, the paste chord, the
// editor's paste). The release as the application logs it is a little after the key's, so this
// counts that delivery too. The steps, from the same log: recognition's end to the insertion's
// start, then (with QUILLHAVEN_BENCH_TRACE=1, whose detail lines say so) to the focus check's end
// and to the paste chord posted, and from the last of those to the text.
struct AfterRecognition {
    double totalMs = 0;
    std::vector<std::pair<const char *, double>> steps;
};

std::optional<AfterRecognition> afterRecognition(const QString &log, double textMs)
{
    const std::optional<double> asr = lastLineMs(log, QStringLiteral("phase=asr_completed "));
    if (!asr)
        return std::nullopt;
    const std::optional<double> release = lastLineMs(log, QStringLiteral("Processing accepted hotkey gesture"), asr);
    if (!release)
        return std::nullopt;
    AfterRecognition after;
    after.totalMs = textMs - (*asr - *release);
    const double textAt = *release + textMs;
    double previous = *asr;
    const std::pair<const char *, QString> marks[] = {
        {"to_insertion", QStringLiteral("phase=final_insert_started ")},
        {"focus_check", QStringLiteral("phase=insertion_target ")},
        {"to_chord_posted", QStringLiteral("phase=insertion_cmd_v ")},
    };
    for (const auto &[name, needle] : marks) {
        const std::optional<double> at = lastLineMs(log, needle, textAt + 1000.0);
        if (!at || *at < previous)
            continue;
        after.steps.push_back({name, *at - previous});
        previous = *at;
    }
    after.steps.push_back({"to_text", textAt - previous});
    return after;
}

// How long the release waited for the model the press began to load (its "model_load_wait"
// trace line), in ms.
std::optional<double> modelWaitMs(const QString &log)
{
    const QRegularExpression line(QStringLiteral("phase=model_load_wait detail=complete duration=([0-9.]+)(ms|s)"));
    QRegularExpressionMatch last;
    for (auto it = line.globalMatch(log); it.hasNext();)
        last = it.next();
    if (!last.hasMatch())
        return std::nullopt;
    return last.captured(1).toDouble() * (last.captured(2) == QLatin1String("s") ? 1000.0 : 1.0);
}

// One dictation of `wav` into a fresh, empty, focused editor, timed from the key release until
// the editor's text changed, checked against the transcript the history recorded. The error
// names the step that failed.
// Each thread's processor time (ms) by thread id, with its name, from /proc/<pid>/task.
std::map<qint64, std::pair<QString, double>> threadTimes(qint64 pid)
{
    std::map<qint64, std::pair<QString, double>> times;
    const double tick = 1000.0 / double(sysconf(_SC_CLK_TCK));
    for (const QFileInfo &task : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(task.filePath() + QStringLiteral("/stat"));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> fields = line.mid(close + 2).split(' ');
        if (fields.size() < 13)
            continue;
        // After the name: state is field 3 of stat(5); utime and stime are fields 14 and 15.
        times[task.fileName().toLongLong()] = {QString::fromUtf8(line.mid(open + 1, close - open - 1)),
                                               (fields[11].toDouble() + fields[12].toDouble()) * tick};
    }
    return times;
}

// What the application's threads other than whisper.cpp's ran between two readings, by name:
// beside a run on every allowed processor, any of it takes a turn from one of the run's threads.
QString threadTimeBetween(const std::map<qint64, std::pair<QString, double>> &before,
                          const std::map<qint64, std::pair<QString, double>> &after)
{
    std::map<QString, double> byName;
    for (const auto &[tid, entry] : after) {
        const auto it = before.find(tid);
        const double spent = entry.second - (it == before.end() ? 0.0 : it->second.second);
        if (spent > 0)
            byName[entry.first] += spent;
    }
    QString out;
    for (const auto &[name, ms] : byName)
        out += QStringLiteral(" %1 %2").arg(name).arg(ms, 0, 'f', 0);
    return out;
}

struct Dictation {
    double seconds = 0;        // release to text
    double historySeconds = 0; // release until the history holds the transcript
    QString expected;          // the transcript
    QString log;               // the application's log of this dictation
    qint64 releasedAt = 0;     // application clock, ms
    QString kept;              // the recording the application made, kept under a second name
};

std::optional<Dictation> dictate(AppSession &s, const QString &wav, QString *error)
{
    DictationHarness &h = *s.harness;
    // A fresh, empty, focused editor per dictation.
    h.stopEditors();
    const qint64 editor = h.startEditor(kEditor, {QStringLiteral("--report-changes")}, error);
    if (editor <= 0)
        return std::nullopt;
    const qsizetype logStart = h.appLog().size();
    h.pressDictationKey();
    const bool recording = waitUntil(
        [&] {
            const auto files = h.recordings();
            return std::any_of(files.begin(), files.end(), [](const RecordingFiles &r) { return r.hasAudio; });
        },
        5000);
    if (!recording) {
        h.releaseAllKeys();
        *error = QStringLiteral("no recording started: %1").arg(h.diagnoseNoRecording());
        return std::nullopt;
    }
    // The bare run decodes the very audio the application recorded: a random-weight model's
    // decoding (its length, its temperature fallbacks) changes with every detail of the
    // audio. A second name for the file keeps it when the application deletes its own.
    const QString kept = clipFolder().filePath(QStringLiteral("recording.wav"));
    QFile::remove(kept);
    for (const QFileInfo &info : QDir(h.recordingsDir()).entryInfoList({QStringLiteral("*.wav")}, QDir::Files)) {
        if (::link(QFile::encodeName(info.absoluteFilePath()).constData(), QFile::encodeName(kept).constData()) == 0)
            break;
    }
    *error = h.playIntoMicrophone(wav, 120000);
    if (!error->isEmpty()) {
        h.releaseAllKeys();
        return std::nullopt;
    }
    const auto threadsBefore = tracing() ? threadTimes(h.appPid()) : std::map<qint64, std::pair<QString, double>>{};
    QElapsedTimer timer;
    h.releaseDictationKey();
    timer.start();
    const qint64 releasedMs = timer.msecsSinceReference();
    const qint64 releasedAt = h.msSinceAppStart();
    // The editor says when its text changed (monotonic clock): the wait blocks on its pipe, so
    // the benchmark takes no processor time from the transcription it measures. Polling the
    // field over the accessibility bus here slowed whisper.cpp's threads by a fifth.
    const std::optional<qint64> changedAt = h.waitForEditorChange(editor, 300000);
    std::optional<double> textSeconds;
    if (changedAt)
        textSeconds = double(*changedAt - releasedMs) / 1000.0;
    if (tracing())
        std::fprintf(stderr, "processor time (ms) of the application's threads from the release to the text:%s\n",
                     qPrintable(threadTimeBetween(threadsBefore, threadTimes(h.appPid()))));
    // The controller saves the history right after the paste.
    std::optional<double> historySeconds;
    std::optional<QList<HistoryEntry>> history;
    const bool recorded = waitUntil(
        [&] {
            history = h.history();
            if (history && std::any_of(history->begin(), history->end(),
                                       [&](const HistoryEntry &e) { return !s.seen.contains(e.id); })) {
                historySeconds = double(timer.nsecsElapsed()) / 1e9;
                return true;
            }
            return false;
        },
        changedAt ? 60000 : 1000);
    if (!textSeconds || !historySeconds) {
        *error = QStringLiteral("%1\n%2").arg(textSeconds ? QStringLiteral("no transcript recorded in TranscriptHistory.json")
                                                           : QStringLiteral("no text arrived in the editor"),
                                               h.appLogTail());
        return std::nullopt;
    }
    QString expected;
    for (const HistoryEntry &e : *history) {
        if (!s.seen.contains(e.id))
            expected = e.text;
        s.seen.insert(e.id);
    }
    // What arrived must be the whole transcript, once.
    const bool delivered = recorded && waitUntil([&] { return h.editorText(editor) == expected; }, 60000);
    if (!delivered) {
        *error = QStringLiteral("the editor never held the recorded transcript \"%1\" (it holds \"%2\")")
                     .arg(expected, h.editorText(editor).value_or(QStringLiteral("<unreadable>")));
        return std::nullopt;
    }
    return Dictation{*textSeconds, *historySeconds, expected, h.appLog().mid(logStart), releasedAt, kept};
}

// dictate(), the case skipped with the error when it fails.
std::optional<Dictation> dictateOrSkip(benchmark::State &state, AppSession &s, const QString &wav)
{
    QString error;
    std::optional<Dictation> dictation = dictate(s, wav, &error);
    if (!dictation)
        state.SkipWithError(qPrintable(error));
    return dictation;
}

// What a case dictates and the bare runs decode: the model file and `seconds` of speech. None
// (the case skipped with the error) when the application, the model or the clip is missing.
struct CaseInput {
    QString modelFile;
    QString wav;
    std::vector<float> samples;
};

std::optional<CaseInput> caseInput(benchmark::State &state, const AppSession &s, int model, int seconds, int pauseMs = 0)
{
    CaseInput input;
    QString modelError;
    input.modelFile = modelPath(model, &modelError);
    QString error = s.error.isEmpty() ? BareWhisper::instance().error() : s.error;
    if (error.isEmpty())
        error = modelError;
    if (error.isEmpty())
        input.wav = clip(seconds, &error, pauseMs);
    if (error.isEmpty())
        input.samples = samplesOf(input.wav);
    if (!error.isEmpty() || input.samples.empty()) {
        state.SkipWithError(qPrintable(error.isEmpty() ? QStringLiteral("the speech clip is empty") : error));
        return std::nullopt;
    }
    return input;
}

// What a case of releaseToText dictates and beside what.
struct ReleaseCase {
    int audioSeconds = 10;
    int load = 0;     // see BM_AppReleaseToText
    int fixedArg = 0; // see threadSetting
    int pauseMs = 0;  // the silence after the speech, before the release
};

ReleaseCase releaseCase(const benchmark::State &state)
{
    return ReleaseCase{int(state.range(0)), int(state.range(1)), int(state.range(2)), 0};
}

// `model`: see modelPath.
void releaseToText(benchmark::State &state, int model, const ReleaseCase &c)
{
    const int audioSeconds = c.audioSeconds;
    const int load = c.load;
    const int fixedArg = c.fixedArg;
    const int setting = threadSetting(fixedArg);
    AppSession &s = session(setting, model);
    const std::optional<CaseInput> input = caseInput(state, s, model, audioSeconds, c.pauseMs);
    if (!input)
        return;
    const QString &modelFile = input->modelFile;
    const QString &wav = input->wav;
    const std::vector<float> &samples = input->samples;
    QString error;
    DictationHarness &h = *s.harness;
    std::optional<BusyMachine> busy;
    std::optional<DesktopWakeups> wakeups;
    if (load == 1) {
        busy.emplace();
        error = busy->start();
    } else if (load == 2) {
        wakeups.emplace();
        error = wakeups->start();
    }
    if (!error.isEmpty()) {
        state.SkipWithError(qPrintable(error));
        return;
    }
    std::vector<double> bare, bareWarm, overhead, ratio, pipeline, toHistory, chunks, tail, bareTail, tailOverhead,
        threadCounts, vsIdle, vsOneFewer, afterMB, afterRecognitionMs, modelWait, drafts, draftUsed;
    const char *loadLabel = load == 1 ? " loaded" : load == 2 ? " beside 60 Hz wake-ups" : "";
    for (auto _ : state) {
        const std::optional<Dictation> dictation = dictateOrSkip(state, s, wav);
        if (!dictation)
            return;
        const QString &expected = dictation->expected;
        const QString &kept = dictation->kept;
        const qint64 releasedAt = dictation->releasedAt;
        const std::optional<double> historySeconds = dictation->historySeconds;
        const double seconds = dictation->seconds;
        state.SetIterationTime(seconds);
        const QString &log = dictation->log;
        if (tracing())
            printTrace(log, releasedAt, seconds, *historySeconds);
        // The next dictation starts from a settled application (clipboard restored, model
        // unloaded); the bare run goes in that pause, under the same load.
        QElapsedTimer pause;
        pause.start();
        std::vector<float> audio = samplesOf(kept);
        if (audio.empty()) {
            std::fprintf(stderr, "the recording could not be kept: the bare run decodes the clip it was made from\n");
            audio = samples;
        }
        // The threads of the application's last run (the one after the release).
        const std::optional<QString> budgetThreads = lastBudgetField(log, QStringLiteral("threads"));
        const int threads = setting > 0 ? setting : budgetThreads ? budgetThreads->toInt() : fixedThreads();
        // The application's run starts on processors that had next to nothing to do while the
        // user spoke, and processors woken from idle start slowly: a bare run after 3 s of idle
        // took 400 ms where one right after the dictation took 300 (tiny model, six threads, 12
        // free processors). So the paired run first idles as long as the recording lasted (up to
        // 10 s), unless the application transcribed chunks while recording; a second run right
        // after it shows the warm figure.
        const std::optional<ChunkReport> chunked = chunkReport(log);
        if (!chunked || chunked->chunks == 0) {
            const double recorded = double(audio.size()) / WHISPER_SAMPLE_RATE;
            waitUntil([] { return false; }, int(std::min(recorded, 10.0) * 1000.0));
        }
        const std::optional<BareWhisper::Run> bareRun = BareWhisper::instance().run(audio.data(), int(audio.size()), threads, modelFile);
        const std::optional<BareWhisper::Run> warmRun =
            bareRun ? BareWhisper::instance().run(audio.data(), int(audio.size()), threads, modelFile) : std::nullopt;
        if (!bareRun || !warmRun) {
            state.SkipWithError("whisper_full failed");
            return;
        }
        const std::optional<double> bareSeconds = bareRun->seconds;
        const std::optional<double> recognition = recognitionMs(log);
        if (const std::optional<double> wait = modelWaitMs(log))
            modelWait.push_back(*wait);
        std::fprintf(stderr, "dictation %ds%s%s (recorded %.2f s): %d threads (busy processors %s), release to text %.3f s, bare whisper %.3f s, "
                             "(%.3f s warm), overhead %+.0f ms, recognition in the application %.3f s, the rest %.0f ms, history %.3f s\n",
                     audioSeconds, loadLabel, setting > 0 ? " fixed threads" : "", double(audio.size()) / WHISPER_SAMPLE_RATE, threads,
                     qPrintable(lastBudgetField(log, QStringLiteral("busy")).value_or(QStringLiteral("-"))), seconds, *bareSeconds,
                     warmRun->seconds,
                     (seconds - *bareSeconds) * 1000.0, recognition.value_or(0) / 1000.0,
                     recognition ? seconds * 1000.0 - *recognition : 0.0, *historySeconds);
        if (recognition)
            pipeline.push_back(seconds * 1000.0 - *recognition);
        if (const std::optional<AfterRecognition> after = afterRecognition(log, seconds * 1000.0)) {
            afterRecognitionMs.push_back(after->totalMs);
            QString steps;
            for (const auto &[name, ms] : after->steps)
                steps += QStringLiteral(" %1 %2").arg(QLatin1String(name)).arg(ms, 0, 'f', 1);
            std::fprintf(stderr, "  after recognition %.1f ms:%s\n", after->totalMs, qPrintable(steps));
        }
        // The pair compares like with like only when both decoded the same words.
        if (bareRun->text.compare(expected, Qt::CaseInsensitive) != 0)
            std::fprintf(stderr, "  the bare run decoded \"%s\", the application delivered \"%s\"\n", qPrintable(bareRun->text),
                         qPrintable(expected));
        bare.push_back(*bareSeconds);
        bareWarm.push_back(warmRun->seconds);
        threadCounts.push_back(threads);
        if (fixedArg == 3)
            oneFewerTimes()[{load, audioSeconds}].push_back(seconds);
        else if (const double oneFewer = median(oneFewerTimes()[{load, audioSeconds}]); fixedArg == 2 && oneFewer > 0)
            vsOneFewer.push_back(seconds / oneFewer);
        if (load == 0 && fixedArg == 0)
            idleTimes()[audioSeconds].push_back(seconds);
        else if (const double idle = median(idleTimes()[audioSeconds]); idle > 0)
            vsIdle.push_back(seconds / idle);
        overhead.push_back((seconds - *bareSeconds) * 1000.0);
        ratio.push_back(seconds / *bareSeconds);
        toHistory.push_back(*historySeconds);
        if (const std::optional<DraftReport> drafted = draftReport(log)) {
            drafts.push_back(drafted->passes);
            draftUsed.push_back(drafted->used ? 1 : 0);
            std::fprintf(stderr, "  %d drafts while the key was held; the release %s\n", drafted->passes,
                         drafted->used ? "took the last one's words" : "made its own pass");
        }
        if (const std::optional<ChunkReport> report = chunkReport(log); report && report->chunks > 0) {
            // The last chunk as the application transcribes it: the tail with up to 8 s of the
            // audio before it as context.
            const double windowStart = std::max(0.0, report->committedSeconds - 8.0);
            const int tailSamples =
                std::clamp(int(audio.size()) - int(windowStart * WHISPER_SAMPLE_RATE), 1, int(audio.size()));
            const std::optional<BareWhisper::Run> tailRun =
                BareWhisper::instance().run(audio.data() + audio.size() - tailSamples, tailSamples, threads, modelFile);
            const std::optional<double> tailSeconds = tailRun ? std::optional(tailRun->seconds) : std::nullopt;
            chunks.push_back(report->chunks);
            tail.push_back(report->tailSeconds);
            if (tailSeconds) {
                bareTail.push_back(*tailSeconds);
                tailOverhead.push_back((seconds - *tailSeconds) * 1000.0);
                std::fprintf(stderr,
                             "  %d chunks before the release, %.1f s after it; bare whisper over those with their context "
                             "(%.1f s): %.3f s; the application's jobs that ended while recording took %.1f s, those that ended "
                             "after the release (the tail included) %.1f s\n",
                             report->chunks, report->tailSeconds, tailSamples / double(WHISPER_SAMPLE_RATE), *tailSeconds,
                             report->computeMsWhileRecording / 1000.0, report->computeMsAfterRelease / 1000.0);
            }
        }
        waitUntil([] { return false; }, int(std::max<qint64>(0, 1500 - pause.elapsed())));
        // By now the model has long been unloaded.
        if (const std::optional<double> mb = residentMB(h.appPid()))
            afterMB.push_back(*mb);
        printResidentMemory(h.appPid(), "after the dictation");
    }
    // One value per repetition (Iterations(1)): the aggregates take their medians.
    auto put = [&state](const char *name, const std::vector<double> &values) {
        if (!values.empty())
            state.counters[name] = values.back();
    };
    put("overhead_ms", overhead);
    put("threads", threadCounts);
    put("vs_idle", vsIdle);
    put("vs_one_fewer", vsOneFewer);
    put("rss_after_mb", afterMB);
    if (s.idleMB)
        state.counters["rss_idle_mb"] = *s.idleMB;
    put("bare_s", bare);
    put("bare_warm_s", bareWarm);
    put("ratio", ratio);
    put("pipeline_ms", pipeline);
    put("after_recognition_ms", afterRecognitionMs);
    put("history_s", toHistory);
    put("chunks", chunks);
    put("drafts", drafts);
    put("draft_used", draftUsed);
    put("tail_s", tail);
    put("bare_tail_s", bareTail);
    put("tail_overhead_ms", tailOverhead);
    put("model_wait_ms", modelWait);
}

void BM_AppReleaseToText(benchmark::State &state)
{
    releaseToText(state, 0, releaseCase(state));
}

// The user stops speaking and lets go of the key <pause_ms> later, as people do (the clip's
// 10 s of speech end mid-word, so BM_AppReleaseToText releases in the middle of speech): what the
// application recognised while the key was held stands for the release's pass when no speech
// followed it. The bare run still decodes the whole recording.
void BM_AppReleaseAfterPause(benchmark::State &state)
{
    releaseToText(state, 0, ReleaseCase{int(state.range(0)), 0, 0, int(state.range(1))});
}

// The same on a model file of the size of "Balanced": the press after the last dictation's unload
// loads it again, and the release waits for whatever of that load is left (model_wait_ms).
void BM_AppReleaseToTextBalanced(benchmark::State &state)
{
    releaseToText(state, 1, releaseCase(state));
}

// The last "Language decision" line of a dictation's log (how its language was reached), or "-".
QString languageDecision(const QString &log)
{
    const QRegularExpression line(QStringLiteral("Language decision ([^\\n]*)"));
    QRegularExpressionMatch last;
    for (auto it = line.globalMatch(log); it.hasNext();)
        last = it.next();
    return last.hasMatch() ? last.captured(1).trimmed() : QStringLiteral("-");
}

// The first dictation of a launch against the third of the same launch, in one run, both of 10 s
// of speech. Each repetition starts the application afresh. After each dictation bare whisper.cpp
// does the work the application did after the release, on its recording at its thread count (a
// detection over the first 30 s first when the application detected at the release), once the
// processors have idled as long as the recording lasted, as in BM_AppReleaseToText.
//   languages:1  English alone is chosen: a foreign-language check is due at the first dictation
//                after every launch, and none at the third
//   languages:2  English and German are chosen: each dictation's language is detected between
//                them (early passes while recording, else the pass at the release)
//   first_s, third_s   release to text of the first and of the third dictation
//   first_over_third   their ratio. Goal: at most 1.1
//   first_overhead_ms, third_overhead_ms
//                release to text less the bare run of that dictation
//   first_extra_ms     the first's overhead less the third's: what the first pays that the third
//                      does not, with the engine's own time left out as far as the load let the
//                      bare run repeat it
//   first_pipeline_ms, third_pipeline_ms
//                release to text less the application's own recognition (its trace, from the
//                release: the language passes it waited for, the detection at the release, the
//                run), as pipeline_ms of BM_AppReleaseToText: what the load cannot move
void firstAfterLaunch(benchmark::State &state, int model, int languages)
{
    const QStringList chosen = languages == 2 ? QStringList{QStringLiteral("de"), QStringLiteral("en")} : kEnglish;
    AppSession &s = session(0, model, chosen);
    const std::optional<CaseInput> input = caseInput(state, s, model, 10);
    if (!input)
        return;
    std::vector<double> firsts, thirds, ratios, overheads[2], pipelines[2];
    for (auto _ : state) {
        startApp(s, false, model, chosen);
        if (!s.error.isEmpty()) {
            state.SkipWithError(qPrintable(s.error));
            return;
        }
        std::vector<double> seconds, overhead, pipeline;
        for (int n = 1; n <= 3; ++n) {
            const std::optional<Dictation> dictation = dictateOrSkip(state, s, input->wav);
            if (!dictation)
                return;
            seconds.push_back(dictation->seconds);
            const QMap<QString, QString> transcriber =
                lastTraceRecord(dictation->log, QStringLiteral("transcriber_completed")).value_or(QMap<QString, QString>{});
            const QString decision = languageDecision(dictation->log);
            if (tracing())
                printTrace(dictation->log, dictation->releasedAt, dictation->seconds, dictation->historySeconds);
            std::vector<float> audio = samplesOf(dictation->kept);
            if (audio.empty())
                audio = input->samples;
            const int threads = lastBudgetField(dictation->log, QStringLiteral("threads")).value_or(QStringLiteral("1")).toInt();
            const bool detected = decision.contains(QLatin1String("source=stop_detection"));
            const QRegularExpressionMatch code = QRegularExpression(QStringLiteral("\\bcode=(\\w+)")).match(decision);
            const QByteArray language = code.hasMatch() ? code.captured(1).toUtf8() : QByteArray("en");
            waitUntil([] { return false; }, int(std::min(double(audio.size()) / WHISPER_SAMPLE_RATE, 10.0) * 1000.0));
            const std::optional<BareWhisper::Run> bare =
                BareWhisper::instance().run(audio.data(), int(audio.size()), threads, input->modelFile, language, detected);
            if (!bare) {
                state.SkipWithError("whisper_full failed");
                return;
            }
            overhead.push_back((dictation->seconds - bare->seconds) * 1000.0);
            const std::optional<double> recognition = recognitionMs(dictation->log);
            pipeline.push_back(recognition ? dictation->seconds * 1000.0 - *recognition : 0.0);
            std::fprintf(stderr, "dictation %d of the launch: release to text %.3f s, bare whisper %.3f s%s, overhead %+.0f ms, %d threads "
                                 "(busy processors %s), language passes while recording %s, the release waited %s ms for them, "
                                 "recognition %.0f ms, the rest %.0f ms; %s\n",
                         n, dictation->seconds, bare->seconds, detected ? " (with its detection)" : "", overhead.back(), threads,
                         qPrintable(lastBudgetField(dictation->log, QStringLiteral("busy")).value_or(QStringLiteral("-"))),
                         qPrintable(transcriber.value(QStringLiteral("languagePasses"), QStringLiteral("-"))),
                         qPrintable(transcriber.value(QStringLiteral("releaseToTranscriptMs"), QStringLiteral("-"))),
                         recognition.value_or(0), pipeline.back(), qPrintable(decision));
            waitUntil([] { return false; }, 1500); // the delivery settled, the model unloaded
        }
        state.SetIterationTime(seconds.front());
        firsts.push_back(seconds.front());
        thirds.push_back(seconds.back());
        ratios.push_back(seconds.front() / seconds.back());
        overheads[0].push_back(overhead.front());
        overheads[1].push_back(overhead.back());
        pipelines[0].push_back(pipeline.front());
        pipelines[1].push_back(pipeline.back());
        std::fprintf(stderr, "first over third: %.3f; the first's extra overhead %+.0f ms\n", ratios.back(), overhead.front() - overhead.back());
    }
    state.counters["first_s"] = firsts.back();
    state.counters["third_s"] = thirds.back();
    state.counters["first_over_third"] = ratios.back();
    state.counters["first_overhead_ms"] = overheads[0].back();
    state.counters["third_overhead_ms"] = overheads[1].back();
    state.counters["first_extra_ms"] = overheads[0].back() - overheads[1].back();
    state.counters["first_pipeline_ms"] = pipelines[0].back();
    state.counters["third_pipeline_ms"] = pipelines[1].back();
}

// One 10 s dictation, then the application's resident memory as it settles: 1.5 s after the text
// (rss_after_mb, as BM_AppReleaseToText measures it), 30 s and 60 s after it (rss_30s_mb,
// rss_minute_after_mb), against the application's at its start (rss_idle_mb); minute_extra_mb is
// what a minute after the dictation holds over that start. The anonymous part alone (the heap and
// the process's own maps, what the application can give back; the rest is pages of mapped files,
// which the kernel takes back first and which come and go with other processes' demand):
// anon_idle_mb, anon_after_mb, anon_minute_after_mb and anon_minute_extra_mb. Goal: what a
// dictation added is gone within the minute. QUILLHAVEN_BENCH_MEMORY=1 prints where the memory
// lies at each.
void BM_AppMemoryAfterDictation(benchmark::State &state)
{
    AppSession &s = session(threadSetting(0), 0);
    const std::optional<CaseInput> input = caseInput(state, s, 0, 10);
    if (!input)
        return;
    const qint64 pid = s.harness->appPid();
    const auto anonymousMB = [pid]() -> std::optional<double> {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return std::nullopt;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return std::nullopt;
    };
    const std::optional<double> anonIdle = anonymousMB();
    std::vector<double> after, half, minute, anonAfter, anonMinute;
    for (auto _ : state) {
        const std::optional<Dictation> dictation = dictateOrSkip(state, s, input->wav);
        if (!dictation)
            return;
        state.SetIterationTime(dictation->seconds);
        QElapsedTimer since;
        since.start();
        const auto at = [&](qint64 ms, std::vector<double> &into, std::vector<double> *anonymous, const char *when) {
            waitUntil([] { return false; }, int(std::max<qint64>(0, ms - since.elapsed())));
            if (const std::optional<double> mb = residentMB(pid))
                into.push_back(*mb);
            if (const std::optional<double> mb = anonymousMB(); mb && anonymous)
                anonymous->push_back(*mb);
            printResidentMemory(pid, when);
        };
        at(1500, after, &anonAfter, "1.5 s after the dictation");
        at(30000, half, nullptr, "30 s after the dictation");
        at(60000, minute, &anonMinute, "a minute after the dictation");
    }
    if (!after.empty())
        state.counters["rss_after_mb"] = after.back();
    if (!half.empty())
        state.counters["rss_30s_mb"] = half.back();
    if (!minute.empty())
        state.counters["rss_minute_after_mb"] = minute.back();
    if (s.idleMB) {
        state.counters["rss_idle_mb"] = *s.idleMB;
        if (!minute.empty())
            state.counters["minute_extra_mb"] = minute.back() - *s.idleMB;
    }
    if (anonIdle && !anonAfter.empty() && !anonMinute.empty()) {
        state.counters["anon_idle_mb"] = *anonIdle;
        state.counters["anon_after_mb"] = anonAfter.back();
        state.counters["anon_minute_after_mb"] = anonMinute.back();
        state.counters["anon_minute_extra_mb"] = anonMinute.back() - *anonIdle;
    }
}

// A day of dictation in a stretch: <count> dictations of <audio_s> s of speech into a freshly
// started application, each <gap_ms> after the last one's text arrived, then a pause of 40 s
// (what the application keeps warm for a next dictation, a dictionary among them, goes after
// 30 s). The resident memory is read <gap_ms> after a dictation's text, right before the next
// key press ("between dictations"); with pauses:1 the 10th and the 50th dictation are followed by
// the same 40 s pause too, and what it settles at is read at its end:
//   rss_fresh_mb        before the first dictation
//   rss_10th_mb, rss_50th_mb, rss_last_mb
//                       after the 10th, the 50th and the last dictation, between dictations
//   growth_mb           the last over the 10th. Goal: flat (at most 1 MB over the 90)
//   per_dictation_kb    the same per dictation from the 10th on
//   anon_10th_mb, anon_last_mb
//                       the anonymous part (the heap, the process's own maps) of the same two
//   settled_10th_mb, settled_50th_mb (pauses:1)
//                       at the end of the pauses after the 10th and the 50th
//   rss_after_pause_mb, anon_after_pause_mb
//                       40 s after the last dictation
//   pause_over_fresh_mb rss_after_pause_mb over rss_fresh_mb
//   settled_growth_mb   (pauses:1) rss_after_pause_mb over settled_10th_mb. Goal: flat
// QUILLHAVEN_BENCH_MEMORY=1 prints where the memory lies at each reading.
// QUILLHAVEN_BENCH_MEMORY_THREADS=<n> runs the recogniser with n threads instead of its budget's.
// QUILLHAVEN_BENCH_DICTATIONS=<n> dictates n times instead of <count> (a shorter run under
// heaptrack). QUILLHAVEN_BENCH_HEAPTRACK=<file> attaches heaptrack to the application after the
// 10th dictation and kills the application after the last pause, so that what the file lists as
// leaked is what the later dictations allocated and still held
// (heaptrack_print --print-leaks 1 <file>.zst); the benchmark ends there.
void BM_AppMemoryOverDictations(benchmark::State &state)
{
    const int count = std::max(11, qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_DICTATIONS") > 0
                                       ? qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_DICTATIONS")
                                       : int(state.range(0)));
    const int gapMs = int(state.range(1));
    const int audioSeconds = int(state.range(2));
    const bool pauses = state.range(3) != 0;
    constexpr int pauseMs = 40000;
    // The recogniser's thread count: the budget's choice unless set, so
    // that fewer pinned cores can show what more of them give.
    const int threads = std::max(0, qEnvironmentVariableIntValue("QUILLHAVEN_BENCH_MEMORY_THREADS"));
    AppSession &s = sessionState();
    // A fresh launch: the figures count from its start.
    if (s.harness && s.error.isEmpty())
        startApp(s, threads, 0);
    session(threads, 0);
    const std::optional<CaseInput> input = caseInput(state, s, 0, audioSeconds);
    if (!input)
        return;
    const qint64 pid = s.harness->appPid();
    const auto anonymousMB = [pid]() -> double {
        QFile status(QStringLiteral("/proc/%1/status").arg(pid));
        if (!status.open(QIODevice::ReadOnly))
            return 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("RssAnon:"))
                return line.mid(8).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        return 0;
    };
    QProcess heaptrack;
    for (auto _ : state) {
        const double fresh = residentMB(pid).value_or(0);
        std::vector<double> rss, anon;
        std::optional<double> settled10, settled50;
        for (int n = 1; n <= count; ++n) {
            const std::optional<Dictation> dictation = dictateOrSkip(state, s, input->wav);
            if (!dictation)
                return;
            waitUntil([] { return false; }, gapMs);
            rss.push_back(residentMB(pid).value_or(0));
            anon.push_back(anonymousMB());
            if (n % 10 == 0)
                std::fprintf(stderr, "dictation %d: %.1f MB after it (anonymous %.1f), release to text %.3f s\n", n, rss.back(),
                             anon.back(), dictation->seconds);
            const bool marked = n == 10 || n == 50 || n == count;
            if (marked)
                printResidentMemory(pid, n == 10 ? "after the 10th dictation" : n == 50 ? "after the 50th dictation" : "after the last dictation");
            if (pauses && (n == 10 || n == 50) && n < count) {
                waitUntil([] { return false; }, pauseMs);
                (n == 10 ? settled10 : settled50) = residentMB(pid).value_or(0);
                std::fprintf(stderr, "dictation %d: %.1f MB after a pause (anonymous %.1f)\n", n, residentMB(pid).value_or(0),
                             anonymousMB());
                printResidentMemory(pid, n == 10 ? "a pause after the 10th dictation" : "a pause after the 50th dictation");
            }
            if (n == 10 && qEnvironmentVariableIsSet("QUILLHAVEN_BENCH_HEAPTRACK")) {
                heaptrack.setProcessChannelMode(QProcess::ForwardedChannels);
                heaptrack.start(QStringLiteral("heaptrack"),
                                {QStringLiteral("-o"), qEnvironmentVariable("QUILLHAVEN_BENCH_HEAPTRACK"),
                                 QStringLiteral("-p"), QString::number(pid)});
                waitUntil([] { return false; }, 10000); // attached (gdb injects it)
            }
        }
        waitUntil([] { return false; }, pauseMs);
        const double afterPause = residentMB(pid).value_or(0);
        const double anonAfterPause = anonymousMB();
        printResidentMemory(pid, "40 s after the last dictation");
        if (heaptrack.state() != QProcess::NotRunning) {
            ::kill(pid_t(pid), SIGKILL); // nothing freed after this: what is held is what the file lists
            heaptrack.waitForFinished(120000);
            s.error = QStringLiteral("the application was killed for heaptrack");
        }
        state.SetIterationTime(1);
        const size_t tenth = std::min<size_t>(9, rss.size() - 1);
        const size_t fiftieth = std::min<size_t>(49, rss.size() - 1);
        state.counters["rss_fresh_mb"] = fresh;
        state.counters["rss_10th_mb"] = rss[tenth];
        state.counters["rss_50th_mb"] = rss[fiftieth];
        state.counters["rss_last_mb"] = rss.back();
        state.counters["growth_mb"] = rss.back() - rss[tenth];
        state.counters["per_dictation_kb"] = rss.size() - 1 > tenth ? (rss.back() - rss[tenth]) * 1024.0 / double(rss.size() - 1 - tenth) : 0;
        state.counters["anon_10th_mb"] = anon[tenth];
        state.counters["anon_last_mb"] = anon.back();
        state.counters["rss_after_pause_mb"] = afterPause;
        state.counters["anon_after_pause_mb"] = anonAfterPause;
        state.counters["pause_over_fresh_mb"] = afterPause - fresh;
        if (settled10)
            state.counters["settled_10th_mb"] = *settled10;
        if (settled50)
            state.counters["settled_50th_mb"] = *settled50;
        if (settled10)
            state.counters["settled_growth_mb"] = afterPause - *settled10;
    }
}

void BM_AppFirstAfterLaunch(benchmark::State &state)
{
    firstAfterLaunch(state, int(state.range(0)), int(state.range(1)));
}

// The processors this process may run on (taskset), as the application's thread budget counts
// them.

// Release to text against the best thread count in the same run: after each 10 s dictation, the
// bare run over its recording with every thread count from 1 to the processors this process may
// use (at most 8, and all of them), twice (up, then down), the faster of each pair kept.
//   threads          the application's own count (its last "thread_budget" line)
//   best_threads     the count of the fastest bare run
//   budget_vs_best   the bare run at the application's count over the fastest. Goal on an idle
//                    machine: at most 1.1
//   vs_best          release to text over the fastest bare run
// Under load the goal is the ratio of BM_AppReleaseToText/audio_s:10/loaded:1/fixed:0 (at most
// 1.2): release to text over the bare run at the application's count.
void BM_AppThreadsVsBest(benchmark::State &state)
{
    AppSession &s = session(0, 0);
    const std::optional<CaseInput> input = caseInput(state, s, 0, 10);
    if (!input)
        return;
    const int processors = allowedProcessors();
    std::vector<int> counts;
    for (int t = 1; t <= std::min(processors, 8); ++t)
        counts.push_back(t);
    if (processors > 8)
        counts.push_back(processors);
    std::vector<double> budgetVsBest, vsBest, chosen, best;
    for (auto _ : state) {
        const std::optional<Dictation> dictation = dictateOrSkip(state, s, input->wav);
        if (!dictation)
            return;
        state.SetIterationTime(dictation->seconds);
        std::vector<float> audio = samplesOf(dictation->kept);
        if (audio.empty())
            audio = input->samples;
        const int threads = lastBudgetField(dictation->log, QStringLiteral("threads")).value_or(QStringLiteral("0")).toInt();
        // The processors idle as they did while the user spoke (see releaseToText).
        waitUntil([] { return false; }, 10000);
        std::map<int, double> fastest;
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t i = 0; i < counts.size(); ++i) {
                const int t = pass == 0 ? counts[i] : counts[counts.size() - 1 - i];
                const std::optional<BareWhisper::Run> run = BareWhisper::instance().run(audio.data(), int(audio.size()), t, input->modelFile);
                if (!run) {
                    state.SkipWithError("whisper_full failed");
                    return;
                }
                fastest[t] = fastest.count(t) ? std::min(fastest[t], run->seconds) : run->seconds;
            }
        }
        const auto winner = std::min_element(fastest.begin(), fastest.end(), [](const auto &a, const auto &b) { return a.second < b.second; });
        QString sweep;
        for (const auto &[t, seconds] : fastest)
            sweep += QStringLiteral(" %1:%2").arg(t).arg(seconds, 0, 'f', 3);
        const double atChosen = fastest.count(threads) ? fastest[threads] : 0.0;
        std::fprintf(stderr, "release to text %.3f s with %d threads; bare by thread count (s):%s; best %d\n", dictation->seconds,
                     threads, qPrintable(sweep), winner->first);
        chosen.push_back(threads);
        best.push_back(winner->first);
        if (atChosen > 0)
            budgetVsBest.push_back(atChosen / winner->second);
        vsBest.push_back(dictation->seconds / winner->second);
        waitUntil([] { return false; }, 1500);
    }
    state.counters["threads"] = chosen.back();
    state.counters["best_threads"] = best.back();
    if (!budgetVsBest.empty())
        state.counters["budget_vs_best"] = budgetVsBest.back();
    state.counters["vs_best"] = vsBest.back();
}

BENCHMARK(BM_BareVad)->Args({10, 2})->Args({10, 1})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareWhisper)->Args({10, 1})->Args({10, 2})->Args({10, 4})->Args({10, 6})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_BareLastStretch)->ArgNames({"audio_s", "threads", "stretch_ms"})->Args({10, 5, 3000})->Args({10, 5, 1500})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
// Idle first: the loaded and fixed-thread runs compare with it.
BENCHMARK(BM_AppReleaseToText)->ArgNames({"audio_s", "loaded", "fixed"})->Args({10, 0, 0})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppReleaseAfterPause)->ArgNames({"audio_s", "pause_ms"})->Args({10, 400})->Args({10, 1000})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppReleaseToText)->ArgNames({"audio_s", "loaded", "fixed"})->Args({10, 0, 1})->Args({10, 1, 0})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
// Every processor against one fewer, idle and beside a desktop's 60 Hz wake-ups (one fewer first:
// vs_one_fewer compares with it), and the budget's own choice beside the wake-ups.
BENCHMARK(BM_AppReleaseToText)->ArgNames({"audio_s", "loaded", "fixed"})->Args({10, 0, 3})->Args({10, 0, 2})->Args({10, 2, 3})->Args({10, 2, 2})->Args({10, 2, 0})->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
// The old thread count under load: slow (its threads wait for each other at every step).
BENCHMARK(BM_AppReleaseToText)->ArgNames({"audio_s", "loaded", "fixed"})->Args({10, 1, 1})->Iterations(1)->Repetitions(2)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppReleaseToText)->ArgNames({"audio_s", "loaded", "fixed"})->Args({30, 0, 0})->Args({60, 0, 0})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppMemoryAfterDictation)->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppMemoryOverDictations)->ArgNames({"count", "gap_ms", "audio_s", "pauses"})->Args({100, 600, 3, 0})->Args({100, 600, 3, 1})->Iterations(1)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppThreadsVsBest)->ArgName("audio_s")->Arg(10)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppFirstAfterLaunch)->ArgNames({"model", "languages"})->Args({0, 1})->Args({0, 2})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
// Last: its application restarts with the other model (the loads of a larger model take longer).
BENCHMARK(BM_AppReleaseToTextBalanced)->ArgNames({"audio_s", "loaded", "fixed"})->Args({10, 0, 0})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK(BM_AppFirstAfterLaunch)->ArgNames({"model", "languages"})->Args({1, 1})->Args({1, 2})->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv); // the clipboard and the event loop the harness runs
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    sessionState().harness.reset();
    return 0;
}
