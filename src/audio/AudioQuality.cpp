/*
 * Turns a recording into two loudness figures and a duration, then judges from them whether the
 * user should hear of a problem. measure() sorts the levels of short windows and takes a high
 * percentile as speech and a low one as noise. evaluate() runs ordered checks on those figures and
 * on the confidence from averageConfidence(), and returns the rule that decided along with any
 * problem.
 */
#include "audio/AudioQuality.h"

#include <algorithm>
#include <cmath>

namespace qh {

std::optional<AudioQualityMetrics> AudioQualityMetrics::measure(const std::vector<float> &samples, double sampleRate)
{
    constexpr size_t kWindow = 480;
    if (samples.size() < 4800)
        return std::nullopt;
    // Integer division leaves a tail shorter than a window out of the levels, though it still
    // counts in the duration: 5,000 samples give 10 windows and 200 samples over.
    const size_t windows = samples.size() / kWindow;
    std::vector<float> levels;
    levels.reserve(windows);
    for (size_t w = 0; w < windows; ++w) {
        double sum = 0;
        for (size_t i = w * kWindow; i < (w + 1) * kWindow; ++i)
            sum += double(samples[i]) * samples[i];
        const double mean = sum / double(kWindow);
        // A window of zeros has no logarithm, so it gets the -100 floor directly. A mean square of
        // 0.01 is an RMS of 0.1, hence -20 dBFS.
        levels.push_back(mean > 0 ? std::max(float(20.0 * std::log10(std::sqrt(mean))), -100.0f) : -100.0f);
    }
    std::sort(levels.begin(), levels.end());
    auto percentile = [&](double p) {
        // Nearest rank in the sorted levels. With 10 windows, 0.9 gives round(8.1) = 8 and 0.1
        // gives round(0.9) = 1.
        const auto index = std::min<size_t>(size_t(std::round(double(levels.size() - 1) * p)), levels.size() - 1);
        return levels[index];
    };
    return AudioQualityMetrics{percentile(0.9), percentile(0.1), double(samples.size()) / sampleRate};
}

namespace AudioQualityPolicy {

QString problemName(Problem problem)
{
    switch (problem) {
    case Problem::Quiet: return QStringLiteral("quiet");
    case Problem::Noisy: return QStringLiteral("noisy");
    case Problem::Unclear: return QStringLiteral("unclear");
    }
    return {};
}

QString ruleName(Rule rule)
{
    switch (rule) {
    case Rule::TooShort: return QStringLiteral("too_short");
    case Rule::Quiet: return QStringLiteral("quiet");
    case Rule::Noisy: return QStringLiteral("noisy");
    case Rule::UnsureConfidence: return QStringLiteral("unsure_confidence");
    case Rule::ConfidenceIgnoredLanguageUncertain: return QStringLiteral("confidence_ignored_language_uncertain");
    case Rule::Clear: return QStringLiteral("clear");
    case Rule::Unmeasured: return QStringLiteral("unmeasured");
    }
    return {};
}

std::optional<float> averageConfidence(const std::optional<std::vector<float>> &tokenProbabilities)
{
    if (!tokenProbabilities || tokenProbabilities->empty())
        return std::nullopt;
    double sum = 0;
    for (float p : *tokenProbabilities)
        sum += p;
    return float(sum / double(tokenProbabilities->size()));
}

// The first matching check wins, so the order matters: a quiet recording is reported as quiet even
// when its signal-to-noise ratio is poor too.
std::pair<std::optional<Problem>, Rule> evaluate(const std::optional<AudioQualityMetrics> &metrics,
                                                 std::optional<float> confidence, bool languageIsCertain)
{
    if (!metrics)
        return {std::nullopt, Rule::Unmeasured};
    // Written as a negation so that a NaN duration also ends here.
    if (!(metrics->duration >= 2.0))
        return {std::nullopt, Rule::TooShort};
    if (metrics->speechLevel < -50.0f)
        return {Problem::Quiet, Rule::Quiet};
    const float snr = metrics->speechLevel - metrics->noiseFloor;
    if (snr < 6.0f)
        return {Problem::Noisy, Rule::Noisy};
    const bool lowConfidence = confidence && *confidence < 0.75f;
    // Low confidence counts only when the language is certain. At 0.6, a 10 dB gap between speech
    // and noise gives Noisy and a 20 dB gap gives Unclear.
    if (lowConfidence && languageIsCertain)
        return {snr < 15.0f ? Problem::Noisy : Problem::Unclear, Rule::UnsureConfidence};
    if (lowConfidence)
        return {std::nullopt, Rule::ConfidenceIgnoredLanguageUncertain};
    return {std::nullopt, Rule::Clear};
}

} // namespace AudioQualityPolicy

} // namespace qh
