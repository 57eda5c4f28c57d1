#pragma once

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

// Phonetic keys: short byte strings that stand for how folded words sound, and a weighted
// edit distance between them that makes similar sounds cheap to confuse. Pure functions; the
// cost tables are built once and are read-only afterwards, so every call is thread-safe.
namespace qh {

using PhoneticKey = std::string;

// Key of one folded word, read with Spanish letter values and a few English digraphs.
PhoneticKey phoneticKey(const QString &foldedWord);
PhoneticKey phoneticKey(const std::string &foldedWordUtf8);
// normalizedKey() of the concatenated keys of the words.
PhoneticKey phoneticKey(const QStringList &foldedWords);

// One to four readings of a folded word by English letter-to-sound rules.
std::vector<PhoneticKey> englishReadings(const QString &foldedWord);
std::vector<PhoneticKey> englishReadings(const std::string &foldedWordUtf8);

// Drops the e of a leading "es" + consonant, then collapses runs of equal symbols.
PhoneticKey normalizedKey(const PhoneticKey &key);

int indelCost(unsigned char symbol);
int substitutionCost(unsigned char p, unsigned char q);

struct KeyDistance {
    int distance = 0;    // 0 when exceeded
    bool exceeded = false;
};
KeyDistance keyDistance(const PhoneticKey &a, const PhoneticKey &b, int limit);

// Similarity in [0, 1]; pairs that cannot reach `floor` may report 0.
double keySimilarity(const PhoneticKey &a, const PhoneticKey &b, double floor);

// Scores the prefixes of `key` of each length in `lengths` (ascending) against `reading` in
// one pass, raising `similarities` (one per length) where a prefix scores higher.
void updatePrefixSimilarities(const PhoneticKey &key, const std::vector<int> &lengths,
                              const PhoneticKey &reading, double floor, std::vector<double> &similarities);

} // namespace qh
