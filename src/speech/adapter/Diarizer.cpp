#include "speech/adapter/Diarizer.h"

#include "speech/SileroSpeechRule.h"
#include "speech/VoiceActivityGate.h"

#include "audio/StreamingVAD.h"
#include "core/AppResources.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace qh {

namespace {

constexpr int kRate = 16000;
constexpr int kFrame = 400; // 25 ms
constexpr int kHop = 160;   // 10 ms
constexpr int kFft = 512;
constexpr int kMels = 26;
constexpr int kCeps = 13;
constexpr double kWindowSeconds = 1.5;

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

const std::vector<std::vector<double>> &melFilters()
{
    static const std::vector<std::vector<double>> filters = [] {
        auto hzToMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
        auto melToHz = [](double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); };
        std::vector<double> points(kMels + 2);
        const double top = hzToMel(kRate / 2.0);
        for (int i = 0; i < kMels + 2; ++i)
            points[size_t(i)] = melToHz(top * i / (kMels + 1)) * kFft / kRate;
        std::vector<std::vector<double>> f(kMels, std::vector<double>(kFft / 2 + 1, 0.0));
        for (int m = 0; m < kMels; ++m) {
            for (int k = 0; k <= kFft / 2; ++k) {
                const double l = points[size_t(m)], c = points[size_t(m) + 1], r = points[size_t(m) + 2];
                if (k > l && k <= c)
                    f[size_t(m)][size_t(k)] = (k - l) / std::max(1e-9, c - l);
                else if (k > c && k < r)
                    f[size_t(m)][size_t(k)] = (r - k) / std::max(1e-9, r - c);
            }
        }
        return f;
    }();
    return filters;
}

double cosineDistance(const std::vector<float> &a, const std::vector<float> &b)
{
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += double(a[i]) * b[i];
        na += double(a[i]) * a[i];
        nb += double(b[i]) * b[i];
    }
    if (na <= 0 || nb <= 0)
        return 1.0;
    return 1.0 - dot / std::sqrt(na * nb);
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
    std::vector<std::vector<double>> ceps;
    std::vector<std::complex<double>> buffer(kFft);
    const auto &filters = melFilters();
    for (size_t start = 0; start + kFrame <= count; start += kHop) {
        std::fill(buffer.begin(), buffer.end(), std::complex<double>(0));
        for (int i = 0; i < kFrame; ++i)
            buffer[size_t(i)] = samples[start + size_t(i)] * (0.54 - 0.46 * std::cos(2 * M_PI * i / (kFrame - 1)));
        fft(buffer);
        std::vector<double> logMel(kMels);
        for (int m = 0; m < kMels; ++m) {
            double e = 0;
            for (int k = 0; k <= kFft / 2; ++k)
                e += filters[size_t(m)][size_t(k)] * std::norm(buffer[size_t(k)]);
            logMel[size_t(m)] = std::log(e + 1e-10);
        }
        std::vector<double> c(kCeps);
        for (int n = 0; n < kCeps; ++n) {
            double sum = 0;
            for (int m = 0; m < kMels; ++m)
                sum += logMel[size_t(m)] * std::cos(M_PI * n * (m + 0.5) / kMels);
            c[size_t(n)] = sum;
        }
        ceps.push_back(c);
    }
    std::vector<float> out(kEmbeddingSize, 0.0f);
    if (ceps.empty())
        return out;
    // Mean and spread of the coefficients; c0 (loudness) is left out of the mean so that a
    // speaker's level does not split them.
    for (int n = 0; n < kCeps; ++n) {
        double mean = 0, var = 0;
        for (const auto &c : ceps)
            mean += c[size_t(n)];
        mean /= double(ceps.size());
        for (const auto &c : ceps)
            var += (c[size_t(n)] - mean) * (c[size_t(n)] - mean);
        out[size_t(n)] = n == 0 ? 0.0f : float(mean);
        out[size_t(kCeps + n)] = float(std::sqrt(var / double(ceps.size())));
    }
    const double norm = std::sqrt(std::inner_product(out.begin(), out.end(), out.begin(), 0.0));
    if (norm > 0) {
        for (float &v : out)
            v = float(v / norm);
    }
    return out;
}

