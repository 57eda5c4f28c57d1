/*
 * Compares dictated text with its edited form, token by token. tokens() normalises and splits a
 * text, and substitutions() aligns two token lists through matchedPairs(), turns the gaps between
 * matches into small replacements and widens these over neighbouring names. For text read from a
 * larger field, cleanedFieldText() strips line decoration and locate() finds the stretch that best
 * resembles a given token list. Ranges are half-open token indices, valid only for the list they
 * were made from.
 */
#include "vocabulary/learning/CorrectionDiff.h"

#include "core/UnicodeText.h"

#include <QHash>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qh::CorrectionDiff {

namespace {

bool isLetterOrNumber(char32_t c)
{
    return unicode::isAlphabetic(c) || unicode::hasNumericValue(c);
}

// A colon and the opening Spanish marks count too, so a capital after any of them is not taken as
// the sign of a name; a comma does not count.
bool isSentenceMark(const Token &t)
{
    static const QStringList marks = {".", "!", "?", ":", QStringLiteral(u"¡"), QStringLiteral(u"¿")};
    return t.kind == Token::Kind::Punctuation && marks.contains(t.text);
}

QString firstCharacter(const QString &word)
{
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(word);
    return bounds.size() > 1 ? word.left(bounds[1]) : word;
}

QStringList wordTexts(const std::vector<Token> &tokens, int start, int end)
{
    QStringList out;
    for (int i = start; i < end; ++i)
        if (tokens[size_t(i)].kind == Token::Kind::Word)
            out.append(tokens[size_t(i)].text);
    return out;
}

std::vector<Token> slice(const std::vector<Token> &tokens, int start, int end)
{
    return std::vector<Token>(tokens.begin() + start, tokens.begin() + end);
}

bool isCapitalisedWord(const Token &t) { return t.kind == Token::Kind::Word && !t.text.isEmpty() && isCapitalised(t.text); }

} // namespace

// Lets Token serve as the key of the QHash in locate(). A field mixed in here must also take part
// in token equality, or equal tokens could hash apart.
size_t qHash(const Token &token, size_t seed) { return qHashMulti(seed, token.text, int(token.kind)); }

bool isCapitalised(const QString &word)
{
    if (word.isEmpty())
        return false;
    const QString first = firstCharacter(word);
    const char32_t c = unicode::codePointAt(first, 0);
    // A code point above 0xFFFF takes two UTF-16 units. A longer first character, such as a letter
    // with a separate accent, is judged by case mapping below.
    const bool single = first.size() == (c > 0xFFFF ? 2 : 1);
    if (single && unicode::isUppercase(c))
        return true;
    // The second condition rules out characters without case: "3" equals its own upper case but
    // also its lower case.
    return unicode::toUpper(first) == first && unicode::toLower(first) != first;
}

// Brings typographic variants to one form, so that "don’t" and "don't" become the same token and
// are not reported as an edit.
QString normalized(const QString &text)
{
    QString out = unicode::nfc(text);
    out.replace(QChar(0x2019), QLatin1Char('\''));
    out.replace(QChar(0x2018), QLatin1Char('\''));
    out.replace(QChar(0x201C), QLatin1Char('"'));
    out.replace(QChar(0x201D), QLatin1Char('"'));
    out.replace(QChar(0x2013), QLatin1Char('-'));
    out.replace(QChar(0x2014), QLatin1Char('-'));
    out.replace(QChar(0x00A0), QLatin1Char(' '));
    out.remove(QChar(0xFFFC));
    return out;
}

