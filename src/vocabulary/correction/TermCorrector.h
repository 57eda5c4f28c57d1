#pragma once

#include "core/TokenConfidence.h"
#include "vocabulary/text/PhoneticKeys.h"
#include "vocabulary/text/TermLexicon.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace qh {

class SpellChecker;
class ThreadBudget;

// A namespace of its own keeps the common name of a term hint apart from other areas' names, so
// that all of them can be linked into one program (one definition per name) and included in one
// file.
namespace vocabulary {

struct TermHint {
    QString heard;
    QString term;
    TermLexicon::Source source = TermLexicon::Source::Dictionary;
    bool operator==(const TermHint &) const = default;
};

} // namespace vocabulary

// Term correction: moves misheard words toward the terms of a lexicon. The search (candidates)
// is pure and runs off the main thread, spread over worker threads; choosing and applying
// (correct) asks the spell checker and runs on the main thread.
namespace TermCorrector {

using vocabulary::TermHint;

struct Thresholds {
    double phonetic = 0.8;
    double phoneticWithoutDoubt = 0.92;
    double screen = 0.85;
    double hint = 0.65;
    float lowConfidence = 0.6f;
    int minimumKeyLength = 5;
    double withoutEdgeFunctionWords = 0.7;
    int maximumChanges = 5;
    int maximumHints = 8;

    static const Thresholds &standard();
    bool operator==(const Thresholds &) const = default;
};

struct Word {
    QString text;
    Utf8Range utf8Range;
    QString folded;
    bool startsSentence = false;
    std::optional<float> confidence;
    bool operator==(const Word &) const = default;
};

enum class Tier { Learned, Form, Phonetic };
QString tierName(Tier tier);

struct WordRange {
    int start = 0;
    int end = 0; // half-open
    int count() const { return end - start; }
    bool overlaps(const WordRange &o) const { return start < end && o.start < o.end && start < o.end && o.start < end; }
    bool operator==(const WordRange &) const = default;
};

struct Candidate {
    int entry = 0;
    WordRange words;
    double similarity = 0;
    std::optional<Tier> tier;
    bool operator==(const Candidate &) const = default;
};

struct SearchSpan {
    struct Length {
        WordRange words;
        QString folded;
        QString letters;
        QString text;
        std::optional<int> keyLength;
        PhoneticKey ownKey;
    };
    int start = 0;
    PhoneticKey key;
    std::vector<Length> lengths;
};

struct Correction {
    QString heard;
    QString term;
    Tier tier = Tier::Phonetic;
    TermLexicon::Source source = TermLexicon::Source::Dictionary;
    bool operator==(const Correction &) const = default;
};

struct Outcome {
    QString text;
    std::vector<Correction> applied;
    std::vector<TermHint> hints;
    int candidateCount = 0;
    bool operator==(const Outcome &) const = default;
};

struct ExactFormMatch {
    int entry = 0;
    WordRange words;
};

const QSet<QString> &functionWords();

std::vector<Word> words(const QString &text);
void applyConfidences(const std::vector<ASRTokenConfidence> &tokens, std::vector<Word> &words);
std::vector<SearchSpan> searchSpans(const std::vector<Word> &words, const std::vector<Utf8Range> &protectedRanges);
double similarity(const std::vector<Word> &run, const TermLexicon::Entry &entry);
std::vector<Candidate> searchEntries(const TermLexicon::Entry *entries, size_t count, int firstIndex,
                                     const std::vector<SearchSpan> &spans, const Thresholds &thresholds);
// The search scores readings side by side in byte lanes: 16 (SSE2), 32 (AVX2) or 64 (AVX-512),
// the widest the processor has unless limited (tests and benchmarks compare the widths; every
// width finds the same candidates).
int searchLaneWidth();
void limitSearchLaneWidth(int lanes);
// The workers a search over `entries` lexicon entries is spread over: one for every 32 entries,
// at most the processors the budget allows, at least one.
size_t searchWorkers(size_t entries, ThreadBudget &budget);
// Blocks the calling thread until every worker is done; never call it on the main thread.
std::vector<Candidate> candidates(const std::vector<Word> &words, const std::vector<TermLexicon::Entry> &lexicon,
                                  const std::vector<Utf8Range> &protectedRanges, const Thresholds &thresholds);

using KnownWordPredicate = std::function<bool(const QString &lowerCasedWord)>;

Outcome correct(const QString &text, const std::vector<Word> &words, const std::vector<Candidate> &candidates,
                const std::vector<TermLexicon::Entry> &lexicon, bool hasConfidences, const Thresholds &thresholds,
                const KnownWordPredicate &isKnownWord);
Outcome correct(const QString &text, const std::vector<Word> &words, const std::vector<Candidate> &candidates,
                const std::vector<TermLexicon::Entry> &lexicon, bool hasConfidences, const Thresholds &thresholds,
                const QString &language, const SpellChecker &checker);

std::vector<ExactFormMatch> exactFormMatches(const std::vector<Word> &words, const std::vector<TermLexicon::Entry> &lexicon);
bool acceptsLearnedForm(const TermLexicon::Entry &entry, const std::vector<Word> &run, bool hasConfidences,
                        const Thresholds &thresholds);
bool acceptsPhonetic(const TermLexicon::Entry &entry, const std::vector<Word> &run, bool hasConfidences,
                     const KnownWordPredicate &isKnownWord, const Thresholds &thresholds, double similarity);
bool isEdgeFunctionWord(int index, const std::vector<Word> &words, const QSet<QString> &termWords);
QString sentenceCased(const QString &term, bool startsSentence);
std::optional<QString> replacingUTF8Range(const Utf8Range &range, const QString &text, const QString &replacement);
QString heardText(const QString &text, const std::vector<Word> &run);

} // namespace TermCorrector

} // namespace qh
