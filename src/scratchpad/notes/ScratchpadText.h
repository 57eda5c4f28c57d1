#pragma once

#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <vector>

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

// Where the characters of `text` begin, as the user counts them (an emoji or a letter with its
// accent is one), and its length last.
inline std::vector<qsizetype> scratchpadCharacterBoundaries(const QString &text)
{
    std::vector<qsizetype> bounds{0};
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        bounds.push_back(at);
    if (bounds.back() != text.size())
        bounds.push_back(text.size());
    return bounds;
}

inline qsizetype scratchpadCharacterCount(const QString &text)
{
    return qsizetype(scratchpadCharacterBoundaries(text).size()) - 1;
}

// The first `count` characters of `text`, never half of one.
inline QString scratchpadCharacterPrefix(const QString &text, qsizetype count)
{
    const std::vector<qsizetype> bounds = scratchpadCharacterBoundaries(text);
    return text.left(bounds[size_t(std::clamp<qsizetype>(count, 0, qsizetype(bounds.size()) - 1))]);
}

} // namespace qh
