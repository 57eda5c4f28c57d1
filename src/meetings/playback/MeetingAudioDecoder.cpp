#include "meetings/playback/MeetingAudioDecoder.h"

#include <QFile>

#include <algorithm>

#include "audio/codec/FFmpegLibrary.h"

namespace qh {

namespace {

// Decoding starts this far before a seek target: a compressed frame needs the one before it.
constexpr double kSeekPrerollSeconds = 0.1;
// Frames asked of the decoder per call when a file does not tell its length.
constexpr qint64 kCountChunk = 1 << 16;

template<typename T, typename Convert>
void mixSamples(const AVFrame *frame, int channels, bool planar, float *out, Convert convert)
{
    const int n = frame->nb_samples;
    const float scale = 1.0f / float(channels);
    std::fill(out, out + n, 0.0f);
    for (int c = 0; c < channels; ++c) {
        const T *data = planar ? reinterpret_cast<const T *>(frame->extended_data[c]) : reinterpret_cast<const T *>(frame->extended_data[0]) + c;
        const int step = planar ? 1 : channels;
        for (int i = 0; i < n; ++i)
            out[i] += convert(data[i * step]) * scale;
    }
}

// The mean of a decoded frame's channels, whatever the decoder's sample format.
bool mixToMono(const AVFrame *frame, float *out)
{
    const int channels = frame->ch_layout.nb_channels;
    if (channels <= 0)
        return false;
    const auto format = AVSampleFormat(frame->format);
    const bool planar = ffmpeg::ff().av_sample_fmt_is_planar(format);
    switch (ffmpeg::ff().av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        mixSamples<uint8_t>(frame, channels, planar, out, [](uint8_t v) { return (float(v) - 128.0f) / 128.0f; });
        return true;
    case AV_SAMPLE_FMT_S16:
        mixSamples<int16_t>(frame, channels, planar, out, [](int16_t v) { return float(v) / 32768.0f; });
        return true;
    case AV_SAMPLE_FMT_S32:
        mixSamples<int32_t>(frame, channels, planar, out, [](int32_t v) { return float(double(v) / 2147483648.0); });
        return true;
    case AV_SAMPLE_FMT_S64:
        mixSamples<int64_t>(frame, channels, planar, out, [](int64_t v) { return float(double(v) / 9223372036854775808.0); });
        return true;
    case AV_SAMPLE_FMT_FLT:
        mixSamples<float>(frame, channels, planar, out, [](float v) { return v; });
        return true;
    case AV_SAMPLE_FMT_DBL:
        mixSamples<double>(frame, channels, planar, out, [](double v) { return float(v); });
        return true;
    default:
        return false;
    }
}

} // namespace

struct MeetingAudioDecoder::Private {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = ffmpeg::ff().av_packet_alloc();
    AVFrame *frame = ffmpeg::ff().av_frame_alloc();
    int stream = -1;
    AVRational timeBase{1, 1};
    qint64 startOffset = 0; // frames before the first sample heard, in a format that has them
    Info info;

    std::vector<float> pending; // decoded, not yet read
    size_t pendingAt = 0;
    qint64 next = 0;            // the frame the next read starts with
    qint64 skipUntil = 0;       // frames before this are decoded but dropped (after a seek)
    qint64 decodedUntil = 0;    // the frame after the last decoded one
    bool packetHeld = false;    // a packet the decoder could not take yet
    bool inputEnded = false;
    bool flushSent = false;

    ~Private()
    {
        ffmpeg::ff().av_frame_free(&frame);
        ffmpeg::ff().av_packet_free(&packet);
        ffmpeg::ff().avcodec_free_context(&codec);
        ffmpeg::ff().avformat_close_input(&format);
    }

