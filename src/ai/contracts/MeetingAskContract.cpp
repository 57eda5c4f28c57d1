#include "ai/contracts/MeetingAskContract.h"

#include "ai/contracts/NotesJson.h"
#include "core/StoredJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace qh {

using json::Json;

namespace {

bool isInteger(const QJsonValue &v)
{
    return v.isDouble() && v.toDouble() == double(qint64(v.toDouble()));
}

Result<MeetingAskWireRequest::Utterance> decodeAskUtterance(const Json &v)
{
    QH_TAKE(id, notesjson::requiredText(v, "id"));
    QH_TAKE(speaker, notesjson::requiredText(v, "speaker"));
    QH_TAKE(start, notesjson::requiredNumber(v, "start"));
    QH_TAKE(text, notesjson::requiredText(v, "text"));
    return MeetingAskWireRequest::Utterance{id, speaker, start, text};
}

Result<MeetingAskWireRequest::Source> decodeAskSource(const Json &v)
{
    QH_TAKE(ref, notesjson::requiredText(v, "ref"));
    QH_TAKE(date, notesjson::requiredText(v, "localDate"));
    QH_TAKE(title, notesjson::optionalText(v, "title"));
    QH_TAKE(utterances, notesjson::requiredList<MeetingAskWireRequest::Utterance>(v, "utterances", decodeAskUtterance));
    return MeetingAskWireRequest::Source{ref, date, title, std::move(utterances)};
}

Result<MeetingAskWireRequest::Speaker> decodeAskSpeaker(const Json &v)
{
    QH_TAKE(id, notesjson::requiredText(v, "id"));
    QH_TAKE(isUser, notesjson::optionalBoolean(v, "isUser"));
    if (!isUser)
        return json::decodeError(QStringLiteral("isUser"));
    return MeetingAskWireRequest::Speaker{id, *isUser};
}

Result<MeetingAskWireRequest::Turn> decodeAskTurn(const Json &v)
{
    QH_TAKE(question, notesjson::requiredText(v, "question"));
    QH_TAKE(answer, notesjson::requiredText(v, "answer"));
    QH_TAKE(skill, notesjson::optionalText(v, "skillInstructions"));
    return MeetingAskWireRequest::Turn{question, answer, skill};
}

} // namespace

Result<QByteArray> MeetingAskWireRequest::toJson() const
{
    Json sourceList = Json::array();
    for (const Source &source : sources) {
        Json utteranceList = Json::array();
        for (const Utterance &u : source.utterances) {
            Json object = Json::object();
            object["id"] = json::fromString(u.id);
            object["speaker"] = json::fromString(u.speaker);
            object["start"] = u.start;
            object["text"] = json::fromString(u.text);
            utteranceList.push_back(std::move(object));
        }
        Json object = Json::object();
        object["localDate"] = json::fromString(source.localDate);
        object["ref"] = json::fromString(source.ref);
        if (source.title)
            object["title"] = json::fromString(*source.title);
        object["utterances"] = std::move(utteranceList);
        sourceList.push_back(std::move(object));
    }
    Json speakerList = Json::array();
    for (const Speaker &speaker : speakers)
        speakerList.push_back(Json{{"id", json::fromString(speaker.id)}, {"isUser", speaker.isUser}});
    Json historyList = Json::array();
    for (const Turn &turn : history) {
        Json object = Json::object();
        object["answer"] = json::fromString(turn.answer);
        object["question"] = json::fromString(turn.question);
        if (turn.skillInstructions)
            object["skillInstructions"] = json::fromString(*turn.skillInstructions);
        historyList.push_back(std::move(object));
    }

    Json top = Json::object();
    top["history"] = std::move(historyList);
    top["languageHints"] = notesjson::texts(languageHints);
    top["operationID"] = json::fromString(operationID);
    top["question"] = json::fromString(question);
    top["requestVersion"] = json::fromString(requestVersion);
    top["safetyIdentifier"] = json::fromString(safetyIdentifier);
    top["scope"] = json::fromString(scope);
    if (skillInstructions)
        top["skillInstructions"] = json::fromString(*skillInstructions);
    top["sources"] = std::move(sourceList);
    top["speakers"] = std::move(speakerList);
    top["today"] = json::fromString(today);
    json::EncodeOptions options;
    options.sortedKeys = true;
    options.escapeSlashes = false;
    return json::encode(top, options);
}

