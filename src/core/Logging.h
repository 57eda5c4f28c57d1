#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QVariant>

// Logging: one QLoggingCategory per library ("quillhaven.<area>"), messages are short event
// records with key=value pairs. User text and identifiers are private: they print as
// "<private>" unless private values are switched on (QUILLHAVEN_LOG_PRIVATE=1, for debugging).
//
//   qCInfo(lcAudio).noquote() << qh::LogEvent("recording_started").add("device", uid).addPrivate("file", path);
//     -> recording_started device=default file=<private>

namespace qh {

bool logPrivateValues();
void setLogPrivateValues(bool on);

// Returns the value, or "<private>" unless private values are switched on.
QString privateValue(const QString &value);

// What a running application prints without being asked: warnings and errors only. A dictation
// says some twenty info lines (and its memory readings), which belong to someone debugging.
// These are API rules, which QT_LOGGING_RULES overrides, so "QT_LOGGING_RULES=quillhaven.*=true"
// still brings every debug and info line back.
QString defaultLogFilterRules();
void applyDefaultLogFilter();

class LogEvent {
public:
    explicit LogEvent(const QString &event);

    LogEvent &add(const QString &key, const QVariant &value);
    LogEvent &addPrivate(const QString &key, const QVariant &value);

    QString toString() const;
    operator QString() const { return toString(); }

private:
    QString m_text;
};

} // namespace qh

QDebug operator<<(QDebug debug, const qh::LogEvent &event);

Q_DECLARE_LOGGING_CATEGORY(lcCore)
