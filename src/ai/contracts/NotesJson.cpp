#include "ai/contracts/NotesJson.h"
#include "core/StoredJson.h"

namespace qh::notesjson {

Result<QString> requiredText(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_string())
        return json::decodeError(QString::fromLatin1(key));
    return QString::fromStdString(v->get<std::string>());
}

Result<std::optional<QString>> optionalText(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v)
        return std::optional<QString>();
    if (!v->is_string())
        return json::decodeError(QString::fromLatin1(key));
    return std::optional<QString>(QString::fromStdString(v->get<std::string>()));
}

std::optional<QString> lenientText(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return QString::fromStdString(v->get<std::string>());
}

Result<QStringList> requiredTexts(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_array())
        return json::decodeError(QString::fromLatin1(key));
    QStringList out;
    for (const Json &e : *v) {
        if (!e.is_string())
            return json::decodeError(QString::fromLatin1(key));
        out << QString::fromStdString(e.get<std::string>());
    }
    return out;
}

QStringList lenientTexts(const Json &object, const char *key)
{
    auto list = requiredTexts(object, key);
    return list ? *list : QStringList();
}

Result<std::optional<qint64>> optionalInteger(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v)
        return std::optional<qint64>();
    const auto value = json::toInteger(*v);
    if (!value)
        return json::decodeError(QString::fromLatin1(key));
    return value;
}

Result<std::optional<double>> optionalNumber(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v)
        return std::optional<double>();
    if (!v->is_number())
        return json::decodeError(QString::fromLatin1(key));
    return std::optional<double>(v->get<double>());
}

Result<std::optional<bool>> optionalBoolean(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v)
        return std::optional<bool>();
    if (!v->is_boolean())
        return json::decodeError(QString::fromLatin1(key));
    return std::optional<bool>(v->get<bool>());
}

std::optional<bool> lenientBoolean(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

Result<double> requiredNumber(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_number())
        return json::decodeError(QString::fromLatin1(key));
    return v->get<double>();
}

Result<bool> requiredBoolean(const Json &object, const char *key)
{
    const Json *v = json::member(object, key);
    if (!v || !v->is_boolean())
        return json::decodeError(QString::fromLatin1(key));
    return v->get<bool>();
}

Json texts(const QStringList &list)
{
    Json out = Json::array();
    for (const QString &s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace qh::notesjson
