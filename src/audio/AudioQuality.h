#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// How loud the speech and the pauses of a recording were. Stateless; any thread.
struct AudioQualityMetrics {
    float speechLevel = -100; // dBFS, 90th percentile of the 30 ms window levels
    float noiseFloor = -100;  // dBFS, 10th percentile
    double duration = 0;      // seconds

    // None for fewer than 4,800 samples.
    static std::optional<AudioQualityMetrics> measure(const std::vector<float> &samples, double sampleRate);
    bool operator==(const AudioQualityMetrics &) const = default;
};

namespace AudioQualityPolicy {

enum class Problem { Quiet, Noisy, Unclear };
enum class Rule { TooShort, Quiet, Noisy, UnsureConfidence, ConfidenceIgnoredLanguageUncertain, Clear, Unmeasured };

QString problemName(Problem problem); // "quiet", "noisy", "unclear"
QString ruleName(Rule rule);          // "too_short" …

// The mean of the recogniser's token probabilities; none when there are none.
std::optional<float> averageConfidence(const std::optional<std::vector<float>> &tokenProbabilities);

std::pair<std::optional<Problem>, Rule> evaluate(const std::optional<AudioQualityMetrics> &metrics,
                                                 std::optional<float> averageConfidence, bool languageIsCertain);

} // namespace AudioQualityPolicy

} // namespace qh
