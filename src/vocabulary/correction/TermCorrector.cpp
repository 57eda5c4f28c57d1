#include "vocabulary/correction/TermCorrector.h"

#include "vocabulary/correction/SpellChecker.h"
#include "vocabulary/text/Folding.h"
#include "core/BackgroundPool.h"
#include "core/ThreadBudget.h"
#include "core/UnicodeText.h"

#include <QHash>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <numeric>
#include <tuple>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define QH_TERM_SEARCH_WIDE_LANES 1 // AVX2 and AVX-512 code, chosen at run time
#endif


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

using Byte = unsigned char;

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

// A candidate that may become a hint; its texts are looked up only for the few hints chosen.
struct HintProposal {
    int entry;
    double similarity;
    WordRange words;
};

// heardText() over the text's UTF-8 bytes, converted once by the caller.
QString heardTextIn(const QByteArray &bytes, const std::vector<Word> &words, const WordRange &range)
{
    if (range.start >= range.end)
        return {};
    const Word &first = words[size_t(range.start)];
    const Word &last = words[size_t(range.end - 1)];
    if (bytes.size() >= last.utf8Range.end)
        return QString::fromUtf8(bytes.mid(first.utf8Range.start, last.utf8Range.end - first.utf8Range.start));
    QStringList texts;
    for (int i = range.start; i < range.end; ++i)
        texts.append(words[size_t(i)].text);
    return texts.join(QLatin1Char(' '));
}

// The letters and phonetic key of runs of a text, worked out once per run: the choice of
// corrections asks about the same few runs for many entries.
class RunKeys {
public:
    explicit RunKeys(const std::vector<Word> &words) : m_words(words) {}

    const std::pair<QString, PhoneticKey> &of(const WordRange &range)
    {
        const quint64 id = (quint64(quint32(range.start)) << 32) | quint32(range.end);
        auto it = m_keys.find(id);
        if (it == m_keys.end()) {
            const QStringList folded = foldedList(m_words, range.start, range.end);
            it = m_keys.insert(id, {folded.join(QString()), phoneticKey(folded)});
        }
        return *it;
    }

private:
    const std::vector<Word> &m_words;
    QHash<quint64, std::pair<QString, PhoneticKey>> m_keys;
};

// Whether similarity() of a run, given as a range of the words, is at least `bar`. Each key
// comparison runs with `bar` as its floor: a reading at or above the bar keeps its exact score,
// one below it cannot lift the best score over the bar, so the answer is the same.
bool reachesSimilarity(RunKeys &runs, const WordRange &range, const TermLexicon::Entry &entry, double bar)
{
    const auto &[letters, key] = runs.of(range);
    if (letters == entry.letters)
        return 1.0 >= bar;
    for (const PhoneticKey &r : entry.readings)
        if (keySimilarity(key, r, bar) >= bar)
            return true;
    for (const PhoneticKey &r : entry.heardAsReadings)
        if (keySimilarity(key, r, bar) >= bar)
            return true;
    return 0.0 >= bar; // the best score starts at 0
}

// No step of a key distance costs more: the dearest substitution (a vowel for a consonant).
constexpr std::uint8_t largestStep = 12;

// Flat copies of the phonetic cost tables over all 256 byte values, so that the search's inner
// loop is two array reads per cell.
struct FlatCosts {
    std::array<int, 256> indel{};
    std::array<std::array<unsigned char, 256>, 256> substitution{};
    int dearest = 0; // the dearest step; above largestStep the lanes are not used
    FlatCosts()
    {
        for (int p = 0; p < 256; ++p) {
            indel[size_t(p)] = indelCost(Byte(p));
            dearest = std::max(dearest, indel[size_t(p)]);
            for (int q = 0; q < 256; ++q) {
                substitution[size_t(p)][size_t(q)] = Byte(substitutionCost(Byte(p), Byte(q)));
                dearest = std::max(dearest, substitutionCost(Byte(p), Byte(q)));
            }
        }
    }
};

const FlatCosts &flatCosts()
{
    static const FlatCosts costs; // thread-safe one-time initialisation
    return costs;
}

// The largest distance at which a key pair of width `width` (the longer key's length) still
// reaches `floor`: the same cutoff the similarity measure uses, so a pair beyond it scores 0.
int distanceCutoff(size_t width, double floor)
{
    return int(std::floor((1.0 - floor) * double(width) * 10.0 + 0.000000001));
}

