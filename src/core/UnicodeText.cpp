/*
 * Classifies, folds, normalizes, segments and counts Unicode text by handing Qt strings to ICU and
 * copying the results back. Several functions answer pure ASCII input without ICU, so these
 * shortcuts have to give what the ICU path would give. Where ICU cannot supply a normalizer or the
 * transliterator, the text functions carry on with the text they have instead of reporting an
 * error. Offsets and lengths are in UTF-16 code units, and loops that need whole characters step
 * through codePointAt. The state that outlives a call is a pair of break iterators per thread and
 * one transliterator behind a mutex.
 */
#include "core/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/normalizer2.h>
#include <unicode/translit.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <memory>
#include <mutex>

namespace qh::unicode {

namespace {

icu::UnicodeString toIcu(QStringView text)
{
    // This constructor aliases the caller's characters instead of copying them, so `text` must
    // outlive the result. ICU copies the buffer itself before the first change, which leaves the
    // Qt string untouched. The `false` says that a view need not end in a null.
    return icu::UnicodeString(false, reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// `which` is 0 for NFC, 1 for NFD and anything else for NFKD. The instances are singletons that
// ICU owns, so callers must not delete them.
const icu::Normalizer2 *normalizer(int which)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = nullptr;
    switch (which) {
    case 0: n = icu::Normalizer2::getNFCInstance(status); break;
    case 1: n = icu::Normalizer2::getNFDInstance(status); break;
    default: n = icu::Normalizer2::getNFKDInstance(status); break;
    }
    return U_SUCCESS(status) ? n : nullptr;
}

QString normalize(const QString &text, int which)
{
    const icu::Normalizer2 *n = normalizer(which);
    if (!n)
        return text;
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString source = toIcu(text);
    if (n->isNormalized(source, status) && U_SUCCESS(status))
        return text;
    // A failed check leaves its error in `status`, and ICU calls return at once when handed a
    // failure, so it is cleared before the real work.
    status = U_ZERO_ERROR;
    icu::UnicodeString out = n->normalize(source, status);
    return U_SUCCESS(status) ? fromIcu(out) : text;
}

// Break iterators are costly to create: one of each kind per thread, reused.
icu::BreakIterator *cachedIterator(bool words)
{
    thread_local std::unique_ptr<icu::BreakIterator> characters;
    thread_local std::unique_ptr<icu::BreakIterator> wordBreaks;
    std::unique_ptr<icu::BreakIterator> &slot = words ? wordBreaks : characters;
    if (!slot) {
        UErrorCode status = U_ZERO_ERROR;
        slot.reset(words ? icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status)
                         : icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        // A failed creation leaves the slot empty, so the next call on this thread tries again.
        if (U_FAILURE(status))
            slot.reset();
    }
    // The slot keeps ownership. The iterator still refers to the text of its previous use, which
    // may be gone, so each caller has to call setText before moving it.
    return slot.get();
}

bool isAsciiOnly(const QString &text)
{
    for (QChar c : text)
        if (c.unicode() >= 0x80)
            return false;
    return true;
}

} // namespace

bool isLetter(char32_t c) { return u_isalpha(UChar32(c)); }
// Wider than isLetter, which goes by the letter categories: the Roman numeral U+2167 is alphabetic
// but no letter.
bool isAlphabetic(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_ALPHABETIC); }
bool isNumber(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_N_MASK) != 0; }
bool isMark(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_M_MASK) != 0; }
bool isNonspacingMark(char32_t c) { return u_charType(UChar32(c)) == U_NON_SPACING_MARK; }
bool isUppercase(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_UPPERCASE); }
bool isLowercase(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_LOWERCASE); }
bool isWhitespace(char32_t c) { return u_hasBinaryProperty(UChar32(c), UCHAR_WHITE_SPACE); }
bool isPunctuation(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_P_MASK) != 0; }
// Marks count here, so a combining vowel sign inside a word does not read as a separator.
bool isAlphanumeric(char32_t c)
{
    return (U_GET_GC_MASK(UChar32(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}
// Wider than isNumber, which goes by category: the ideograph U+4E94 (five) is a letter with a
// numeric value.
bool hasNumericValue(char32_t c) { return u_getIntPropertyValue(UChar32(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE; }
// Narrower than isWhitespace: a tab is white space, but its category is control.
bool isSpaceSeparator(char32_t c) { return (U_GET_GC_MASK(UChar32(c)) & U_GC_ZS_MASK) != 0; }

QString toLower(const QString &text)
{
    if (isAsciiOnly(text))
        return text.toLower();
    // The root locale keeps the result independent of the user's language; Turkish rules would map
    // 'I' to a dotless i.
    icu::UnicodeString s = toIcu(text);
    s.toLower(icu::Locale::getRoot());
    return fromIcu(s);
}

QString toUpper(const QString &text)
{
    if (isAsciiOnly(text))
        return text.toUpper();
    // Full case mapping can lengthen the text: "ß" becomes "SS".
    icu::UnicodeString s = toIcu(text);
    s.toUpper(icu::Locale::getRoot());
    return fromIcu(s);
}

QString nfc(const QString &text) { return isAsciiOnly(text) ? text : normalize(text, 0); }
QString nfd(const QString &text) { return isAsciiOnly(text) ? text : normalize(text, 1); }
QString nfkd(const QString &text) { return isAsciiOnly(text) ? text : normalize(text, 2); }

// Decomposes, drops the nonspacing marks and composes what is left: "é" becomes 'e' and U+0301,
// then "e". Letters without a decomposition, such as "ø", stay. The final nfc() also puts Hangul
// syllables together again, which nfd() had split into jamo.
QString removeDiacritics(const QString &text)
{
    if (isAsciiOnly(text))
        return text;
    const QString decomposed = nfd(text);
    QString out;
    out.reserve(decomposed.size());
    for (qsizetype i = 0; i < decomposed.size();) {
        const char32_t c = codePointAt(decomposed, i);
        const qsizetype width = c > 0xFFFF ? 2 : 1;
        if (!isNonspacingMark(c))
            out.append(QStringView(decomposed).mid(i, width));
        i += width;
    }
    return nfc(out);
}

// Folds one character to its base in lower case: 'É' gives "e". The result is not always one
// character: "ß" gives "ss", and a nonspacing mark alone gives an empty string.
QString caseAndMarkFolded(char32_t c)
{
    if (c < 0x80) {
        const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : char(c);
        return QString(QChar(lower));
    }
    icu::UnicodeString s{UChar32(c)};
    if (const icu::Normalizer2 *decomposer = normalizer(1)) {
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeString d = decomposer->normalize(s, status);
        if (U_SUCCESS(status))
            s = d;
        s.foldCase(U_FOLD_CASE_DEFAULT);
        status = U_ZERO_ERROR;
        // Case folding does not promise to keep decomposed text decomposed, so it is decomposed
        // again before the marks are filtered out.
        d = decomposer->normalize(s, status);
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

QString latinAscii(const QString &text)
{
    static std::once_flag once;
    static std::unique_ptr<icu::Transliterator> transliterator;
    static std::mutex guard;
    // Creation is tried once per process; if it fails, every later call returns its text
    // unchanged.
    std::call_once(once, [] {
        UErrorCode status = U_ZERO_ERROR;
        transliterator.reset(icu::Transliterator::createInstance("Any-Latin; Latin-ASCII", UTRANS_FORWARD, status));
        if (U_FAILURE(status))
            transliterator.reset();
    });
    if (!transliterator)
        return text;
    icu::UnicodeString s = toIcu(text);
    {
        // A transliterator is not safe to share between threads.
        std::lock_guard lock(guard);
        transliterator->transliterate(s);
    }
    return fromIcu(s);
}

bool equalsIgnoringCase(QStringView a, QStringView b)
{
    // Only a match settles it here. Different lengths prove nothing, since "ß" equals "SS" and a
    // composed "é" equals 'E' followed by U+0301; those are found below by decomposition and full
    // folding.
    if (a.size() == b.size() && a.compare(b, Qt::CaseInsensitive) == 0)
        return true;
    icu::UnicodeString x = toIcu(a);
    icu::UnicodeString y = toIcu(b);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2 *n = normalizer(1);
    if (n) {
        x = n->normalize(x, status);
        y = n->normalize(y, status);
    }
    return x.caseCompare(y, U_FOLD_CASE_DEFAULT) == 0;
}

// Unlike caseAndMarkFolded, this keeps the marks: "É" gives 'e' followed by U+0301, so "e" and "é"
// have different keys.
QString caseFoldedKey(const QString &text)
{
    // Decomposition and full folding leave ASCII as its lower case.
    if (isAsciiOnly(text))
        return text.toLower();
    icu::UnicodeString s = toIcu(text);
    UErrorCode status = U_ZERO_ERROR;
    if (const icu::Normalizer2 *n = normalizer(1))
        s = n->normalize(s, status);
    s.foldCase(U_FOLD_CASE_DEFAULT);
    return fromIcu(s);
}

bool canonicallyEqual(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    return nfc(a.toString()) == nfc(b.toString());
}

// The list starts at 0 and ends at the text's size, so n clusters give n + 1 entries, and empty
// text gives just 0. For 'e', U+0301, 'a' it is 0, 2, 3. Without an iterator every code unit
// becomes a piece of its own.
std::vector<qsizetype> graphemeBoundaries(const QString &text)
{
    std::vector<qsizetype> out;
    out.push_back(0);
    if (text.isEmpty())
        return out;
    icu::BreakIterator *it = cachedIterator(false);
    if (!it) {
        for (qsizetype i = 1; i <= text.size(); ++i)
            out.push_back(i);
        return out;
    }
    const icu::UnicodeString s = toIcu(text);
    // The iterator keeps a reference to `s`, which therefore has to live until the loop ends.
    it->setText(s);
    for (int32_t p = it->next(); p != icu::BreakIterator::DONE; p = it->next())
        out.push_back(p);
    return out;
}

// ICU's segments include spaces and punctuation; only those holding an alphabetic character or a
// number are kept. "Hi, 42!" gives {0, 2} and {4, 6}. Without an iterator the list is empty.
std::vector<WordSpan> wordSegments(const QString &text)
{
    std::vector<WordSpan> out;
    if (text.isEmpty())
        return out;
    icu::BreakIterator *it = cachedIterator(true);
    if (!it)
        return out;
    const icu::UnicodeString s = toIcu(text);
    it->setText(s);
    int32_t start = it->first();
    for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
        bool hasWordCharacter = false;
        for (qsizetype i = start; i < end;) {
            const char32_t c = codePointAt(text, i);
            if (isAlphabetic(c) || isNumber(c)) {
                hasWordCharacter = true;
                break;
            }
            i += c > 0xFFFF ? 2 : 1;
        }
        if (hasWordCharacter)
            out.push_back({start, end});
    }
    return out;
}

namespace {

// The word-break classes of ASCII as ICU's root rules have them: '@' joins like a letter (mail
// addresses) without being one, ':' is no mid-letter.
enum class AsciiWordBreak : quint8 { Other, Letter, Digit, At, MidNumLet, MidNum, ExtendNumLet };

AsciiWordBreak asciiWordBreak(char16_t c)
{
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))
        return AsciiWordBreak::Letter;
    if (c >= u'0' && c <= u'9')
        return AsciiWordBreak::Digit;
    switch (c) {
    case u'@': return AsciiWordBreak::At;
    case u'.':
    case u'\'': return AsciiWordBreak::MidNumLet;
    case u',':
    case u';': return AsciiWordBreak::MidNum;
    case u'_': return AsciiWordBreak::ExtendNumLet;
    default: return AsciiWordBreak::Other;
    }
}

// UAX #29 over ASCII: letters, digits and '_' join (WB5, WB8–WB10, WB13a/b); '.' and '\'' join
// two letters or two digits (WB6/7, WB11/12), ',' and ';' two digits. Newlines and spaces never
// join a counted segment, so their rules do not matter here.
qsizetype asciiWordCount(QStringView text)
{
    using B = AsciiWordBreak;
    // '@' and '_' join their neighbours but do not make a segment count: "a@b" is one word, "@"
    // alone none.
    const auto letterLike = [](B c) { return c == B::Letter || c == B::At; };
    const auto joining = [](B c) { return c == B::Letter || c == B::Digit || c == B::At || c == B::ExtendNumLet; };
    const qsizetype n = text.size();
    qsizetype words = 0;
    bool counted = false; // the current segment holds a letter or a digit
    // With `current` and `next` these form a window over positions i-2 to i+1. A mark such as '\''
    // joins only if both its neighbours fit, so the test looks ahead at the mark and back past it
    // at the character after.
    B before = B::Other, previous = B::Other;
    B current = n > 0 ? asciiWordBreak(text[0].unicode()) : B::Other;
    for (qsizetype i = 0; i < n; ++i) {
        const B next = i + 1 < n ? asciiWordBreak(text[i + 1].unicode()) : B::Other;
        bool joins = false;
        if (i > 0) {
            // Decides whether there is no break before `current`. In "don't" the '\'' joins
            // because 'n' precedes and 't' follows, and 't' joins by looking back to 'n': one
            // word. In "a.5" a letter and a digit flank the '.', so neither side joins: two words.
            joins = (joining(previous) && joining(current))
                || (letterLike(previous) && current == B::MidNumLet && letterLike(next))
                || (previous == B::MidNumLet && letterLike(before) && letterLike(current))
                || (previous == B::Digit && (current == B::MidNum || current == B::MidNumLet) && next == B::Digit)
                || ((previous == B::MidNum || previous == B::MidNumLet) && before == B::Digit && current == B::Digit);
        }
        if (!joins) {
            words += counted ? 1 : 0;
            counted = false;
        }
        counted = counted || current == B::Letter || current == B::Digit;
        before = previous;
        previous = current;
        current = next;
    }
    // No break follows the last segment inside the loop, so it is added here.
    return words + (counted ? 1 : 0);
}

} // namespace

// Both paths must count alike, or adding one accented letter would change the count of the rest; a
// change to the rules of one belongs in the other too.
qsizetype wordCount(QStringView text)
{
    const bool ascii = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (ascii)
        return asciiWordCount(text);
    return qsizetype(wordSegments(text.toString()).size());
}

// Gives 0 outside the text and an unpaired surrogate as itself. Callers rely on this: a value
// above 0xFFFF means two units were read, anything else one, so their loops always advance.
char32_t codePointAt(const QString &text, qsizetype index)
{
    if (index < 0 || index >= text.size())
        return 0;
    const QChar c = text.at(index);
    if (c.isHighSurrogate() && index + 1 < text.size() && text.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, text.at(index + 1));
    return c.unicode();
}

QString trimmedWhitespace(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    // Testing single units is enough, because no white space character lies beyond U+FFFF and a
    // surrogate half is never white space.
    while (start < end && isWhitespace(text.at(start).unicode()))
        ++start;
    while (end > start && isWhitespace(text.at(end - 1).unicode()))
        --end;
    return text.mid(start, end - start);
}

QStringList splitAtWhitespace(const QString &text)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = codePointAt(text, i);
        const qsizetype next = i + (c > 0xFFFF ? 2 : 1);
        if (isWhitespace(c)) {
            if (i > start)
                pieces.append(text.mid(start, i - start));
            // Moving `start` past each white space character keeps runs of them, and those at
            // either end, from producing empty pieces: "  a b " gives "a" and "b".
            start = next;
        }
        i = next;
    }
    if (start < text.size())
        pieces.append(text.mid(start));
    return pieces;
}

} // namespace qh::unicode