std::vector<Token> tokens(const QString &input)
{
    const QString text = normalized(input);
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(text);
    const size_t count = bounds.size() - 1;
    auto charAt = [&](size_t i) { return text.mid(bounds[i], bounds[i + 1] - bounds[i]); };
    auto first = [&](size_t i) { return unicode::codePointAt(text, bounds[i]); };
    std::vector<Token> out;
    size_t i = 0;
    while (i < count) {
        const char32_t c = first(i);
        if (unicode::isWhitespace(c)) {
            ++i;
            continue;
        }
        if (isLetterOrNumber(c)) {
            QString word;
            while (i < count) {
                const char32_t d = first(i);
                if (isLetterOrNumber(d)) {
                    word += charAt(i);
                    ++i;
                } else if ((d == U'\'' || d == U'.' || d == U'-') && i + 1 < count && isLetterOrNumber(first(i + 1))) {
                    // An apostrophe, full stop or hyphen joins a word only when a letter or number
                    // follows: "don't" and "3.5" are one token, while "end." gives "end" and ".".
                    word += charAt(i);
                    ++i;
                } else {
                    break;
                }
            }
            out.push_back({word, Token::Kind::Word});
            continue;
        }
        // Each remaining character becomes its own token, so "?!" gives two.
        out.push_back({charAt(i), Token::Kind::Punctuation});
        ++i;
    }
    return out;
}

// Rebuilds spacing from the tokens instead of restoring the original: one space before each token
// except the first and closing punctuation.
QString joined(const std::vector<Token> &tokens)
{
    static const QString closing = QStringLiteral(",.;:!?)");
    QString out;
    for (size_t i = 0; i < tokens.size(); ++i) {
        const Token &t = tokens[i];
        const bool noSpace = i == 0 || (t.kind == Token::Kind::Punctuation && t.text.size() == 1 && closing.contains(t.text));
        if (!noSpace)
            out += QLatin1Char(' ');
        out += t.text;
    }
    return out;
}

// Longest common subsequence. The pairs returned rise strictly on both sides, which
// substitutions() relies on to find the gaps.
std::vector<std::pair<int, int>> matchedPairs(const std::vector<Token> &a, const std::vector<Token> &b)
{
    std::vector<std::pair<int, int>> pairs;
    const size_t m = a.size();
    const size_t n = b.size();
    if (m == 0 || n == 0)
        return pairs;
    // cell(i, j) is the longest match between the tail of a from i and the tail of b from j. The
    // extra row and column of zeros stand for empty tails, so filling runs from the end.
    std::vector<int> table((m + 1) * (n + 1), 0);
    auto cell = [&](size_t i, size_t j) -> int & { return table[i * (n + 1) + j]; };
    for (size_t i = m; i-- > 0;)
        for (size_t j = n; j-- > 0;)
            cell(i, j) = a[i] == b[j] ? cell(i + 1, j + 1) + 1 : std::max(cell(i + 1, j), cell(i, j + 1));
    size_t i = 0, j = 0;
    // Follows the larger neighbour and on a tie skips a token of a. "we met Marc today" against
    // "we met Mark today" gives (0,0), (1,1), (3,3).
    while (i < m && j < n) {
        if (a[i] == b[j]) {
            pairs.emplace_back(int(i), int(j));
            ++i;
            ++j;
        } else if (cell(i + 1, j) < cell(i, j + 1)) {
            ++j;
        } else {
            ++i;
        }
    }
    return pairs;
}

bool startsSentence(int index, const std::vector<Token> &tokens)
{
    if (index <= 0)
        return true;
    return isSentenceMark(tokens[size_t(index - 1)]);
}

