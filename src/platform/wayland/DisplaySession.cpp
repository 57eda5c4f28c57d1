#include "platform/wayland/DisplaySession.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace qh::wayland {

QString sessionTypeCode(SessionType type)
{
    switch (type) {
    case SessionType::X11:
        return QStringLiteral("x11");
    case SessionType::Wayland:
        return QStringLiteral("wayland");
    case SessionType::None:
        break;
    }
    return QStringLiteral("none");
}

QString desktopCode(Desktop desktop)
{
    switch (desktop) {
    case Desktop::Gnome:
        return QStringLiteral("gnome");
    case Desktop::Kde:
        return QStringLiteral("kde");
    case Desktop::Sway:
        return QStringLiteral("sway");
    case Desktop::Hyprland:
        return QStringLiteral("hyprland");
    case Desktop::Niri:
        return QStringLiteral("niri");
    case Desktop::Cosmic:
        return QStringLiteral("cosmic");
    case Desktop::OtherWlroots:
        return QStringLiteral("wlroots");
    case Desktop::Other:
        break;
    }
    return QStringLiteral("other");
}

SessionType detectSessionType(const QProcessEnvironment &env)
{
    const QString type = env.value(QStringLiteral("XDG_SESSION_TYPE")).trimmed().toLower();
    if (type == u"wayland")
        return SessionType::Wayland;
    // A compositor started by hand (or nested) sets WAYLAND_DISPLAY without a session type; a
    // session manager that says "x11" but leaves a Wayland socket to us is still Wayland.
    if (!env.value(QStringLiteral("WAYLAND_DISPLAY")).trimmed().isEmpty())
        return SessionType::Wayland;
    if (type == u"x11")
        return SessionType::X11;
    // "tty" or nothing: X11 only when an X server was named for us (startx, ssh -X).
    if (!env.value(QStringLiteral("DISPLAY")).trimmed().isEmpty())
        return SessionType::X11;
    return SessionType::None;
}

Desktop detectDesktop(const QProcessEnvironment &env)
{
    const QStringList names =
        env.value(QStringLiteral("XDG_CURRENT_DESKTOP")).toLower().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &raw : names) {
        const QString name = raw.trimmed();
        if (name == u"gnome" || name == u"gnome-classic" || name == u"ubuntu" || name == u"unity")
            return Desktop::Gnome;
        if (name == u"kde" || name == u"plasma")
            return Desktop::Kde;
        if (name == u"sway")
            return Desktop::Sway;
        if (name == u"hyprland")
            return Desktop::Hyprland;
        if (name == u"niri")
            return Desktop::Niri;
        if (name == u"cosmic")
            return Desktop::Cosmic;
        if (name == u"wlroots" || name == u"river" || name == u"wayfire" || name == u"labwc" || name == u"dwl")
            return Desktop::OtherWlroots;
    }
    // Sway sets SWAYSOCK and Hyprland its instance signature even where the desktop name is missing.
    if (!env.value(QStringLiteral("SWAYSOCK")).isEmpty())
        return Desktop::Sway;
    if (!env.value(QStringLiteral("HYPRLAND_INSTANCE_SIGNATURE")).isEmpty())
        return Desktop::Hyprland;
    return Desktop::Other;
}

bool x11DisplayReachable(const QString &display, const std::function<bool(const QString &)> &socketExists)
{
    static const QRegularExpression pattern(QStringLiteral(R"(^([^:]*):(\d+)(\.\d+)?$)"));
    const QRegularExpressionMatch match = pattern.match(display.trimmed());
    if (!match.hasMatch())
        return false;
    const QString host = match.captured(1);
    if (!host.isEmpty() && host != u"unix" && !host.startsWith(QLatin1Char('/')))
        return true;
    if (host.startsWith(QLatin1Char('/'))) // launchd-style socket paths name the socket itself
        return socketExists && socketExists(host + QLatin1Char(':') + match.captured(2));
    return socketExists && socketExists(QStringLiteral("/tmp/.X11-unix/X") + match.captured(2));
}

PlatformChoice chooseQtPlatform(const QProcessEnvironment &env, const std::function<bool(const QString &)> &socketExists)
{
    const QString chosen = env.value(QStringLiteral("QT_QPA_PLATFORM")).trimmed();
    if (!chosen.isEmpty())
        return {QString(), QStringLiteral("set by QT_QPA_PLATFORM=%1").arg(chosen)};
    const SessionType session = detectSessionType(env);
    if (session != SessionType::Wayland)
        return {QString(), QStringLiteral("session=%1").arg(sessionTypeCode(session))};
    if (x11DisplayReachable(env.value(QStringLiteral("DISPLAY")), socketExists))
        return {QStringLiteral("xcb"), QStringLiteral("wayland session with XWayland")};
    return {QStringLiteral("wayland"), QStringLiteral("wayland session without XWayland")};
}

PlatformChoice chooseQtPlatform()
{
    return chooseQtPlatform(QProcessEnvironment::systemEnvironment(),
                            [](const QString &path) { return QFileInfo::exists(path); });
}

} // namespace qh::wayland
