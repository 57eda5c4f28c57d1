#pragma once

#include "meetings/speakers/MeetingSpeakerAttribution.h"

#include <QMap>
#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qh {

// Finds the loudspeaker sound that the microphone picked up: lines the microphone's 10 ms levels
// up with the system track's, classifies every microphone frame, and drops the microphone words
// and voices that are only that echo. Works on levels in dB, never on samples (except to measure
// the levels). Pure functions; any thread (the windows' lag search spreads over the background pool).
namespace EchoAnalyzer {

enum class FrameKind : uint8_t { Silent = 0, Echo = 1, Local = 2, Unclear = 3 };
std::optional<FrameKind> frameKindFromRaw(uint8_t raw);

struct Options {
    double frameSeconds = 0.01;
    int windowFrames = 500;
    int hopFrames = 100;
    int minLagFrames = -5;
    int maxLagFrames = 80;
    double minActiveShare = 0.3;
    float minCorrelation = 0.5f;
    float strongCorrelation = 0.7f;
    int blockFrames = 30000;
    float echoMargin = 3.0f;
    float localMargin = 6.0f;
    float activeMargin = 10.0f;
    float envelopeDecay = 1.0f;
};

struct Analysis {
    std::optional<float> medianCorrelation;
    double activeShare = 0;
    std::vector<int> blockLags;
    std::optional<float> coupling;
    bool hasEcho = false;
    std::vector<FrameKind> kinds;
};

struct WordOptions {
    double frameSeconds = 0.01;
    double minEchoShare = 0.5;
    double runEchoShare = 0.9;
    double neighbourMatchShare = 0.6;
    int neighbourRadius = 3;
    double maxCentreDistance = 0.6;
};

// One level per whole frame: 10·log10 of the mean square of the speech band (250 Hz to 4 kHz),
// floored at -100 dB.
std::vector<float> frameLevels(const float *samples, size_t count, double sampleRate, double frameSeconds);
inline std::vector<float> frameLevels(const std::vector<float> &samples, double sampleRate, double frameSeconds)
{
    return frameLevels(samples.data(), samples.size(), sampleRate, frameSeconds);
}
// The same, filtering the given samples in place (no copy of a long chunk).
std::vector<float> frameLevels(std::vector<float> &&samples, double sampleRate, double frameSeconds);

Analysis analyze(std::vector<float> microphone, std::vector<float> system, const Options &options = {});

// The element at round(p·(count-1)) of the sorted values, halves away from zero; 0 when empty.
float percentile(std::vector<float> values, double p);
int percentileInt(std::vector<int> values, double p);

// The lag (system frames behind the microphone) with the best correlation over microphone frames
// [from, to), with that correlation; none when no lag can be measured.
std::optional<std::pair<int, float>> bestLag(const std::vector<float> &microphone, const std::vector<float> &system,
                                             int from, int to, const Options &options);

// The share of a word's frames that are echo, among its echo and local frames.
double echoShare(double start, double end, const std::vector<FrameKind> &kinds, double frameSeconds);

// Case- and accent-folded letters and digits of a word.
QString matchKey(const QString &text);

struct WordRemoval {
    std::vector<MeetingTimedWord> kept;
    int removed = 0;
};
WordRemoval removeEchoWords(const std::vector<MeetingTimedWord> &microphone, const std::vector<MeetingTimedWord> &system,
                            const Analysis &analysis, const WordOptions &options, int blockFrames);

std::vector<AttributedUtterance> absorbEchoVoices(const std::vector<AttributedUtterance> &utterances, bool hasEcho,
                                                  const std::vector<FrameKind> &kinds, double frameSeconds);

} // namespace EchoAnalyzer

// The label with the most seconds (between equals, the one that sorts first), with its seconds.
std::optional<std::pair<QString, double>> dominantLabel(const QMap<QString, double> &seconds);

} // namespace qh
