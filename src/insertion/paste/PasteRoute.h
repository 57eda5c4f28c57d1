#pragma once

#include <QString>

#include <optional>

namespace qh {

// How the paste chord reaches the focused application.
enum class ChordRoute {
    XTest,           // an X11 window (natively, or an XWayland client) has the focus
    VirtualKeyboard, // the compositor's zwp_virtual_keyboard_v1 (sway, Hyprland, niri, COSMIC)
    RemoteDesktop,   // the RemoteDesktop portal's keysyms (GNOME, KDE), after the user's consent
    None,            // nothing can post: the text stays on the clipboard
};
// "xtest", "virtual_keyboard", "remote_desktop", "none".
QString chordRouteCode(ChordRoute route);

// How the clipboard is borrowed and given back.
enum class ClipboardRoute {
    Toolkit,     // Qt's clipboard: X11's CLIPBOARD (XWayland's in a Wayland session)
    DataControl, // the compositor's data-control protocol, without focus
    None,        // a Wayland-only session without data-control: no clipboard without focus
};
QString clipboardRouteCode(ClipboardRoute route);

// What the desktop offers, as probed at start (and again when a service comes or goes), and what
// kind of window has the focus at the time of the paste.
struct PasteCapabilities {
    bool waylandSession = false;
    bool xtest = false;             // an X server with XTest (XWayland in a Wayland session)
    bool virtualKeyboard = false;   // zwp_virtual_keyboard_manager_v1 is advertised and usable
    bool remoteDesktop = false;     // the RemoteDesktop portal is there with keyboard devices
    bool dataControl = false;       // zwlr_data_control_manager_v1 or ext_data_control_manager_v1
    bool ourWindowsOnX11 = false;   // our Qt platform is xcb (through XWayland in a Wayland session)
    bool operator==(const PasteCapabilities &) const = default;
};

// Whether the focused window is an X11 window: true or false when it could be told, none when
// not (no X server, or the X server's focus says nothing).
using FocusedIsX11 = std::optional<bool>;

namespace PasteRoutes {

// XTest only reaches X11 windows; a Wayland client needs the compositor's virtual keyboard, else
// the portal. An X11 session always posts through XTest.
ChordRoute chordRoute(const PasteCapabilities &caps, FocusedIsX11 focusedIsX11);

// Data-control reads and writes without focus and keeps every type; otherwise our own windows'
// toolkit clipboard, which in a Wayland session is only the whole clipboard when it is X11's
// (Mutter and wlroots keep XWayland's CLIPBOARD in step with Wayland clients).
ClipboardRoute clipboardRoute(const PasteCapabilities &caps);

// The sentence for the user when no route can post the chord, by what is missing; empty when one can.
QString missingRouteHint(const PasteCapabilities &caps, FocusedIsX11 focusedIsX11);

} // namespace PasteRoutes
} // namespace qh
