#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

namespace qh {

enum class VocabularyWordSource { Manual, Learned };

struct HeardAs {
    QString text;
    qint64 count = 1;
    QDateTime firstSeen;
    QDateTime lastSeen;

    bool operator==(const HeardAs &) const = default;
};

// One Dictionary entry.
struct VocabularyWord {
    QUuid id;
    QString word;
    QDateTime dateAdded;
    std::optional<VocabularyWordSource> source;
    std::optional<std::vector<HeardAs>> heardAs;
    std::optional<QStringList> rejectedHeardAs;
    std::optional<QDateTime> importedAt;

    bool isLearned() const { return source == VocabularyWordSource::Learned; }
    bool operator==(const VocabularyWord &) const = default;
};

// One replacement rule.
struct WordReplacement {
    QUuid id;
    QString originalText;
    QString replacementText;
    bool isEnabled = true;
    QDateTime dateAdded;
    std::optional<QDateTime> importedAt;

    bool operator==(const WordReplacement &) const = default;
};

// The whole "PersonalDictionary.json". Required parts fail the file; optional parts are read
// leniently (a bad value reads as absent, all or nothing per field). A file of a newer version
// is read as far as this build understands it: an entry it cannot decode is skipped and counted
// rather than failing the file (the store keeps a copy of that file before rewriting it).
struct PersonalDictionaryData {
    static constexpr qint64 currentVersion = 2;

    qint64 version = currentVersion;
    std::vector<VocabularyWord> vocabularyWords;
    std::vector<WordReplacement> wordReplacements;
    std::optional<QStringList> learningRejections;
    int skippedEntries = 0; // read only: entries of a newer version that could not be decoded

    json::Json toJson() const;
    // The same from the parts, without copying them into a record first; an empty list of
    // rejections is left out.
    static json::Json toJson(qint64 version, const std::vector<VocabularyWord> &vocabularyWords,
                             const std::vector<WordReplacement> &wordReplacements, const QStringList &learningRejections);
    // Code "dictionary_unreadable" with the reason in the detail.
    static Result<PersonalDictionaryData> fromJson(const json::Json &root);
};

json::Json toJson(const HeardAs &value);
json::Json toJson(const VocabularyWord &value);
json::Json toJson(const WordReplacement &value);
std::optional<HeardAs> heardAsFromJson(const json::Json &object);
std::optional<VocabularyWord> vocabularyWordFromJson(const json::Json &object);
std::optional<WordReplacement> wordReplacementFromJson(const json::Json &object);

size_t qHash(const HeardAs &value, size_t seed = 0);
size_t qHash(const VocabularyWord &value, size_t seed = 0);
size_t qHash(const WordReplacement &value, size_t seed = 0);

} // namespace qh
