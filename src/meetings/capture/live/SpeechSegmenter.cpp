/*
 * Turns a track's per-frame speech probabilities into segments with sample ranges for the speech
 * and for the padded audio around it. process takes the frames in order: a run of speech frames
 * becomes a tentative burst, a long enough burst opens or extends a segment, and silence, the
 * maximum length or a mask ends it. An ended segment waits as the single pending one, because its
 * padding depends on what follows. emitPending then fixes the padding and hands it out, and finish
 * does the same for whatever is left at the end of the track.
 */
#include "meetings/capture/live/SpeechSegmenter.h"
#include "core/StoredJson.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qh {

namespace {

// Indexed by the value of CutReason, and fromJson casts the index back, so the order must match
// the enum. The texts are also the stored form: a changed one makes fromJson reject records
// written before.
const char *const kCutReasons[] = {"silence", "maxLength", "mask", "trackEnd"};

} // namespace

QString cutReasonRawValue(MeetingSpeechSegment::CutReason reason)
{
    return QLatin1String(kCutReasons[int(reason)]);
}

json::Json MeetingSpeechSegment::toJson() const
{
    json::Json o = json::Json::object();
    o["start"] = start;
    o["end"] = end;
    o["speechStart"] = speechStart;
    o["speechEnd"] = speechEnd;
    o["cutReason"] = kCutReasons[int(cutReason)];
    o["maxProbability"] = json::fromFloat(maxProbability);
    return o;
}

// Needs all six fields and a known cut reason; otherwise the whole value is refused and no field
// is filled in by default.
std::optional<MeetingSpeechSegment> MeetingSpeechSegment::fromJson(const json::Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto start = json::integer(value, "start");
    const auto end = json::integer(value, "end");
    const auto speechStart = json::integer(value, "speechStart");
    const auto speechEnd = json::integer(value, "speechEnd");
    const auto reason = json::string(value, "cutReason");
    const auto probability = json::number(value, "maxProbability");
    if (!start || !end || !speechStart || !speechEnd || !reason || !probability)
        return std::nullopt;
    for (int i = 0; i < int(std::size(kCutReasons)); ++i) {
        if (*reason == QLatin1String(kCutReasons[i]))
            return MeetingSpeechSegment{*start, *end, *speechStart, *speechEnd, CutReason(i), float(*probability)};
    }
    return std::nullopt;
}

// Rounds up, so a duration is covered in full: at 16000 Hz with frames of 512 samples, 0.1 s is
// 3.125 frames and gives 4.
int64_t SpeechSegmenterConfiguration::framesOf(double seconds) const
{
    return int64_t(std::ceil(double(sampleRate) * seconds / double(frameSamples)));
}

int64_t SpeechSegmenterConfiguration::samplesOf(double seconds) const
{
    return int64_t(std::llround(double(sampleRate) * seconds));
}

SpeechSegmenterCore::SpeechSegmenterCore(SpeechSegmenterConfiguration configuration)
    : m_config(configuration)
{
}