// Every run of a text, with its own key threaded into one trie shared by all runs: runs whose keys
// share a prefix share the distance rows of that prefix. Nodes are stored in depth-first order,
// so a whole subtree is skipped by jumping to its end.
struct SearchIndex {
    struct Run {
        int span = 0;
        const SearchSpan::Length *length = nullptr;
    };
    std::vector<Run> runs; // in span order, then length order
    QHash<QString, std::vector<int>> byText;
    QHash<QString, std::vector<int>> byFolded;
    QHash<QString, std::vector<int>> byLetters;

    std::vector<Byte> symbol;      // per node; the root has none
    std::vector<int> depth;        // per node: its key length
    std::vector<int> subtreeEnd;   // per node: index after its last descendant
    std::vector<int> deepestRun;   // per node: the longest run key in its subtree, -1 for none
    std::vector<int> runsBegin;    // per node, into nodeRuns; one more entry at the end
    std::vector<int> nodeRuns;
    std::vector<Byte> alphabet;    // the distinct symbols of the run keys
    std::vector<int> symbolIndex;  // per node: its symbol's place in the alphabet
    // What the walk reads of each node, packed together.
    struct Step {
        int depth;
        int deepestRun;
        int subtreeEnd;
        int symbolIndex;
        std::int16_t indel;
        bool hasRuns;
    };
    std::vector<Step> steps;
    int deepest = 0;

    explicit SearchIndex(const std::vector<SearchSpan> &spans)
    {
        struct Building {
            std::vector<std::pair<Byte, int>> children;
            std::vector<int> runs;
        };
        std::vector<Building> tree(1);
        for (size_t s = 0; s < spans.size(); ++s) {
            for (const SearchSpan::Length &length : spans[s].lengths) {
                const int id = int(runs.size());
                runs.push_back({int(s), &length});
                byText[length.text].push_back(id);
                byFolded[length.folded].push_back(id);
                byLetters[length.letters].push_back(id);
                int node = 0;
                for (const char c : length.ownKey) {
                    auto &children = tree[size_t(node)].children;
                    const auto it = std::find_if(children.begin(), children.end(),
                                                 [&](const auto &child) { return child.first == Byte(c); });
                    if (it != children.end()) {
                        node = it->second;
                    } else {
                        const int child = int(tree.size());
                        children.emplace_back(Byte(c), child);
                        tree.emplace_back();
                        node = child;
                    }
                }
                tree[size_t(node)].runs.push_back(id);
                deepest = std::max(deepest, int(length.ownKey.size()));
            }
        }
        const size_t n = tree.size();
        symbol.reserve(n);
        depth.reserve(n);
        subtreeEnd.assign(n, 0);
        deepestRun.assign(n, -1);
        runsBegin.reserve(n + 1);
        // Depth-first numbering with an explicit stack of (building node, order index, child cursor).
        struct Frame {
            int node;
            int order;
            size_t next;
        };
        std::vector<Frame> stack;
        auto enter = [&](int node, Byte sym, int d) {
            const int order = int(symbol.size());
            symbol.push_back(sym);
            depth.push_back(d);
            runsBegin.push_back(int(nodeRuns.size()));
            for (int id : tree[size_t(node)].runs)
                nodeRuns.push_back(id);
            if (d > 0) {
                auto it = std::find(alphabet.begin(), alphabet.end(), sym);
                if (it == alphabet.end())
                    it = alphabet.insert(alphabet.end(), sym);
                symbolIndex.push_back(int(it - alphabet.begin()));
            } else {
                symbolIndex.push_back(0);
            }
            if (!tree[size_t(node)].runs.empty())
                deepestRun[size_t(order)] = d;
            stack.push_back({node, order, 0});
        };
        enter(0, 0, 0);
        while (!stack.empty()) {
            Frame &top = stack.back();
            const auto &children = tree[size_t(top.node)].children;
            if (top.next < children.size()) {
                const auto [sym, child] = children[top.next++];
                enter(child, sym, depth[size_t(top.order)] + 1);
                continue;
            }
            const int order = top.order;
            subtreeEnd[size_t(order)] = int(symbol.size());
            stack.pop_back();
            if (!stack.empty()) {
                const int parent = stack.back().order;
                deepestRun[size_t(parent)] = std::max(deepestRun[size_t(parent)], deepestRun[size_t(order)]);
            }
        }
        runsBegin.push_back(int(nodeRuns.size()));
        steps.reserve(n);
        for (size_t i = 0; i < n; ++i)
            steps.push_back({depth[i], deepestRun[i], subtreeEnd[i], symbolIndex[i], std::int16_t(indelCost(symbol[i])),
                             runsBegin[i] != runsBegin[i + 1]});
    }
};

