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

// One way a desktop's settings open at a panel: the first of its programs found on PATH.
struct PanelProgram {
    QString program;
    QStringList arguments;
};

// The settings programs of a desktop we know (none for another), by a lower-cased name of
// $XDG_CURRENT_DESKTOP, at each panel, best first. Another desktop's program is never tried:
// most refuse to run outside their own desktop (gnome-control-center exits at once), and a start
// that does nothing must read as a failure so the caller can say so.
std::optional<QList<PanelProgram>> panelPrograms(const QString &desktop, InputPermissions::SettingsPanel panel)
{
    using P = InputPermissions::SettingsPanel;
    const auto pick = [panel](QList<PanelProgram> accessibility, QList<PanelProgram> keyboard, QList<PanelProgram> sound) {
        switch (panel) {
        case P::Accessibility: return accessibility;
        case P::Keyboard: return keyboard;
        case P::Sound: return sound;
        }
        return QList<PanelProgram>{};
    };
    // GNOME's settings and those made from them open a panel by its name.
    const auto gnomeLike = [&pick](const QString &program) {
        return pick({{program, {QStringLiteral("universal-access")}}}, {{program, {QStringLiteral("keyboard")}}},
                    {{program, {QStringLiteral("sound")}}});
    };
    const auto is = [&desktop](std::initializer_list<const char *> names) {
        return std::any_of(names.begin(), names.end(), [&desktop](const char *name) { return desktop == QLatin1String(name); });
    };
    if (is({"gnome", "unity", "gnome-classic", "gnome-flashback"}))
        return gnomeLike(QStringLiteral("gnome-control-center"));
    if (is({"budgie"})) // recent Budgie ships its own copy of GNOME's settings
        return gnomeLike(QStringLiteral("budgie-control-center")) + gnomeLike(QStringLiteral("gnome-control-center"));
    if (is({"x-cinnamon", "cinnamon"}))
        return gnomeLike(QStringLiteral("cinnamon-settings"));
    if (is({"kde"})) {
        // Plasma 6 names its program systemsettings, Plasma 5 systemsettings5; both open a module by name.
        QList<PanelProgram> programs;
        for (const QString &program : {QStringLiteral("systemsettings"), QStringLiteral("systemsettings5")})
            programs += pick({{program, {QStringLiteral("kcm_access")}}}, {{program, {QStringLiteral("kcm_keyboard")}}},
                             {{program, {QStringLiteral("kcm_pulseaudio")}}});
        return programs;
    }
    // Xfce and LXQt have no sound settings of their own: the sound server's mixer does it.
    if (is({"xfce"}))
        return pick({{QStringLiteral("xfce4-accessibility-settings"), {}}}, {{QStringLiteral("xfce4-keyboard-settings"), {}}},
                    {{QStringLiteral("pavucontrol"), {}}, {QStringLiteral("pavucontrol-qt"), {}}});
    if (is({"mate"}))
        return pick({{QStringLiteral("mate-at-properties"), {}}}, {{QStringLiteral("mate-keyboard-properties"), {}}},
                    {{QStringLiteral("mate-volume-control"), {}}});
    if (is({"lxqt"})) // no accessibility settings
        return pick({}, {{QStringLiteral("lxqt-config-input"), {}}},
                    {{QStringLiteral("pavucontrol-qt"), {}}, {QStringLiteral("pavucontrol"), {}}});
    return std::nullopt; // a desktop we do not know (sway, a bare window manager)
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
    // A colon-separated list, most specific first ("ubuntu:GNOME", "Budgie:GNOME"): the first
    // name we know decides.
    for (const QString &name : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const auto programs = panelPrograms(name.trimmed().toLower(), panel);
        if (!programs)
            continue;
        for (const PanelProgram &candidate : *programs) {
            const QString path = findExecutable(candidate.program);
            if (!path.isEmpty())
                return SettingsProgram{path, candidate.arguments};
        }
        return std::nullopt;
    }
    return std::nullopt;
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

bool InputPermissions::openMicrophoneSettings()
{
    return openSettingsPanel(SettingsPanel::Sound);
}

void InputPermissions::openKeyboardSettings()
{
    openSettingsPanel(SettingsPanel::Keyboard);
}

} // namespace qh
