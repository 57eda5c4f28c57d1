/*
 * Picks the text a transcript shows and converts transcripts to and from their JSON records.
 * fromJson() keeps the parsed object in stored and toJson() writes the fields over it, so keys
 * this code does not know survive a round trip.
 */
#include "vocabulary/history/HistoryTranscript.h"

#include <cmath>

namespace qh {

// Presence decides, not content: an enhanced text that is present but empty still wins over the
// others.
QString HistoryTranscript::text() const
{
    if (enhancedText)
        return *enhancedText;
    if (localCleanText)
        return *localCleanText;
    return rawText;
}

// NaN fails the first comparison, and isfinite() rules out infinity.
bool HistoryTranscript::isTimed() const { return audioDuration > 0 && std::isfinite(audioDuration); }

json::Json HistoryTranscript::toJson() const &
{
    // The temporary copy selects the && overload, which may consume its stored object while this
    // transcript keeps its own.
    return HistoryTranscript(*this).toJson();
}

json::Json HistoryTranscript::toJson() &&
{
    // The stored object is moved out, so the transcript should not be written again after this
    // call.
    json::Json object = stored->is_object() ? std::move(stored).take() : json::Json::object();
    object["id"] = json::fromUuid(id);
    object["rawText"] = json::fromString(rawText);
    // A text that is now absent must be erased, or the key would remain with whatever the stored
    // record holds.
    if (enhancedText)
        object["enhancedText"] = json::fromString(*enhancedText);
    else
        object.erase("enhancedText");
    if (localCleanText)
        object["localCleanText"] = json::fromString(*localCleanText);
    else
        object.erase("localCleanText");
    object["capturedAt"] = json::fromDate(capturedAt);
    object["audioDuration"] = audioDuration;
    object["dismissed"] = dismissed;
    object["pinned"] = pinned;
    return object;
}

// The identifier, raw text, capture time and duration are required. The other fields may be
// missing or null, but a wrong type in one of them rejects the record.
std::optional<HistoryTranscript> HistoryTranscript::fromJson(json::Json object)
{
    if (!object.is_object())
        return std::nullopt;
    HistoryTranscript t;
    const auto id = json::uuid(object, "id");
    const auto raw = json::string(object, "rawText");
    const auto captured = object.contains("capturedAt") && object.at("capturedAt").is_number() ? json::date(object, "capturedAt")
                                                                                               : std::nullopt;
    const auto duration = json::number(object, "audioDuration");
    if (!id || !raw || !captured || !duration)
        return std::nullopt;
    t.id = *id;
    t.rawText = *raw;
    t.capturedAt = *captured;
    t.audioDuration = *duration;
    if (object.contains("enhancedText") && !object.at("enhancedText").is_null()) {
        t.enhancedText = json::string(object, "enhancedText");
        if (!t.enhancedText)
            return std::nullopt;
    }
    if (object.contains("localCleanText") && !object.at("localCleanText").is_null()) {
        t.localCleanText = json::string(object, "localCleanText");
        if (!t.localCleanText)
            return std::nullopt;
    }
    for (const char *key : {"dismissed", "pinned"}) {
        if (object.contains(key) && !object.at(key).is_null() && !object.at(key).is_boolean())
            return std::nullopt;
    }
    t.dismissed = json::boolean(object, "dismissed").value_or(false);
    t.pinned = json::boolean(object, "pinned").value_or(false);
    // The record keeps the places of the fields read above (it is written back in its own key
    // order) but not a second copy of their text, which toJson() writes from the fields.
    for (const char *key : {"id", "rawText", "enhancedText", "localCleanText"})
        if (const auto it = object.find(key); it != object.end())
            *it = nullptr;
    // The move comes last because the reads above still need the object.
    t.stored = std::move(object);
    return t;
}

} // namespace qh
