/*
 * Reduces text to lower-case words without accents, and to one key string built from them. ASCII
 * text needs only lower-casing; other text is also composed, respelled and stripped of diacritics.
 * If the result is plain ASCII it is split unit by unit, otherwise by grapheme cluster.
 */
#include "vocabulary/text/Folding.h"

#include "core/UnicodeText.h"

namespace qh {

namespace {

bool isWordCharacter(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return unicode::isAlphabetic(c) || unicode::isNumber(c);
}

bool isAscii(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

QStringList foldedWords(const QString &text)
{
    QStringList words;
    if (text.isEmpty())
        return words;

    QString folded;
    if (isAscii(text)) {
        folded = text.toLower();
    } else {
        folded = unicode::toLower(text);
        // Composing first lets the two replacements below find ñ and ü written as a letter plus
        // combining mark. Both must run before removeDiacritics, which would leave a bare n or u:
        // "pingüino" becomes "pingwino".
        folded = unicode::nfc(folded);
        folded.replace(QStringLiteral(u"ñ"), QStringLiteral("ny"));
        folded.replace(QStringLiteral(u"gü"), QStringLiteral("gw"));
        folded = unicode::removeDiacritics(folded);
    }

    if (isAscii(folded)) {
        qsizetype start = -1;
        // Runs one step past the end, where word is false, so a word touching the end is still
        // closed.
        for (qsizetype i = 0; i <= folded.size(); ++i) {
            const bool word = i < folded.size() && isWordCharacter(folded.at(i).unicode());
            if (word && start < 0)
                start = i;
            else if (!word && start >= 0) {
                words.append(folded.mid(start, i - start));
                start = -1;
            }
        }
        return words;
    }

    // Characters are grapheme clusters judged by their first code point.
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(folded);
    qsizetype start = -1;
    for (size_t b = 0; b + 1 < bounds.size(); ++b) {
        const bool word = isWordCharacter(unicode::codePointAt(folded, bounds[b]));
        if (word && start < 0)
            start = bounds[b];
        else if (!word && start >= 0) {
            words.append(folded.mid(start, bounds[b] - start));
            start = -1;
        }
    }
    if (start >= 0)
        words.append(folded.mid(start));
    return words;
}

QString foldedKey(const QString &text)
{
    return foldedWords(text).join(QLatin1Char(' '));
}

} // namespace qh