std::vector<int> Diarizer::cluster(const std::vector<std::vector<float>> &embeddings, const Options &options)
{
    const size_t n = embeddings.size();
    std::vector<std::vector<size_t>> clusters(n);
    for (size_t i = 0; i < n; ++i)
        clusters[i] = {i};
    std::vector<std::vector<double>> distance(n, std::vector<double>(n, 0));
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            distance[i][j] = distance[j][i] = cosineDistance(embeddings[i], embeddings[j]);
    auto linkage = [&](const std::vector<size_t> &a, const std::vector<size_t> &b) {
        double sum = 0;
        for (size_t i : a)
            for (size_t j : b)
                sum += distance[i][j];
        return sum / double(a.size() * b.size());
    };
    const size_t minSpeakers = size_t(std::max(1, options.minSpeakers.value_or(1)));
    const size_t maxSpeakers = options.maxSpeakers ? size_t(std::max(1, *options.maxSpeakers)) : n;
    while (clusters.size() > minSpeakers) {
        double best = std::numeric_limits<double>::max();
        size_t bi = 0, bj = 0;
        for (size_t i = 0; i < clusters.size(); ++i)
            for (size_t j = i + 1; j < clusters.size(); ++j) {
                const double d = linkage(clusters[i], clusters[j]);
                if (d < best) {
                    best = d;
                    bi = i;
                    bj = j;
                }
            }
        if (best > options.threshold && clusters.size() <= maxSpeakers)
            break;
        clusters[bi].insert(clusters[bi].end(), clusters[bj].begin(), clusters[bj].end());
        clusters.erase(clusters.begin() + std::ptrdiff_t(bj));
    }
    // Labels in order of first appearance.
    std::sort(clusters.begin(), clusters.end(),
              [](const auto &a, const auto &b) { return *std::min_element(a.begin(), a.end()) < *std::min_element(b.begin(), b.end()); });
    std::vector<int> labels(n, 0);
    for (size_t c = 0; c < clusters.size(); ++c)
        for (size_t i : clusters[c])
            labels[i] = int(c);
    return labels;
}

Result<Diarizer::Output, Diarizer::Error> Diarizer::diarize(const QuillSampleSource &source, const std::function<void(double)> &progress)
{
    if (!m_prepared)
        return Error::NotPrepared;
    const int64_t total = source.sampleCount();
    std::vector<float> samples(size_t(std::max<int64_t>(0, total)));
    if (total > 0 && !source.readSamples(samples.data(), 0, total).ok())
        return Error::ReadFailed;

    // Speech stretches.
    std::unique_ptr<StreamingVAD> vad = m_makeVAD ? m_makeVAD() : nullptr;
    if (!vad) {
        if (const auto silero = bundledResourcePath(QStringLiteral("models/ggml-silero-v6.2.0.bin")))
            vad = makeStreamingVAD(*silero, 16);
    }
    if (!vad)
        vad = std::make_unique<EnergyStreamingVAD>();
    SileroSpeechRule rule;
    for (const VADFrame &f : vad->analyze(samples))
        rule.append(f.probability);
    for (const VADFrame &f : vad->finish())
        rule.append(f.probability);

    // Windows over the stretches.
    const int64_t window = int64_t(kWindowSeconds * kRate);
    const int64_t step = std::max<int64_t>(kHop, int64_t(double(window) * std::clamp(m_options.stepRatio, 0.05, 1.0)));
    struct Piece { int64_t start, end; };
    std::vector<Piece> pieces;
    for (const auto &segment : rule.segments()) {
        const int64_t end = std::min<int64_t>(segment.end, total);
        if (end - segment.start <= window) {
            pieces.push_back({segment.start, end});
            continue;
        }
        for (int64_t s = segment.start; s < end; s += step) {
            pieces.push_back({s, std::min(end, s + window)});
            if (s + window >= end)
                break;
        }
    }
    std::vector<std::vector<float>> embeddings;
    for (size_t i = 0; i < pieces.size(); ++i) {
        embeddings.push_back(embed(samples.data() + pieces[i].start, size_t(pieces[i].end - pieces[i].start)));
        if (progress)
            progress(pieces.empty() ? 0.0 : double(i + 1) / double(pieces.size()));
    }
    if (progress && pieces.empty())
        progress(0.0);
    const std::vector<int> labels = cluster(embeddings, m_options);

    Output out;
    QMap<int, std::pair<std::vector<double>, int>> sums;
    for (size_t i = 0; i < pieces.size(); ++i) {
        const QString speaker = QStringLiteral("S%1").arg(labels[i] + 1);
        // A window overlapping the previous one of the same speaker extends its turn.
        const double start = double(pieces[i].start) / kRate;
        const double end = double(pieces[i].end) / kRate;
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
    return out;
}

} // namespace qh
