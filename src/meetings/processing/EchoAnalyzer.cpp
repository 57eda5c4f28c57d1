/*
 * Tells the microphone's own sound from loudspeaker echo by comparing the levels of two tracks
 * frame by frame. frameLevels turns samples into levels, and analyze takes both tracks' levels,
 * finds the delay between them and how loud the echo is, and gives each microphone frame a kind.
 * removeEchoWords and absorbEchoVoices then use those kinds, through echoShare, to drop words and
 * merge voices. Frame indexes tie the steps together, so the same frame length has to be used
 * throughout, and the block length given to removeEchoWords has to be the one analyze used.
 */
#include "meetings/processing/EchoAnalyzer.h"

#include "meetings/processing/BesideMap.h"

#include <QHash>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qh {
namespace EchoAnalyzer {

namespace {

// Run in direct form II transposed, state from zero, single precision (frameLevels).
struct Biquad {
    // Already divided by a0; the recurrence subtracts a1 and a2. The defaults pass a sample
    // through unchanged.
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
};

// Second-order low or high pass from the well-known audio EQ cookbook formulas. The arithmetic is
// in double and is rounded to float only at the end; f0 has to lie below half the sample rate.
Biquad cookbook(bool highPass, double f0, double sampleRate)
{
    const double w = 2 * std::numbers::pi * f0 / sampleRate;
    // The divisor is 2Q with Q = 0.7071, the Butterworth response: flat in the pass band and 3 dB
    // down at f0.
    const double alpha = std::sin(w) / 1.4142;
    const double c = std::cos(w);
    double b0, b1, b2;
    if (highPass) {
        b0 = b2 = (1 + c) / 2;
        b1 = -(1 + c);
    } else {
        b0 = b2 = (1 - c) / 2;
        b1 = 1 - c;
    }
    const double a0 = 1 + alpha;
    Biquad q;
    q.b0 = float(b0 / a0);
    q.b1 = float(b1 / a0);
    q.b2 = float(b2 / a0);
    q.a1 = float(-2 * c / a0);
    q.a2 = float((1 - alpha) / a0);
    return q;
}

long roundHalfAway(double v) { return long(std::round(v)); }

// An utterance without words has no first or last word to take times from, so it counts as 0
// seconds.
double utteranceSeconds(const AttributedUtterance &u) { return u.words.empty() ? 0 : u.end() - u.start(); }

} // namespace

std::optional<FrameKind> frameKindFromRaw(uint8_t raw)
{
    // The bound is the last FrameKind value; a new kind has to raise it, or its raw value is
    // refused.
    if (raw > 3)
        return std::nullopt;
    return FrameKind(raw);
}

std::vector<float> frameLevels(const float *samples, size_t count, double sampleRate, double frameSeconds)
{
    // The other overload filters in place, so the caller's samples are copied first.
    std::vector<float> copy(samples, samples + count);
    return frameLevels(std::move(copy), sampleRate, frameSeconds);
}

std::vector<float> frameLevels(std::vector<float> &&samples, double sampleRate, double frameSeconds)
{
    const size_t count = samples.size();
    if (count == 0)
        return {};
    // The fraction is cut off: 0.01 s at 16 kHz is 160 samples, at 11,025 Hz it is 110.
    const auto frameLength = int64_t(frameSeconds * sampleRate);
    if (frameLength <= 0 || int64_t(count) < frameLength)
        return {};
    std::vector<float> &filtered = samples;
    // The low pass needs 4 kHz to be below half the sample rate. At 8 kHz it is not, and the
    // levels are then taken from the unfiltered samples.
    if (sampleRate > 0 && 4000 < sampleRate / 2) {
        // The high pass, then the low pass, in one loop: each sample goes through the same
        // operations in the same order as two passes would, while the two filters' chains
        // overlap in the processor.
        const Biquad high = cookbook(true, 250, sampleRate), low = cookbook(false, 4000, sampleRate);
        float h1 = 0, h2 = 0, l1 = 0, l2 = 0;
        for (float &v : filtered) {
            const float in = v;
            const float mid = high.b0 * in + h1;
            h1 = high.b1 * in - high.a1 * mid + h2;
            h2 = high.b2 * in - high.a2 * mid;
            const float out = low.b0 * mid + l1;
            l1 = low.b1 * mid - low.a1 * out + l2;
            l2 = low.b2 * mid - low.a2 * out;
            v = out;
        }
    }
    // Samples after the last whole frame are left out.
    const size_t frames = count / size_t(frameLength);
    std::vector<float> levels(frames);
    for (size_t f = 0; f < frames; ++f) {
        const float *p = filtered.data() + f * size_t(frameLength);
        float sum = 0;
        for (int64_t i = 0; i < frameLength; ++i)
            sum += p[i] * p[i];
        const float meanSquare = sum / float(frameLength);
        // A mean square of 0.01 gives -20 dB. 1e-10 is exactly -100 dB, so the test sets the floor
        // and also keeps zero away from the logarithm.
        levels[f] = meanSquare > 1e-10f ? std::max(-100.0f, 10.0f * std::log10(meanSquare)) : -100.0f;
    }
    return levels;
}

// The element a full sort would put at the index: nth_element finds the same value without
// sorting the rest (a two-hour meeting has 720,000 levels a track).
float percentile(std::vector<float> values, double p)
{
    if (values.empty())
        return 0;
    // No averaging between neighbours: for four values and p = 0.5, 1.5 rounds to index 2, the
    // upper of the two middle values.
    const long index = std::clamp<long>(roundHalfAway(p * double(values.size() - 1)), 0, long(values.size()) - 1);
    std::nth_element(values.begin(), values.begin() + index, values.end());
    return values[size_t(index)];
}

int percentileInt(std::vector<int> values, double p)
{
    if (values.empty())
        return 0;
    const long index = std::clamp<long>(roundHalfAway(p * double(values.size() - 1)), 0, long(values.size()) - 1);
    std::nth_element(values.begin(), values.begin() + index, values.end());
    return values[size_t(index)];
}

// Pearson correlation of one microphone window with the system track at each allowed lag. Means
// are taken out and the result is divided by both spreads, so a constant level difference between
// the tracks doesn't matter, only whether they rise and fall together.
std::optional<std::pair<int, float>> bestLag(const std::vector<float> &microphone, const std::vector<float> &system,
                                             int from, int to, const Options &options)
{
    const int length = to - from;
    if (length <= 0)
        return std::nullopt;
    // The microphone window is the same for every lag, so it is centred and its spread summed
    // once.
    std::vector<float> x(static_cast<size_t>(length));
    float mean = 0;
    for (int i = 0; i < length; ++i)
        mean += microphone[size_t(from + i)];
    mean /= float(length);
    float sxx = 0;
    for (int i = 0; i < length; ++i) {
        x[size_t(i)] = microphone[size_t(from + i)] - mean;
        sxx += x[size_t(i)] * x[size_t(i)];
    }
    // A window of constant level has no shape to compare and would divide by zero below. Written
    // as a negation, the test also catches NaN.
    if (!(sxx > 0))
        return std::nullopt;
    std::optional<std::pair<int, float>> best;
    for (int d = options.minLagFrames; d <= options.maxLagFrames; ++d) {
        // Microphone frame i is paired with system frame i - d, so a positive lag means the
        // microphone hears the sound later. For frames 1000 to 1500, lag 80 reads system frames
        // 920 to 1420.
        const int s0 = from - d;
        // Lags that would read outside the system track are skipped; a window starting at frame 0
        // can only try lags of 0 or less.
        if (s0 < 0 || to - d > int(system.size()))
            continue;
        float ym = 0;
        for (int i = 0; i < length; ++i)
            ym += system[size_t(s0 + i)];
        ym /= float(length);
        float syy = 0, sxy = 0;
        for (int i = 0; i < length; ++i) {
            const float y = system[size_t(s0 + i)] - ym;
            syy += y * y;
            sxy += x[size_t(i)] * y;
        }
        if (!(syy > 0))
            continue;
        const float r = sxy / std::sqrt(sxx * syy);
        // The strict comparison keeps the smallest lag among equals. The best may still be weak or
        // negative; the caller judges that.
        if (!best || r > best->second)
            best = std::pair{d, r};
    }
    return best;
}

// Works in stages: mark the active system frames, measure a lag in overlapping windows, decide
// whether there is echo at all, settle a lag for each block, estimate how much quieter or louder
// the echo is than the system track, and last compare each microphone frame with the echo expected
// there.
Analysis analyze(std::vector<float> microphone, std::vector<float> system, const Options &options)
{
    // Cut to the shorter track, so that an index below n is valid in both.
    const size_t n = std::min(microphone.size(), system.size());
    microphone.resize(n);
    system.resize(n);
    Analysis result;
    // The 10th percentile stands for each track's quiet level; the thresholds below are relative
    // to it, not absolute.
    const float micFloor = percentile(microphone, 0.1);
    const float sysFloor = percentile(system, 0.1);
    std::vector<uint8_t> active(n);
    size_t activeCount = 0;
    for (size_t i = 0; i < n; ++i) {
        active[i] = system[i] > sysFloor + options.activeMargin;
        activeCount += active[i];
    }
    result.activeShare = n == 0 ? 0 : double(activeCount) / double(n);

    struct Window { int start; int lag; float correlation; };
    std::vector<Window> windows;
    // With the defaults this takes 580 frames, 5.8 s. Shorter recordings get no windows and so no
    // echo. The hop has to be positive or the loop below would never end.
    if (int64_t(n) >= int64_t(options.windowFrames) + options.maxLagFrames && options.hopFrames > 0) {
        // Active frames as a running sum so each window's share is one subtraction.
        std::vector<int64_t> activeSum(n + 1, 0);
        for (size_t i = 0; i < n; ++i)
            activeSum[i + 1] = activeSum[i] + active[i];
        struct Candidate {
            int start;
            std::optional<std::pair<int, float>> lag;
        };
        std::vector<Candidate> candidates;
        for (int start = 0; int64_t(start) + options.windowFrames + options.maxLagFrames <= int64_t(n); start += options.hopFrames) {
            // Windows in which the system track is mostly quiet say nothing about echo: by default
            // at least 150 of the 500 frames have to be active.
            const double share = double(activeSum[size_t(start + options.windowFrames)] - activeSum[size_t(start)]) / options.windowFrames;
            if (share >= options.minActiveShare)
                candidates.push_back({start, std::nullopt});
        }
        // Each window's lag depends on its own frames only: they are searched at once on the
        // pool and kept in order, as one by one.
        blockingMapBeside(candidates, [&](Candidate &c) {
            // Each worker writes only its own candidate, and both tracks are just read meanwhile,
            // so no lock is needed.
            c.lag = bestLag(microphone, system, c.start, c.start + options.windowFrames, options);
        });
        for (const Candidate &c : candidates)
            if (c.lag)
                windows.push_back({c.start, c.lag->first, c.lag->second});
    }
    if (!windows.empty()) {
        std::vector<float> correlations;
        for (const auto &w : windows)
            correlations.push_back(w.correlation);
        // The median covers all measured windows, not just the good ones, so a few chance matches
        // in a long recording don't make an echo.
        result.medianCorrelation = percentile(correlations, 0.5);
    }
    std::vector<Window> good;
    for (const auto &w : windows)
        if (w.correlation >= options.minCorrelation)
            good.push_back(w);
    const bool echo = result.medianCorrelation.value_or(0) >= options.minCorrelation && good.size() >= 3;
    if (!echo) {
        // Without echo a frame is Local when it is more than 6 dB above the floor and otherwise
        // Silent. hasEcho stays false, and the block lags and the coupling stay empty.
        result.kinds.resize(n);
        for (size_t j = 0; j < n; ++j)
            result.kinds[j] = microphone[j] > micFloor + 6.0f ? FrameKind::Local : FrameKind::Silent;
        return result;
    }

    std::vector<int> goodLags;
    for (const auto &w : good)
        goodLags.push_back(w.lag);
    // The fallback for blocks in which no good window starts.
    const int globalLag = percentileInt(goodLags, 0.5);
    // Rounded up: 70,000 frames in blocks of 30,000 give three blocks, the last one partly filled.
    const size_t blocks = std::max<size_t>(1, (n + size_t(options.blockFrames) - 1) / size_t(options.blockFrames));
    result.blockLags.assign(blocks, globalLag);
    for (size_t b = 0; b < blocks; ++b) {
        std::vector<int> lags;
        // A window counts for the block it starts in, even if it reaches into the next.
        for (const auto &w : good)
            if (size_t(w.start / options.blockFrames) == b)
                lags.push_back(w.lag);
        if (!lags.empty())
            result.blockLags[b] = percentileInt(lags, 0.5);
    }

    std::vector<float> env(n);
    // Follows rises at once but falls by at most envelopeDecay a frame: levels of -20, -60, -60
    // become -20, -21, -22. Echo that rings on after the loudspeaker goes quiet is thus still
    // measured against a raised level.
    for (size_t k = 0; k < n; ++k)
        env[k] = k == 0 ? std::max(-100.0f, system[0]) : std::max(system[k], env[k - 1] - options.envelopeDecay);

    // The level difference is taken from the strongly correlated windows if there are any, and
    // from the good ones otherwise.
    std::vector<Window> reference;
    for (const auto &w : windows)
        if (w.correlation >= options.strongCorrelation)
            reference.push_back(w);
    if (reference.empty())
        reference = good;
    std::vector<float> differences;
    for (const auto &w : reference) {
        for (int j = w.start; j < w.start + options.windowFrames; ++j) {
            const int64_t k = int64_t(j) - w.lag;
            // The lag can move k past either end of the track. Inactive system frames are left
            // out, since the microphone then holds something other than echo.
            if (k >= 0 && k < int64_t(n) && active[size_t(k)])
                differences.push_back(microphone[size_t(j)] - env[size_t(k)]);
        }
    }
    // The median difference in dB between microphone and system envelope: a system level of -20
    // heard at -35 gives -15. With nothing to compare it is 0.
    const float coupling = percentile(differences, 0.5);
    result.coupling = coupling;
    result.hasEcho = true;
    result.kinds.resize(n);
    for (size_t j = 0; j < n; ++j) {
        if (!(microphone[j] > micFloor + 6.0f)) {
            result.kinds[j] = FrameKind::Silent;
            continue;
        }
        const size_t block = std::min(j / size_t(options.blockFrames), blocks - 1);
        const int64_t k = int64_t(j) - result.blockLags[block];
        // The system track was quiet, or has no frame, at the moment this sound would have come
        // from, so it can't be echo.
        if (k < 0 || k >= int64_t(n) || !(env[size_t(k)] > sysFloor + 3.0f)) {
            result.kinds[j] = FrameKind::Local;
            continue;
        }
        // With an envelope of -20 and a coupling of -15, echo is expected at -35. By default a
        // microphone level up to -32 is Echo, from -29 on Local, and in between Unclear.
        const float expected = env[size_t(k)] + coupling;
        if (microphone[j] <= expected + options.echoMargin)
            result.kinds[j] = FrameKind::Echo;
        else if (microphone[j] >= expected + options.localMargin)
            result.kinds[j] = FrameKind::Local;
        else
            result.kinds[j] = FrameKind::Unclear;
    }
    return result;
}

double echoShare(double start, double end, const std::vector<FrameKind> &kinds, double frameSeconds)
{
    // Partly covered frames count at both ends: a word from 1.234 s to 1.251 s takes frames 123 to
    // 125. Times outside the recording are cut to it.
    const int64_t first = std::max<int64_t>(0, int64_t(start / frameSeconds));
    const int64_t last = std::min<int64_t>(int64_t(std::ceil(end / frameSeconds)), int64_t(kinds.size()));
    int echo = 0, local = 0;
    for (int64_t i = first; i < last; ++i) {
        if (kinds[size_t(i)] == FrameKind::Echo)
            ++echo;
        else if (kinds[size_t(i)] == FrameKind::Local)
            ++local;
    }
    // Silent and unclear frames don't vote: 3 echo, 1 local and 5 silent frames give 0.75. A word
    // with neither echo nor local frames gets 0 and so passes for not echo.
    return echo + local == 0 ? 0.0 : double(echo) / double(echo + local);
}

QString matchKey(const QString &text)
{
    // Case fold, then drop the combining marks that decomposition splits off accented letters.
    const QString folded = text.toCaseFolded().normalized(QString::NormalizationForm_KD);
    QString key;
    key.reserve(folded.size());
    // Whole code points, so that letters stored as surrogate pairs are recognised as letters.
    for (const char32_t c : folded.toUcs4()) {
        const auto category = QChar::category(c);
        if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing)
            continue;
        if (QChar::isLetterOrNumber(c))
            key += QString::fromUcs4(&c, 1);
    }
    // Folded again because decomposition can bring out new capitals: the single sign ℡ becomes
    // TEL.
    return key.toCaseFolded();
}