// Distances of many readings side by side, one byte lane each: 16 lanes with SSE2, 32 with AVX2
// and 64 with AVX-512 (the widest the processor has; every width gives the same scores). No lane
// ever wraps. SSE2 adds with saturation: a cell that would pass 255 reads 255. The wider lanes are
// written without intrinsics (see below) and have no saturating add there, so a cell is kept at
// or below `cellCap` instead, and no step adds more than `largestStep`: a sum stays within a
// byte. Either way a saturated or capped cell stands for "beyond every cutoff": cutoffs stay below
// the cap, and the minimum of such values is the saturated minimum, so every cell at or under a
// cutoff is exact.
using Lanes16 = std::uint8_t __attribute__((vector_size(16)));
using Lanes32 = std::uint8_t __attribute__((vector_size(32)));
using Lanes64 = std::uint8_t __attribute__((vector_size(64)));
constexpr int widestLanes = 64;
constexpr std::uint8_t cellCap = 255 - largestStep;
constexpr int largestCutoff = cellCap - 1;
// Cost of a padding column beyond a lane's reading: the padding never feeds back into the real
// columns, which lie to its left. It may lower a lane's row minimum, which only keeps a subtree
// alive longer; batches hold readings of one length wherever they can, so it is rare.
constexpr std::uint8_t padCost = largestStep;

// The operations of the walk on lanes of any width. The wider ones are written with the compiler's
// vector operators only, so that inlined into a function built for AVX2 or AVX-512 they become
// those instructions (an intrinsic would not be allowed there); the 16 lanes use SSE2, which every
// x86-64 build has. Vectors go by reference, so that no call passes one in registers of a width
// the caller lacks.
template<class V>
[[gnu::always_inline]] inline void lower(V &a, const V &b)
{
    // SSE2 has no unsigned byte comparison, so the compiler would not see a minimum there.
#if defined(__SSE2__)
    if constexpr (sizeof(V) == 16)
        a = V(_mm_min_epu8(__m128i(a), __m128i(b)));
    else
#endif
        a = b < a ? b : a;
}

// a += b, saturating with SSE2; plain with the wider lanes, whose cells are capped.
template<class V>
[[gnu::always_inline]] inline void add(V &a, const V &b)
{
    if constexpr (sizeof(V) == 16) {
#if defined(__SSE2__)
        a = V(_mm_adds_epu8(__m128i(a), __m128i(b)));
#else
        const V sum = a + b;
        a = sum < a ? V{} + std::uint8_t(255) : sum;
#endif
    } else {
        a += b;
    }
}

// Keeps a cell of the wider lanes at or below the cap; saturation does that for SSE2.
template<class V>
[[gnu::always_inline]] inline void capped(V &a)
{
    if constexpr (sizeof(V) != 16)
        lower(a, V{} + cellCap);
}

template<class V>
[[gnu::always_inline]] inline bool anyBelow(const V &a, const V &b)
{
    const auto below = a < b;
    std::uint64_t words[sizeof(V) / 8];
    std::memcpy(words, &below, sizeof words);
    std::uint64_t any = 0;
    for (const std::uint64_t w : words)
        any |= w;
    return any != 0;
}

// One reading of one entry, scored in a lane.
struct Lane {
    int entry = 0; // position in the worker's slice
    const PhoneticKey *reading = nullptr;
    int shortestRun = 0;
    int longestRun = 0;
    std::uint64_t order = 0; // the reading's length and first bytes, for sorting
};

struct Score {
    int entry;
    int run;
    double similarity;
};

// An array of lanes on a 64-byte boundary. Code built without AVX takes the wider vectors to be
// 16-byte aligned (std::vector would allocate them so), while the code that uses them loads them
// aligned. Growing keeps nothing: every batch writes what it reads.
template<class V>
class LaneBuffer {
public:
    V *resize(size_t count)
    {
        if (count > m_capacity) {
            m_data.reset(static_cast<V *>(::operator new(count * sizeof(V), std::align_val_t(widestLanes))));
            m_capacity = count;
        }
        return m_data.get();
    }

private:
    struct Free {
        void operator()(V *data) const { ::operator delete(data, std::align_val_t(widestLanes)); }
    };
    std::unique_ptr<V, Free> m_data;
    size_t m_capacity = 0;
};

