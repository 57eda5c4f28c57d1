#include "ui/design/SearchHighlight.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace qh {

namespace {

const icu::Normalizer2 *decomposer()
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

// The folded form of one code point: canonical decomposition, full case folding, decomposed
// again, with every nonspacing mark dropped. "É" → "e", "ß" → "ss", a combining accent → "".
QString foldCodePoint(char32_t c)
{
    if (c < 0x80) {
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
        return QString(QChar(lower));
    }
    icu::UnicodeString s{UChar32(c)};
    if (const icu::Normalizer2 *nfd = decomposer()) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString d = nfd->normalize(s, status);
        if (U_SUCCESS(status))
            s = d;
        s.foldCase(U_FOLD_CASE_DEFAULT);
        status = U_ZERO_ERROR;
        d = nfd->normalize(s, status);
        if (U_SUCCESS(status))
            s = d;
    } else {
        s.foldCase(U_FOLD_CASE_DEFAULT);
    }
    QString out;
    for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) {
        const UChar32 cp = s.char32At(i);
        if (u_charType(cp) == U_NON_SPACING_MARK)
            continue;
        out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&cp), 1));
    }
    return out;
}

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
        const QString folded = foldCodePoint(c);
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
