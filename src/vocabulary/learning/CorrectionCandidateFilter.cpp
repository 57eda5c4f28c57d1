/*
 * Judges one substitution made in a dictated text and says what should be learnt from it.
 * verdict() is the entry: it folds both sides to keys and runs its checks in a fixed order, where
 * the first that applies decides, so moving a check changes which reason is reported.
 * hasLearnableShape(), soundsAlike() and heardSpan() do its larger steps. Nothing is kept between
 * calls; the vocabulary, the earlier refusals and the word tests come in through Context and
 * Tests.
 */
#include "vocabulary/learning/CorrectionCandidateFilter.h"

#include "vocabulary/text/Folding.h"
#include "vocabulary/text/PhoneticKeys.h"
#include "vocabulary/text/TermLexicon.h"
#include "core/UnicodeText.h"
#include "insertion/context/SecretScrubber.h"

#include <algorithm>
#include <cmath>

namespace qh::CorrectionCandidateFilter {

namespace {

// Splits into grapheme clusters, so the length limits below count what a reader sees as one
// character: "e" with a combining accent is one, not two. N clusters have N + 1 boundaries, hence
// the loop stops one short.
std::vector<QString> characters(const QString &text)
{
    std::vector<QString> out;
    const std::vector<qsizetype> b = unicode::graphemeBoundaries(text);
    for (size_t i = 0; i + 1 < b.size(); ++i)
        out.push_back(text.mid(b[i], b[i + 1] - b[i]));
    return out;
}

char32_t firstCodePoint(const QString &character) { return unicode::codePointAt(character, 0); }

// The first character is skipped: "Berlin" gives false, "iPhone" and "NASA" give true.
bool hasInnerCapital(const QString &word)
{
    const auto chars = characters(word);
    for (size_t i = 1; i < chars.size(); ++i)
        if (unicode::isUppercase(firstCodePoint(chars[i])))
            return true;
    return false;
}

bool hasNumberAndLetter(const QString &word)
{
    bool number = false, letter = false;
    for (const QString &c : characters(word)) {
        const char32_t cp = firstCodePoint(c);
        number = number || unicode::isNumber(cp);
        letter = letter || unicode::isLetter(cp);
    }
    return number && letter;
}

// Covers Thai, Lao, Burmese, Khmer, kana and Chinese characters with their punctuation. Hangul
// syllables are not included, since Korean puts spaces between words.
bool inSpacelessScript(char32_t c)
{
    return (c >= 0x0E00 && c <= 0x0EFF) || (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF)
           || (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)
           || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF)
           || (c >= 0xFF01 && c <= 0xFF0F) || (c >= 0xFF66 && c <= 0xFF9F) || (c >= 0x20000 && c <= 0x2FA1F);
}

} // namespace

QString toRawValue(Rule rule)
{
    switch (rule) {
    case Rule::Shape: return QStringLiteral("shape");
    case Rule::Secret: return QStringLiteral("secret");
    case Rule::CommonWord: return QStringLiteral("common_word");
    case Rule::Typo: return QStringLiteral("typo");
    case Rule::SoundsDifferent: return QStringLiteral("sounds_different");
    case Rule::CaseOrAccentOnly: return QStringLiteral("case_or_accent_only");
    case Rule::Replacement: return QStringLiteral("replacement");
    case Rule::RejectedBefore: return QStringLiteral("rejected_before");
    case Rule::AlreadyKnown: return QStringLiteral("already_known");
    }
    return {};
}

// Compares against toRawValue(), so the names are spelt in one place. A new rule must be added
// both to that switch and to this list, or its name yields nullopt here.
std::optional<Rule> ruleFromRaw(const QString &raw)
{
    for (Rule r : {Rule::Shape, Rule::Secret, Rule::CommonWord, Rule::Typo, Rule::SoundsDifferent, Rule::CaseOrAccentOnly,
                   Rule::Replacement, Rule::RejectedBefore, Rule::AlreadyKnown})
        if (toRawValue(r) == raw)
            return r;
    return std::nullopt;
}

const QSet<QString> &commonWords() { return TermCorrector::functionWords(); }

QString removingInvisibleCharacters(const QString &text)
{
    return SecretScrubber::stripInvisibleCharacters(text);
}

