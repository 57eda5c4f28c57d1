#pragma once

#include "ui/design/controls/SearchHighlight.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QTextLayout>

namespace qh {

// Where the query occurs in a result's text, ignoring case, accents and width: left to right,
// each search starting where the previous occurrence ended, stopping at the first miss. The
// ranges are UTF-16 offsets into `text`; an empty query marks nothing.
QList<QHTextRange> meetingSearchMarks(const QString &text, const QString &query);

// Those ranges as text formats: the highlight behind, the highlight's own ink on it (the
// highlight is light in both looks, so the line's ink would vanish on it in the dark look); the
// font stays the line's.
QList<QTextLayout::FormatRange> meetingSearchMarkFormats(const QString &text, const QString &query, const QColor &background,
                                                         const QColor &ink);

} // namespace qh
