#include "dictation/live/LiveFrames.h"

#include "core/StoredJson.h"

#include <cmath>

namespace qh {

using json::Json;

namespace {

Json texts(const QStringList &list)
{
    Json array = Json::array();
    for (const QString &s : list)
        array.push_back(s.toStdString());
    return array;
}

Json shapeJson(const LiveDestinationShape &shape)
{
    Json o = Json::object();
    o["continuesSentence"] = shape.continuesSentence;
    o["kind"] = shape.kind.toStdString();
    o["traits"] = texts(shape.traits);
    return o;
}

void putSnapshot(Json &o, const LiveContextSnapshot &snapshot)
{
    if (snapshot.after)
        o["after"] = snapshot.after->toStdString();
    if (snapshot.before)
        o["before"] = snapshot.before->toStdString();
    if (snapshot.screenTerms)
        o["screenTerms"] = texts(*snapshot.screenTerms);
    if (snapshot.selection)
        o["selection"] = snapshot.selection->toStdString();
}

QString encodeObject(const Json &object)
{
    json::EncodeOptions options;
    options.sortedKeys = true;
    options.escapeSlashes = false;
    const auto bytes = json::encode(object, options);
    if (!bytes)
        return QStringLiteral("{}");
    return QString::fromUtf8(*bytes); // ill-formed sequences become U+FFFD
}

std::optional<Json> parseObject(const QByteArray &bytes)
{
    auto parsed = json::decode(bytes);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    return std::move(*parsed);
}

const Json *member(const Json &o, const char *key)
{
    const auto it = o.find(key);
    if (it == o.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A whole number that fits a signed 64-bit integer; anything else is unreadable.
std::optional<qint64> wholeNumber(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned() && value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 && d < 9.2233720368547758e18)
            return qint64(d);
    }
    return std::nullopt;
}

// Optional members: absent/null is no value; a wrong type makes the record unreadable.
struct Reader {
    const Json &o;
    bool ok = true;

