/*
 * Builds one stereo file from a meeting's two tracks in three stages: place WAV samples on a
 * common clock, encode them chunk by chunk into a hidden temporary file, then decode that file and
 * rename it into place. A single encoder class serves both routes, the one that compresses
 * everything at the stop and the one that works ahead while recording goes on. The second route
 * stores a digest per encoded chunk and, at the stop, fills those chunks again from disk; equal
 * digests let it continue where it was, anything else sends it to the first route. Temporary files
 * share a name pattern, and starting a compression sweeps the folder for it, so two must not run
 * on one folder at once.
 */
#include "meetings/processing/MeetingAudioCompressor.h"
#include "core/SampleDigest.h"

#include "audio/PCM16WAVFile.h"
#include "meetings/processing/ProcessingLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "audio/codec/FFmpegLibrary.h"

namespace qh::MeetingAudioCompressor {

namespace {

// Owns the muxer context and the file handle inside it. Freeing the context does not close `pb`,
// so the handle is closed first. Encoder::finish() closes it earlier to see the result, which
// leaves `pb` null, and the destructor then just frees the context.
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

// Stays an aggregate so that decodeFile() can initialise it straight from an allocation, null
// included: freeing a null context does nothing.
struct CodecContext {
    AVCodecContext *context = nullptr;
    ~CodecContext() { ffmpeg::ff().avcodec_free_context(&context); }
};

// The allocation can give null; Encoder::open() tests both this and the packet before the first
// frame is encoded.
struct Frame {
    AVFrame *frame = ffmpeg::ff().av_frame_alloc();
    ~Frame() { ffmpeg::ff().av_frame_free(&frame); }
};

struct Packet {
    AVPacket *packet = ffmpeg::ff().av_packet_alloc();
    ~Packet() { ffmpeg::ff().av_packet_free(&packet); }
};

// avformat_open_input() sets the pointer to null when it fails, so the destructor is correct after
// a failed open as well.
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
        // One frame in does not mean one packet out: the encoder may hold frames back or hand over
        // several packets. EAGAIN means it wants more input, EOF that the flush is complete; both
        // end the call well.
        const int received = ffmpeg::ff().avcodec_receive_packet(codec, packet);
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            return true;
        if (received < 0)
            return false;
        // The encoder stamps packets in samples (1/16000 s), but writing the header may have given
        // the stream another time base, so the stamps are converted to whatever the stream holds
        // now.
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
    // Silence is the starting point: gaps between segments, and segments whose file cannot be
    // read, keep these zeros and do not fail the chunk.
    std::fill(channel, channel + n, 0.0f);
    for (const auto *segment : timeline.segments(track)) {
        const QString path = MeetingTrackTimeline::wavPath(folder, track, segment->index);
        const auto header = PCM16WAVFile::readHeader(path);
        if (!header || header->sampleCount <= 0)
            continue;
        // The segment's own map turns meeting time into its frame numbers. The range is cut to the
        // samples the header reports, so a segment that lies outside the chunk ends up with `first
        // >= last` and is skipped.
        const int64_t first = std::max<int64_t>(0, segment->map.frame(double(start) / kSampleRate));
        const int64_t last = std::min<int64_t>(segment->map.frame(double(start + n) / kSampleRate), header->sampleCount);
        if (first >= last)
            continue;
        const auto samples = PCM16WAVFile::readSamples(path, first, last);
        if (!samples)
            continue;
        // The position is worked out back from the segment's clock, not assumed to be the chunk's
        // start: a segment that begins 2 s into the chunk has `first` 0 and lands at 32000.
        const int64_t position = std::llround(segment->seconds(first) * kSampleRate) - start;
        for (size_t j = 0; j < samples->size(); ++j) {
            const int64_t at = position + int64_t(j);
            // Rounding to frames and back to the meeting clock can land a sample just outside the
            // chunk, so each index is checked. Where two segments overlap, the later one in the
            // timeline's order overwrites the earlier.
            if (at >= 0 && at < n)
                channel[at] = (*samples)[j];
        }
    }
}

// The temporary file exists before the muxer opens it, so it is owner-only from the first byte.
bool createPrivateFile(const QString &path)
{
    // The mode counts only when the file is created. The muxer later opens the existing file by
    // the same path, which keeps its permissions.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Flushes the finished file to disk before the rename, so that the final name is not given to
// contents still held in memory. It is best effort: a failure here does not stop the placing.
void syncFile(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}


} // namespace

// The AAC encoder and the MPEG-4 muxer over one hidden temporary file, fed chunk by chunk on the
// meeting clock. The whole compression and the followed one feed it the same chunks, so the same
// samples give the same file.
class Encoder {
public:
    // Order of use: open() once, then fill() and encodeFilled() in pairs from frame 0 upwards,
    // then finish() once. The class never removes its file; whoever made the path does that after
    // a failure.
    explicit Encoder(QString tmp) : m_tmp(std::move(tmp)) {}

