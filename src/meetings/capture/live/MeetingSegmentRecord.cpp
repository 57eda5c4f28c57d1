/*
 * Stores segment records as JSON, one per line, and reads them back, also from lines where a
 * record was torn or glued to the next. Loading splits the file at line feeds and passes each
 * piece to decodeLines, which relies on decodeLine accepting a record whole or not at all.
 * Encoding leaves out unset members and decoding reads absent ones as unset, so the two must
 * change together. A separate measurement gives the loudness of a segment's samples.
 */
#include "meetings/capture/live/MeetingSegmentRecord.h"
#include "core/StoredJson.h"

#include <QFile>

#include <algorithm>
#include <cmath>

namespace qh {

namespace {

using Json = json::Json;

// Indexed by the numeric value of the status when writing, and the position found becomes the
// status when reading, so the order must match the enum.
const char *const kStatuses[] = {"pending", "done", "dropped", "failed"};

// A member that is either absent (or null) or of the right kind; `ok` false for a wrong type.
template<typename T, typename Read>
std::optional<T> optionalMember(const Json &o, const char *key, bool &ok, Read read)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return std::nullopt;
    std::optional<T> value = read(*it);
    // The flag is only ever cleared, so decodeLine can read all optional members and check it once
    // at the end.
    if (!value)
        ok = false;
    return value;
}

std::optional<float> floatOf(const Json &v)
{
    if (!v.is_number())
        return std::nullopt;
    return float(v.get<double>());
}

std::optional<QString> stringOf(const Json &v)
{
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

std::optional<int64_t> integerOf(const Json &v)
{
    // json::integer looks a number up by key, so the bare value is wrapped in an object to be read
    // by the same rules as the required integers.
    Json holder = Json::object();
    holder["v"] = v;
    return json::integer(holder, "v");
}

} // namespace

QString segmentStatusRawValue(MeetingSegmentRecord::Status status)
{
    return QLatin1String(kStatuses[int(status)]);
}

Result<QByteArray> MeetingSegmentRecord::encodeLine() const
{
    Json o = Json::object();
    o["version"] = version;
    o["key"] = key.toStdString();
    o["job"] = job.toJson();
    o["status"] = kStatuses[int(status)];
    o["attempts"] = attempts;
    if (engine)
        o["engine"] = engine->toStdString();
    if (text)
        o["text"] = text->toStdString();
    if (words) {
        Json list = Json::array();
        for (const MeetingWord &w : *words)
            list.push_back(w.toJson());
        o["words"] = std::move(list);
    }
    if (language)
        o["language"] = language->toStdString();
    if (languageProbability)
        o["languageProbability"] = json::fromFloat(*languageProbability);
    if (languageSource)
        o["languageSource"] = languageSource->toStdString();
    if (averageLogProbability)
        o["averageLogProbability"] = json::fromFloat(*averageLogProbability);
    if (noSpeechProbability)
        o["noSpeechProbability"] = json::fromFloat(*noSpeechProbability);
    if (meanTokenProbability)
        o["meanTokenProbability"] = json::fromFloat(*meanTokenProbability);
    if (levelP90)
        o["levelP90"] = json::fromFloat(*levelP90);
    if (dropReason)
        o["dropReason"] = MeetingSegmentFilter::reasonRawValue(*dropReason).toStdString();
    if (milliseconds)
        o["milliseconds"] = *milliseconds;
    json::EncodeOptions options;
    options.sortedKeys = true;
    options.escapeSlashes = true;
    auto bytes = json::encode(o, options);
    if (!bytes)
        return bytes.error();
    QByteArray line = std::move(*bytes);
    // load splits at line feeds, so a record must end in one and hold none inside.
    line.append('\n');
    return line;
}

// Refuses the line if a required member is missing or of the wrong kind, the status is unknown, or
// an optional member is present but unreadable. The version number is read but not compared with
// anything.
std::optional<MeetingSegmentRecord> MeetingSegmentRecord::decodeLine(const QByteArray &line)
{
    auto parsed = json::decode(line);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json &o = *parsed;
    MeetingSegmentRecord r;
    const auto version = json::integer(o, "version");
    const auto key = json::string(o, "key");
    const auto status = json::string(o, "status");
    const auto attempts = json::integer(o, "attempts");
    const auto jobIt = o.find("job");
    if (!version || !key || !status || !attempts || jobIt == o.end())
        return std::nullopt;
    const auto job = MeetingSegmentJob::fromJson(*jobIt);
    if (!job)
        return std::nullopt;
    const auto statusIndex = std::find_if(std::begin(kStatuses), std::end(kStatuses),
                                          [&](const char *raw) { return *status == QLatin1String(raw); });
    if (statusIndex == std::end(kStatuses))
        return std::nullopt;
    r.version = *version;
    r.key = *key;
    r.job = *job;
    r.status = Status(statusIndex - std::begin(kStatuses));
    r.attempts = *attempts;
    bool ok = true;
    r.engine = optionalMember<QString>(o, "engine", ok, stringOf);
    r.text = optionalMember<QString>(o, "text", ok, stringOf);
    r.words = optionalMember<std::vector<MeetingWord>>(o, "words", ok, [](const Json &v) -> std::optional<std::vector<MeetingWord>> {
        if (!v.is_array())
            return std::nullopt;
        std::vector<MeetingWord> list;
        for (const Json &w : v) {
            auto word = MeetingWord::fromJson(w);
            // One bad word fails the list, and with it the whole record, so words never go missing
            // from a record unnoticed.
            if (!word)
                return std::nullopt;
            list.push_back(std::move(*word));
        }
        return list;
    });
    r.language = optionalMember<QString>(o, "language", ok, stringOf);
    r.languageProbability = optionalMember<float>(o, "languageProbability", ok, floatOf);
    r.languageSource = optionalMember<QString>(o, "languageSource", ok, stringOf);
    r.averageLogProbability = optionalMember<float>(o, "averageLogProbability", ok, floatOf);
    r.noSpeechProbability = optionalMember<float>(o, "noSpeechProbability", ok, floatOf);
    r.meanTokenProbability = optionalMember<float>(o, "meanTokenProbability", ok, floatOf);
    r.levelP90 = optionalMember<float>(o, "levelP90", ok, floatOf);
    r.dropReason = optionalMember<MeetingSegmentFilter::Reason>(o, "dropReason", ok, [](const Json &v) {
        const auto text = stringOf(v);
        // An unknown reason gives no value, which optionalMember treats as a wrong type, so the
        // line is refused.
        return text ? MeetingSegmentFilter::reasonFromRawValue(*text) : std::nullopt;
    });
    r.milliseconds = optionalMember<int64_t>(o, "milliseconds", ok, integerOf);
    if (!ok)
        return std::nullopt;
    return r;
}

// Returns the whole records found in one line, in their order. With records A, B and C glued
// together, the rest from B on is no single record, but the rest from C on is; "AB" is then read
// the same way and gives A and B. A torn beginning before a whole record yields nothing and only
// the whole one is returned.
std::vector<MeetingSegmentRecord> MeetingSegmentRecord::decodeLines(const QByteArray &line)
{
    std::vector<MeetingSegmentRecord> records;
    if (line.isEmpty())
        return records;
    if (auto record = decodeLine(line)) {
        records.push_back(std::move(*record));
        return records;
    }
    // A glued record is the rest of the line from one of its opening braces on; an inner brace
    // never starts a rest that decodes, since the closing brackets after it are left over. What
    // comes before it is read the same way: a record that lost only its line feed is whole.
    for (qsizetype at = line.indexOf('{', 1); at > 0; at = line.indexOf('{', at + 1)) {
        auto last = decodeLine(line.mid(at));
        if (!last)
            continue;
        records = decodeLines(line.left(at));
        records.push_back(std::move(*last));
        return records;
    }
    return records;
}

// Records come in file order and are not merged, so a key may occur more than once. A file that
// cannot be opened gives an empty list, just like an empty file.
std::vector<MeetingSegmentRecord> MeetingSegmentRecord::load(const QString &path)
{
    std::vector<MeetingSegmentRecord> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    const QByteArray bytes = file.readAll();
    // The line feed that ends the file leaves an empty last piece, which decodeLines turns into no
    // records.
    for (const QByteArray &piece : bytes.split('\n')) {
        for (MeetingSegmentRecord &record : decodeLines(piece))
            records.push_back(std::move(record));
    }
    return records;
}

// Takes the RMS level in decibels of each full frame of 480 samples and returns the level at the
// 90th percentile, so a few loud frames or long pauses weigh less than in a plain peak or mean.
// Samples after the last full frame are ignored, and fewer than 480 give no value.
std::optional<float> MeetingSegmentRecord::measureLevelP90(const std::vector<float> &samples)
{
    constexpr size_t frame = 480;
    if (samples.size() < frame)
        return std::nullopt;
    std::vector<float> levels;
    levels.reserve(samples.size() / frame);
    for (size_t start = 0; start + frame <= samples.size(); start += frame) {
        double sum = 0;
        for (size_t i = start; i < start + frame; ++i)
            sum += double(samples[i]) * double(samples[i]);
        const double rms = std::sqrt(sum / double(frame));
        // A frame of zeros has no logarithm and gets a fixed floor instead. An RMS of 0.1 gives
        // -20.
        levels.push_back(rms > 0 ? float(20.0 * std::log10(rms)) : -120.0f);
    }
    std::sort(levels.begin(), levels.end());
    const size_t n = levels.size();
    // The position is rounded down: 11 frames give index 9, the second loudest, and a single frame
    // gives 0.
    const size_t index = std::min(n - 1, size_t(double(n - 1) * 0.9));
    return levels[index];
}

} // namespace qh
