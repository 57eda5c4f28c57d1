#include "ai/service/AiAnswerSchemas.h"

#include <QJsonArray>

#include <algorithm>

namespace qh::aischemas {

namespace {

QJsonObject text(int minLength = 0)
{
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("string")}};
    if (minLength > 0)
        o.insert(QStringLiteral("minLength"), minLength);
    return o;
}

QJsonObject oneOf(const QStringList &values)
{
    return {{QStringLiteral("type"), QStringLiteral("string")}, {QStringLiteral("enum"), QJsonArray::fromStringList(values)}};
}

QJsonObject list(const QJsonObject &items, int minItems = 0, int maxItems = -1)
{
    QJsonObject o{{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("items"), items}};
    if (minItems > 0)
        o.insert(QStringLiteral("minItems"), minItems);
    if (maxItems >= 0)
        o.insert(QStringLiteral("maxItems"), maxItems);
    return o;
}

QJsonObject object(const QJsonObject &properties)
{
    QJsonArray required;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        required.append(it.key());
    return {{QStringLiteral("type"), QStringLiteral("object")},
            {QStringLiteral("properties"), properties},
            {QStringLiteral("required"), required},
            {QStringLiteral("additionalProperties"), false}};
}

QJsonObject ref(const QString &name)
{
    return {{QStringLiteral("$ref"), QString(QStringLiteral("#/$defs/") + name)}};
}

// Lines to cite: one at least, a few at most, never more than there are (a list of one line's
// label could otherwise repeat it); none can be cited when a step has none.
QJsonObject sources(const QStringList &lines, int minItems = 1)
{
    if (lines.isEmpty())
        return list(text(), 0, 0);
    return list(ref(QStringLiteral("line")), minItems, std::min<int>(kMaxSources, int(lines.size())));
}

QJsonObject withDefinitions(QJsonObject schema, const Labels &labels)
{
    QJsonObject defs;
    if (!labels.lines.isEmpty())
        defs.insert(QStringLiteral("line"), oneOf(labels.lines));
    if (!labels.speakers.isEmpty()) {
        defs.insert(QStringLiteral("speaker"), oneOf(labels.speakers));
        defs.insert(QStringLiteral("owner"), oneOf(labels.speakers + QStringList{QString()}));
    }
    if (!labels.notes.isEmpty())
        defs.insert(QStringLiteral("note"), oneOf(labels.notes));
    if (!defs.isEmpty())
        schema.insert(QStringLiteral("$defs"), defs);
    return schema;
}

QJsonObject speakerOf(const Labels &labels)
{
    return labels.speakers.isEmpty() ? oneOf({QStringLiteral("S0")}) : ref(QStringLiteral("speaker"));
}

// What a part of the transcript yields that cites its lines.
QJsonObject citedLists(const Labels &labels)
{
    const QJsonObject point = object({{QStringLiteral("text"), text(1)}, {QStringLiteral("sources"), sources(labels.lines)}});
    const QJsonObject owner = labels.speakers.isEmpty() ? oneOf({QString()}) : ref(QStringLiteral("owner"));
    QJsonObject lists{
        {QStringLiteral("topics"), list(object({{QStringLiteral("heading"), text(1)}, {QStringLiteral("points"), list(point, 1)}}))},
        {QStringLiteral("decisions"), list(point)},
        {QStringLiteral("actionItems"), list(object({{QStringLiteral("text"), text(1)},
                                                     {QStringLiteral("owner"), owner},
                                                     {QStringLiteral("due"), text()},
                                                     {QStringLiteral("dueDate"), text()},
                                                     {QStringLiteral("sources"), sources(labels.lines)}}))},
        {QStringLiteral("openQuestions"), list(point)},
        {QStringLiteral("risks"), list(point)},
        {QStringLiteral("keyFacts"), list(object({{QStringLiteral("label"), text(1)},
                                                  {QStringLiteral("value"), text(1)},
                                                  {QStringLiteral("sources"), sources(labels.lines)}}))},
        {QStringLiteral("quotes"), list(object({{QStringLiteral("text"), text(1)},
                                                {QStringLiteral("source"), labels.lines.isEmpty() ? text() : ref(QStringLiteral("line"))}}))},
        {QStringLiteral("nameHints"), list(object({{QStringLiteral("speaker"), speakerOf(labels)},
                                                   {QStringLiteral("name"), text(1)},
                                                   {QStringLiteral("sources"), sources(labels.lines)}}))},
    };
    if (!labels.notes.isEmpty()) {
        lists.insert(QStringLiteral("userNotes"), list(object({{QStringLiteral("note"), ref(QStringLiteral("note"))},
                                                               {QStringLiteral("addition"), text(1)},
                                                               {QStringLiteral("sources"), sources(labels.lines)}})));
    }
    return lists;
}