bool hasLearnableShape(const QString &text, const QStringList &words)
{
    const auto chars = characters(text);
    if (chars.size() < 2 || chars.size() > 32)
        return false;
    if (words.isEmpty() || words.size() > 3)
        return false;
    if (text.contains(QLatin1Char('\n')))
        return false;
    int letters = 0;
    for (const QString &c : chars)
        if (unicode::isAlphabetic(firstCodePoint(c)))
            ++letters;
    // At least half of the characters must be letters: "GPT-4o" has 4 of 6 and passes, "A1-2" has
    // 1 of 4 and fails.
    if (letters == 0 || letters * 2 < int(chars.size()))
        return false;
    const QString lower = unicode::toLower(text);
    if (lower.contains(QStringLiteral("://")) || lower.contains(QStringLiteral("www.")))
        return false;
    if (text.contains(QLatin1Char('@')) || text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'))
        || text.contains(SecretScrubber::Marker))
        return false;
    // Without spaces a whole phrase would come through as a single word, and the three-word limit
    // above would mean nothing.
    for (const QString &c : chars)
        if (inSpacelessScript(firstCodePoint(c)))
            return false;
    static const QString vowels = QStringLiteral(u"aeiouáéíóúAEIOUÁÉÍÓÚyY");
    // A word without a vowel must be an acronym of at most six capitals or digits: "HTML" and
    // "MP3" pass, "brrr" fails. One failing word refuses the whole text.
    for (const QString &word : words) {
        bool hasVowel = false;
        for (QChar c : word)
            hasVowel = hasVowel || vowels.contains(c);
        if (hasVowel)
            continue;
        const auto wordChars = characters(word);
        const bool acronym = wordChars.size() <= 6 && std::all_of(wordChars.begin(), wordChars.end(), [](const QString &c) {
                                 const char32_t cp = firstCodePoint(c);
                                 return unicode::isUppercase(cp) || unicode::isNumber(cp);
                             });
        if (!acronym)
            return false;
    }
    return true;
}

// Puts the new text into a lexicon of one entry and compares the old text's phonetic key with each
// reading of that entry; the best similarity must reach 0.5.
bool soundsAlike(const QString &oldText, const QString &newText)
{
    const PhoneticKey oldKey = phoneticKey(foldedWords(oldText));
    const TermLexicon lexicon({{newText, TermLexicon::Source::Dictionary, {}, {}}});
    // Must come before front() below, which is undefined on an empty list.
    if (lexicon.isEmpty() || oldKey.empty())
        return false;
    const TermLexicon::Entry &entry = lexicon.entries().front();
    // Keys whose lengths differ by more than a factor of two are refused before any comparison: 3
    // against a shortest reading of 7 gives 0.43. The max() keeps the divisor above zero.
    const double ratio = double(oldKey.size()) / double(std::max(1, entry.shortestReading));
    if (ratio < 0.5 || ratio > 2.0)
        return false;
    double best = 0;
    for (const PhoneticKey &reading : entry.readings) {
        const size_t longer = std::max(oldKey.size(), reading.size());
        const int limit = int(std::floor(double(longer) * 0.5 * 10.0 + 0.000000001));
        const size_t difference = oldKey.size() > reading.size() ? oldKey.size() - reading.size() : reading.size() - oldKey.size();
        if (double(difference) > double(limit) / 3.0)
            continue;
        best = std::max(best, keySimilarity(oldKey, reading, 0.5));
    }
    return best >= 0.5;
}

// Looks for the old words as consecutive words of the transcript, compared in folded form, and
// returns the heard text of the first place that matches. A word that folds into several parts is
// joined again, so that it still lines up with one transcript word.
std::optional<QString> heardSpan(const QStringList &oldWords, const QString &transcript)
{
    if (oldWords.isEmpty())
        return std::nullopt;
    QStringList targets;
    for (const QString &w : oldWords)
        targets.append(foldedWords(w).join(QString()));
    const std::vector<TermCorrector::Word> words = TermCorrector::words(transcript);
    const size_t n = size_t(oldWords.size());
    // Adding n to start, rather than subtracting it from the size, avoids unsigned wrap-around
    // when the transcript has fewer words than the span.
    for (size_t start = 0; start + n <= words.size(); ++start) {
        bool equal = true;
        for (size_t k = 0; k < n && equal; ++k)
            equal = words[start + k].folded == targets[qsizetype(k)];
        if (equal)
            return TermCorrector::heardText(transcript, std::vector<TermCorrector::Word>(words.begin() + qsizetype(start),
                                                                                        words.begin() + qsizetype(start + n)));
    }
    return std::nullopt;
}

