#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace qh {

struct QHTextRange {
    qsizetype start = 0;
    qsizetype length = 0;
    friend bool operator==(const QHTextRange &, const QHTextRange &) = default;
};

// Where the search text occurs in a row's text, left to right and never overlapping, compared
// without regard to case or diacritics and without a locale. The query is trimmed of white
// space and line breaks first; an empty query matches nothing. Ranges are UTF-16 offsets into
// `text` and cover whole characters (a match ending on a base letter takes its accents along).
QList<QHTextRange> searchMatchRanges(const QString &text, const QString &query);

// The form both sides of that comparison take: canonical decomposition and full case folding,
// nonspacing marks dropped ("Éclair" → "eclair", "Straße" → "strasse").
QString searchFolded(const QString &text);

// Text formats that mark the given ranges in the given colours.
QList<QTextLayout::FormatRange> markedRanges(const QList<QHTextRange> &ranges, const QColor &background, const QColor &foreground);

// The row's text formats with every match marked in the given colours (the searchMatch and
// searchMatchText tokens of the view's appearance).
QList<QTextLayout::FormatRange> highlightedMatches(const QString &text, const QString &query, const QColor &background,
                                                   const QColor &foreground);

} // namespace qh
