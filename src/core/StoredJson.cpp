#include "core/StoredJson.h"

#include "core/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace qh::json {

namespace {

Error encodeError(const QString &detail)
{
    return Error{QStringLiteral("json_encode"), QStringLiteral("The data could not be saved."), detail};
}

class Encoder {
public:
    explicit Encoder(const EncodeOptions &options)
        : m_options(options)
    {
    }

    // Returns false (with m_detail set) for a value that has no JSON form.
    bool write(const Json &value, int depth)
    {
        switch (value.type()) {
        case Json::value_t::null:
            m_out += "null";
            return true;
        case Json::value_t::boolean:
            m_out += value.get<bool>() ? "true" : "false";
            return true;
        case Json::value_t::number_integer:
            writeInteger(value.get<Json::number_integer_t>());
            return true;
        case Json::value_t::number_unsigned:
            writeInteger(value.get<Json::number_unsigned_t>());
            return true;
        case Json::value_t::number_float:
            return writeDouble(value.get<double>());
        case Json::value_t::string:
            writeString(value.get_ref<const std::string &>());
            return true;
        case Json::value_t::array:
            return writeArray(value, depth);
        case Json::value_t::object:
            return writeObject(value, depth);
        case Json::value_t::binary:
            m_detail = QStringLiteral("binary value");
            return false;
        case Json::value_t::discarded:
            m_detail = QStringLiteral("discarded value");
            return false;
        }
        m_detail = QStringLiteral("unknown value type");
        return false;
    }

    QByteArray takeBytes() { return QByteArray::fromStdString(m_out); }
    QString detail() const { return m_detail; }

private:
    template<typename Int>
    void writeInteger(Int value)
    {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
    }

    bool writeDouble(double value)
    {
        if (!std::isfinite(value)) {
            m_detail = QStringLiteral("non-finite number");
            return false;
        }
        // Integral values below 1e16 print as plain integers ("725760000", not "7.2576e+08").
        if (value == std::trunc(value) && std::fabs(value) < 1e16) {
            if (value == 0 && std::signbit(value))
                m_out += "-0";
            else
                writeInteger(static_cast<long long>(value));
            return true;
        }
        char buffer[32];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
        m_out.append(buffer, result.ptr);
        return true;
    }

    void writeString(const std::string &text)
    {
        static constexpr char hex[] = "0123456789abcdef";
        m_out += '"';
        // Runs of characters that need no escape are appended whole.
        const auto plain = [this](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && (c != '/' || !m_options.escapeSlashes); };
        const char *run = text.data();
        const char *const end = text.data() + text.size();
        for (const char *at = run; at != end; ++at) {
            const auto c = static_cast<unsigned char>(*at);
            if (plain(c))
                continue;
            m_out.append(run, at);
            run = at + 1;
            const char ch = *at;
            switch (c) {
            case '"': m_out += "\\\""; break;
            case '\\': m_out += "\\\\"; break;
            case '/':
                if (m_options.escapeSlashes)
                    m_out += "\\/";
                else
                    m_out += '/';
                break;
            case '\b': m_out += "\\b"; break;
            case '\f': m_out += "\\f"; break;
            case '\n': m_out += "\\n"; break;
            case '\r': m_out += "\\r"; break;
            case '\t': m_out += "\\t"; break;
            default:
                if (c < 0x20) {
                    m_out += "\\u00";
                    m_out += hex[c >> 4];
                    m_out += hex[c & 0xF];
                } else {
                    m_out += ch;
                }
            }
        }
        m_out.append(run, end);
        m_out += '"';
    }

    void newline(int depth)
    {
        m_out += '\n';
        m_out.append(static_cast<size_t>(depth) * 2, ' ');
    }

    bool writeArray(const Json &array, int depth)
    {
        if (array.empty()) {
            m_out += "[]";
            return true;
        }
        m_out += '[';
        bool first = true;
        for (const auto &element : array) {
            if (!first)
                m_out += ',';
            first = false;
            if (m_options.pretty)
                newline(depth + 1);
            if (!write(element, depth + 1))
                return false;
        }
        if (m_options.pretty)
            newline(depth);
        m_out += ']';
        return true;
    }

    bool writeObject(const Json &object, int depth)
    {
        if (object.empty()) {
            m_out += "{}";
            return true;
        }
        std::vector<Json::const_iterator> members;
        members.reserve(object.size());
        for (auto it = object.begin(); it != object.end(); ++it)
            members.push_back(it);
        if (m_options.sortedKeys) {
            // std::string compares as unsigned bytes, which is the UTF-8 code point order.
            std::stable_sort(members.begin(), members.end(),
                             [](const auto &a, const auto &b) { return a.key() < b.key(); });
        }
        m_out += '{';
        bool first = true;
        for (const auto &it : members) {
            if (!first)
                m_out += ',';
            first = false;
            if (m_options.pretty)
                newline(depth + 1);
            writeString(it.key());
            m_out += m_options.pretty ? " : " : ":";
            if (!write(it.value(), depth + 1))
                return false;
        }
        if (m_options.pretty)
            newline(depth);
        m_out += '}';
        return true;
    }

