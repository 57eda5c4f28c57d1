#pragma once

#include <QString>

namespace qh {

// Horizontal white space: tabs and the space separators (U+0020, U+00A0, U+2003…), never line
// breaks. The readers trim lines and cells with it.
inline bool isScratchpadHorizontalSpace(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

inline QString scratchpadTrimmedHorizontally(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isScratchpadHorizontalSpace(text.at(start)))
        ++start;
    while (end > start && isScratchpadHorizontalSpace(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

} // namespace qh
