#include "core/SettingsFormat.h"

#include <nlohmann/json.hpp>

#include <QIODevice>

#include <limits>

namespace qh::detail {

namespace {

using Json = nlohmann::ordered_json;

const char dataKey[] = "$data";

QVariant toVariant(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::boolean:
        return value.get<bool>();
    case Json::value_t::number_integer:
        return QVariant::fromValue<qint64>(value.get<qint64>());
    case Json::value_t::number_unsigned: {
        const auto u = value.get<quint64>();
        if (u <= quint64(std::numeric_limits<qint64>::max()))
            return QVariant::fromValue<qint64>(qint64(u));
        return QVariant::fromValue<quint64>(u);
    }
    case Json::value_t::number_float:
        return value.get<double>();
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::array: {
        bool allStrings = true;
        for (const auto &element : value)
            allStrings = allStrings && element.is_string();
        if (allStrings) {
            QStringList list;
            for (const auto &element : value)
                list << QString::fromStdString(element.get_ref<const std::string &>());
            return list;
        }
        QVariantList list;
        for (const auto &element : value)
            list << toVariant(element);
        return list;
    }
    case Json::value_t::object: {
        if (value.size() == 1 && value.contains(dataKey) && value.at(dataKey).is_string()) {
            const auto &text = value.at(dataKey).get_ref<const std::string &>();
            return QByteArray::fromBase64(QByteArray::fromStdString(text));
        }
        QVariantMap map;
        for (auto it = value.begin(); it != value.end(); ++it) {
            QVariant element = toVariant(it.value());
            if (element.isValid())
                map.insert(QString::fromStdString(it.key()), element);
        }
        return map;
    }
    case Json::value_t::null:
    case Json::value_t::binary:
    case Json::value_t::discarded:
        break;
    }
    return {};
}

Json toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return value.toLongLong();
    case QMetaType::UInt:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
        return value.toULongLong();
    case QMetaType::Double:
    case QMetaType::Float:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString().toStdString();
    case QMetaType::QByteArray:
        return Json{{dataKey, value.toByteArray().toBase64().toStdString()}};
    case QMetaType::QStringList: {
        Json list = Json::array();
        for (const QString &text : value.toStringList())
            list.push_back(text.toStdString());
        return list;
    }
    case QMetaType::QVariantList: {
        Json list = Json::array();
        for (const QVariant &element : value.toList())
            list.push_back(toJson(element));
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        Json object = Json::object();
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object[it.key().toStdString()] = toJson(it.value());
        return object;
    }
    default:
        break;
    }
    if (value.canConvert<QString>())
        return value.toString().toStdString();
    return nullptr;
}

bool readDevice(QIODevice &device, QSettings::SettingsMap &map)
{
    return readTypedJsonSettings(device.readAll(), map);
}

bool writeDevice(QIODevice &device, const QSettings::SettingsMap &map)
{
    const QByteArray bytes = writeTypedJsonSettings(map);
    return device.write(bytes) == bytes.size();
}

} // namespace

bool readTypedJsonSettings(const QByteArray &bytes, QSettings::SettingsMap &map)
{
    if (bytes.trimmed().isEmpty())
        return true; // a new, empty file
    const Json document = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return false;
    for (auto it = document.begin(); it != document.end(); ++it) {
        QVariant value = toVariant(it.value());
        if (value.isValid())
            map.insert(QString::fromStdString(it.key()), value);
    }
    return true;
}

QByteArray writeTypedJsonSettings(const QSettings::SettingsMap &map)
{
    Json document = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        Json value = toJson(it.value());
        if (!value.is_null())
            document[it.key().toStdString()] = std::move(value);
    }
    // A private file read only by us: nlohmann's own form keeps "1.0" apart from "1".
    return QByteArray::fromStdString(document.dump(2, ' ', false, Json::error_handler_t::replace)) + '\n';
}

QSettings::Format typedJsonSettingsFormat()
{
    static const QSettings::Format format
        = QSettings::registerFormat(QStringLiteral("conf"), readDevice, writeDevice, Qt::CaseSensitive);
    return format;
}

} // namespace qh::detail