// Returns the segments that became final with this frame, often none. Frame f covers the samples
// from f × frameSamples up to, but not including, (f + 1) × frameSamples.
std::vector<MeetingSpeechSegment> SpeechSegmenterCore::process(int64_t f, float probability, float level)
{
    std::vector<MeetingSpeechSegment> out;
    const int64_t fs = m_config.frameSamples;
    m_nextFrame = f + 1;
    const int64_t frameStart = f * fs;
    const int64_t frameEnd = (f + 1) * fs;

    for (const auto &[maskStart, maskEnd] : masks) {
        // Ranges are half-open and an empty mask never matches. With 512-sample frames, frame 2
        // covers 1024 to 1536, so a mask starting at 1536 leaves it alone, while one starting at
        // 1535 takes out the whole frame.
        if (!(maskStart < frameEnd && maskEnd > frameStart && maskStart != maskEnd))
            continue;
        // Speech after the mask has to pass the onset threshold and the minimum burst again;
        // nothing is joined across a mask.
        m_tentativeBurstStart.reset();
        m_inSpeech = false;
        if (m_open) {
            const int64_t s = m_open->speechStartFrame * fs;
            const int64_t e = std::min(m_open->lastSpeechEndFrame * fs, maskStart);
            if (s < e) {
                // There is room for one pending segment, so the earlier one goes out before it is
                // replaced. It also learns here where the next speech starts, which limits its
                // trailing padding.
                emitPending(s, std::nullopt, out);
                m_pending = pendingFrom(*m_open, s, e, MeetingSpeechSegment::CutReason::Mask, maskStart, std::nullopt);
            }
            m_open.reset();
        }
        if (m_pending) {
            // Keeps the trailing padding out of the mask. The segment can go out at once, since
            // audio beyond the mask can no longer add to it.
            m_pending->audioCeiling = m_pending->audioCeiling ? std::min(*m_pending->audioCeiling, maskStart) : maskStart;
            emitPending(std::nullopt, std::nullopt, out);
        }
        // The next segment's leading padding may not reach back into the mask.
        m_nextAudioFloor = std::max(m_nextAudioFloor, maskEnd);
        return out;
    }

    // Two thresholds: one to enter speech and one to stay in it, so a probability hovering around
    // a single value need not toggle the state at each frame.
    const float threshold = m_inSpeech ? m_config.offsetProbability : m_config.onsetProbability;
    const bool speech = probability >= threshold; // NaN is not speech
    bool checkBurst = false;
    if (!speech) {
        // A burst that ends before it is confirmed is forgotten, and its frames count as silence
        // for an open segment.
        if (m_inSpeech)
            m_tentativeBurstStart.reset();
        m_inSpeech = false;
    } else if (!m_inSpeech) {
        m_tentativeBurstStart = f;
        m_tentativeBurstMaxProbability = std::max(0.0f, probability);
        m_inSpeech = true;
        checkBurst = true;
    } else {
        if (probability > m_tentativeBurstMaxProbability)
            m_tentativeBurstMaxProbability = probability;
        // While a burst is unconfirmed it does not extend the open segment; confirmBurst does so
        // for the whole burst at once.
        if (m_tentativeBurstStart) {
            checkBurst = true;
        } else if (m_open) {
            m_open->lastSpeechEndFrame = f + 1;
            m_open->maxProbability = std::max(m_open->maxProbability, probability);
        }
    }
    // Frame f is included in the length: if four frames are needed, a burst from frame 10 is
    // confirmed at frame 13.
    if (checkBurst && f + 1 - *m_tentativeBurstStart >= m_config.framesOf(m_config.minimumBurst)) {
        confirmBurst(*m_tentativeBurstStart, f, out);
        m_tentativeBurstStart.reset();
    }
    if (m_open) {
        // Entry k of both lists belongs to frame speechStartFrame + k. confirmBurst fills in the
        // frames before f and this adds f itself; silent frames are added too, or cutAtMaximum
        // would cut at the wrong place.
        m_open->probabilities.push_back(probability);
        m_open->levels.push_back(level);
        closeOnSilence(f, out);
        if (m_open)
            cutAtMaximum(f, out);
    }
    flushPendingAfterSilence(f, out);
    return out;
}

// Joins the burst to the open segment, with the silence between them, or starts a new segment at
// the burst's first frame b rather than at f, where it was confirmed.
void SpeechSegmenterCore::confirmBurst(int64_t b, int64_t f, std::vector<MeetingSpeechSegment> &out)
{
    if (m_open) {
        m_open->lastSpeechEndFrame = f + 1;
        m_open->maxProbability = std::max(m_open->maxProbability, m_tentativeBurstMaxProbability);
        return;
    }
    emitPending(b * m_config.frameSamples, std::nullopt, out);
    OpenSegment open;
    open.speechStartFrame = b;
    open.lastSpeechEndFrame = f + 1;
    open.maxProbability = m_tentativeBurstMaxProbability;
    // The single values of the burst's earlier frames were not kept, so its peak probability and a
    // level of 0 stand in for them.
    open.probabilities.assign(size_t(f - b), m_tentativeBurstMaxProbability);
    open.levels.assign(size_t(f - b), 0.0f);
    m_open = std::move(open);
}

