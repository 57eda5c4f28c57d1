/*
 * Checks a JSON value against the part of JSON Schema handled here and describes the first
 * mismatch in words. check() walks value and schema together, calling itself for references,
 * alternatives, items and properties, and carries the path so that a message names the place. An
 * empty string means that the value fits, and each level passes a nested problem up unchanged,
 * except anyOf, which replaces it with its own message. Keywords that are not handled have no
 * effect.
 */
#include "ai/service/AiJsonSchema.h"

#include <QJsonArray>
#include <QStringList>

#include <cmath>

namespace qh {

namespace {

bool hasType(const QJsonValue &value, const QString &type)
{
    if (type == QLatin1String("object"))
        return value.isObject();
    if (type == QLatin1String("array"))
        return value.isArray();
    if (type == QLatin1String("string"))
        return value.isString();
    if (type == QLatin1String("boolean"))
        return value.isBool();
    if (type == QLatin1String("null"))
        return value.isNull();
    if (type == QLatin1String("number"))
        return value.isDouble();
    if (type == QLatin1String("integer")) {
        const double d = value.toDouble();
        return value.isDouble() && std::isfinite(d) && std::floor(d) == d;
    }
    return true; // a type we do not know is not held against the value
}

// Words a type list for the message: ["string", "null"] becomes "string or null".
QString typeNames(const QJsonValue &type)
{
    if (!type.isArray())
        return type.toString();
    QStringList names;
    for (const QJsonValue &each : type.toArray())
        names << each.toString();
    return names.join(QLatin1String(" or "));
}

// Each keyword present must hold, and the first that fails ends the check. The schema narrows on
// the way down while root stays the whole document, because references are looked up there. The
// path grows with it, as in "$.items[2].name".
QString check(const QJsonValue &value, const QJsonObject &schema, const QJsonObject &root, const QString &at)
{
    if (const QJsonValue ref = schema.value(QLatin1String("$ref")); ref.isString()) {
        // Only the document's own definitions: "#/$defs/<name>".
        const QString target = ref.toString();
        static const QString prefix = QStringLiteral("#/$defs/");
        // "#/$defs/note" looks up "note". Another form of reference leaves the definition
        // undefined and is reported as a problem, not passed over.
        const QJsonValue definition = target.startsWith(prefix)
            ? root.value(QLatin1String("$defs")).toObject().value(target.mid(prefix.size()))
            : QJsonValue();
        if (!definition.isObject())
            return at + QStringLiteral(": refers to an unknown definition ") + target;
        // The definition alone decides: other keywords beside "$ref" are not looked at.
        return check(value, definition.toObject(), root, at);
    }
    if (const QJsonValue type = schema.value(QLatin1String("type")); !type.isUndefined()) {
        bool fits = false;
        if (type.isArray()) {
            // With a list of types, one match is enough.
            for (const QJsonValue &each : type.toArray())
                fits = fits || hasType(value, each.toString());
        } else {
            fits = hasType(value, type.toString());
        }
        if (!fits)
            return at + QStringLiteral(": not of type ") + typeNames(type);
    }
    if (const QJsonValue options = schema.value(QLatin1String("enum")); options.isArray()) {
        if (!options.toArray().contains(value))
            return at + QStringLiteral(": not one of the allowed values");
    }
    if (const QJsonValue constant = schema.value(QLatin1String("const")); !constant.isUndefined()) {
        if (constant != value)
            return at + QStringLiteral(": not the required value");
    }
    if (const QJsonValue anyOf = schema.value(QLatin1String("anyOf")); anyOf.isArray()) {
        bool fits = false;
        // One alternative without a problem is enough. The problems of the others are dropped,
        // since none of them is the reason on its own.
        for (const QJsonValue &option : anyOf.toArray())
            fits = fits || check(value, option.toObject(), root, at).isEmpty();
        if (!fits)
            return at + QStringLiteral(": fits none of its alternatives");
    }
    if (value.isString()) {
        // Counted in code points, not UTF-16 units: an emoji outside the basic plane counts as 1,
        // where the QString's size would say 2.
        const qsizetype length = value.toString().toUcs4().size();
        // The presence test matters for all limits below as well: an absent one reads as 0, and an
        // absent maxLength would then refuse every non-empty string.
        if (schema.contains(QLatin1String("minLength")) && length < schema.value(QLatin1String("minLength")).toInteger())
            return at + QStringLiteral(": too short");
        if (schema.contains(QLatin1String("maxLength")) && length > schema.value(QLatin1String("maxLength")).toInteger())
            return at + QStringLiteral(": too long");
    }
    if (value.isDouble()) {
        const double d = value.toDouble();
        // Both bounds are inclusive: with a minimum of 1, the value 1 passes.
        if (schema.contains(QLatin1String("minimum")) && d < schema.value(QLatin1String("minimum")).toDouble())
            return at + QStringLiteral(": below its minimum");
        if (schema.contains(QLatin1String("maximum")) && d > schema.value(QLatin1String("maximum")).toDouble())
            return at + QStringLiteral(": above its maximum");
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        if (schema.contains(QLatin1String("minItems")) && array.size() < schema.value(QLatin1String("minItems")).toInteger())
            return at + QStringLiteral(": too few items");
        if (schema.contains(QLatin1String("maxItems")) && array.size() > schema.value(QLatin1String("maxItems")).toInteger())
            return at + QStringLiteral(": too many items");
        if (const QJsonValue items = schema.value(QLatin1String("items")); items.isObject()) {
            for (qsizetype i = 0; i < array.size(); ++i) {
                // The index goes into the path, so the third element of "$.tags" is reported as
                // "$.tags[2]".
                const QString problem = check(array.at(i), items.toObject(), root, at + u'[' + QString::number(i) + u']');
                if (!problem.isEmpty())
                    return problem;
            }
        }
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        const QJsonObject properties = schema.value(QLatin1String("properties")).toObject();
        // Missing names are reported before any property is looked into, so a missing property
        // hides a wrong one.
        for (const QJsonValue &name : schema.value(QLatin1String("required")).toArray()) {
            if (!object.contains(name.toString()))
                return at + u'.' + name.toString() + QStringLiteral(": missing");
        }
        // Concerns only properties that the schema does not declare: false refuses them, a schema
        // object checks them, and true or no entry lets them through.
        const QJsonValue additional = schema.value(QLatin1String("additionalProperties"));
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString place = at + u'.' + it.key();
            QString problem;
            if (properties.contains(it.key()))
                problem = check(it.value(), properties.value(it.key()).toObject(), root, place);
            else if (additional.isBool() && !additional.toBool())
                problem = place + QStringLiteral(": not allowed");
            else if (additional.isObject())
                problem = check(it.value(), additional.toObject(), root, place);
            if (!problem.isEmpty())
                return problem;
        }
    }
    return {};
}

} // namespace

QString jsonSchemaProblem(const QJsonValue &value, const QJsonObject &schema)
{
    // The schema is passed twice, once as the part being applied and once as the root for
    // references; "$" stands for the value itself in messages.
    return check(value, schema, schema, QStringLiteral("$"));
}

} // namespace qh
