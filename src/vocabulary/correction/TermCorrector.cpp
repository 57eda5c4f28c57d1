#include "vocabulary/correction/TermCorrector.h"

#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/text/Folding.h"
#include "vocabulary/text/UnicodeText.h"

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace qh {

bool isKnownWord(const QString &word, const QString &language, const SpellChecker &checker)
{
    bool hasLetter = false;
    for (qsizetype i = 0; i < word.size() && !hasLetter;) {
        const char32_t c = unicode::codePointAt(word, i);
        hasLetter = unicode::isLetter(c);
        i += c > 0xFFFF ? 2 : 1;
    }
    if (!hasLetter)
        return true;
    return checker.hasNoMisspelling(word, language);
}

namespace TermCorrector {

namespace {

int utf8Length(char32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

bool isWordScalar(char32_t c)
{
    if (c < 0x80)
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    return unicode::isAlphanumeric(c);
}

bool isJoiner(char32_t c) { return c == U'\'' || c == 0x2019 || c == U'.' || c == U'-'; }

QStringList foldedList(const std::vector<Word> &words, int start, int end)
{
    QStringList out;
    for (int i = start; i < end; ++i)
        out.append(words[size_t(i)].folded);
    return out;
}

std::vector<Word> slice(const std::vector<Word> &words, const WordRange &range)
{
    return std::vector<Word>(words.begin() + range.start, words.begin() + range.end);
}

QStringList foldedOf(const std::vector<Word> &run)
{
    QStringList out;
    for (const Word &w : run)
        out.append(w.folded);
    return out;
}

std::optional<float> lowestConfidence(const std::vector<Word> &run)
{
    std::optional<float> lowest;
    for (const Word &w : run)
        if (w.confidence && (!lowest || *w.confidence < *lowest))
            lowest = w.confidence;
    return lowest;
}

int tierRank(Tier t) { return int(t); }

struct Accepted {
    Candidate candidate;
    Tier tier;
};

struct HintProposal {
    TermHint hint;
    double similarity;
    WordRange words;
};

// Whether a run key might reach `floor` against a reading; false only when the similarity is
// certainly below it (the exact score would then be 0 or under the floor): the surplus symbols
// of the longer key must be deleted, which costs at least its cheapest deletions.
bool mightReach(const SearchSpan::Length &length, const PhoneticKey &reading, const std::vector<int> &readingIndelSums,
                double floor)
{
    const size_t a = length.ownKey.size();
    const size_t b = reading.size();
    const size_t m = std::max(a, b);
    if (m == 0)
        return true;
    const int limit = int(std::floor((1.0 - floor) * double(m) * 10.0 + 0.000000001));
    const int surplus = a > b ? length.indelSums[a - b] : readingIndelSums[b - a];
    return surplus <= limit;
}

// Reused buffers of one worker, so that scoring allocates nothing per span and entry.
struct Scratch {
    std::vector<size_t> prefixed;
    std::vector<int> prefixLengths;
    std::vector<double> prefixBest;
};

// Scores the queued lengths of one span against every key of an entry.
void scoreLengths(const SearchSpan &span, const TermLexicon::Entry &entry, double floor,
                  const std::vector<size_t> &queued, std::vector<double> &best, Scratch &scratch)
{
    std::vector<size_t> &prefixed = scratch.prefixed;
    std::vector<int> &prefixLengths = scratch.prefixLengths;
    std::vector<double> &prefixBest = scratch.prefixBest;
    auto score = [&](const PhoneticKey &reading, const std::vector<int> &indelSums) {
        prefixed.clear();
        prefixLengths.clear();
        for (size_t q = 0; q < queued.size(); ++q) {
            const SearchSpan::Length &length = span.lengths[queued[q]];
            const double f = std::max(floor, best[q]);
            if (!mightReach(length, reading, indelSums, f))
                continue;
            if (length.keyLength) {
                prefixed.push_back(q);
                prefixLengths.push_back(*length.keyLength);
            } else {
                const double s = keySimilarity(length.ownKey, reading, f);
                if (s > best[q])
                    best[q] = s;
            }
        }
        if (prefixed.empty())
            return;
        prefixBest.resize(prefixed.size());
        for (size_t i = 0; i < prefixed.size(); ++i)
            prefixBest[i] = best[prefixed[i]];
        updatePrefixSimilarities(span.key, prefixLengths, reading, floor, prefixBest);
        for (size_t i = 0; i < prefixed.size(); ++i)
            best[prefixed[i]] = std::max(best[prefixed[i]], prefixBest[i]);
    };
    for (size_t r = 0; r < entry.readings.size(); ++r)
        score(entry.readings[r], entry.readingIndelSums[r]);
    for (size_t r = 0; r < entry.heardAsReadings.size(); ++r)
        score(entry.heardAsReadings[r], entry.heardAsIndelSums[r]);
}

} // namespace

const Thresholds &Thresholds::standard()
{
    static const Thresholds t;
    return t;
}

QString tierName(Tier tier)
{
    switch (tier) {
    case Tier::Learned: return QStringLiteral("learned");
    case Tier::Form: return QStringLiteral("form");
    case Tier::Phonetic: return QStringLiteral("phonetic");
    }
    return {};
}

const QSet<QString> &functionWords()
{
    static const QSet<QString> words = {
        "de", "la", "el", "en", "y", "a", "los", "las", "un", "una", "que", "por", "con", "para", "del", "al", "lo", "se",
        "su", "es", "o", "the", "an", "of", "to", "in", "on", "and", "for", "with", "at", "by", "is", "it", "or"};
    return words;
}

std::vector<Word> words(const QString &text)
{
    std::vector<char32_t> scalars;
    std::vector<qint64> offsets; // UTF-8 offset of each scalar
    std::vector<qsizetype> utf16; // UTF-16 offset of each scalar
    qint64 offset = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t c = unicode::codePointAt(text, i);
        scalars.push_back(c);
        offsets.push_back(offset);
        utf16.push_back(i);
        offset += utf8Length(c);
        i += c > 0xFFFF ? 2 : 1;
    }
    offsets.push_back(offset);
    utf16.push_back(text.size());

    std::vector<Word> out;
    bool sentenceStart = true;
    size_t i = 0;
    const size_t n = scalars.size();
    while (i < n) {
        if (!isWordScalar(scalars[i])) {
            const char32_t c = scalars[i];
            if (c == U'.' || c == U'?' || c == U'!' || c == U':' || c == U';' || c == U'\n')
                sentenceStart = true;
            ++i;
            continue;
        }
        const size_t start = i;
        while (i < n) {
            if (isWordScalar(scalars[i])) {
                ++i;
            } else if (isJoiner(scalars[i]) && i + 1 < n && isWordScalar(scalars[i + 1])) {
                i += 2;
            } else {
                break;
            }
        }
        Word w;
        w.text = text.mid(utf16[start], utf16[i] - utf16[start]);
        w.utf8Range = {offsets[start], offsets[i]};
        w.folded = foldedWords(w.text).join(QString());
        w.startsSentence = sentenceStart;
        sentenceStart = false;
        out.push_back(std::move(w));
    }
    return out;
}

void applyConfidences(const std::vector<ASRTokenConfidence> &tokens, std::vector<Word> &words)
{
    for (Word &w : words) {
        std::optional<float> lowest;
        for (const ASRTokenConfidence &t : tokens)
            if (t.utf8Range.overlaps(w.utf8Range) && (!lowest || t.probability < *lowest))
                lowest = t.probability;
        w.confidence = lowest;
    }
}

std::vector<SearchSpan> searchSpans(const std::vector<Word> &words, const std::vector<Utf8Range> &protectedRanges)
{
    std::vector<SearchSpan> spans;
    const int n = int(words.size());
    for (int s = 0; s < n; ++s) {
        std::vector<WordRange> runs;
        for (int e = s + 1; e <= std::min(n, s + 4); ++e) {
            if (e - 1 > s && words[size_t(e - 1)].startsSentence)
                break;
            const Utf8Range bytes{words[size_t(s)].utf8Range.start, words[size_t(e - 1)].utf8Range.end};
            const bool isProtected = std::any_of(protectedRanges.begin(), protectedRanges.end(),
                                                 [&](const Utf8Range &p) { return p.overlaps(bytes); });
            if (!isProtected)
                runs.push_back({s, e});
        }
        if (runs.empty())
            continue;
        SearchSpan span;
        span.start = s;
        span.key = phoneticKey(foldedList(words, runs.back().start, runs.back().end));
        for (const WordRange &run : runs) {
            SearchSpan::Length length;
            length.words = run;
            const QStringList folded = foldedList(words, run.start, run.end);
            length.folded = folded.join(QLatin1Char(' '));
            length.letters = folded.join(QString());
            QStringList texts;
            for (int i = run.start; i < run.end; ++i)
                texts.append(words[size_t(i)].text);
            length.text = texts.join(QLatin1Char(' '));
            length.ownKey = phoneticKey(folded);
            length.indelSums = sortedIndelPrefixSums(length.ownKey);
            if (span.key.compare(0, length.ownKey.size(), length.ownKey) == 0 && length.ownKey.size() <= span.key.size())
                length.keyLength = int(length.ownKey.size());
            span.lengths.push_back(std::move(length));
        }
        spans.push_back(std::move(span));
    }
    return spans;
}

double similarity(const std::vector<Word> &run, const TermLexicon::Entry &entry)
{
    const QStringList folded = foldedOf(run);
    if (folded.join(QString()) == entry.letters)
        return 1.0;
    const PhoneticKey key = phoneticKey(folded);
    double best = 0.0;
    for (const PhoneticKey &r : entry.readings)
        best = std::max(best, keySimilarity(key, r, 0));
    for (const PhoneticKey &r : entry.heardAsReadings)
        best = std::max(best, keySimilarity(key, r, 0));
    return best;
}

std::vector<Candidate> searchEntries(const TermLexicon::Entry *entries, size_t count, int firstIndex,
                                     const std::vector<SearchSpan> &spans, const Thresholds &thresholds)
{
    std::vector<Candidate> out;
    std::vector<size_t> queued;
    std::vector<double> best;
    Scratch scratch;
    for (size_t e = 0; e < count; ++e) {
        const TermLexicon::Entry &entry = entries[e];
        const int index = firstIndex + int(e);
        const size_t minimumKey = size_t(entry.shortestReading * 6 / 10);
        const size_t maximumKeyTimesTen = size_t(entry.longestReading) * 16;
        for (const SearchSpan &span : spans) {
            queued.clear();
            for (size_t l = 0; l < span.lengths.size(); ++l) {
                const SearchSpan::Length &length = span.lengths[l];
                if (length.text.size() == entry.term.size() && length.text == entry.term)
                    continue;
                bool learned = false;
                for (const TermLexicon::HeardAs &h : entry.heardAs) {
                    if (h.folded == length.folded) {
                        learned = !entry.rejectedHeardAs.contains(length.folded);
                        break;
                    }
                }
                if (learned) {
                    out.push_back({index, length.words, 1.0, Tier::Learned});
                    continue;
                }
                if (length.letters == entry.letters) {
                    out.push_back({index, length.words, 1.0, Tier::Form});
                    continue;
                }
                const size_t own = length.ownKey.size();
                if (own >= minimumKey && own * 10 <= maximumKeyTimesTen)
                    queued.push_back(l);
            }
            if (queued.empty())
                continue;
            best.assign(queued.size(), 0.0);
            scoreLengths(span, entry, thresholds.hint, queued, best, scratch);
            for (size_t q = 0; q < queued.size(); ++q)
                if (best[q] >= thresholds.hint)
                    out.push_back({index, span.lengths[queued[q]].words, best[q], std::nullopt});
        }
    }
    return out;
}

std::vector<Candidate> candidates(const std::vector<Word> &words, const std::vector<TermLexicon::Entry> &lexicon,
                                  const std::vector<Utf8Range> &protectedRanges, const Thresholds &thresholds)
{
    if (lexicon.empty() || words.empty())
        return {};
    const std::vector<SearchSpan> spans = searchSpans(words, protectedRanges);
    if (spans.empty())
        return {};
    const size_t count = lexicon.size();
    const size_t processors = size_t(std::max(1, QThread::idealThreadCount()));
    const size_t workers = std::max<size_t>(1, std::min(count / 32, processors));
    const size_t chunk = (count + workers - 1) / workers;

    // Each worker writes only its own slot; the slots are joined in chunk order.
    std::vector<std::vector<Candidate>> slots(workers);
    std::vector<size_t> chunks(workers);
    std::iota(chunks.begin(), chunks.end(), size_t(0));
    auto work = [&](size_t i) {
        const size_t begin = i * chunk;
        const size_t end = std::min(count, begin + chunk);
        if (begin < end)
            slots[i] = searchEntries(lexicon.data() + begin, end - begin, int(begin), spans, thresholds);
    };
    if (workers == 1)
        work(0);
    else
        QtConcurrent::blockingMap(chunks, work);

    std::vector<Candidate> out;
    for (auto &slot : slots)
        out.insert(out.end(), slot.begin(), slot.end());
    std::sort(out.begin(), out.end(), [](const Candidate &a, const Candidate &b) {
        if (a.words.start != b.words.start)
            return a.words.start < b.words.start;
        if (a.words.count() != b.words.count())
            return a.words.count() < b.words.count();
        return a.entry < b.entry;
    });
    return out;
}

std::vector<ExactFormMatch> exactFormMatches(const std::vector<Word> &words, const std::vector<TermLexicon::Entry> &lexicon)
{
    QHash<QString, int> byLetters;
    for (size_t i = 0; i < lexicon.size(); ++i)
        if (!byLetters.contains(lexicon[i].letters))
            byLetters.insert(lexicon[i].letters, int(i));
    std::vector<ExactFormMatch> matches;
    const int n = int(words.size());
    for (int b = 0; b < n; ++b) {
        QString joined;
        for (int e = b + 1; e <= std::min(n, b + 4); ++e) {
            if (e - 1 > b && words[size_t(e - 1)].startsSentence)
                break;
            joined += words[size_t(e - 1)].folded;
            const auto it = byLetters.constFind(joined);
            if (it != byLetters.cend())
                matches.push_back({*it, {b, e}});
        }
    }
    return matches;
}

bool acceptsLearnedForm(const TermLexicon::Entry &entry, const std::vector<Word> &run, bool hasConfidences,
                        const Thresholds &thresholds)
{
    const QString folded = foldedOf(run).join(QLatin1Char(' '));
    const auto it = std::find_if(entry.heardAs.begin(), entry.heardAs.end(),
                                 [&](const TermLexicon::HeardAs &h) { return h.folded == folded; });
    if (it == entry.heardAs.end())
        return false;
    if (run.size() >= 2 || it->count >= 2)
        return true;
    if (!hasConfidences)
        return false;
    const auto lowest = lowestConfidence(run);
    return lowest && *lowest <= thresholds.lowConfidence;
}

bool acceptsPhonetic(const TermLexicon::Entry &entry, const std::vector<Word> &run, bool hasConfidences,
                     const KnownWordPredicate &isKnown, const Thresholds &thresholds, double similarity)
{
    if (entry.source == TermLexicon::Source::ScreenOCR)
        return false;
    const double bar = entry.source == TermLexicon::Source::Dictionary ? thresholds.phonetic
                                                                       : std::max(thresholds.phonetic, thresholds.screen);
    const PhoneticKey key = phoneticKey(foldedOf(run));
    if (similarity < bar || entry.shortestReading < thresholds.minimumKeyLength || int(key.size()) < thresholds.minimumKeyLength)
        return false;
    const auto lowest = hasConfidences ? lowestConfidence(run) : std::nullopt;
    const bool doubt = lowest && *lowest <= thresholds.lowConfidence;
    if (!doubt && similarity < thresholds.phoneticWithoutDoubt)
        return false;
    bool anyUnknown = false;
    for (const Word &w : run) {
        if (!isKnown(unicode::toLower(w.text))) {
            anyUnknown = true;
            break;
        }
    }
    if (!anyUnknown)
        return false;
    const QSet<QString> &fw = functionWords();
    if (fw.contains(run.front().folded)) {
        const PhoneticKey first = phoneticKey(run.front().folded);
        if (std::none_of(entry.readings.begin(), entry.readings.end(),
                         [&](const PhoneticKey &r) { return r.compare(0, first.size(), first) == 0 && r.size() >= first.size(); }))
            return false;
    }
    if (run.size() >= 2 && fw.contains(run.back().folded)) {
        const PhoneticKey last = phoneticKey(run.back().folded);
        if (std::none_of(entry.readings.begin(), entry.readings.end(), [&](const PhoneticKey &r) {
                return r.size() >= last.size() && r.compare(r.size() - last.size(), last.size(), last) == 0;
            }))
            return false;
    }
    return true;
}

bool isEdgeFunctionWord(int index, const std::vector<Word> &words, const QSet<QString> &termWords)
{
    const QString &folded = words[size_t(index)].folded;
    return functionWords().contains(folded) && !termWords.contains(folded);
}

QString sentenceCased(const QString &term, bool startsSentence)
{
    if (!startsSentence || term.isEmpty())
        return term;
    const std::vector<qsizetype> bounds = unicode::graphemeBoundaries(term);
    const qsizetype firstEnd = bounds.size() > 1 ? bounds[1] : term.size();
    if (!unicode::isLowercase(unicode::codePointAt(term, 0)))
        return term;
    for (qsizetype i = firstEnd; i < term.size();) {
        const char32_t c = unicode::codePointAt(term, i);
        if (unicode::isUppercase(c))
            return term;
        i += c > 0xFFFF ? 2 : 1;
    }
    return unicode::toUpper(term.left(firstEnd)) + term.mid(firstEnd);
}

std::optional<QString> replacingUTF8Range(const Utf8Range &range, const QString &text, const QString &replacement)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() < range.end || range.start < 0 || range.start > range.end)
        return std::nullopt;
    return QString::fromUtf8(bytes.left(range.start)) + replacement + QString::fromUtf8(bytes.mid(range.end));
}

