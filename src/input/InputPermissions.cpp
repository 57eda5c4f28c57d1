#include "input/InputPermissions.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <algorithm>

#include <unistd.h>

namespace qh {

namespace {
InputPermissions::Checks s_checks;
std::optional<InputPermissions::Snapshot> s_last;

bool ask(const std::function<bool()> &check)
{
    return check ? check() : false;
}

std::optional<InputPermissions::SettingsProgram> gnomeSettings(InputPermissions::SettingsPanel panel,
                                                               const std::function<QString(const QString &)> &find)
{
    const QString program = find(QStringLiteral("gnome-control-center"));
    if (program.isEmpty())
        return std::nullopt;
    switch (panel) {
    case InputPermissions::SettingsPanel::Accessibility: return InputPermissions::SettingsProgram{program, {QStringLiteral("universal-access")}};
    case InputPermissions::SettingsPanel::Keyboard: return InputPermissions::SettingsProgram{program, {QStringLiteral("keyboard")}};
    case InputPermissions::SettingsPanel::Sound: return InputPermissions::SettingsProgram{program, {QStringLiteral("sound")}};
    }
    return std::nullopt;
}

// Plasma 6 names its program systemsettings, Plasma 5 systemsettings5; both open a module by name.
std::optional<InputPermissions::SettingsProgram> kdeSettings(InputPermissions::SettingsPanel panel,
                                                             const std::function<QString(const QString &)> &find)
{
    QString program = find(QStringLiteral("systemsettings"));
    if (program.isEmpty())
        program = find(QStringLiteral("systemsettings5"));
    if (program.isEmpty())
        return std::nullopt;
    switch (panel) {
    case InputPermissions::SettingsPanel::Accessibility: return InputPermissions::SettingsProgram{program, {QStringLiteral("kcm_access")}};
    case InputPermissions::SettingsPanel::Keyboard: return InputPermissions::SettingsProgram{program, {QStringLiteral("kcm_keyboard")}};
    case InputPermissions::SettingsPanel::Sound: return InputPermissions::SettingsProgram{program, {QStringLiteral("kcm_pulseaudio")}};
    }
    return std::nullopt;
}

// Opens a panel of the desktop's settings program with fixed arguments; nothing when absent.
// True when a program started.
bool openSettingsPanel(InputPermissions::SettingsPanel panel)
{
    const auto chosen = InputPermissions::settingsProgram(
        panel, qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        [](const QString &name) { return QStandardPaths::findExecutable(name); });
    return chosen && QProcess::startDetached(chosen->program, chosen->arguments);
}
} // namespace

std::optional<InputPermissions::SettingsProgram>
InputPermissions::settingsProgram(SettingsPanel panel, const QString &currentDesktop,
                                  const std::function<QString(const QString &)> &findExecutable)
{
    // A colon-separated list, most specific first ("ubuntu:GNOME", "KDE").
    QStringList desktops;
    for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        desktops.append(name.trimmed().toLower());
    const bool kde = desktops.contains(QStringLiteral("kde"));
    const bool gnome = std::any_of(desktops.cbegin(), desktops.cend(), [](const QString &d) {
        return d == QLatin1String("gnome") || d == QLatin1String("unity") || d == QLatin1String("gnome-classic")
            || d == QLatin1String("gnome-flashback");
    });
    if (kde)
        return kdeSettings(panel, findExecutable);
    if (gnome)
        return gnomeSettings(panel, findExecutable);
    // Another desktop (Xfce, MATE, a bare window manager): whichever of the two is there.
    if (auto program = gnomeSettings(panel, findExecutable))
        return program;
    return kdeSettings(panel, findExecutable);
}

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
    return openSettingsPanel(SettingsPanel::Accessibility);
}

void InputPermissions::openInputMonitoringSettings()
{
    openSettingsPanel(SettingsPanel::Keyboard);
}

void InputPermissions::openMicrophoneSettings()
{
    openSettingsPanel(SettingsPanel::Sound);
}

void InputPermissions::openKeyboardSettings()
{
    openSettingsPanel(SettingsPanel::Keyboard);
}

} // namespace qh