// A word goes for one of three reasons: it sounds like echo and the system track has the same word
// at the right time; it is almost pure echo among matched words; or it is left over in a segment
// that is otherwise gone. Shares and matches are worked out for all words first, because the later
// rules look at neighbours.
WordRemoval removeEchoWords(const std::vector<MeetingTimedWord> &microphone, const std::vector<MeetingTimedWord> &system,
                            const Analysis &analysis, const WordOptions &options, int blockFrames)
{
    if (!analysis.hasEcho || microphone.empty())
        return {microphone, 0};
    // Holds pointers into `system`, which must not change during the call.
    QHash<QString, std::vector<const MeetingTimedWord *>> index;
    for (const auto &w : system) {
        const QString key = matchKey(w.text);
        if (!key.isEmpty())
            index[key].push_back(&w);
    }
    const size_t count = microphone.size();
    std::vector<double> shares(count);
    std::vector<uint8_t> matched(count);
    for (size_t i = 0; i < count; ++i) {
        const auto &w = microphone[i];
        // Taken before the key is looked at: a word without letters or digits can't match but can
        // still go by the other two rules.
        shares[i] = echoShare(w.start, w.end, analysis.kinds, options.frameSeconds);
        const QString key = matchKey(w.text);
        if (key.isEmpty())
            continue;
        const auto it = index.constFind(key);
        if (it == index.cend())
            continue;
        const double centre = (w.start + w.end) / 2;
        int lag = 0;
        if (!analysis.blockLags.empty()) {
            const int64_t frame = int64_t(centre / options.frameSeconds);
            // Words beyond the analysed frames use the nearest block's lag.
            const int64_t block = std::clamp<int64_t>(frame / std::max(1, blockFrames), 0, int64_t(analysis.blockLags.size()) - 1);
            lag = analysis.blockLags[size_t(block)];
        }
        // A microphone word centred at 12.5 s with a lag of 30 frames is expected at 12.2 s. By
        // default the same word at 12.7 s in the system track matches, at 12.9 s it doesn't.
        const double expected = centre - lag * options.frameSeconds;
        for (const MeetingTimedWord *s : *it) {
            if (std::abs((s->start + s->end) / 2 - expected) <= options.maxCentreDistance) {
                matched[i] = 1;
                break;
            }
        }
    }
    std::vector<uint8_t> removed(count);
    for (size_t i = 0; i < count; ++i) {
        if (shares[i] >= options.minEchoShare && matched[i]) {
            removed[i] = 1;
            continue;
        }
        // For words the two transcripts spell differently. With three neighbours on each side, 4
        // matches of 6 are enough and 3 are not; at the ends of the list only existing neighbours
        // count.
        if (shares[i] >= options.runEchoShare) {
            int neighbours = 0, matches = 0;
            for (int d = -options.neighbourRadius; d <= options.neighbourRadius; ++d) {
                if (d == 0)
                    continue;
                const int64_t j = int64_t(i) + d;
                if (j < 0 || j >= int64_t(count))
                    continue;
                ++neighbours;
                // Counts matches, not removals, so the result doesn't depend on the order of the
                // words and one removal can't set off the next.
                matches += matched[size_t(j)];
            }
            if (double(matches) / double(std::max(1, neighbours)) >= options.neighbourMatchShare)
                removed[i] = 1;
        }
    }
    // Leftovers of a segment that was mostly echo: one or two echo-ish words go with the rest.
    QHash<QString, std::vector<size_t>> bySegment;
    for (size_t i = 0; i < count; ++i)
        bySegment[microphone[i].segmentKey].push_back(i);
    for (const auto &group : std::as_const(bySegment)) {
        // In a segment of fewer than five words, one or two leftovers would be too large a part of
        // it to call the rest mostly echo.
        if (group.size() < 5)
            continue;
        std::vector<size_t> left;
        for (size_t i : group)
            if (!removed[i])
                left.push_back(i);
        if (left.empty() || left.size() > 2)
            continue;
        // One leftover below half echo keeps all of them.
        if (std::all_of(left.begin(), left.end(), [&](size_t i) { return shares[i] >= 0.5; }))
            for (size_t i : left)
                removed[i] = 1;
    }
    WordRemoval out;
    for (size_t i = 0; i < count; ++i) {
        if (removed[i])
            ++out.removed;
        else
            out.kept.push_back(microphone[i]);
    }
    return out;
}

