/*
 * Runs one channel of float samples through a libavfilter graph of three filters in a row:
 * abuffer, atempo and abuffersink. create() builds and configures the graph, process() pushes
 * samples in at one end and collects what the other end has ready, and finish() marks the end of
 * the input and collects the rest. What the calls share is in Private: the graph, the frame that
 * receives output, and the running timestamp of the input.
 */
#include "meetings/playback/MeetingTempoFilter.h"

#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "audio/codec/FFmpegLibrary.h"

namespace qh {

namespace {

// Nine significant digits carry a float exactly, and QByteArray::number writes a dot whatever the
// locale, which FFmpeg's option parser needs.
QByteArray rateText(float rate)
{
    return QByteArray::number(double(rate), 'g', 9);
}

} // namespace

struct MeetingTempoFilter::Private {
    // The initialisers already call FFmpeg, so ffmpeg::load() must have succeeded before a Private
    // is made.
    AVFilterGraph *graph = ffmpeg::ff().avfilter_graph_alloc();
    // The three filter contexts belong to the graph and go with it; they are not freed one by one.
    AVFilterContext *source = nullptr;
    AVFilterContext *tempo = nullptr;
    AVFilterContext *sink = nullptr;
    AVFrame *frame = ffmpeg::ff().av_frame_alloc();
    int sampleRate = 0;
    float rate = 1;
    int64_t pts = 0;

    // Also runs when create() gives up halfway: both free functions accept a null or partly built
    // object.
    ~Private()
    {
        ffmpeg::ff().av_frame_free(&frame);
        ffmpeg::ff().avfilter_graph_free(&graph);
    }

    // Appends every frame the sink has ready; false on a filter error.
    bool drain(std::vector<float> &out)
    {
        for (;;) {
            const int r = ffmpeg::ff().av_buffersink_get_frame(sink, frame);
            // Neither is an error: EAGAIN means the graph wants more input, EOF that everything
            // after finish() has been read.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            if (frame->format == AV_SAMPLE_FMT_FLT && frame->ch_layout.nb_channels == 1) {
                const auto *data = reinterpret_cast<const float *>(frame->extended_data[0]);
                out.insert(out.end(), data, data + frame->nb_samples);
            }
            ffmpeg::ff().av_frame_unref(frame);
        }
    }
};

MeetingTempoFilter::MeetingTempoFilter()
    : d(std::make_unique<Private>())
{
}

MeetingTempoFilter::~MeetingTempoFilter() = default;

float MeetingTempoFilter::supportedRate(float rate)
{
    // Positive infinity becomes the highest rate, while NaN, zero and negative values become 1. A
    // finite 0.25 is raised to 0.5.
    if (!std::isfinite(rate) || rate <= 0)
        return std::isinf(rate) && rate > 0 ? kMaxRate : 1.0f;
    return std::clamp(rate, kMinRate, kMaxRate);
}

