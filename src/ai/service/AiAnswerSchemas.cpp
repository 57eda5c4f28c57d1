#include "ai/service/AiAnswerSchemas.h"

#include "core/StoredJson.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace qh::aischemas {

namespace {

using json::Json;
// An object's properties in the order the model is to write them.
using Properties = std::vector<std::pair<const char *, Json>>;

Json text(int minLength = 0)
{
    Json o{{"type", "string"}};
    if (minLength > 0)
        o["minLength"] = minLength;
    return o;
}

Json strings(const QStringList &values)
{
    Json list = Json::array();
    for (const QString &value : values)
        list.push_back(value.toStdString());
    return list;
}

Json oneOf(const QStringList &values)
{
    return Json{{"type", "string"}, {"enum", strings(values)}};
}

Json list(const Json &items, int minItems = 0, int maxItems = -1)
{
    Json o{{"type", "array"}, {"items", items}};
    if (minItems > 0)
        o["minItems"] = minItems;
    if (maxItems >= 0)
        o["maxItems"] = maxItems;
    return o;
}

Json object(const Properties &properties)
{
    Json members = Json::object();
    Json required = Json::array();
    for (const auto &[name, schema] : properties) {
        members[name] = schema;
        required.push_back(name);
    }
    return Json{{"type", "object"}, {"properties", members}, {"required", required}, {"additionalProperties", false}};
}

Json ref(const char *name)
{
    return Json{{"$ref", std::string("#/$defs/") + name}};
}

AiSchema schema(const Json &value)
{
    return AiSchema::ordered(QByteArray::fromStdString(value.dump()));
}

// Lines to cite: one at least, a few at most, never more than there are (a list of one line's
// label could otherwise repeat it); none can be cited when a step has none.
Json sources(const QStringList &lines, int minItems = 1)
{
    if (lines.isEmpty())
        return list(text(), 0, 0);
    return list(ref("line"), minItems, std::min<int>(kMaxSources, int(lines.size())));
}

Json withDefinitions(Json schema, const Labels &labels)
{
    Json defs = Json::object();
    if (!labels.lines.isEmpty())
        defs["line"] = oneOf(labels.lines);
    if (!labels.speakers.isEmpty()) {
        defs["speaker"] = oneOf(labels.speakers);
        defs["owner"] = oneOf(labels.speakers + QStringList{QString()});
    }
    if (!labels.notes.isEmpty())
        defs["note"] = oneOf(labels.notes);
    if (!defs.empty())
        schema["$defs"] = defs;
    return schema;
}

Json speakerOf(const Labels &labels)
{
    return labels.speakers.isEmpty() ? oneOf({QStringLiteral("S0")}) : ref("speaker");
}

// What a part of the transcript yields that cites its lines: the sections first, then the tasks
// they ground, then the names the talk gave.
void addCitedLists(Properties &properties, const Labels &labels)
{
    const Json point = object({{"text", text(1)}, {"sources", sources(labels.lines)}});
    const Json owner = labels.speakers.isEmpty() ? oneOf({QString()}) : ref("owner");
    properties.insert(
        properties.end(),
        {
            {"topics", list(object({{"heading", text(1)}, {"points", list(point, 1)}}))},
            {"decisions", list(point)},
            {"keyFacts", list(object({{"label", text(1)}, {"value", text(1)}, {"sources", sources(labels.lines)}}))},
            {"openQuestions", list(point)},
            {"risks", list(point)},
            {"quotes", list(object({{"text", text(1)}, {"source", labels.lines.isEmpty() ? text() : ref("line")}}))},
        });
    if (!labels.notes.isEmpty()) {
        properties.emplace_back(
            "userNotes",
            list(object({{"note", ref("note")}, {"addition", text(1)}, {"sources", sources(labels.lines)}})));
    }
    properties.emplace_back("actionItems",
                            list(object({{"text", text(1)},
                                         {"owner", owner},
                                         {"due", text()},
                                         {"dueDate", text()},
                                         {"sources", sources(labels.lines)}})));
    properties.emplace_back(
        "nameHints",
        list(object({{"speaker", speakerOf(labels)}, {"name", text(1)}, {"sources", sources(labels.lines)}})));
}

// The whole meeting's own fields: the language the rest is written in first, then what tells the
// meeting at a glance.
void addFinish(Properties &properties, const Labels &labels, bool askLanguage)
{
    if (askLanguage)
        properties.emplace_back("language", Json{{"type", "string"}, {"pattern", "^[a-z]{2,3}(-[A-Za-z0-9]{2,8})?$"}});
    properties.insert(properties.end(),
                      {
                          {"title", text(1)},
                          {"gist", text(1)},
                          {"overview", text(1)},
                          {"meetingType", oneOf(meetingTypes())},
                          {"participants", list(object({{"speaker", speakerOf(labels)}, {"summary", text(1)}}))},
                      });
}

} // namespace

const QStringList &meetingTypes()
{
    static const QStringList types{QStringLiteral("standup"),  QStringLiteral("oneOnOne"),  QStringLiteral("planning"),
                                   QStringLiteral("brainstorm"), QStringLiteral("interview"), QStringLiteral("customer"),
                                   QStringLiteral("presentation"), QStringLiteral("review"),  QStringLiteral("other")};
    return types;
}

AiSchema notesWhole(const Labels &labels, bool askLanguage)
{
    Properties properties;
    addFinish(properties, labels, askLanguage);
    addCitedLists(properties, labels);
    return schema(withDefinitions(object(properties), labels));
}

AiSchema notesPart(const Labels &labels)
{
    Properties properties{{"summary", text(1)}};
    addCitedLists(properties, labels);
    return schema(withDefinitions(object(properties), labels));
}

AiSchema notesFinish(const QStringList &speakers, bool askLanguage)
{
    const Labels labels{{}, speakers, {}};
    Properties properties;
    addFinish(properties, labels, askLanguage);
    return schema(withDefinitions(object(properties), labels));
}

AiSchema notesCondense()
{
    return schema(object({{"summary", text(1)}}));
}

AiSchema askAnswer(const QStringList &lines)
{
    const Json block = object({{"text", text(1)}, {"u", sources(lines, 0)}});
    return schema(withDefinitions(object({{"blocks", list(block, 1)}}), {lines, {}, {}}));
}

AiSchema askFindings(const QStringList &lines)
{
    const Json finding = object({{"text", text(1)}, {"u", sources(lines)}});
    return schema(withDefinitions(object({{"findings", list(finding)}}), {lines, {}, {}}));
}

AiSchema transform()
{
    // Whether it is a rewrite or an answer decides how the text is written.
    return schema(object({{"kind", oneOf({QStringLiteral("rewrite"), QStringLiteral("answer")})}, {"text", text(1)}}));
}

AiSchema suggestions(int count)
{
    const Json suggestion = object({{"label", text(1)}, {"instruction", text(1)}});
    return schema(object({{"suggestions", list(suggestion, count, count)}}));
}

AiSchema enhancement()
{
    return schema(object({{"text", text()}}));
}

} // namespace qh::aischemas