void SpeechSegmenterCore::closeOnSilence(int64_t f, std::vector<MeetingSpeechSegment> &out)
{
    // Silence ends where a tentative burst begins, so an undecided burst does not lengthen it. In
    // confirmed speech the gap is 0, and otherwise it runs to the end of frame f.
    const int64_t silenceEnd = m_tentativeBurstStart ? *m_tentativeBurstStart : (m_inSpeech ? m_open->lastSpeechEndFrame : f + 1);
    const int64_t gap = silenceEnd - m_open->lastSpeechEndFrame;
    if (gap <= 0)
        return;
    const double frameSeconds = double(m_config.frameSamples) / double(m_config.sampleRate);
    const double gapSeconds = double(gap) * frameSeconds;
    const double speechSeconds = double(m_open->lastSpeechEndFrame - m_open->speechStartFrame) * frameSeconds;
    // The gap needed depends on how long the segment is, counted from its first to its last speech
    // frame with the pauses inside. The last two rules apply only from their minimum lengths on.
    const bool close = gapSeconds >= m_config.alwaysCloseGap
                       || (speechSeconds >= m_config.closeGapMinimumSegment && gapSeconds >= m_config.closeGap)
                       || (speechSeconds >= m_config.softMaximum && gapSeconds >= m_config.softMaximumGap);
    if (!close)
        return;
    const int64_t s = m_open->speechStartFrame * m_config.frameSamples;
    const int64_t e = m_open->lastSpeechEndFrame * m_config.frameSamples;
    if (s < e) {
        emitPending(s, std::nullopt, out);
        m_pending = pendingFrom(*m_open, s, e, MeetingSpeechSegment::CutReason::Silence, std::nullopt, std::nullopt);
    }
    m_open.reset();
}

// Splits a segment that has reached the hard maximum and keeps it open from the cut on. The cut
// goes into the window of W frames with the lowest peak probability; equal peaks are decided by
// the lower mean level, then by the earlier position.
void SpeechSegmenterCore::cutAtMaximum(int64_t f, std::vector<MeetingSpeechSegment> &out)
{
    const int64_t fs = m_config.frameSamples;
    const int64_t H = m_config.framesOf(m_config.hardMaximum);
    if (f + 1 - m_open->speechStartFrame < H)
        return;
    const int64_t S = m_config.framesOf(m_config.hardCutSearchStart);
    const int64_t W = m_config.hardCutWindowFrames;
    const auto count = int64_t(m_open->probabilities.size());
    const int64_t last = std::min(count, H) - W;
    int64_t best = 0;
    // No full window fits into the search range, so the cut is placed without a search, at least
    // one frame after the start.
    if (last < S) {
        best = std::max<int64_t>(S, 1);
    } else {
        float bestPeak = std::numeric_limits<float>::infinity();
        float bestMean = std::numeric_limits<float>::infinity();
        for (int64_t k = S; k <= last; ++k) {
            float peak = -std::numeric_limits<float>::infinity();
            float sum = 0;
            for (int64_t i = k; i < k + W; ++i) {
                peak = std::max(peak, m_open->probabilities[size_t(i)]);
                sum += m_open->levels[size_t(i)];
            }
            const float mean = sum / float(W);
            if (peak < bestPeak || (peak == bestPeak && mean < bestMean)) {
                bestPeak = peak;
                bestMean = mean;
                best = k;
            }
        }
    }
    // Cuts in the middle of the window: with W = 5 and best = 100 the offset is 102.
    const int64_t offset = best + W / 2;
    const int64_t cutFrame = m_open->speechStartFrame + offset;
    const int64_t cut = cutFrame * fs;
    const int64_t speechStart = m_open->speechStartFrame * fs;
    emitPending(speechStart, std::nullopt, out);
    m_pending = pendingFrom(*m_open, speechStart, cut, MeetingSpeechSegment::CutReason::MaxLength, std::nullopt, cut);
    // The first part can go out immediately, because its fixed end at the cut leaves nothing to
    // wait for.
    emitPending(cut, std::nullopt, out);

    OpenSegment &open = *m_open;
    open.speechStartFrame = cutFrame;
    // The last speech may lie before the cut. Without this the remaining segment would end before
    // it starts.
    open.lastSpeechEndFrame = std::max(open.lastSpeechEndFrame, cutFrame + 1);
    // Drops the entries before the cut, so that entry 0 belongs to the new speechStartFrame again.
    // The peak is then taken anew, as the old one may belong to the part already emitted.
    const auto keepFrom = size_t(std::min<int64_t>(offset, int64_t(open.probabilities.size())));
    open.probabilities.erase(open.probabilities.begin(), open.probabilities.begin() + keepFrom);
    open.levels.erase(open.levels.begin(), open.levels.begin() + std::min(keepFrom, open.levels.size()));
    open.maxProbability = 0;
    for (const float p : open.probabilities)
        open.maxProbability = std::max(open.maxProbability, p);
    // Lets the second part's audio begin before the cut, repeating the end of the first. A set
    // audioFloor is also what pendingFrom reads as overlapsPrevious.
    open.audioFloor = std::max<int64_t>(0, cut - m_config.samplesOf(m_config.hardCutOverlap));
}