// Extends a replacement of capitalised words over equal capitalised neighbours, up to three new
// words, so "Smit" to "Smith" after "Anna" becomes "Anna Smit" to "Anna Smith". The old range
// comes back too, because the caller needs the new start to set startsSentence.
std::pair<Substitution, Range> widenedAcrossNames(const Substitution &s, const std::vector<Token> &oldTokens,
                                                  const std::vector<Token> &newTokens, Range oldRange, Range newRange)
{
    if (s.newWords.isEmpty() || s.newWords.size() > 2)
        return {s, oldRange};
    for (const QString &w : s.newWords)
        if (w.isEmpty() || !isCapitalised(w))
            return {s, oldRange};
    int count = int(s.newWords.size());
    Range o = oldRange;
    Range n = newRange;
    while (count < 3 && o.start > 0 && n.start > 0) {
        const Token &before = oldTokens[size_t(o.start - 1)];
        const Token &beforeNew = newTokens[size_t(n.start - 1)];
        if (before.text != beforeNew.text || !isCapitalisedWord(before) || !isCapitalisedWord(beforeNew))
            break;
        // The first word of a sentence is capitalised anyway, so it is not taken as part of the
        // name.
        if (startsSentence(o.start - 1, oldTokens))
            break;
        --o.start;
        --n.start;
        ++count;
    }
    while (count < 3 && o.end < int(oldTokens.size()) && n.end < int(newTokens.size())) {
        const Token &after = oldTokens[size_t(o.end)];
        const Token &afterNew = newTokens[size_t(n.end)];
        if (after.text != afterNew.text || !isCapitalisedWord(after) || !isCapitalisedWord(afterNew))
            break;
        ++o.end;
        ++n.end;
        ++count;
    }
    if (o == oldRange && n == newRange)
        return {s, oldRange};
    Substitution widened;
    widened.old = joined(slice(oldTokens, o.start, o.end));
    widened.replacement = joined(slice(newTokens, n.start, n.end));
    widened.oldWords = wordTexts(oldTokens, o.start, o.end);
    widened.newWords = wordTexts(newTokens, n.start, n.end);
    return {widened, o};
}

// Returns nullopt when the texts are too far apart to compare, and an empty list when they are
// comparable but hold no usable replacement.
std::optional<std::vector<Substitution>> substitutions(const std::vector<Token> &oldTokens, const std::vector<Token> &newTokens)
{
    const int m = int(oldTokens.size());
    const int n = int(newTokens.size());
    if (m == 0 && n == 0)
        return std::vector<Substitution>();
    std::vector<std::pair<int, int>> pairs = matchedPairs(oldTokens, newTokens);
    // Divides by the longer list, so added text lowers the share as well: 6 matches in 10 tokens
    // still pass, 6 in 11 do not.
    if (double(pairs.size()) / double(std::max(m, n)) < 0.6)
        return std::nullopt;
    // A sentinel match just past both ends closes the last gap, as the start value (-1, -1) opens
    // the first.
    pairs.emplace_back(m, n);
    struct Run {
        Range old;
        Range fresh;
    };
    std::vector<Run> runs;
    std::pair<int, int> previous{-1, -1};
    for (const auto &pair : pairs) {
        // A gap exists where a pair does not directly follow the one before. In the example of
        // matchedPairs(), (3,3) after (1,1) gives the run 2 to 3 on both sides.
        if (!(pair.first == previous.first + 1 && pair.second == previous.second + 1))
            runs.push_back({{previous.first + 1, pair.first}, {previous.second + 1, pair.second}});
        previous = pair;
    }
    if (runs.size() > 3)
        return std::nullopt;
    std::vector<Substitution> out;
    for (const Run &run : runs) {
        // Only a run with a matched token before and after it is used; one at either end lacks
        // that anchor.
        if (run.old.start == 0 || run.fresh.start == 0 || run.old.end == m || run.fresh.end == n)
            continue;
        const QStringList oldWords = wordTexts(oldTokens, run.old.start, run.old.end);
        const QStringList newWords = wordTexts(newTokens, run.fresh.start, run.fresh.end);
        // Drops pure insertions and deletions, changes of punctuation alone, and rewrites of more
        // than three words.
        if (oldWords.isEmpty() || newWords.isEmpty() || oldWords.size() > 3 || newWords.size() > 3)
            continue;
        Substitution s;
        s.old = joined(slice(oldTokens, run.old.start, run.old.end));
        s.replacement = joined(slice(newTokens, run.fresh.start, run.fresh.end));
        s.oldWords = oldWords;
        s.newWords = newWords;
        auto [widened, oldRange] = widenedAcrossNames(s, oldTokens, newTokens, run.old, run.fresh);
        widened.startsSentence = startsSentence(oldRange.start, oldTokens);
        out.push_back(widened);
    }
    return out;
}

