// Whole-recording transcription of jfk.wav through LocalTranscriptionService against a bare
// whisper_full on the same generated tiny-size model, in one run: the service should add almost
// nothing (reading the file, the gate and the quality measure run beside inference). Goal: the
// service with the gate on within 1.05x the bare run.
//
// Both sides use the same threads, flash attention, greedy decoding at temperature 0 without
// fallback, and English. BM_ServiceTranscribe pairs them: every iteration runs the bare
// whisper_full and then the service over the same audio, so both see the same load (the time
// shown is the service's). Counters:
//   vs_bare      the median over the pairs of the service's time over the bare run's
//   same_tokens  1 when the service's first transcript holds the same tokens (text, count,
//                probabilities, segments) as the bare run's first one, else 0 (printed): a
//                timing of different work compares nothing. Both first runs are on freshly
//                loaded models.
// BM_BareWhisperFull is the bare run alone. The benchmark waits by blocking in the event loop,
// never by spinning it (a loop of processEvents(…, 1) kept a processor busy beside the service).

#include "speech/LocalTranscriptionService.h"
#include "speech/TranscriptText.h"

#include "SpeechBenchSupport.h"

#include "whisper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr int kThreads = 2;

using qh::bench::quietEngineLogs;
using qh::bench::tinyModelPath;
using qh::bench::wait;

const QString jfkPath = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");

qh::WhisperDecodingOptions benchOptions()
{
    qh::WhisperDecodingOptions o;
    o.threadCount = kThreads;
    o.temperatureIncrement = 0.0f; // a random model "fails" every pass; no fallback re-runs
    return o;
}

// What a transcript is made of: its trimmed text, its tokens' probabilities and its segments.
struct Tokens {
    QString text;
    std::vector<float> probabilities;
    int64_t segments = 0;
    bool operator==(const Tokens &) const = default;
};

Tokens tokensOf(const qh::ASRTranscription &result)
{
    Tokens tokens{result.text, {}, result.diagnostics ? result.diagnostics->segmentCount : 0};
    for (const qh::ASRTokenConfidence &confidence : result.tokenConfidences.value_or(std::vector<qh::ASRTokenConfidence>{}))
        tokens.probabilities.push_back(confidence.probability);
    return tokens;
}

// The bare run's tokens as the service reads them (special tokens left out, the raw bytes
// joined, trimmed).
Tokens tokensOf(whisper_context *ctx)
{
    std::vector<qh::WhisperTextSegment> segments;
    const whisper_token eot = whisper_token_eot(ctx);
    for (int i = 0; i < whisper_full_n_segments(ctx); ++i) {
        qh::WhisperTextSegment segment;
        for (int j = 0; j < whisper_full_n_tokens(ctx, i); ++j) {
            if (whisper_full_get_token_id(ctx, i, j) >= eot)
                continue;
            const char *text = whisper_full_get_token_text(ctx, i, j);
            if (text)
                segment.tokens.push_back(qh::WhisperTimedToken{QByteArray(text), 0, 0, whisper_full_get_token_p(ctx, i, j), 0});
        }
        segment.text = QString::fromUtf8(whisper_full_get_segment_text(ctx, i));
        segments.push_back(std::move(segment));
    }
    const qh::TranscriptTextResult text = qh::transcriptText(segments);
    const QString trimmed = qh::trimmedTranscript(text.text);
    Tokens tokens{trimmed, {}, whisper_full_n_segments(ctx)};
    for (const qh::ASRTokenConfidence &confidence :
         qh::tokenConfidences(text.spans, text.text, trimmed).value_or(std::vector<qh::ASRTokenConfidence>{}))
        tokens.probabilities.push_back(confidence.probability);
    return tokens;
}

