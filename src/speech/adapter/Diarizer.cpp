#include "speech/adapter/Diarizer.h"

#include "speech/SileroSpeechRule.h"
#include "speech/VoiceActivityGate.h"

#include "speech/SileroStreamingVAD.h"
#include "core/AppResources.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <limits>
#include <numeric>
#include <optional>

namespace qh {

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 400; // 25 ms
constexpr int kHop = 160;   // 10 ms
constexpr int kFft = 512;
constexpr int kMels = 26;
constexpr int kCeps = 13;
constexpr double kWindowSeconds = 1.5;
constexpr int64_t kReadChunk = 16000 * 10;
constexpr int64_t kMinimumClusteredSamples = 16000 * 3 / 4;

using Cepstrum = std::array<double, kCeps>;

// One mel filter as the band of FFT bins it covers, with their weights.
struct MelFilter {
    int first = 0;
    std::vector<double> weights;
};

const std::vector<MelFilter> &melFilters()
{
    static const std::vector<MelFilter> filters = [] {
        auto hzToMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
        auto melToHz = [](double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); };
        std::vector<double> points(kMels + 2);
        const double top = hzToMel(kRate / 2.0);
        for (int i = 0; i < kMels + 2; ++i)
            points[size_t(i)] = melToHz(top * i / (kMels + 1)) * kFft / kRate;
        std::vector<MelFilter> f(kMels);
        for (int m = 0; m < kMels; ++m) {
            const double l = points[size_t(m)], c = points[size_t(m) + 1], r = points[size_t(m) + 2];
            MelFilter filter;
            filter.first = -1;
            for (int k = 0; k <= kFft / 2; ++k) {
                double w = 0;
                if (k > l && k <= c)
                    w = (k - l) / std::max(1e-9, c - l);
                else if (k > c && k < r)
                    w = (r - k) / std::max(1e-9, r - c);
                if (w > 0 && filter.first < 0)
                    filter.first = k;
                if (filter.first >= 0 && (w > 0 || k < r))
                    filter.weights.push_back(w);
                if (k >= r)
                    break;
            }
            if (filter.first < 0)
                filter.first = 0;
            f[size_t(m)] = std::move(filter);
        }
        return f;
    }();
    return filters;
}

const std::array<double, kFrame> &hamming()
{
    static const std::array<double, kFrame> window = [] {
        std::array<double, kFrame> w{};
        for (int i = 0; i < kFrame; ++i)
            w[size_t(i)] = 0.54 - 0.46 * std::cos(2 * M_PI * i / (kFrame - 1));
        return w;
    }();
    return window;
}

const std::array<std::array<double, kMels>, kCeps> &dctTable()
{
    static const auto table = [] {
        std::array<std::array<double, kMels>, kCeps> t{};
        for (int n = 0; n < kCeps; ++n)
            for (int m = 0; m < kMels; ++m)
                t[size_t(n)][size_t(m)] = std::cos(M_PI * n * (m + 0.5) / kMels);
        return t;
    }();
    return table;
}

void fft(std::vector<std::complex<double>> &a)
{
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2 * M_PI / double(len);
        const std::complex<double> wlen(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1);
            for (size_t k = 0; k < len / 2; ++k) {
                const auto u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= wlen;
            }
        }
    }
}

// The cepstral coefficients of the 25 ms frame at `samples`.
Cepstrum cepstrum(const float *samples, std::vector<std::complex<double>> &buffer)
{
    std::fill(buffer.begin(), buffer.end(), std::complex<double>(0));
    const auto &window = hamming();
    for (int i = 0; i < kFrame; ++i)
        buffer[size_t(i)] = samples[i] * window[size_t(i)];
    fft(buffer);
    std::array<double, kFft / 2 + 1> power{};
    for (int k = 0; k <= kFft / 2; ++k)
        power[size_t(k)] = std::norm(buffer[size_t(k)]);
    std::array<double, kMels> logMel{};
    const auto &filters = melFilters();
    for (int m = 0; m < kMels; ++m) {
        double e = 0;
        const MelFilter &f = filters[size_t(m)];
        for (size_t j = 0; j < f.weights.size() && f.first + int(j) <= kFft / 2; ++j)
            e += f.weights[j] * power[size_t(f.first) + j];
        logMel[size_t(m)] = std::log(e + 1e-10);
    }
    Cepstrum c{};
    const auto &dct = dctTable();
    for (int n = 0; n < kCeps; ++n) {
        double sum = 0;
        for (int m = 0; m < kMels; ++m)
            sum += logMel[size_t(m)] * dct[size_t(n)][size_t(m)];
        c[size_t(n)] = sum;
    }
    return c;
}