Result<std::unique_ptr<MeetingTempoFilter>, long> MeetingTempoFilter::create(int sampleRate, float rate)
{
    if (!ffmpeg::load())
        return long(AVERROR(ENOSYS));
    std::unique_ptr<MeetingTempoFilter> filter(new MeetingTempoFilter);
    Private &p = *filter->d;
    // Private's initialisers can't report a failed allocation, so it is checked here.
    if (!p.graph || !p.frame)
        return long(AVERROR(ENOMEM));
    if (sampleRate <= 0)
        return long(AVERROR(EINVAL));
    p.sampleRate = sampleRate;
    p.rate = supportedRate(rate);
    // The graph runs on the caller's thread only.
    p.graph->nb_threads = 1;

    const QByteArray sourceArgs = "time_base=1/" + QByteArray::number(sampleRate) + ":sample_rate=" + QByteArray::number(sampleRate)
                                  + ":sample_fmt=flt:channel_layout=mono";
    if (const int r = ffmpeg::ff().avfilter_graph_create_filter(&p.source, ffmpeg::ff().avfilter_get_by_name("abuffer"), "in", sourceArgs.constData(), nullptr, p.graph); r < 0)
        return long(r);
    const QByteArray tempoArgs = "tempo=" + rateText(p.rate);
    if (const int r = ffmpeg::ff().avfilter_graph_create_filter(&p.tempo, ffmpeg::ff().avfilter_get_by_name("atempo"), "tempo", tempoArgs.constData(), nullptr, p.graph); r < 0)
        return long(r);
    if (const int r = ffmpeg::ff().avfilter_graph_create_filter(&p.sink, ffmpeg::ff().avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, p.graph); r < 0)
        return long(r);
    // The list must be set before the graph is configured, when formats are negotiated. The size
    // passed covers the one format without its terminator.
    const enum AVSampleFormat formats[] = {AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_NONE};
    if (const int r = ffmpeg::ff().av_opt_set_bin(p.sink, "sample_fmts", reinterpret_cast<const uint8_t *>(formats), int(sizeof(formats[0])), AV_OPT_SEARCH_CHILDREN); r < 0)
        return long(r);
    if (const int r = ffmpeg::ff().avfilter_link(p.source, 0, p.tempo, 0); r < 0)
        return long(r);
    if (const int r = ffmpeg::ff().avfilter_link(p.tempo, 0, p.sink, 0); r < 0)
        return long(r);
    if (const int r = ffmpeg::ff().avfilter_graph_config(p.graph, nullptr); r < 0)
        return long(r);
    return filter;
}

float MeetingTempoFilter::rate() const
{
    return d->rate;
}

bool MeetingTempoFilter::setRate(float rate)
{
    rate = supportedRate(rate);
    // Compares the clamped rates: going from 0.25 to 0.4 is 0.5 both times and sends nothing.
    if (rate == d->rate)
        return true;
    char reply[64] = {};
    const QByteArray text = rateText(rate);
    // The first "tempo" is the instance name given in create(), the second the command. The stored
    // rate changes only once the filter has accepted it.
    if (ffmpeg::ff().avfilter_graph_send_command(d->graph, "tempo", "tempo", text.constData(), reply, sizeof reply, 0) < 0)
        return false;
    d->rate = rate;
    return true;
}

bool MeetingTempoFilter::process(const float *samples, qint64 count, std::vector<float> &out)
{
    Private &p = *d;
    // A frame's sample count is an int: long inputs go in pieces.
    constexpr qint64 kPiece = 1 << 16;
    // 150,000 samples go in as two pieces of 65,536 and a rest of 18,928. When a piece fails, the
    // output of earlier ones stays in `out`.
    for (; count > kPiece; samples += kPiece, count -= kPiece)
        if (!process(samples, kPiece, out))
            return false;
    if (count <= 0)
        return p.drain(out);
    AVFrame *frame = ffmpeg::ff().av_frame_alloc();
    if (!frame)
        return false;
    frame->format = AV_SAMPLE_FMT_FLT;
    frame->sample_rate = p.sampleRate;
    frame->nb_samples = int(count);
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    ffmpeg::ff().av_channel_layout_copy(&frame->ch_layout, &mono);
    // Counted in samples, which matches the source's time base of 1/sampleRate.
    frame->pts = p.pts;
    // The buffer's size follows from the format, sample count and layout, so those are set first.
    bool ok = ffmpeg::ff().av_frame_get_buffer(frame, 0) >= 0;
    if (ok) {
        std::memcpy(frame->extended_data[0], samples, size_t(count) * sizeof(float));
        // The source takes the frame's reference.
        ok = ffmpeg::ff().av_buffersrc_add_frame(p.source, frame) >= 0;
    }
    ffmpeg::ff().av_frame_free(&frame);
    if (!ok)
        return false;
    p.pts += count;
    return p.drain(out);
}

bool MeetingTempoFilter::finish(std::vector<float> &out)
{
    // A null frame tells the source that the input has ended, which makes atempo release the
    // samples it still holds. Nothing can be pushed afterwards.
    if (ffmpeg::ff().av_buffersrc_add_frame(d->source, nullptr) < 0)
        return false;
    return d->drain(out);
}

} // namespace qh