void addFinish(QJsonObject &properties, const Labels &labels, bool askLanguage)
{
    properties.insert(QStringLiteral("title"), text(1));
    properties.insert(QStringLiteral("gist"), text(1));
    properties.insert(QStringLiteral("overview"), text(1));
    properties.insert(QStringLiteral("meetingType"), oneOf(meetingTypes()));
    properties.insert(QStringLiteral("participants"),
                      list(object({{QStringLiteral("speaker"), speakerOf(labels)}, {QStringLiteral("summary"), text(1)}})));
    if (askLanguage) {
        properties.insert(QStringLiteral("language"),
                          QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                                      {QStringLiteral("pattern"), QStringLiteral("^[a-z]{2,3}(-[A-Za-z0-9]{2,8})?$")}});
    }
}

} // namespace

const QStringList &meetingTypes()
{
    static const QStringList types{QStringLiteral("standup"),  QStringLiteral("oneOnOne"),  QStringLiteral("planning"),
                                   QStringLiteral("brainstorm"), QStringLiteral("interview"), QStringLiteral("customer"),
                                   QStringLiteral("presentation"), QStringLiteral("review"),  QStringLiteral("other")};
    return types;
}

QJsonObject notesWhole(const Labels &labels, bool askLanguage)
{
    QJsonObject properties = citedLists(labels);
    addFinish(properties, labels, askLanguage);
    return withDefinitions(object(properties), labels);
}

QJsonObject notesPart(const Labels &labels)
{
    QJsonObject properties = citedLists(labels);
    properties.insert(QStringLiteral("summary"), text(1));
    return withDefinitions(object(properties), labels);
}

QJsonObject notesFinish(const QStringList &speakers, bool askLanguage)
{
    const Labels labels{{}, speakers, {}};
    QJsonObject properties;
    addFinish(properties, labels, askLanguage);
    return withDefinitions(object(properties), labels);
}

QJsonObject notesCondense()
{
    return object({{QStringLiteral("summary"), text(1)}});
}

QJsonObject askAnswer(const QStringList &lines)
{
    const QJsonObject block = object({{QStringLiteral("text"), text(1)}, {QStringLiteral("u"), sources(lines, 0)}});
    return withDefinitions(object({{QStringLiteral("blocks"), list(block, 1)}}), {lines, {}, {}});
}

QJsonObject askFindings(const QStringList &lines)
{
    const QJsonObject finding = object({{QStringLiteral("text"), text(1)}, {QStringLiteral("u"), sources(lines)}});
    return withDefinitions(object({{QStringLiteral("findings"), list(finding)}}), {lines, {}, {}});
}

QJsonObject transform()
{
    return object({{QStringLiteral("kind"), oneOf({QStringLiteral("rewrite"), QStringLiteral("answer")})}, {QStringLiteral("text"), text(1)}});
}

QJsonObject suggestions(int count)
{
    const QJsonObject suggestion = object({{QStringLiteral("label"), text(1)}, {QStringLiteral("instruction"), text(1)}});
    return object({{QStringLiteral("suggestions"), list(suggestion, count, count)}});
}

QJsonObject enhancement()
{
    return object({{QStringLiteral("text"), text()}});
}

} // namespace qh::aischemas
