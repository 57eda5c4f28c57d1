/*
 * Converts the dictionary records to and from JSON and hashes them.
 * PersonalDictionaryData::fromJson checks the root and passes each array element to a per-record
 * reader, which returns no value when a required field is missing or of the wrong type. The caller
 * then decides by the file's version whether that fails the whole file or only counts a skipped
 * entry. In the other direction, absent optional fields are left out. The hash functions mix in
 * the same fields that the records' operator== compares.
 */
#include "vocabulary/dictionary/PersonalDictionaryData.h"
#include "core/StoredJson.h"

#include <QHashFunctions>

namespace qh {

namespace {

using json::Json;

// Dates must be JSON numbers; the shared reader treats anything else as absent.
std::optional<QDateTime> requiredDate(const Json &object, const char *key)
{
    if (!object.contains(key) || !object.at(key).is_number())
        return std::nullopt;
    return json::toDate(object.at(key));
}

std::optional<QString> requiredString(const Json &object, const char *key)
{
    // The order of the tests matters: at() throws for a missing key, so contains() has to come
    // first.
    if (!object.contains(key) || !object.at(key).is_string())
        return std::nullopt;
    return json::toString(object.at(key));
}

// All or nothing: ["a", 3] gives no value rather than a list with "a" alone. An empty array gives
// an empty list, which is not the same as no value.
std::optional<QStringList> stringArray(const Json &object, const char *key)
{
    if (!object.contains(key) || !object.at(key).is_array())
        return std::nullopt;
    QStringList out;
    for (const Json &element : object.at(key)) {
        if (!element.is_string())
            return std::nullopt;
        // The element was just found to be a string, so the optional is dereferenced without
        // another test.
        out.append(*json::toString(element));
    }
    return out;
}

Json stringsToJson(const QStringList &list)
{
    Json array = Json::array();
    // The JSON type has no reserve() of its own, so the vector inside it is reached by reference.
    // This takes the room once instead of growing while the strings are added.
    array.get_ref<Json::array_t &>().reserve(size_t(list.size()));
    for (const QString &s : list)
        array.push_back(json::fromString(s));
    return array;
}

// An object with room for `keys` members: members are kept in a vector, in order.
Json objectWithRoom(size_t keys)
{
    Json object = Json::object();
    object.get_ref<Json::object_t &>().reserve(keys);
    return object;
}

// The message for the user is the same for each failure; only the detail says which check failed,
// and the store writes that detail to its log.
Result<PersonalDictionaryData> unreadable(const QString &detail)
{
    return Error{QStringLiteral("dictionary_unreadable"), QStringLiteral("The Dictionary file could not be read."), detail};
}

} // namespace

Json toJson(const HeardAs &value)
{
    Json object = objectWithRoom(4);
    object["text"] = json::fromString(value.text);
    object["count"] = value.count;
    object["firstSeen"] = json::fromDate(value.firstSeen);
    object["lastSeen"] = json::fromDate(value.lastSeen);
    return object;
}

Json toJson(const VocabularyWord &value)
{
    // Seven is the most this record can have: three members that are written for each word and
    // four optional ones.
    Json object = objectWithRoom(7);
    object["id"] = json::fromUuid(value.id);
    object["word"] = json::fromString(value.word);
    object["dateAdded"] = json::fromDate(value.dateAdded);
    // An absent optional is left out rather than written as null, so the reader finds it absent
    // again. The same holds for the other optional members below.
    if (value.source)
        object["source"] = *value.source == VocabularyWordSource::Learned ? "learned" : "manual";
    if (value.heardAs) {
        Json array = Json::array();
        array.get_ref<Json::array_t &>().reserve(value.heardAs->size());
        for (const HeardAs &h : *value.heardAs)
            array.push_back(toJson(h));
        object["heardAs"] = std::move(array);
    }
    if (value.rejectedHeardAs)
        object["rejectedHeardAs"] = stringsToJson(*value.rejectedHeardAs);
    if (value.importedAt)
        object["importedAt"] = json::fromDate(*value.importedAt);
    return object;
}

Json toJson(const WordReplacement &value)
{
    Json object = objectWithRoom(6);
    object["id"] = json::fromUuid(value.id);
    object["originalText"] = json::fromString(value.originalText);
    object["replacementText"] = json::fromString(value.replacementText);
    object["isEnabled"] = value.isEnabled;
    object["dateAdded"] = json::fromDate(value.dateAdded);
    if (value.importedAt)
        object["importedAt"] = json::fromDate(*value.importedAt);
    return object;
}

std::optional<HeardAs> heardAsFromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto text = requiredString(object, "text");
    // The count must be a JSON integer: 2 is accepted, while 2.0 or "2" rejects the whole form.
    if (!text || !object.contains("count") || !object.at("count").is_number_integer())
        return std::nullopt;
    const auto firstSeen = requiredDate(object, "firstSeen");
    const auto lastSeen = requiredDate(object, "lastSeen");
    if (!firstSeen || !lastSeen)
        return std::nullopt;
    return HeardAs{*text, object.at("count").get<qint64>(), *firstSeen, *lastSeen};
}