Verdict verdict(const CorrectionDiff::Substitution &s, const Context &context, const QStringList &languages,
                const QStringList &typoLanguages, const Tests &tests)
{
    const QString newText = unicode::trimmedWhitespace(s.replacement);
    const QString oldText = unicode::trimmedWhitespace(s.old);
    const QString newKey = foldedKey(newText);
    const QString oldKey = foldedKey(oldText);

    // Putting back what was heard undoes an applied correction: if "quill haven" had become
    // "Quillhaven" and is now "quill haven" again, that pair is refused for the future. It runs
    // before the shape check because the restored text need not be learnable itself.
    for (const TermCorrector::Correction &c : context.appliedCorrections)
        if (foldedKey(c.term) == oldKey && foldedKey(c.heard) == newKey)
            return Verdict::rejectCorrection(c.term, c.heard);

    if (!hasLearnableShape(newText, s.newWords) || characters(oldText).size() > 48 || oldText.contains(QLatin1Char('\n')))
        return Verdict::reject(Rule::Shape);

    // The writing context's own scrub: invisible characters, its secret patterns, card numbers.
    if (SecretScrubber::scrub(newText) != newText)
        return Verdict::reject(Rule::Secret);

    // Either side counts, so neither the text of a replacement nor its correction is learnt a
    // second time.
    if (context.replacementKeys.contains(newKey) || context.replacementKeys.contains(oldKey))
        return Verdict::reject(Rule::Replacement);
    if (context.rejectedKeys.contains(newKey))
        return Verdict::reject(Rule::RejectedBefore);

    // Prefers the transcript's wording; the old text stands in when its words are not found there.
    const QString heardAs = heardSpan(s.oldWords, context.transcript).value_or(oldText);

    // Different keys mean a different word. Equal keys, handled at the end, mean that only details
    // which folding evens out have changed.
    if (newKey != oldKey) {
        for (const QString &w : s.newWords)
            if (commonWords().contains(unicode::toLower(w)))
                return Verdict::reject(Rule::CommonWord);
        QStringList unknown;
        for (const QString &w : s.newWords) {
            // Words of one or two characters never count as unknown. If all are that short, the
            // list stays empty and the stricter test for known words applies.
            if (characters(w).size() <= 2)
                continue;
            const QString lower = unicode::toLower(w);
            const bool known = tests.isKnownWord
                               && std::any_of(languages.begin(), languages.end(),
                                              [&](const QString &language) { return tests.isKnownWord(lower, language); });
            if (!known)
                unknown.append(w);
        }
        // A capital at the start of a sentence proves nothing, so a pair of names counts only
        // elsewhere: "Marc" to "Mark" in mid-sentence passes although "mark" is an ordinary word.
        const bool allCapitalised = std::all_of(s.newWords.begin(), s.newWords.end(),
                                                [](const QString &w) { return !w.isEmpty() && CorrectionDiff::isCapitalised(w); });
        const bool namePair = !s.startsSentence && allCapitalised && !s.oldWords.isEmpty()
                              && CorrectionDiff::isCapitalised(s.oldWords.front());
        // With every word known, the change is probably plain editing, such as "form" to "from".
        // Only a name pair or a distinctive spelling such as "GitHub" goes on.
        if (unknown.isEmpty()) {
            const bool distinctive = std::any_of(s.newWords.begin(), s.newWords.end(),
                                                 [](const QString &w) { return hasInnerCapital(w) || hasNumberAndLetter(w); });
            if (!distinctive && !namePair)
                return Verdict::reject(Rule::CommonWord);
        } else if (tests.isLikelyTypo) {
            for (const QString &w : unknown)
                if (tests.isLikelyTypo(w, typoLanguages))
                    return Verdict::reject(Rule::Typo);
        }
        if (!soundsAlike(oldText, newText))
            return Verdict::reject(Rule::SoundsDifferent);
        // A term already in the vocabulary gains only another heard form.
        if (!context.vocabularyKeys.contains(newKey))
            return Verdict::learnWord(newText, heardAs);
        return Verdict::learnHeardAs(newText, heardAs);
    }

    // Here "github" to "GitHub" can still teach a spelling, while "berlin" to "Berlin" is refused.
    const bool distinctive = std::any_of(s.newWords.begin(), s.newWords.end(),
                                         [](const QString &w) { return hasInnerCapital(w) || hasNumberAndLetter(w); });
    if (!distinctive)
        return Verdict::reject(Rule::CaseOrAccentOnly);
    if (!context.vocabularyKeys.contains(newKey))
        return Verdict::learnWord(newText, heardAs);
    return Verdict::reject(Rule::AlreadyKnown);
}

} // namespace qh::CorrectionCandidateFilter
