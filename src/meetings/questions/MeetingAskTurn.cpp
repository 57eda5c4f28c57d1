/*
 * Converts the turns of a meeting chat to and from their stored JSON, and answers which meetings a
 * turn draws on. Writing builds each object member by member; reading goes through a small strict
 * reader that remembers its first error, so several members can be read before one check. Decoding
 * is all or nothing: a bad member fails its turn, and a bad turn fails the list. The keys are
 * spelled out separately on both sides, so a change to one must be made to the other. Dropping a
 * meeting's references works in place on the decoded turn.
 */
#include "meetings/questions/MeetingAskTurn.h"
#include "core/StoredJson.h"

#include "meetings/records/MeetingJson.h"

#include <QStringList>

namespace qh {

using json::Json;

namespace {

// Strict member reads: a missing or null key is absent, a value of another type is an error.
struct Reader {
    // Keeps a reference, not a copy, so the JSON value must outlive the reader. Constructing one
    // on a value that is not an object reads nothing yet; callers check the type before the first
    // member read.
    explicit Reader(const Json &o) : object(o) {}
    const Json &object;
    // Set by the first failed read and kept from then on. Callers may make a run of reads and test
    // this once, but must do so before dereferencing the results.
    std::optional<Error> error;

    bool fail(const char *key, const char *what = "has the wrong type")
    {
        // Later failures are ignored, so the message names the first bad key in reading order,
        // such as "id is missing" even when "question" is missing too.
        if (!error)
            error = meetingjson::decodeError(QStringLiteral("%1 %2").arg(QLatin1String(key), QLatin1String(what)));
        return false;
    }
    const Json *required(const char *key)
    {
        const Json *value = meetingjson::member(object, key);
        if (!value)
            fail(key, "is missing");
        return value;
    }
    // A null value passes through without recording anything. That lets required and optional
    // reads share this code: for a required key required() has already noted the error, and for an
    // optional one absence is fine.
    std::optional<QString> text(const Json *value, const char *key)
    {
        if (!value)
            return std::nullopt;
        if (!value->is_string()) {
            fail(key);
            return std::nullopt;
        }
        return json::toString(*value);
    }
    std::optional<QString> requiredText(const char *key) { return text(required(key), key); }
    std::optional<QString> optionalText(const char *key) { return text(meetingjson::member(object, key), key); }
    std::optional<double> number(const Json *value, const char *key)
    {
        if (!value)
            return std::nullopt;
        if (!value->is_number()) {
            fail(key);
            return std::nullopt;
        }
        return value->get<double>();
    }
    // Dates are stored as plain numbers of seconds, so a date of another type is reported by
    // number(). A null result without a recorded error means only that no value was given.
    std::optional<QDateTime> date(const Json *value, const char *key)
    {
        const auto seconds = number(value, key);
        return seconds ? std::optional(json::fromReferenceSeconds(*seconds)) : std::nullopt;
    }
    // Tells three failures apart: a missing key, a value that is not a string, and a string that
    // does not parse as a UUID. A null result therefore comes with error set.
    std::optional<QUuid> uuid(const char *key)
    {
        const auto value = requiredText(key);
        if (!value)
            return std::nullopt;
        const auto id = json::toUuid(json::fromString(*value));
        if (!id)
            fail(key, "is not a UUID");
        return id;
    }
    // Takes the type test as a member pointer, such as &Json::is_array, so one function serves
    // arrays and objects. A value of the wrong type comes back as null, like a missing one, with
    // the error recorded.
    const Json *requiredOf(const char *key, bool (Json::*is)() const noexcept)
    {
        const Json *value = required(key);
        if (value && !(value->*is)()) {
            fail(key);
            return nullptr;
        }
        return value;
    }
};

// fromJson reads these two keys back inside each segment's "lines".
Json lineRefToJson(const MeetingAskRequestBody::LineRef &line)
{
    Json out = Json::object();
    out["meetingID"] = json::fromUuid(line.meetingID);
    out["utteranceID"] = json::fromString(line.utteranceID);
    return out;
}

// Each state becomes an object with a single key named after it. Done gives {"done":{}}, and a
// failure with code "x" gives {"failed":{"code":"x"}}; only the failed state carries data.
Json stateToJson(const MeetingAskTurn::State &state)
{
    using Kind = MeetingAskTurn::State::Kind;
    Json out = Json::object();
    switch (state.kind) {
    case Kind::Answering: out["answering"] = Json::object(); break;
    case Kind::Done: out["done"] = Json::object(); break;
    case Kind::Incomplete: out["incomplete"] = Json::object(); break;
    case Kind::Failed: out["failed"] = Json{{"code", json::fromString(state.code)}}; break;
    }
    return out;
}

Result<MeetingAskTurn::State> stateFromJson(const Json &value)
{
    using Kind = MeetingAskTurn::State::Kind;
    // Must list the same keys stateToJson writes; a state added there but not here would be
    // written and then refused on reading.
    static const std::pair<const char *, Kind> kCases[] = {
        {"answering", Kind::Answering}, {"done", Kind::Done}, {"incomplete", Kind::Incomplete}, {"failed", Kind::Failed}};
    const Json *found = nullptr;
    Kind kind = Kind::Answering;
    // Counts the known keys present, as exactly one must be. {} counts 0 and
    // {"done":{},"failed":{}} counts 2, and both are refused; a value that is not an object also
    // stays at 0. Unknown keys are not counted.
    int count = 0;
    if (value.is_object()) {
        for (const auto &[key, which] : kCases) {
            if (value.contains(key)) {
                ++count;
                found = &value.at(key);
                kind = which;
            }
        }
    }
    if (count != 1)
        return Error{QString::fromLatin1(meetingjson::kDecodeErrorCode), QStringLiteral("Invalid number of keys found, expected one."),
                     QStringLiteral("state")};
    // found is set here, because a count of 1 means the loop assigned it.
    if (!found->is_object())
        return meetingjson::decodeError(QStringLiteral("state has the wrong type"));
    if (kind != Kind::Failed)
        return MeetingAskTurn::State{kind, {}};
    // The code is required for a failed state, though an empty string passes. For the other states
    // the inner object has been accepted without looking at its content.
    const Json *code = meetingjson::member(*found, "code");
    if (!code || !code->is_string())
        return meetingjson::decodeError(QStringLiteral("state.failed.code is missing"));
    return MeetingAskTurn::State::failed(*json::toString(*code));
}

} // namespace

// The range is stored as a start and a length in seconds instead of two dates. The length keeps
// milliseconds as a fraction: a range of 90500 ms is written as 90.5, and askContextFromJson
// multiplies it back to 90500.
Json askContextToJson(const MeetingAskContext &context)
{
    Json out = Json::object();
    if (context.range) {
        Json range = Json::object();
        range["start"] = json::fromDate(context.range->first);
        range["duration"] = context.range->first.msecsTo(context.range->second) / 1000.0;
        out["range"] = range;
    }
    out["strategy"] = context.strategy == MeetingAskContext::Strategy::Overview ? "overview" : "relevance";
    return out;
}

Result<MeetingAskContext> askContextFromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("context has the wrong type"));
    Reader r{value};
    MeetingAskContext context;
    const auto strategy = r.requiredText("strategy");
    if (!strategy)
        return *r.error;
    // "relevance" changes nothing and leaves the strategy a new context starts with. Any other
    // text is an error, so an unknown strategy is not silently read as a known one.
    if (*strategy == QLatin1String("overview"))
        context.strategy = MeetingAskContext::Strategy::Overview;
    else if (*strategy != QLatin1String("relevance"))
        return meetingjson::decodeError(QStringLiteral("strategy is unknown"));
    // A missing or null range is allowed and leaves the context without one; a range that is
    // present needs both of its members.
    if (const Json *range = meetingjson::member(value, "range")) {
        if (!range->is_object())
            return meetingjson::decodeError(QStringLiteral("range has the wrong type"));
        Reader rr{*range};
        const auto start = rr.date(rr.required("start"), "start");
        const auto duration = rr.number(rr.required("duration"), "duration");
        // A null start or duration comes with an error recorded in rr, which makes dereferencing
        // it here valid.
        if (!start || !duration)
            return *rr.error;
        // Ranges are never stored backwards; one that is reads as an empty range at its start.
        context.range = std::pair(*start, start->addMSecs(qint64(std::max(0.0, *duration) * 1000.0)));
    }
    return context;
}

