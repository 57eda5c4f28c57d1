/*
 * Turns notes into JSON and back, and into lines of plain text. Reading is strict about the id,
 * time, text and mentions and stops at the first error, so one bad note fails its whole list,
 * while an unrecognised kind is tolerated. Writing leaves out empty and default optional members.
 * Reading keeps the array's order; sorting is a separate step for the caller.
 */
#include "meetings/notes/MeetingUserNote.h"

#include "core/StoredJson.h"

#include <algorithm>

namespace qh {

using meetingjson::Json;

// These names are the stored form: toJson() writes them and fromJson() matches against them, so
// changing one makes notes already stored under it read as Text.
QString userNoteKindName(MeetingUserNote::Kind kind)
{
    switch (kind) {
    case MeetingUserNote::Kind::Text: return QStringLiteral("text");
    case MeetingUserNote::Kind::Bullet: return QStringLiteral("bullet");
    case MeetingUserNote::Kind::Todo: return QStringLiteral("todo");
    case MeetingUserNote::Kind::Heading: return QStringLiteral("heading");
    }
    return {};
}

QString MeetingUserNote::plainTextLine() const
{
    switch (kind) {
    case Kind::Bullet: return QStringLiteral("- ") + text;
    // An unset `done` shows as open; only a stored true gives "[x] ".
    case Kind::Todo: return (done.value_or(false) ? QStringLiteral("[x] ") : QStringLiteral("[ ] ")) + text;
    case Kind::Text:
    case Kind::Heading: return text;
    }
    return text;
}

Result<MeetingUserNote> MeetingUserNote::fromJson(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("user note"));
    MeetingUserNote n;
    const auto id = json::uuid(v, "id");
    if (!id)
        return meetingjson::decodeError(QStringLiteral("id"));
    n.id = *id;
    const Json *at = meetingjson::member(v, "at");
    if (!at || !at->is_number())
        return meetingjson::decodeError(QStringLiteral("at"));
    n.at = at->get<double>();
    const auto text = json::string(v, "text");
    // The member itself must be a JSON string, whatever json::string() accepts. The dereference
    // relies on the lookup before it having succeeded.
    if (!text || !meetingjson::member(v, "text")->is_string())
        return meetingjson::decodeError(QStringLiteral("text"));
    n.text = *text;
    if (const Json *mentions = meetingjson::member(v, "mentions")) {
        if (!mentions->is_array())
            return meetingjson::decodeError(QStringLiteral("mentions"));
        for (const Json &m : *mentions) {
            auto span = MeetingMentionSpan::fromJson(m);
            if (!span)
                return span.error();
            n.mentions.push_back(*span);
        }
    }
    if (const auto kind = json::string(v, "kind")) {
        // A name that matches no kind leaves the default Text, so the note still loads.
        for (Kind k : {Kind::Text, Kind::Bullet, Kind::Todo, Kind::Heading})
            if (userNoteKindName(k) == *kind)
                n.kind = k;
    }
    n.done = json::boolean(v, "done");
    n.addedAfter = json::boolean(v, "addedAfter");
    return n;
}

Json MeetingUserNote::toJson() const
{
    Json o = Json::object();
    o["id"] = json::fromUuid(id);
    o["at"] = at;
    o["text"] = text.toStdString();
    if (!mentions.empty()) {
        Json list = Json::array();
        for (const auto &m : mentions)
            list.push_back(m.toJson());
        o["mentions"] = std::move(list);
    }
    if (kind != Kind::Text)
        o["kind"] = userNoteKindName(kind).toStdString();
    // Tested for presence, not truth: a `done` of false is written too, so it stays distinct from
    // one never set.
    if (done)
        o["done"] = *done;
    if (addedAfter)
        o["addedAfter"] = *addedAfter;
    return o;
}

Result<std::vector<MeetingUserNote>> MeetingUserNote::listFromJson(const Json &v)
{
    if (!v.is_array())
        return meetingjson::decodeError(QStringLiteral("user notes"));
    std::vector<MeetingUserNote> out;
    for (const Json &e : v) {
        auto note = fromJson(e);
        if (!note)
            return note.error();
        out.push_back(std::move(*note));
    }
    return out;
}

Json MeetingUserNote::listToJson(const std::vector<MeetingUserNote> &notes)
{
    Json out = Json::array();
    for (const auto &n : notes)
        out.push_back(n.toJson());
    return out;
}

void MeetingUserNote::sortByTime(std::vector<MeetingUserNote> &notes)
{
    // Notes at 5, 3 and 5 seconds come out as 3, 5, 5, the two at 5 in their former order.
    std::stable_sort(notes.begin(), notes.end(), [](const auto &a, const auto &b) { return a.at < b.at; });
}

} // namespace qh