    std::optional<QString> text(const char *key, bool required)
    {
        const Json *m = member(o, key);
        if (!m) {
            ok = ok && !required;
            return std::nullopt;
        }
        if (!m->is_string()) {
            ok = false;
            return std::nullopt;
        }
        return QString::fromStdString(m->get<std::string>());
    }
    std::optional<double> number(const char *key, bool required)
    {
        const Json *m = member(o, key);
        if (!m) {
            ok = ok && !required;
            return std::nullopt;
        }
        if (!m->is_number()) {
            ok = false;
            return std::nullopt;
        }
        return m->get<double>();
    }
    std::optional<qint64> integer(const char *key, bool required)
    {
        const Json *m = member(o, key);
        if (!m) {
            ok = ok && !required;
            return std::nullopt;
        }
        const auto v = wholeNumber(*m);
        if (!v)
            ok = false;
        return v;
    }
    std::optional<bool> flag(const char *key, bool required)
    {
        const Json *m = member(o, key);
        if (!m) {
            ok = ok && !required;
            return std::nullopt;
        }
        if (!m->is_boolean()) {
            ok = false;
            return std::nullopt;
        }
        return m->get<bool>();
    }
    std::optional<QStringList> texts(const char *key, bool required)
    {
        const Json *m = member(o, key);
        if (!m) {
            ok = ok && !required;
            return std::nullopt;
        }
        if (!m->is_array()) {
            ok = false;
            return std::nullopt;
        }
        QStringList list;
        for (const Json &item : *m) {
            if (!item.is_string()) {
                ok = false;
                return std::nullopt;
            }
            list << QString::fromStdString(item.get<std::string>());
        }
        return list;
    }
};

} // namespace

bool LiveContextSnapshot::isEmpty() const
{
    return !before && !after && !selection && (!screenTerms || screenTerms->isEmpty());
}

LiveContextSnapshot LiveContextSnapshot::fromTexts(const QString &before, const QString &after,
                                                   const QString &selection)
{
    LiveContextSnapshot snapshot;
    if (!before.isEmpty())
        snapshot.before = before;
    if (!after.isEmpty())
        snapshot.after = after;
    if (!selection.isEmpty())
        snapshot.selection = selection;
    return snapshot;
}

namespace LiveFrameEncoder {

QString encode(const LiveInitFrame &frame)
{
    Json o = Json::object();
    Json audio = Json::object();
    audio["channels"] = frame.audio.channels;
    audio["encoding"] = frame.audio.encoding.toStdString();
    audio["frameMs"] = frame.audio.frameMs;
    audio["sampleRate"] = frame.audio.sampleRate;
    o["audio"] = audio;
    if (frame.context) {
        Json context = Json::object();
        putSnapshot(context, *frame.context);
        o["context"] = context;
    }
    if (frame.destination)
        o["destination"] = shapeJson(*frame.destination);
    if (frame.heardAs && !frame.heardAs->isEmpty()) {
        Json pairs = Json::array();
        for (const LiveHeardAs &pair : *frame.heardAs) {
            Json p = Json::object();
            p["heard"] = pair.heard.toStdString();
            p["term"] = pair.term.toStdString();
            pairs.push_back(p);
        }
        o["heardAs"] = pairs;
    }
    o["languageHints"] = texts(frame.languageHints);
    o["operationID"] = frame.operationID.toString(QUuid::WithoutBraces).toLower().toStdString();
    o["preRollMs"] = frame.preRollMs;
    o["safetyIdentifier"] = frame.safetyIdentifier.toStdString();
    o["style"] = frame.style.toStdString();
    o["type"] = frame.type.toStdString();
    o["v"] = frame.v.toStdString();
    o["vocabulary"] = texts(frame.vocabulary);
    return encodeObject(o);
}

QString encode(const LiveContextFrame &frame)
{
    Json o = Json::object();
    putSnapshot(o, frame.context);
    if (frame.destination)
        o["destination"] = shapeJson(*frame.destination);
    o["seq"] = frame.seq;
    o["type"] = "context";
    return encodeObject(o);
}

QString encode(const LiveCommitFrame &frame)
{
    Json o = Json::object();
    o["audioMs"] = frame.audioMs;
    o["type"] = "commit";
    return encodeObject(o);
}

QString encodeCancel()
{
    return QStringLiteral("{\"type\":\"cancel\"}");
}

} // namespace LiveFrameEncoder

std::optional<LiveAudioFormat> readLiveAudioFormat(const QByteArray &bytes)
{
    const auto o = parseObject(bytes);
    if (!o)
        return std::nullopt;
    Reader r{*o};
    LiveAudioFormat f;
    const auto encoding = r.text("encoding", true);
    const auto rate = r.integer("sampleRate", true);
    const auto channels = r.integer("channels", true);
    const auto frameMs = r.integer("frameMs", true);
    if (!r.ok)
        return std::nullopt;
    f.encoding = *encoding;
    f.sampleRate = *rate;
    f.channels = *channels;
    f.frameMs = *frameMs;
    return f;
}

std::optional<LiveDestinationShape> readLiveDestinationShape(const QByteArray &bytes)
{
    const auto o = parseObject(bytes);
    if (!o)
        return std::nullopt;
    Reader r{*o};
    const auto kind = r.text("kind", true);
    const auto continues = r.flag("continuesSentence", true);
    const auto traits = r.texts("traits", true);
    if (!r.ok)
        return std::nullopt;
    return LiveDestinationShape{*kind, *continues, *traits};
}

std::optional<LiveHeardAs> readLiveHeardAs(const QByteArray &bytes)
{
    const auto o = parseObject(bytes);
    if (!o)
        return std::nullopt;
    Reader r{*o};
    const auto term = r.text("term", true);
    const auto heard = r.text("heard", true);
    if (!r.ok)
        return std::nullopt;
    return LiveHeardAs{*term, *heard};
}

std::optional<LiveContextSnapshot> readLiveContextSnapshot(const QByteArray &bytes)
{
    const auto o = parseObject(bytes);
    if (!o)
        return std::nullopt;
    Reader r{*o};
    LiveContextSnapshot s;
    s.before = r.text("before", false);
    s.after = r.text("after", false);
    s.selection = r.text("selection", false);
    s.screenTerms = r.texts("screenTerms", false);
    if (!r.ok)
        return std::nullopt;
    return s;
}

LiveServerFrame LiveServerFrame::decode(const QString &text)
{
    const auto o = parseObject(text.toUtf8());
    if (!o)
        return {};
    const Json *type = member(*o, "type");
    if (!type || !type->is_string())
        return {};
    const std::string kind = type->get<std::string>();
    if (kind == "ready")
        return {Ready{}};
    if (kind == "heartbeat") {
        Reader r{*o};
        const auto received = r.number("audioReceivedMs", false);
        const auto ack = r.flag("commitAck", false);
        if (!r.ok)
            return {Heartbeat{}};
        return {Heartbeat{received.value_or(0), ack.value_or(false)}};
    }
    if (kind == "result") {
        Reader r{*o};
        LiveResult result;
        const auto status = r.text("status", true);
        const auto textValue = r.text("text", true);
        const auto raw = r.text("raw", true);
        result.language = r.text("language", false);
        result.skipReason = r.text("skipReason", false);
        const auto audioMs = r.integer("audioMs", true);
        if (const Json *t = member(*o, "timings")) {
            if (!t->is_object())
                return {};
            Reader tr{*t};
            LiveResult::Timings timings;
            timings.commitToAsrFinalMs = tr.number("commitToAsrFinalMs", false);
            timings.asrFinalToFormattedMs = tr.number("asrFinalToFormattedMs", false);
            timings.commitToResultMs = tr.number("commitToResultMs", false);
            timings.commitPath = tr.text("commitPath", false);
            timings.formatterCalls = tr.integer("formatterCalls", false);
            if (!tr.ok)
                return {};
            result.timings = timings;
        }
        if (const Json *m = member(*o, "metadata")) {
            if (!m->is_object())
                return {};
            Reader mr{*m};
            LiveResult::Metadata metadata;
            metadata.asrModel = mr.text("asrModel", false);
            metadata.formatterModel = mr.text("formatterModel", false);
            metadata.promptPolicyVersion = mr.text("promptPolicyVersion", false);
            metadata.inputTokens = mr.integer("inputTokens", false);
            metadata.cachedInputTokens = mr.integer("cachedInputTokens", false);
            metadata.outputTokens = mr.integer("outputTokens", false);
            if (!mr.ok)
                return {};
            result.metadata = metadata;
        }
        if (!r.ok)
            return {};
        result.status = *status;
        result.text = *textValue;
        result.raw = *raw;
        result.audioMs = *audioMs;
        return {result};
    }
    if (kind == "error") {
        Reader r{*o};
        LiveServerError error;
        const auto code = r.text("code", true);
        error.retryable = r.flag("retryable", false);
        error.retryAfterMs = r.number("retryAfterMs", false);
        if (!r.ok)
            return {};
        error.code = *code;
        return {error};
    }
    return {};
}

} // namespace qh