std::optional<VocabularyWord> vocabularyWordFromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    VocabularyWord word;
    // The type is tested before the conversion, so an id that is not a string ends up as no value
    // and rejects the word below.
    const auto id = object.contains("id") && object.at("id").is_string() ? json::toUuid(object.at("id")) : std::nullopt;
    const auto text = requiredString(object, "word");
    const auto dateAdded = requiredDate(object, "dateAdded");
    if (!id || !text || !dateAdded)
        return std::nullopt;
    word.id = *id;
    word.word = *text;
    word.dateAdded = *dateAdded;
    // An unknown source does not reject the word. It leaves the field absent, and isLearned() then
    // answers false, as it does for a word added by hand.
    if (const auto source = json::string(object, "source")) {
        if (*source == QLatin1String("manual"))
            word.source = VocabularyWordSource::Manual;
        else if (*source == QLatin1String("learned"))
            word.source = VocabularyWordSource::Learned;
    }
    // One bad form drops the whole list but keeps the word. With three forms of which the second
    // is invalid, the loop stops there, the first is thrown away with it, and heardAs stays
    // absent. An empty array gives a list that is present and empty.
    if (object.contains("heardAs") && object.at("heardAs").is_array()) {
        std::vector<HeardAs> forms;
        bool complete = true;
        for (const Json &element : object.at("heardAs")) {
            const auto form = heardAsFromJson(element);
            if (!form) {
                complete = false;
                break;
            }
            forms.push_back(*form);
        }
        if (complete)
            word.heardAs = std::move(forms);
    }
    word.rejectedHeardAs = stringArray(object, "rejectedHeardAs");
    if (object.contains("importedAt") && object.at("importedAt").is_number())
        word.importedAt = json::toDate(object.at("importedAt"));
    return word;
}

std::optional<WordReplacement> wordReplacementFromJson(const Json &object)
{
    if (!object.is_object())
        return std::nullopt;
    const auto id = object.contains("id") && object.at("id").is_string() ? json::toUuid(object.at("id")) : std::nullopt;
    const auto original = requiredString(object, "originalText");
    const auto replacement = requiredString(object, "replacementText");
    // isEnabled is required and must be a real boolean: 1 or "true" rejects the rule. The presence
    // test stands before at(), which would throw without the key.
    if (!id || !original || !replacement || !object.contains("isEnabled") || !object.at("isEnabled").is_boolean())
        return std::nullopt;
    const auto dateAdded = requiredDate(object, "dateAdded");
    if (!dateAdded)
        return std::nullopt;
    WordReplacement rule;
    rule.id = *id;
    rule.originalText = *original;
    rule.replacementText = *replacement;
    rule.isEnabled = object.at("isEnabled").get<bool>();
    rule.dateAdded = *dateAdded;
    if (object.contains("importedAt") && object.at("importedAt").is_number())
        rule.importedAt = json::toDate(object.at("importedAt"));
    return rule;
}

// Absent and empty rejections lead to the same file, because an empty list is not written.
Json PersonalDictionaryData::toJson() const
{
    return toJson(version, vocabularyWords, wordReplacements, learningRejections.value_or(QStringList()));
}