Result<MeetingAskWireRequest> MeetingAskWireRequest::fromJson(const QByteArray &body)
{
    QH_TAKE(root, json::decode(body));
    if (!root.is_object())
        return json::decodeError(QStringLiteral("request"));
    MeetingAskWireRequest r;
    QH_TAKE(version, notesjson::requiredText(root, "requestVersion"));
    r.requestVersion = version;
    QH_TAKE(operation, notesjson::requiredText(root, "operationID"));
    r.operationID = operation;
    QH_TAKE(safety, notesjson::requiredText(root, "safetyIdentifier"));
    r.safetyIdentifier = safety;
    QH_TAKE(scope, notesjson::requiredText(root, "scope"));
    r.scope = scope;
    QH_TAKE(today, notesjson::requiredText(root, "today"));
    r.today = today;
    QH_TAKE(question, notesjson::requiredText(root, "question"));
    r.question = question;
    QH_TAKE(skill, notesjson::optionalText(root, "skillInstructions"));
    r.skillInstructions = skill;
    QH_TAKE(hints, notesjson::requiredTexts(root, "languageHints"));
    r.languageHints = hints;
    QH_TAKE(sources, notesjson::requiredList<Source>(root, "sources", decodeAskSource));
    r.sources = std::move(sources);
    QH_TAKE(speakers, notesjson::requiredList<Speaker>(root, "speakers", decodeAskSpeaker));
    r.speakers = std::move(speakers);
    QH_TAKE(history, notesjson::requiredList<Turn>(root, "history", decodeAskTurn));
    r.history = std::move(history);
    return r;
}

std::optional<std::variant<MeetingAskEvent, AiServiceFailure>> MeetingAskEvent::decode(const QString &name, const QByteArray &data)
{
    const QJsonObject o = QJsonDocument::fromJson(data).object();
    if (name == QLatin1String("delta")) {
        const QJsonValue b = o.value(QLatin1String("b")), t = o.value(QLatin1String("t"));
        if (isInteger(b) && t.isString())
            return MeetingAskEvent{Text{qint64(b.toDouble()), t.toString()}};
        return std::nullopt;
    }
    if (name == QLatin1String("cite")) {
        const QJsonValue b = o.value(QLatin1String("b")), u = o.value(QLatin1String("u"));
        if (!isInteger(b) || !u.isArray())
            return std::nullopt;
        QStringList lines;
        for (const QJsonValue &v : u.toArray()) {
            if (!v.isString())
                return std::nullopt;
            lines << v.toString();
        }
        return MeetingAskEvent{Citation{qint64(b.toDouble()), lines}};
    }
    if (name == QLatin1String("result")) {
        const QJsonValue incomplete = o.value(QLatin1String("metadata")).toObject().value(QLatin1String("incomplete"));
        return MeetingAskEvent{Finished{incomplete.isBool() && incomplete.toBool()}};
    }
    if (name == QLatin1String("error"))
        return AiServiceFailure::fromStreamError(data, AiServiceFailure::StreamErrorTypes::Strict);
    return std::nullopt;
}

std::pair<QString, QByteArray> MeetingAskEvent::encode() const
{
    QJsonObject o;
    QString name;
    if (const auto *text = std::get_if<Text>(&value)) {
        name = QStringLiteral("delta");
        o.insert(QLatin1String("b"), double(text->block));
        o.insert(QLatin1String("t"), text->text);
    } else if (const auto *citation = std::get_if<Citation>(&value)) {
        name = QStringLiteral("cite");
        o.insert(QLatin1String("b"), double(citation->block));
        o.insert(QLatin1String("u"), QJsonArray::fromStringList(citation->lines));
    } else {
        name = QStringLiteral("result");
        o.insert(QLatin1String("metadata"), QJsonObject{{QLatin1String("incomplete"), std::get<Finished>(value).incomplete}});
    }
    return {name, QJsonDocument(o).toJson(QJsonDocument::Compact)};
}

} // namespace qh
