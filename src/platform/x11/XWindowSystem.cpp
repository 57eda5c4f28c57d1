#include "platform/x11/XWindowSystem.h"

#include "core/Clock.h"
#include "platform/x11/ProcProcessInspector.h"
#include "platform/x11/X11Connection.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace qh {

namespace {
int ignoreErrors(Display *, XErrorEvent *)
{
    return 0;
}

// Window property reads on windows that may vanish: errors must not end the process.
struct ErrorGuard {
    XErrorHandler previous;
    Display *display;
    explicit ErrorGuard(Display *d) : previous(XSetErrorHandler(ignoreErrors)), display(d) {}
    ~ErrorGuard()
    {
        XSync(display, False);
        XSetErrorHandler(previous);
    }
};

// An image read from the server as a picture; the image is freed.
QImage pictureOf(XImage *image)
{
    QImage out;
    if (image->bits_per_pixel == 32) {
        out = QImage(reinterpret_cast<const uchar *>(image->data), image->width, image->height, image->bytes_per_line,
                     QImage::Format_RGB32)
                  .copy();
    } else {
        out = QImage(image->width, image->height, QImage::Format_RGB32);
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                out.setPixel(x, y, qRgb(int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)));
            }
    }
    XDestroyImage(image);
    return out;
}

std::optional<QByteArray> property(Display *dpy, Window w, const char *name, Atom type)
{
    const Atom atom = XInternAtom(dpy, name, True);
    if (atom == None)
        return std::nullopt;
    Atom actualType = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, atom, 0, 1024, False, type, &actualType, &format, &items, &after, &data) != Success
        || !data || actualType == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    const int unit = format == 32 ? int(sizeof(long)) : format / 8;
    QByteArray bytes(reinterpret_cast<const char *>(data), int(items) * unit);
    XFree(data);
    return bytes;
}

std::optional<long> cardinal(Display *dpy, Window w, const char *name, Atom type)
{
    const auto bytes = property(dpy, w, name, type);
    if (!bytes || bytes->size() < int(sizeof(long)))
        return std::nullopt;
    return *reinterpret_cast<const long *>(bytes->constData());
}

bool hasProperty(Display *dpy, Window w, const char *name)
{
    return property(dpy, w, name, AnyPropertyType).has_value();
}

// An application's own window at the ordinary level: not its desktop, a dock or tool bar, a
// splash screen, a menu, a tooltip or a notification, which float over its windows (or under
// them) and hold none of the text the user writes in. A window without a type is ordinary.
bool isOrdinaryWindow(Display *dpy, Window w)
{
    const auto types = property(dpy, w, "_NET_WM_WINDOW_TYPE", XA_ATOM);
    if (!types || types->isEmpty())
        return true;
    // The first type the window names is the one it wants.
    const Atom first = *reinterpret_cast<const Atom *>(types->constData());
    for (const char *name : {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_TOOLBAR",
                             "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_SPLASH",
                             "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_POPUP_MENU",
                             "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION",
                             "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_DND"}) {
        if (first == XInternAtom(dpy, name, True))
            return false;
    }
    return true;
}

// The window that carries a client's own properties: `w` itself, or, when `w` is a window
// manager's frame, the client it holds (the window manager puts WM_STATE on its clients).
Window clientIn(Display *dpy, Window w, int depth = 0)
{
    if (hasProperty(dpy, w, "WM_STATE") || cardinal(dpy, w, "_NET_WM_PID", XA_CARDINAL))
        return w;
    if (depth >= 4)
        return None;
    Window root = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, w, &root, &parent, &children, &count))
        return None;
    Window found = None;
    for (unsigned int i = count; i > 0 && found == None; --i)
        found = clientIn(dpy, children[i - 1], depth + 1);
    if (children)
        XFree(children);
    return found;
}

// The applications' windows, bottom to top. A window manager lists its clients on the root;
// framing ones (openbox, xfwm, mutter, kwin) reparent them, so the root's children are frames
// and the client, with its pid, is inside. Without a list, each child of the root is followed
// down to its client.
QList<Window> clientWindows(Display *dpy)
{
    QList<Window> out;
    const Window root = DefaultRootWindow(dpy);
    for (const char *name : {"_NET_CLIENT_LIST_STACKING", "_NET_CLIENT_LIST"}) {
        const auto list = property(dpy, root, name, XA_WINDOW);
        if (!list || list->isEmpty())
            continue;
        const auto *windows = reinterpret_cast<const unsigned long *>(list->constData());
        for (qsizetype i = 0; i < list->size() / qsizetype(sizeof(long)); ++i)
            out.append(Window(windows[i]));
        return out;
    }
    Window rootReturn = None, parent = None, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(dpy, root, &rootReturn, &parent, &children, &count))
        return out;
    for (unsigned int i = 0; i < count; ++i) {
        if (const Window client = clientIn(dpy, children[i]); client != None)
            out.append(client);
    }
    if (children)
        XFree(children);
    return out;
}

bool isViewable(Display *dpy, Window w)
{
    XWindowAttributes attributes{};
    return XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state == IsViewable;
}

