/*
 * Prepares terms for matching and picks likely names out of the text around a caret. The
 * constructor sorts its inputs by source and append() then drops those that fold to nothing,
 * repeat an earlier term or exceed the limit, building an Entry from each of the rest. adding()
 * runs the same append() on a copy, so a lexicon in use stays as it is. On the other side,
 * screenInputs() feeds the text before and after the caret through screenTerms() and wraps the
 * results as Inputs, ready for the constructor or adding().
 */
#include "vocabulary/text/TermLexicon.h"

#include "vocabulary/text/Folding.h"
#include "core/UnicodeText.h"

#include <algorithm>

namespace qh {

namespace {

// Looked up with the lower-cased word, so entries must be lower case. Accents are not folded:
// "Miércoles" is found, "Miercoles" is not.
const QSet<QString> &screenStopWords()
{
    static const QSet<QString> words = [] {
        QSet<QString> s;
        for (const char16_t *w : {u"i", u"the", u"a", u"an", u"and", u"or", u"of", u"to", u"in", u"on", u"for",
                                  u"it", u"is", u"this", u"that", u"el", u"la", u"los", u"las", u"un", u"una",
                                  u"y", u"o", u"de", u"en", u"que", u"por", u"con", u"para", u"es", u"lunes",
                                  u"martes", u"miércoles", u"jueves", u"viernes", u"sábado", u"domingo",
                                  u"monday", u"tuesday", u"wednesday", u"thursday", u"friday", u"saturday",
                                  u"sunday"})
            s.insert(QString::fromUtf16(w));
        return s;
    }();
    return words;
}

// Code points of a text (characters judged by their first code point are close enough here:
// screen text rarely carries combining marks, and folding handles them for the keys).
std::vector<char32_t> codePoints(const QString &text)
{
    std::vector<char32_t> out;
    // The count of UTF-16 units is an upper bound: there are never more code points than units.
    out.reserve(size_t(text.size()));
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = unicode::codePointAt(text, i);
        out.push_back(c);
        // A code point above 0xFFFF takes a surrogate pair, so the index must skip both units.
        i += c > 0xFFFF ? 2 : 1;
    }
    return out;
}

// Splits a text into graphemes, each held as its code points. Neighbouring boundaries delimit one
// grapheme, so n + 1 boundaries give n of them, and b + 1 < size() also covers an empty list.
// Callers take front() of each grapheme without a check.
std::vector<std::vector<char32_t>> characters(const QString &text)
{
    std::vector<std::vector<char32_t>> out;
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    for (size_t b = 0; b + 1 < bounds.size(); ++b)
        out.push_back(codePoints(text.mid(bounds[b], bounds[b + 1] - bounds[b])));
    return out;
}

} // namespace

