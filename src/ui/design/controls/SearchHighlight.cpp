#include "ui/design/controls/SearchHighlight.h"

#include "core/UnicodeText.h"

namespace qh {

namespace {

// Folded text with, for each of its UTF-16 units, the source range of the code point it came
// from. Code points that fold to nothing (accents) widen the range before them.
struct FoldedText {
    QString text;
    QList<qsizetype> sourceStart;
    QList<qsizetype> sourceEnd;
};

FoldedText fold(const QString &source)
{
    FoldedText f;
    f.text.reserve(source.size());
    qsizetype i = 0;
    while (i < source.size()) {
        char32_t c = source.at(i).unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(c) && i + 1 < source.size() && source.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(source.at(i), source.at(i + 1));
            width = 2;
        }
        const QString folded = unicode::caseAndMarkFolded(c);
        if (folded.isEmpty()) {
            // Attach the dropped mark to the character before it.
            for (qsizetype k = f.sourceEnd.size() - 1; k >= 0 && f.sourceEnd[k] == i; --k)
                f.sourceEnd[k] = i + width;
        }
        for (QChar unit : folded) {
            f.text.append(unit);
            f.sourceStart.append(i);
            f.sourceEnd.append(i + width);
        }
        i += width;
    }
    return f;
}

} // namespace

QString searchFolded(const QString &text)
{
    return fold(text).text;
}

QList<QHTextRange> searchMatchRanges(const QString &text, const QString &query)
{
    QList<QHTextRange> ranges;
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty() || text.isEmpty())
        return ranges;
    const QString needle = fold(trimmed).text;
    if (needle.isEmpty())
        return ranges;
    const FoldedText haystack = fold(text);
    const qsizetype n = haystack.text.size();
    qsizetype from = 0;
    while (from <= n) {
        const qsizetype found = haystack.text.indexOf(needle, from, Qt::CaseSensitive);
        if (found < 0)
            break;
        const qsizetype last = found + needle.size() - 1;
        // Both ends must fall on character boundaries of the source: "s" inside the "ss" of a
        // folded "ß" marks nothing.
        const bool startMaps = found == 0 || haystack.sourceStart[found - 1] != haystack.sourceStart[found];
        const bool endMaps = last + 1 == n || haystack.sourceStart[last + 1] != haystack.sourceStart[last];
        if (startMaps && endMaps) {
            const qsizetype start = haystack.sourceStart[found];
            ranges.append({start, haystack.sourceEnd[last] - start});
        }
        from = found + needle.size();
    }
    return ranges;
}

QList<QTextLayout::FormatRange> markedRanges(const QList<QHTextRange> &ranges, const QColor &background, const QColor &foreground)
{
    QList<QTextLayout::FormatRange> formats;
    formats.reserve(ranges.size());
    for (const QHTextRange &range : ranges) {
        QTextLayout::FormatRange f;
        f.start = int(range.start);
        f.length = int(range.length);
        f.format.setBackground(background);
        f.format.setForeground(foreground);
        formats.append(f);
    }
    return formats;
}

QList<QTextLayout::FormatRange> highlightedMatches(const QString &text, const QString &query, const QColor &background,
                                                   const QColor &foreground)
{
    return markedRanges(searchMatchRanges(text, query), background, foreground);
}

} // namespace qh