Json askCoverageToJson(const MeetingAskCoverage &coverage)
{
    Json out = Json::object();
    out["candidateMeetings"] = coverage.candidateMeetings;
    out["includedMeetings"] = coverage.includedMeetings;
    out["candidateLines"] = coverage.candidateLines;
    out["includedLines"] = coverage.includedLines;
    out["truncatedLines"] = coverage.truncatedLines;
    return out;
}

Result<MeetingAskCoverage> askCoverageFromJson(const Json &value)
{
    MeetingAskCoverage coverage;
    // Pairs each key with the address of its field in the local result, so one loop fills them. A
    // new count needs an entry here and a line in askCoverageToJson.
    const std::pair<const char *, qint64 *> fields[] = {
        {"candidateMeetings", &coverage.candidateMeetings}, {"includedMeetings", &coverage.includedMeetings},
        {"candidateLines", &coverage.candidateLines},       {"includedLines", &coverage.includedLines},
        {"truncatedLines", &coverage.truncatedLines}};
    for (const auto &[key, into] : fields) {
        const Json *member = meetingjson::member(value, key);
        const auto count = member ? meetingjson::exactInteger(*member) : std::nullopt;
        // No count has a default: one that is absent or not accepted as an integer fails the whole
        // coverage, and the message names it, for example "coverage.includedLines".
        if (!count)
            return meetingjson::decodeError(QStringLiteral("coverage.%1").arg(QLatin1String(key)));
        *into = *count;
    }
    return coverage;
}