    // An empty optional means success. After an error the object is of no further use, and what
    // was allocated so far goes with its destructor.
    std::optional<CompressionError> open()
    {
        const QByteArray tmpPath = QFile::encodeName(m_tmp);
        if (ffmpeg::ff().avformat_alloc_output_context2(&m_out.context, nullptr, "mp4", tmpPath.constData()) < 0 || !m_out.context)
            return CompressionError::WriterUnavailable;
        const AVCodec *aac = ffmpeg::ff().avcodec_find_encoder_by_name("aac");
        if (!aac)
            return CompressionError::WriterUnavailable;
        m_stream = ffmpeg::ff().avformat_new_stream(m_out.context, nullptr);
        m_codec.context = ffmpeg::ff().avcodec_alloc_context3(aac);
        if (!m_stream || !m_codec.context)
            return CompressionError::WriterUnavailable;
        m_codec.context->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_codec.context->sample_rate = kSampleRate;
        m_codec.context->bit_rate = kBitRate;
        ffmpeg::ff().av_channel_layout_copy(&m_codec.context->ch_layout, &kStereo);
        m_codec.context->time_base = AVRational{1, kSampleRate};
        // MP4 keeps the codec's configuration in the file header, not in the packets. The flag has
        // to be set before avcodec_open2(), which produces that configuration.
        if (m_out.context->oformat->flags & AVFMT_GLOBALHEADER)
            m_codec.context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (ffmpeg::ff().avcodec_open2(m_codec.context, aac, nullptr) < 0)
            return CompressionError::WriterUnavailable;
        // Copied after the codec is open, because the configuration bytes and the frame size exist
        // from then on.
        if (ffmpeg::ff().avcodec_parameters_from_context(m_stream->codecpar, m_codec.context) < 0)
            return CompressionError::WriterUnavailable;
        // A wish, not a guarantee: avformat_write_header() may choose another time base, which is
        // why encode() rescales.
        m_stream->time_base = m_codec.context->time_base;
        if (ffmpeg::ff().avio_open(&m_out.context->pb, tmpPath.constData(), AVIO_FLAG_WRITE) < 0)
            return CompressionError::WriterUnavailable;
        if (ffmpeg::ff().avformat_write_header(m_out.context, nullptr) < 0)
            return CompressionError::WriterUnavailable;
        // A codec that accepts frames of any length reports 0. The fallback also keeps
        // chunkFrames() from dividing by zero.
        m_frameSize = m_codec.context->frame_size > 0 ? m_codec.context->frame_size : 1024;
        if (!m_frame.frame || !m_packet.packet)
            return CompressionError::WriteFailed;
        return std::nullopt;
    }

    // Only the last frame may be short: the encoder pads a short one with silence, so a chunk that
    // ended mid-frame would shift everything after it.
    int64_t chunkFrames() const { return std::max<int64_t>(m_frameSize, kChunkFrames / m_frameSize * m_frameSize); }