// Running sums of the coefficients and their squares over a run of frames, so the mean and
// spread of any window of frames cost the same whatever its length.
// The pitch of a 25 ms frame in octaves (log2 Hz), from the autocorrelation of the frame at
// half rate; none for a frame without a clear period between 80 and 400 Hz.
std::optional<double> pitchOctaves(const float *samples)
{
    constexpr int kHalf = kFrame / 2;
    std::array<double, kHalf> x{};
    double mean = 0;
    for (int i = 0; i < kHalf; ++i) {
        x[size_t(i)] = 0.5 * (double(samples[2 * i]) + double(samples[2 * i + 1]));
        mean += x[size_t(i)];
    }
    mean /= kHalf;
    double energy = 0;
    for (double &v : x) {
        v -= mean;
        energy += v * v;
    }
    if (energy < 1e-4)
        return std::nullopt;
    double best = 0;
    int bestLag = 0;
    for (int lag = 20; lag <= 100; ++lag) {
        double r = 0;
        for (int i = 0; i + lag < kHalf; ++i)
            r += x[size_t(i)] * x[size_t(i + lag)];
        r /= energy;
        if (r > best) {
            best = r;
            bestLag = lag;
        }
    }
    if (best < 0.45 || bestLag == 0)
        return std::nullopt;
    return std::log2(8000.0 / bestLag);
}

// What the clustering compares, per 10 ms frame.
struct FrameFeatures {
    Cepstrum cepstrum{};
    std::optional<double> pitch;
};

FrameFeatures frameFeatures(const float *samples, std::vector<std::complex<double>> &buffer, bool withPitch)
{
    return FrameFeatures{cepstrum(samples, buffer), withPitch ? pitchOctaves(samples) : std::nullopt};
}

// Running sums of the coefficients and their squares over a run of frames, so the mean and
// spread of any window of frames cost the same whatever its length.
struct FrameSums {
    std::vector<Cepstrum> sum{Cepstrum{}};
    std::vector<Cepstrum> squares{Cepstrum{}};
    std::vector<double> pitchSum{0.0};
    std::vector<int> voiced{0};

    void add(const FrameFeatures &f)
    {
        const Cepstrum &c = f.cepstrum;
        Cepstrum s = sum.back(), q = squares.back();
        for (int n = 0; n < kCeps; ++n) {
            s[size_t(n)] += c[size_t(n)];
            q[size_t(n)] += c[size_t(n)] * c[size_t(n)];
        }
        sum.push_back(s);
        squares.push_back(q);
        pitchSum.push_back(pitchSum.back() + f.pitch.value_or(0.0));
        voiced.push_back(voiced.back() + (f.pitch ? 1 : 0));
    }
    size_t frames() const { return sum.size() - 1; }