// Joins the meeting's UUID text, a slash and the utterance id. citedMeeting relies on the UUID
// coming first and being 36 characters long, so the two must change together.
QString MeetingAskTurn::citedKey(const MeetingAskRequestBody::LineRef &line)
{
    return json::uuidText(line.meetingID) + QLatin1Char('/') + line.utteranceID;
}

// Gets the meeting back from a key made by citedKey by parsing its first 36 characters; the rest
// is not examined. A shorter key, or one whose start is not a UUID, gives nullopt.
std::optional<QUuid> MeetingAskTurn::citedMeeting(const QString &key)
{
    if (key.size() < 36)
        return std::nullopt;
    return json::toUuid(json::fromString(key.left(36)));
}

// Joins the segments in order with nothing between them, so any spacing has to be in the segment
// texts. No segments give an empty string.
QString MeetingAskTurn::answerText() const
{
    QString text;
    for (const Segment &segment : segments)
        text += segment.text;
    return text;
}

// Gathers meetings from the three places that hold a meeting id: segment lines, speakers and the
// keys of cited. The set merges repeats, and a cited key without a readable meeting adds nothing.
QSet<QUuid> MeetingAskTurn::sourceMeetings() const
{
    QSet<QUuid> meetings;
    for (const Segment &segment : segments)
        for (const auto &line : segment.lines)
            meetings.insert(line.meetingID);
    for (const auto &speaker : speakers)
        meetings.insert(speaker.meetingID);
    for (auto it = cited.cbegin(); it != cited.cend(); ++it)
        if (const auto meeting = citedMeeting(it.key()))
            meetings.insert(*meeting);
    return meetings;
}

// Covers the same three places as sourceMeetings, so a new kind of reference has to be added to
// both. The segment texts, the question and the names stay as they are. The result tells whether
// anything was removed.
bool MeetingAskTurn::removeReferences(const QSet<QUuid> &meetings)
{
    if (meetings.isEmpty())
        return false;
    bool changed = false;
    // The |= matters: unlike ||, it evaluates the right side each time, so removal goes on after
    // the first change.
    for (Segment &segment : segments)
        changed |= std::erase_if(segment.lines, [&](const auto &line) { return meetings.contains(line.meetingID); }) > 0;
    changed |= cited.removeIf([&](const auto &entry) {
        const auto meeting = citedMeeting(entry.key());
        // An entry whose key yields no meeting is kept, since it cannot be tied to a removed one.
        return meeting && meetings.contains(*meeting);
    }) > 0;
    changed |= speakers.removeIf([&](const auto &entry) { return meetings.contains(entry.value().meetingID); }) > 0;
    return changed;
}

