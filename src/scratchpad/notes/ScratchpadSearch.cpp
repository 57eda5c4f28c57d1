#include "scratchpad/notes/ScratchpadSearch.h"

#include "core/TextFolding.h"
#include "scratchpad/notes/ScratchpadText.h"

#include <algorithm>

namespace qh {

QStringList scratchpadQueryWords(const QString &query)
{
    const QString folded = foldedForSearch(query);
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= folded.size(); ++i) {
        const bool space = i == folded.size() || folded.at(i).isSpace();
        if (!space && start < 0)
            start = i;
        else if (space && start >= 0) {
            words.append(folded.mid(start, i - start));
            start = -1;
        }
    }
    return words;
}

namespace {

// The character (as the user counts them) that holds UTF-16 position `at` of a text with these
// boundaries.
qsizetype characterAt(const std::vector<qsizetype> &bounds, qsizetype at)
{
    return qsizetype(std::upper_bound(bounds.cbegin(), bounds.cend(), at) - bounds.cbegin()) - 1;
}

// The characters a match at [at, at + length) of a folded text covers: [first, last).
std::pair<qsizetype, qsizetype> charactersOf(const std::vector<qsizetype> &bounds, qsizetype at, qsizetype length)
{
    const qsizetype first = characterAt(bounds, at);
    const qsizetype last = qsizetype(std::lower_bound(bounds.cbegin() + first + 1, bounds.cend(), at + length) - bounds.cbegin());
    return {first, std::max(last, first + 1)};
}

} // namespace

std::optional<ScratchpadSearchSnippet> scratchpadSearchSnippet(const QString &query, const QString &text, qsizetype context)
{
    const QStringList words = scratchpadQueryWords(query);
    if (words.isEmpty())
        return std::nullopt;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString folded = foldedForSearch(line);
    // Positions are carried over character by character (as the user counts them): folding may
    // take a letter apart (an accent typed as its own mark, a Hangul syllable) and keep the count.
    const std::vector<qsizetype> bounds = scratchpadCharacterBoundaries(line);
    const std::vector<qsizetype> foldedBounds = scratchpadCharacterBoundaries(folded);
    if (foldedBounds.size() != bounds.size())
        return std::nullopt;
    const qsizetype m = folded.indexOf(words.first());
    if (m < 0)
        return std::nullopt;
    const auto [first, last] = charactersOf(foldedBounds, m, words.first().size());
    const qsizetype count = qsizetype(bounds.size()) - 1;
    const qsizetype around = std::max<qsizetype>(context, 0);
    const qsizetype startCharacter = std::max<qsizetype>(first - around, 0);
    const qsizetype endCharacter = std::min<qsizetype>(last + around, count);
    const qsizetype start = bounds[size_t(startCharacter)];
    const qsizetype end = bounds[size_t(endCharacter)];
    const QString body = line.mid(start, end - start);
    ScratchpadSearchSnippet snippet;
    const QString ellipsis(QChar(0x2026));
    const qsizetype offset = start > 0 ? 1 : 0;
    snippet.text = (start > 0 ? ellipsis : QString()) + body + (end < line.size() ? ellipsis : QString());
    // The ellipses stay out of the folding: compatibility decomposition would turn each into
    // three full stops and shift every position after it.
    const QString foldedBody = foldedForSearch(body);
    const std::vector<qsizetype> bodyBounds = scratchpadCharacterBoundaries(body);
    const std::vector<qsizetype> foldedBodyBounds = scratchpadCharacterBoundaries(foldedBody);
    if (foldedBodyBounds.size() == bodyBounds.size()) {
        for (const QString &word : words) {
            qsizetype from = 0;
            for (;;) {
                const qsizetype at = foldedBody.indexOf(word, from);
                if (at < 0)
                    break;
                const auto [a, b] = charactersOf(foldedBodyBounds, at, word.size());
                snippet.ranges.append({bodyBounds[size_t(a)] + offset, bodyBounds[size_t(b)] + offset});
                from = at + word.size();
            }
        }
        std::stable_sort(snippet.ranges.begin(), snippet.ranges.end(),
                         [](const auto &a, const auto &b) { return a.start < b.start; });
    }
    return snippet;
}

} // namespace qh
