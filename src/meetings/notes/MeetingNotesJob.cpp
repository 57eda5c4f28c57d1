/*
 * Creates a notes request and converts it to and from JSON. Reading is strict about the object
 * itself and "requestedAt"; the other fields fall back to a default, so an incomplete record can
 * still be resumed.
 */
#include "meetings/notes/MeetingNotesJob.h"

#include "core/StoredJson.h"

namespace qh {

using meetingjson::Json;

// The fields not set here keep their defaults: no attempts made, no next attempt planned, not
// manual.
MeetingNotesJob MeetingNotesJob::make(const QDateTime &now)
{
    MeetingNotesJob job;
    job.id = QUuid::createUuid();
    job.requestedAt = now;
    return job;
}

Result<MeetingNotesJob> MeetingNotesJob::fromJson(const Json &v)
{
    if (!v.is_object())
        return meetingjson::decodeError(QStringLiteral("notes job"));
    MeetingNotesJob job;
    const Json *requested = meetingjson::member(v, "requestedAt");
    const auto requestedAt = requested ? json::toDate(*requested) : std::nullopt;
    if (!requestedAt)
        return meetingjson::decodeError(QStringLiteral("requestedAt"));
    job.requestedAt = *requestedAt;
    const Json *version = meetingjson::member(v, "version");
    // A version that is absent or not an exact integer reads as 1; any other number is kept and
    // written back by toJson.
    job.version = version ? meetingjson::exactInteger(*version).value_or(1) : 1;
    job.id = json::uuid(v, "id").value_or(QUuid::createUuid());
    job.attempts = json::integer(v, "attempts").value_or(0);
    job.nextAttemptAt = json::date(v, "nextAttemptAt");
    job.lastErrorCode = json::string(v, "lastErrorCode");
    job.manual = json::boolean(v, "manual").value_or(false);
    return job;
}

Json MeetingNotesJob::toJson() const
{
    Json o = Json::object();
    o["version"] = version;
    o["id"] = json::fromUuid(id);
    o["requestedAt"] = json::fromDate(requestedAt);
    o["attempts"] = attempts;
    // Unset optionals leave their key out instead of writing null.
    if (nextAttemptAt)
        o["nextAttemptAt"] = json::fromDate(*nextAttemptAt);
    if (lastErrorCode)
        o["lastErrorCode"] = lastErrorCode->toStdString();
    o["manual"] = manual;
    return o;
}

} // namespace qh
