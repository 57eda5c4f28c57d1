/*
 * Feeds frame probabilities through a small state machine and derives speech segments from it on
 * request. append() only updates the state and stores closed, unpadded segments, and must be
 * called once per frame in order, since position comes from the frame count. segments() adds
 * speech still open, merges and pads on a copy, so it can be asked mid-stream. speechSeconds() and
 * summary() both build on that result.
 */
#include "speech/SileroSpeechRule.h"

#include <algorithm>

namespace qh {

namespace {
constexpr float kSpeechOn = 0.5f;
constexpr float kSpeechOff = 0.35f;
constexpr int64_t kPreviousEndSilence = 1568;
constexpr int64_t kMinSilence = 1600;
constexpr int64_t kMinSpeech = 4000;
constexpr int64_t kMergeGap = 3200;
constexpr int64_t kPad = SileroSpeechRule::kPadSamples;

int64_t hundredths(int64_t samples)
{
    return static_cast<int64_t>(static_cast<double>(samples) / 16000.0 * 100.0 + 0.5);
}
} // namespace

// A probability from 0.35 up to 0.5 changes nothing: it neither starts speech nor clears a pending
// end, so its time still counts towards the silence.
void SileroSpeechRule::append(float p)
{
    const int64_t pos = m_frameCount * kFrameSamples;
    ++m_frameCount;
    if (p >= kSpeechOn) {
        if (m_temporaryEnd != 0) {
            m_temporaryEnd = 0;
            if (m_nextStart < m_previousEnd)
                m_nextStart = pos;
        }
        if (!m_isSpeech) {
            m_isSpeech = true;
            m_hasCurrentSpeech = true;
            m_currentSpeechStart = pos;
        }
        return;
    }
    if (p < kSpeechOff && m_isSpeech) {
        // Zero can mean "no pending end" because speech must have begun on an earlier frame, so
        // this position is at least 512.
        if (m_temporaryEnd == 0)
            m_temporaryEnd = pos;
        const int64_t silence = pos - m_temporaryEnd;
        if (silence <= kPreviousEndSilence)
            return;
        m_previousEnd = m_temporaryEnd;
        // Silence grows in steps of 512. With a pending end at 10240, the low frame at 11776 gives
        // 1536 and waits; the one at 12288 gives 2048 and closes the segment at 10240.
        if (silence < kMinSilence)
            return;
        // Eight frames (4096) are kept, seven (3584) are dropped.
        if (m_temporaryEnd - m_currentSpeechStart > kMinSpeech)
            m_closedSegments.push_back(Segment{m_currentSpeechStart, m_temporaryEnd});
        m_isSpeech = false;
        m_hasCurrentSpeech = false;
        m_temporaryEnd = 0;
        m_previousEnd = 0;
        m_nextStart = 0;
    }
}

std::vector<SileroSpeechRule::Segment> SileroSpeechRule::segments() const
{
    const int64_t end = audioEnd();
    std::vector<Segment> raw = m_closedSegments;
    if (m_hasCurrentSpeech && end - m_currentSpeechStart > kMinSpeech)
        raw.push_back(Segment{m_currentSpeechStart, end});
    std::vector<Segment> merged;
    for (const Segment &s : raw) {
        // Gaps are compared before padding. Those left are at least 3200 samples, so 480 on both
        // sides cannot make segments overlap and no time is counted twice.
        if (!merged.empty() && s.start - merged.back().end < kMergeGap)
            merged.back().end = s.end;
        else
            merged.push_back(s);
    }
    for (Segment &s : merged) {
        s.start = std::max<int64_t>(0, s.start - kPad);
        s.end = std::min(end, s.end + kPad);
    }
    return merged;
}

double SileroSpeechRule::speechSeconds(int64_t from, int64_t to) const
{
    double total = 0;
    for (const Segment &s : segments())
        total += static_cast<double>(std::max<int64_t>(0, std::min(s.end, to) - std::max(s.start, from))) / 16000.0;
    return total;
}

SpeechSummary SileroSpeechRule::summary() const
{
    const auto segs = segments();
    if (segs.empty())
        return SpeechSummary{static_cast<double>(audioEnd()) / 16000.0, 0, std::nullopt};
    SpeechSummary summary;
    summary.firstSpeechStart = static_cast<double>(hundredths(segs.front().start)) / 100.0;
    summary.lastSpeechEnd = static_cast<double>(hundredths(segs.back().end)) / 100.0;
    int64_t total = 0;
    // Sums differences of rounded ends, so the total can differ slightly from speechSeconds().
    for (const Segment &s : segs)
        total += std::max<int64_t>(0, hundredths(s.end) - hundredths(s.start));
    summary.speechSeconds = static_cast<double>(total) / 100.0;
    return summary;
}

} // namespace qh
