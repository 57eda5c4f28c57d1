#pragma once

#include "core/Result.h"
#include "core/StoredJson.h"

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
// leniently (a bad value reads as absent, all or nothing per field).
struct PersonalDictionaryData {
    static constexpr qint64 currentVersion = 2;

    qint64 version = currentVersion;
    std::vector<VocabularyWord> vocabularyWords;
    std::vector<WordReplacement> wordReplacements;
    std::optional<QStringList> learningRejections;

    json::Json toJson() const;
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
