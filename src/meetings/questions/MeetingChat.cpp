/*
 * Converts a chat, and a meeting's own list of questions, to and from stored JSON, and works out
 * the title a chat list shows. Decoding is all or nothing: the first missing or mistyped value
 * ends it with an error, so no half-filled chat comes back. Turns and context go through their own
 * decoders, whose errors are passed on unchanged.
 */
#include "meetings/questions/MeetingChat.h"
#include "core/StoredJson.h"

#include "meetings/records/MeetingJson.h"

#include <QSet>

namespace qh {

using json::Json;

namespace {

// A missing key and a wrong type both return none; only the wrong type sets invalid. The flag is
// raised but not cleared here, so the caller starts it at false and tests it before using the
// result.
std::optional<QString> optionalText(const Json &object, const char *key, bool &invalid)
{
    const Json *value = meetingjson::member(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string()) {
        invalid = true;
        return std::nullopt;
    }
    return json::toString(*value);
}

} // namespace

// For a first turn with skill name "Recap" and note "short" the result is "Recap: short"; without
// the note it is "Recap". The turn's question is used only when it has no skill name.
QString MeetingChat::title(const std::optional<QString> &customTitle, const std::vector<MeetingAskTurn> &turns)
{
    if (customTitle)
        return *customTitle;
    if (turns.empty())
        return {};
    const MeetingAskTurn &first = turns.front();
    if (!first.skillName)
        return first.question;
    return first.skillNote ? *first.skillName + QStringLiteral(": ") + *first.skillNote : *first.skillName;
}

MeetingChatSummary MeetingChat::summary() const
{
    return {id, title(customTitle, turns), updatedAt, customTitle, std::nullopt};
}

Json MeetingChat::toJson() const
{
    Json out = Json::object();
    out["version"] = version;
    out["id"] = json::fromUuid(id);
    out["createdAt"] = json::fromDate(createdAt);
    out["updatedAt"] = json::fromDate(updatedAt);
    json::setOptional(out, "customTitle", customTitle, json::fromString);
    json::setOptional(out, "context", context, askContextToJson);
    out["turns"] = askTurnsToJson(turns);
    return out;
}

Result<MeetingChat> MeetingChat::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("chat has the wrong type"));
    MeetingChat chat;
    const Json *version = meetingjson::member(value, "version");
    const auto versionValue = version ? meetingjson::exactInteger(*version) : std::nullopt;
    const auto id = json::uuid(value, "id");
    const Json *created = meetingjson::member(value, "createdAt");
    const Json *updated = meetingjson::member(value, "updatedAt");
    const Json *turns = meetingjson::member(value, "turns");
    // The dates must be numbers before get<double>() below, which throws on other types, while
    // this function reports failure through its result. The version has no upper limit here, so a
    // later format that still decodes keeps its own number.
    if (!versionValue || !id || !created || !created->is_number() || !updated || !updated->is_number() || !turns)
        return meetingjson::decodeError(QStringLiteral("chat is missing a required key"));
    // toUuid() takes either letter case, but only a string.
    if (!value.at("id").is_string())
        return meetingjson::decodeError(QStringLiteral("id has the wrong type"));
    chat.version = *versionValue;
    chat.id = *id;
    chat.createdAt = json::fromReferenceSeconds(created->get<double>());
    chat.updatedAt = json::fromReferenceSeconds(updated->get<double>());
    bool invalid = false;
    chat.customTitle = optionalText(value, "customTitle", invalid);
    if (invalid)
        return meetingjson::decodeError(QStringLiteral("customTitle has the wrong type"));
    if (const Json *context = meetingjson::member(value, "context")) {
        auto decoded = askContextFromJson(*context);
        if (!decoded)
            return decoded.error();
        chat.context = *decoded;
    }
    auto decodedTurns = askTurnsFromJson(*turns);
    if (!decodedTurns)
        return decodedTurns.error();
    chat.turns = std::move(*decodedTurns);
    return chat;
}

Json MeetingAskFile::toJson() const
{
    // The title alone decides the form: the version member is not consulted, so a titled file is
    // written as version 2 whatever it was read as.
    if (!title)
        return askTurnsToJson(turns);
    Json out = Json::object();
    out["version"] = MeetingChat::kCurrentVersion;
    out["title"] = json::fromString(*title);
    out["turns"] = askTurnsToJson(turns);
    return out;
}

Result<MeetingAskFile> MeetingAskFile::fromJson(const Json &value)
{
    if (value.is_array()) {
        auto turns = askTurnsFromJson(value);
        if (!turns)
            return turns.error();
        return MeetingAskFile{1, std::nullopt, std::move(*turns)};
    }
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("ask file is neither a list of turns nor an object"));
    MeetingAskFile file;
    // Stands when the object has no version key. Missing turns are accepted too and leave the list
    // empty.
    file.version = MeetingChat::kCurrentVersion;
    if (const Json *version = meetingjson::member(value, "version")) {
        const auto number = meetingjson::exactInteger(*version);
        if (!number)
            return meetingjson::decodeError(QStringLiteral("version has the wrong type"));
        file.version = *number;
    }
    bool invalid = false;
    file.title = optionalText(value, "title", invalid);
    if (invalid)
        return meetingjson::decodeError(QStringLiteral("title has the wrong type"));
    if (const Json *turns = meetingjson::member(value, "turns")) {
        auto decoded = askTurnsFromJson(*turns);
        if (!decoded)
            return decoded.error();
        file.turns = std::move(*decoded);
    }
    return file;
}

// For a turn present in both lists the saved copy wins. With saved A, B and restored A, C the
// result is C, A, B.
std::vector<MeetingAskTurn> mergeAskTurns(const std::vector<MeetingAskTurn> &saved, const std::vector<MeetingAskTurn> &restored)
{
    QSet<QUuid> savedIDs;
    for (const MeetingAskTurn &turn : saved)
        savedIDs.insert(turn.id);
    std::vector<MeetingAskTurn> merged;
    merged.reserve(saved.size() + restored.size());
    for (const MeetingAskTurn &turn : restored)
        if (!savedIDs.contains(turn.id))
            merged.push_back(turn);
    merged.insert(merged.end(), saved.begin(), saved.end());
    // Drops from the front, so restored turns go before saved ones: 30 restored and 40 saved make
    // 70, and the first 20 restored are erased. The size test also keeps end() - 50 from pointing
    // before the beginning.
    if (merged.size() > size_t(MeetingChat::kMaxTurns))
        merged.erase(merged.begin(), merged.end() - MeetingChat::kMaxTurns);
    return merged;
}

} // namespace qh
