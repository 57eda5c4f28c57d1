#pragma once

#include <QProcess>
#include <QString>

namespace qh::test {

// Runs the stand-in desktop portal (tests/support/portal) on the session bus of the test
// environment and changes its settings. Starts with color-scheme 0 and animations on.
class StandInPortal {
public:
    StandInPortal() = default;
    ~StandInPortal();

    // Starts the portal and waits until it owns its bus name; false with `error` set otherwise.
    bool start(QString *error);
    // Each waits until the portal has stored the value and emitted SettingChanged.
    bool setColorScheme(uint scheme);
    bool setContrast(uint contrast);
    bool setAnimations(bool enabled);
    // `typedValue` is "u <number>", "s <text>" (no spaces) or "b true" / "b false".
    bool set(const QString &settingNamespace, const QString &key, const QString &typedValue);

private:
    bool command(const QByteArray &line);
    QProcess m_process;
};

} // namespace qh::test