// Reused buffers of one worker, so that the search allocates nothing per batch.
template<class V>
struct LaneScratch {
    LaneBuffer<V> rows;
    LaneBuffer<V> profile;      // per key symbol and column: substitution costs
    LaneBuffer<V> recordBelow;  // per run length: cutoff + 1, 0 where the length is not queued
    LaneBuffer<V> aliveBelow;   // per deepest run below a node: cutoff + 1 of the longest queued one
    LaneBuffer<V> columnIndel;
    LaneBuffer<V> lastColumn;   // per column: all ones in the lanes whose reading ends there
    LaneBuffer<int> cutoffs;
};

double similarityOf(int distance, size_t k, size_t m)
{
    const size_t w = std::max(k, m);
    return w == 0 ? 1.0 : std::max(0.0, 1.0 - double(distance) / (10.0 * double(w)));
}

// Scores every queued run against one reading by itself, for keys too long for byte lanes.
void scoreAlone(const SearchIndex &index, const Lane &lane, double floor, std::vector<Score> &scores)
{
    const PhoneticKey &reading = *lane.reading;
    for (size_t id = 0; id < index.runs.size(); ++id) {
        const PhoneticKey &own = index.runs[id].length->ownKey;
        const int k = int(own.size());
        if (k < lane.shortestRun || k > lane.longestRun || (own.empty() && !reading.empty()))
            continue;
        const KeyDistance d = keyDistance(own, reading, distanceCutoff(std::max(own.size(), reading.size()), floor));
        if (!d.exceeded)
            scores.push_back({lane.entry, int(id), similarityOf(d.distance, own.size(), reading.size())});
    }
}

