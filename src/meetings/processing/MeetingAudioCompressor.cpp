#include "meetings/processing/MeetingAudioCompressor.h"

#include "audio/PCM16WAVFile.h"
#include "meetings/processing/ProcessingLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "audio/codec/FFmpegLibrary.h"

namespace qh::MeetingAudioCompressor {

namespace {

struct FormatOutput {
    AVFormatContext *context = nullptr;
    ~FormatOutput()
    {
        if (context) {
            if (context->pb)
                ffmpeg::ff().avio_closep(&context->pb);
            ffmpeg::ff().avformat_free_context(context);
        }
    }
};

struct CodecContext {
    AVCodecContext *context = nullptr;
    ~CodecContext() { ffmpeg::ff().avcodec_free_context(&context); }
};

struct Frame {
    AVFrame *frame = ffmpeg::ff().av_frame_alloc();
    ~Frame() { ffmpeg::ff().av_frame_free(&frame); }
};

struct Packet {
    AVPacket *packet = ffmpeg::ff().av_packet_alloc();
    ~Packet() { ffmpeg::ff().av_packet_free(&packet); }
};

struct FormatInput {
    AVFormatContext *context = nullptr;
    ~FormatInput() { ffmpeg::ff().avformat_close_input(&context); }
};

// Sends one frame (or the flush with null) and writes every packet the encoder gives back.
bool encode(AVCodecContext *codec, AVFormatContext *format, AVStream *stream, AVFrame *frame, AVPacket *packet)
{
    if (ffmpeg::ff().avcodec_send_frame(codec, frame) < 0)
        return false;
    for (;;) {
        const int received = ffmpeg::ff().avcodec_receive_packet(codec, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        ffmpeg::ff().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (ffmpeg::ff().av_interleaved_write_frame(format, packet) < 0)
            return false;
    }
}

// Places the track's segments that fall in [start, start + n) on the chunk's channel.
void fillChannel(float *channel, int64_t start, int64_t n, MeetingTrack track, const QString &folder,
                 const MeetingTrackTimeline &timeline)
{
    std::fill(channel, channel + n, 0.0f);
    for (const auto *segment : timeline.segments(track)) {
        const QString path = MeetingTrackTimeline::wavPath(folder, track, segment->index);
        const auto header = PCM16WAVFile::readHeader(path);
        if (!header || header->sampleCount <= 0)
            continue;
        const int64_t first = std::max<int64_t>(0, segment->map.frame(double(start) / kSampleRate));
        const int64_t last = std::min<int64_t>(segment->map.frame(double(start + n) / kSampleRate), header->sampleCount);
        if (first >= last)
            continue;
        const auto samples = PCM16WAVFile::readSamples(path, first, last);
        if (!samples)
            continue;
        const int64_t position = std::llround(segment->seconds(first) * kSampleRate) - start;
        for (size_t j = 0; j < samples->size(); ++j) {
            const int64_t at = position + int64_t(j);
            if (at >= 0 && at < n)
                channel[at] = (*samples)[j];
        }
    }
}

// The temporary file exists before the muxer opens it, so it is owner-only from the first byte.
bool createPrivateFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

Result<void, CompressionError> writeFile(const QString &tmp, const QString &folder, const MeetingTrackTimeline &timeline,
                                         int64_t frameCount, const std::atomic<bool> *stop)
{
    const QByteArray tmpPath = QFile::encodeName(tmp);
    FormatOutput out;
    if (ffmpeg::ff().avformat_alloc_output_context2(&out.context, nullptr, "mp4", tmpPath.constData()) < 0 || !out.context)
        return CompressionError::WriterUnavailable;
    const AVCodec *aac = ffmpeg::ff().avcodec_find_encoder_by_name("aac");
    if (!aac)
        return CompressionError::WriterUnavailable;
    AVStream *stream = ffmpeg::ff().avformat_new_stream(out.context, nullptr);
    CodecContext codec{ffmpeg::ff().avcodec_alloc_context3(aac)};
    if (!stream || !codec.context)
        return CompressionError::WriterUnavailable;
    codec.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec.context->sample_rate = kSampleRate;
    codec.context->bit_rate = kBitRate;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    ffmpeg::ff().av_channel_layout_copy(&codec.context->ch_layout, &stereo);
    codec.context->time_base = AVRational{1, kSampleRate};
    if (out.context->oformat->flags & AVFMT_GLOBALHEADER)
        codec.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (ffmpeg::ff().avcodec_open2(codec.context, aac, nullptr) < 0)
        return CompressionError::WriterUnavailable;
    if (ffmpeg::ff().avcodec_parameters_from_context(stream->codecpar, codec.context) < 0)
        return CompressionError::WriterUnavailable;
    stream->time_base = codec.context->time_base;
    if (ffmpeg::ff().avio_open(&out.context->pb, tmpPath.constData(), AVIO_FLAG_WRITE) < 0)
        return CompressionError::WriterUnavailable;
    if (ffmpeg::ff().avformat_write_header(out.context, nullptr) < 0)
        return CompressionError::WriterUnavailable;

    const int frameSize = codec.context->frame_size > 0 ? codec.context->frame_size : 1024;
    Frame frame;
    Packet packet;
    if (!frame.frame || !packet.packet)
        return CompressionError::WriteFailed;
    std::vector<float> left, right;
    int64_t pts = 0;
    // Only the last frame may be short: the encoder pads a short one with silence, so a chunk that
    // ended mid-frame would shift everything after it.
    const int64_t chunkFrames = std::max<int64_t>(frameSize, kChunkFrames / frameSize * frameSize);
    for (int64_t s = 0; s < frameCount; s += chunkFrames) {
        if (stop && stop->load(std::memory_order_relaxed))
            return CompressionError::Stopped;
        const int64_t n = std::min(chunkFrames, frameCount - s);
        left.resize(size_t(n));
        right.resize(size_t(n));
        fillChannel(left.data(), s, n, MeetingTrack::Microphone, folder, timeline);
        fillChannel(right.data(), s, n, MeetingTrack::System, folder, timeline);
        for (int64_t offset = 0; offset < n; offset += frameSize) {
            const int count = int(std::min<int64_t>(frameSize, n - offset));
            ffmpeg::ff().av_frame_unref(frame.frame);
            frame.frame->nb_samples = count;
            frame.frame->format = AV_SAMPLE_FMT_FLTP;
            frame.frame->sample_rate = kSampleRate;
            ffmpeg::ff().av_channel_layout_copy(&frame.frame->ch_layout, &stereo);
            if (ffmpeg::ff().av_frame_get_buffer(frame.frame, 0) < 0)
                return CompressionError::WriteFailed;
            std::copy_n(left.data() + offset, count, reinterpret_cast<float *>(frame.frame->data[0]));
            std::copy_n(right.data() + offset, count, reinterpret_cast<float *>(frame.frame->data[1]));
            frame.frame->pts = pts;
            pts += count;
            if (!encode(codec.context, out.context, stream, frame.frame, packet.packet))
                return CompressionError::WriteFailed;
        }
    }
    if (!encode(codec.context, out.context, stream, nullptr, packet.packet))
        return CompressionError::WriteFailed;
    if (ffmpeg::ff().av_write_trailer(out.context) < 0)
        return CompressionError::WriteFailed;
    if (ffmpeg::ff().avio_closep(&out.context->pb) < 0)
        return CompressionError::WriteFailed;
    return {};
}

// A file that does not open as audio is no decoding failure of its own: only one that opens
// and then fails to decode is reported.
enum class Decoding { NotOpened, Failed, Whole };

// Decodes the file; calls `sink` with every decoded frame.
template<typename Sink>
Decoding decodeFile(const QString &path, Sink sink)
{
    if (!ffmpeg::load())
        return Decoding::NotOpened;
    FormatInput in;
    const QByteArray file = QFile::encodeName(path);
    if (ffmpeg::ff().avformat_open_input(&in.context, file.constData(), nullptr, nullptr) < 0)
        return Decoding::NotOpened;
    if (ffmpeg::ff().avformat_find_stream_info(in.context, nullptr) < 0)
        return Decoding::NotOpened;
    // The demuxer drops a track without samples, so the file of a recording of no length (an
    // MPEG-4 file like any other) reads back with no stream at all: it decodes to nothing.
    if (in.context->nb_streams == 0 && QByteArray(in.context->iformat->name).split(',').contains("mp4"))
        return Decoding::Whole;
    const int index = ffmpeg::ff().av_find_best_stream(in.context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0)
        return Decoding::NotOpened;
    const AVCodec *decoder = ffmpeg::ff().avcodec_find_decoder(in.context->streams[index]->codecpar->codec_id);
    CodecContext codec{decoder ? ffmpeg::ff().avcodec_alloc_context3(decoder) : nullptr};
    if (!codec.context || ffmpeg::ff().avcodec_parameters_to_context(codec.context, in.context->streams[index]->codecpar) < 0
        || ffmpeg::ff().avcodec_open2(codec.context, decoder, nullptr) < 0)
        return Decoding::NotOpened;
    Packet packet;
    Frame frame;
    auto drain = [&]() -> bool {
        for (;;) {
            const int r = ffmpeg::ff().avcodec_receive_frame(codec.context, frame.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            sink(frame.frame);
            ffmpeg::ff().av_frame_unref(frame.frame);
        }
    };
    for (;;) {
        const int r = ffmpeg::ff().av_read_frame(in.context, packet.packet);
        if (r == AVERROR_EOF)
            break;
        if (r < 0)
            return Decoding::Failed;
        if (packet.packet->stream_index == index) {
            if (ffmpeg::ff().avcodec_send_packet(codec.context, packet.packet) < 0) {
                ffmpeg::ff().av_packet_unref(packet.packet);
                return Decoding::Failed;
            }
            if (!drain()) {
                ffmpeg::ff().av_packet_unref(packet.packet);
                return Decoding::Failed;
            }
        }
        ffmpeg::ff().av_packet_unref(packet.packet);
    }
    if (ffmpeg::ff().avcodec_send_packet(codec.context, nullptr) < 0)
        return Decoding::Failed;
    return drain() ? Decoding::Whole : Decoding::Failed;
}

} // namespace

QString errorCode(CompressionError error)
{
    switch (error) {
    case CompressionError::WriterUnavailable: return QStringLiteral("writerUnavailable");
    case CompressionError::WriteFailed: return QStringLiteral("writeFailed");
    case CompressionError::VerificationFailed: return QStringLiteral("verificationFailed");
    case CompressionError::MoveFailed: return QStringLiteral("moveFailed");
    case CompressionError::Stopped: return QStringLiteral("stopped");
    }
    return {};
}

std::optional<double> decodedDuration(const QString &path)
{
    int64_t samples = 0;
    int rate = 0;
    const Decoding decoded = decodeFile(path, [&](const AVFrame *frame) {
        samples += frame->nb_samples;
        rate = frame->sample_rate;
    });
    if (decoded == Decoding::Failed)
        qCCritical(lcMeetingAudio) << "Compressed audio does not decode";
    if (decoded != Decoding::Whole)
        return std::nullopt;
    return rate > 0 ? double(samples) / rate : 0.0;
}

bool holdsDuration(double decoded, double expectedDuration)
{
    // The decoder drops the encoder's priming itself (the file's edit list says how much). The
    // padding after the last samples is not always dropped: on long recordings (a 10-minute part)
    // up to three frames of it still decode. So the file may run that much longer, never shorter.
    constexpr double kTrailingPaddingSeconds = 4 * 1024.0 / kSampleRate;
    return decoded >= expectedDuration - 0.1 && decoded <= expectedDuration + 0.1 + kTrailingPaddingSeconds;
}

std::optional<double> verify(const QString &path, double expectedDuration)
{
    const std::optional<double> duration = decodedDuration(path);
    if (!duration)
        return std::nullopt;
    if (!holdsDuration(*duration, expectedDuration)) {
        qCCritical(lcMeetingAudio) << "Compressed audio has the wrong length" << *duration << expectedDuration;
        return std::nullopt;
    }
    return duration;
}

std::optional<std::vector<float>> decodeChannel(const QString &path, int channel)
{
    std::vector<float> out;
    const Decoding decoded = decodeFile(path, [&](const AVFrame *frame) {
        if (frame->format != AV_SAMPLE_FMT_FLTP || channel >= frame->ch_layout.nb_channels)
            return;
        const auto *data = reinterpret_cast<const float *>(frame->extended_data[channel]);
        out.insert(out.end(), data, data + frame->nb_samples);
    });
    if (decoded != Decoding::Whole)
        return std::nullopt;
    return out;
}

Result<double, CompressionError> compress(const QString &folder, const MeetingTrackTimeline &timeline,
                                          const std::atomic<bool> *stop)
{
    if (!ffmpeg::load())
        return CompressionError::WriterUnavailable;
    const QString target = QDir(folder).filePath(kFileName);
    // A run that was killed (the compressor's process dies with the application) left its
    // temporary file: only one compression of a meeting runs at a time, so any such file is stale.
    const QDir dir(folder);
    for (const QString &stale : dir.entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(stale));
    const QString tmp = dir.filePath(QStringLiteral(".audio.m4a.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                     + QStringLiteral(".m4a"));
    const double duration = timeline.duration();
    const auto frameCount = int64_t(std::ceil(duration * kSampleRate));
    if (!createPrivateFile(tmp))
        return CompressionError::WriterUnavailable;
    if (auto written = writeFile(tmp, folder, timeline, frameCount, stop); !written) {
        QFile::remove(tmp);
        return written.error();
    }
    if (stop && stop->load(std::memory_order_relaxed)) {
        QFile::remove(tmp);
        return CompressionError::Stopped;
    }
    const auto measured = verify(tmp, duration);
    if (!measured) {
        QFile::remove(tmp);
        return CompressionError::VerificationFailed;
    }
    syncFile(tmp);
    // rename(2) replaces the old file in one step: there is never a moment without "audio.m4a".
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        return CompressionError::MoveFailed;
    }
    return *measured;
}

void deleteTrackFiles(const QString &folder)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (name.endsWith(QLatin1String(".wav")) || name.endsWith(QLatin1String(".timing"))
            || (name.startsWith(QLatin1String("vad-")) && name.endsWith(QLatin1String(".bin"))))
            QFile::remove(dir.filePath(name));
    }
}

void deleteEmptyTrackFiles(const QString &folder)
{
    // The track writers' header: RIFF, "fmt " and "data" with nothing between them.
    constexpr qint64 kCanonicalHeaderBytes = 44;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*.wav")}, QDir::Files | QDir::Hidden)) {
        const QString path = dir.filePath(name);
        // A file cut inside its header holds no sample either.
        const qint64 size = QFileInfo(path).size();
        const auto header = PCM16WAVFile::readHeader(path);
        if (header ? header->sampleCount == 0 && size <= header->dataOffset : size < kCanonicalHeaderBytes)
            QFile::remove(path);
    }
}

} // namespace qh::MeetingAudioCompressor
