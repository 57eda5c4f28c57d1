// whisper.cpp on its own: whisper_full over jfk.wav (11 s of speech) with a model of the real
// tiny size (random weights from the project's generator), so the app's transcription pipeline
// can be compared with the bare engine in the same run. The model is generated into the build
// tree on the first run.
//
// The weights are random, so the decoder's output (and with it the decoding work) is whatever
// the seeded model produces; it is the same on every run. Temperature fallback is off: with a
// random model every pass "fails" and the fallback would only multiply the same work.

#include "modelgen/ModelGen.h"

#include "whisper.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

struct WhisperContextDeleter {
    void operator()(whisper_context *ctx) const { whisper_free(ctx); }
};
using WhisperContextPtr = std::unique_ptr<whisper_context, WhisperContextDeleter>;

std::uint32_t le32(const char *p)
{
    std::uint32_t v = 0;
    std::memcpy(&v, p, 4);
    return v;
}

std::uint16_t le16(const char *p)
{
    std::uint16_t v = 0;
    std::memcpy(&v, p, 2);
    return v;
}

// PCM 16-bit mono 16 kHz only; empty otherwise.
std::vector<float> readMono16kWav(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0)
        return {};
    bool formatOk = false;
    std::size_t pos = 12;
    while (pos + 8 <= bytes.size()) {
        const std::uint32_t size = le32(bytes.data() + pos + 4);
        const std::size_t body = pos + 8;
        if (body + size > bytes.size())
            return {};
        if (bytes.compare(pos, 4, "fmt ") == 0 && size >= 16) {
            formatOk = le16(bytes.data() + body) == 1 && le16(bytes.data() + body + 2) == 1
                       && le32(bytes.data() + body + 4) == 16000 && le16(bytes.data() + body + 14) == 16;
        } else if (bytes.compare(pos, 4, "data") == 0) {
            if (!formatOk)
                return {};
            std::vector<float> samples(size / 2);
            for (std::size_t i = 0; i < samples.size(); ++i)
                samples[i] = static_cast<std::int16_t>(le16(bytes.data() + body + 2 * i)) / 32768.0f;
            return samples;
        }
        pos = body + size + (size & 1);
    }
    return {};
}

void quietLogs()
{
    whisper_log_set(
        [](ggml_log_level level, const char *text, void *) {
            if (level == GGML_LOG_LEVEL_ERROR)
                std::fputs(text, stderr);
        },
        nullptr);
}

// The tiny-size model in the build tree, written on first use. Empty on failure.
std::string tinyModelPath()
{
    const auto spec = qh::modelgen::whisperPreset("tiny");
    const std::filesystem::path path = std::filesystem::path(QUILLHAVEN_BINARY_DIR) / "bench" / "models"
                                       / ("whisper-tiny-random-seed" + std::to_string(spec->seed) + ".bin");
    if (!std::filesystem::exists(path)) {
        const qh::modelgen::WriteResult written = qh::modelgen::writeWhisperModel(path, *spec);
        if (!written.ok) {
            std::fprintf(stderr, "cannot write %s: %s\n", path.c_str(), written.error.c_str());
            return {};
        }
    }
    return path.string();
}

WhisperContextPtr loadTiny()
{
    const std::string path = tinyModelPath();
    if (path.empty())
        return nullptr;
    whisper_context_params cparams = whisper_context_default_params();
    cparams.use_gpu = false;
    return WhisperContextPtr(whisper_init_from_file_with_params(path.c_str(), cparams));
}

const std::vector<float> &speech()
{
    static const std::vector<float> samples = readMono16kWav(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
    return samples;
}

void BM_WhisperFull_TinyJfk(benchmark::State &state)
{
    quietLogs();
    const WhisperContextPtr ctx = loadTiny();
    const std::vector<float> &samples = speech();
    if (!ctx || samples.empty()) {
        state.SkipWithError("tiny model or jfk.wav unavailable");
        return;
    }

    whisper_full_params params = whisper_full_default_params(WHISPER_SAMPLING_GREEDY);
    params.n_threads = static_cast<int>(state.range(0));
    params.language = "en";
    params.no_context = true;
    params.print_progress = false;
    params.print_realtime = false;
    params.print_timestamps = false;
    params.temperature_inc = 0.0f;

    int tokens = 0;
    double encodeMs = 0.0;
    for (auto _ : state) {
        whisper_reset_timings(ctx.get());
        if (whisper_full(ctx.get(), params, samples.data(), static_cast<int>(samples.size())) != 0) {
            state.SkipWithError("whisper_full failed");
            return;
        }
        tokens = 0;
        for (int s = 0; s < whisper_full_n_segments(ctx.get()); ++s)
            tokens += whisper_full_n_tokens(ctx.get(), s);
        const std::unique_ptr<whisper_timings> timings(whisper_get_timings(ctx.get()));
        encodeMs += timings ? timings->encode_ms : 0.0;
    }
    state.counters["tokens"] = tokens;
    state.counters["encode_ms"] = benchmark::Counter(encodeMs, benchmark::Counter::kAvgIterations);
    state.counters["audio_s"] = static_cast<double>(samples.size()) / WHISPER_SAMPLE_RATE;
}
BENCHMARK(BM_WhisperFull_TinyJfk)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_WhisperLoad_Tiny(benchmark::State &state)
{
    quietLogs();
    if (tinyModelPath().empty()) {
        state.SkipWithError("tiny model unavailable");
        return;
    }
    for (auto _ : state) {
        WhisperContextPtr ctx = loadTiny();
        if (!ctx) {
            state.SkipWithError("whisper_init failed");
            return;
        }
        benchmark::DoNotOptimize(ctx.get());
    }
}
BENCHMARK(BM_WhisperLoad_Tiny)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