    // The window's mean coefficients c1..c12 and its mean pitch, each less the track's own mean
    // and in units of how much one voice typically varies, with a constant last component.
    // Plain spectral means of any two voices point almost the same way; measured from the
    // track's mean, the voices of one track stand apart, while one voice's windows stay near
    // the constant and so near each other.
    std::vector<float> clusteringVector(size_t from, size_t to, const Cepstrum &trackMean, double trackPitch) const
    {
        std::vector<float> out(kCeps + 1, 0.0f);
        out[kCeps] = float(kClusteringConstant);
        if (to <= from)
            return out;
        const double count = double(to - from);
        for (int n = 1; n < kCeps; ++n) {
            const double mean = (sum[to][size_t(n)] - sum[from][size_t(n)]) / count;
            out[size_t(n - 1)] = float((mean - trackMean[size_t(n)]) / kTypicalSpread[size_t(n)]);
        }
        const int voicedFrames = voiced[to] - voiced[from];
        if (voicedFrames >= kMinimumVoicedFrames)
            out[kCeps - 1] = float(((pitchSum[to] - pitchSum[from]) / voicedFrames - trackPitch) / kTypicalPitchSpread);
        return out;
    }
    static constexpr double kClusteringConstant = 1.85;
    // How far each coefficient of one 10 ms frame typically strays from its mean in speech,
    // whoever speaks: the scale that makes a difference between voices comparable across
    // coefficients (a fixed scale, so that one voice alone does not look like several).
    static constexpr std::array<double, kCeps> kTypicalSpread{1, 10, 12, 10, 8, 8, 7, 6, 5, 5, 4, 4, 4};
    // One voice's pitch moves by about a third of an octave around its own mean.
    static constexpr double kTypicalPitchSpread = 0.25;
    static constexpr int kMinimumVoicedFrames = 5;

    // Mean of c1..c12 (c0, the loudness, is left out so a speaker's level does not split them)
    // and spread of c0..c12 over frames [from, to), normalised.
    std::vector<float> embedding(size_t from, size_t to) const
    {
        std::vector<float> out(Diarizer::kEmbeddingSize, 0.0f);
        if (to <= from)
            return out;
        const double count = double(to - from);
        for (int n = 0; n < kCeps; ++n) {
            const double mean = (sum[to][size_t(n)] - sum[from][size_t(n)]) / count;
            const double meanSquare = (squares[to][size_t(n)] - squares[from][size_t(n)]) / count;
            out[size_t(n)] = n == 0 ? 0.0f : float(mean);
            out[size_t(kCeps + n)] = float(std::sqrt(std::max(0.0, meanSquare - mean * mean)));
        }
        const double norm = std::sqrt(std::inner_product(out.begin(), out.end(), out.begin(), 0.0));
        if (norm > 0) {
            for (float &v : out)
                v = float(v / norm);
        }
        return out;
    }
};

float cosineDistance(const std::vector<float> &a, const std::vector<float> &b)
{
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    if (na <= 0 || nb <= 0)
        return 1.0f;
    return float(1.0 - dot / std::sqrt(na * nb));
}

struct Merge {
    size_t a = 0;
    size_t b = 0;
    float height = 0;
};

// Average-linkage merges of all points by nearest-neighbour chains with the Lance-Williams
// update: quadratic time over one distance matrix. Average linkage is reducible, so the merges
// sorted by height are the greedy agglomeration's own sequence.
std::vector<Merge> averageLinkage(const std::vector<std::vector<float>> &points)
{
    const size_t n = points.size();
    std::vector<float> d(n * n, 0.0f);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            d[i * n + j] = d[j * n + i] = cosineDistance(points[i], points[j]);
    std::vector<size_t> size(n, 1);
    std::vector<char> active(n, 1);
    std::vector<size_t> chain;
    std::vector<Merge> merges;
    size_t remaining = n;
    while (remaining > 1) {
        if (chain.empty()) {
            for (size_t i = 0; i < n; ++i) {
                if (active[i]) {
                    chain.push_back(i);
                    break;
                }
            }
        }
        const size_t a = chain.back();
        const size_t previous = chain.size() > 1 ? chain[chain.size() - 2] : n;
        size_t b = n;
        float best = std::numeric_limits<float>::infinity();
        if (previous < n) {
            b = previous;
            best = d[a * n + previous];
        }
        for (size_t k = 0; k < n; ++k) {
            if (!active[k] || k == a)
                continue;
            if (d[a * n + k] < best) {
                best = d[a * n + k];
                b = k;
            }
        }
        if (b == previous) {
            chain.pop_back();
            chain.pop_back();
            merges.push_back(Merge{a, b, best});
            // The union lives on in `a`.
            const double na = double(size[a]), nb = double(size[b]);
            for (size_t k = 0; k < n; ++k) {
                if (!active[k] || k == a || k == b)
                    continue;
                const float updated = float((na * d[a * n + k] + nb * d[b * n + k]) / (na + nb));
                d[a * n + k] = d[k * n + a] = updated;
            }
            size[a] += size[b];
            active[b] = 0;
            --remaining;
        } else {
            chain.push_back(b);
        }
    }
    std::stable_sort(merges.begin(), merges.end(), [](const Merge &x, const Merge &y) { return x.height < y.height; });
    return merges;
}

