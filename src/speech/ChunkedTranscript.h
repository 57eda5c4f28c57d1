#pragma once

#include "speech/ChunkPlanner.h"
#include "speech/TranscriptText.h"
#include "speech/WhisperTypes.h"

#include <QString>

#include <optional>
#include <vector>

namespace qh {

// The runs of a dictation's chunks, each transcribed with a context window before it, stitched
// into one transcript: words repeated across a seam are dropped.
class ChunkedTranscript {
public:
    struct Chunk {
        SampleRange range;  // the chunk's own samples
        SampleRange window; // what was transcribed (ends with the chunk)
        WhisperRun run;     // token times from the window's start
    };

    struct Word {
        std::vector<WhisperTimedToken> tokens;
        double start = 0; // seconds from the start of the recording
        double end = 0;
        QString key; // folded alphanumerics, for comparing words across chunks
        int64_t chunk = 0;
    };

    struct Transcription {
        QString text;
        std::optional<std::vector<ASRTokenConfidence>> tokenConfidences;
        WhisperRunDiagnostics diagnostics;
    };

    std::vector<Chunk> chunks;

    static std::vector<Word> wordsOf(const Chunk &chunk, int64_t index);
    static std::vector<Word> merge(const std::vector<Word> &old, const std::vector<Word> &next, double seam);
    // Case- and diacritic-folded alphanumerics of a word's bytes.
    static QString wordKey(const QByteArray &bytes);
    // A key's length in characters (grapheme clusters), not in UTF-16 units.
    static int keyLength(const QString &key);

    std::vector<Word> words() const;
    Transcription transcription(const std::optional<QString> &language) const;
};

} // namespace qh
