#pragma once

#include "meetings/settings/MeetingSettings.h"

#include <QObject>
#include <QString>
#include <QVariant>

namespace qh {

class AppDefaults;

// The meeting settings, each under its "Quillhaven.Meetings.*" key, read back through its
// default and its clamp (a stored value outside the offered ones reads as the default), written
// at once: what the settings panes edit. Keys and defaults come from the meetings feature's table
// (MeetingSettings.h), which the feature's own preferences read too. Main thread.
class MeetingSettingValues final : public QObject {
    Q_OBJECT
public:
    using Key = MeetingSetting;
    static constexpr int notesInstructionsLimit = 300; // user-perceived characters

    explicit MeetingSettingValues(AppDefaults &defaults, QObject *parent = nullptr);

    static QString defaultsKey(Key key);
    static QVariant defaultValue(Key key);
    // The value a stored one reads as (the default when it is missing or not allowed).
    static QVariant clamped(Key key, const QVariant &stored);
    // The first `limit` user-perceived characters of a text (an accented letter or an emoji is one).
    static QString firstCharacters(const QString &text, int limit);

    QVariant value(Key key) const;
    bool boolValue(Key key) const { return value(key).toBool(); }
    QString stringValue(Key key) const { return value(key).toString(); }
    double doubleValue(Key key) const { return value(key).toDouble(); }
    // Stores the value as the key's type (instructions cut to their limit).
    void setValue(Key key, const QVariant &value);

Q_SIGNALS:
    void changed(qh::MeetingSettingValues::Key key);

private:
    AppDefaults &m_defaults;
};

} // namespace qh