size_t findRoot(std::vector<size_t> &parent, size_t x)
{
    while (parent[x] != x) {
        parent[x] = parent[parent[x]];
        x = parent[x];
    }
    return x;
}

} // namespace

Diarizer::Diarizer(QString modelsDirectory, Options options, MakeVAD makeVAD)
    : m_directory(std::move(modelsDirectory)), m_makeVAD(std::move(makeVAD)), m_options(options)
{
}

Result<void, Diarizer::Error> Diarizer::prepare()
{
    if (m_prepared)
        return {};
    // The voices pack installs no weights for this diarizer, only its markers.
    if (!QFileInfo(QDir(QDir(m_directory).filePath(modelFolderName)).filePath(QStringLiteral(".diarizer-revision"))).isFile())
        return Error::ModelMissing;
    m_prepared = true;
    return {};
}

void Diarizer::release()
{
    m_prepared = false;
}

std::vector<float> Diarizer::embed(const float *samples, size_t count)
{
    FrameSums sums;
    std::vector<std::complex<double>> buffer(kFft);
    for (size_t start = 0; start + kFrame <= count; start += kHop)
        sums.add(frameFeatures(samples + start, buffer, false));
    return sums.embedding(0, sums.frames());
}

std::vector<int> Diarizer::cluster(const std::vector<std::vector<float>> &embeddings, const Options &options)
{
    return cluster(embeddings, options, std::vector<bool>(embeddings.size(), true));
}

std::vector<int> Diarizer::cluster(const std::vector<std::vector<float>> &embeddings, const Options &options,
                                   const std::vector<bool> &reliable)
{
    const size_t n = embeddings.size();
    if (n == 0)
        return {};
    // The windows that are clustered: the reliable ones, spread evenly over the track.
    std::vector<size_t> candidates;
    for (size_t i = 0; i < n; ++i) {
        if (i < reliable.size() && reliable[i])
            candidates.push_back(i);
    }
    if (candidates.empty()) {
        candidates.resize(n);
        std::iota(candidates.begin(), candidates.end(), size_t(0));
    }
    std::vector<size_t> chosen;
    if (candidates.size() <= kMaxClusteredWindows) {
        chosen = candidates;
    } else {
        for (size_t i = 0; i < kMaxClusteredWindows; ++i)
            chosen.push_back(candidates[i * candidates.size() / kMaxClusteredWindows]);
    }
    std::vector<std::vector<float>> points;
    points.reserve(chosen.size());
    for (size_t i : chosen)
        points.push_back(embeddings[i]);
    const std::vector<Merge> merges = averageLinkage(points);

    const size_t m = points.size();
    std::vector<size_t> parent(m);
    std::iota(parent.begin(), parent.end(), size_t(0));
    size_t clusters = m;
    const size_t minSpeakers = size_t(std::max(1, options.minSpeakers.value_or(1)));
    const size_t maxSpeakers = options.maxSpeakers ? size_t(std::max(1, *options.maxSpeakers)) : m;
    for (const Merge &merge : merges) {
        if (clusters <= minSpeakers)
            break;
        if (double(merge.height) > options.threshold && clusters <= maxSpeakers)
            break;
        parent[findRoot(parent, merge.b)] = findRoot(parent, merge.a);
        --clusters;
    }

    // Centroids of the clustered windows; every window joins the nearest one.
    std::vector<size_t> rootOf(m);
    std::vector<size_t> roots;
    for (size_t i = 0; i < m; ++i) {
        rootOf[i] = findRoot(parent, i);
        if (std::find(roots.begin(), roots.end(), rootOf[i]) == roots.end())
            roots.push_back(rootOf[i]);
    }
    std::vector<int> provisional(n, -1);
    for (size_t i = 0; i < m; ++i)
        provisional[chosen[i]] = int(std::find(roots.begin(), roots.end(), rootOf[i]) - roots.begin());
    if (m < n) {
        const size_t width = embeddings.front().size();
        std::vector<std::vector<float>> centroids(roots.size(), std::vector<float>(width, 0.0f));
        for (size_t i = 0; i < m; ++i) {
            auto &c = centroids[size_t(provisional[chosen[i]])];
            for (size_t k = 0; k < width && k < points[i].size(); ++k)
                c[k] += points[i][k];
        }
        for (size_t i = 0; i < n; ++i) {
            if (provisional[i] >= 0)
                continue;
            float best = std::numeric_limits<float>::infinity();
            for (size_t c = 0; c < centroids.size(); ++c) {
                const float distance = cosineDistance(embeddings[i], centroids[c]);
                if (distance < best) {
                    best = distance;
                    provisional[i] = int(c);
                }
            }
        }
    }
    // Labels in order of first appearance.
    std::vector<int> relabel(roots.size(), -1);
    int next = 0;
    std::vector<int> labels(n, 0);
    for (size_t i = 0; i < n; ++i) {
        int &label = relabel[size_t(provisional[i])];
        if (label < 0)
            label = next++;
        labels[i] = label;
    }
    return labels;
}

