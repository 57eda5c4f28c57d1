#pragma once

#include "core/Result.h"
#include "core/StoredJsonFwd.h"

#include <QByteArray>
#include <QString>

#include <optional>

// Shared rules of the meeting files: one compact UTF-8 document with the keys of every object in
// ascending order, dates as seconds since 2001, upper-case UUIDs, absent optionals left out.
namespace qh::meetingjson {

using Json = qh::json::Json;

// The decoding failure of a meeting file; `detail` names the key that failed.
using json::decodeError;
using json::isDecodeError;
using json::kDecodeErrorCode;

// Compact, sorted keys, "/" escaped: the form every meeting file is written in.
Result<QByteArray> encode(const Json &value);
// Encodes `value` and replaces `path` atomically; the file is owner-only (0600).
Status writeMeetingFile(const QString &path, const Json &value);

// Member lookups for strict readers: null for a missing or null key; integral numbers only.
using json::member;
inline std::optional<qint64> exactInteger(const Json &value)
{
    return json::toInteger(value);
}
std::optional<QString> text(const Json &value);
// A 32-bit float as the shortest decimal that reads back to it ("0.9", not "0.8999999761…").
Json fromFloat(float value);

// Two values with the same members, whatever the order of their keys.
bool sameJson(const Json &a, const Json &b);

// Texts compare as equal when they are canonically equivalent (NFC of both).
bool sameText(const QString &a, const QString &b);
bool sameText(const std::optional<QString> &a, const std::optional<QString> &b);

} // namespace qh::meetingjson
