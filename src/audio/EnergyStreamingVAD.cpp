/*
 * Splits a sample stream of arbitrary chunk sizes into fixed frames and marks each as speech or
 * not by its level alone. analyze() keeps the incomplete remainder in m_pending for the next call,
 * and finish() flushes it.
 */
#include "audio/StreamingVAD.h"

#include <cmath>

namespace qh {

float frameLevelDBFS(const float *samples, size_t count, float floor)
{
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        sum += double(samples[i]) * samples[i];
    const double rms = count ? std::sqrt(sum / double(count)) : 0.0;
    // Covers an empty input and pure zeros, for which the logarithm has no finite value.
    if (!(rms > 0))
        return floor;
    return std::max(float(20.0 * std::log10(rms)), floor);
}

VADFrame EnergyStreamingVAD::frameFrom(const float *samples)
{
    const float level = frameLevelDBFS(samples, kFrameSamples, kFloorDBFS);
    // The probability is either 1 or 0; a level exactly at the threshold counts as no speech.
    return VADFrame{m_nextFrameIndex++, level > kThresholdDBFS ? 1.0f : 0.0f, level};
}

std::vector<VADFrame> EnergyStreamingVAD::analyze(const float *samples, size_t count)
{
    std::vector<VADFrame> frames;
    m_pending.insert(m_pending.end(), samples, samples + count);
    size_t used = 0;
    while (m_pending.size() - used >= kFrameSamples) {
        frames.push_back(frameFrom(m_pending.data() + used));
        used += kFrameSamples;
    }
    m_pending.erase(m_pending.begin(), m_pending.begin() + std::ptrdiff_t(used));
    return frames;
}

std::vector<VADFrame> EnergyStreamingVAD::finish()
{
    if (m_pending.empty())
        return {};
    // The remainder is shorter than a frame, so this only appends zeros. They count in the
    // average: a half-filled frame reads about 3 dB lower.
    m_pending.resize(kFrameSamples, 0.0f);
    std::vector<VADFrame> frames{frameFrom(m_pending.data())};
    m_pending.clear();
    return frames;
}

} // namespace qh