// Scores every queued run against one lane per reading. The runs are walked through the trie,
// one distance row per node (rows over the run key, columns over the readings), and the distance
// of a run is the cell of its reading's last column in the row at its node: the same weighted
// distance as keyDistance(), hence the same similarity keySimilarity() gives. A subtree is
// skipped once, in every lane, its row minimum exceeds the cutoff of its longest queued run: the
// row minimum never falls further down, so none of its runs could reach the floor there.
template<class V>
[[gnu::always_inline]] inline void scoreLanes(const SearchIndex &index, const Lane *lanes, int count, double floor,
                                              LaneScratch<V> &scratch, std::vector<Score> &scores)
{
    constexpr int laneCount = int(sizeof(V));
    const FlatCosts &costs = flatCosts();
    size_t widest = 0;
    size_t lengths[laneCount] = {};
    int shortestRun = std::numeric_limits<int>::max();
    int longestRun = -1;
    for (int l = 0; l < count; ++l) {
        lengths[l] = lanes[l].reading->size();
        widest = std::max(widest, lengths[l]);
        shortestRun = std::min(shortestRun, lanes[l].shortestRun);
        longestRun = std::max(longestRun, lanes[l].longestRun);
    }
    const size_t deepest = size_t(index.deepest);
    bool fits = costs.dearest <= largestStep;
    for (int l = 0; l < count && fits; ++l)
        fits = distanceCutoff(std::max(deepest, lengths[l]), floor) <= largestCutoff;
    if (!fits) {
        for (int l = 0; l < count; ++l)
            scoreAlone(index, lanes[l], floor, scores);
        return;
    }

    const size_t width = widest + 1;
    const size_t symbols = index.alphabet.size();
    V *rows = scratch.rows.resize((deepest + 1) * width);
    V *profiles = scratch.profile.resize(std::max<size_t>(1, symbols * widest));
    V *recordBelow = scratch.recordBelow.resize(deepest + 1);
    V *aliveBelow = scratch.aliveBelow.resize(deepest + 1);
    V *columnIndel = scratch.columnIndel.resize(std::max<size_t>(1, widest));
    V *lastColumn = scratch.lastColumn.resize(width);
    for (size_t j = 0; j < width; ++j)
        lastColumn[j] = V{};
    for (int l = 0; l < count; ++l)
        lastColumn[lengths[l]][l] = 0xFF;

    // The tables are filled byte by byte in place (a lane vector put together in registers and
    // then stored would cost more); they are read as vectors only in the walk below.
    auto bytesOf = [](V &lanesOf) { return reinterpret_cast<std::uint8_t *>(&lanesOf); };
    const size_t longestKey = std::max(deepest, widest);
    int *cutoffs = scratch.cutoffs.resize(longestKey + 1); // cutoff + 1 by the longer key's length
    for (size_t w = 0; w <= longestKey; ++w)
        cutoffs[w] = std::max(0, distanceCutoff(w, floor) + 1);
    for (size_t k = 0; k <= deepest; ++k) {
        recordBelow[k] = V{};
        aliveBelow[k] = V{};
        std::uint8_t *record = bytesOf(recordBelow[k]);
        std::uint8_t *alive = bytesOf(aliveBelow[k]);
        for (int l = 0; l < count; ++l) {
            const Lane &lane = lanes[l];
            if (int(k) >= lane.shortestRun && int(k) <= lane.longestRun)
                record[l] = std::uint8_t(cutoffs[std::max(k, lengths[l])]);
            const int last = std::min(int(k), lane.longestRun);
            if (last >= lane.shortestRun)
                alive[l] = std::uint8_t(cutoffs[std::max(size_t(last), lengths[l])]);
        }
    }
    for (size_t j = 0; j < widest; ++j) {
        columnIndel[j] = V{} + padCost;
        for (size_t a = 0; a < symbols; ++a)
            profiles[a * widest + j] = V{} + padCost;
    }
    for (int l = 0; l < count; ++l) {
        const PhoneticKey &reading = *lanes[l].reading;
        for (size_t j = 0; j < lengths[l]; ++j) {
            const Byte b = Byte(reading[j]);
            bytesOf(columnIndel[j])[l] = std::uint8_t(costs.indel[b]);
            for (size_t a = 0; a < symbols; ++a)
                bytesOf(profiles[a * widest + j])[l] = costs.substitution[index.alphabet[a]][b];
        }
    }
    rows[0] = V{};
    for (size_t j = 1; j <= widest; ++j) {
        rows[j] = rows[j - 1];
        add(rows[j], columnIndel[j - 1]);
        capped(rows[j]);
    }

    auto record = [&](int node, const V &distances, size_t k) {
        const V &below = recordBelow[k];
        if (!anyBelow(distances, below))
            return;
        for (int l = 0; l < count; ++l) {
            const int d = distances[l];
            if (d < below[l])
                for (int i = index.runsBegin[size_t(node)]; i < index.runsBegin[size_t(node) + 1]; ++i)
                    scores.push_back({lanes[l].entry, index.nodeRuns[size_t(i)], similarityOf(d, k, lengths[l])});
        }
    };
    // An empty run key is compared with an empty reading only (prefix scoring skips zero lengths).
    for (int l = 0; l < count; ++l)
        if (lengths[l] == 0 && lanes[l].shortestRun <= 0)
            for (int i = index.runsBegin[0]; i < index.runsBegin[1]; ++i)
                scores.push_back({lanes[l].entry, index.nodeRuns[size_t(i)], 1.0});

    const int nodes = int(index.steps.size());
    const SearchIndex::Step *steps = index.steps.data();
    for (int node = 1; node < nodes;) {
        const SearchIndex::Step &step = steps[node];
        const int k = step.depth;
        if (k > longestRun || step.deepestRun < shortestRun) {
            node = step.subtreeEnd;
            continue;
        }
        const V *prev = rows + size_t(k - 1) * width;
        V *cur = rows + size_t(k) * width;
        const V ia = V{} + std::uint8_t(step.indel);
        const V *profile = profiles + size_t(step.symbolIndex) * widest;
        V left = prev[0];
        add(left, ia);
        capped(left);
        cur[0] = left;
        V rowMin = left;
        V distances = left & lastColumn[0]; // each lane's cell in its reading's last column
        for (size_t j = 1; j <= widest; ++j) {
            // Capping what comes from the row above keeps the new cell, and so the next sum, in range.
            V fromAbove = prev[j];
            add(fromAbove, ia);
            V diagonal = prev[j - 1];
            add(diagonal, profile[j - 1]);
            lower(fromAbove, diagonal);
            capped(fromAbove);
            add(left, columnIndel[j - 1]);
            lower(left, fromAbove);
            cur[j] = left;
            lower(rowMin, left);
            distances |= left & lastColumn[j];
        }
        if (step.hasRuns && k >= shortestRun)
            record(node, distances, size_t(k));
        // A leaf has no subtree to skip, so its row minimum need not be looked at.
        if (step.subtreeEnd == node + 1 || anyBelow(rowMin, aliveBelow[size_t(step.deepestRun)]))
            ++node;
        else
            node = step.subtreeEnd;
    }
}

// One batch in lanes of each width, each built for its instruction set; only pointers and
// references cross into them.
[[gnu::noinline]] void scoreLanes16(const SearchIndex &index, const Lane *lanes, int count, double floor,
                                    LaneScratch<Lanes16> &scratch, std::vector<Score> &scores)
{
    scoreLanes<Lanes16>(index, lanes, count, floor, scratch, scores);
}