// Expects `words` to be the folded, non-empty words of input.term, as append() passes them; `term`
// keeps the spelling as written.
TermLexicon::Entry::Entry(const Input &input, const QStringList &words)
    : term(input.term)
    , source(input.source)
    , foldedWords(words)
{
    // Seeded with one empty key so that the first word has something to extend; an empty vector
    // would leave every product empty.
    std::vector<PhoneticKey> combined{PhoneticKey()};
    for (const QString &word : words) {
        const std::string utf8 = word.toStdString();
        std::vector<PhoneticKey> wordReadings = englishReadings(utf8);
        const PhoneticKey own = phoneticKey(utf8);
        // The Spanish-valued key joins the English readings unless they already include it.
        if (std::find(wordReadings.begin(), wordReadings.end(), own) == wordReadings.end())
            wordReadings.push_back(own);
        std::vector<PhoneticKey> next;
        next.reserve(std::min<size_t>(16, combined.size() * wordReadings.size()));
        for (const PhoneticKey &r : combined) {
            for (const PhoneticKey &w : wordReadings) {
                // Stops the product at 16 readings per term, which would otherwise multiply with
                // each word. With five readings a word, two words make 25 combinations: the first
                // three readings of word one pair with all five of word two, the fourth with one.
                // The break leaves the inner loop only, but later rounds break at once.
                if (next.size() >= 16)
                    break;
                next.push_back(r + w);
            }
        }
        combined = std::move(next);
    }
    for (const PhoneticKey &r : combined) {
        // Normalised after joining, because equal symbols can meet where two words touch.
        // Different raw keys may become equal here, hence the second duplicate check.
        PhoneticKey n = normalizedKey(r);
        if (std::find(readings.begin(), readings.end(), n) == readings.end())
            readings.push_back(std::move(n));
    }
    if (!readings.empty()) {
        shortestReading = int(readings.front().size());
        longestReading = shortestReading;
        for (const PhoneticKey &r : readings) {
            shortestReading = std::min(shortestReading, int(r.size()));
            longestReading = std::max(longestReading, int(r.size()));
        }
    }
    for (const auto &[text, count] : input.heardAs) {
        const QString folded = foldedKey(text);
        // heardAs and heardAsReadings run in parallel: index i of one belongs to index i of the
        // other, so both must grow together.
        heardAs.push_back({folded, count});
        heardAsReadings.push_back(phoneticKey(folded.split(QLatin1Char(' '), Qt::SkipEmptyParts)));
    }
    // Stored folded, so a lookup has to use foldedKey() too.
    for (const QString &rejected : input.rejectedHeardAs)
        rejectedHeardAs.insert(foldedKey(rejected));

    const std::vector<std::vector<char32_t>> chars = characters(input.term);
    // Capitals count after the first character of each word: "Kevin Liu" is ordinary, while
    // "iPhone" and "KEVIN" are written in a form of their own.
    bool atWordStart = true;
    for (size_t i = 0; i < chars.size() && !hasDistinctiveForm; ++i) {
        const char32_t c = chars[i].front();
        if (unicode::isWhitespace(c)) {
            atWordStart = true;
            continue;
        }
        // Plain assignment is enough, since the loop ends once the flag is true. In "iPhone" the i
        // is passed over as a word start and the P sets the flag; in "Kevin Liu" the space makes L
        // a word start again.
        if (!atWordStart)
            hasDistinctiveForm = unicode::isUppercase(c);
        atWordStart = false;
    }
    // A number counts at any position, even as the first character.
    for (size_t i = 0; i < chars.size() && !hasDistinctiveForm; ++i)
        hasDistinctiveForm = unicode::isNumber(chars[i].front());
    letters = words.join(QString());
}

TermLexicon::TermLexicon(const std::vector<Input> &inputs)
{
    std::vector<Input> sorted = inputs;
    // append() keeps the first of equal terms and stops at the limit, so dictionary terms must
    // come before screen terms to win both contests. The stable sort keeps the caller's order
    // within one source.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Input &a, const Input &b) { return int(a.source) < int(b.source); });
    QSet<QString> seen;
    append(sorted, seen);
}

// `seen` must already hold the joined folded words of every present entry, or duplicates get in.
void TermLexicon::append(const std::vector<Input> &inputs, QSet<QString> &seen)
{
    for (const Input &input : inputs) {
        const QStringList words = foldedWords(input.term);
        if (words.isEmpty())
            continue;
        const QString key = words.join(QLatin1Char(' '));
        // Spellings that fold to the same words are one term. The later one is dropped whole, its
        // heard forms included.
        if (seen.contains(key))
            continue;
        if (m_entries.size() >= size_t(maximumEntries))
            continue;
        seen.insert(key);
        m_entries.emplace_back(input, words);
    }
}

// Existing entries win over equal new ones, and the new ones are taken in the given order,
// unsorted by source. A lexicon already at the limit comes back unchanged.
TermLexicon TermLexicon::adding(const std::vector<Input> &inputs) const
{
    TermLexicon copy = *this;
    if (inputs.empty())
        return copy;
    QSet<QString> seen;
    for (const Entry &e : m_entries)
        seen.insert(e.foldedWords.join(QLatin1Char(' ')));
    copy.append(inputs, seen);
    return copy;
}