// Each window speaks for the step at its centre, so turns of different speakers meet instead of
// overlapping by most of a window.
struct Diarizer::Analysis::State {
    struct Piece {
        int64_t start, end;        // the window's samples
        int64_t ownStart, ownEnd;  // the stretch it labels
        size_t frameFrom, frameTo; // its frames in the segment's sums
        size_t segment;
    };
    Options options;
    std::unique_ptr<StreamingVAD> vad;
    SileroSpeechRule rule;
    // Samples not yet handed to voice activity: it is given them in pieces of kReadChunk from the
    // track's start, whichever way they came.
    std::vector<float> vadPending;
    // The samples from heldFrom on, as far as fed: those a stretch not yet analysed may still need.
    std::vector<float> held;
    int64_t heldFrom = 0;
    int64_t fed = 0;
    size_t segmentsDone = 0; // speech stretches of the rule whose frames are in segmentSums
    // A stretch asked for samples no longer held: never expected, and the result is then not
    // given rather than given wrong.
    bool failed = false;
    std::vector<Piece> pieces;
    std::vector<FrameSums> segmentSums;
    std::vector<std::complex<double>> buffer = std::vector<std::complex<double>>(kFft);

    void analyseChunk(const float *samples, size_t count)
    {
        for (const VADFrame &f : vad->analyze(samples, count))
            rule.append(f.probability);
    }