void SpeechSegmenterCore::flushPendingAfterSilence(int64_t f, std::vector<MeetingSpeechSegment> &out)
{
    if (!m_pending || m_open || m_tentativeBurstStart || m_inSpeech)
        return;
    const int64_t now = (f + 1) * m_config.frameSamples;
    // Half of this wait is the most trailing audio emitPending can use, so speech starting later
    // would no longer change the result. With 0.2 s of padding and a minimum of 1 s, it waits 2.4
    // s.
    if (now - m_pending->speechEnd >= 2 * m_config.samplesOf(m_config.padAfter + m_config.minimumLength))
        emitPending(std::nullopt, now, out);
}

SpeechSegmenterCore::PendingSegment SpeechSegmenterCore::pendingFrom(const OpenSegment &open, int64_t speechStart, int64_t speechEnd,
                                                                     MeetingSpeechSegment::CutReason reason,
                                                                     std::optional<int64_t> ceiling,
                                                                     std::optional<int64_t> fixedEnd) const
{
    PendingSegment p;
    p.speechStart = speechStart;
    p.speechEnd = speechEnd;
    p.reason = reason;
    p.maxProbability = open.maxProbability;
    p.audioFloor = std::max(open.audioFloor.value_or(0), m_nextAudioFloor);
    p.overlapsPrevious = open.audioFloor.has_value();
    p.audioCeiling = ceiling;
    p.fixedEnd = fixedEnd;
    return p;
}

