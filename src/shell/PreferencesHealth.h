#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace qh {

// Whether the application's settings reach the settings file. One failed check is tolerated;
// the second in a row raises the alarm, one success clears it. Main thread.
class PreferencesHealth : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreferencesHealth)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
public:
    explicit PreferencesHealth(QObject *parent = nullptr);

    static PreferencesHealth &shared();

    bool canSave() const { return m_canSave; }
    qint64 failedChecks() const { return m_failedChecks; }

    void recordCheck(bool saved);
    // An unreadable launch starts with the alarm raised, without a log line.
    void raiseAtLaunch();

    // The settings file the checks read, for the alert to name; empty until known.
    const QString &settingsFile() const { return m_settingsFile; }
    void setSettingsFile(const QString &file) { m_settingsFile = file; }
    // Where a settings file that no longer parsed was kept at this launch (its values restored
    // and saved again); none otherwise.
    const std::optional<QString> &setAsideFile() const { return m_setAside; }
    void noteSetAside(const QString &file);

Q_SIGNALS:
    void canSaveChanged(bool canSave);

private:
    bool m_canSave = true;
    qint64 m_failedChecks = 0;
    QString m_settingsFile;
    std::optional<QString> m_setAside;
};

} // namespace qh