#if defined(QH_TERM_SEARCH_WIDE_LANES)
[[gnu::noinline, gnu::target("avx2")]] void scoreLanes32(const SearchIndex &index, const Lane *lanes, int count,
                                                         double floor, LaneScratch<Lanes32> &scratch,
                                                         std::vector<Score> &scores)
{
    scoreLanes<Lanes32>(index, lanes, count, floor, scratch, scores);
}

[[gnu::noinline, gnu::target("avx512bw")]] void scoreLanes64(const SearchIndex &index, const Lane *lanes, int count,
                                                             double floor, LaneScratch<Lanes64> &scratch,
                                                             std::vector<Score> &scores)
{
    scoreLanes<Lanes64>(index, lanes, count, floor, scratch, scores);
}
#endif

// Every lane of a search, batch by batch, in lanes of one width.
template<class V, auto scoreBatch>
void scoreBatches(const SearchIndex &index, const std::vector<Lane> &lanes, double floor, std::vector<Score> &scores)
{
    constexpr size_t laneCount = sizeof(V);
    LaneScratch<V> scratch;
    for (size_t i = 0; i < lanes.size(); i += laneCount)
        scoreBatch(index, lanes.data() + i, int(std::min(laneCount, lanes.size() - i)), floor, scratch, scores);
}

int widestSupportedLanes()
{
    static const int widest = [] {
#if defined(QH_TERM_SEARCH_WIDE_LANES)
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512bw"))
            return 64;
        if (__builtin_cpu_supports("avx2"))
            return 32;
#endif
        return 16;
    }();
    return widest;
}

std::atomic<int> laneWidthLimit{widestLanes};

} // namespace

int searchLaneWidth()
{
    const int limit = laneWidthLimit.load(std::memory_order_relaxed);
    const int widest = widestSupportedLanes();
    return limit >= 64 && widest >= 64 ? 64 : limit >= 32 && widest >= 32 ? 32 : 16;
}

void limitSearchLaneWidth(int lanes)
{
    laneWidthLimit.store(lanes, std::memory_order_relaxed);
}

