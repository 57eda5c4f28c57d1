/*
 * Lists the dock windows of an X display with their bounds, visibility and reserved edges. open()
 * makes a connection of its own and interns the atoms that later property reads use;
 * onScreenWindows() then walks the windows from front to back under a lock. That order matters:
 * each visible full-screen window met on the way is remembered, and a dock found below one that
 * contains it is listed as not on screen. A dock that is hidden or covered stays in the list,
 * strut included.
 */
#include "platform/x11/X11DockWindows.h"

#include "platform/x11/X11Errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <QRectF>

#include <algorithm>
#include <vector>

namespace qh {

struct X11DockWindows::Private {
    Display *dpy = nullptr;
    Atom clientListStacking = 0, windowType = 0, typeDock = 0, state = 0, stateHidden = 0, stateFullscreen = 0,
         strutPartial = 0, strut = 0, pid = 0;

    // Reads up to 4096 values of a property. The result is empty when the property is missing, has
    // another type or format, or the request fails, so callers need only test the size.
    std::vector<unsigned long> longs(Window w, Atom name, Atom type) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(dpy, w, name, 0, 4096, False, type, &actualType, &format, &items, &after, &data) == Success && data) {
            // Format-32 properties come back as longs.
            if (format == 32)
                values.assign(reinterpret_cast<unsigned long *>(data), reinterpret_cast<unsigned long *>(data) + items);
            // Xlib allocates the data even for a format that is not used here, so it is freed
            // outside the format test.
            XFree(data);
        }
        return values;
    }

    std::vector<Window> windowsFrontToBack() const
    {
        const Window root = DefaultRootWindow(dpy);
        std::vector<Window> windows;
        const auto stacking = longs(root, clientListStacking, XA_WINDOW);
        // An empty list also stands for a root without the property; the root's children are then
        // taken in the server's own stacking order.
        if (!stacking.empty()) {
            windows.assign(stacking.begin(), stacking.end());
        } else {
            Window rootReturn = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (XQueryTree(dpy, root, &rootReturn, &parent, &children, &count) && children) {
                windows.assign(children, children + count);
                XFree(children);
            }
        }
        // Both lists run bottom to top.
        std::reverse(windows.begin(), windows.end());
        return windows;
    }
};

std::unique_ptr<X11DockWindows> X11DockWindows::open(const QString &displayName)
{
    Display *dpy = x11::openDisplay(displayName);
    if (!dpy)
        return nullptr;
    auto d = std::make_unique<Private>();
    d->dpy = dpy;
    // With False, an atom no client has interned yet is created rather than returned as None.
    d->clientListStacking = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
    d->windowType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False);
    d->typeDock = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
    d->state = XInternAtom(dpy, "_NET_WM_STATE", False);
    d->stateHidden = XInternAtom(dpy, "_NET_WM_STATE_HIDDEN", False);
    d->stateFullscreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    d->strutPartial = XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False);
    d->strut = XInternAtom(dpy, "_NET_WM_STRUT", False);
    d->pid = XInternAtom(dpy, "_NET_WM_PID", False);
    return std::unique_ptr<X11DockWindows>(new X11DockWindows(std::move(d)));
}

X11DockWindows::X11DockWindows(std::unique_ptr<Private> priv) : d(std::move(priv)) {}

X11DockWindows::~X11DockWindows()
{
    XCloseDisplay(d->dpy);
}

std::optional<std::vector<widget::FloatingWidgetWindowServerWindowSnapshot>> X11DockWindows::onScreenWindows() const
{
    std::lock_guard lock(m_lock);
    std::vector<widget::FloatingWidgetWindowServerWindowSnapshot> result;
    const Window root = DefaultRootWindow(d->dpy);
    // Full-screen windows met so far, so stacked above the windows still to come: a dock under
    // one (a video or a game played full screen) is not seen, though its room stays reserved.
    std::vector<QRectF> fullScreenAbove;
    for (Window w : d->windowsFrontToBack()) {
        const auto types = d->longs(w, d->windowType, XA_ATOM);
        const bool isDock = std::find(types.begin(), types.end(), d->typeDock) != types.end();
        const auto states = d->longs(w, d->state, XA_ATOM);
        const bool fullScreen = std::find(states.begin(), states.end(), d->stateFullscreen) != states.end();
        if (!isDock && !fullScreen)
            continue;
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d->dpy, w, &attributes))
            continue; // gone since the list was read
        int x = 0, y = 0;
        Window child = 0;
        // The attributes' own x and y are relative to the parent, which may be a window manager's
        // frame; translating the window's origin gives root coordinates.
        XTranslateCoordinates(d->dpy, w, root, 0, 0, &x, &y, &child);
        const QRectF bounds(x, y, attributes.width, attributes.height);
        // A window manager may keep a window of another desktop mapped, marked hidden.
        const bool hidden = std::find(states.begin(), states.end(), d->stateHidden) != states.end();
        // A full-screen window that is not a dock only serves to cover docks below it and is not
        // listed; a full-screen dock covers nothing.
        if (!isDock) {
            if (attributes.map_state == IsViewable && !hidden)
                fullScreenAbove.push_back(bounds);
            continue;
        }
        widget::FloatingWidgetWindowServerWindowSnapshot snapshot;
        snapshot.windowNumber = qint64(w);
        snapshot.ownerName = QStringLiteral("Dock");
        snapshot.bounds = bounds;
        // One window must contain the whole dock: a full-screen 1920x1080 at 0,0 covers a 1920x40
        // panel at 0,1040, while a panel reaching onto a neighbouring monitor is not covered by
        // it.
        const bool covered = std::any_of(fullScreenAbove.begin(), fullScreenAbove.end(),
                                         [&bounds](const QRectF &above) { return above.contains(bounds); });
        snapshot.isOnscreen = attributes.map_state == IsViewable && !hidden && !covered;
        if (const auto pid = d->longs(w, d->pid, XA_CARDINAL); !pid.empty())
            snapshot.ownerPID = qint32(pid.front());
        auto strut = d->longs(w, d->strutPartial, XA_CARDINAL);
        if (strut.size() < 12) {
            // The old four-value form reserves whole edges.
            strut = d->longs(w, d->strut, XA_CARDINAL);
            if (strut.size() >= 4) {
                const unsigned long wide = 1ul << 30;
                // Each edge gets a span from 0 to 2^30, longer than any screen: {0, 0, 0, 40}
                // becomes a bottom strut of 40 with bottomStartX 0 and bottomEndX 1073741824.
                strut = {strut[0], strut[1], strut[2], strut[3], 0, wide, 0, wide, 0, wide, 0, wide};
            }
        }
        // With fewer than four values in the old form too, the snapshot goes without a strut.
        if (strut.size() >= 12) {
            widget::ReservedStrut s;
            s.left = double(strut[0]);
            s.right = double(strut[1]);
            s.top = double(strut[2]);
            s.bottom = double(strut[3]);
            s.leftStartY = double(strut[4]);
            s.leftEndY = double(strut[5]);
            s.rightStartY = double(strut[6]);
            s.rightEndY = double(strut[7]);
            s.topStartX = double(strut[8]);
            s.topEndX = double(strut[9]);
            s.bottomStartX = double(strut[10]);
            s.bottomEndX = double(strut[11]);
            snapshot.strut = s;
        }
        result.push_back(std::move(snapshot));
    }
    return result;
}

} // namespace qh
