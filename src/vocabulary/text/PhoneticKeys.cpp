/*
 * Turns folded words into strings of sound symbols and scores how alike two such strings are.
 * phoneticKey gives one key by mostly Spanish spelling, while englishReadings gives up to four
 * candidates by English spelling. Input is expected in lower case, because capitals such as C, S,
 * Y and N are sounds in the output. keyDistance is an edit distance weighted by a cost table built
 * once, and keySimilarity scales it by key length. updatePrefixSimilarities scores several
 * prefixes of one key in a single pass with the same costs.
 */
#include "vocabulary/text/PhoneticKeys.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace qh {

namespace {

using Byte = unsigned char;

bool isVowelByte(Byte b)
{
    return b == 'a' || b == 'e' || b == 'i' || b == 'o' || b == 'u';
}

// Optional byte: -1 stands for "no byte".
bool isVowel(int b) { return b >= 0 && isVowelByte(Byte(b)); }
bool isFrontVowel(int b) { return b == 'e' || b == 'i' || b == 'y'; }

// Costs are in tenths of a full edit, so 10 is one ordinary insertion, deletion or substitution.
// The lowest insertion or deletion cost is 3, for H, and the early exit in keySimilarity relies on
// that minimum.
struct CostTables {
    std::array<Byte, 128> indel{};
    std::array<Byte, 128 * 128> substitution{};