namespace {

void scoreAllLanes(const SearchIndex &index, const std::vector<Lane> &lanes, double floor, std::vector<Score> &scores)
{
    switch (searchLaneWidth()) {
#if defined(QH_TERM_SEARCH_WIDE_LANES)
    case 64: scoreBatches<Lanes64, scoreLanes64>(index, lanes, floor, scores); break;
    case 32: scoreBatches<Lanes32, scoreLanes32>(index, lanes, floor, scores); break;
#endif
    default: scoreBatches<Lanes16, scoreLanes16>(index, lanes, floor, scores); break;
    }
}

struct Found {
    int span;
    int phase; // exact matches of a span come before its phonetic ones
    int run;
    Candidate candidate;
};

std::vector<Candidate> searchIndexed(const TermLexicon::Entry *entries, size_t count, int firstIndex,
                                     const SearchIndex &index, const Thresholds &thresholds)
{
    // Exact tests, through the runs' text, folded and letters tables. A run that reads as the term
    // is dropped; a heard form not rejected makes a learned candidate; then the letters. Runs with
    // an exact test are not scored phonetically.
    std::vector<std::vector<std::pair<int, std::optional<Tier>>>> exact(count);
    // The large buffers stay with the thread from one search to the next: fresh pages for them
    // cost more than the search's own work.
    thread_local std::vector<Lane> lanes;
    thread_local std::vector<Score> scores;
    lanes.clear();
    scores.clear();
    for (size_t e = 0; e < count; ++e) {
        const TermLexicon::Entry &entry = entries[e];
        auto &marks = exact[e];
        auto marked = [&](int id) {
            return std::any_of(marks.begin(), marks.end(), [&](const auto &m) { return m.first == id; });
        };
        if (const auto it = index.byText.constFind(entry.term); it != index.byText.cend())
            for (int id : *it)
                if (!marked(id))
                    marks.push_back({id, std::nullopt});
        for (const TermLexicon::HeardAs &h : entry.heardAs) {
            if (entry.rejectedHeardAs.contains(h.folded))
                continue;
            if (const auto it = index.byFolded.constFind(h.folded); it != index.byFolded.cend())
                for (int id : *it)
                    if (!marked(id))
                        marks.push_back({id, Tier::Learned});
        }
        if (const auto it = index.byLetters.constFind(entry.letters); it != index.byLetters.cend())
            for (int id : *it)
                if (!marked(id))
                    marks.push_back({id, Tier::Form});

        // Runs are scored only when their own key has a plausible length for this entry.
        const int shortestRun = entry.shortestReading * 6 / 10;
        const int longestRun = entry.longestReading * 16 / 10;
        if (shortestRun > longestRun)
            continue;
        for (const PhoneticKey &reading : entry.readings)
            lanes.push_back({int(e), &reading, shortestRun, longestRun});
        for (const PhoneticKey &reading : entry.heardAsReadings)
            lanes.push_back({int(e), &reading, shortestRun, longestRun});
    }

    // Readings by length, then in byte order: a batch needs no padding, and neighbours share
    // prefixes, so its lanes walk much the same nodes. The length and first bytes, packed into
    // one number, decide most comparisons.
    for (Lane &lane : lanes) {
        const PhoneticKey &r = *lane.reading;
        lane.order = std::uint64_t(std::min<size_t>(r.size(), 255)) << 56;
        for (size_t i = 0; i < 7 && i < r.size(); ++i)
            lane.order |= std::uint64_t(Byte(r[i])) << (48 - 8 * i);
    }
    std::sort(lanes.begin(), lanes.end(), [](const Lane &a, const Lane &b) {
        if (a.order != b.order)
            return a.order < b.order;
        const PhoneticKey &x = *a.reading;
        const PhoneticKey &y = *b.reading;
        return x.size() != y.size() ? x.size() < y.size() : x < y;
    });
    scoreAllLanes(index, lanes, thresholds.hint, scores);
    std::sort(scores.begin(), scores.end(), [](const Score &a, const Score &b) {
        return std::tie(a.entry, a.run) < std::tie(b.entry, b.run);
    });

    std::vector<Candidate> out;
    size_t markCount = 0;
    for (const auto &marks : exact)
        markCount += marks.size();
    out.reserve(scores.size() + markCount); // enough unless every queued run is a candidate
    std::vector<Found> found;
    std::vector<std::pair<int, double>> best; // per run of one entry: its best score
    const bool everyQueuedRun = thresholds.hint <= 0.0; // a score of 0 is then a candidate too
    auto score = scores.cbegin();
    for (size_t e = 0; e < count; ++e) {
        const TermLexicon::Entry &entry = entries[e];
        const int entryIndex = firstIndex + int(e);
        found.clear();
        const auto &marks = exact[e];
        auto marked = [&](int id) {
            return std::any_of(marks.begin(), marks.end(), [&](const auto &m) { return m.first == id; });
        };
        for (const auto &[id, tier] : marks) {
            if (!tier)
                continue;
            const SearchIndex::Run &run = index.runs[size_t(id)];
            found.push_back({run.span, 0, id, {entryIndex, run.length->words, 1.0, tier}});
        }
        auto consider = [&](int id, double similarity) {
            if (similarity >= thresholds.hint && !marked(id)) {
                const SearchIndex::Run &run = index.runs[size_t(id)];
                found.push_back({run.span, 1, id, {entryIndex, run.length->words, similarity, std::nullopt}});
            }
        };
        best.clear();
        for (; score != scores.cend() && score->entry == int(e); ++score) {
            if (!best.empty() && best.back().first == score->run)
                best.back().second = std::max(best.back().second, score->similarity);
            else
                best.push_back({score->run, score->similarity});
        }
        if (everyQueuedRun) {
            const int shortestRun = entry.shortestReading * 6 / 10;
            const int longestRun = entry.longestReading * 16 / 10;
            auto b = best.cbegin();
            for (size_t id = 0; id < index.runs.size(); ++id) {
                while (b != best.cend() && b->first < int(id))
                    ++b;
                const int own = int(index.runs[id].length->ownKey.size());
                if (own >= shortestRun && own <= longestRun)
                    consider(int(id), b != best.cend() && b->first == int(id) ? b->second : 0.0);
            }
        } else {
            for (const auto &[id, similarity] : best)
                consider(id, similarity);
        }
        std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
            return std::tuple(a.span, a.phase, a.run) < std::tuple(b.span, b.phase, b.run);
        });
        for (const Found &f : found)
            out.push_back(f.candidate);
    }
    return out;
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
    if (count == 0 || spans.empty())
        return {};
    return searchIndexed(entries, count, firstIndex, SearchIndex(spans), thresholds);
}

size_t searchWorkers(size_t entries, ThreadBudget &budget)
{
    return std::max<size_t>(1, std::min(entries / 32, size_t(budget.allowedProcessors())));
}

