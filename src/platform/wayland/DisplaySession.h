#pragma once

#include <QProcessEnvironment>
#include <QString>

#include <functional>

namespace qh::wayland {

// What kind of graphical session this process runs in, read from the environment the session
// manager gave it. DISPLAY says nothing about it: GNOME and KDE set DISPLAY for XWayland.
enum class SessionType { X11, Wayland, None };
QString sessionTypeCode(SessionType type); // "x11", "wayland", "none"

// The desktops whose behaviour differs for keys, posting and the clipboard, from
// XDG_CURRENT_DESKTOP (a colon-separated list, first match wins).
enum class Desktop { Gnome, Kde, Sway, Hyprland, Niri, Cosmic, OtherWlroots, Other };
QString desktopCode(Desktop desktop);

SessionType detectSessionType(const QProcessEnvironment &env);
Desktop detectDesktop(const QProcessEnvironment &env);

// Whether an X server (XWayland in a Wayland session) is reachable at `display`: a local display
// ":N" needs its socket, a remote one "host:N" is taken at its word. `socketExists` is asked for
// "/tmp/.X11-unix/XN".
bool x11DisplayReachable(const QString &display, const std::function<bool(const QString &path)> &socketExists);

// The Qt platform plugin our windows use, chosen before QApplication exists. A platform the user
// set (QT_QPA_PLATFORM) wins. In a Wayland session our own windows go through XWayland when it
// is there, so the floating widget keeps its no-focus, placement and shape behaviour; only
// without it do they use Qt's Wayland platform. Empty: leave Qt to its own choice.
struct PlatformChoice {
    QString platform;      // "xcb", "wayland" or empty
    QString reason;        // for the log
    bool operator==(const PlatformChoice &) const = default;
};
PlatformChoice chooseQtPlatform(const QProcessEnvironment &env,
                                const std::function<bool(const QString &path)> &socketExists);

// The same over the process's own environment and file system.
PlatformChoice chooseQtPlatform();

} // namespace qh::wayland