    // The chunk's samples as the timeline places them, the microphone then the system; its digest.
    uint64_t fill(int64_t start, int64_t n, const QString &folder, const MeetingTrackTimeline &timeline)
    {
        // These sizes are the chunk's length as encodeFilled() sees it. Filling changes nothing in
        // the encoder or the file, which lets FollowedCompression::finish() call it just to
        // compare digests.
        m_left.resize(size_t(n));
        m_right.resize(size_t(n));
        fillChannel(m_left.data(), start, n, MeetingTrack::Microphone, folder, timeline);
        fillChannel(m_right.data(), start, n, MeetingTrack::System, folder, timeline);
        // The second digest continues from the first, so one number covers both channels and their
        // order.
        return sampleDigest(sampleDigest(kSampleDigestSeed, m_left.data(), m_left.size()), m_right.data(), m_right.size());
    }

    // Encodes what fill() placed last.
    bool encodeFilled()
    {
        const auto n = int64_t(m_left.size());
        // With `n` a multiple of the frame size each frame is full. For a last chunk of 2500
        // samples and frames of 1024 the counts are 1024, 1024 and 452.
        for (int64_t offset = 0; offset < n; offset += m_frameSize) {
            const int count = int(std::min<int64_t>(m_frameSize, n - offset));
            // The encoder may still hold a reference to the previous buffers, so the frame lets go
            // of them and gets new ones instead of being overwritten.
            ffmpeg::ff().av_frame_unref(m_frame.frame);
            m_frame.frame->nb_samples = count;
            m_frame.frame->format = AV_SAMPLE_FMT_FLTP;
            m_frame.frame->sample_rate = kSampleRate;
            ffmpeg::ff().av_channel_layout_copy(&m_frame.frame->ch_layout, &kStereo);
            if (ffmpeg::ff().av_frame_get_buffer(m_frame.frame, 0) < 0)
                return false;
            std::copy_n(m_left.data() + offset, count, reinterpret_cast<float *>(m_frame.frame->data[0]));
            std::copy_n(m_right.data() + offset, count, reinterpret_cast<float *>(m_frame.frame->data[1]));
            // The time base is one sample, so the timestamp is simply the number of samples sent
            // before this frame. It runs on across chunks and across the calls that feed them.
            m_frame.frame->pts = m_pts;
            m_pts += count;
            if (!encode(m_codec.context, m_out.context, m_stream, m_frame.frame, m_packet.packet))
                return false;
        }
        return true;
    }

    // Encodes the chunks from `from` to `frameCount`, then the encoder's flush and the trailer.
    Result<void, CompressionError> finish(int64_t from, int64_t frameCount, const QString &folder,
                                          const MeetingTrackTimeline &timeline, const std::atomic<bool> *stop)
    {
        const int64_t chunk = chunkFrames();
        // `from` must be the end of what was already encoded, a multiple of the chunk length, or
        // the timestamps and the samples part ways. When `from` equals `frameCount` the loop does
        // nothing and only the flush and trailer remain.
        for (int64_t s = from; s < frameCount; s += chunk) {
            // The flag is a bare signal that guards no other data, so relaxed ordering is enough.
            // A raised stop takes effect at the next chunk, and the file is left without a trailer
            // for the caller to remove.
            if (stop && stop->load(std::memory_order_relaxed))
                return CompressionError::Stopped;
            fill(s, std::min(chunk, frameCount - s), folder, timeline);
            if (!encodeFilled())
                return CompressionError::WriteFailed;
        }
        if (!encode(m_codec.context, m_out.context, m_stream, nullptr, m_packet.packet))
            return CompressionError::WriteFailed;
        if (ffmpeg::ff().av_write_trailer(m_out.context) < 0)
            return CompressionError::WriteFailed;
        // Closed here and not left to the destructor because closing writes out the last buffered
        // bytes, and the destructor would drop an error from that.
        if (ffmpeg::ff().avio_closep(&m_out.context->pb) < 0)
            return CompressionError::WriteFailed;
        return {};
    }

