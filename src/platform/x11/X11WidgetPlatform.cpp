#include "platform/x11/X11WidgetPlatform.h"

#include "platform/x11/X11DockWindows.h"
#include "platform/x11/X11PanelWindow.h"

#include <QGuiApplication>
#include <QSocketNotifier>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace qh::x11 {

struct X11WidgetPlatform::Private {
    std::unique_ptr<X11DockWindows> docks;
    widget::NoWindowServerProvider none;
    Display *events = nullptr; // our own connection for the root's property changes
    QSocketNotifier *notifier = nullptr;
    Atom activeWindow = None, currentDesktop = None, wmState = None;
    Window watchedActive = None;
    std::function<void(const QString &)> changed;
    Display *compositorEvents = nullptr; // our own connection for the compositor selection
    QSocketNotifier *compositorNotifier = nullptr;
    int fixesEventBase = 0;
    std::function<void()> compositorChanged;
    std::function<bool()> reduceMotion;
};

namespace {

Display *qtDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

Window activeWindowOf(Display *dpy, Atom property)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    Window result = None;
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32 && count == 1)
        result = Window(*reinterpret_cast<unsigned long *>(data));
    if (data)
        XFree(data);
    return result;
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }

} // namespace

X11WidgetPlatform::X11WidgetPlatform(std::function<bool()> reduceMotion, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->reduceMotion = std::move(reduceMotion);
    if (qtDisplay())
        d->docks = X11DockWindows::open();
}

X11WidgetPlatform::~X11WidgetPlatform()
{
    delete d->notifier;
    if (d->events)
        XCloseDisplay(d->events);
    delete d->compositorNotifier;
    if (d->compositorEvents)
        XCloseDisplay(d->compositorEvents);
}

void X11WidgetPlatform::configurePanel(QWidget *panel) { configurePanelWindow(panel); }
void X11WidgetPlatform::setInputShape(QWidget *panel, const std::vector<QRect> &rects) { x11::setInputShape(panel, rects); }
void X11WidgetPlatform::setBoundingShape(QWidget *panel, const std::vector<QRect> &rects)
{
    x11::setBoundingShape(panel, rects);
}
bool X11WidgetPlatform::hasCompositor() const { return qtDisplay() ? x11::hasCompositor() : true; }

const widget::FloatingWidgetWindowServerProvider &X11WidgetPlatform::windowServer() const
{
    if (d->docks)
        return *d->docks;
    return d->none;
}

bool X11WidgetPlatform::reduceMotion() const
{
    return d->reduceMotion && d->reduceMotion();
}

bool X11WidgetPlatform::isMouseButtonHeld() const
{
    Display *dpy = qtDisplay();
    if (!dpy)
        return FloatingWidgetPlatform::isMouseButtonHeld();
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return false;
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

void X11WidgetPlatform::watchDesktop(std::function<void(const QString &)> changed)
{
    d->changed = std::move(changed);
    if (d->events || !qtDisplay())
        return;
    d->events = XOpenDisplay(DisplayString(qtDisplay()));
    if (!d->events)
        return;
    Display *dpy = d->events;
    d->activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    d->currentDesktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
    d->wmState = XInternAtom(dpy, "_NET_WM_STATE", False);
    XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
    d->watchedActive = activeWindowOf(dpy, d->activeWindow);
    if (d->watchedActive != None) {
        auto *old = XSetErrorHandler(ignoreErrors);
        XSelectInput(dpy, d->watchedActive, PropertyChangeMask);
        XSync(dpy, False);
        XSetErrorHandler(old);
    }
    XFlush(dpy);
    d->notifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read);
    connect(d->notifier, &QSocketNotifier::activated, this, &X11WidgetPlatform::readEvents);
}

void X11WidgetPlatform::watchCompositor(std::function<void()> changed)
{
    d->compositorChanged = std::move(changed);
    if (d->compositorEvents || !qtDisplay())
        return;
    Display *dpy = XOpenDisplay(DisplayString(qtDisplay()));
    if (!dpy)
        return;
    int errorBase = 0;
    if (!XFixesQueryExtension(dpy, &d->fixesEventBase, &errorBase)) {
        XCloseDisplay(dpy);
        return;
    }
    d->compositorEvents = dpy;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name.constData(), False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    XFlush(dpy);
    d->compositorNotifier = new QSocketNotifier(ConnectionNumber(dpy), QSocketNotifier::Read);
    connect(d->compositorNotifier, &QSocketNotifier::activated, this, [this] {
        bool changed = false;
        while (XPending(d->compositorEvents)) {
            XEvent event;
            XNextEvent(d->compositorEvents, &event);
            changed = changed || event.type == d->fixesEventBase + XFixesSelectionNotify;
        }
        if (changed && d->compositorChanged)
            d->compositorChanged();
    });
}

void X11WidgetPlatform::readEvents()
{
    Display *dpy = d->events;
    QString reason;
    while (XPending(dpy)) {
        XEvent event;
        XNextEvent(dpy, &event);
        if (event.type != PropertyNotify)
            continue;
        const Atom atom = event.xproperty.atom;
        const Window window = event.xproperty.window;
        if (window == DefaultRootWindow(dpy) && atom == d->activeWindow) {
            reason = QStringLiteral("app activation");
            // Follow the new active window's full-screen state.
            const Window next = activeWindowOf(dpy, d->activeWindow);
            if (next != d->watchedActive) {
                auto *old = XSetErrorHandler(ignoreErrors);
                if (d->watchedActive != None)
                    XSelectInput(dpy, d->watchedActive, NoEventMask);
                if (next != None)
                    XSelectInput(dpy, next, PropertyChangeMask);
                XSync(dpy, False);
                XSetErrorHandler(old);
                d->watchedActive = next;
            }
        } else if (window == DefaultRootWindow(dpy) && atom == d->currentDesktop) {
            reason = QStringLiteral("active space changed");
        } else if (window == d->watchedActive && atom == d->wmState) {
            reason = QStringLiteral("presentation options changed");
        }
    }
    // One pass per burst of events; the manager adds a settled pass.
    if (!reason.isEmpty() && d->changed)
        d->changed(reason);
}

} // namespace qh::x11

#include "moc_X11WidgetPlatform.cpp"