// Microphone voices other than the main one that are mostly echo, or that speak little, are
// dissolved: their echo words are dropped and the others go to the main voice under its label.
// Other utterances pass unchanged and the order is kept.
std::vector<AttributedUtterance> absorbEchoVoices(const std::vector<AttributedUtterance> &utterances, bool hasEcho,
                                                  const std::vector<FrameKind> &kinds, double frameSeconds)
{
    if (!hasEcho)
        return utterances;
    QMap<QString, double> talk;
    QHash<QString, std::pair<int, int>> echoWords; // (words, echo words)
    for (const auto &u : utterances) {
        if (u.track != MeetingTrack::Microphone)
            continue;
        talk[u.label] += utteranceSeconds(u);
        auto &counts = echoWords[u.label];
        for (const auto &w : u.words) {
            ++counts.first;
            if (echoShare(w.start, w.end, kinds, frameSeconds) >= 0.5)
                ++counts.second;
        }
    }
    const auto dominant = dominantLabel(talk);
    if (!dominant)
        return utterances;
    double total = 0;
    for (double s : std::as_const(talk))
        total += s;
    QSet<QString> absorbed;
    for (auto it = talk.cbegin(); it != talk.cend(); ++it) {
        // The main voice is never absorbed, even if it is mostly echo, since the others need a
        // label to go to.
        if (it.key() == dominant->first)
            continue;
        const auto counts = echoWords.value(it.key());
        const bool mostlyEcho = counts.first > 0 && counts.second * 2 >= counts.first;
        // Both limits apply: of 600 s of microphone talk, a voice with 45 s is over 30 s but under
        // the tenth, 60 s, and is absorbed.
        if (mostlyEcho || it.value() < 30.0 || !(total > 0) || it.value() < 0.1 * total)
            absorbed.insert(it.key());
    }
    if (absorbed.isEmpty())
        return utterances;
    std::vector<AttributedUtterance> out;
    for (const auto &u : utterances) {
        if (u.track != MeetingTrack::Microphone || !absorbed.contains(u.label)) {
            out.push_back(u);
            continue;
        }
        AttributedUtterance kept = u;
        kept.words.clear();
        for (const auto &w : u.words)
            if (echoShare(w.start, w.end, kinds, frameSeconds) < 0.5)
                kept.words.push_back(w);
        // An utterance that was all echo disappears instead of staying behind empty.
        if (kept.words.empty())
            continue;
        kept.label = dominant->first;
        out.push_back(std::move(kept));
    }
    return out;
}

} // namespace EchoAnalyzer

// None only for an empty map: a label with 0 seconds can still win.
std::optional<std::pair<QString, double>> dominantLabel(const QMap<QString, double> &seconds)
{
    std::optional<std::pair<QString, double>> best;
    // QMap iterates in ascending key order, so a strict comparison keeps the first among equals.
    for (auto it = seconds.cbegin(); it != seconds.cend(); ++it)
        if (!best || it.value() > best->second)
            best = std::pair{it.key(), it.value()};
    return best;
}

} // namespace qh