Json MeetingAskTurn::toJson() const
{
    Json out = Json::object();
    out["id"] = json::fromUuid(id);
    out["askedAt"] = json::fromDate(askedAt);
    out["question"] = json::fromString(question);
    // An array, because the order of segments and of the lines within them carries over to the
    // decoded turn.
    Json segmentArray = Json::array();
    for (const Segment &segment : segments) {
        Json lines = Json::array();
        for (const auto &line : segment.lines)
            lines.push_back(lineRefToJson(line));
        segmentArray.push_back(Json{{"text", json::fromString(segment.text)}, {"lines", lines}});
    }
    out["segments"] = segmentArray;
    out["state"] = stateToJson(state);
    Json speakerObject = Json::object();
    // Map keys are written as UTF-8 through toStdString, and fromJson reverses this with
    // fromStdString. The same holds for names and cited below.
    for (auto it = speakers.cbegin(); it != speakers.cend(); ++it)
        speakerObject[it.key().toStdString()] =
            Json{{"meetingID", json::fromUuid(it->meetingID)}, {"speaker", json::fromString(it->speaker)}};
    out["speakers"] = speakerObject;
    Json nameObject = Json::object();
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        nameObject[it.key().toStdString()] = json::fromString(*it);
    out["names"] = nameObject;
    Json citedObject = Json::object();
    for (auto it = cited.cbegin(); it != cited.cend(); ++it)
        citedObject[it.key().toStdString()] =
            Json{{"speaker", json::fromString(it->speaker)}, {"start", it->start}, {"text", json::fromString(it->text)}};
    out["cited"] = citedObject;
    // From here on the members are optional, and fromJson accepts a turn without them. Those above
    // are required, and leaving one out would make the turn unreadable.
    json::setOptional(out, "stoppedByUser", stoppedByUser, [](bool b) { return Json(b); });
    json::setOptional(out, "skillName", skillName, json::fromString);
    json::setOptional(out, "skillNote", skillNote, json::fromString);
    json::setOptional(out, "skillSnapshot", skillSnapshot, [](const MeetingAskSkillSnapshot &s) {
        return Json{{"id", json::fromString(s.id)}, {"version", s.version}, {"instructions", json::fromString(s.instructions)}};
    });
    json::setOptional(out, "skillContext", skillContext, askContextToJson);
    json::setOptional(out, "skillReferenceDate", skillReferenceDate, json::fromDate);
    json::setOptional(out, "coverage", coverage, askCoverageToJson);
    return out;
}

