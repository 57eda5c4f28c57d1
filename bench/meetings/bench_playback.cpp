// The meeting player's engine over a 60-minute meeting's "audio.m4a" (stereo AAC at 16 kHz):
// opening it (what load() costs the main thread), a seek and the first step of playing there
// (what a click on a transcript line waits for before sound), and decoding with the speed
// change at 1.5 × (how far ahead of real time the playing thread runs); and playing into a
// PulseAudio null sink at 1 × and 2 ×, as the share of one core the process spends on it (goal:
// under 2 %; needs the sound server of scripts/test-env, whose "speakers" is a null sink).
#include "PlaybackFixture.h"

#include "meetings/playback/MeetingAudioDecoder.h"
#include "meetings/playback/MeetingTempoFilter.h"
#include "meetings/transcript/MeetingPlaybackEngine.h"
#include "platform/pulse/PulseConnection.h"
#include "platform/pulse/PulsePlaybackOutput.h"

#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <thread>

#include <sys/resource.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

using namespace qh;
using namespace qh::test;

namespace {

constexpr int kMinutes = 60;

// Stereo AAC at 16 kHz in MP4, as meeting processing writes it, of the same minute of two voices
// over and over. Written by hand here: encoding an hour takes a while, and the file must be
// whole frames of the encoder from start to end.
bool writeHourLongAudio(const QString &path)
{
    const AVCodec *aac = avcodec_find_encoder_by_name("aac");
    AVFormatContext *format = nullptr;
    if (!aac || avformat_alloc_output_context2(&format, nullptr, "mp4", QFile::encodeName(path).constData()) < 0)
        return false;
    AVCodecContext *codec = avcodec_alloc_context3(aac);
    AVStream *stream = avformat_new_stream(format, nullptr);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = kRate;
    codec->bit_rate = 48000;
    codec->time_base = AVRational{1, kRate};
    av_channel_layout_copy(&codec->ch_layout, &stereo);
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(codec, aac, nullptr) >= 0 && avcodec_parameters_from_context(stream->codecpar, codec) >= 0;
    stream->time_base = codec->time_base;
    ok = ok && avio_open(&format->pb, QFile::encodeName(path).constData(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(format, nullptr) >= 0;
    const auto drain = [&] {
        while (avcodec_receive_packet(codec, packet) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(format, packet);
        }
    };
    const std::vector<float> microphone = speechLike(60, 1, 0.3, 140);
    const std::vector<float> system = speechLike(60, 2, 0.3, 210);
    const int step = codec->frame_size > 0 ? codec->frame_size : 1024;
    const qint64 total = qint64(kMinutes) * 60 * kRate;
    for (qint64 at = 0; ok && at < total; at += step) {
        av_frame_unref(frame);
        frame->nb_samples = int(std::min<qint64>(step, total - at));
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = kRate;
        av_channel_layout_copy(&frame->ch_layout, &stereo);
        ok = av_frame_get_buffer(frame, 0) >= 0;
        for (int i = 0; ok && i < frame->nb_samples; ++i) {
            const size_t k = size_t((at + i) % qint64(microphone.size()));
            reinterpret_cast<float *>(frame->data[0])[i] = microphone[k];
            reinterpret_cast<float *>(frame->data[1])[i] = system[k];
        }
        frame->pts = at;
        ok = ok && avcodec_send_frame(codec, frame) >= 0;
        drain();
    }
    avcodec_send_frame(codec, nullptr);
    drain();
    ok = ok && av_write_trailer(format) >= 0;
    avio_closep(&format->pb);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_free_context(format);
    return ok;
}

const QString &hourLongAudio()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString file = dir.filePath(MeetingAudioCompressor::kFileName);
        return writeHourLongAudio(file) ? file : QString();
    }();
    return path;
}

void BM_OpenHourLongMeeting(benchmark::State &state)
{
    const QString &path = hourLongAudio();
    for (auto _ : state) {
        auto decoder = MeetingAudioDecoder::open(path);
        if (!decoder) {
            state.SkipWithError("the meeting audio does not open");
            return;
        }
        benchmark::DoNotOptimize(decoder);
    }
}
BENCHMARK(BM_OpenHourLongMeeting)->Unit(benchmark::kMillisecond);

void BM_SeekAndFirstStep(benchmark::State &state)
{
    auto decoder = MeetingAudioDecoder::open(hourLongAudio());
    if (!decoder) {
        state.SkipWithError("the meeting audio does not open");
        return;
    }
    std::mt19937 random(7);
    std::uniform_int_distribution<qint64> anywhere(0, (*decoder)->info().frames - kRate);
    std::vector<float> samples;
    for (auto _ : state) {
        samples.clear();
        (*decoder)->seek(anywhere(random));
        benchmark::DoNotOptimize((*decoder)->read(samples, 1024));
    }
}
BENCHMARK(BM_SeekAndFirstStep)->Unit(benchmark::kMicrosecond);

// One minute of the meeting per iteration; the rate counter is minutes of audio per second.
void BM_DecodeAndStretchOneMinute(benchmark::State &state)
{
    auto decoder = MeetingAudioDecoder::open(hourLongAudio());
    if (!decoder) {
        state.SkipWithError("the meeting audio does not open");
        return;
    }
    std::vector<float> input;
    std::vector<float> output;
    qint64 at = 0;
    for (auto _ : state) {
        auto filter = MeetingTempoFilter::create(kRate, 1.5f);
        (*decoder)->seek(at);
        at = (at + 60 * kRate) % ((*decoder)->info().frames - 60 * kRate);
        for (qint64 done = 0; done < 60 * kRate; done += 1024) {
            input.clear();
            output.clear();
            const qint64 n = (*decoder)->read(input, 1024);
            (*filter)->process(input.data(), n, output);
        }
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["minutes_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DecodeAndStretchOneMinute)->Unit(benchmark::kMillisecond);

// The process's CPU time so far, user and system, in seconds: the decoding thread, the
// sound server's client thread and everything else of this process.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Playing for a few seconds of wall time at a speed (the argument in hundredths): the counter
// "core_percent" is the CPU time the process spent meanwhile, as a share of one core.
void BM_PlayIntoNullSink(benchmark::State &state)
{
    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        state.SkipWithError("needs the sound server of scripts/test-env (PULSE_SERVER)");
        return;
    }
    // Silence into the sink meanwhile, as on a desktop: an idle null sink takes in whole
    // seconds at once and reports a position that lags what a real output would play.
    QProcess bed;
    bed.start(QStringLiteral("pacat"), {QStringLiteral("--playback"), QStringLiteral("--format=s16le"), QStringLiteral("--rate=16000"),
                                        QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=20"), QStringLiteral("/dev/zero")});
    const auto endBed = qScopeGuard([&] {
        bed.kill();
        bed.waitForFinished(5000);
    });
    const QString &path = hourLongAudio();
    auto engine = makeMeetingPlaybackEngine([] { return PulseConnection::create(QStringLiteral("playback-bench")); });
    const auto opened = engine->open(path);
    if (!opened.value) {
        state.SkipWithError("the meeting audio does not open");
        return;
    }
    const float rate = float(state.range(0)) / 100.0f;
    engine->setRate(rate);
    if (!engine->start().value) {
        state.SkipWithError("the sound server refused the stream");
        return;
    }
    constexpr auto kPlaying = std::chrono::seconds(5);
    double cpu = 0;
    double wall = 0;
    qint64 heard = 0;
    for (auto _ : state) {
        // Ten minutes in, away from the file's start, and long enough never to run out.
        engine->schedule(10 * 60 * kRate, 10 * 60 * kRate, [] {});
        engine->play();
        // The stream's start-up is not what a listener pays for every second: measured once
        // sound is heard (an idle null sink first takes up to its whole latency).
        const auto warmUpEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (engine->playedFrames().value_or(0) < kRate / 2 && std::chrono::steady_clock::now() < warmUpEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const double cpuBefore = processCpuSeconds();
        const auto wallBefore = std::chrono::steady_clock::now();
        const qint64 framesBefore = engine->playedFrames().value_or(0);
        std::this_thread::sleep_for(kPlaying);
        heard += engine->playedFrames().value_or(0) - framesBefore;
        cpu += processCpuSeconds() - cpuBefore;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
        engine->stopPlayer();
    }
    engine->stop();
    // A stream that never played would measure nothing but idling.
    if (heard <= 0) {
        state.SkipWithError("nothing was played");
        return;
    }
    state.counters["core_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
    state.counters["goal_percent"] = 2.0;
}
BENCHMARK(BM_PlayIntoNullSink)->Arg(100)->Arg(200)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