    // The frames and windows of one speech stretch, its samples read a piece at a time with the
    // frame overlap carried over. False when a read failed.
    bool analyseSegment(int64_t begin, int64_t end, const std::function<bool(float *, int64_t, int64_t)> &read,
                        const std::function<void(int64_t)> &analysed = {})
    {
        FrameSums sums;
        std::vector<float> samples;
        int64_t nextFrame = begin;
        for (int64_t at = begin; at < end;) {
            const int64_t count = std::min(kReadChunk, end - at);
            std::vector<float> piece(static_cast<size_t>(count));
            if (!read(piece.data(), at, count))
                return false;
            // Samples from nextFrame on, as the frames still to compute need them.
            const int64_t heldFrom = at - int64_t(samples.size());
            samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(nextFrame - heldFrom));
            samples.insert(samples.end(), piece.begin(), piece.end());
            at += count;
            size_t offset = 0;
            while (offset + kFrame <= samples.size()) {
                // Pitch every other frame: a voice's pitch moves slowly, and it is the costly part.
                sums.add(frameFeatures(samples.data() + offset, buffer, sums.frames() % 2 == 0));
                offset += kHop;
            }
            nextFrame += int64_t(offset);
            if (analysed)
                analysed(count);
        }
        const int64_t window = int64_t(kWindowSeconds * kRate);
        const int64_t step = std::max<int64_t>(kHop, int64_t(double(window) * std::clamp(options.stepRatio, 0.05, 1.0)));
        const size_t segmentIndex = segmentSums.size();
        auto frameAt = [&](int64_t sample) { return size_t(std::max<int64_t>(0, sample - begin) / kHop); };
        auto framesUntil = [&](int64_t sample) {
            const int64_t last = sample - begin - kFrame;
            return last < 0 ? size_t(0) : std::min(sums.frames(), size_t(last / kHop + 1));
        };
        const int64_t margin = (window - step) / 2;
        if (end - begin <= window) {
            pieces.push_back({begin, end, begin, end, 0, framesUntil(end), segmentIndex});
        } else {
            for (int64_t start = begin; start < end; start += step) {
                const int64_t stop = std::min(end, start + window);
                const bool first = start == begin;
                const bool last = start + window >= end;
                const int64_t ownStart = first ? begin : start + margin;
                const int64_t ownEnd = last ? end : start + margin + step;
                pieces.push_back({start, stop, ownStart, ownEnd, frameAt(start), framesUntil(stop), segmentIndex});
                if (last)
                    break;
            }
        }
        segmentSums.push_back(std::move(sums));
        return true;
    }

    void finishSpeech();
    // The stretches not yet analysed, read through `read`; false when a read failed.
    bool analyseRemaining(const std::function<bool(float *, int64_t, int64_t)> &read, const std::function<void(double)> &progress);
    // The clustering of every window and the track's turns and centroids.
    Output output(const std::function<void(double)> &progress);

    bool readHeld(float *into, int64_t at, int64_t count) const
    {
        if (at < heldFrom || at + count > heldFrom + int64_t(held.size()))
            return false;
        std::copy_n(held.begin() + std::ptrdiff_t(at - heldFrom), count, into);
        return true;
    }

    // Analyses the stretches that can no longer change: every one but the rule's last, since a
    // stretch grows or merges only with the speech that follows it and the next one already
    // starts further off than a merge reaches. Then lets go of the samples no stretch can need.
    void analyseFinalSegments()
    {
        const std::vector<SileroSpeechRule::Segment> segments = rule.segments();
        for (; segments.size() > 1 && segmentsDone + 1 < segments.size(); ++segmentsDone) {
            const int64_t begin = std::max<int64_t>(0, segments[segmentsDone].start);
            const int64_t end = std::min<int64_t>(segments[segmentsDone].end, fed);
            if (end > begin && !analyseSegment(begin, end, [this](float *into, int64_t at, int64_t count) { return readHeld(into, at, count); }))
                failed = true;
        }
        // A stretch still to come starts no earlier than the speech under way, or than the audio
        // heard so far, each less its padding.
        int64_t keepFrom = rule.audioEnd();
        if (segmentsDone < segments.size())
            keepFrom = std::min(keepFrom, segments[segmentsDone].start);
        if (const auto current = rule.currentSpeechStart())
            keepFrom = std::min(keepFrom, *current);
        keepFrom = std::max<int64_t>(0, keepFrom - SileroSpeechRule::kPadSamples);
        if (keepFrom > heldFrom) {
            const int64_t drop = std::min<int64_t>(keepFrom - heldFrom, int64_t(held.size()));
            held.erase(held.begin(), held.begin() + std::ptrdiff_t(drop));
            heldFrom += drop;
        }
    }
};

Diarizer::Analysis::Analysis(std::unique_ptr<State> state) : m_state(std::move(state)) {}
Diarizer::Analysis::~Analysis() = default;

int64_t Diarizer::Analysis::samplesFed() const { return m_state->fed; }
void Diarizer::Analysis::setMaxSpeakers(std::optional<int> maxSpeakers) { m_state->options.maxSpeakers = maxSpeakers; }
size_t Diarizer::Analysis::stretchesAnalysed() const { return m_state->segmentSums.size(); }

