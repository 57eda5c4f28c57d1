/*
 * Holds the state changes of one recording's journal and its translation to and from JSON. The
 * name tables serve both directions, so encode() and decode() agree on the stored words. The
 * changes only edit fields in memory and check no stage order; saving is up to the caller.
 * Decoding rejects a journal without a usable identity or creation date, and otherwise replaces
 * unreadable values with defaults.
 */
#include "dictation/recovery/RecordingJournal.h"

#include "core/StoredJson.h"

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

struct StageName { RecordingStage stage; const char *raw; };
// These words are the stored format. If one is changed, journals already on disk with the old word
// decode as Stopped.
constexpr StageName stageNames[] = {
    {RecordingStage::Recording, "recording"},
    {RecordingStage::Stopped, "stopped"},
    {RecordingStage::Failed, "failed"},
    {RecordingStage::Cancelled, "cancelled"},
};

struct FailureName { RecordingFailure failure; const char *raw; };
// A new RecordingFailure needs a row here; without one it encodes as an empty string and decodes
// as no failure at all.
constexpr FailureName failureNames[] = {
    {RecordingFailure::TranscriptionFailed, "transcriptionFailed"},
    {RecordingFailure::UnreadableAudio, "unreadableAudio"},
    {RecordingFailure::ModelUnavailable, "modelUnavailable"},
    {RecordingFailure::TimedOut, "timedOut"},
    {RecordingFailure::CaptureIssue, "captureIssue"},
    {RecordingFailure::Interrupted, "interrupted"},
    {RecordingFailure::MicrophoneLost, "microphoneLost"},
};

} // namespace

QString rawValue(RecordingStage stage)
{
    for (const auto &n : stageNames)
        if (n.stage == stage)
            return QString::fromLatin1(n.raw);
    return {};
}

// Decoding does not use this switch: decode() compares the privacy words itself, so a changed or
// added word must be entered there too.
QString rawValue(RecordingPrivacy privacy)
{
    switch (privacy) {
    case RecordingPrivacy::Unknown: return QStringLiteral("unknown");
    case RecordingPrivacy::Recoverable: return QStringLiteral("recoverable");
    case RecordingPrivacy::Secret: return QStringLiteral("secret");
    }
    return {};
}

QString rawValue(RecordingFailure failure)
{
    for (const auto &n : failureNames)
        if (n.failure == failure)
            return QString::fromLatin1(n.raw);
    return {};
}

std::optional<RecordingStage> recordingStageFromRaw(const QString &raw)
{
    for (const auto &n : stageNames)
        if (raw == QLatin1String(n.raw))
            return n.stage;
    return std::nullopt;
}

std::optional<RecordingFailure> recordingFailureFromRaw(const QString &raw)
{
    for (const auto &n : failureNames)
        if (raw == QLatin1String(n.raw))
            return n.failure;
    return std::nullopt;
}

RecordingJournal RecordingJournal::begin(const QUuid &id, const QDateTime &createdAt)
{
    RecordingJournal journal;
    journal.id = id;
    journal.createdAt = createdAt;
    return journal;
}

void RecordingJournal::raisePrivacy(RecordingPrivacy to)
{
    // std::max compares by declaration order: raising a Secret journal to Recoverable leaves it
    // Secret, and an Unknown one becomes Recoverable.
    privacy = std::max(privacy, to);
}

void RecordingJournal::markStopped(const QDateTime &at, std::optional<double> duration)
{
    stage = RecordingStage::Stopped;
    stoppedAt = at;
    // An empty `duration` clears a length noted earlier, here and in markCancelled().
    audioDuration = duration;
}

void RecordingJournal::markCancelled(std::optional<double> duration, const QDateTime &now)
{
    stage = RecordingStage::Cancelled;
    audioDuration = duration;
    // A recording cancelled after it had stopped keeps its real stop time; `now` only fills the
    // gap when it was cancelled while still running.
    if (!stoppedAt)
        stoppedAt = now;
}

// Changes the stage alone. An earlier `failure`, the stop time and the attempt count stay, so a
// Stopped journal can still carry a failure reason.
void RecordingJournal::resetToStopped()
{
    stage = RecordingStage::Stopped;
}

