#pragma once

#include "speech/WhisperTypes.h"

#include <cstdint>
#include <vector>

namespace qh {

// Neighbouring speech segments of one recording file joined into one recognition window, as
// whisper.cpp joins the speech its own voice-activity pass finds: each stretch of audio once
// (overlapping segments share theirs), 0.1 s of silence between stretches, at most 30 s in all,
// so the segments cost one encoder pass instead of one each. A run over the joined samples is
// split back into one run per segment, its times relative to that segment's own audio, so every
// segment keeps its record, its filter verdict and its words' meeting times.
class MeetingSpeechWindow {
public:
    static constexpr int64_t kSampleRate = 16000;
    static constexpr int64_t kMaxSamples = 30 * kSampleRate;
    static constexpr int64_t kGapSamples = kSampleRate / 10;

    // One segment, in frames of its recording file: its audio [start, end) and its speech; past
    // the speech's end a word heard in the overlap with the next segment is that one's.
    struct Part {
        int64_t start = 0;
        int64_t end = 0;
        int64_t speechStart = 0;
        int64_t speechEnd = 0;
        bool operator==(const Part &) const = default;
    };
    // One stretch of the window: `length` samples from file frame `fileStart`, at `windowStart`.
    struct Piece {
        int64_t windowStart = 0;
        int64_t fileStart = 0;
        int64_t length = 0;
        bool operator==(const Piece &) const = default;
    };

    // The parts in the order given (callers give them by start); overlapping or touching audio
    // becomes one piece.
    explicit MeetingSpeechWindow(std::vector<Part> parts);

    const std::vector<Part> &parts() const { return m_parts; }
    const std::vector<Piece> &pieces() const { return m_pieces; }
    int64_t samples() const;
    // Whether the window with `part` added would still fit the 30 s.
    bool fits(const Part &part) const;

    // The window's samples from each part's own samples (in the order of parts()).
    std::vector<float> join(const std::vector<std::vector<float>> &partSamples) const;
    // The part's own samples cut out of the window's.
    std::vector<float> partSamples(const std::vector<float> &window, size_t part) const;

    // One run per part. Every word (tokens from one that starts with a space up to the next)
    // goes to exactly one part: the first part whose audio holds its middle and whose speech
    // ends after it, else the part whose audio lies nearest, as the timed words keep one copy of
    // a word heard in an overlap. A text segment split between parts keeps its no-speech
    // probability in each.
    std::vector<std::vector<WhisperTextSegment>> split(const std::vector<WhisperTextSegment> &segments) const;

private:
    // The piece that holds a window position, else the nearest; the piece that holds a part.
    const Piece &pieceAt(int64_t windowSample) const;
    const Piece &pieceOf(const Part &part) const;
    size_t partAt(int64_t fileFrame) const;

    std::vector<Part> m_parts;
    std::vector<Piece> m_pieces;
};

} // namespace qh