    // Hands the decoder its next packet of our stream; false when there is none left.
    bool feed()
    {
        for (;;) {
            if (!packetHeld) {
                if (inputEnded) {
                    if (flushSent)
                        return false;
                    flushSent = true;
                    ffmpeg::ff().avcodec_send_packet(codec, nullptr);
                    return true;
                }
                // A read error ends the input as the end of the file does: what decoded plays.
                if (ffmpeg::ff().av_read_frame(format, packet) < 0) {
                    inputEnded = true;
                    continue;
                }
                if (packet->stream_index != stream) {
                    ffmpeg::ff().av_packet_unref(packet);
                    continue;
                }
                packetHeld = true;
            }
            const int sent = ffmpeg::ff().avcodec_send_packet(codec, packet);
            if (sent == AVERROR(EAGAIN))
                return true; // the decoder still has frames to give; the packet waits
            packetHeld = false;
            ffmpeg::ff().av_packet_unref(packet);
            if (sent >= 0)
                return true;
            // A damaged packet: skip it and try the next.
        }
    }

    // Appends the decoded frame to `pending`, without the part before `skipUntil`.
    void take()
    {
        const int n = frame->nb_samples;
        const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
        const qint64 position = pts != AV_NOPTS_VALUE ? ffmpeg::ff().av_rescale_q(pts, timeBase, AVRational{1, info.sampleRate}) - startOffset
                                                      : decodedUntil;
        decodedUntil = position + n;
        if (n <= 0 || decodedUntil <= skipUntil)
            return;
        const size_t at = pending.size();
        pending.resize(at + size_t(n));
        if (!mixToMono(frame, pending.data() + at)) {
            pending.resize(at);
            return;
        }
        if (position < skipUntil)
            pending.erase(pending.begin() + qsizetype(at), pending.begin() + qsizetype(at + size_t(skipUntil - position)));
    }

