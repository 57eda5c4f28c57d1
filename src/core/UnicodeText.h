#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <vector>

// Small Unicode helpers over ICU, so that callers see only QString: exact character properties,
// locale-free case mappings, canonical forms, word boundaries and transliteration. A
// character's properties are those of its first code point.
namespace qh::unicode {

bool isLetter(char32_t c);        // general category L*
bool isAlphabetic(char32_t c);    // the Alphabetic property
bool isNumber(char32_t c);        // general category N*
bool isMark(char32_t c);          // general category M*
bool isNonspacingMark(char32_t c);
bool isUppercase(char32_t c);     // the Uppercase property
bool isLowercase(char32_t c);     // the Lowercase property
bool isWhitespace(char32_t c);    // the White_Space property
bool isPunctuation(char32_t c);   // general category P*
// Letters, marks and numbers: the alphanumerics of word scanning.
bool isAlphanumeric(char32_t c);
// Any numeric value (a Numeric_Type other than None): digits, but also "Ⅻ" and "½".
bool hasNumericValue(char32_t c);
bool isSpaceSeparator(char32_t c); // general category Zs

// Full default case mappings, independent of any locale.
QString toLower(const QString &text);
QString toUpper(const QString &text);

QString nfc(const QString &text);
QString nfd(const QString &text);
QString nfkd(const QString &text);

// Canonical decomposition with every nonspacing mark dropped, then recomposed: é → e, ü → u;
// letters without an unaccented base (ø, ł) stay.
QString removeDiacritics(const QString &text);
// One code point as a search compares it: canonical decomposition, full case folding, decomposed
// again, with every nonspacing mark dropped. "É" → "e", "ß" → "ss", a combining accent → "".
QString caseAndMarkFolded(char32_t c);

// Any script in Latin letters, then reduced to ASCII ("Итоги" → "Itogi", "débrief" →
// "debrief"); the text unchanged when ICU lacks the transliteration. Any thread.
QString latinAscii(const QString &text);

// Case-insensitive equality without locale (full case folding of the canonical forms).
bool equalsIgnoringCase(QStringView a, QStringView b);
// Full case folding of the canonical decomposition: equal keys exactly when the folding part of
// equalsIgnoringCase() finds the texts equal, so a hash of keys can stand in for a scan.
QString caseFoldedKey(const QString &text);
// Canonical equality (precomposed and decomposed forms are the same).
bool canonicallyEqual(QStringView a, QStringView b);

// Boundaries of extended grapheme clusters, as UTF-16 offsets including 0 and size().
std::vector<qsizetype> graphemeBoundaries(const QString &text);

struct WordSpan {
    qsizetype start = 0;
    qsizetype end = 0;
};
// UAX #29 word segments that contain at least one letter or digit, in text order.
std::vector<WordSpan> wordSegments(const QString &text);
// How many of them there are: wordSegments(text).size(), without ICU for ASCII text (a history
// counts the words of every transcript when it loads).
qsizetype wordCount(QStringView text);

// The first code point at a UTF-16 offset (0 past the end).
char32_t codePointAt(const QString &text, qsizetype index);

// Whitespace and line breaks trimmed from both ends (the White_Space property).
QString trimmedWhitespace(const QString &text);
// The text cut at every run of White_Space characters (no-break, narrow and ideographic spaces
// too), empty pieces left out.
QStringList splitAtWhitespace(const QString &text);

} // namespace qh::unicode