Json PersonalDictionaryData::toJson(qint64 version, const std::vector<VocabularyWord> &vocabularyWords,
                                    const std::vector<WordReplacement> &wordReplacements, const QStringList &learningRejections)
{
    Json root = objectWithRoom(4);
    root["version"] = version;
    Json words = Json::array();
    words.get_ref<Json::array_t &>().reserve(vocabularyWords.size());
    // The qh:: is needed: inside this class a plain toJson finds the member functions, which hide
    // the free functions for single records.
    for (const VocabularyWord &w : vocabularyWords)
        words.push_back(qh::toJson(w));
    root["vocabularyWords"] = std::move(words);
    Json rules = Json::array();
    rules.get_ref<Json::array_t &>().reserve(wordReplacements.size());
    for (const WordReplacement &r : wordReplacements)
        rules.push_back(qh::toJson(r));
    root["wordReplacements"] = std::move(rules);
    if (!learningRejections.isEmpty())
        root["learningRejections"] = stringsToJson(learningRejections);
    return root;
}

Result<PersonalDictionaryData> PersonalDictionaryData::fromJson(const Json &root)
{
    if (!root.is_object())
        return unreadable(QStringLiteral("root is not an object"));
    PersonalDictionaryData data;
    // A file without a version, or with null there, is read as version 1. A version of another
    // type, such as "2" in quotes, fails the file, since the tolerance below depends on this
    // number.
    if (!root.contains("version") || root.at("version").is_null())
        data.version = 1;
    else if (root.at("version").is_number_integer())
        data.version = root.at("version").get<qint64>();
    else
        return unreadable(QStringLiteral("version is not an integer"));

    // Decides what an unreadable entry means. With currentVersion 2, a file of version 3 with ten
    // words, one of them invalid, gives nine words and skippedEntries 1; the same content marked
    // as version 2 fails as a whole.
    const bool newer = data.version > currentVersion;

    // Both arrays must be there even in a file of a newer version; the tolerance covers single
    // entries, not the two lists. An empty array is accepted.
    if (!root.contains("vocabularyWords") || !root.at("vocabularyWords").is_array())
        return unreadable(QStringLiteral("vocabularyWords missing"));
    for (const Json &element : root.at("vocabularyWords")) {
        auto word = vocabularyWordFromJson(element);
        if (word)
            data.vocabularyWords.push_back(std::move(*word));
        else if (newer)
            ++data.skippedEntries;
        else
            return unreadable(QStringLiteral("a vocabulary word is invalid"));
    }
    if (!root.contains("wordReplacements") || !root.at("wordReplacements").is_array())
        return unreadable(QStringLiteral("wordReplacements missing"));
    for (const Json &element : root.at("wordReplacements")) {
        auto rule = wordReplacementFromJson(element);
        if (rule)
            data.wordReplacements.push_back(std::move(*rule));
        else if (newer)
            ++data.skippedEntries;
        else
            return unreadable(QStringLiteral("a replacement is invalid"));
    }
    // Optional, so a list with a wrong element reads as absent and does not fail the file.
    data.learningRejections = stringArray(root, "learningRejections");
    return data;
}

// Equal records must give equal hashes, so only fields that operator== compares may be mixed in,
// here and in the two functions below.
size_t qHash(const HeardAs &value, size_t seed)
{
    return qHashMulti(seed, value.text, value.count, value.firstSeen, value.lastSeen);
}

size_t qHash(const VocabularyWord &value, size_t seed)
{
    size_t h = qHashMulti(seed, value.id, value.word, value.dateAdded);
    // The added 1 keeps an absent source (0) apart from Manual (1) and Learned (2). An absent
    // import date is hashed as a null QDateTime.
    h = qHashMulti(h, value.source ? int(*value.source) + 1 : 0, value.importedAt.value_or(QDateTime()));
    // Each form is hashed with the result so far as its seed, so the order of the forms counts, as
    // it does in the comparison. An absent and an empty list hash alike although they compare
    // unequal; that is a permitted collision.
    if (value.heardAs)
        for (const HeardAs &form : *value.heardAs)
            h = qHash(form, h);
    if (value.rejectedHeardAs)
        h = qHashMulti(h, *value.rejectedHeardAs);
    return h;
}

size_t qHash(const WordReplacement &value, size_t seed)
{
    return qHashMulti(seed, value.id, value.originalText, value.replacementText, value.isEnabled, value.dateAdded,
                      value.importedAt.value_or(QDateTime()));
}

} // namespace qh