void Diarizer::Analysis::append(const float *samples, size_t count)
{
    State &s = *m_state;
    s.held.insert(s.held.end(), samples, samples + count);
    s.fed += int64_t(count);
    while (count > 0) {
        const size_t take = std::min(count, size_t(kReadChunk) - s.vadPending.size());
        if (s.vadPending.empty() && take == size_t(kReadChunk)) {
            s.analyseChunk(samples, take);
        } else {
            s.vadPending.insert(s.vadPending.end(), samples, samples + take);
            if (s.vadPending.size() == size_t(kReadChunk)) {
                s.analyseChunk(s.vadPending.data(), s.vadPending.size());
                s.vadPending.clear();
            }
        }
        samples += take;
        count -= take;
    }
    s.analyseFinalSegments();
}

void Diarizer::Analysis::State::finishSpeech()
{
    if (!vadPending.empty()) {
        analyseChunk(vadPending.data(), vadPending.size());
        vadPending.clear();
    }
    for (const VADFrame &f : vad->finish())
        rule.append(f.probability);
}

bool Diarizer::Analysis::State::analyseRemaining(const std::function<bool(float *, int64_t, int64_t)> &read,
                                                 const std::function<void(double)> &progress)
{
    if (progress)
        progress(0.0);
    const int64_t total = fed;
    const std::vector<SileroSpeechRule::Segment> segments = rule.segments();
    int64_t speechSamples = 0;
    for (size_t k = segmentsDone; k < segments.size(); ++k)
        speechSamples += std::max<int64_t>(0, std::min<int64_t>(segments[k].end, total) - segments[k].start);
    int64_t analysed = 0;
    auto counted = [&](int64_t count) {
        analysed += count;
        if (progress && speechSamples > 0)
            progress(std::min(1.0, double(analysed) / double(speechSamples)));
    };
    for (; segmentsDone < segments.size(); ++segmentsDone) {
        const int64_t begin = std::max<int64_t>(0, segments[segmentsDone].start);
        const int64_t end = std::min<int64_t>(segments[segmentsDone].end, total);
        if (end <= begin)
            continue;
        if (!analyseSegment(begin, end, read, counted))
            return false;
    }
    return true;
}

Result<Diarizer::Output, Diarizer::Error> Diarizer::Analysis::finish(const std::function<void(double)> &progress)
{
    State &s = *m_state;
    s.finishSpeech();
    if (s.failed || !s.analyseRemaining([&s](float *into, int64_t at, int64_t count) { return s.readHeld(into, at, count); }, progress))
        return Error::ReadFailed;
    return s.output(progress);
}

