#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Cuts of user-visible text by length count what the user sees as one character: an extended
// grapheme cluster (an emoji sequence, a flag, a letter with its marks, "\r\n"), as ICU finds
// them. A cut by UTF-16 units could split one and draw a broken glyph. Pure; any thread.
namespace qh::graphemes {

// How many clusters `text` holds.
qsizetype count(QStringView text);

// The clusters of `text`, in order.
QStringList split(const QString &text);

// The UTF-16 length of the first `limit` clusters; all of `text` when it holds no more.
qsizetype prefixLength(QStringView text, qsizetype limit);

// The first `limit` clusters.
QString prefix(const QString &text, qsizetype limit);

// `text` when it holds at most `limit` clusters; else its first `limit` clusters and `ellipsis`.
QString truncated(const QString &text, qsizetype limit, QStringView ellipsis = u"\u2026");

// The UTF-16 length of the longest prefix that ends between clusters and takes at most
// `maxUnits` units: for limits a format counts in units.
qsizetype prefixLengthWithinUnits(QStringView text, qsizetype maxUnits);

} // namespace qh::graphemes