// The top-level (child of the root) that holds `w`, or the first ancestor carrying _NET_WM_PID.
Window topLevelOf(Display *dpy, Window w)
{
    Window current = w;
    for (int depth = 0; depth < 32 && current != None; ++depth) {
        if (cardinal(dpy, current, "_NET_WM_PID", XA_CARDINAL))
            return current;
        Window root = None, parent = None, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(dpy, current, &root, &parent, &children, &count))
            return None;
        if (children)
            XFree(children);
        if (parent == root || parent == None)
            return current;
        current = parent;
    }
    return None;
}
// Whether an EWMH window manager runs (its check window names itself) and lists _NET_ACTIVE_WINDOW
// among what it keeps.
bool managerKeepsActiveWindow(Display *dpy)
{
    const Window root = DefaultRootWindow(dpy);
    const auto check = cardinal(dpy, root, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
    if (!check || !*check || cardinal(dpy, Window(*check), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) != check)
        return false;
    const auto supported = property(dpy, root, "_NET_SUPPORTED", XA_ATOM);
    if (!supported)
        return false;
    const auto *atoms = reinterpret_cast<const long *>(supported->constData());
    const qsizetype count = supported->size() / qsizetype(sizeof(long));
    return std::find(atoms, atoms + count, long(XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False))) != atoms + count;
}

} // namespace

struct XWindowSystem::Private {
    Clock &clock;
    std::shared_ptr<x11::X11Connection> connection;
    Display *display() const { return connection ? connection->display() : nullptr; }
};

XWindowSystem::XWindowSystem(std::shared_ptr<x11::X11Connection> connection, Clock &clock)
    : d(std::make_unique<Private>(Private{clock, std::move(connection)}))
{
}
XWindowSystem::~XWindowSystem() = default;

bool XWindowSystem::isAvailable() const
{
    return d->display() != nullptr;
}

quint64 XWindowSystem::activeWindow() const
{
    Display *dpy = d->display();
    if (!dpy)
        return 0;
    ErrorGuard guard(dpy);
    if (const auto w = cardinal(dpy, DefaultRootWindow(dpy), "_NET_ACTIVE_WINDOW", XA_WINDOW); w && *w) {
        // A window manager that went away can leave the property naming a window that is gone.
        XWindowAttributes attributes;
        if (XGetWindowAttributes(dpy, Window(*w), &attributes))
            return quint64(*w);
    }
    // A window manager that keeps _NET_ACTIVE_WINDOW says no client window is active when it names
    // none: the input focus then rests on a window of its own (KWin's under XWayland while a
    // Wayland-native window is active), which no keystroke should go to.
    if (managerKeepsActiveWindow(dpy))
        return 0;
    // No window manager: the window holding the input focus.
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    if (focus == None || focus == PointerRoot)
        return 0;
    return quint64(topLevelOf(dpy, focus));
}

std::optional<qint32> XWindowSystem::windowProcess(quint64 window) const
{
    Display *dpy = d->display();
    if (!dpy || !window)
        return std::nullopt;
    ErrorGuard guard(dpy);
    if (const auto pid = cardinal(dpy, Window(window), "_NET_WM_PID", XA_CARDINAL); pid && *pid > 0)
        return qint32(*pid);
    return std::nullopt;
}

std::optional<QString> XWindowSystem::applicationId(quint64 window, qint32 pid) const
{
    Display *dpy = d->display();
    if (!dpy || !window)
        return std::nullopt;
    ErrorGuard guard(dpy);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    // Desktop-file ids that toolkits publish on their windows.
    for (const char *name : {"_GTK_APPLICATION_ID", "_KDE_NET_WM_DESKTOP_FILE"}) {
        if (const auto id = property(dpy, Window(window), name, utf8); id && !id->isEmpty())
            return QString::fromUtf8(*id).section(u'\0', 0, 0);
    }
    XClassHint hint{};
    if (XGetClassHint(dpy, Window(window), &hint)) {
        const QString cls = QString::fromLocal8Bit(hint.res_class ? hint.res_class : "");
        if (hint.res_name)
            XFree(hint.res_name);
        if (hint.res_class)
            XFree(hint.res_class);
        if (!cls.isEmpty())
            return cls;
    }
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (pid > 0 && comm.open(QIODevice::ReadOnly)) {
        const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        if (!name.isEmpty())
            return name;
    }
    return std::nullopt;
}

std::optional<TargetApplication> XWindowSystem::frontmostApplication()
{
    const quint64 window = activeWindow();
    const auto pid = windowProcess(window);
    if (!pid)
        return std::nullopt;
    // The program names the application too where its window's class does not (an application
    // the user excluded by its program, a password manager), as the privacy checks compare it.
    return TargetApplication{*pid, applicationId(window, *pid), ProcProcessInspector::program(*pid)};
}