Diarizer::Output Diarizer::Analysis::State::output(const std::function<void(double)> &progress)
{
    State &s = *this;
    s.held.clear();
    std::vector<State::Piece> &pieces = s.pieces;
    std::vector<FrameSums> &segmentSums = s.segmentSums;

    // The track's own cepstral mean and pitch over all its speech frames.
    Cepstrum trackMean{};
    double frames = 0;
    double pitchTotal = 0;
    int voicedTotal = 0;
    for (const FrameSums &sums : segmentSums) {
        frames += double(sums.frames());
        pitchTotal += sums.pitchSum.back();
        voicedTotal += sums.voiced.back();
        for (int n = 0; n < kCeps; ++n)
            trackMean[size_t(n)] += sums.sum.back()[size_t(n)];
    }
    for (int n = 0; n < kCeps; ++n)
        trackMean[size_t(n)] = frames > 0 ? trackMean[size_t(n)] / frames : 0;
    std::vector<std::vector<float>> embeddings;
    std::vector<std::vector<float>> vectors;
    embeddings.reserve(pieces.size());
    vectors.reserve(pieces.size());
    for (const State::Piece &piece : pieces) {
        embeddings.push_back(segmentSums[piece.segment].embedding(piece.frameFrom, piece.frameTo));
        vectors.push_back(segmentSums[piece.segment].clusteringVector(piece.frameFrom, piece.frameTo, trackMean,
                                                                      voicedTotal > 0 ? pitchTotal / voicedTotal : 0.0));
    }
    segmentSums.clear();
    // A short stretch says little about its voice: it is placed by the clusters of the longer ones.
    std::vector<bool> reliable;
    reliable.reserve(pieces.size());
    for (const State::Piece &piece : pieces)
        reliable.push_back(piece.end - piece.start >= kMinimumClusteredSamples);
    const std::vector<int> labels = Diarizer::cluster(vectors, s.options, reliable);
    if (progress)
        progress(1.0);

    Output out;
    QMap<int, std::pair<std::vector<double>, int>> sums;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QString speaker = QStringLiteral("S%1").arg(labels[i] + 1);
        const double start = double(pieces[i].ownStart) / kRate;
        const double end = double(pieces[i].ownEnd) / kRate;
        if (!out.turns.empty() && out.turns.back().speaker == speaker && start <= out.turns.back().end)
            out.turns.back().end = std::max(out.turns.back().end, end);
        else
            out.turns.push_back(Turn{speaker, start, end});
        auto &sum = sums[labels[i]];
        sum.first.resize(kEmbeddingSize, 0.0);
        for (int k = 0; k < kEmbeddingSize; ++k)
            sum.first[size_t(k)] += embeddings[i][size_t(k)];
        ++sum.second;
    }
    std::stable_sort(out.turns.begin(), out.turns.end(), [](const Turn &a, const Turn &b) { return a.start < b.start; });
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        std::vector<float> centroid(kEmbeddingSize);
        for (int k = 0; k < kEmbeddingSize; ++k)
            centroid[size_t(k)] = float(it->first[size_t(k)] / it->second);
        out.centroids.insert(QStringLiteral("S%1").arg(it.key() + 1), centroid);
    }
    pieces.clear();
    return out;
}

Result<std::unique_ptr<Diarizer::Analysis>, Diarizer::Error> Diarizer::startAnalysis() const
{
    if (!m_prepared)
        return Error::NotPrepared;
    auto state = std::make_unique<Analysis::State>();
    state->options = m_options;
    state->vad = m_makeVAD ? m_makeVAD() : nullptr;
    if (!state->vad) {
        if (const auto silero = bundledResourcePath(QStringLiteral("models/ggml-silero-v6.2.0.bin")))
            state->vad = makeStreamingVAD(*silero, 16);
    }
    if (!state->vad)
        state->vad = std::make_unique<EnergyStreamingVAD>();
    return std::unique_ptr<Analysis>(new Analysis(std::move(state)));
}

Result<Diarizer::Output, Diarizer::Failure> Diarizer::diarize(const QuillSampleSource &source, const std::function<void(double)> &progress)
{
    auto started = startAnalysis();
    if (!started)
        return Failure{started.error(), {}};
    Analysis::State &s = *(*started)->m_state;
    // Speech over the whole track first, then each stretch read again from the source: nothing
    // of the track is held in memory.
    const int64_t total = std::max<int64_t>(0, source.sampleCount());
    std::vector<float> chunk;
    for (int64_t at = 0; at < total; at += kReadChunk) {
        const int64_t count = std::min(kReadChunk, total - at);
        chunk.resize(size_t(count));
        if (Status read = source.readSamples(chunk.data(), at, count); !read)
            return Failure{Error::ReadFailed, read.error()};
        s.analyseChunk(chunk.data(), chunk.size());
    }
    s.fed = total;
    s.finishSpeech();
    std::optional<qh::Error> sourceError;
    auto read = [&source, &sourceError](float *into, int64_t at, int64_t count) {
        Status done = source.readSamples(into, at, count);
        if (!done && !sourceError)
            sourceError = done.error();
        return done.ok();
    };
    if (!s.analyseRemaining(read, progress))
        return Failure{Error::ReadFailed, sourceError.value_or(qh::Error{})};
    return s.output(progress);
}

} // namespace qh