    const QString &path() const { return m_tmp; }

private:
    inline static const AVChannelLayout kStereo = AV_CHANNEL_LAYOUT_STEREO;
    QString m_tmp;
    FormatOutput m_out;
    CodecContext m_codec;
    // Belongs to the context in `m_out` and is freed with it.
    AVStream *m_stream = nullptr;
    Frame m_frame;
    Packet m_packet;
    int m_frameSize = 1024;
    // Samples sent to the encoder so far, both the next timestamp and the place on the meeting
    // clock.
    int64_t m_pts = 0;
    std::vector<float> m_left, m_right;
};

namespace {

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
    // Takes out all frames that are ready, so the decoder has room for the next packet. The
    // frame's buffers are released right after `sink` returns: a sink has to copy what it wants to
    // keep.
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
        // Packets of other streams are skipped but still released below, since the same packet
        // object is used for the next read.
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
    // The null packet tells the decoder that input has ended, so the last drain also brings out
    // frames it was holding back. Without it the end of the audio would be lost.
    if (ffmpeg::ff().avcodec_send_packet(codec.context, nullptr) < 0)
        return Decoding::Failed;
    return drain() ? Decoding::Whole : Decoding::Failed;
}

} // namespace

// The switch has no default, so a compiler can warn when a new error gets no code here.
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

// Counts decoded samples instead of reading the container's stated length, so the result reflects
// audio that really decodes. A file that decodes to no frames gives 0.0, not an empty result.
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

// The allowance is 4 * 1024 / 16000 = 0.256 s. For a meeting of 600 s the accepted lengths run
// from 599.9 to 600.356 s.
bool holdsDuration(double decoded, double expectedDuration)
{
    // The decoder drops the encoder's priming itself (the file's edit list says how much). The
    // padding after the last samples is not always dropped: on long recordings (a 10-minute part)
    // up to three frames of it still decode. So the file may run that much longer, never shorter.
    constexpr double kTrailingPaddingSeconds = 4 * 1024.0 / kSampleRate;
    return decoded >= expectedDuration - 0.1 && decoded <= expectedDuration + 0.1 + kTrailingPaddingSeconds;
}

// Returns the decoded length, not the expected one, so the trailing padding that was let through
// is part of the number.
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

// Frames that are not planar float, or that lack the channel, add nothing. Such a file can
// therefore give an empty vector, while an empty optional means that it did not decode whole.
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

namespace {

// A run that was killed (the compressor's process dies with the application) left its temporary
// file: only one compression of a meeting runs at a time, so any such file is stale.
void removeStaleFiles(const QDir &dir)
{
    // The names begin with a dot, so they are listed only with QDir::Hidden. The finished
    // "audio.m4a" has no leading dot and does not match.
    for (const QString &stale : dir.entryList({QStringLiteral(".audio.m4a.*")}, QDir::Files | QDir::Hidden | QDir::System))
        QFile::remove(dir.filePath(stale));
}

// Placed in the meeting's own folder so that the final rename stays on one file system, and named
// to match the pattern removeStaleFiles() looks for. The two have to change together.
QString temporaryPath(const QDir &dir)
{
    return dir.filePath(QStringLiteral(".audio.m4a.") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                        + QStringLiteral(".m4a"));
}

// Decodes the written file whole against the meeting's length and only then renames it over the
// old file; the temporary file goes on any failure.
Result<double, CompressionError> proveAndPlace(const QString &tmp, const QString &folder, double duration,
                                               const std::atomic<bool> *stop)
{
    // The last look at the flag: once decoding starts, it runs through and the file is placed if
    // it holds.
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
    const QString target = QDir(folder).filePath(kFileName);
    // QFile::rename() refuses an existing target, hence the C function, which replaces it. On
    // failure the old file is untouched.
    if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(target).constData()) != 0) {
        QFile::remove(tmp);
        return CompressionError::MoveFailed;
    }
    return *measured;
}

int64_t frameCountOf(const MeetingTrackTimeline &timeline)
{
    return int64_t(std::ceil(timeline.duration() * kSampleRate));
}

} // namespace

