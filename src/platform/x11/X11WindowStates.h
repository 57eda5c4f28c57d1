#pragma once

class QWidget;

namespace qh::x11 {

// What a window that is not a main window keeps of the window manager's states: it is always
// left out of the taskbar and the pager; above the other windows and on every desktop as asked.
struct KeptStates {
    bool above = false;
    bool allDesktops = false;
    // Typed a normal window rather than Qt's utility window: KWin hides the utility windows of an
    // application that is not active, which a panel kept beside another application's window
    // must not be. Written before each map; the type cannot change while mapped.
    bool normalWindow = false;
};

// Writes `states` into `window` now and again right before every later map. EWMH window
// managers remove _NET_WM_STATE and _NET_WM_DESKTOP when a window is withdrawn (hidden), and Qt
// writes back only its own states when it maps the window again, so a panel shown a second time
// stood in the taskbar. An unmapped window's properties are its initial state; a mapped window's
// manager is asked to add them. A later call replaces the states kept.
// Wayland compositors hosting XWayland (sway's wlroots) write _NET_WM_STATE themselves and keep
// none of these: there is no taskbar state to give there. Does nothing off X11.
void keepStates(QWidget *window, KeptStates states);

// From now on every tool window the application shows (a panel or card that is not a main
// window) without states of its own kept is kept off the taskbar and the pager, above the others
// when it asks to stay on top, and typed a normal window when it has no parent. Menus and
// tooltips are override-redirect windows that no window manager lists. Does nothing off X11; a
// second call changes nothing.
void keepToolWindowsOffTaskbar();

} // namespace qh::x11
