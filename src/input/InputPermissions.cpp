#include "input/InputPermissions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <unistd.h>

namespace qh {

namespace {
InputPermissions::Checks s_checks;
std::optional<InputPermissions::Snapshot> s_last;

bool ask(const std::function<bool()> &check)
{
    return check ? check() : false;
}

// Opens a panel of the desktop's settings program with fixed arguments; nothing when absent.
// True when a program started.
bool openSettingsPanel(const QString &panel)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
    if (!program.isEmpty())
        return QProcess::startDetached(program, {panel});
    const QString kde = QStandardPaths::findExecutable(QStringLiteral("systemsettings"));
    return !kde.isEmpty() && QProcess::startDetached(kde, {});
}
} // namespace

void InputPermissions::setChecks(Checks checks)
{
    s_checks = std::move(checks);
}

bool InputPermissions::isDevelopmentBuildPath(const QString &executablePath)
{
    // The build folders of this project ("build", "build-<name>") hold development builds.
    for (const QString &part : executablePath.split(QLatin1Char('/'))) {
        if (part == QStringLiteral("build") || part.startsWith(QStringLiteral("build-")))
            return true;
    }
    return false;
}

InputPermissions::Snapshot InputPermissions::currentSnapshot()
{
    Snapshot s;
    QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (exe.isEmpty()) {
        const QStringList args = QCoreApplication::arguments();
        exe = args.isEmpty() ? QStringLiteral("unknown") : args.first();
    }
    s.executablePath = exe;
    const QString desktop = QGuiApplication::desktopFileName();
    s.applicationId = desktop.isEmpty() ? QStringLiteral("unknown") : desktop;
    s.accessibilityTrusted = ask(s_checks.accessibilityEnabled);
    s.postEventTrusted = ask(s_checks.canPostEvents);
    s.listenEventTrusted = ask(s_checks.canListenEvents);
    s.audioServerReachable = ask(s_checks.audioServerReachable);
    s.processIdentifier = qint32(::getpid());
    s.isDevelopmentBuild = isDevelopmentBuildPath(exe);
    s_last = s;
    return s;
}

std::optional<InputPermissions::Snapshot> InputPermissions::lastSnapshot()
{
    return s_last;
}

void InputPermissions::resetForTesting()
{
    s_last.reset();
    s_checks = {};
}

bool InputPermissions::openAccessibilitySettings()
{
    return openSettingsPanel(QStringLiteral("universal-access"));
}

void InputPermissions::openInputMonitoringSettings()
{
    openSettingsPanel(QStringLiteral("keyboard"));
}

void InputPermissions::openMicrophoneSettings()
{
    openSettingsPanel(QStringLiteral("sound"));
}

void InputPermissions::openKeyboardSettings()
{
    openSettingsPanel(QStringLiteral("keyboard"));
}

} // namespace qh