QString cleanedFieldText(const QString &text)
{
    QStringList kept;
    auto isHorizontalSpace = [](char32_t c) { return c == U'\t' || unicode::isSpaceSeparator(c); };
    auto trim = [&](QString line) {
        qsizetype s = 0, e = line.size();
        while (s < e && isHorizontalSpace(line.at(s).unicode()))
            ++s;
        while (e > s && isHorizontalSpace(line.at(e - 1).unicode()))
            --e;
        return line.mid(s, e - s);
    };
    // A carriage return before a line feed belongs to the break.
    QString unified = text;
    unified.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (QString line : unified.split(QLatin1Char('\n'))) {
        QString cleaned;
        // Removes box-drawing and block characters, so that "│ > hello │" ends up as "hello".
        for (QChar c : line)
            if (c.unicode() < 0x2500 || c.unicode() > 0x259F)
                cleaned.append(c);
        cleaned = trim(cleaned);
        static const QString prompts = QStringLiteral(u">❯›$%#");
        // Repeats after each trim, so stacked prompt marks such as "$ >" go as well.
        while (!cleaned.isEmpty() && prompts.contains(cleaned.at(0)))
            cleaned = trim(cleaned.mid(1));
        if (!cleaned.isEmpty())
            kept.append(cleaned);
    }
    return kept.join(QLatin1Char(' '));
}