void RecordingJournal::markFailed(RecordingFailure reason)
{
    stage = RecordingStage::Failed;
    failure = reason;
}

void RecordingJournal::countAutomaticAttempt()
{
    ++automaticAttempts;
}

void RecordingJournal::refundAutomaticAttempt()
{
    // Never goes below zero: 2 becomes 1, 1 and 0 become 0, and a negative count read from a file
    // becomes 0 as well.
    automaticAttempts = automaticAttempts <= 1 ? 0 : automaticAttempts - 1;
}

Result<QByteArray> RecordingJournal::encode() const
{
    json::Json object = json::Json::object();
    // Optional fields without a value are left out of the object rather than written as null.
    if (audioDuration)
        object["audioDuration"] = *audioDuration;
    object["automaticAttempts"] = automaticAttempts;
    object["createdAt"] = json::fromIsoDate(createdAt);
    if (failure)
        object["failure"] = rawValue(*failure).toStdString();
    object["id"] = json::fromUuid(id);
    object["privacy"] = rawValue(privacy).toStdString();
    object["stage"] = rawValue(stage).toStdString();
    if (stoppedAt)
        object["stoppedAt"] = json::fromIsoDate(*stoppedAt);
    object["version"] = version;
    json::EncodeOptions options;
    options.sortedKeys = true;
    options.escapeSlashes = false;
    return json::encode(object, options);
}

std::optional<RecordingJournal> RecordingJournal::decode(const QByteArray &bytes)
{
    auto parsed = json::decode(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const json::Json &object = *parsed;

    RecordingJournal journal;
    const auto versionIt = object.find("version");
    // A missing or null version keeps the default 1, while "2" as text or 1.5 rejects the whole
    // journal. Any integer is accepted and is written back unchanged by encode().
    if (versionIt != object.end() && !versionIt->is_null()) {
        if (!versionIt->is_number_integer())
            return std::nullopt;
        journal.version = versionIt->get<qint64>();
    }
    const auto id = json::uuid(object, "id");
    if (!id)
        return std::nullopt;
    journal.id = *id;
    const auto createdIt = object.find("createdAt");
    if (createdIt == object.end())
        return std::nullopt;
    const auto created = json::toIsoDate(*createdIt);
    if (!created)
        return std::nullopt;
    journal.createdAt = *created;

    // A stop date that cannot be read leaves stoppedAt empty instead of rejecting the journal.
    if (const auto it = object.find("stoppedAt"); it != object.end())
        journal.stoppedAt = json::toIsoDate(*it);
    journal.audioDuration = json::number(object, "audioDuration");

    // A missing or unknown stage counts as Stopped, not as the struct's initial Recording.
    journal.stage = RecordingStage::Stopped;
    if (const auto stage = json::string(object, "stage"))
        journal.stage = recordingStageFromRaw(*stage).value_or(RecordingStage::Stopped);

    // Falls back to the lowest rank, so a journal with a missing or unknown privacy word is
    // deleted by the launch scan rather than recovered.
    journal.privacy = RecordingPrivacy::Unknown;
    if (const auto privacy = json::string(object, "privacy")) {
        if (*privacy == QLatin1String("recoverable"))
            journal.privacy = RecordingPrivacy::Recoverable;
        else if (*privacy == QLatin1String("secret"))
            journal.privacy = RecordingPrivacy::Secret;
    }
    if (const auto failure = json::string(object, "failure"))
        journal.failure = recordingFailureFromRaw(*failure);

    if (const auto it = object.find("automaticAttempts"); it != object.end() && it->is_number_integer())
        journal.automaticAttempts = it->get<qint64>();
    return journal;
}

// Dates compare in full, but encode() stores whole seconds, so a journal whose createdAt has
// milliseconds differs from its own decoded copy.
bool RecordingJournal::operator==(const RecordingJournal &other) const
{
    return version == other.version && id == other.id && createdAt == other.createdAt
        && stoppedAt == other.stoppedAt && audioDuration == other.audioDuration && stage == other.stage
        && privacy == other.privacy && failure == other.failure && automaticAttempts == other.automaticAttempts;
}

} // namespace qh
