/*
 * Turns the results of save checks into a can-save flag, counting failures in a row and logging
 * and signalling when recordCheck() changes the flag.
 */
#include "shell/PreferencesHealth.h"

#include "shell/AppLogging.h"

#include <QCoreApplication>

namespace qh {

PreferencesHealth::PreferencesHealth(QObject *parent) : QObject(parent) {}

PreferencesHealth &PreferencesHealth::shared()
{
    static PreferencesHealth instance;
    return instance;
}

void PreferencesHealth::recordCheck(bool saved)
{
    if (saved) {
        m_failedChecks = 0;
        if (!m_canSave) {
            m_canSave = true;
            qCInfo(lcPreferences).noquote() << "Preferences are being saved again";
            Q_EMIT canSaveChanged(true);
        }
        return;
    }
    ++m_failedChecks;
    if (m_failedChecks < 2)
        return;
    if (m_canSave) {
        m_canSave = false;
        qCCritical(lcPreferences).noquote()
            << "The system is not saving preferences (changes never reached the preferences file)";
        Q_EMIT canSaveChanged(false);
    }
}

void PreferencesHealth::raiseAtLaunch()
{
    // Matches the threshold in recordCheck(), so further failures stay silent and one success
    // clears the alarm.
    m_failedChecks = 2;
    if (m_canSave) {
        m_canSave = false;
        Q_EMIT canSaveChanged(false);
    }
}

void PreferencesHealth::noteSetAside(const QString &file)
{
    m_setAside = file;
    // The flag keeps its value; the signal is sent so that listeners can read setAsideFile()
    // again.
    Q_EMIT canSaveChanged(m_canSave);
}

} // namespace qh

#include "moc_PreferencesHealth.cpp"