// whisper_full alone on a model loaded once, with the service's options.
class BareWhisper {
public:
    BareWhisper()
    {
        const std::string path = tinyModelPath();
        auto read = qh::DefaultAudioSampleReader().readSamples(jfkPath);
        if (read.ok())
            m_samples = std::move(read.value());
        whisper_context_params cparams = whisper_context_default_params();
        cparams.flash_attn = true;
        m_ctx = path.empty() ? nullptr : whisper_init_from_file_with_params(path.c_str(), cparams);
    }
    ~BareWhisper()
    {
        if (m_ctx)
            whisper_free(m_ctx);
    }
    BareWhisper(const BareWhisper &) = delete;
    BareWhisper &operator=(const BareWhisper &) = delete;

    bool isValid() const { return m_ctx && !m_samples.empty(); }

    // Seconds of one whisper_full, and the tokens of the first; none when it failed.
    std::optional<double> run()
    {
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
        QElapsedTimer timer;
        timer.start();
        whisper_reset_timings(m_ctx);
        if (whisper_full(m_ctx, params, m_samples.data(), static_cast<int>(m_samples.size())) != 0)
            return std::nullopt;
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!m_first)
            m_first = tokensOf(m_ctx);
        return seconds;
    }
    const std::optional<Tokens> &firstRun() const { return m_first; }

private:
    whisper_context *m_ctx = nullptr;
    std::vector<float> m_samples;
    std::optional<Tokens> m_first;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t mid = values.size() / 2;
    return values.size() % 2 ? values[mid] : (values[mid - 1] + values[mid]) / 2;
}

void BM_BareWhisperFull(benchmark::State &state)
{
    quietEngineLogs();
    BareWhisper bare;
    if (!bare.isValid()) {
        state.SkipWithError("tiny model or jfk.wav unavailable");
        return;
    }
    for (auto _ : state) {
        const std::optional<double> seconds = bare.run();
        if (!seconds) {
            state.SkipWithError("whisper_full failed");
            break;
        }
        state.SetIterationTime(*seconds);
    }
    state.counters["tokens"] = bare.firstRun() ? double(bare.firstRun()->probabilities.size()) : 0.0;
}
BENCHMARK(BM_BareWhisperFull)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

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
    BareWhisper bare;
    if (path.empty() || !bare.isValid() || !wait(service.loadModel(model, {})).ok()) {
        state.SkipWithError("tiny model unavailable");
        return;
    }
    qh::TranscriptionRequest request;
    request.audioPath = jfkPath;
    request.model = model;
    request.languageHint = QStringLiteral("en");
    std::optional<Tokens> first;
    std::vector<double> ratios;
    for (auto _ : state) {
        const std::optional<double> bareSeconds = bare.run();
        QElapsedTimer timer;
        timer.start();
        auto result = wait(service.transcribe(request));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        if (!result.ok() || !bareSeconds) {
            state.SkipWithError(result.ok() ? "whisper_full failed" : qPrintable(result.error().errorDescription()));
            break;
        }
        state.SetIterationTime(seconds);
        ratios.push_back(seconds / *bareSeconds);
        if (!first)
            first = tokensOf(result.value());
    }
    wait(service.unloadModel().then([] { return true; }));
    state.counters["vs_bare"] = median(ratios);
    const std::optional<Tokens> &reference = bare.firstRun();
    const bool same = first && reference && *first == *reference;
    state.counters["same_tokens"] = same ? 1 : 0;
    state.counters["tokens"] = first ? double(first->probabilities.size()) : 0.0;
    if (!same && first && reference)
        std::fprintf(stderr, "the service decoded %zu tokens in %lld segments \"%s\", the bare run %zu tokens in %lld segments \"%s\"\n",
                     first->probabilities.size(), static_cast<long long>(first->segments), qPrintable(first->text),
                     reference->probabilities.size(), static_cast<long long>(reference->segments), qPrintable(reference->text));
}
BENCHMARK(BM_ServiceTranscribe)->Arg(0)->Arg(1)->ArgName("gate")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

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
