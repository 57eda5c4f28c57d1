#include "audio/codec/MonoResampler.h"

#include "audio/codec/FFmpegLibrary.h"

#include <cmath>

namespace qh {

MonoResampler::MonoResampler(double inputRate, double outputRate)
    : m_inputRate(inputRate)
    , m_outputRate(outputRate)
{
}

MonoResampler::~MonoResampler()
{
    if (m_converter)
        ffmpeg::ff().swr_free(&m_converter);
    if (m_holdsLibraries)
        ffmpeg::releaseResampler();
}

Result<std::unique_ptr<MonoResampler>, int> MonoResampler::create(double inputRate, double outputRate)
{
    std::unique_ptr<MonoResampler> resampler(new MonoResampler(inputRate, outputRate));
    if (inputRate == outputRate)
        return resampler;
    if (!(inputRate >= 1 && outputRate >= 1 && inputRate <= 1e6 && outputRate <= 1e6))
        return AVERROR(EINVAL);
    // Only libavutil and libswresample: a recording never maps the codecs.
    if (!ffmpeg::acquireResampler())
        return AVERROR(ENOSYS);
    resampler->m_holdsLibraries = true; // the failures below free it, and the libraries with it
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *swr = nullptr;
    int status = ffmpeg::ff().swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, int(std::lround(outputRate)), &mono,
                                                  AV_SAMPLE_FMT_FLT, int(std::lround(inputRate)), 0, nullptr);
    if (status < 0 || !swr) {
        ffmpeg::ff().swr_free(&swr);
        return status < 0 ? status : AVERROR(ENOMEM);
    }
    // A longer filter than the default: speech models and the echo analysis both see this audio.
    ffmpeg::ff().av_opt_set_int(swr, "filter_size", 32, 0);
    status = ffmpeg::ff().swr_init(swr);
    if (status < 0) {
        ffmpeg::ff().swr_free(&swr);
        return status;
    }
    resampler->m_converter = swr;
    return resampler;
}

std::vector<float> MonoResampler::convert(bool endOfStream)
{
    std::vector<float> result;
    if (!m_converter)
        return result;
    const int available = int(pending.size());
    const int capacity = ffmpeg::ff().swr_get_out_samples(m_converter, available) + 512;
    if (capacity <= 0) {
        pending.clear();
        return result;
    }
    result.resize(size_t(capacity));
    uint8_t *out = reinterpret_cast<uint8_t *>(result.data());
    // Never a null input here: to libswresample that is the end of the stream, after which it
    // pads and flushes and the next input no longer joins the audio before it.
    static const float noInput = 0;
    const uint8_t *in = reinterpret_cast<const uint8_t *>(available > 0 ? pending.data() : &noInput);
    int produced = ffmpeg::ff().swr_convert(m_converter, &out, capacity, &in, available);
    size_t total = produced > 0 ? size_t(produced) : 0;
    pending.clear();
    if (endOfStream) {
        // Flush: no more input, the converter hands out its history.
        while (true) {
            const int more = ffmpeg::ff().swr_get_out_samples(m_converter, 0) + 512;
            result.resize(total + size_t(more));
            out = reinterpret_cast<uint8_t *>(result.data() + total);
            const int n = ffmpeg::ff().swr_convert(m_converter, &out, more, nullptr, 0);
            if (n <= 0)
                break;
            total += size_t(n);
        }
    }
    result.resize(total);
    return result;
}

} // namespace qh