Result<double, CompressionError> compress(const QString &folder, const MeetingTrackTimeline &timeline,
                                          const std::atomic<bool> *stop)
{
    if (!ffmpeg::load())
        return CompressionError::WriterUnavailable;
    const QDir dir(folder);
    removeStaleFiles(dir);
    const QString tmp = temporaryPath(dir);
    if (!createPrivateFile(tmp))
        return CompressionError::WriterUnavailable;
    {
        // The block ends the encoder's life before the proof, so its codec and muxer are gone by
        // the time the file is decoded.
        Encoder encoder(tmp);
        std::optional<CompressionError> failed = encoder.open();
        if (!failed) {
            if (auto written = encoder.finish(0, frameCountOf(timeline), folder, timeline, stop); !written)
                failed = written.error();
        }
        if (failed) {
            QFile::remove(tmp);
            return *failed;
        }
    }
    return proveAndPlace(tmp, folder, timeline.duration(), stop);
}

// While `encoder` is set, the number of digests times the chunk length is exactly what it has been
// fed; without an encoder the digests are empty. advance() and finish() both take their position
// from this.
struct FollowedCompression::State {
    QString folder;
    std::unique_ptr<Encoder> encoder;
    std::vector<uint64_t> digests; // of each encoded chunk, in order
    bool givenUp = false;
    bool kept = false;

    // Final for this object: advance() returns at once from then on, and finish() has no encoder
    // to continue and goes to compress(). The message is logged the first time only.
    void giveUp(const char *why)
    {
        if (!givenUp)
            qCWarning(lcMeetingAudio) << "Compressing while recording stopped:" << why << "- the stop compresses whole";
        givenUp = true;
        drop();
    }
    void drop()
    {
        if (!encoder)
            return;
        // path() returns a reference into the encoder, so the name is copied before the reset. The
        // reset comes first to close the file before it is removed.
        const QString tmp = encoder->path();
        encoder.reset();
        QFile::remove(tmp);
        digests.clear();
    }
};

FollowedCompression::FollowedCompression(QString folder) : d(std::make_unique<State>())
{
    d->folder = std::move(folder);
}

FollowedCompression::~FollowedCompression() { d->drop(); }

// Falls back to 0 after finish() or after giving up, as both clear the digests.
int64_t FollowedCompression::encodedChunks() const { return int64_t(d->digests.size()); }
bool FollowedCompression::givenUp() const { return d->givenUp; }
bool FollowedCompression::keptFollowed() const { return d->kept; }

void FollowedCompression::advance(double lagSeconds)
{
    // A journal that cannot be read is no reason to give up: nothing is encoded this time and the
    // next call tries again.
    const auto read = MeetingCaptureJournal::read(d->folder);
    if (read.outcome == MeetingCaptureJournal::Read::Outcome::Ok && read.journal)
        advance(*read.journal, lagSeconds);
}

void FollowedCompression::advance(const MeetingCaptureJournal &recording, double lagSeconds)
{
    if (d->givenUp)
        return;
    // The part each track's files hold now, placed as the stop would place it.
    const MeetingTrackTimeline timeline = MeetingTrackTimeline::onDisk(recording, d->folder);
    // The microphone counts even when it has no segment yet; its reach is then 0 and nothing is
    // encoded. The system track counts only when the meeting records it, otherwise it would hold
    // everything back.
    std::vector<MeetingTrack> tracks{MeetingTrack::Microphone};
    if (recording.capturesSystemAudio)
        tracks.push_back(MeetingTrack::System);
    double held = std::numeric_limits<double>::infinity();
    for (const MeetingTrack track : tracks) {
        double reach = 0;
        for (const auto *segment : timeline.segments(track))
            reach = std::max(reach, segment->seconds(segment->frames));
        held = std::min(held, reach);
    }
    // The slowest track decides. With the microphone at 130 s, the system at 125 s and a lag of 5
    // s, 120 s or 1920000 frames are ready. Chunks of 959488 frames (937 whole frames of 1024)
    // then allow two, ending at 1918976. A negative lag counts as zero.
    const auto heldFrames = int64_t(std::floor((held - std::max(0.0, lagSeconds)) * kSampleRate));
    if (!d->encoder) {
        // The exact chunk length is known only once the encoder is open, so `kChunkFrames` stands
        // in for it. It also keeps a short recording from creating a temporary file at all.
        if (heldFrames < kChunkFrames)
            return;
        if (!ffmpeg::load())
            return d->giveUp("no encoder");
        const QDir dir(d->folder);
        removeStaleFiles(dir);
        const QString tmp = temporaryPath(dir);
        if (!createPrivateFile(tmp))
            return d->giveUp("the temporary file cannot be made");
        d->encoder = std::make_unique<Encoder>(tmp);
        if (d->encoder->open())
            return d->giveUp("the encoder did not open");
    }
    const int64_t chunk = d->encoder->chunkFrames();
    // Catches up on as many chunks as are ready, so calls may come at uneven intervals.
    while (int64_t(d->digests.size() + 1) * chunk <= heldFrames) {
        const uint64_t digest = d->encoder->fill(int64_t(d->digests.size()) * chunk, chunk, d->folder, timeline);
        if (!d->encoder->encodeFilled())
            return d->giveUp("a write failed");
        // Added only after the chunk was written, so the count never runs ahead of the encoder.
        d->digests.push_back(digest);
    }
}

