#include "platform/x11/X11PanelWindow.h"

#include "platform/x11/X11WindowStates.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qh::x11 {

namespace {

Display *qtDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

Window windowOf(QWidget *panel)
{
    return panel ? Window(panel->winId()) : Window(0);
}

} // namespace

bool isXWaylandDisplay()
{
    // XWayland names its RandR outputs XWAYLAND<n>; an X server of its own never does.
    const QList<QScreen *> screens = QGuiApplication::screens();
    return qtDisplay() && !screens.isEmpty()
        && std::all_of(screens.begin(), screens.end(),
                       [](const QScreen *screen) { return screen->name().startsWith(QLatin1String("XWAYLAND")); });
}

void configurePanelWindow(QWidget *panel)
{
    Display *dpy = qtDisplay();
    if (!dpy || !panel)
        return;
    // The window bypasses the window manager (override-redirect). A window manager stacks a
    // focused full-screen window above every "above" window, so a managed widget vanished behind
    // a full-screen video or slide show; and on XWayland the compositor places the windows it
    // manages by its own rules (sway floats one in the middle of the screen, whatever position it
    // asked for). A window no manager manages stands where it is put and above the managed ones,
    // as menus do; its window type (notification) keeps a compositor from giving it the keyboard.
    // Before the native window exists: override-redirect is a creation attribute.
    if (!panel->testAttribute(Qt::WA_WState_Created))
        panel->setWindowFlag(Qt::X11BypassWindowManagerHint);
    const Window w = windowOf(panel);
    XWMHints hints{};
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(dpy, w, &hints);
    const auto atom = [dpy](const char *name) { return XInternAtom(dpy, name, False); };
    const Atom types[] = {atom("_NET_WM_WINDOW_TYPE_NOTIFICATION"), atom("_NET_WM_WINDOW_TYPE_UTILITY")};
    XChangeProperty(dpy, w, atom("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(types), 2);
    XFlush(dpy);
    // Above, sticky, off the taskbar and the pager: written again at every map.
    keepStates(panel, KeptStates{true, true});
}

bool hasCompositor()
{
    Display *dpy = qtDisplay();
    if (!dpy)
        return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    return XGetSelectionOwner(dpy, XInternAtom(dpy, name.constData(), False)) != None;
}

} // namespace qh::x11
