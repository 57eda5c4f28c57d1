#pragma once

#include "core/Result.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>

#include <nlohmann/json_fwd.hpp>

#include <optional>

// The one writer and reader of stored JSON. It reproduces the conventions of the files the
// application keeps: dates are numbers of seconds (with fraction) since 2001-01-01 00:00:00 UTC,
// UUIDs are upper-case hyphenated text, absent optionals are left out (never null), 64-bit
// unsigned integers stay exact, doubles are written in their shortest round-trip form with no
// ".0" on integral values, and "/" is written as "\/" unless a format says otherwise.
//
// Only declared here, for headers that pass values on: the JSON library costs every source that
// reads it about a second and a half, and most never look inside a value. Code that builds or
// reads values includes core/StoredJson.h.
namespace qh::json {

// Objects keep their insertion order, which is the declaration order of a record's fields.
using Json = nlohmann::ordered_json;

struct EncodeOptions {
    bool sortedKeys = false;   // keys of every object in ascending byte order
    bool escapeSlashes = true; // "/" as "\/"
    bool pretty = false;       // two-space indent, "key" : value, one member per line
};

// Fails with code "json_encode" for a non-finite number.
Result<QByteArray> encode(const Json &value, const EncodeOptions &options = {});
// Fails with code "json_malformed" for bytes that are not one JSON document.
Result<Json> decode(const QByteArray &bytes);

// 2001-01-01 00:00:00 UTC in Unix seconds.
inline constexpr qint64 referenceDateUnixSeconds = 978'307'200;

double toReferenceSeconds(const QDateTime &date);
QDateTime fromReferenceSeconds(double seconds);

Json fromDate(const QDateTime &date);                   // number, seconds since 2001
std::optional<QDateTime> toDate(const Json &value);     // numbers only; anything else is absent
Json fromIsoDate(const QDateTime &date);                // "2026-03-14T09:26:53Z"
std::optional<QDateTime> toIsoDate(const Json &value);

QString uuidText(const QUuid &uuid);                    // "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"
Json fromUuid(const QUuid &uuid);
std::optional<QUuid> toUuid(const Json &value);         // either letter case; anything else is absent

// A 32-bit float as the number whose text is the shortest that reads back to the same float
// ("0.1", not "0.10000000149011612"). Non-finite values stay non-finite (and fail to encode).
Json fromFloat(float value);

Json fromString(const QString &text);
std::optional<QString> toString(const Json &value);
QString stringOr(const Json &object, const char *key, const QString &fallback = {});

// A null value, for default arguments where the type is only declared.
const Json &nullValue();

// The member `key` of an object; null when the value is no object or the key is missing or null.
const Json *member(const Json &object, const char *key);
// An integral number (also one written as "3.0"); absent for anything else.
std::optional<qint64> toInteger(const Json &value);

// The decoding failure of a record; `detail` names the key that failed. isDecodeError() also
// takes decode()'s "json_malformed".
inline constexpr const char *kDecodeErrorCode = "json_decode";
Error decodeError(const QString &detail);
bool isDecodeError(const Error &error);

// Typed member reads of an object: absent when the key is missing, null or of another type.
std::optional<QString> string(const Json &object, const char *key);
std::optional<bool> boolean(const Json &object, const char *key);
std::optional<qint64> integer(const Json &object, const char *key);
std::optional<double> number(const Json &object, const char *key);
std::optional<QDateTime> date(const Json &object, const char *key);
std::optional<QUuid> uuid(const Json &object, const char *key);

// Encodes `value` and writes it with writeFileAtomically() (owner-only permissions).
Status writeFile(const QString &path, const Json &value, const EncodeOptions &options = {});
// Reads and decodes a file: code "file_missing" when it does not exist, "file_unreadable"
// when it cannot be read, "json_malformed" when it is not JSON.
Result<Json> readFile(const QString &path);

} // namespace qh::json
