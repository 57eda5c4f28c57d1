#include "platform/x11/X11WindowMover.h"

#include "platform/x11/X11Connection.h"

#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <vector>

namespace qh {

namespace {
// How long a move through the window manager is given to land before the frame is read back.
constexpr int kSettleSteps = 10;
constexpr int kSettleStepMs = 20;
} // namespace

struct X11WindowMover::Private {
    std::shared_ptr<x11::X11Connection> connection;
    Display *dpy = nullptr;
    Atom supported = 0, moveResize = 0, state = 0, fullScreen = 0, maximizedVert = 0, maximizedHorz = 0;

    // A maximised window ignores moves and resizes under most managers: the state goes first.
    void unmaximize(Window w) const
    {
        const auto states = atoms(w, state);
        const bool vert = std::find(states.begin(), states.end(), maximizedVert) != states.end();
        const bool horz = std::find(states.begin(), states.end(), maximizedHorz) != states.end();
        if (!vert && !horz)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = state;
        event.xclient.format = 32;
        event.xclient.data.l[0] = 0; // _NET_WM_STATE_REMOVE
        event.xclient.data.l[1] = long(maximizedVert);
        event.xclient.data.l[2] = long(maximizedHorz);
        event.xclient.data.l[3] = 2; // from a pager
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XSync(dpy, False);
    }

    std::vector<unsigned long> atoms(Window w, Atom name) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        std::vector<unsigned long> values;
        if (XGetWindowProperty(dpy, w, name, 0, 1024, False, XA_ATOM, &actualType, &format, &items, &after, &data) == Success
            && data) {
            if (format == 32)
                values.assign(reinterpret_cast<unsigned long *>(data), reinterpret_cast<unsigned long *>(data) + items);
            XFree(data);
        }
        return values;
    }

    bool managerMoves() const
    {
        const auto list = atoms(DefaultRootWindow(dpy), supported);
        return std::find(list.begin(), list.end(), moveResize) != list.end();
    }

    std::optional<QRect> frame(Window w) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(dpy, w, &attributes))
            return std::nullopt;
        int x = 0, y = 0;
        Window child = 0;
        if (!XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
            return std::nullopt;
        return QRect(x, y, attributes.width, attributes.height);
    }
};

std::unique_ptr<X11WindowMover> X11WindowMover::open(std::shared_ptr<x11::X11Connection> connection)
{
    if (!connection)
        return nullptr;
    auto d = std::make_unique<Private>();
    Display *dpy = connection->display();
    d->dpy = dpy;
    d->connection = std::move(connection);
    d->supported = XInternAtom(dpy, "_NET_SUPPORTED", False);
    d->moveResize = XInternAtom(dpy, "_NET_MOVERESIZE_WINDOW", False);
    d->state = XInternAtom(dpy, "_NET_WM_STATE", False);
    d->fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    d->maximizedVert = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False);
    d->maximizedHorz = XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
    return std::unique_ptr<X11WindowMover>(new X11WindowMover(std::move(d)));
}

X11WindowMover::X11WindowMover(std::unique_ptr<Private> priv) : d(std::move(priv)) {}

X11WindowMover::~X11WindowMover() = default;

std::optional<QRect> X11WindowMover::frame(quint64 window) const
{
    return d->frame(Window(window));
}

bool X11WindowMover::isFullScreen(quint64 window) const
{
    const auto states = d->atoms(Window(window), d->state);
    return std::find(states.begin(), states.end(), d->fullScreen) != states.end();
}

std::optional<QRect> X11WindowMover::setFrame(quint64 window, const QRect &frame) const
{
    const Window w = Window(window);
    if (!d->frame(w))
        return std::nullopt;
    const int width = std::max(1, frame.width()), height = std::max(1, frame.height());
    d->unmaximize(w);
    if (d->managerMoves()) {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = w;
        event.xclient.message_type = d->moveResize;
        event.xclient.format = 32;
        // Static gravity (the client area's own origin), x, y, width and height given, from a
        // pager-like source so that the manager does not second-guess it.
        event.xclient.data.l[0] = StaticGravity | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
        event.xclient.data.l[1] = frame.x();
        event.xclient.data.l[2] = frame.y();
        event.xclient.data.l[3] = width;
        event.xclient.data.l[4] = height;
        XSendEvent(d->dpy, DefaultRootWindow(d->dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    } else {
        XMoveResizeWindow(d->dpy, w, frame.x(), frame.y(), unsigned(width), unsigned(height));
    }
    XSync(d->dpy, False);
    std::optional<QRect> now = d->frame(w);
    for (int step = 0; step < kSettleSteps && now && *now != QRect(frame.topLeft(), QSize(width, height)); ++step) {
        QThread::msleep(kSettleStepMs);
        XSync(d->dpy, False);
        now = d->frame(w);
    }
    return now;
}

} // namespace qh