    const EncodeOptions &m_options;
    std::string m_out;
    QString m_detail;
};

// 8-4-4-4-12 hexadecimal digits, nothing around them. By hand: a history's load checks one per
// transcript, and a regular expression made that a tenth of it.
bool isUuidText(std::string_view text)
{
    if (text.size() != 36)
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (dash ? c != '-' : !hex)
            return false;
    }
    return true;
}

} // namespace

Result<QByteArray> encode(const Json &value, const EncodeOptions &options)
{
    Encoder encoder(options);
    if (!encoder.write(value, 0))
        return encodeError(encoder.detail());
    return encoder.takeBytes();
}

Result<Json> decode(const QByteArray &bytes)
{
    Json value = Json::parse(bytes.cbegin(), bytes.cend(), nullptr, false);
    if (value.is_discarded())
        return Error{QStringLiteral("json_malformed"), QStringLiteral("The file could not be read."),
                     QStringLiteral("not a JSON document")};
    return value;
}

double toReferenceSeconds(const QDateTime &date)
{
    if (!date.isValid())
        return std::numeric_limits<double>::quiet_NaN();
    const qint64 msecs = date.toMSecsSinceEpoch() - referenceDateUnixSeconds * 1000;
    return static_cast<double>(msecs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // QDateTime holds milliseconds; keep the range far inside what it can represent.
    if (!std::isfinite(seconds) || std::fabs(seconds) > 1e14)
        return {};
    const auto msecs = static_cast<qint64>(std::llround(seconds * 1000.0));
    return QDateTime::fromMSecsSinceEpoch(msecs + referenceDateUnixSeconds * 1000, Qt::UTC);
}

Json fromDate(const QDateTime &date)
{
    return toReferenceSeconds(date);
}

std::optional<QDateTime> toDate(const Json &value)
{
    if (!value.is_number())
        return std::nullopt;
    const QDateTime date = fromReferenceSeconds(value.get<double>());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

Json fromIsoDate(const QDateTime &date)
{
    const QDateTime utc = date.toUTC();
    const QDate d = utc.date();
    const QTime t = utc.time();
    return QString::asprintf("%04d-%02d-%02dT%02d:%02d:%02dZ", d.year(), d.month(), d.day(), t.hour(),
                             t.minute(), t.second())
        .toStdString();
}

std::optional<QDateTime> toIsoDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    static const QRegularExpression pattern(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    const QString text = QString::fromStdString(value.get_ref<const std::string &>());
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    if (!date.isValid())
        return std::nullopt;
    return date.toUTC();
}

QString uuidText(const QUuid &uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

Json fromUuid(const QUuid &uuid)
{
    return uuidText(uuid).toStdString();
}

std::optional<QUuid> toUuid(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    const std::string &text = value.get_ref<const std::string &>();
    if (!isUuidText(text))
        return std::nullopt;
    return QUuid::fromString(QLatin1StringView(text.data(), qsizetype(text.size())));
}

Json fromString(const QString &text)
{
    return text.toStdString();
}

std::optional<QString> toString(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return QString::fromStdString(value.get_ref<const std::string &>());
}

QString stringOr(const Json &object, const char *key, const QString &fallback)
{
    return string(object, key).value_or(fallback);
}

std::optional<QString> string(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? toString(*value) : std::nullopt;
}

std::optional<bool> boolean(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

Json fromFloat(float value)
{
    if (!std::isfinite(value))
        return static_cast<double>(value);
    // The double nearest the float's shortest text prints back as that same text.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    double widened = static_cast<double>(value);
    std::from_chars(buffer, result.ptr, widened);
    return widened;
}

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const Json &nullValue()
{
    static const Json value;
    return value;
}

std::optional<qint64> toInteger(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto u = value.get<Json::number_unsigned_t>();
        if (u > static_cast<Json::number_unsigned_t>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(u);
    }
    if (value.is_number_integer())
        return value.get<qint64>();
    if (value.is_number_float()) {
        // A whole number written with a fraction part ("3.0") still reads as an integer.
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18)
            return static_cast<qint64>(d);
    }
    return std::nullopt;
}

std::optional<qint64> integer(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? toInteger(*value) : std::nullopt;
}

std::optional<double> number(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    return value->get<double>();
}

std::optional<QDateTime> date(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? toDate(*value) : std::nullopt;
}

std::optional<QUuid> uuid(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    return value ? toUuid(*value) : std::nullopt;
}

Status writeFile(const QString &path, const Json &value, const EncodeOptions &options)
{
    auto bytes = encode(value, options);
    if (!bytes)
        return bytes.error();
    return writeFileAtomically(*bytes, path);
}

Result<Json> readFile(const QString &path)
{
    QFile file(path);
    if (!QFileInfo::exists(path))
        return Error{QStringLiteral("file_missing"), QStringLiteral("The file does not exist."), {}};
    if (!file.open(QIODevice::ReadOnly))
        return Error{QStringLiteral("file_unreadable"), QStringLiteral("The file could not be read."),
                     file.errorString()};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return Error{QStringLiteral("file_unreadable"), QStringLiteral("The file could not be read."),
                     file.errorString()};
    return decode(bytes);
}

Error decodeError(const QString &detail)
{
    return Error{QString::fromLatin1(kDecodeErrorCode), QStringLiteral("The file could not be read."), detail};
}

bool isDecodeError(const Error &error)
{
    return error.code == QLatin1String(kDecodeErrorCode) || error.code == QLatin1String("json_malformed");
}

} // namespace qh::json
