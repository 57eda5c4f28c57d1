#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

namespace qh {

// Checks a JSON value against the part of JSON Schema the service's answer schemas use: "type"
// (one or a list), "properties", "required", "additionalProperties" (false or a schema),
// "items", "enum", "const", "anyOf", "minItems"/"maxItems", "minLength"/"maxLength" (in
// characters), "minimum"/"maximum", and "$ref" to the document's own "#/$defs/<name>". Other
// keywords are not checked. Returns the first problem
// with its place ("$.tasks[0].title: missing"), or an empty string when the value fits.
QString jsonSchemaProblem(const QJsonValue &value, const QJsonObject &schema);

} // namespace qh
