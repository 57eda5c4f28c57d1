/*
 * Cuts text at the edges of whole characters, so that no surrogate pair or combined sequence is
 * split. Lengths and positions are in UTF-16 units, while the edges come from a grapheme boundary
 * finder, which gives -1 when there is no further boundary.
 */
#include "insertion/context/TextUnits.h"

#include "core/Graphemes.h"

#include <QTextBoundaryFinder>

namespace qh::TextUnits {

QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = f.toNextBoundary();
    return text.left(end < 0 ? text.size() : end);
}

QString lastCharacter(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    f.toEnd();
    const qsizetype start = f.toPreviousBoundary();
    return text.mid(start < 0 ? 0 : start);
}

QStringList characters(const QString &text)
{
    QStringList out;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    // The finder gives -1 past the last boundary, which ends the loop; an empty text yields an
    // empty list.
    for (qsizetype end = f.toNextBoundary(); end > 0; end = f.toNextBoundary()) {
        out.append(text.mid(start, end - start));
        start = end;
    }
    return out;
}

char32_t firstScalar(const QString &character)
{
    if (character.isEmpty())
        return 0;
    // Only a complete pair is joined; a lone surrogate comes back as its own value.
    if (character.size() >= 2 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.at(0).unicode();
}

QString suffix(const QString &text, qsizetype maxUTF16)
{
    if (text.size() <= maxUTF16)
        return text;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    f.setPosition(text.size() - maxUTF16);
    // A cut inside a character moves forward, so the result can be shorter than the limit: with 10
    // units, a limit of 4 and a pair at 5 and 6, the cut moves from 6 to 7 and 3 units remain.
    qsizetype start = f.isAtBoundary() ? f.position() : f.toNextBoundary();
    if (start < 0)
        start = text.size();
    return text.mid(start);
}

QString prefix(const QString &text, qsizetype maxUTF16)
{
    return text.left(graphemes::prefixLengthWithinUnits(text, maxUTF16));
}

bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace qh::TextUnits
