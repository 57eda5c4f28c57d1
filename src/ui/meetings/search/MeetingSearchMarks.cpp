/*
 * Finds a query in a text by comparing folded forms of both, maps each hit back to offsets in the
 * unfolded text, and turns those ranges into highlight formats.
 */
#include "ui/meetings/search/MeetingSearchMarks.h"

#include "core/TextFolding.h"

namespace qh {

QList<QHTextRange> meetingSearchMarks(const QString &text, const QString &query)
{
    QList<QHTextRange> ranges;
    const QString needle = foldedForSearch(query);
    if (needle.isEmpty() || text.isEmpty())
        return ranges;
    const FoldedText folded = foldForSearch(text);
    qsizetype from = 0;
    while (from <= folded.text.size()) {
        const qsizetype at = folded.text.indexOf(needle, from);
        if (at < 0)
            break;
        const qsizetype end = at + needle.size();
        const qsizetype start = folded.sourceStart(at);
        const qsizetype stop = folded.sourceEnd(end);
        // A folded range that starts inside the previous one's source character adds nothing.
        if (ranges.isEmpty() || start >= ranges.back().start + ranges.back().length)
            ranges.append({start, stop - start});
        // The needle is not empty here, so each hit moves the start forward and the loop ends.
        // Hits do not overlap: “aa” in “aaaa” is found at 0 and 2, not at 1.
        from = end;
    }
    return ranges;
}

QList<QTextLayout::FormatRange> meetingSearchMarkFormats(const QString &text, const QString &query, const QColor &background,
                                                         const QColor &ink)
{
    return markedRanges(meetingSearchMarks(text, query), background, ink);
}

} // namespace qh