    // Decodes until `pending` grew or the file ended.
    bool decodeMore()
    {
        const size_t before = pending.size();
        for (;;) {
            const int received = ffmpeg::ff().avcodec_receive_frame(codec, frame);
            if (received >= 0) {
                take();
                ffmpeg::ff().av_frame_unref(frame);
                if (pending.size() > before)
                    return true;
                continue;
            }
            if (received == AVERROR_EOF)
                return false;
            // Wants input, or could not decode a frame: go on with the next packet.
            if (!feed())
                return false;
        }
    }
};

MeetingAudioDecoder::MeetingAudioDecoder()
    : d(std::make_unique<Private>())
{
}

MeetingAudioDecoder::~MeetingAudioDecoder() = default;

Result<std::unique_ptr<MeetingAudioDecoder>, long> MeetingAudioDecoder::open(const QString &path)
{
    if (!ffmpeg::load())
        return long(AVERROR(ENOSYS));
    std::unique_ptr<MeetingAudioDecoder> decoder(new MeetingAudioDecoder);
    Private &p = *decoder->d;
    if (!p.packet || !p.frame)
        return long(AVERROR(ENOMEM));
    const QByteArray file = QFile::encodeName(path);
    // Local files only: a file's content (a playlist, a reference) must not make FFmpeg fetch
    // anything from the network or run another protocol.
    AVDictionary *options = nullptr;
    ffmpeg::ff().av_dict_set(&options, "protocol_whitelist", "file", 0);
    const int openedInput = ffmpeg::ff().avformat_open_input(&p.format, file.constData(), nullptr, &options);
    ffmpeg::ff().av_dict_free(&options);
    if (openedInput < 0)
        return long(openedInput);
    if (const int r = ffmpeg::ff().avformat_find_stream_info(p.format, nullptr); r < 0)
        return long(r);
    const AVCodec *codec = nullptr;
    p.stream = ffmpeg::ff().av_find_best_stream(p.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (p.stream < 0)
        return long(p.stream);
    if (!codec)
        return long(AVERROR_DECODER_NOT_FOUND);
    const AVStream *stream = p.format->streams[p.stream];
    p.codec = ffmpeg::ff().avcodec_alloc_context3(codec);
    if (!p.codec)
        return long(AVERROR(ENOMEM));
    if (const int r = ffmpeg::ff().avcodec_parameters_to_context(p.codec, stream->codecpar); r < 0)
        return long(r);
    if (const int r = ffmpeg::ff().avcodec_open2(p.codec, codec, nullptr); r < 0)
        return long(r);
    // Only this stream is read: the others' packets need not be demuxed at all.
    for (unsigned i = 0; i < p.format->nb_streams; ++i)
        if (int(i) != p.stream)
            p.format->streams[i]->discard = AVDISCARD_ALL;

    p.timeBase = stream->time_base;
    p.info.sampleRate = p.codec->sample_rate > 0 ? p.codec->sample_rate : stream->codecpar->sample_rate;
    p.info.channels = p.codec->ch_layout.nb_channels;
    if (p.info.sampleRate <= 0 || p.info.channels <= 0 || p.timeBase.num <= 0 || p.timeBase.den <= 0)
        return long(AVERROR_INVALIDDATA);
    const AVRational perFrame{1, p.info.sampleRate};
    // A format whose first sample has a later time (a cut from a stream) counts from that sample;
    // an earlier one (encoder priming) is dropped by the decoder itself.
    if (stream->start_time != AV_NOPTS_VALUE && stream->start_time > 0)
        p.startOffset = ffmpeg::ff().av_rescale_q(stream->start_time, p.timeBase, perFrame);

    // A file that does not decode at all fails here rather than playing silence.
    if (!p.decodeMore())
        return long(AVERROR_INVALIDDATA);

    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        p.info.frames = ffmpeg::ff().av_rescale_q(stream->duration, p.timeBase, perFrame);
    else if (p.format->duration != AV_NOPTS_VALUE && p.format->duration > 0)
        p.info.frames = ffmpeg::ff().av_rescale(p.format->duration, p.info.sampleRate, AV_TIME_BASE);
    else {
        // No length in the container: count by decoding, then start again.
        std::vector<float> scratch;
        qint64 total = 0;
        for (qint64 n; (n = decoder->read(scratch, kCountChunk)) > 0; scratch.clear())
            total += n;
        p.info.frames = total;
        if (!decoder->seek(0))
            return long(AVERROR(ESPIPE));
    }
    return decoder;
}

const MeetingAudioDecoder::Info &MeetingAudioDecoder::info() const
{
    return d->info;
}

bool MeetingAudioDecoder::seek(qint64 frame)
{
    Private &p = *d;
    frame = std::max<qint64>(frame, 0);
    if (frame == p.next)
        return true;
    // Near the start this reaches before the first frame: the seek then lands on the encoder's
    // priming, which the frames after it need as much as any other frame its predecessor.
    const qint64 from = frame - qint64(kSeekPrerollSeconds * p.info.sampleRate);
    const int64_t timestamp = ffmpeg::ff().av_rescale_q(from + p.startOffset, AVRational{1, p.info.sampleRate}, p.timeBase);
    if (ffmpeg::ff().av_seek_frame(p.format, p.stream, timestamp, AVSEEK_FLAG_BACKWARD) < 0)
        return false;
    ffmpeg::ff().avcodec_flush_buffers(p.codec);
    if (p.packetHeld)
        ffmpeg::ff().av_packet_unref(p.packet);
    p.packetHeld = false;
    p.inputEnded = false;
    p.flushSent = false;
    p.pending.clear();
    p.pendingAt = 0;
    p.skipUntil = frame;
    p.decodedUntil = from;
    p.next = frame;
    return true;
}

qint64 MeetingAudioDecoder::read(std::vector<float> &out, qint64 maxFrames)
{
    Private &p = *d;
    qint64 got = 0;
    while (got < maxFrames) {
        if (p.pendingAt == p.pending.size()) {
            p.pending.clear();
            p.pendingAt = 0;
            if (!p.decodeMore())
                break;
            continue;
        }
        const auto n = std::min<size_t>(size_t(maxFrames - got), p.pending.size() - p.pendingAt);
        out.insert(out.end(), p.pending.begin() + qsizetype(p.pendingAt), p.pending.begin() + qsizetype(p.pendingAt + n));
        p.pendingAt += n;
        got += qint64(n);
    }
    p.next += got;
    return got;
}

} // namespace qh
