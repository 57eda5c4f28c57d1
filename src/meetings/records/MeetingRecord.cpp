/*
 * Converts a meeting record to and from a JSON object and compares two records. Enumerations are
 * stored as text through name tables indexed by enumerator value, and the readers ending in
 * FromText replace an unknown text with a fallback, so an unfamiliar word does not fail a load.
 * fromJson starts from a default record and overwrites the fields it can read, while toJson writes
 * the same keys back. A field added to the record therefore has to be added to fromJson, toJson
 * and operator== alike.
 */
#include "meetings/records/MeetingRecord.h"
#include "core/StoredJson.h"

#include <array>
#include <cmath>

namespace qh {

using meetingjson::Json;

namespace {

// In this and the next four tables an entry's position is the numeric value of its enumerator, so
// the order must match the enum in the header. Reordering one side alone would silently change
// what existing files mean, and changing a spelling would make stored texts unknown.
constexpr std::array kPhaseNames{"recording", "paused", "processing", "ready", "interrupted", "processingFailed"};
constexpr std::array kStepNames{"transcribing", "separatingVoices"};
constexpr std::array kNotesNames{"notRequested", "pending", "waitingForConnection", "generating", "ready", "failed"};
constexpr std::array kAudioNames{"uncompressed", "compressed", "deleted"};
constexpr std::array kTitleSourceNames{"none", "detected", "calendar", "notes", "user"};

// Searches linearly and casts the position of the hit to the enum: "processing" is found at index
// 2 of kPhaseNames and becomes MeetingPhase::Processing. The match is exact and case-sensitive; a
// text that is not in the table gives no value.
template<typename Enum, size_t N>
std::optional<Enum> fromNames(const std::array<const char *, N> &names, const QString &text)
{
    for (size_t i = 0; i < N; ++i) {
        if (text == QLatin1String(names[i]))
            return Enum(i);
    }
    return std::nullopt;
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    return json::string(object, key);
}

// Two absent dates are equal, and an absent one never equals a present one. Present dates compare
// as QDateTime does, by the instant, so the same moment expressed in two time zones counts as
// equal.
bool sameDate(const std::optional<QDateTime> &a, const std::optional<QDateTime> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are known to agree on having a value here, so testing a alone is enough before
    // dereferencing both.
    return !a || *a == *b;
}

} // namespace

// The cast indexes the table without a bounds check, here and in the other Name functions, so the
// argument must be a declared enumerator.
QString meetingPhaseName(MeetingPhase phase) { return QLatin1String(kPhaseNames[size_t(phase)]); }
std::optional<MeetingPhase> meetingPhaseFromName(const QString &name) { return fromNames<MeetingPhase>(kPhaseNames, name); }
// The fallback equals the record's default phase, so an unknown text and a missing key load alike.
// The same holds for the notes, audio and title source readers below.
MeetingPhase meetingPhaseFromText(const QString &text) { return fromNames<MeetingPhase>(kPhaseNames, text).value_or(MeetingPhase::Interrupted); }
QString meetingProcessingStepName(MeetingProcessingStep step) { return QLatin1String(kStepNames[size_t(step)]); }
MeetingProcessingStep meetingProcessingStepFromText(const QString &text)
{
    // The table is not consulted here, so a further step would need its own branch, or it would be
    // written correctly and read back as Transcribing.
    return text == QLatin1String("separatingVoices") ? MeetingProcessingStep::SeparatingVoices : MeetingProcessingStep::Transcribing;
}
QString meetingNotesStateName(MeetingNotesState state) { return QLatin1String(kNotesNames[size_t(state)]); }
MeetingNotesState meetingNotesStateFromText(const QString &text) { return fromNames<MeetingNotesState>(kNotesNames, text).value_or(MeetingNotesState::Pending); }
QString meetingAudioStateName(MeetingAudioState state) { return QLatin1String(kAudioNames[size_t(state)]); }
MeetingAudioState meetingAudioStateFromText(const QString &text) { return fromNames<MeetingAudioState>(kAudioNames, text).value_or(MeetingAudioState::Uncompressed); }
QString meetingTitleSourceName(MeetingTitleSource source) { return QLatin1String(kTitleSourceNames[size_t(source)]); }
MeetingTitleSource meetingTitleSourceFromText(const QString &text) { return fromNames<MeetingTitleSource>(kTitleSourceNames, text).value_or(MeetingTitleSource::None); }

// Fails for a value that is not an object, a version that is not an integer, or an id or start
// that is missing or unreadable. Other problems cost only the field concerned.
Result<MeetingRecord> MeetingRecord::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("meeting: not an object"));
    MeetingRecord record;
    // Without a version member the record keeps 1. A version that is present must be an exact
    // integer, and it is kept as read.
    if (const Json *v = meetingjson::member(value, "version")) {
        const auto version = meetingjson::exactInteger(*v);
        if (!version)
            return meetingjson::decodeError(QStringLiteral("version: not an integer"));
        record.version = *version;
    }
    const auto id = json::uuid(value, "id");
    const Json *started = meetingjson::member(value, "startedAt");
    // The pointer is tested before it is used, and the number check comes before toDate, so that a
    // date failing below can be reported as out of range rather than missing.
    if (!id || !started || !started->is_number())
        return meetingjson::decodeError(QStringLiteral("id or startedAt missing"));
    const auto startedAt = json::toDate(*started);
    if (!startedAt)
        return meetingjson::decodeError(QStringLiteral("startedAt: out of range"));
    record.id = *id;
    record.startedAt = *startedAt;
    record.endedAt = json::date(value, "endedAt");
    record.durationSeconds = json::number(value, "durationSeconds").value_or(0);
    record.title = optionalText(value, "title");
    // Two levels of fallback apply: without a readable text the default stays, and a text that is
    // not known takes the reader's fallback.
    if (const auto t = optionalText(value, "titleSource"))
        record.titleSource = meetingTitleSourceFromText(*t);
    if (const auto t = optionalText(value, "phase"))
        record.phase = meetingPhaseFromText(*t);
    // The default here is no step at all, so a missing key stays absent while an unknown text
    // becomes Transcribing.
    if (const auto t = optionalText(value, "processingStep"))
        record.processingStep = meetingProcessingStepFromText(*t);
    if (const auto t = optionalText(value, "notes"))
        record.notes = meetingNotesStateFromText(*t);
    if (const auto t = optionalText(value, "audio"))
        record.audio = meetingAudioStateFromText(*t);
    record.audioExpiresAt = json::date(value, "audioExpiresAt");
    if (const Json *v = meetingjson::member(value, "app")) {
        // An app that cannot be decoded is dropped, and the meeting still loads without it.
        if (auto app = MeetingApp::fromJson(*v))
            record.app = *app;
    }
    record.calendarEventID = optionalText(value, "calendarEventID");
    record.calendarTitle = optionalText(value, "calendarTitle");
    if (const Json *v = meetingjson::member(value, "calendarAttendeeCount"))
        record.calendarAttendeeCount = meetingjson::exactInteger(*v);
    record.calendarSeriesID = optionalText(value, "calendarSeriesID");
    record.calendarID = optionalText(value, "calendarID");
    record.calendarRecurring = json::boolean(value, "calendarRecurring");
    record.calendarEventStart = json::date(value, "calendarEventStart");
    record.calendarEventEnd = json::date(value, "calendarEventEnd");
    // An unreadable revision becomes 0, whereas an unreadable attendee count above becomes absent.
    if (const Json *v = meetingjson::member(value, "transcriptRevision"))
        record.transcriptRevision = meetingjson::exactInteger(*v).value_or(0);
    record.speakersSeparated = json::boolean(value, "speakersSeparated").value_or(false);
    return record;
}

