/*
 * Orders dictionary words by relevance and cuts a list of terms to a budget. The constructor takes
 * terms in the order offered and sorts nothing, so a caller that wants the most relevant terms
 * kept has to pass it the result of rankedTerms.
 */
#include "vocabulary/dictionary/EnhancementVocabulary.h"

#include "vocabulary/text/Folding.h"

#include <algorithm>
#include <tuple>

namespace qh {

namespace {

// A surrogate pair counts once and a lone surrogate counts as one: "a😀" has three UTF-16 units and
// gives 2.
qint64 scalarCount(const QString &text)
{
    qint64 count = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
            ++count;
    return count;
}

bool containsRun(const QStringList &haystack, const QStringList &needle)
{
    if (needle.isEmpty() || needle.size() > haystack.size())
        return false;
    for (qsizetype i = 0; i + needle.size() <= haystack.size(); ++i) {
        bool all = true;
        for (qsizetype j = 0; j < needle.size() && all; ++j)
            all = haystack[i + j] == needle[j];
        if (all)
            return true;
    }
    return false;
}

} // namespace

vocabulary::EnhancementVocabulary::EnhancementVocabulary(const QStringList &offered, int maxTerms, int maxCharacters)
{
    totalTerms = offered.size();
    qint64 length = 0;
    qint64 skipped = 0;
    for (const QString &term : offered) {
        if (terms.size() >= maxTerms)
            break;
        const qint64 cost = scalarCount(term) + (terms.isEmpty() ? 0 : 2);
        // Every term after the first costs two extra. A term that does not fit is passed over, and
        // a shorter one may still follow: with a limit of 10 and lengths 6, 5 and 2, the second
        // would reach 13 and is skipped, the third reaches exactly 10.
        if (length + cost > maxCharacters) {
            ++skipped;
            continue;
        }
        terms.append(term);
        length += cost;
    }
    includedTerms = terms.size();
    truncatedByCharacterCount = skipped > 0;
    // Terms neither taken nor skipped are those the entry limit cut off. Five offered, one
    // skipped, two taken: 2 < 4, so true.
    truncatedByEntryCount = includedTerms < totalTerms - skipped;
}

QStringList vocabulary::EnhancementVocabulary::rankedTerms(const std::vector<VocabularyWord> &words, const std::optional<RankingContext> &context)
{
    QStringList out;
    if (!context) {
        for (const VocabularyWord &w : words)
            if (!w.isLearned())
                out.append(w.word);
        for (const VocabularyWord &w : words)
            if (w.isLearned())
                out.append(w.word);
        return out;
    }
    const QStringList contextWords = foldedWords(context->text);
    QStringList termKeys;
    for (const QString &t : context->terms)
        termKeys.append(foldedKey(t));
    const QString nearbyKey = context->nearbyText ? foldedKey(*context->nearbyText) : QString();
    // The outer spaces keep matches to whole words: " art " is not found in " start ".
    const QString paddedNearby = QLatin1Char(' ') + nearbyKey + QLatin1Char(' ');

    using Key = std::tuple<int, qint64, qint64, int, qint64>;
    std::vector<std::pair<Key, const VocabularyWord *>> keyed;
    for (const VocabularyWord &w : words) {
        const QStringList folded = foldedWords(w.word);
        const QString key = folded.join(QLatin1Char(' '));
        int tier = 3;
        qint64 position = 0;
        if (containsRun(contextWords, folded)) {
            tier = 0;
        } else if (const qsizetype index = termKeys.indexOf(key); index >= 0) {
            tier = 1;
            position = index;
        } else if (!nearbyKey.isEmpty() && paddedNearby.contains(QLatin1Char(' ') + key + QLatin1Char(' '))) {
            tier = 2;
        }
        qint64 heard = 0;
        if (w.heardAs)
            for (const HeardAs &h : *w.heardAs)
                heard += h.count;
        // Compared from left to right, smallest first; the negated count and date put words heard
        // more often, then newer ones, ahead.
        keyed.push_back({{tier, position, -heard, w.isLearned() ? 1 : 0, -w.dateAdded.toMSecsSinceEpoch()}, &w});
    }
    // Only the keys are compared, so equal words keep their given order instead of being sorted by
    // address.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[key, word] : keyed)
        out.append(word->word);
    return out;
}

} // namespace qh
