/*
 * Converts a meeting's processing journal to JSON and back. Both directions take the stage names
 * from rawValue, so one table decides what is written and what is accepted. Reading checks the
 * members in turn and returns a decode error naming the first one that is absent or malformed, so
 * a caller gets a complete journal or none.
 */
#include "meetings/processing/MeetingProcessingJournal.h"

#include "core/StoredJson.h"

namespace qh {

using meetingjson::Json;

// These texts are stored in the file and also key the attempts map, so changing one orphans the
// stage and the counts in journals already on disk.
QString MeetingProcessingJournal::rawValue(Stage stage)
{
    switch (stage) {
    case Stage::Transcribing: return QStringLiteral("transcribing");
    case Stage::Assembling: return QStringLiteral("assembling");
    case Stage::CompressingAudio: return QStringLiteral("compressingAudio");
    case Stage::Done: return QStringLiteral("done");
    }
    return {};
}

std::optional<MeetingProcessingJournal::Stage> MeetingProcessingJournal::stageFromRawValue(const QString &raw)
{
    // A new stage must be added to this list as well, or its own text is refused on reading.
    for (Stage s : {Stage::Transcribing, Stage::Assembling, Stage::CompressingAudio, Stage::Done})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

Json MeetingProcessingJournal::toJson() const
{
    Json attemptsJson = Json::object();
    for (auto it = attempts.cbegin(); it != attempts.cend(); ++it)
        attemptsJson[it.key().toStdString()] = it.value();
    Json out = Json::object();
    // A journal read in another version is written back in this one.
    out["version"] = 1;
    out["stage"] = rawValue(stage).toStdString();
    out["attempts"] = std::move(attemptsJson);
    out["updatedAt"] = json::fromDate(updatedAt);
    // Left out when there is no error; it is the one member fromJson accepts as absent.
    if (lastErrorCode)
        out["lastErrorCode"] = lastErrorCode->toStdString();
    return out;
}

Result<MeetingProcessingJournal> MeetingProcessingJournal::fromJson(const Json &value)
{
    if (!value.is_object())
        return meetingjson::decodeError(QStringLiteral("journal"));
    MeetingProcessingJournal journal;
    const Json *version = meetingjson::member(value, "version");
    const auto versionValue = version ? meetingjson::exactInteger(*version) : std::nullopt;
    if (!versionValue)
        return meetingjson::decodeError(QStringLiteral("version"));
    // Kept as read, with no range check: a 7 is accepted like a 1.
    journal.version = *versionValue;

    const Json *stage = meetingjson::member(value, "stage");
    const auto stageText = stage ? meetingjson::text(*stage) : std::nullopt;
    const auto stageValue = stageText ? stageFromRawValue(*stageText) : std::nullopt;
    if (!stageValue)
        return meetingjson::decodeError(QStringLiteral("stage"));
    journal.stage = *stageValue;

    const Json *attempts = meetingjson::member(value, "attempts");
    if (!attempts || !attempts->is_object())
        return meetingjson::decodeError(QStringLiteral("attempts"));
    // One count that is not an integer refuses the whole journal. Keys are not compared with the
    // known stages, so an unknown one is kept and written back.
    for (auto it = attempts->begin(); it != attempts->end(); ++it) {
        const auto count = meetingjson::exactInteger(it.value());
        if (!count)
            return meetingjson::decodeError(QStringLiteral("attempts"));
        journal.attempts.insert(QString::fromStdString(it.key()), *count);
    }

    const Json *updated = meetingjson::member(value, "updatedAt");
    const auto date = updated ? json::toDate(*updated) : std::nullopt;
    if (!date)
        return meetingjson::decodeError(QStringLiteral("updatedAt"));
    journal.updatedAt = *date;

    if (const Json *code = meetingjson::member(value, "lastErrorCode")) {
        const auto text = meetingjson::text(*code);
        if (!text)
            return meetingjson::decodeError(QStringLiteral("lastErrorCode"));
        journal.lastErrorCode = *text;
    }
    return journal;
}

} // namespace qh
