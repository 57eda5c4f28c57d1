#pragma once

#include <QStringList>

class QWidget;

namespace qh::x11 {

// Whether one of our top-level windows has an entry in the desktop's taskbar and pager: the
// _NET_WM_STATE skip-taskbar and skip-pager states. Before the window is mapped they go into its
// own state property, which Qt merges its states into at map time; once it is mapped the window
// manager owns the state and is asked to change it. Does nothing off X11.
void setTaskbarEntry(QWidget *window, bool shown);

// The names of the window's _NET_WM_STATE atoms; empty off X11.
QStringList windowStateNames(QWidget *window);

} // namespace qh::x11
