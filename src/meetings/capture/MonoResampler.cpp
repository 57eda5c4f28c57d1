/*
 * Converts mono float audio between two sample rates with libswresample. create() sets up the
 * converter, and convert() consumes everything in the pending buffer and returns what the
 * converter can give so far. The resampling filter holds back some samples between calls, so the
 * last chunk needs endOfStream to bring out the tail.
 */
#include "meetings/capture/MonoResampler.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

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
        swr_free(&m_converter);
}

Result<std::unique_ptr<MonoResampler>, MeetingCaptureError> MonoResampler::create(double inputRate, double outputRate)
{
    std::unique_ptr<MonoResampler> resampler(new MonoResampler(inputRate, outputRate));
    // Equal rates leave m_converter null. convert() then returns nothing and leaves pending
    // untouched, so the caller has to use its samples directly.
    if (inputRate == outputRate)
        return resampler;
    // Written as a negated condition so that NaN is refused too. The upper bound keeps the rounded
    // rates well within int.
    if (!(inputRate >= 1 && outputRate >= 1 && inputRate <= 1e6 && outputRate <= 1e6))
        return MeetingCaptureError{MeetingCaptureError::Kind::ConverterUnavailable, AVERROR(EINVAL)};
    AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    SwrContext *swr = nullptr;
    int status = swr_alloc_set_opts2(&swr, &mono, AV_SAMPLE_FMT_FLT, int(std::lround(outputRate)), &mono,
                                     AV_SAMPLE_FMT_FLT, int(std::lround(inputRate)), 0, nullptr);
    if (status < 0 || !swr) {
        swr_free(&swr);
        return MeetingCaptureError{MeetingCaptureError::Kind::ConverterUnavailable, status < 0 ? status : AVERROR(ENOMEM)};
    }
    // A longer filter than the default: speech models and the echo analysis both see this audio.
    av_opt_set_int(swr, "filter_size", 32, 0);
    // The converter reads its options here, so filter_size has to be set before this call.
    status = swr_init(swr);
    if (status < 0) {
        swr_free(&swr);
        return MeetingCaptureError{MeetingCaptureError::Kind::ConverterUnavailable, status};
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
    // An upper bound that includes samples still held in the converter, with 512 more as spare
    // room. The final resize cuts the vector to the real count: 4800 samples from 48 kHz to 16 kHz
    // come to about 1600.
    const int capacity = swr_get_out_samples(m_converter, available) + 512;
    if (capacity <= 0) {
        pending.clear();
        return result;
    }
    result.resize(size_t(capacity));
    uint8_t *out = reinterpret_cast<uint8_t *>(result.data());
    const uint8_t *in = reinterpret_cast<const uint8_t *>(pending.data());
    int produced = swr_convert(m_converter, &out, capacity, available > 0 ? &in : nullptr, available);
    // A failed conversion counts as no output. The input is dropped either way, so it is not fed
    // in twice.
    size_t total = produced > 0 ? size_t(produced) : 0;
    pending.clear();
    if (endOfStream) {
        // Flush: no more input, the converter hands out its history.
        while (true) {
            const int more = swr_get_out_samples(m_converter, 0) + 512;
            // Growing the vector may move its storage, so the output pointer is taken again after
            // each resize, just past the samples already produced.
            result.resize(total + size_t(more));
            out = reinterpret_cast<uint8_t *>(result.data() + total);
            const int n = swr_convert(m_converter, &out, more, nullptr, 0);
            if (n <= 0)
                break;
            total += size_t(n);
        }
    }
    result.resize(total);
    return result;
}

} // namespace qh
