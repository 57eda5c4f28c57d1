#pragma once

#include "core/Result.h"
#include "core/StoredJson.h" // the list readers below read values

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

// Readers for the notes formats' three field rules: required (missing, null or another type fails
// the record), optional (missing or null is absent; another type fails) and lenient (anything
// unexpected gives the default). Private to the notes contract and the notes document.
// Unwraps a Result inside a decoder that returns Result<T>.
#define QH_TAKE(var, expr)          \
    auto var##Result = (expr);      \
    if (!var##Result)               \
        return var##Result.error(); \
    auto var = std::move(*var##Result)

namespace qh::notesjson {

using Json = json::Json;

struct Failed {
    QString key;
};

Result<QString> requiredText(const Json &object, const char *key);
Result<std::optional<QString>> optionalText(const Json &object, const char *key);
std::optional<QString> lenientText(const Json &object, const char *key);
Result<QStringList> requiredTexts(const Json &object, const char *key);
QStringList lenientTexts(const Json &object, const char *key);
Result<std::optional<qint64>> optionalInteger(const Json &object, const char *key);
Result<std::optional<double>> optionalNumber(const Json &object, const char *key);
Result<std::optional<bool>> optionalBoolean(const Json &object, const char *key);
Result<double> requiredNumber(const Json &object, const char *key);
Result<bool> requiredBoolean(const Json &object, const char *key);
std::optional<bool> lenientBoolean(const Json &object, const char *key);

template<typename T, typename Decode>
Result<std::vector<T>> requiredList(const Json &object, const char *key, Decode decode)
{
    const Json *list = json::member(object, key);
    if (!list || !list->is_array())
        return json::decodeError(QString::fromLatin1(key));
    std::vector<T> out;
    out.reserve(list->size());
    for (const Json &element : *list) {
        auto decoded = decode(element);
        if (!decoded)
            return decoded.error();
        out.push_back(std::move(*decoded));
    }
    return out;
}

template<typename T, typename Decode>
std::vector<T> lenientList(const Json &object, const char *key, Decode decode)
{
    auto list = requiredList<T>(object, key, decode);
    return list ? std::move(*list) : std::vector<T>{};
}

Json texts(const QStringList &list);

} // namespace qh::notesjson