    CostTables()
    {
        for (int c = 0; c < 128; ++c) {
            if (isVowelByte(Byte(c)))
                indel[c] = 5;
            else if (c == 'd' || c == 'n' || c == 'r' || c == 's' || c == 't')
                indel[c] = 6;
            else if (c == 'H')
                indel[c] = 3;
            else
                indel[c] = 10;
        }
        struct Group {
            const char *symbols;
            Byte cost;
        };
        static const Group groups[] = {
            {"xH", 2}, {"sS", 3}, {"SC", 3}, {"nmN", 3}, {"Wu", 3}, {"Yi", 3}, {"YC", 4},
            {"bW", 4}, {"td", 4}, {"sC", 5}, {"kg", 5}, {"pb", 5}, {"lr", 5}, {"gx", 5},
        };
        for (int p = 0; p < 128; ++p) {
            for (int q = 0; q < 128; ++q) {
                Byte cost;
                if (p == q) {
                    cost = 0;
                } else if (isVowelByte(Byte(p)) && isVowelByte(Byte(q))) {
                    cost = 4;
                } else {
                    cost = 0;
                    // Two symbols are close when one group holds both, so "nmN" covers three
                    // pairs. Closeness does not chain: s to S and S to C cost 3 each, but s to C
                    // has its own group at 5.
                    for (const Group &g : groups) {
                        // strchr also matches the terminating zero of the group string, so symbol
                        // 0 has to be ruled out or it would belong to every group.
                        if (std::strchr(g.symbols, p) && std::strchr(g.symbols, q) && p != 0 && q != 0) {
                            cost = g.cost;
                            break;
                        }
                    }
                    // Zero here means that no group matched. A vowel against a consonant costs 12,
                    // which can be more than removing one and inserting the other: t against a is
                    // 6 + 5 = 11, and keyDistance takes the 11.
                    if (cost == 0)
                        cost = (isVowelByte(Byte(p)) != isVowelByte(Byte(q))) ? 12 : 10;
                }
                substitution[size_t(p) * 128 + size_t(q)] = cost;
            }
        }
    }
};

const CostTables &tables()
{
    static const CostTables t; // thread-safe one-time initialisation
    return t;
}

inline int indel(const CostTables &t, Byte b) { return b < 128 ? t.indel[b] : 10; }
inline int subst(const CostTables &t, Byte p, Byte q)
{
    // Equality is tested before the range, so two identical bytes above 127 cost 0 and not 10.
    if (p == q)
        return 0;
    if (p >= 128 || q >= 128)
        return 10;
    return t.substitution[size_t(p) * 128 + q];
}

// Stack storage for small tables, heap for larger ones.
class IntBuffer {
public:
    // Up to 256 ints live inside the object and m_data points at them, so a buffer must stay where
    // it was built; both users keep it as a local. The inline cells start uninitialised and have
    // to be written before they are read.
    explicit IntBuffer(size_t count)
    {
        if (count * sizeof(int) <= sizeof(m_stack))
            m_data = m_stack;
        else {
            m_heap = std::make_unique<int[]>(count);
            m_data = m_heap.get();
        }
    }
    int *data() { return m_data; }

private:
    int m_stack[256];
    std::unique_ptr<int[]> m_heap;
    int *m_data = nullptr;
};

// Going through Byte keeps bytes above 127 positive, so -1 can only mean past the end.
int byteAt(const std::string &s, size_t i) { return i < s.size() ? Byte(s[i]) : -1; }

const char *const spanishDigits[] = {"cero", "uno", "dos", "tres", "cuatro", "cinco", "seis", "siete", "ocho", "nueve"};
const char *const englishDigits[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine"};

bool matchesAt(const std::string &w, size_t p, const char *group)
{
    const size_t n = std::strlen(group);
    return p + n <= w.size() && w.compare(p, n, group) == 0;
}

// Extends each reading with each alternative, in order, and keeps the first limit results. Earlier
// readings and earlier alternatives therefore win: with limit 4, {aa, aei, eia, eiei} extended by
// {a, ei} keeps only the four that grow from aa and aei.
void appendAlternatives(const std::vector<std::string> &alternatives, std::vector<PhoneticKey> &readings, size_t limit)
{
    std::vector<PhoneticKey> out;
    out.reserve(std::min(limit, readings.size() * alternatives.size()));
    for (const PhoneticKey &r : readings) {
        for (const std::string &a : alternatives) {
            if (out.size() >= limit)
                break;
            out.push_back(r + a);
        }
        if (out.size() >= limit)
            break;
    }
    readings = std::move(out);
}

} // namespace

int indelCost(unsigned char symbol) { return indel(tables(), symbol); }

int substitutionCost(unsigned char p, unsigned char q) { return subst(tables(), p, q); }

// Walks the word left to right, looking at most two bytes ahead, and skips the second letter of a
// pair it has consumed. The result is not normalised, so repeated symbols can remain. "guerra"
// gives "gera".
PhoneticKey phoneticKey(const std::string &w)
{
    PhoneticKey key;
    key.reserve(w.size() + 2);
    const size_t n = w.size();
    size_t i = 0;
    while (i < n) {
        const int c = Byte(w[i]);
        const int next = byteAt(w, i + 1);
        const int after = byteAt(w, i + 2);
        size_t advance = 1;
        switch (c) {
        case 'c':
            if (next == 'h') {
                key += 'C';
                advance = 2;
            } else if (isFrontVowel(next)) {
                key += 's';
            } else {
                key += 'k';
            }
            break;
        case 'l':
            if (next == 'l') {
                key += 'Y';
                advance = 2;
            } else {
                key += 'l';
            }
            break;
        case 'r':
            key += 'r';
            // Single and double r share one symbol, so "pero" and "perro" get the same key.
            if (next == 'r')
                advance = 2;
            break;
        case 'q':
            key += 'k';
            if (next == 'u')
                advance = 2;
            break;
        case 'g':
            // The u is silent here, as in "guitarra", which gives "gitara". A sounded ü arrives
            // from foldedWords as "gw", misses this case and keeps its W: "pingwino" gives
            // "pingWino".
            if (next == 'u' && isFrontVowel(after)) {
                key += 'g';
                advance = 2;
            } else if (isFrontVowel(next)) {
                key += 'x';
            } else {
                key += 'g';
            }
            break;
        case 's':
        case 'z':
            if (c == 's' && next == 'h') {
                key += 'S';
                advance = 2;
            } else {
                key += 's';
            }
            break;
        case 'j': key += 'x'; break;
        // Silent on its own. The h of ch, sh, ph and th never gets here, because those cases
        // advance past it.
        case 'h': break;
        case 'v': key += 'b'; break;
        case 'w': key += 'W'; break;
        case 'k': key += 'k'; break;
        case 'x':
            if (i == 0)
                key += 's';
            else
                key += "ks";
            break;
        // A consonant sound before a vowel, otherwise the vowel i: "yo" gives "Yo" and "rey" gives
        // "rei".
        case 'y': key += (next >= 0 && isVowel(next)) ? 'Y' : 'i'; break;
        case 'p':
            if (next == 'h') {
                key += 'f';
                advance = 2;
            } else {
                key += 'p';
            }
            break;
        case 't':
            key += 't';
            if (next == 'h')
                advance = 2;
            break;
        case 'n':
            // foldedWords spells ñ as "ny", so "nyandu" gives "Nandu". Without a vowel after it
            // the y is read separately: "tony" gives "toni".
            if (next == 'y' && isVowel(after)) {
                key += 'N';
                advance = 2;
            } else {
                key += 'n';
            }
            break;
        default:
            // Digits are read one at a time as Spanish words, so "15" gives "unosinko". The
            // recursion goes one level deep, since those words hold only letters. Anything else
            // without a case, such as vowels, b, d, f and m, passes through unchanged.
            if (c >= '0' && c <= '9')
                key += phoneticKey(std::string(spanishDigits[c - '0']));
            else
                key += char(c);
            break;
        }
        i += advance;
    }
    return key;
}

// The conversion yields UTF-8, so a letter outside ASCII is handled as several separate bytes.
PhoneticKey phoneticKey(const QString &foldedWord) { return phoneticKey(foldedWord.toStdString()); }

// Words are joined without a separator and normalised only afterwards, so a symbol repeated across
// a word border also collapses: "las salas" gives "lasalas". The single-word overloads skip that
// normalisation.
PhoneticKey phoneticKey(const QStringList &foldedWords)
{
    PhoneticKey key;
    for (const QString &w : foldedWords)
        key += phoneticKey(w);
    return normalizedKey(key);
}

// Consumes the word greedily, trying letter groups before single letters, and multiplies the
// readings wherever a spelling is ambiguous. "nation" gives "naSon" and "neiSon". The
// likeliest-placed alternative matters, because the list is cut from the back; an empty word gives
// one empty reading.
std::vector<PhoneticKey> englishReadings(const std::string &w)
{
    std::vector<PhoneticKey> readings{PhoneticKey()};
    const size_t n = w.size();
    size_t p = 0;
    constexpr size_t limit = 4;
    while (p < n) {
        const int c = Byte(w[p]);
        const int next = byteAt(w, p + 1);
        const bool afterConsonant = p > 0 && !isVowelByte(Byte(w[p - 1]));
        std::vector<std::string> alts;
        size_t advance = 1;
        auto group = [&](const char *g) { return matchesAt(w, p, g); };
        auto isFinal = [&](size_t len) { return p + len == n; };

        if (group("tion") || group("sion")) {
            alts = {"Son"};
            advance = 4;
        } else if (group("ture")) {
            alts = {"Cer"};
            advance = 4;
        } else if (group("eigh")) {
            alts = {"ei"};
            advance = 4;
        } else if (group("igh")) {
            alts = {"ai"};
            advance = 3;
        } else if (group("dge")) {
            alts = {"Y"};
            advance = 3;
        } else if (group("ement") && p != 0 && afterConsonant && isFinal(5)) {
            // Drops the silent e inside a final "ement" that follows a consonant: "basement" gives
            // "basment" and "beisment".
            alts = {"ment"};
            advance = 5;
        } else if (group("le") && p != 0 && afterConsonant && isFinal(2)) {
            // Moves the vowel in front of the l, so "table" gives "tabel" and "teibel".
            alts = {"el"};
            advance = 2;
        } else if ((group("er") || group("or") || group("ar")) && p != 0 && isFinal(2)) {
            alts = {"er"};
            advance = 2;
        } else if (group("ng") && isFinal(2)) {
            alts = {"n"};
            advance = 2;
        } else if (group("au") || group("aw")) {
            alts = {"o"};
            advance = 2;
        } else if (group("ee") || group("ea")) {
            alts = {"i"};
            advance = 2;
        } else if (group("oo")) {
            alts = {"u"};
            advance = 2;
        } else if (group("ou")) {
            alts = {"au"};
            advance = 2;
        } else if (group("ow") && isFinal(2)) {
            alts = {"ou", "au"};
            advance = 2;
        } else if (group("oa")) {
            alts = {"ou"};
            advance = 2;
        } else if (group("oi") || group("oy")) {
            alts = {"oi"};
            advance = 2;
        } else if (group("ai") || group("ay")) {
            alts = {"ei"};
            advance = 2;
        } else if (group("ey") && isFinal(2)) {
            alts = {"i", "ei"};
            advance = 2;
        } else if (group("ew")) {
            alts = {"iu"};
            advance = 2;
        } else if (group("ch")) {
            alts = {"C"};
            advance = 2;
        } else if (group("sh")) {
            alts = {"S"};
            advance = 2;
        } else if (group("th")) {
            alts = {"t"};
            advance = 2;
        } else if (group("ph")) {
            alts = {"f"};
            advance = 2;
        } else if (group("wh")) {
            alts = {"W"};
            advance = 2;
        } else if (group("ck")) {
            alts = {"k"};
            advance = 2;
        } else if (group("qu")) {
            alts = {"kW"};
            advance = 2;
        } else {
            switch (c) {
            case 'c': alts = {isFrontVowel(next) ? "s" : "k"}; break;
            case 'g':
                if (isFrontVowel(next))
                    alts = {"Y", "g"};
                else
                    alts = {"g"};
                break;
            case 'j': alts = {"Y"}; break;
            case 'h': alts = {"H", ""}; break;
            case 'v': alts = {"b"}; break;
            case 'x': alts = {"ks"}; break;
            case 'y': alts = {(p == 0 && isVowel(next)) ? "Y" : "i"}; break;
            case 'w': alts = {isVowel(next) ? "W" : "u"}; break;
            case 'e':
                // A final e after a consonant is silent. It works with silentE below: in "note"
                // the o becomes "ou" or "o" and the e vanishes, giving "nout" and "not".
                if (p != 0 && p + 1 == n && afterConsonant)
                    alts = {""};
                else
                    alts = {"e"};
                break;
            case 'a':
            case 'i':
            case 'o':
            case 'u': {
                // True only when exactly a consonant and a final e remain after this vowel. A
                // longer ending, as in "notes", takes the ordinary vowel alternatives.
                const bool silentE = next >= 0 && !isVowel(next) && byteAt(w, p + 2) == 'e' && p + 3 == n;
                if (silentE) {
                    if (c == 'a') alts = {"ei"};
                    else if (c == 'i') alts = {"ai"};
                    else if (c == 'o') alts = {"ou", "o"};
                    else alts = {"iu"};
                } else {
                    if (c == 'a') alts = {"a", "ei"};
                    else if (c == 'i') alts = {"i"};
                    else if (c == 'o') alts = {"o", "ou"};
                    else alts = {"u", "a"};
                }
                break;
            }
            default:
                if (c >= '0' && c <= '9') {
                    // Only the first reading of the digit's name is used, so digits do not use up
                    // the limit on readings: "3" gives "tri".
                    alts = {englishReadings(std::string(englishDigits[c - '0'])).front()};
                } else if (c < 128) {
                    alts = {std::string(1, char(c))};
                } else {
                    // The byte read as a code point, written back in UTF-8.
                    std::string s;
                    // Produces the two-byte form for 128 to 255; byte 0xC3, for example, becomes
                    // 0xC3 0x83.
                    s += char(0xC0 | (c >> 6));
                    s += char(0x80 | (c & 0x3F));
                    alts = {s};
                }
                break;
            }
        }
        appendAlternatives(alts, readings, limit);
        p += advance;
    }
    return readings;
}

std::vector<PhoneticKey> englishReadings(const QString &foldedWord)
{
    return englishReadings(foldedWord.toStdString());
}

// Removes a leading e before s plus a non-vowel, then collapses runs, so "eskaner" and "skaner"
// compare as equal. "esa" keeps its e because a vowel follows, and "es" because it is too short.
PhoneticKey normalizedKey(const PhoneticKey &key)
{
    size_t start = 0;
    if (key.size() >= 3 && key[0] == 'e' && key[1] == 's' && !isVowelByte(Byte(key[2])))
        start = 1;
    PhoneticKey out;
    out.reserve(key.size() - start);
    for (size_t i = start; i < key.size(); ++i) {
        if (!out.empty() && out.back() == key[i])
            continue;
        out += key[i];
    }
    return out;
}

// Keeps only two rows of the edit table: prev holds the costs for one byte less of a, cur those
// being filled. When exceeded is true the distance is a placeholder 0 and must not be used.
KeyDistance keyDistance(const PhoneticKey &a, const PhoneticKey &b, int limit)
{
    const CostTables &t = tables();
    const size_t m = b.size();
    IntBuffer buffer(2 * (m + 1));
    int *prev = buffer.data();
    int *cur = prev + (m + 1);
    prev[0] = 0;
    for (size_t j = 1; j <= m; ++j)
        prev[j] = prev[j - 1] + indel(t, Byte(b[j - 1]));
    for (size_t i = 1; i <= a.size(); ++i) {
        const Byte ai = Byte(a[i - 1]);
        const int ia = indel(t, ai);
        cur[0] = prev[0] + ia;
        int rowMin = cur[0];
        for (size_t j = 1; j <= m; ++j) {
            const Byte bj = Byte(b[j - 1]);
            int v = prev[j] + ia;
            const int left = cur[j - 1] + indel(t, bj);
            if (left < v)
                v = left;
            const int diag = prev[j - 1] + subst(t, ai, bj);
            if (diag < v)
                v = diag;
            cur[j] = v;
            if (v < rowMin)
                rowMin = v;
        }
        // No cost is negative, so later rows cannot fall below this row's minimum and the final
        // cell would also be over the limit.
        if (rowMin > limit)
            return {0, true};
        std::swap(prev, cur);
    }
    if (prev[m] > limit)
        return {0, true};
    return {prev[m], false};
}

// Gives 1 minus the distance over ten times the longer length, or 0 when that falls below floor.
// "baka" against "paka" differs by one b/p swap of cost 5, so the result is 1 - 5 / 40 = 0.875.
double keySimilarity(const PhoneticKey &a, const PhoneticKey &b, double floor)
{
    const size_t m = std::max(a.size(), b.size());
    if (m == 0)
        return 1.0;
    // The largest distance that still reaches floor. The small addend absorbs rounding: for floor
    // 0.8 and length 4 the product lands just under 8 and would otherwise be cut to 7.
    const int limit = int(std::floor((1.0 - floor) * double(m) * 10.0 + 0.000000001));
    const int lengthDifference = int(a.size() > b.size() ? a.size() - b.size() : b.size() - a.size());
    // Each byte of length difference needs at least one insertion or deletion of cost 3 or more,
    // so the table can be skipped. Lowering the cheapest cost in CostTables means changing this 3
    // too.
    if (limit < 3 * lengthDifference)
        return 0.0;
    const KeyDistance d = keyDistance(a, b, limit);
    if (d.exceeded)
        return 0.0;
    return std::max(0.0, 1.0 - double(d.distance) / (10.0 * double(m)));
}

// Row k of the edit table already holds the distance from the first k bytes of key to reading, so
// one pass serves all lengths. lengths must be ascending, with a matching entry in similarities
// for each. Entries are only ever raised, so calling this for several readings leaves the best
// score. For key and reading "kasa", floor 0.5 and lengths {2, 4}, row 2 costs 6 + 5 = 11 and
// scores 0.725, and row 4 scores 1.
void updatePrefixSimilarities(const PhoneticKey &key, const std::vector<int> &lengths, const PhoneticKey &reading,
                              double floor, std::vector<double> &similarities)
{
    if (lengths.empty())
        return;
    const size_t count = lengths.size();
    // The shared table needs a non-empty reading and a key as long as the largest length.
    // Otherwise each prefix is clamped to the key and scored on its own.
    if (reading.empty() || key.size() < size_t(lengths.back())) {
        for (size_t i = 0; i < count; ++i) {
            const PhoneticKey prefix = key.substr(0, std::min(key.size(), size_t(std::max(0, lengths[i]))));
            const double s = keySimilarity(prefix, reading, std::max(floor, similarities[i]));
            if (s > similarities[i])
                similarities[i] = s;
        }
        return;
    }

    const CostTables &t = tables();
    const size_t m = reading.size();
    // One block holds the two rows of m + 1 cells, then count cutoffs, then count suffix maxima.
    IntBuffer buffer(2 * m + 2 * count + 2);
    int *prev = buffer.data();
    int *cur = prev + (m + 1);
    int *cutoff = cur + (m + 1);
    int *suffixMax = cutoff + count;

    for (size_t i = 0; i < count; ++i) {
        // The score already stored raises the bar, so a reading that cannot match it is dropped
        // early.
        const double f = std::max(floor, similarities[i]);
        const double width = double(std::max(size_t(lengths[i]), m));
        cutoff[i] = int(std::floor((1.0 - f) * width * 10.0 + 0.000000001));
    }
    suffixMax[count - 1] = cutoff[count - 1];
    // suffixMax[i] is the loosest cutoff from entry i onwards, which tells the main loop when no
    // remaining prefix can succeed. The decrement inside the condition lets the unsigned index
    // stop after 0.
    for (size_t i = count - 1; i-- > 0;)
        suffixMax[i] = std::max(cutoff[i], suffixMax[i + 1]);

    size_t pending = 0;
    // Rows start at k = 1, so a zero length would never match and would hold up the entries behind
    // it. Such entries keep the similarity they came with.
    while (pending < count && lengths[pending] == 0)
        ++pending;
    if (pending == count)
        return;

    prev[0] = 0;
    for (size_t j = 1; j <= m; ++j)
        prev[j] = prev[j - 1] + indel(t, Byte(reading[j - 1]));

    const size_t last = size_t(lengths.back());
    for (size_t k = 1; k <= last; ++k) {
        const Byte ak = Byte(key[k - 1]);
        const int ia = indel(t, ak);
        cur[0] = prev[0] + ia;
        int rowMin = cur[0];
        for (size_t j = 1; j <= m; ++j) {
            const Byte bj = Byte(reading[j - 1]);
            int v = prev[j] + ia;
            const int left = cur[j - 1] + indel(t, bj);
            if (left < v)
                v = left;
            const int diag = prev[j - 1] + subst(t, ak, bj);
            if (diag < v)
                v = diag;
            cur[j] = v;
            if (v < rowMin)
                rowMin = v;
        }
        // A loop and not a single test, because equal lengths share one row and each needs its own
        // update.
        while (pending < count && size_t(lengths[pending]) == k) {
            const int d = cur[m];
            if (d <= cutoff[pending]) {
                const double s = std::max(0.0, 1.0 - double(d) / (10.0 * double(std::max(k, m))));
                similarities[pending] = std::max(similarities[pending], s);
            }
            ++pending;
        }
        if (pending >= count)
            return;
        // pending now names the next unscored length, so the row minimum is weighed only against
        // cutoffs that still matter.
        if (rowMin > suffixMax[pending])
            return;
        std::swap(prev, cur);
    }
}

} // namespace qh
