/*
 * Converts the capture journal to and from JSON and stores it as a file in a meeting's folder.
 * Small converters turn each JSON value into an optional, empty for a missing key or a wrong type,
 * and fromJson() gives up on the whole journal as soon as a needed one is empty. Two tables of
 * names tie the stage and stop reason enums to their stored text in both directions. read() adds
 * the file handling and tells a missing file, an unreadable one and one of a newer version apart.
 */
#include "meetings/records/MeetingCaptureJournal.h"
#include "core/StoredJson.h"

#include <QDir>
#include <QFile>

#include <cmath>
#include <limits>

namespace qh {

namespace {

using Json = json::Json;

// Indexed by the value of Stage, and rawIndex() results are cast back to it, so the order must
// stay that of the enum. Reordering either one alone would change the meaning of journals already
// on disk.
const char *const kStages[] = {"recording", "paused", "stopped", "interrupted"};
// In the order of StopReason, for the same reason: "silence" is at index 2, as is
// StopReason::Silence.
const char *const kStopReasons[] = {"user", "callEnded", "silence", "maximumLength", "sleep", "quit", "lowDiskSpace", "captureFailed"};

// Gives null for a missing key instead of failing, so it also serves the optional keys. The
// converters below accept that null, which lets calls be nested without checks in between. find()
// on a JSON value that is not an object finds nothing, so read() can ask for the version before
// the type is known.
const Json *required(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// Integers as written: an integral JSON number within range.
std::optional<int64_t> int64Of(const Json *v)
{
    if (!v)
        return std::nullopt;
    // is_number_integer() is also true for unsigned numbers, so these are excluded here and get
    // their range check below.
    if (v->is_number_integer() && !v->is_number_unsigned())
        return v->get<int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<uint64_t>();
        // A larger value would turn negative in the cast.
        if (u > uint64_t(std::numeric_limits<int64_t>::max()))
            return std::nullopt;
        return int64_t(u);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // Accepts 3.0 as 3 and refuses 3.5. The bound lies a little below 2^63, about 9.22e18, so
        // the cast stays within range; NaN fails the first comparison.
        if (std::trunc(d) == d && std::fabs(d) < 9.2e18)
            return int64_t(d);
    }
    return std::nullopt;
}

std::optional<uint64_t> uint64Of(const Json *v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number_unsigned())
        return v->get<uint64_t>();
    // Only signed numbers get this far, so the one thing left to refuse is a negative value.
    if (v->is_number_integer()) {
        const auto i = v->get<int64_t>();
        if (i < 0)
            return std::nullopt;
        return uint64_t(i);
    }
    if (v->is_number_float()) {
        const double d = v->get<double>();
        // The bound is just under 2^64, about 1.845e19, to keep the cast in range.
        if (std::trunc(d) == d && d >= 0 && d < 1.8e19)
            return uint64_t(d);
    }
    return std::nullopt;
}

std::optional<double> doubleOf(const Json *v)
{
    // Whole numbers pass as well, so a duration written as 5 reads as 5.0.
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<bool> boolOf(const Json *v)
{
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<QString> stringOf(const Json *v)
{
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

std::optional<QDateTime> dateOf(const Json *v)
{
    const auto seconds = doubleOf(v);
    if (!seconds)
        return std::nullopt;
    const QDateTime date = json::fromReferenceSeconds(*seconds);
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<MeetingTrack> trackOf(const Json *v)
{
    const auto text = stringOf(v);
    return text ? meetingTrackFromName(*text) : std::nullopt;
}

// Position of the text in a table, with the table's length deduced from its type. The match is
// exact and case-sensitive, and unknown text gives no value, not a default.
template<size_t N>
std::optional<int> rawIndex(const Json *v, const char *const (&table)[N])
{
    const auto text = stringOf(v);
    if (!text)
        return std::nullopt;
    for (size_t i = 0; i < N; ++i) {
        if (*text == QLatin1String(table[i]))
            return int(i);
    }
    return std::nullopt;
}

} // namespace

QString stageRawValue(MeetingCaptureJournal::Stage stage)
{
    return QLatin1String(kStages[int(stage)]);
}

QString stopReasonRawValue(MeetingCaptureJournal::StopReason reason)
{
    return QLatin1String(kStopReasons[int(reason)]);
}

std::optional<MeetingCaptureJournal::StopReason> stopReasonFromRawValue(const QString &raw)
{
    for (int i = 0; i < int(std::size(kStopReasons)); ++i) {
        if (raw == QLatin1String(kStopReasons[i]))
            return MeetingCaptureJournal::StopReason(i);
    }
    return std::nullopt;
}

// Searches from the back, so the segment added last wins if a track and index occur twice. The
// pointer refers into the vector and is no longer valid once segments are added or removed.
MeetingCaptureJournal::Segment *MeetingCaptureJournal::findSegment(MeetingTrack track, int64_t index)
{
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
        if (it->track == track && it->index == index)
            return &*it;
    }
    return nullptr;
}

Json MeetingCaptureJournal::toJson() const
{
    Json root = Json::object();
    root["version"] = version;
    root["stage"] = kStages[int(stage)];
    // Optional values are left out when unset, here and for stoppedAt and endFrame; fromJson()
    // takes a missing key as unset.
    if (stopReason)
        root["stopReason"] = kStopReasons[int(*stopReason)];
    root["startedAt"] = json::fromDate(startedAt);
    if (stoppedAt)
        root["stoppedAt"] = json::fromDate(*stoppedAt);
    root["capturesSystemAudio"] = capturesSystemAudio;
    Json segs = Json::array();
    for (const Segment &s : segments) {
        Json o = Json::object();
        o["track"] = meetingTrackName(s.track).toStdString();
        o["index"] = s.index;
        o["startHostNanos"] = s.startHostNanos;
        o["startedAt"] = json::fromDate(s.startedAt);
        o["frames"] = s.frames;
        o["gapFrames"] = s.gapFrames;
        o["closed"] = s.closed;
        segs.push_back(std::move(o));
    }
    root["segments"] = std::move(segs);
    Json ms = Json::array();
    for (const Mask &m : masks) {
        Json o = Json::object();
        o["track"] = meetingTrackName(m.track).toStdString();
        o["segment"] = m.segment;
        o["startFrame"] = m.startFrame;
        // A mask without an end is written without the key and comes back still open.
        if (m.endFrame)
            o["endFrame"] = *m.endFrame;
        // Mask has no field for the reason. The constant is written because fromJson() refuses a
        // mask with any other text or none.
        o["reason"] = "dictation";
        ms.push_back(std::move(o));
    }
    root["masks"] = std::move(ms);
    Json h = Json::object();
    h["systemTapRebuilds"] = health.systemTapRebuilds;
    h["microphoneRestarts"] = health.microphoneRestarts;
    h["droppedInputFrames"] = health.droppedInputFrames;
    h["systemSilentWhilePlayingSeconds"] = health.systemSilentWhilePlayingSeconds;
    h["systemAudioConfirmed"] = health.systemAudioConfirmed;
    root["health"] = std::move(h);
    return root;
}

std::optional<MeetingCaptureJournal> MeetingCaptureJournal::fromJson(const Json &root)
{
    if (!root.is_object())
        return std::nullopt;
    MeetingCaptureJournal j;
    const auto version = int64Of(required(root, "version"));
    const auto stage = rawIndex(required(root, "stage"), kStages);
    const auto startedAt = dateOf(required(root, "startedAt"));
    const auto captures = boolOf(required(root, "capturesSystemAudio"));
    const Json *segs = required(root, "segments");
    const Json *ms = required(root, "masks");
    const Json *h = required(root, "health");
    // All required values are tested together before the first dereference. Empty arrays are fine,
    // so a journal without segments or masks can be read.
    if (!version || !stage || !startedAt || !captures || !segs || !segs->is_array() || !ms || !ms->is_array() || !h
        || !h->is_object())
        return std::nullopt;
    j.version = *version;
    j.stage = Stage(*stage);
    j.startedAt = *startedAt;
    j.capturesSystemAudio = *captures;
    // A missing key and an explicit null both mean no reason, but a reason that is present and
    // unknown fails the whole journal.
    if (const Json *v = required(root, "stopReason"); v && !v->is_null()) {
        const auto reason = rawIndex(v, kStopReasons);
        if (!reason)
            return std::nullopt;
        j.stopReason = StopReason(*reason);
    }
    if (const Json *v = required(root, "stoppedAt"); v && !v->is_null()) {
        const auto date = dateOf(v);
        if (!date)
            return std::nullopt;
        j.stoppedAt = *date;
    }
    for (const Json &o : *segs) {
        if (!o.is_object())
            return std::nullopt;
        const auto track = trackOf(required(o, "track"));
        const auto index = int64Of(required(o, "index"));
        const auto host = uint64Of(required(o, "startHostNanos"));
        const auto started = dateOf(required(o, "startedAt"));
        const auto frames = int64Of(required(o, "frames"));
        const auto gaps = int64Of(required(o, "gapFrames"));
        const auto closed = boolOf(required(o, "closed"));
        if (!track || !index || !host || !started || !frames || !gaps || !closed)
            return std::nullopt;
        // Filled by position, in the order the fields of Segment are declared. Frames and
        // gapFrames have the same type, so swapping them would compile unnoticed.
        j.segments.push_back({*track, *index, *host, *started, *frames, *gaps, *closed});
    }
    for (const Json &o : *ms) {
        if (!o.is_object())
            return std::nullopt;
        const auto track = trackOf(required(o, "track"));
        const auto segment = int64Of(required(o, "segment"));
        const auto start = int64Of(required(o, "startFrame"));
        const auto reason = stringOf(required(o, "reason"));
        if (!track || !segment || !start || !reason || *reason != QLatin1String("dictation"))
            return std::nullopt;
        Mask m{*track, *segment, *start, std::nullopt};
        if (const Json *v = required(o, "endFrame"); v && !v->is_null()) {
            const auto end = int64Of(v);
            if (!end)
                return std::nullopt;
            m.endFrame = *end;
        }
        j.masks.push_back(m);
    }
    const auto rebuilds = int64Of(required(*h, "systemTapRebuilds"));
    const auto restarts = int64Of(required(*h, "microphoneRestarts"));
    const auto dropped = uint64Of(required(*h, "droppedInputFrames"));
    const auto silent = doubleOf(required(*h, "systemSilentWhilePlayingSeconds"));
    const auto confirmed = boolOf(required(*h, "systemAudioConfirmed"));
    if (!rebuilds || !restarts || !dropped || !silent || !confirmed)
        return std::nullopt;
    // Also by position: the order must follow the declaration of Health.
    j.health = {*rebuilds, *restarts, *dropped, *silent, *confirmed};
    return j;
}

Result<QByteArray> MeetingCaptureJournal::encode() const
{
    json::EncodeOptions options;
    // save() sets the same option separately, so a change to how journals are encoded belongs in
    // both places.
    options.sortedKeys = true;
    return json::encode(toJson(), options);
}

std::optional<MeetingCaptureJournal> MeetingCaptureJournal::decode(const QByteArray &bytes)
{
    auto value = json::decode(bytes);
    if (!value)
        return std::nullopt;
    return fromJson(*value);
}

Status MeetingCaptureJournal::save(const QString &folder) const
{
    json::EncodeOptions options;
    options.sortedKeys = true;
    return json::writeFile(QDir(folder).filePath(fileName), toJson(), options);
}

MeetingCaptureJournal::Read MeetingCaptureJournal::read(const QString &folder)
{
    QFile file(QDir(folder).filePath(fileName));
    // Told apart from a file that exists but cannot be opened, so that a folder without a journal
    // is not taken for a damaged one.
    if (!file.exists())
        return {Read::Outcome::Missing, std::nullopt};
    if (!file.open(QIODevice::ReadOnly))
        return {Read::Outcome::Unreadable, std::nullopt};
    const QByteArray bytes = file.readAll();
    auto value = json::decode(bytes);
    // The version is looked at before the full parse. A version 2 journal with a stage unknown
    // here would fail in fromJson() and be reported as Unreadable instead of NewerVersion.
    if (value) {
        // A journal of a later release is never rewritten, whatever else it holds.
        if (const auto v = int64Of(required(*value, "version")); v && *v > kVersion)
            return {Read::Outcome::NewerVersion, std::nullopt};
        if (auto journal = fromJson(*value))
            return {Read::Outcome::Ok, std::move(journal)};
    }
    // Covers both bytes that are not JSON and JSON that fromJson() refuses. Only the Ok outcome
    // carries a journal.
    return {Read::Outcome::Unreadable, std::nullopt};
}

} // namespace qh
