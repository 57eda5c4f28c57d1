#include "core/Logging.h"

#include <QDebugStateSaver>

#include <atomic>

Q_LOGGING_CATEGORY(lcCore, "quillhaven.core")

namespace qh {

namespace {

std::atomic<bool> &privateValuesFlag()
{
    static std::atomic<bool> flag{qEnvironmentVariable("QUILLHAVEN_LOG_PRIVATE") == QLatin1String("1")};
    return flag;
}

// Values with spaces, quotes or '=' are quoted so that a line still splits into key=value pairs.
QString formatValue(const QVariant &value)
{
    QString text;
    if (value.typeId() == QMetaType::QStringList)
        text = value.toStringList().join(QLatin1Char(','));
    else if (value.typeId() == QMetaType::Bool)
        text = value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    else if (!value.isValid())
        text = QStringLiteral("null");
    else
        text = value.toString();

    bool needsQuotes = text.isEmpty();
    for (const QChar c : std::as_const(text)) {
        if (c.isSpace() || c == QLatin1Char('"') || c == QLatin1Char('=') || c == QLatin1Char('\\')) {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return text;
    QString quoted;
    quoted.reserve(text.size() + 2);
    quoted += QLatin1Char('"');
    for (const QChar c : std::as_const(text)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('\n'))
            quoted += QLatin1String("\\n");
        else
            quoted += c;
    }
    quoted += QLatin1Char('"');
    return quoted;
}

const QString &privateMarker()
{
    static const QString marker = QStringLiteral("<private>");
    return marker;
}

} // namespace

bool logPrivateValues()
{
    return privateValuesFlag().load(std::memory_order_relaxed);
}

void setLogPrivateValues(bool on)
{
    privateValuesFlag().store(on, std::memory_order_relaxed);
}

QString privateValue(const QString &value)
{
    return logPrivateValues() ? value : privateMarker();
}

QString defaultLogFilterRules()
{
    return QStringLiteral("*.debug=false\n*.info=false");
}

void applyDefaultLogFilter()
{
    QLoggingCategory::setFilterRules(defaultLogFilterRules());
}

LogEvent::LogEvent(const QString &event)
    : m_text(event)
{
}

LogEvent &LogEvent::add(const QString &key, const QVariant &value)
{
    m_text += QLatin1Char(' ') + key + QLatin1Char('=') + formatValue(value);
    return *this;
}

LogEvent &LogEvent::addPrivate(const QString &key, const QVariant &value)
{
    m_text += QLatin1Char(' ') + key + QLatin1Char('=')
        + (logPrivateValues() ? formatValue(value) : privateMarker());
    return *this;
}

QString LogEvent::toString() const
{
    return m_text;
}

} // namespace qh

QDebug operator<<(QDebug debug, const qh::LogEvent &event)
{
    QDebugStateSaver saver(debug);
    debug.noquote().nospace() << event.toString();
    return debug;
}
