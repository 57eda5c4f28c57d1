#include "platform/x11/X11TaskbarEntry.h"

#include <QGuiApplication>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace qh::x11 {

namespace {

Display *qtDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

std::vector<Atom> stateAtoms(Display *dpy, Window window)
{
    std::vector<Atom> atoms;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, window, XInternAtom(dpy, "_NET_WM_STATE", False), 0, 1024, False, XA_ATOM, &type,
                           &format, &count, &after, &data)
            == Success
        && data) {
        if (format == 32)
            atoms.assign(reinterpret_cast<Atom *>(data), reinterpret_cast<Atom *>(data) + count);
        XFree(data);
    }
    return atoms;
}

} // namespace

void setTaskbarEntry(QWidget *window, bool shown)
{
    Display *dpy = qtDisplay();
    if (!dpy || !window || !window->isWindow())
        return;
    const Window w = Window(window->winId());
    const Atom state = XInternAtom(dpy, "_NET_WM_STATE", False);
    const Atom skipTaskbar = XInternAtom(dpy, "_NET_WM_STATE_SKIP_TASKBAR", False);
    const Atom skipPager = XInternAtom(dpy, "_NET_WM_STATE_SKIP_PAGER", False);
    if (window->isVisible()) {
        // 0 removes, 1 adds; source 1, an application.
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = shown ? 0 : 1;
        event.xclient.data.l[1] = long(skipTaskbar);
        event.xclient.data.l[2] = long(skipPager);
        event.xclient.data.l[3] = 1;
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(dpy);
        return;
    }
    std::vector<Atom> atoms = stateAtoms(dpy, w);
    std::erase_if(atoms, [&](Atom a) { return a == skipTaskbar || a == skipPager; });
    if (!shown) {
        atoms.push_back(skipTaskbar);
        atoms.push_back(skipPager);
    }
    if (atoms.empty())
        XDeleteProperty(dpy, w, state);
    else
        XChangeProperty(dpy, w, state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(atoms.data()), int(atoms.size()));
    XFlush(dpy);
}

QStringList windowStateNames(QWidget *window)
{
    QStringList names;
    Display *dpy = qtDisplay();
    if (!dpy || !window)
        return names;
    for (Atom atom : stateAtoms(dpy, Window(window->winId()))) {
        if (char *name = XGetAtomName(dpy, atom)) {
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    return names;
}

} // namespace qh::x11
