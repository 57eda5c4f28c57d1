#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace qh {

struct SpeechSummary {
    double firstSpeechStart = 0;
    double speechSeconds = 0;
    std::optional<double> lastSpeechEnd;
    bool operator==(const SpeechSummary &) const = default;
};

// Turns per-frame speech probabilities (one per 512-sample frame at 16 kHz) into speech
// segments in samples: speech starts at 0.5, ends after 100 ms below 0.35, counts when longer
// than 250 ms; segments closer than 200 ms merge and every segment is padded by 30 ms.
// A plain value owned by one caller.
class SileroSpeechRule {
public:
    struct Segment {
        int64_t start = 0; // samples, end exclusive
        int64_t end = 0;
        bool operator==(const Segment &) const = default;
    };

    static constexpr int64_t kFrameSamples = 512;
    static constexpr int64_t kPadSamples = 480; // each segment's padding on both sides

    void append(float probability);

    std::vector<Segment> segments() const;
    double speechSeconds(int64_t from, int64_t to) const;
    SpeechSummary summary() const;

    int64_t frameCount() const { return m_frameCount; }
    int64_t audioEnd() const { return m_frameCount * kFrameSamples; }
    bool isSpeech() const { return m_isSpeech; }
    int64_t temporaryEnd() const { return m_temporaryEnd; }
    const std::vector<Segment> &closedSegments() const { return m_closedSegments; }
    // Where the speech under way began, unpadded, until it closes or is dropped as too short.
    std::optional<int64_t> currentSpeechStart() const
    {
        return m_hasCurrentSpeech ? std::optional<int64_t>(m_currentSpeechStart) : std::nullopt;
    }

private:
    int64_t m_frameCount = 0;
    std::vector<Segment> m_closedSegments;
    bool m_isSpeech = false;
    bool m_hasCurrentSpeech = false;
    int64_t m_currentSpeechStart = 0;
    int64_t m_temporaryEnd = 0;
    int64_t m_previousEnd = 0;
    int64_t m_nextStart = 0;
};

} // namespace qh
