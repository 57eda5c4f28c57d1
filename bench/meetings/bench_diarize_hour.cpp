// Diarizing one 60-minute track on one thread: real speech in two voices (the shared recording
// as it is, and resampled a fifth lower) taking turns, with pauses, in six 10-minute WAV parts.
// Peak memory is reported as the counter "peak_rss_mb" (the process's whole peak, setup
// included).
#include "audio/PCM16WAVFile.h"
#include "speech/SileroStreamingVAD.h"
#include "meetings/speakers/OfflineDiarizer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include <sys/resource.h>

using namespace qh;

namespace {

// Sizes the parts and goes into their headers. The recording's samples are copied without
// conversion, so it has to have this rate too.
constexpr int kRate = 16000;

// The two voices, each one turn long.
struct Voices {
    std::vector<int16_t> first, second;
};

// Gives nothing when the recording's header or samples can't be read; the benchmark then stops
// with an error.
std::optional<Voices> voices()
{
    const QString path = QStringLiteral(QUILLHAVEN_SHARED_DIR "/audio/jfk.wav");
    auto header = PCM16WAVFile::readHeader(path);
    if (!header)
        return std::nullopt;
    auto samples = PCM16WAVFile::readSamples(path, 0, header->sampleCount);
    if (!samples)
        return std::nullopt;
    Voices v;
    for (float f : *samples)
        v.first.push_back(int16_t(f * 32767.0f));
    // Played slower: lower in pitch and formants, another voice to the diarizer.
    const double ratio = 0.8;
    // Linear interpolation at steps of 0.8: position 0.8 mixes 0.2 of sample 0 with 0.8 of sample
    // 1. The output is 1.25 times as long. The bound on at + 1 keeps the read of sample i + 1
    // inside the recording.
    for (double at = 0; at + 1 < double(samples->size()); at += ratio) {
        const size_t i = size_t(at);
        const double frac = at - double(i);
        v.second.push_back(int16_t(((*samples)[i] * (1 - frac) + (*samples)[i + 1] * frac) * 32767.0));
    }
    return v;
}

// firstVoice is passed by reference so that the alternation carries on from one part to the next.
bool writePart(const QString &path, const Voices &voices, bool &firstVoice)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    std::vector<int16_t> samples;
    // Ten minutes are 9,600,000 samples.
    const size_t total = size_t(kRate) * 600;
    while (samples.size() < total) {
        const auto &turn = firstVoice ? voices.first : voices.second;
        samples.insert(samples.end(), turn.begin(), turn.end());
        // Half a second of silence, 8,000 samples, separates the turns.
        samples.insert(samples.end(), size_t(kRate / 2), 0);
        firstVoice = !firstVoice;
    }
    // The last turn or pause usually runs past the end and is cut here. Its rest is not carried
    // over: the next part begins with the other voice from its start.
    samples.resize(total);
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    std::memcpy(header.data(), "RIFF", 4);
    // The RIFF size leaves out its own 8 bytes of tag and length: 44 - 8 = 36, plus 19,200,000
    // bytes of samples.
    put32(4, quint32(36 + total * 2));
    std::memcpy(header.data() + 8, "WAVEfmt ", 8);
    put32(16, 16);
    // Uncompressed PCM, one channel. The byte rate and block size below follow from two bytes a
    // sample.
    put16(20, 1);
    put16(22, 1);
    put32(24, kRate);
    put32(28, kRate * 2);
    put16(32, 2);
    put16(34, 16);
    std::memcpy(header.data() + 36, "data", 4);
    put32(40, quint32(total * 2));
    file.write(header);
    file.write(reinterpret_cast<const char *>(samples.data()), qint64(samples.size() * 2));
    return true;
}

void BM_DiarizeOneHour(benchmark::State &state)
{
    QTemporaryDir dir;
    TrackDiarizationInput input;
    const auto speech = voices();
    if (!speech) {
        state.SkipWithError("the shared recording is missing");
        return;
    }
    bool firstVoice = true;
    for (int i = 0; i < 6; ++i) {
        // Padded to four digits: system-0001.wav to system-0006.wav.
        const QString path = dir.filePath(QStringLiteral("system-%1.wav").arg(i + 1, 4, 10, QLatin1Char('0')));
        if (!writePart(path, *speech, firstVoice)) {
            state.SkipWithError("cannot write the track");
            return;
        }
        input.parts.push_back({path, {}});
    }
    // From here on this name hides the function voices(), which is why the speech is loaded
    // earlier. The folder gets just the model's subfolder with an empty marker file in it.
    const QString voices = dir.filePath(QStringLiteral("voices"));
    QDir().mkpath(voices + QLatin1Char('/') + Diarizer::modelFolderName);
    QFile marker(voices + QLatin1Char('/') + Diarizer::modelFolderName + QStringLiteral("/.diarizer-revision"));
    marker.open(QIODevice::WriteOnly);
    marker.close();
    OfflineDiarizer diarizer(voices, Diarizer::Options{0.6, 0.2, 8, std::nullopt, std::nullopt}, [] {
        return makeStreamingVAD(QStringLiteral(QUILLHAVEN_SHARED_DIR "/models/ggml-silero-v6.2.0.bin"), 16);
    });
    size_t speakers = 0;
    for (auto _ : state) {
        auto result = diarizer.diarizeNow(input);
        if (!result) {
            state.SkipWithError("diarization failed");
            return;
        }
        // The number of centroids is the number of voices found, reported so that a change in the
        // result shows beside the time.
        speakers = size_t(result->centroids.size());
    }
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so 524,288 becomes 512 MB.
    state.counters["peak_rss_mb"] = double(usage.ru_maxrss) / 1024.0;
    state.counters["speakers"] = double(speakers);
}
// A single iteration, as one already processes the full hour.
BENCHMARK(BM_DiarizeOneHour)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
