#pragma once

class QWidget;

namespace qh::x11 {

// The floating widget's window on X11. Qt's Tool | FramelessWindowHint | WindowStaysOnTopHint |
// WindowDoesNotAcceptFocus flags and WA_ShowWithoutActivating come first; this layer adds what
// keeps window managers from focusing, decorating or listing it. Call before the first show.
//   WM_HINTS input false; _NET_WM_WINDOW_TYPE notification, then utility; _NET_WM_STATE above,
//   sticky, skip-taskbar, skip-pager, written again before every map (X11WindowStates).
// The window bypasses the window manager (override-redirect), so it stays above a focused
// full-screen window and where it is put (a Wayland compositor centres the X11 windows it manages).
// Every function does nothing off X11 (Qt's offscreen platform in tests).
void configurePanelWindow(QWidget *panel);

// Whether Qt's X display is XWayland, a Wayland compositor's X server.
bool isXWaylandDisplay();

// Whether a compositing manager owns _NET_WM_CM_S<screen>.
bool hasCompositor();

} // namespace qh::x11
