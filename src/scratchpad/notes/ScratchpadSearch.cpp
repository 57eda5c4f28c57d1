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

std::optional<ScratchpadSearchSnippet> scratchpadSearchSnippet(const QString &query, const QString &text, qsizetype context)
{
    const QStringList words = scratchpadQueryWords(query);
    if (words.isEmpty())
        return std::nullopt;
    QString line = text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QString folded = foldedForSearch(line);
    if (folded.size() != line.size())
        return std::nullopt;
    const qsizetype m = folded.indexOf(words.first());
    if (m < 0)
        return std::nullopt;
    // The context is counted in characters as the user sees them, so none is cut in half.
    const std::vector<qsizetype> bounds = scratchpadCharacterBoundaries(line);
    const auto first = std::upper_bound(bounds.cbegin(), bounds.cend(), m) - 1;
    const auto last = std::lower_bound(first, bounds.cend(), m + words.first().size());
    const qsizetype around = std::max<qsizetype>(context, 0);
    const qsizetype start = *(first - std::min<qsizetype>(around, first - bounds.cbegin()));
    const qsizetype end = *(last + std::min<qsizetype>(around, bounds.cend() - 1 - last));
    const QString body = line.mid(start, end - start);
    ScratchpadSearchSnippet snippet;
    const QString ellipsis(QChar(0x2026));
    const qsizetype offset = start > 0 ? 1 : 0;
    snippet.text = (start > 0 ? ellipsis : QString()) + body + (end < line.size() ? ellipsis : QString());
    // The ellipses stay out of the folding: compatibility decomposition would turn each into
    // three full stops and shift every position after it.
    const QString foldedBody = foldedForSearch(body);
    if (foldedBody.size() == body.size()) {
        for (const QString &word : words) {
            qsizetype from = 0;
            for (;;) {
                const qsizetype at = foldedBody.indexOf(word, from);
                if (at < 0)
                    break;
                snippet.ranges.append({at + offset, at + offset + word.size()});
                from = at + word.size();
            }
        }
        std::stable_sort(snippet.ranges.begin(), snippet.ranges.end(),
                         [](const auto &a, const auto &b) { return a.start < b.start; });
    }
    return snippet;
}

} // namespace qh