Result<double, CompressionError> FollowedCompression::finish(const MeetingTrackTimeline &timeline, const std::atomic<bool> *stop)
{
    d->kept = false;
    if (d->encoder) {
        // What was encoded stands only if the stop's timeline puts the very samples encoded in
        // every chunk: a segment placed anew, a sample zeroed since or a part gone shows here.
        const int64_t chunk = d->encoder->chunkFrames();
        const int64_t frameCount = frameCountOf(timeline);
        const auto encoded = int64_t(d->digests.size());
        // If the final timeline ends before what was encoded, the file would be too long, and
        // samples cannot be taken back out of it.
        bool same = encoded * chunk <= frameCount;
        // Stops at the first chunk that differs. The encoder receives nothing here; its buffers
        // are merely reused for the comparison.
        for (int64_t i = 0; same && i < encoded; ++i)
            same = d->encoder->fill(i * chunk, chunk, d->folder, timeline) == d->digests[size_t(i)];
        if (!same) {
            qCInfo(lcMeetingAudio) << "The recording changed under what was compressed while it was recorded; compressing whole";
        } else {
            const QString tmp = d->encoder->path();
            auto written = d->encoder->finish(encoded * chunk, frameCount, d->folder, timeline, stop);
            d->encoder.reset();
            d->digests.clear();
            if (!written) {
                QFile::remove(tmp);
                // A stop is the caller's wish and ends the work. Other write errors fall through
                // to a fresh attempt from the first sample.
                if (written.error() == CompressionError::Stopped)
                    return CompressionError::Stopped;
                qCWarning(lcMeetingAudio) << "The followed compression did not end:" << errorCode(written.error()) << "- compressing whole";
            } else {
                auto placed = proveAndPlace(tmp, d->folder, timeline.duration(), stop);
                // Success, a stop and a failed rename are all final. Only a file that did not
                // verify is worth encoding again, and proveAndPlace() has already removed it by
                // then.
                if (placed || placed.error() != CompressionError::VerificationFailed) {
                    d->kept = bool(placed);
                    return placed;
                }
                qCWarning(lcMeetingAudio) << "The followed compression did not prove - compressing whole";
            }
        }
        // Has work to do only when the digests differed; on the other paths the encoder is already
        // gone and its file removed.
        d->drop();
    }
    return compress(d->folder, timeline, stop);
}

void removeTemporaryFiles(const QString &folder)
{
    const QDir dir(folder);
    if (dir.exists())
        removeStaleFiles(dir);
}

// Looks at plain files in the folder itself, not in subfolders, and compares names
// case-sensitively. compress() reads its samples from these WAV files, so call this only when the
// audio no longer has to be built from them.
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
        // With a readable header both the stated count and the file's size must show no samples:
        // 44 bytes with data at 44 goes, while 46 bytes stays even if the header says 0. With an
        // unreadable header, only a file shorter than 44 bytes goes.
        if (header ? header->sampleCount == 0 && size <= header->dataOffset : size < kCanonicalHeaderBytes)
            QFile::remove(path);
    }
}

} // namespace qh::MeetingAudioCompressor