Result<Json> MeetingRecord::toJson() const
{
    // JSON has no number for NaN or infinity, so such a duration is refused before the object is
    // built.
    if (!std::isfinite(durationSeconds))
        return Error{QStringLiteral("json_encode"), QStringLiteral("The data could not be saved."),
                     QStringLiteral("durationSeconds is not finite")};
    auto str = [](const QString &s) { return json::fromString(s); };
    Json o = Json::object();
    o["version"] = version;
    o["id"] = json::fromUuid(id);
    o["startedAt"] = json::fromDate(startedAt);
    json::setOptional(o, "endedAt", endedAt, json::fromDate);
    o["durationSeconds"] = durationSeconds;
    json::setOptional(o, "title", title, str);
    o["titleSource"] = str(meetingTitleSourceName(titleSource));
    o["phase"] = str(meetingPhaseName(phase));
    // Written only when set, so that reading the object back gives an absent step again.
    if (processingStep)
        o["processingStep"] = str(meetingProcessingStepName(*processingStep));
    o["notes"] = str(meetingNotesStateName(notes));
    o["audio"] = str(meetingAudioStateName(audio));
    json::setOptional(o, "audioExpiresAt", audioExpiresAt, json::fromDate);
    if (app)
        o["app"] = app->toJson();
    json::setOptional(o, "calendarEventID", calendarEventID, str);
    json::setOptional(o, "calendarTitle", calendarTitle, str);
    if (calendarAttendeeCount)
        o["calendarAttendeeCount"] = *calendarAttendeeCount;
    json::setOptional(o, "calendarSeriesID", calendarSeriesID, str);
    json::setOptional(o, "calendarID", calendarID, str);
    if (calendarRecurring)
        o["calendarRecurring"] = *calendarRecurring;
    json::setOptional(o, "calendarEventStart", calendarEventStart, json::fromDate);
    json::setOptional(o, "calendarEventEnd", calendarEventEnd, json::fromDate);
    o["transcriptRevision"] = transcriptRevision;
    o["speakersSeparated"] = speakersSeparated;
    return o;
}

// Written out by hand so that texts go through sameText and optional dates through sameDate. A
// field left out here would make differing records compare equal. A NaN duration makes a record
// unequal even to itself.
bool MeetingRecord::operator==(const MeetingRecord &o) const
{
    using meetingjson::sameText;
    return version == o.version && id == o.id && startedAt == o.startedAt && sameDate(endedAt, o.endedAt)
        && durationSeconds == o.durationSeconds && sameText(title, o.title) && titleSource == o.titleSource
        && phase == o.phase && processingStep == o.processingStep && notes == o.notes && audio == o.audio
        && sameDate(audioExpiresAt, o.audioExpiresAt) && app == o.app && sameText(calendarEventID, o.calendarEventID)
        && sameText(calendarTitle, o.calendarTitle) && calendarAttendeeCount == o.calendarAttendeeCount
        && sameText(calendarSeriesID, o.calendarSeriesID) && sameText(calendarID, o.calendarID)
        && calendarRecurring == o.calendarRecurring && sameDate(calendarEventStart, o.calendarEventStart)
        && sameDate(calendarEventEnd, o.calendarEventEnd) && transcriptRevision == o.transcriptRevision
        && speakersSeparated == o.speakersSeparated;
}

} // namespace qh