// Reads the required members first, then the nested ones, then the optional ones, and returns at
// the first error, so a partly filled turn is never handed out. Members it does not know are
// ignored.
Result<MeetingAskTurn> MeetingAskTurn::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("turn has the wrong type"));
    Reader r{value};
    MeetingAskTurn turn;
    const auto id = r.uuid("id");
    const auto askedAt = r.date(r.required("askedAt"), "askedAt");
    const auto question = r.requiredText("question");
    const Json *segments = r.requiredOf("segments", &Json::is_array);
    const Json *state = r.requiredOf("state", &Json::is_object);
    const Json *speakers = r.requiredOf("speakers", &Json::is_object);
    const Json *names = r.requiredOf("names", &Json::is_object);
    const Json *cited = r.requiredOf("cited", &Json::is_object);
    // This check guards the dereferences below: each of these reads records an error whenever it
    // yields null or nullopt.
    if (r.error)
        return *r.error;
    turn.id = *id;
    turn.askedAt = *askedAt;
    turn.question = *question;

    for (const Json &s : *segments) {
        if (!s.is_object())
            return meetingjson::decodeError(QStringLiteral("segment has the wrong type"));
        Reader sr{s};
        Segment segment;
        const auto text = sr.requiredText("text");
        const Json *lines = sr.requiredOf("lines", &Json::is_array);
        // A fresh reader for each segment keeps its errors apart from the turn's; it must be
        // checked before text and lines are used.
        if (sr.error)
            return *sr.error;
        segment.text = *text;
        for (const Json &l : *lines) {
            Reader lr{l};
            // The type test comes first, so a line that is not an object is not searched for
            // members. In that case lr has no error, and value_or below supplies the general
            // message.
            const auto meeting = l.is_object() ? lr.uuid("meetingID") : std::nullopt;
            const auto utterance = l.is_object() ? lr.requiredText("utteranceID") : std::nullopt;
            if (!meeting || !utterance)
                return lr.error.value_or(meetingjson::decodeError(QStringLiteral("line has the wrong type")));
            segment.lines.push_back({*meeting, *utterance});
        }
        turn.segments.push_back(std::move(segment));
    }

    // The check above only made sure that state is an object; which state it is, and whether it is
    // well formed, is decided here.
    auto decodedState = stateFromJson(*state);
    if (!decodedState)
        return decodedState.error();
    turn.state = *decodedState;

    // Follows the pattern of the lines above: a recorded error is preferred, and the general
    // message is used when the entry is not an object.
    for (auto it = speakers->begin(); it != speakers->end(); ++it) {
        Reader sr{it.value()};
        const auto meeting = it->is_object() ? sr.uuid("meetingID") : std::nullopt;
        const auto speaker = it->is_object() ? sr.requiredText("speaker") : std::nullopt;
        if (!meeting || !speaker)
            return sr.error.value_or(meetingjson::decodeError(QStringLiteral("speaker has the wrong type")));
        turn.speakers.insert(QString::fromStdString(it.key()), {*meeting, *speaker});
    }
    for (auto it = names->begin(); it != names->end(); ++it) {
        if (!it->is_string())
            return meetingjson::decodeError(QStringLiteral("names has the wrong type"));
        turn.names.insert(QString::fromStdString(it.key()), *json::toString(*it));
    }
    for (auto it = cited->begin(); it != cited->end(); ++it) {
        Reader cr{it.value()};
        if (!it->is_object())
            return meetingjson::decodeError(QStringLiteral("cited has the wrong type"));
        const auto speaker = cr.requiredText("speaker");
        const auto start = cr.number(cr.required("start"), "start");
        const auto text = cr.requiredText("text");
        // One check covers all three reads, so start must be a number and both texts must be
        // present before the entry is inserted.
        if (cr.error)
            return *cr.error;
        turn.cited.insert(QString::fromStdString(it.key()), {*speaker, *start, *text});
    }

    // Absent or null leaves the member as constructed; a value that is present must be a real
    // boolean, so 1 or "true" is refused.
    if (const Json *stopped = meetingjson::member(value, "stoppedByUser")) {
        if (!stopped->is_boolean())
            return meetingjson::decodeError(QStringLiteral("stoppedByUser has the wrong type"));
        turn.stoppedByUser = stopped->get<bool>();
    }
    turn.skillName = r.optionalText("skillName");
    turn.skillNote = r.optionalText("skillNote");
    turn.skillReferenceDate = r.date(meetingjson::member(value, "skillReferenceDate"), "skillReferenceDate");
    // r had no error after the required members, so one found here comes from these three optional
    // reads. Absence records nothing; only a value of the wrong type fails.
    if (r.error)
        return *r.error;
    if (const Json *snapshot = meetingjson::member(value, "skillSnapshot")) {
        Reader sr{*snapshot};
        const auto snapshotID = snapshot->is_object() ? sr.requiredText("id") : std::nullopt;
        const Json *version = snapshot->is_object() ? sr.required("version") : nullptr;
        const auto versionValue = version ? meetingjson::exactInteger(*version) : std::nullopt;
        const auto instructions = snapshot->is_object() ? sr.requiredText("instructions") : std::nullopt;
        // The snapshot as a whole is optional, but once present it needs all three members. Any
        // failure gives the same message naming skillSnapshot, whichever member caused it.
        if (!snapshotID || !versionValue || !instructions)
            return meetingjson::decodeError(QStringLiteral("skillSnapshot"));
        turn.skillSnapshot = MeetingAskSkillSnapshot{*snapshotID, *versionValue, *instructions};
    }
    if (const Json *context = meetingjson::member(value, "skillContext")) {
        auto decoded = askContextFromJson(*context);
        if (!decoded)
            return decoded.error();
        turn.skillContext = *decoded;
    }
    if (const Json *coverage = meetingjson::member(value, "coverage")) {
        auto decoded = askCoverageFromJson(*coverage);
        if (!decoded)
            return decoded.error();
        turn.coverage = *decoded;
    }
    return turn;
}

Json askTurnsToJson(const std::vector<MeetingAskTurn> &turns)
{
    Json out = Json::array();
    for (const MeetingAskTurn &turn : turns)
        out.push_back(turn.toJson());
    return out;
}

// One unreadable turn fails the whole list, so a caller gets either all turns in stored order or
// an error. An empty array is valid and gives an empty list.
Result<std::vector<MeetingAskTurn>> askTurnsFromJson(const Json &value)
{
    if (!value.is_array())
        return meetingjson::decodeError(QStringLiteral("turns has the wrong type"));
    std::vector<MeetingAskTurn> turns;
    turns.reserve(value.size());
    for (const Json &item : value) {
        auto turn = MeetingAskTurn::fromJson(item);
        if (!turn)
            return turn.error();
        turns.push_back(std::move(*turn));
    }
    return turns;
}

} // namespace qh
