#pragma once

#include <QString>
#include <QStringList>

namespace qh::TextUnits {

// Whole characters (grapheme clusters) at the ends of a text; empty when there are none.
QString firstCharacter(const QString &text);
QString lastCharacter(const QString &text);
// A text as its whole characters (grapheme clusters), in order.
QStringList characters(const QString &text);
// The first Unicode scalar of a character.
char32_t firstScalar(const QString &character);
// Drops whole characters from the start until at most `maxUTF16` units remain.
QString suffix(const QString &text, qsizetype maxUTF16);
// Drops whole characters from the end until at most `maxUTF16` units remain.
QString prefix(const QString &text, qsizetype maxUTF16);
bool isLineBreak(char32_t c);

} // namespace qh::TextUnits
