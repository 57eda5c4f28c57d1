/*
 * Finds a typed query in a transcript's lines and keeps which match is current. The constructor
 * trims and folds the query once, searches the lines in the order given and records each hit as a
 * line id plus its number in that line. Searching runs over folded text, and each hit is mapped
 * back to a range of the source text. After that, keepCurrent, next and previous only move an
 * index over the recorded matches.
 */
#include "ui/meetings/transcript/TranscriptFind.h"

#include "core/TextFolding.h"

namespace qh {

namespace {

bool isTrimmed(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

// Whether the folded text is cut at `at` inside a Hangul syllable: the syllable folds to its jamo
// (its canonical decomposition, so spelled-out jamo find it), but it is one letter, and a query
// that covers only some of its jamo ("하" in "합") does not find it.
bool splitsSyllable(const FoldedText &folded, qsizetype at)
{
    // Both ends of the text are clean cuts, and so is a place between units that came from
    // different source characters. "합" folds to three jamo with one source start, so cuts 1 and 2
    // are inside it and cuts 0 and 3 are not.
    if (at <= 0 || at >= folded.text.size() || folded.sourceStart(at - 1) != folded.sourceStart(at))
        return false;
    const char16_t unit = folded.text.at(at).unicode();
    // Only conjoining jamo count, so a cut inside another expansion is allowed: "s" still finds
    // the ß that folds to ss.
    return unit >= 0x1100 && unit <= 0x11FF;
}

} // namespace

QString TranscriptFind::trimmedQuery(const QString &query)
{
    qsizetype start = 0, end = query.size();
    while (start < end && isTrimmed(query.at(start)))
        ++start;
    while (end > start && isTrimmed(query.at(end - 1)))
        --end;
    return query.mid(start, end - start);
}

std::vector<TranscriptFind::Range> TranscriptFind::occurrences(const QString &query, const QString &text)
{
    std::vector<Range> ranges;
    if (query.isEmpty() || text.isEmpty())
        return ranges;
    const QString needle = foldedCaseAndAccents(query);
    if (needle.isEmpty())
        return ranges;
    return foldedOccurrences(needle, foldCaseAndAccents(text));
}

std::vector<TranscriptFind::Range> TranscriptFind::foldedOccurrences(const QString &needle, const FoldedText &haystack)
{
    std::vector<Range> ranges;
    if (needle.isEmpty())
        return ranges;
    qsizetype from = 0;
    qsizetype lastEnd = 0;
    while (true) {
        const qsizetype at = haystack.text.indexOf(needle, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        // Moves on by one unit, not by the needle's length, because a whole match may begin inside
        // the refused one.
        if (splitsSyllable(haystack, at) || splitsSyllable(haystack, at + needle.size())) {
            from = at + 1;
            continue;
        }
        const qsizetype start = haystack.sourceStart(at);
        const qsizetype end = haystack.sourceEnd(at + needle.size());
        // Set before the skip below, so the loop moves on even when the hit is dropped. For "s" in
        // "ß" both hits map to the range 0 to 1, and the second starts at 0, before lastEnd 1.
        from = at + needle.size();
        // Two folded matches inside one source character (ß folds to ss) would cover it twice.
        if (start < lastEnd)
            continue;
        if (end <= start)
            break;
        ranges.push_back({start, end - start});
        lastEnd = end;
    }
    return ranges;
}

TranscriptFind::TranscriptFind(const std::vector<Line> &lines, const QString &typed)
    : query(trimmedQuery(typed))
{
    if (query.isEmpty())
        return;
    const QString needle = foldedCaseAndAccents(query);
    for (const Line &line : lines) {
        if (line.text.isEmpty())
            continue;
        const auto ranges = line.folded ? foldedOccurrences(needle, *line.folded) : foldedOccurrences(needle, foldCaseAndAccents(line.text));
        for (size_t i = 0; i < ranges.size(); ++i)
            this->matches.push_back({line.id, int(i)});
    }
}

void TranscriptFind::keepCurrent(const TranscriptFind &previous)
{
    if (previous.current < 0 || previous.current >= int(previous.matches.size()) || matches.empty())
        return;
    const Match &old = previous.matches[size_t(previous.current)];
    for (size_t i = 0; i < matches.size(); ++i) {
        // Equal means the same line id and the same number within that line; the matched text is
        // not compared.
        if (matches[i] == old) {
            current = int(i);
            return;
        }
    }
    // With current 4 before and only 3 matches now, min(4, 2) makes the last match current.
    current = std::min(previous.current, int(matches.size()) - 1);
}

std::optional<TranscriptFind::Match> TranscriptFind::currentMatch() const
{
    if (current < 0 || current >= int(matches.size()))
        return std::nullopt;
    return matches[size_t(current)];
}

std::optional<int> TranscriptFind::currentOccurrence(const QString &lineID) const
{
    const auto match = currentMatch();
    if (!match || match->lineID != lineID)
        return std::nullopt;
    return match->occurrence;
}

std::optional<std::pair<int, int>> TranscriptFind::counter() const
{
    if (query.isEmpty())
        return std::nullopt;
    if (matches.empty())
        return std::pair{0, 0};
    return std::pair{current + 1, int(matches.size())};
}

void TranscriptFind::next()
{
    const int n = int(matches.size());
    if (n > 0)
        current = (current + 1) % n;
}

void TranscriptFind::previous()
{
    const int n = int(matches.size());
    // Adding n keeps the left side from going negative, as % would then give a negative index:
    // from 0 of 3, (0 + 3 - 1) % 3 is 2.
    if (n > 0)
        current = (current + n - 1) % n;
}

} // namespace qh
