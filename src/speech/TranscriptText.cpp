/*
 * Turns the tokens of a run into text plus byte spans, moves those spans onto the trimmed text,
 * and ranks or rescales language probabilities. transcriptText() records where each token lies in
 * the joined UTF-8, and tokenConfidences() later shifts those offsets by the whitespace that
 * trimmedTranscript() removed. Both use the same whitespace test, which keeps the offsets in step
 * with the text. The language functions return new maps and leave their input unchanged.
 */
#include "speech/TranscriptText.h"

#include <QStringDecoder>

#include <algorithm>

namespace qh {

namespace {

bool isTrimmedSpace(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || u == 0x0085 || u == 0x2028 || u == 0x2029;
}

bool isValidUtf8(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end an error instead of a remainder kept for a
    // next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion happens on assignment to the QString, so hasError() is only meaningful after
    // this line.
    const QString decoded = decoder.decode(bytes);
    return !decoder.hasError();
}

} // namespace

TranscriptTextResult transcriptText(const std::vector<WhisperTextSegment> &segments)
{
    QByteArray buffer;
    std::vector<TokenSpan> spans;
    for (const WhisperTextSegment &segment : segments) {
        for (const WhisperTimedToken &token : segment.tokens) {
            // Offsets count bytes, not characters: tokens "Hi" and " é" get the spans 0 to 2 and 2
            // to 5.
            const int64_t before = buffer.size();
            buffer.append(token.bytes);
            spans.push_back(TokenSpan{before, static_cast<int64_t>(buffer.size()), token.probability});
        }
    }
    // The fallback returns no spans, since the offsets describe the joined bytes and not the
    // segment texts.
    if (!spans.empty() && isValidUtf8(buffer))
        return {QString::fromUtf8(buffer), std::move(spans)};
    QString text;
    for (const WhisperTextSegment &segment : segments)
        text += segment.text;
    return {text, {}};
}

QString trimmedTranscript(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmedSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmedSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

std::optional<std::vector<ASRTokenConfidence>> tokenConfidences(const std::vector<TokenSpan> &spans,
                                                                const QString &text, const QString &trimmedText)
{
    if (spans.empty())
        return std::nullopt;
    qsizetype firstNonSpace = 0;
    while (firstNonSpace < text.size() && isTrimmedSpace(text.at(firstNonSpace)))
        ++firstNonSpace;
    // Measured in UTF-8 bytes to match the spans: a leading U+3000 is one QChar but three bytes.
    const int64_t lead = text.left(firstNonSpace).toUtf8().size();
    const int64_t length = trimmedText.toUtf8().size();

    std::vector<ASRTokenConfidence> out;
    for (const TokenSpan &span : spans) {
        // With " Hi there" the lead is 1 and the trimmed length 8. Token " Hi" at 0 to 3 becomes
        // -1 to 2 and is clipped to 0 to 2; " there" at 3 to 9 becomes 2 to 8. A token wholly
        // inside the removed whitespace is dropped.
        int64_t s = span.start - lead;
        const int64_t e = std::min(length, span.end - lead);
        if (s < 0) {
            if (e <= 0)
                continue;
            s = 0;
        } else if (s >= e) {
            continue;
        }
        out.push_back(ASRTokenConfidence{{s, e}, span.probability});
    }
    return out;
}

LanguageProbabilities normalizedLanguageProbabilities(const LanguageProbabilities &map)
{
    double sum = 0;
    for (float v : map)
        sum += v;
    LanguageProbabilities out;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // A sum of zero gives equal shares, 0.25 each for four entries. An empty map never gets
        // here, so its size is no divisor.
        out.insert(it.key(), sum > 0 ? static_cast<float>(it.value() / sum) : 1.0f / static_cast<float>(map.size()));
    }
    return out;
}

LanguageProbabilities restrictLanguageProbabilities(const LanguageProbabilities &map, const QStringList &candidates)
{
    // A candidate missing from the map enters with 0. Restricting en 0.6, de 0.2, fr 0.2 to en and
    // de gives 0.75 and 0.25.
    LanguageProbabilities restricted;
    for (const QString &code : candidates)
        restricted.insert(code, std::max(0.0f, map.value(code, 0.0f)));
    return normalizedLanguageProbabilities(restricted);
}

std::vector<std::pair<QString, float>> rankedLanguages(const LanguageProbabilities &map)
{
    std::vector<std::pair<QString, float>> entries;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        entries.emplace_back(it.key(), it.value());
    std::stable_sort(entries.begin(), entries.end(), [](const auto &a, const auto &b) {
        if (a.second != b.second)
            return a.second > b.second;
        return a.first < b.first;
    });
    return entries;
}

LanguageProbabilities topLanguages(const LanguageProbabilities &map, int count)
{
    LanguageProbabilities out;
    const auto ranked = rankedLanguages(map);
    // A count of zero or less gives an empty map.
    for (size_t i = 0; i < ranked.size() && static_cast<int>(i) < count; ++i)
        out.insert(ranked[i].first, ranked[i].second);
    return out;
}

std::optional<std::pair<QString, float>> mostProbableLanguage(const LanguageProbabilities &map)
{
    const auto ranked = rankedLanguages(map);
    if (ranked.empty())
        return std::nullopt;
    return ranked.front();
}

} // namespace qh