std::vector<Candidate> candidates(const std::vector<Word> &words, const std::vector<TermLexicon::Entry> &lexicon,
                                  const std::vector<Utf8Range> &protectedRanges, const Thresholds &thresholds)
{
    if (lexicon.empty() || words.empty())
        return {};
    const std::vector<SearchSpan> spans = searchSpans(words, protectedRanges);
    if (spans.empty())
        return {};
    const SearchIndex index(spans); // read-only, shared by the workers
    const size_t count = lexicon.size();
    const size_t workers = searchWorkers(count, ThreadBudget::shared());
    const size_t chunk = (count + workers - 1) / workers;

    // Each worker writes only its own slot; the slots are joined in chunk order.
    std::vector<std::vector<Candidate>> slots(workers);
    std::vector<size_t> chunks(workers);
    std::iota(chunks.begin(), chunks.end(), size_t(0));
    auto work = [&](size_t i) {
        const size_t begin = i * chunk;
        const size_t end = std::min(count, begin + chunk);
        if (begin < end)
            slots[i] = searchIndexed(lexicon.data() + begin, end - begin, int(begin), index, thresholds);
    };
    // On our own pool: Qt's painting waits for the global one. When no thread of the pool is free,
    // the wait runs the search itself, so a search started from this pool cannot wait on it.
    if (workers == 1)
        work(0);
    else
        QtConcurrent::blockingMap(&backgroundPool(), chunks, work);

    std::vector<Candidate> out;
    size_t total = 0;
    for (const auto &slot : slots)
        total += slot.size();
    out.reserve(total);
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
    if (similarity < bar || entry.shortestReading < thresholds.minimumKeyLength)
        return false;
    if (int(phoneticKey(foldedOf(run)).size()) < thresholds.minimumKeyLength)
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
                const KnownWordPredicate &isKnownWord)
{
    // The spell checker is asked once per word: the same words come up for many candidates.
    QHash<QString, bool> knownWords;
    const KnownWordPredicate isKnown = [&](const QString &word) {
        auto it = knownWords.constFind(word);
        if (it == knownWords.cend())
            it = knownWords.insert(word, isKnownWord(word));
        return *it;
    };
    RunKeys runKeys(words);
    const std::vector<ExactFormMatch> exact = exactFormMatches(words, lexicon);
    const QByteArray bytes = text.toUtf8();
    std::vector<Accepted> accepted;
    std::vector<HintProposal> proposals;
    auto propose = [&](const Candidate &c) { proposals.push_back({c.entry, c.similarity, c.words}); };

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
            // The term's own words, as a set (a term has few words, so a scan does).
            auto inTerm = [&](const QString &folded) { return entry.foldedWords.contains(folded); };
            for (int edge = 0; edge < 2 && !dropped; ++edge) {
                const Word &w = edge == 0 ? run.front() : run.back();
                if (inTerm(w.folded))
                    continue;
                if (!isKnown(unicode::toLower(w.text)))
                    continue;
                const WordRange rest = edge == 0 ? WordRange{c.words.start + 1, c.words.end}
                                                 : WordRange{c.words.start, c.words.end - 1};
                if (reachesSimilarity(runKeys, rest, entry, thresholds.phonetic))
                    dropped = true;
            }
            if (dropped)
                continue;
            auto edgeFunctionWord = [&](int index) {
                const QString &folded = words[size_t(index)].folded;
                return functionWords().contains(folded) && !inTerm(folded);
            };
            int start = c.words.start;
            int end = c.words.end;
            if (edgeFunctionWord(start))
                ++start;
            if (end - 1 >= start && edgeFunctionWord(end - 1))
                --end;
            if (start != c.words.start || end != c.words.end) {
                if (start >= end)
                    continue;
                if (!reachesSimilarity(runKeys, {start, end}, entry, thresholds.withoutEdgeFunctionWords))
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
        applied.push_back({heardTextIn(bytes, words, a.candidate.words), entry.term, a.tier, entry.source});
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
        if (int(hints.size()) >= thresholds.maximumHints)
            break; // what follows could only be dropped
        const TermLexicon::Entry &entry = lexicon[size_t(p.entry)];
        if (usedTerms.contains(entry.term))
            continue;
        if (std::any_of(usedRanges.begin(), usedRanges.end(), [&](const WordRange &r) { return r.overlaps(p.words); }))
            continue;
        usedTerms.insert(entry.term);
        usedRanges.push_back(p.words);
        hints.push_back({heardTextIn(bytes, words, p.words), entry.term, entry.source});
    }

    return Outcome{current, applied, hints, int(candidates.size())};
}

} // namespace TermCorrector

} // namespace qh