// Takes the pending segment, if there is one, and works out its audio range. nextSpeechStart
// grants half the gap to the next speech and limit grants the audio up to that sample; with
// neither, a fixed allowance applies.
void SpeechSegmenterCore::emitPending(std::optional<int64_t> nextSpeechStart, std::optional<int64_t> limit,
                                      std::vector<MeetingSpeechSegment> &out)
{
    if (!m_pending)
        return;
    const PendingSegment p = *m_pending;
    m_pending.reset();
    const int64_t speech = p.speechEnd - p.speechStart;
    // Short and weak speech is dropped before the previous ends are updated, so it takes no room
    // from its neighbours.
    if (double(speech) / double(m_config.sampleRate) < m_config.weakSpeechMaximum && p.maxProbability < m_config.weakSpeechProbability)
        return;

    int64_t roomBefore = 0;
    if (p.overlapsPrevious) {
        roomBefore = p.speechStart - p.audioFloor;
    } else {
        // Audio may not overlap the previous segment's and gets at most half the gap between the
        // two: with speech ending at 1000 and starting again at 5000, that is 2000 samples.
        const int64_t floor = std::max(p.audioFloor, m_previousAudioEnd);
        roomBefore = p.speechStart - floor;
        if (m_previousSpeechEnd)
            roomBefore = std::min(roomBefore, (p.speechStart - *m_previousSpeechEnd) / 2);
    }
    roomBefore = std::max<int64_t>(roomBefore, 0);

    int64_t roomAfter = 0;
    if (p.fixedEnd) {
        roomAfter = *p.fixedEnd - p.speechEnd;
    } else {
        if (nextSpeechStart)
            roomAfter = (*nextSpeechStart - p.speechEnd) / 2;
        else if (limit)
            roomAfter = *limit - p.speechEnd;
        else
            roomAfter = m_config.samplesOf(m_config.padAfter + m_config.minimumLength);
        if (p.audioCeiling)
            roomAfter = std::min(roomAfter, *p.audioCeiling - p.speechEnd);
    }
    roomAfter = std::max<int64_t>(roomAfter, 0);

    int64_t pre = p.overlapsPrevious ? roomBefore : std::min(roomBefore, m_config.samplesOf(m_config.padBefore));
    int64_t post = p.fixedEnd ? roomAfter : std::min(roomAfter, m_config.samplesOf(m_config.padAfter));

    // Widens audio that is too short, half on each side, and what one side cannot give is asked of
    // the other. With 4800 samples lacking and 10000 spare before but 1000 after, it adds 2400
    // before, 1000 after and then 1400 more before. Without enough room the segment stays short.
    const int64_t deficit = m_config.samplesOf(m_config.minimumLength) - (speech + pre + post);
    if (deficit > 0) {
        const int64_t spareBefore = roomBefore - pre;
        const int64_t spareAfter = p.fixedEnd ? 0 : roomAfter - post;
        const int64_t a = std::min(deficit / 2, spareBefore);
        const int64_t b = std::min(deficit - a, spareAfter);
        pre += a;
        post += b;
        if (deficit - a - b > 0)
            pre += std::min(deficit - a - b, spareBefore - a);
    }

    out.push_back({p.speechStart - pre, p.speechEnd + post, p.speechStart, p.speechEnd, p.reason, p.maxProbability});
    m_previousAudioEnd = p.speechEnd + post;
    m_previousSpeechEnd = p.speechEnd;
}

std::vector<MeetingSpeechSegment> SpeechSegmenterCore::finish(std::optional<int64_t> endSample)
{
    std::vector<MeetingSpeechSegment> out;
    m_tentativeBurstStart.reset();
    const int64_t processed = m_nextFrame * m_config.frameSamples;
    // The track may end inside the last frame: after 100 frames of 512 samples and an endSample of
    // 51000, the limit is 51000 and not 51200.
    const int64_t limit = endSample ? std::min(*endSample, processed) : processed;
    if (m_open) {
        const int64_t s = m_open->speechStartFrame * m_config.frameSamples;
        int64_t e = m_open->lastSpeechEndFrame * m_config.frameSamples;
        if (endSample)
            e = std::min(e, limit);
        if (s < e) {
            emitPending(s, std::nullopt, out);
            m_pending = pendingFrom(*m_open, s, e, MeetingSpeechSegment::CutReason::TrackEnd,
                                    endSample ? std::optional(limit) : std::nullopt, std::nullopt);
        }
        m_open.reset();
    }
    // Emits the segment just closed or, if none was open, one still waiting for enough silence.
    // The limit keeps its padding within the audio that exists.
    emitPending(std::nullopt, limit, out);
    return out;
}

} // namespace qh
