/*
 * Compiles replacement rules into patterns and rewrites text with them in three stages. compile()
 * splits enabled rules into ranked variants, replacementCandidates() collects their matches even
 * where they overlap, and applyReplacementCandidates() settles the overlaps and builds the output.
 * Rules and text pass through the same tokenizer, so they meet on lowercased, normalized words; a
 * variant with no word in it is searched for literally instead. Offsets are UTF-16 positions in
 * the text, except the UTF-8 ones that replacementMatchRanges() returns.
 */
#include "vocabulary/dictionary/ReplacementMatching.h"

#include "core/UnicodeText.h"

#include <algorithm>

namespace qh {

namespace {

// Characters that tie neighbouring words into one expression: full stop, hyphens and dashes,
// apostrophes, underscore, slashes and the at sign. A plain-word variant must not match just one
// part of such an expression.
bool isJoiner(char32_t c)
{
    switch (c) {
    case 0x002E: case 0x002D: case 0x2010: case 0x2011: case 0x2012: case 0x2013: case 0x2014:
    case 0x0027: case 0x2019: case 0x005F: case 0x002F: case 0x005C: case 0x0040:
        return true;
    default:
        return false;
    }
}

// Covers LF to CR, NEL and the Unicode line and paragraph separators. All of them fit in one
// UTF-16 unit, so callers may test unit by unit.
bool isLineBreak(char32_t c)
{
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Graphemes of a text, for stepping by characters.
struct Characters {
    explicit Characters(const QString &text) : bounds(unicode::graphemeBoundaries(text)) {}

    // Index of the boundary at `offset`, or -1 when `offset` is not a boundary.
    qsizetype indexOf(qsizetype offset) const
    {
        // The binary search relies on the boundaries being in ascending order. An offset that
        // falls inside a grapheme yields -1, which callers use to refuse matches that would cut a
        // character in two.
        auto it = std::lower_bound(bounds.begin(), bounds.end(), offset);
        if (it == bounds.end() || *it != offset)
            return -1;
        return it - bounds.begin();
    }
    // The boundaries include both ends of the text, so there is one more of them than there are
    // characters.
    qsizetype count() const { return qsizetype(bounds.size()) - 1; }

    std::vector<qsizetype> bounds;
};

qsizetype characterCount(const QString &text) { return qsizetype(unicode::graphemeBoundaries(text).size()) - 1; }

// True for an empty gap as well, so callers test for emptiness first where that matters.
bool allWhitespace(QStringView gap)
{
    for (qsizetype i = 0; i < gap.size(); ++i)
        if (!unicode::isWhitespace(gap.at(i).unicode()))
            return false;
    return true;
}

bool containsLineBreak(QStringView gap)
{
    for (QChar c : gap)
        if (isLineBreak(c.unicode()))
            return true;
    return false;
}

// True as soon as one code point is neither alphanumeric nor a mark. Marks don't count as a
// boundary because they belong to the letter before them.
bool isBoundaryCharacter(QStringView character)
{
    for (qsizetype i = 0; i < character.size();) {
        const char32_t c = unicode::codePointAt(character.toString(), i);
        if (!unicode::isAlphanumeric(c) && !unicode::isMark(c))
            return true;
        // Code points above U+FFFF take two UTF-16 units.
        i += c > 0xFFFF ? 2 : 1;
    }
    return false;
}

// Decides whether the text between two matched words fits what the rule had there. Neither
// whitespace nor literal separators match across a line break, so a phrase is not joined over two
// lines.
bool separatorMatches(const DictionaryReplacementSeparatorSpec &spec, QStringView gap)
{
    switch (spec.kind) {
    case DictionaryReplacementSeparatorSpec::Kind::Empty:
        return gap.isEmpty();
    case DictionaryReplacementSeparatorSpec::Kind::Whitespace:
        return !gap.isEmpty() && allWhitespace(gap) && !containsLineBreak(gap);
    case DictionaryReplacementSeparatorSpec::Kind::Literal: {
        // Tested before trimming, which would otherwise remove a line break at either edge of the
        // gap and hide it.
        if (containsLineBreak(gap))
            return false;
        const QString trimmed = unicode::trimmedWhitespace(gap.toString());
        // Whitespace around the literal is ignored, so a rule written "foo/bar" also fits "foo /
        // bar".
        return !trimmed.isEmpty() && unicode::equalsIgnoringCase(trimmed, spec.literal);
    }
    }
    return false;
}

// The ranking used throughout: higher specificity first, then the lower order, meaning the variant
// that came earlier in the rule list.
bool moreSpecific(const DictionaryReplacementSpecificity &a, qint64 orderA, const DictionaryReplacementSpecificity &b,
                  qint64 orderB)
{
    if (a != b)
        return a > b;
    return orderA < orderB;
}

template<typename V>
void sortVariants(std::vector<V> &list)
{
    std::stable_sort(list.begin(), list.end(),
                     [](const V &a, const V &b) { return moreSpecific(a.specificity, a.order, b.specificity, b.order); });
}

} // namespace

std::vector<DictionaryReplacementWordToken> replacementWordTokens(const QString &text)
{
    std::vector<DictionaryReplacementWordToken> tokens;
    for (const unicode::WordSpan &span : unicode::wordSegments(text)) {
        const QString word = text.mid(span.start, span.end - span.start);
        // Both the spelling found and the comparison key are kept. Normalizing after lowercasing
        // makes composed and decomposed accents compare equal.
        tokens.push_back({word, unicode::nfc(unicode::toLower(word)), span.start, span.end});
    }
    return tokens;
}

// Splits one source phrase into words, the separators between them, and any literal text before
// the first and after the last word. For example "foo - bar!" gives the words foo and bar, one
// literal separator "-", the suffix "!" and specificity {2, 2, 10}: two words, two literal parts,
// ten characters.
DictionaryReplacementCompiledVariant compileVariant(const QString &source, const QString &replacementText, qint64 order)
{
    const std::vector<DictionaryReplacementWordToken> tokens = replacementWordTokens(source);
    const qint64 length = characterCount(source);
    // A source without words, such as "->", has no first token to be looked up by and is kept
    // whole, with zero words and zero literals in its specificity.
    if (tokens.empty())
        return DictionaryReplacementLiteralOnlyVariant{source, replacementText, {0, 0, length}, order};

    DictionaryReplacementWordVariant v;
    v.prefixLiteral = source.left(tokens.front().start);
    v.suffixLiteral = source.mid(tokens.back().end);
    qint64 literalCount = 0;
    for (size_t i = 0; i + 1 < tokens.size(); ++i) {
        const QStringView gap = QStringView(source).mid(tokens[i].end, tokens[i + 1].start - tokens[i].end);
        DictionaryReplacementSeparatorSpec spec;
        if (gap.isEmpty()) {
            spec.kind = DictionaryReplacementSeparatorSpec::Kind::Empty;
        } else if (allWhitespace(gap)) {
            spec.kind = DictionaryReplacementSeparatorSpec::Kind::Whitespace;
        } else {
            const QString trimmed = unicode::trimmedWhitespace(gap.toString());
            if (trimmed.isEmpty()) {
                spec.kind = DictionaryReplacementSeparatorSpec::Kind::Whitespace;
            } else {
                spec.kind = DictionaryReplacementSeparatorSpec::Kind::Literal;
                spec.literal = trimmed;
                ++literalCount;
            }
        }
        v.separators.push_back(spec);
    }
    for (const auto &t : tokens)
        v.normalizedTokens.append(t.normalized);
    v.firstNormalizedToken = v.normalizedTokens.front();
    v.replacementText = replacementText;
    v.order = order;
    v.specificity = {qint64(tokens.size()),
                     literalCount + (v.prefixLiteral.isEmpty() ? 0 : 1) + (v.suffixLiteral.isEmpty() ? 0 : 1), length};
    // Only a variant made purely of words needs the joiner check; one with punctuation of its own
    // already states what must surround or separate its words.
    v.requiresJoinerIsolation = v.prefixLiteral.isEmpty() && v.suffixLiteral.isEmpty() && literalCount == 0;
    return v;
}

// A comma in a rule's original text separates alternatives that share one replacement, so "foo,
// bar" compiles to two variants. Blank alternatives are skipped and use up no order number.
DictionaryReplacementCompiledPatterns DictionaryReplacementCompiledPatterns::compile(const std::vector<WordReplacement> &rules)
{
    DictionaryReplacementCompiledPatterns patterns;
    qint64 order = 0;
    for (const WordReplacement &rule : rules) {
        if (!rule.isEnabled)
            continue;
        const QStringList pieces = rule.originalText.split(QLatin1Char(','), Qt::SkipEmptyParts);
        for (const QString &piece : pieces) {
            const QString source = unicode::trimmedWhitespace(piece);
            if (source.isEmpty())
                continue;
            DictionaryReplacementCompiledVariant variant = compileVariant(source, rule.replacementText, order++);
            // The key is read before the variant is moved, since the move itself happens inside
            // push_back.
            if (auto *word = std::get_if<DictionaryReplacementWordVariant>(&variant))
                patterns.wordVariantsByFirstToken[word->firstNormalizedToken].push_back(std::move(*word));
            else
                patterns.literalOnlyVariants.push_back(std::get<DictionaryReplacementLiteralOnlyVariant>(variant));
        }
    }
    for (auto it = patterns.wordVariantsByFirstToken.begin(); it != patterns.wordVariantsByFirstToken.end(); ++it)
        sortVariants(it.value());
    sortVariants(patterns.literalOnlyVariants);
    return patterns;
}

// Returns every match found, overlapping ones included; choosing between them is left to
// applyReplacementCandidates().
std::vector<DictionaryReplacementCandidate> replacementCandidates(const QString &text,
                                                                  const DictionaryReplacementCompiledPatterns &patterns)
{
    std::vector<DictionaryReplacementCandidate> candidates;
    if (text.isEmpty() || patterns.isEmpty())
        return candidates;
    const Characters chars(text);
    // The index must be below chars.count(), because the boundary after it is read too.
    auto characterAt = [&](qsizetype index) {
        return QStringView(text).mid(chars.bounds[size_t(index)], chars.bounds[size_t(index) + 1] - chars.bounds[size_t(index)]);
    };

    if (!patterns.wordVariantsByFirstToken.isEmpty()) {
        const std::vector<DictionaryReplacementWordToken> tokens = replacementWordTokens(text);
        for (size_t n = 0; n < tokens.size(); ++n) {
            const auto bucket = patterns.wordVariantsByFirstToken.constFind(tokens[n].normalized);
            if (bucket == patterns.wordVariantsByFirstToken.cend())
                continue;
            for (const DictionaryReplacementWordVariant &v : *bucket) {
                const size_t count = size_t(v.normalizedTokens.size());
                if (n + count > tokens.size() || tokens[n].normalized != v.firstNormalizedToken)
                    continue;
                bool ok = true;
                // Separator k - 1 sits between words k - 1 and k, so the gap and the following
                // word are checked together.
                for (size_t k = 1; k < count && ok; ++k) {
                    const QStringView gap = QStringView(text).mid(tokens[n + k - 1].end, tokens[n + k].start - tokens[n + k - 1].end);
                    ok = separatorMatches(v.separators[k - 1], gap) && tokens[n + k].normalized == v.normalizedTokens[qsizetype(k)];
                }
                if (!ok)
                    continue;
                qsizetype start = tokens[n].start;
                qsizetype end = tokens[n + count - 1].end;
                if (!v.prefixLiteral.isEmpty()) {
                    // Steps back from the first word by as many characters as the prefix has. For
                    // "#foo" in "a #foo" the word starts at 3, and the match is widened to start
                    // at 2. An offset that is no character boundary gives -1 and fails the next
                    // test.
                    const qsizetype index = chars.indexOf(start);
                    const qsizetype steps = characterCount(v.prefixLiteral);
                    if (index < steps)
                        continue;
                    const qsizetype from = chars.bounds[size_t(index - steps)];
                    if (!unicode::equalsIgnoringCase(QStringView(text).mid(from, start - from), v.prefixLiteral))
                        continue;
                    start = from;
                }
                if (!v.suffixLiteral.isEmpty()) {
                    const qsizetype index = chars.indexOf(end);
                    const qsizetype steps = characterCount(v.suffixLiteral);
                    // The -1 case needs its own test here, as adding the steps to it would not
                    // exceed the count.
                    if (index < 0 || index + steps > chars.count())
                        continue;
                    const qsizetype to = chars.bounds[size_t(index + steps)];
                    if (!unicode::equalsIgnoringCase(QStringView(text).mid(end, to - end), v.suffixLiteral))
                        continue;
                    end = to;
                }
                // Keeps plain words from matching inside a joined expression: "mail" is left alone
                // in "e-mail" because a joiner comes directly before it.
                if (v.requiresJoinerIsolation) {
                    const qsizetype startIndex = chars.indexOf(start);
                    if (startIndex > 0 && isJoiner(unicode::codePointAt(text, chars.bounds[size_t(startIndex - 1)])))
                        continue;
                    const qsizetype endIndex = chars.indexOf(end);
                    if (endIndex >= 0 && endIndex < chars.count()) {
                        const char32_t after = unicode::codePointAt(text, end);
                        if (isJoiner(after)) {
                            // An apostrophe directly after the match always rules it out, so
                            // "mail" does not match in "mail's".
                            if (after == 0x0027 || after == 0x2019)
                                continue;
                            // Other joiners count only when a letter or number follows. The full
                            // stop in "mail. Then" ends a sentence and the match stands, while
                            // "mail-box" is refused.
                            if (endIndex + 1 < chars.count()) {
                                const char32_t further = unicode::codePointAt(text, chars.bounds[size_t(endIndex + 1)]);
                                if (unicode::isLetter(further) || unicode::isNumber(further))
                                    continue;
                            }
                        }
                    }
                }
                candidates.push_back({start, end, v.replacementText, v.specificity, v.order});
            }
        }
    }

    for (const DictionaryReplacementLiteralOnlyVariant &v : patterns.literalOnlyVariants) {
        qsizetype from = 0;
        while (from < text.size()) {
            const qsizetype at = text.indexOf(v.sourceText, from, Qt::CaseInsensitive);
            if (at < 0)
                break;
            const qsizetype end = at + v.sourceText.size();
            const qsizetype startIndex = chars.indexOf(at);
            const qsizetype endIndex = chars.indexOf(end);
            // Each side must be the edge of the text or a boundary character, so "->" matches in
            // "a -> b" but not in "a->b". The index tests also refuse hits that begin or end
            // inside a grapheme.
            const bool startOk = at == 0 || (startIndex > 0 && isBoundaryCharacter(characterAt(startIndex - 1)));
            const bool endOk = end == text.size() || (endIndex >= 0 && isBoundaryCharacter(characterAt(endIndex)));
            if (startOk && endOk)
                candidates.push_back({at, end, v.replacementText, v.specificity, v.order});
            // Guarantees progress even if a hit were empty.
            from = end > at ? end : at + 1;
        }
    }
    return candidates;
}

// Lists the unresolved candidates as UTF-8 byte ranges, so ranges may overlap and are not sorted
// by position. In "é foo" with a precomposed é, foo spans UTF-16 2 to 5 but bytes 3 to 6. Each
// offset encodes the text before it again, so the cost grows with text length times matches.
std::vector<std::pair<qint64, qint64>> replacementMatchRanges(const QString &text,
                                                              const DictionaryReplacementCompiledPatterns &patterns)
{
    std::vector<std::pair<qint64, qint64>> ranges;
    const std::vector<DictionaryReplacementCandidate> candidates = replacementCandidates(text, patterns);
    if (candidates.empty())
        return ranges;
    auto utf8Offset = [&](qsizetype utf16) { return qint64(QStringView(text).left(utf16).toUtf8().size()); };
    for (const auto &c : candidates)
        ranges.emplace_back(utf8Offset(c.start), utf8Offset(c.end));
    return ranges;
}

// The leftmost match wins, and among matches with the same start the more specific one. With rules
// for "new york" and "york city", the text "new york city" has only "new york" replaced, since the
// other match starts inside it. Inserted text is never searched again within this pass.
QString applyReplacementCandidates(std::vector<DictionaryReplacementCandidate> candidates, const QString &text)
{
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto &a, const auto &b) {
        if (a.start != b.start)
            return a.start < b.start;
        return moreSpecific(a.specificity, a.order, b.specificity, b.order);
    });
    QString out;
    qsizetype cursor = 0;
    size_t i = 0;
    while (i < candidates.size()) {
        if (candidates[i].start < cursor) {
            ++i;
            continue;
        }
        out.append(QStringView(text).mid(cursor, candidates[i].start - cursor));
        size_t chosen = i;
        for (size_t j = i + 1; j < candidates.size() && candidates[j].start == candidates[i].start; ++j)
            if (moreSpecific(candidates[j].specificity, candidates[j].order, candidates[chosen].specificity,
                             candidates[chosen].order))
                chosen = j;
        out.append(candidates[chosen].replacementText);
        const qsizetype end = candidates[chosen].end;
        ++i;
        // Drops matches that start inside the replaced range; one that starts exactly at its end
        // is still applied.
        while (i < candidates.size() && candidates[i].start < end)
            ++i;
        cursor = end;
    }
    // Copies what follows the last replacement, or the whole text when there was none.
    out.append(QStringView(text).mid(cursor));
    return out;
}

QString DictionaryReplacementCompiledPatterns::apply(const QString &text) const
{
    if (isEmpty())
        return text;
    std::vector<DictionaryReplacementCandidate> candidates = replacementCandidates(text, *this);
    if (candidates.empty())
        return text;
    return applyReplacementCandidates(std::move(candidates), text);
}

} // namespace qh