// Finds the window of the haystack whose common subsequence with the needle, divided by the longer
// of the two lengths, is highest and at least s. A cheap first pass picks possible starts and a
// second scores them exactly. An empty needle or haystack, or a needle above 400 tokens, gives the
// default Location.
Location locate(const std::vector<Token> &needle, const std::vector<Token> &haystack,
                const std::function<bool()> &shouldGiveUp, double s)
{
    const int n = int(needle.size());
    const int m = int(haystack.size());
    if (n == 0 || n > 400 || m == 0)
        return {};
    // For 20 tokens the slack is 4 and windows run from 16 to 24; for 4 tokens, from 2 to 6.
    const int slack = n >= 10 ? n / 5 : 2;
    const int shortest = std::max(1, n - slack);
    const int longest = n + slack;
    if (m < shortest)
        return {};

    // Equal needle tokens share a dense number from 0 up, which later indexes the masks. Haystack
    // tokens absent from the needle get -1 and match nothing.
    QHash<Token, int> ids;
    std::vector<int> needleIds(static_cast<size_t>(n));
    for (int j = 0; j < n; ++j) {
        auto it = ids.constFind(needle[size_t(j)]);
        if (it == ids.cend())
            it = ids.insert(needle[size_t(j)], int(ids.size()));
        needleIds[size_t(j)] = *it;
    }
    std::vector<int> hayIds(static_cast<size_t>(m));
    for (int i = 0; i < m; ++i)
        hayIds[size_t(i)] = ids.value(haystack[size_t(i)], -1);

    // Phase 1: indel distance of the needle against any substring ending at i.
    const int limit = int(std::floor(double(longest) * 2.0 * (1.0 - s))) + 1;
    // A window scoring s or more lies within 2 * longest * (1 - s) insertions and deletions, so
    // the limit above drops none; the added 1 absorbs rounding. For longest 24 and s 0.75 it is
    // 13.
    std::vector<int> prev(size_t(n) + 1), cur(size_t(n) + 1);
    for (int j = 0; j <= n; ++j)
        prev[size_t(j)] = j;
    std::vector<int> diff(size_t(m) + 2, 0);
    for (int i = 1; i <= m; ++i) {
        if (i % 64 == 0 && shouldGiveUp && shouldGiveUp())
            return {Location::Kind::GaveUp, {}};
        // Zero cost here lets a match begin at any haystack position.
        cur[0] = 0;
        for (int j = 1; j <= n; ++j) {
            int v = std::min(prev[size_t(j)] + 1, cur[size_t(j - 1)] + 1);
            if (needleIds[size_t(j - 1)] == hayIds[size_t(i - 1)])
                v = std::min(v, prev[size_t(j - 1)]);
            cur[size_t(j)] = v;
        }
        if (cur[size_t(n)] <= limit) {
            // A window ending at i can start from i - longest to i - shortest. Marking just the
            // two ends in diff and summing later avoids touching each start: lengths 2 to 6 with i
            // = 10 mark starts 4 to 8.
            const int from = std::max(0, i - longest);
            const int to = std::min(m - shortest, i - shortest);
            if (from <= to) {
                diff[size_t(from)] += 1;
                diff[size_t(to) + 1] -= 1;
            }
        }
        std::swap(prev, cur);
    }
    std::vector<bool> candidate(size_t(m) + 1, false);
    int running = 0;
    for (int j = 0; j <= m; ++j) {
        running += diff[size_t(j)];
        candidate[size_t(j)] = running > 0;
    }

    // Phase 2: bit-parallel LCS of the needle against each candidate window.
    const int words = (n + 63) / 64;
    std::vector<std::vector<uint64_t>> masks(size_t(ids.size()), std::vector<uint64_t>(size_t(words), 0));
    for (int k = 0; k < n; ++k)
        masks[size_t(needleIds[size_t(k)])][size_t(k / 64)] |= uint64_t(1) << (k % 64);
    std::optional<Range> best;
    double bestScore = 0;
    std::vector<uint64_t> v(static_cast<size_t>(words));
    // Runs from the end backwards, and only a strictly higher score replaces the best, so on a tie
    // the later start wins, and for one start the shorter window.
    for (int J = m - shortest; J >= 0; --J) {
        if (!candidate[size_t(J)])
            continue;
        // The same stopping rule as at the end of the loop. J is not scored yet, so the distance
        // is measured from J + 1.
        if (best && best->start - J - 1 >= n)
            return {Location::Kind::Found, *best};
        if (shouldGiveUp && shouldGiveUp())
            return {Location::Kind::GaveUp, {}};
        std::fill(v.begin(), v.end(), ~uint64_t(0));
        const int maxLength = std::min(longest, m - J);
        // v carries over from one length to the next, so a single pass scores all windows that
        // start at J. Each zero bit stands for one matched needle token.
        for (int length = 1; length <= maxLength; ++length) {
            const int id = hayIds[size_t(J + length - 1)];
            if (id >= 0) {
                const std::vector<uint64_t> &mask = masks[size_t(id)];
                // Adds across 64-bit words by hand. Either addition can wrap, so both are checked
                // for the carry into the next word.
                uint64_t carry = 0;
                for (int w = 0; w < words; ++w) {
                    const uint64_t value = v[size_t(w)];
                    const uint64_t x = value & mask[size_t(w)];
                    uint64_t sum = value + x;
                    const uint64_t overflow = sum < value ? 1 : 0;
                    sum += carry;
                    carry = overflow | (sum < carry ? 1 : 0);
                    v[size_t(w)] = sum | (value & ~mask[size_t(w)]);
                }
            }
            if (length < shortest)
                continue;
            int ones = 0;
            for (int w = 0; w < words; ++w) {
                uint64_t bits = v[size_t(w)];
                // Bits past the needle's end are masked off: with n = 70 the second word has 6
                // valid bits. A full word skips this because shifting by 64 is undefined.
                const int valid = std::min(64, n - w * 64);
                if (valid < 64)
                    bits &= (uint64_t(1) << valid) - 1;
                ones += std::popcount(bits);
            }
            const double score = double(n - ones) / double(std::max(n, length));
            // Requiring a score above zero keeps a window with nothing in common from being
            // returned when s is 0.
            if (score >= s && ((!best && score > 0) || score > bestScore)) {
                best = Range{J, J + length};
                bestScore = score;
            }
        }
        if (best && best->start - J >= n)
            return {Location::Kind::Found, *best};
    }
    if (best)
        return {Location::Kind::Found, *best};
    return {};
}

} // namespace qh::CorrectionDiff
