#pragma once

#include "speech/SileroSpeechRule.h"

#include "core/Result.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <vector>

namespace qh {

// A half-open range of sample indices of a 16 kHz recording.
struct SampleRange {
    int64_t lower = 0;
    int64_t upper = 0;
    int64_t count() const { return upper - lower; }
    bool operator==(const SampleRange &) const = default;
};

// The numbers that steer where a dictation is cut into chunks.
struct ChunkingPolicy {
    double minimumChunk = 12.0;            // seconds; 0 or less: never cut
    double commitPause = 0.5;              // seconds of pause that allow a cut
    std::optional<double> softPause = 0.26; // shorter pause once the chunk has grown long
    double contextSeconds = 8.0;           // most audio placed before a chunk as context
    int64_t cutOffsetFrames = 8;           // how far into a pause the cut is placed

    bool operator==(const ChunkingPolicy &) const = default;

    // {"minimumChunk","commitPause","softPause"?,"contextSeconds","cutOffsetFrames"}
    QByteArray encode() const;
    static Result<ChunkingPolicy> decode(const QByteArray &json);
};

// Cuts a dictation's per-frame speech probabilities into chunks at pauses, chooses each
// chunk's context window and what is left at the end. A plain value owned by one transcriber.
class ChunkPlanner {
public:
    struct Tail {
        enum class Kind { NoChunkCommitted, Range, Nothing };
        Kind kind = Kind::Nothing;
        SampleRange range;
        bool operator==(const Tail &) const = default;
    };

    explicit ChunkPlanner(const ChunkingPolicy &policy = {}) : m_policy(policy) {}

    // The chunk [previous cut, new cut) when this frame completed a cut.
    std::optional<SampleRange> append(float probability);
    SampleRange window(const SampleRange &chunk) const;
    Tail tail(int64_t end, int64_t lastCut) const;

    void setLanguageLocked(bool locked) { m_isLanguageLocked = locked; }
    bool isLanguageLocked() const { return m_isLanguageLocked; }
    const SileroSpeechRule &speech() const { return m_speech; }
    const std::vector<int64_t> &cuts() const { return m_cuts; }
    const ChunkingPolicy &policy() const { return m_policy; }

private:
    ChunkingPolicy m_policy;
    SileroSpeechRule m_speech;
    std::vector<int64_t> m_cuts;
    bool m_isLanguageLocked = false;
    std::vector<bool> m_quiet;
    bool m_inSpeech = false;
    std::optional<int64_t> m_pauseStart;
    bool m_pauseCommitted = false;
};

} // namespace qh
