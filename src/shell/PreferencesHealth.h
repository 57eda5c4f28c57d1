#pragma once

#include <QObject>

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

    // The text the Home page shows while settings are not saved.
    static QString alarmText();

Q_SIGNALS:
    void canSaveChanged(bool canSave);

private:
    bool m_canSave = true;
    qint64 m_failedChecks = 0;
};

} // namespace qh