QStringList TermLexicon::screenTerms(const QString &text)
{
    QStringList terms;
    QStringList run;
    bool atSentenceStart = true;
    // A run of more than three capitalised words, such as a headline, is dropped whole rather than
    // cut.
    auto closeRun = [&] {
        if (!run.isEmpty() && run.size() <= 3)
            terms.append(run.join(QLatin1Char(' ')));
        run.clear();
    };

    // Pages put no-break and narrow spaces between names ("Maria\u00A0Lopez"): every Unicode
    // space parts words.
    const QStringList tokens = unicode::splitAtWhitespace(text);
    for (const QString &token : tokens) {
        // Trim punctuation (except "-" and ".") from both ends, then full stops.
        std::vector<std::vector<char32_t>> chars = characters(token);
        auto trimmable = [](const std::vector<char32_t> &c) {
            return unicode::isPunctuation(c.front()) && c.front() != U'-' && c.front() != U'.';
        };
        // The order matters: in `jest."` the quote has to go before the full stop is at the end.
        // Stops inside a word stay, as in "Node.js". A token of marks alone leaves start == end
        // and an empty word.
        size_t start = 0;
        size_t end = chars.size();
        while (start < end && trimmable(chars[start]))
            ++start;
        while (end > start && trimmable(chars[end - 1]))
            --end;
        while (start < end && chars[start].size() == 1 && chars[start].front() == U'.')
            ++start;
        while (end > start && chars[end - 1].size() == 1 && chars[end - 1].front() == U'.')
            --end;
        std::vector<std::vector<char32_t>> word(chars.begin() + qsizetype(start), chars.begin() + qsizetype(end));

        // Read from the untrimmed token, because trimming removes the very marks that end a
        // sentence.
        const char32_t last = chars.empty() ? 0 : chars.back().front();
        const bool endsSentence = last == U'.' || last == U'!' || last == U'?' || last == U':' || last == U';';

        QString wordText;
        for (const auto &c : word)
            for (char32_t cp : c)
                wordText.append(QString::fromUcs4(&cp, 1));

        bool hasLetter = false;
        for (const auto &c : word)
            hasLetter = hasLetter || unicode::isLetter(c.front());

        // Also keeps empty words from the front() calls below. A stop word parts names: "met Ana
        // and Ben" gives "Ana" and "Ben", not one phrase.
        if (word.size() < 2 || !hasLetter || screenStopWords().contains(unicode::toLower(wordText))) {
            closeRun();
            atSentenceStart = endsSentence;
            continue;
        }

        bool upperAfterFirst = false;
        bool anyLower = false;
        bool anyNumber = false;
        int letterCount = 0;
        bool allUpperOrNumber = true;
        for (size_t i = 0; i < word.size(); ++i) {
            const char32_t c = word[i].front();
            const bool upper = unicode::isUppercase(c);
            if (i > 0 && upper)
                upperAfterFirst = true;
            if (unicode::isLowercase(c))
                anyLower = true;
            const bool number = unicode::isNumber(c);
            if (number)
                anyNumber = true;
            if (unicode::isLetter(c))
                ++letterCount;
            if (!upper && !number)
                allUpperOrNumber = false;
        }
        // Three forms qualify: "iPhone" has a capital after its first character and a lower-case
        // letter, "mp3" has a number and two letters, "API" is short and all capitals. "URGENT"
        // fails, having six characters and no lower-case letter.
        const bool distinctive = (upperAfterFirst && anyLower) || (anyNumber && letterCount >= 2)
                                 || (word.size() <= 5 && allUpperOrNumber);
        if (distinctive) {
            // Closing the run first keeps the terms in text order.
            closeRun();
            terms.append(wordText);
        } else if (unicode::isUppercase(word.front().front()) && !atSentenceStart) {
            // A capital at a sentence start says nothing about a name. In "Send Maria Lopez the
            // file", "Send" is passed over, the next two words form a run and "the" closes it as
            // "Maria Lopez".
            run.append(wordText);
        } else {
            closeRun();
        }
        if (endsSentence) {
            closeRun();
            atSentenceStart = true;
        } else {
            atSentenceStart = false;
        }
    }
    // The text may end in the middle of a run.
    closeRun();
    return terms;
}

std::vector<TermLexicon::Input> TermLexicon::screenInputs(const std::optional<CaretText> &context)
{
    std::vector<Input> inputs;
    if (!context)
        return inputs;
    const bool noSelection = !context->selection || context->selection->isEmpty();
    if (context->before.isEmpty() && context->after.isEmpty() && noSelection)
        return inputs;

    QStringList candidates = screenTerms(context->before);
    // Reversed so that the terms nearest the caret come first and survive the limit below. The
    // text before the caret is served first and can use up all 48 places.
    std::reverse(candidates.begin(), candidates.end());
    candidates += screenTerms(context->selection.value_or(QString()) + QLatin1Char(' ') + context->after);

    // Text read from the screen gets the source that sorts last, so it yields to equal terms from
    // elsewhere when the constructor orders them.
    const Source source = context->source == CaretText::Source::Screen ? Source::ScreenOCR : Source::Screen;
    QSet<QString> taken;
    for (const QString &candidate : candidates) {
        if (inputs.size() >= size_t(maximumScreenInputs))
            break;
        // Ignores case only; spellings that differ in accents both pass here and meet the folded
        // check in append().
        const QString lower = unicode::toLower(candidate);
        if (taken.contains(lower))
            continue;
        taken.insert(lower);
        inputs.push_back({candidate, source, {}, {}});
    }
    return inputs;
}

} // namespace qh