QCoro::Task<bool> XWindowSystem::activate(qint32 processIdentifier, Duration timeout)
{
    Display *dpy = d->display();
    if (!dpy)
        co_return false;
    // Find a window of the process, the topmost shown one first, and ask the window manager to
    // activate it.
    Window target = None;
    {
        ErrorGuard guard(dpy);
        const QList<Window> clients = clientWindows(dpy);
        Window hidden = None;
        for (qsizetype i = clients.size(); i > 0 && target == None; --i) {
            const Window client = clients.at(i - 1);
            if (cardinal(dpy, client, "_NET_WM_PID", XA_CARDINAL) != long(processIdentifier))
                continue;
            if (isViewable(dpy, client))
                target = client;
            else if (hidden == None)
                hidden = client;
        }
        // A minimised window: the window manager shows it again as it activates it.
        if (target == None)
            target = hidden;
        if (target == None)
            co_return false;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = target;
        event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = 2; // from a pager-like tool: the user asked for it
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        XFlush(dpy);
    }
    const Duration deadline = d->clock.now() + timeout;
    while (d->clock.now() < deadline) {
        if (const auto front = frontmostApplication(); front && front->processIdentifier == processIdentifier)
            co_return true;
        co_await d->clock.sleep(std::chrono::milliseconds(10));
    }
    const auto front = frontmostApplication();
    co_return front && front->processIdentifier == processIdentifier;
}

std::optional<QRect> XWindowSystem::windowFrame(quint64 window) const
{
    Display *dpy = d->display();
    if (!dpy || !window)
        return std::nullopt;
    ErrorGuard guard(dpy);
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(dpy, Window(window), &attributes))
        return std::nullopt;
    int x = 0, y = 0;
    Window child = None;
    XTranslateCoordinates(dpy, Window(window), DefaultRootWindow(dpy), 0, 0, &x, &y, &child);
    if (attributes.width <= 0 || attributes.height <= 0)
        return std::nullopt;
    return QRect(x, y, attributes.width, attributes.height);
}

bool XWindowSystem::moveWindow(quint64 window, const QRect &frame)
{
    Display *dpy = d->display();
    if (!dpy || !window)
        return false;
    ErrorGuard guard(dpy);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(dpy, "_NET_MOVERESIZE_WINDOW", False);
    event.xclient.format = 32;
    // Gravity from the window, x, y, width and height given, from a pager-like tool.
    event.xclient.data.l[0] = (1 << 8) | (1 << 9) | (1 << 10) | (1 << 11) | (2 << 12);
    event.xclient.data.l[1] = frame.x();
    event.xclient.data.l[2] = frame.y();
    event.xclient.data.l[3] = frame.width();
    event.xclient.data.l[4] = frame.height();
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Without a window manager nobody answers the message: configure the window directly.
    XMoveResizeWindow(dpy, Window(window), frame.x(), frame.y(), unsigned(frame.width()), unsigned(frame.height()));
    XFlush(dpy);
    return true;
}

QList<std::pair<quint64, QRect>> XWindowSystem::windowsOfProcess(qint32 pid) const
{
    QList<std::pair<quint64, QRect>> out;
    Display *dpy = d->display();
    if (!dpy)
        return out;
    QList<Window> tops;
    {
        ErrorGuard guard(dpy);
        const QList<Window> clients = clientWindows(dpy);
        for (qsizetype i = clients.size(); i > 0; --i) {
            const Window client = clients.at(i - 1);
            if (isViewable(dpy, client) && cardinal(dpy, client, "_NET_WM_PID", XA_CARDINAL) == long(pid)
                && isOrdinaryWindow(dpy, client))
                tops.append(client);
        }
    }
    for (Window w : tops)
        if (const auto frame = windowFrame(w))
            out.append({quint64(w), *frame});
    return out;
}

QImage XWindowSystem::windowImage(quint64 window) const
{
    Display *dpy = d->display();
    const auto frame = windowFrame(window);
    if (!dpy || !frame)
        return {};
    ErrorGuard guard(dpy);
    // The window's own pixels where windows are composited (a compositing window manager, and
    // XWayland, whose root shows none of them): what covers it is not read as its text. An
    // uncomposited server gives what the screen shows of it, and refuses a window not all on the
    // screen: then the part on the screen is read from the root.
    if (XImage *own = XGetImage(dpy, Window(window), 0, 0, unsigned(frame->width()), unsigned(frame->height()),
                                AllPlanes, ZPixmap))
        return pictureOf(own);
    const QRect screen(0, 0, DisplayWidth(dpy, DefaultScreen(dpy)), DisplayHeight(dpy, DefaultScreen(dpy)));
    const QRect area = frame->intersected(screen);
    if (area.isEmpty())
        return {};
    XImage *image = XGetImage(dpy, DefaultRootWindow(dpy), area.x(), area.y(), unsigned(area.width()),
                              unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return {};
    const QImage out = pictureOf(image);
    if (area == *frame)
        return out;
    // Part of the window lies off the screen: its picture keeps the window's own coordinates
    // (a field's frame maps onto it), blank where nothing is shown.
    QImage whole(frame->size(), QImage::Format_RGB32);
    whole.fill(Qt::white);
    QPainter painter(&whole);
    painter.drawImage(area.topLeft() - frame->topLeft(), out);
    painter.end();
    return whole;
}

} // namespace qh