QString heardText(const QString &text, const std::vector<Word> &run)
{
    if (run.empty())
        return {};
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() >= run.back().utf8Range.end) {
        const qint64 start = run.front().utf8Range.start;
        return QString::fromUtf8(bytes.mid(start, run.back().utf8Range.end - start));
    }
    QStringList texts;
    for (const Word &w : run)
        texts.append(w.text);
    return texts.join(QLatin1Char(' '));
}

Outcome correct(const QString &text, const std::vector<Word> &words, const std::vector<Candidate> &candidates,
                const std::vector<TermLexicon::Entry> &lexicon, bool hasConfidences, const Thresholds &thresholds,
                const QString &language, const SpellChecker &checker)
{
    return correct(text, words, candidates, lexicon, hasConfidences, thresholds,
                   [&](const QString &word) { return isKnownWord(word, language, checker); });
}

Outcome correct(const QString &text, const std::vector<Word> &words, const std::vector<Candidate> &candidates,
                const std::vector<TermLexicon::Entry> &lexicon, bool hasConfidences, const Thresholds &thresholds,
                const KnownWordPredicate &isKnown)
{
    const std::vector<ExactFormMatch> exact = exactFormMatches(words, lexicon);
    std::vector<Accepted> accepted;
    std::vector<HintProposal> proposals;
    auto propose = [&](const Candidate &c) {
        const TermLexicon::Entry &entry = lexicon[size_t(c.entry)];
        proposals.push_back({{heardText(text, slice(words, c.words)), entry.term, entry.source}, c.similarity, c.words});
    };

    for (const Candidate &c : candidates) {
        const TermLexicon::Entry &entry = lexicon[size_t(c.entry)];
        bool dropped = false;
        for (const ExactFormMatch &m : exact) {
            if (!m.words.overlaps(c.words) || m.words == c.words)
                continue;
            if (m.entry == c.entry) {
                dropped = true;
                break;
            }
            const QString &matchLetters = lexicon[size_t(m.entry)].letters;
            if (matchLetters.size() >= entry.letters.size()) {
                dropped = true;
                break;
            }
            if (entry.letters.contains(matchLetters))
                continue;
            dropped = true;
            break;
        }
        if (dropped)
            continue;

        const std::vector<Word> run = slice(words, c.words);
        if (c.tier == Tier::Learned) {
            if (acceptsLearnedForm(entry, run, hasConfidences, thresholds))
                accepted.push_back({c, Tier::Learned});
            else
                propose(c);
            continue;
        }
        if (c.tier == Tier::Form) {
            if (entry.foldedWords.size() >= 2 || entry.hasDistinctiveForm)
                accepted.push_back({c, Tier::Form});
            continue;
        }

        if (run.size() >= 2) {
            const QSet<QString> termWords(entry.foldedWords.begin(), entry.foldedWords.end());
            for (int edge = 0; edge < 2 && !dropped; ++edge) {
                const Word &w = edge == 0 ? run.front() : run.back();
                if (termWords.contains(w.folded))
                    continue;
                if (!isKnown(unicode::toLower(w.text)))
                    continue;
                const std::vector<Word> rest = edge == 0 ? std::vector<Word>(run.begin() + 1, run.end())
                                                         : std::vector<Word>(run.begin(), run.end() - 1);
                if (similarity(rest, entry) >= thresholds.phonetic)
                    dropped = true;
            }
            if (dropped)
                continue;
            int start = c.words.start;
            int end = c.words.end;
            if (isEdgeFunctionWord(start, words, termWords))
                ++start;
            if (end - 1 >= start && isEdgeFunctionWord(end - 1, words, termWords))
                --end;
            if (start != c.words.start || end != c.words.end) {
                if (start >= end)
                    continue;
                if (similarity(slice(words, {start, end}), entry) < thresholds.withoutEdgeFunctionWords)
                    continue;
            }
        }
        if (acceptsPhonetic(entry, run, hasConfidences, isKnown, thresholds, c.similarity))
            accepted.push_back({c, Tier::Phonetic});
        else if (c.similarity >= thresholds.hint)
            propose(c);
    }

    std::stable_sort(accepted.begin(), accepted.end(), [](const Accepted &a, const Accepted &b) {
        if (a.candidate.similarity != b.candidate.similarity)
            return a.candidate.similarity > b.candidate.similarity;
        if (a.tier != b.tier)
            return tierRank(a.tier) < tierRank(b.tier);
        return a.candidate.words.count() < b.candidate.words.count();
    });
    std::vector<Accepted> taken;
    for (const Accepted &a : accepted) {
        if (int(taken.size()) >= thresholds.maximumChanges)
            break;
        if (std::any_of(taken.begin(), taken.end(), [&](const Accepted &t) { return t.candidate.words.overlaps(a.candidate.words); }))
            continue;
        taken.push_back(a);
    }

    std::vector<Accepted> rewriting = taken;
    std::sort(rewriting.begin(), rewriting.end(),
              [](const Accepted &a, const Accepted &b) { return a.candidate.words.start > b.candidate.words.start; });
    QString current = text;
    std::vector<Correction> applied;
    for (const Accepted &a : rewriting) {
        const TermLexicon::Entry &entry = lexicon[size_t(a.candidate.entry)];
        const Word &first = words[size_t(a.candidate.words.start)];
        const Word &last = words[size_t(a.candidate.words.end - 1)];
        const auto replaced = replacingUTF8Range({first.utf8Range.start, last.utf8Range.end}, current,
                                                 sentenceCased(entry.term, first.startsSentence));
        if (!replaced)
            continue;
        current = *replaced;
        applied.push_back({heardText(text, slice(words, a.candidate.words)), entry.term, a.tier, entry.source});
    }
    std::reverse(applied.begin(), applied.end());

    QSet<QString> usedTerms;
    for (const Correction &c : applied)
        usedTerms.insert(c.term);
    std::vector<WordRange> usedRanges;
    for (const Accepted &a : taken)
        usedRanges.push_back(a.candidate.words);
    std::stable_sort(proposals.begin(), proposals.end(),
                     [](const HintProposal &a, const HintProposal &b) { return a.similarity > b.similarity; });
    std::vector<TermHint> hints;
    for (const HintProposal &p : proposals) {
        if (usedTerms.contains(p.hint.term))
            continue;
        if (std::any_of(usedRanges.begin(), usedRanges.end(), [&](const WordRange &r) { return r.overlaps(p.words); }))
            continue;
        usedTerms.insert(p.hint.term);
        usedRanges.push_back(p.words);
        hints.push_back(p.hint);
    }
    if (int(hints.size()) > thresholds.maximumHints)
        hints.resize(size_t(thresholds.maximumHints));

    return Outcome{current, applied, hints, int(candidates.size())};
}

} // namespace TermCorrector

} // namespace qh
