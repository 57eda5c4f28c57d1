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
    Atom frameExtents = 0, gtkFrameExtents = 0;

    // Left, right, top and bottom, as the extents properties list them.
    struct Margins {
        long left = 0, right = 0, top = 0, bottom = 0;
    };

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

    Margins margins(Window w, Atom name) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        Margins m;
        if (XGetWindowProperty(dpy, w, name, 0, 4, False, XA_CARDINAL, &actualType, &format, &items, &after, &data) == Success
            && data) {
            if (format == 32 && items == 4) {
                const auto *v = reinterpret_cast<const long *>(data);
                m = {std::max(0L, v[0]), std::max(0L, v[1]), std::max(0L, v[2]), std::max(0L, v[3])};
            }
            XFree(data);
        }
        return m;
    }

    // From the client area to the window as the user sees it: the manager's frame (title bar,
    // borders) around it, less the shadow a client that draws its own decorations keeps inside.
    Margins outline(Window w) const
    {
        const Margins frame = margins(w, frameExtents);
        const Margins shadow = margins(w, gtkFrameExtents);
        return {frame.left - shadow.left, frame.right - shadow.right, frame.top - shadow.top, frame.bottom - shadow.bottom};
    }

    // Puts the client area at `client`: the manager's frame around it goes where the manager's
    // title bar and borders (`frame`) reach, which is what north-west gravity names.
    void moveClient(Window w, const QRect &client, const Margins &frame) const
    {
        const int x = client.x() - int(frame.left), y = client.y() - int(frame.top);
        if (managerMoves()) {
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = w;
            event.xclient.message_type = moveResize;
            event.xclient.format = 32;
            // North-west gravity (the frame's top left corner), x, y, width and height given, from
            // a pager-like source so that the manager does not second-guess it.
            event.xclient.data.l[0] = NorthWestGravity | (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
            event.xclient.data.l[1] = x;
            event.xclient.data.l[2] = y;
            event.xclient.data.l[3] = client.width();
            event.xclient.data.l[4] = client.height();
            XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        } else {
            // A manager that reparents reads a configure request by the window's gravity: north
            // west unless the window says otherwise, the same corner.
            XMoveResizeWindow(dpy, w, x, y, unsigned(client.width()), unsigned(client.height()));
        }
        XSync(dpy, False);
    }

    bool managerMoves() const
    {
        const auto list = atoms(DefaultRootWindow(dpy), supported);
        return std::find(list.begin(), list.end(), moveResize) != list.end();
    }

    std::optional<QRect> clientFrame(Window w) const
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

    std::optional<QRect> frame(Window w) const
    {
        const auto client = clientFrame(w);
        if (!client)
            return std::nullopt;
        const Margins m = outline(w);
        return client->adjusted(-int(m.left), -int(m.top), int(m.right), int(m.bottom));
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
    d->frameExtents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
    d->gtkFrameExtents = XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False);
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
    if (!d->clientFrame(w))
        return std::nullopt;
    d->unmaximize(w);
    // The frame asked for is the whole window: the client area goes inside the manager's title
    // bar and borders, so that these too stay in the frame (not above the work area, nor over
    // whatever stands beside it). The move is made again when it landed elsewhere: a window that
    // was maximised may get other borders once it is not, and managers read the corner of a
    // window that draws its own frame and shadow differently.
    QPoint correction;
    for (int pass = 0; pass < 3; ++pass) {
        const Private::Margins m = d->outline(w);
        const QRect client(frame.x() + int(m.left), frame.y() + int(m.top), std::max(1, frame.width() - int(m.left + m.right)),
                           std::max(1, frame.height() - int(m.top + m.bottom)));
        const std::optional<QRect> before = d->clientFrame(w);
        d->moveClient(w, client.translated(correction), d->margins(w, d->frameExtents));
        // Landed where asked, or moved and then still for a step: what the manager made of it.
        std::optional<QRect> now = d->clientFrame(w), last;
        for (int step = 0; step < kSettleSteps && now && *now != client && !(now != before && now == last); ++step) {
            QThread::msleep(kSettleStepMs);
            XSync(d->dpy, False);
            last = now;
            now = d->clientFrame(w);
        }
        const std::optional<QRect> seen = now ? d->frame(w) : std::nullopt;
        if (!seen)
            return std::nullopt;
        if (*seen == frame)
            break;
        const Private::Margins after = d->outline(w);
        const bool sameBorders = after.left == m.left && after.right == m.right && after.top == m.top && after.bottom == m.bottom;
        if (sameBorders) {
            // Only the corner can be put right; a size the manager held to (its hints) stays.
            if (seen->topLeft() == frame.topLeft())
                break;
            correction += frame.topLeft() - seen->topLeft();
        }
    }
    return d->frame(w);
}

} // namespace qh
