#include "meetings/records/MeetingJson.h"
#include "core/StoredJson.h"

#include "core/AtomicFile.h"

#include <QFile>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <limits>

namespace qh::meetingjson {

Result<QByteArray> encode(const Json &value)
{
    return json::encode(value, json::EncodeOptions{true, true, false});
}

Status writeMeetingFile(const QString &path, const Json &value)
{
    auto bytes = encode(value);
    if (!bytes)
        return bytes.error();
    // writeFileAtomically() creates the file 0600 from the start.
    return writeFileAtomically(*bytes, path);
}

std::optional<QString> text(const Json &value)
{
    return json::toString(value);
}

Json fromFloat(float value)
{
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::strtod(std::string(buffer, result.ptr).c_str(), nullptr);
}

bool sameJson(const Json &a, const Json &b)
{
    const auto left = encode(a);
    const auto right = encode(b);
    return left && right && *left == *right;
}

bool sameText(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

bool sameText(const std::optional<QString> &a, const std::optional<QString> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameText(*a, *b);
}

} // namespace qh::meetingjson
