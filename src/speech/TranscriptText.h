#pragma once

#include "core/TokenConfidence.h"
#include "speech/WhisperTypes.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace qh {

// A token's place in a transcript's UTF-8 bytes, end exclusive.
struct TokenSpan {
    int64_t start = 0;
    int64_t end = 0;
    float probability = 0;
    bool operator==(const TokenSpan &) const = default;
};

struct TranscriptTextResult {
    QString text;
    std::vector<TokenSpan> spans;
};

// The text of a run: the tokens' raw bytes joined (so a character split over two tokens comes
// out whole), or the segment texts when that is not valid UTF-8.
TranscriptTextResult transcriptText(const std::vector<WhisperTextSegment> &segments);

// Whitespace and newlines removed at both ends (including U+0085, U+2028, U+2029).
QString trimmedTranscript(const QString &text);

// The spans moved onto the trimmed text; none when there are no spans, possibly empty.
std::optional<std::vector<ASRTokenConfidence>> tokenConfidences(const std::vector<TokenSpan> &spans,
                                                                const QString &text, const QString &trimmedText);

LanguageProbabilities normalizedLanguageProbabilities(const LanguageProbabilities &map);
LanguageProbabilities restrictLanguageProbabilities(const LanguageProbabilities &map, const QStringList &candidates);
// The `count` most probable entries (ties by code, ascending), not renormalised.
LanguageProbabilities topLanguages(const LanguageProbabilities &map, int count);
// Highest probability; ties go to the smaller code.
std::optional<std::pair<QString, float>> mostProbableLanguage(const LanguageProbabilities &map);
// Entries ordered by probability, highest first, ties by code.
std::vector<std::pair<QString, float>> rankedLanguages(const LanguageProbabilities &map);

} // namespace qh
