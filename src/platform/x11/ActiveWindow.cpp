#include "platform/x11/ActiveWindow.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11Errors.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <map>
#include <mutex>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qh {

struct ActiveWindow::Private {
    Atom clientList = 0;
    Display *dpy = nullptr;
    // On the shared connection: its events come through the connection's dispatch, and its
    // selections join the other components' (see X11Connection::selectInput).
    std::shared_ptr<x11::X11Connection> connection;
    std::shared_ptr<void> rootSelection;
    mutable std::map<Window, std::shared_ptr<void>> destroyWatches; // the described windows'
    mutable bool listChangeSeen = false;
    mutable bool activeChangeSeen = false;
    std::function<void()> noticed;
    Atom activeWindow = 0;
    Atom wmPid = 0;
    Atom gtkAppId = 0;
    Atom kdeDesktopFile = 0;
    Atom utf8 = 0;
    // The meetings' call scans (main thread) and their microphone-holders monitor (a thread of its
    // own) both list the windows through one instance: the descriptions below, and the requests
    // and replies that go with them, take one caller at a time.
    mutable std::mutex lock;
    // With watchClientList(): the last client list, until a change notice of it, and the
    // descriptions of listed windows, by window, until the window is destroyed (its id may then
    // be given to another application's window). A window's process and ids are set before it is
    // mapped and never change, so each is read once, not at every call scan (five requests a
    // window, each a round trip to the server, every 5 s).
    bool watchingList = false;
    mutable std::optional<QList<Info>> lastList;
    mutable QHash<Window, Info> described;
    std::shared_ptr<void> subscription; // last: unsubscribed before the rest goes

    // Reads every event queued or waiting on the socket, without blocking (this connection's
    // only events are the root's property changes and the described windows' destruction):
    // whether the list changed or a described window went.
    bool readEvents() const
    {
        if (connection)
            return takeDispatched();
        bool changed = false;
        while (XEventsQueued(dpy, QueuedAfterReading) > 0) {
            XEvent event;
            XNextEvent(dpy, &event);
            if (event.type == PropertyNotify && event.xproperty.atom == clientList)
                changed = true;
            else if (event.type == DestroyNotify && described.remove(event.xdestroywindow.window))
                changed = true;
        }
        return changed;
    }

    void internAtoms()
    {
        activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
        clientList = XInternAtom(dpy, "_NET_CLIENT_LIST", False);
        wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
        gtkAppId = XInternAtom(dpy, "_GTK_APPLICATION_ID", False);
        kdeDesktopFile = XInternAtom(dpy, "_KDE_NET_WM_DESKTOP_FILE", False);
        utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    }

    // The shared connection's events, as its dispatch handed them out.
    void handle(const XEvent &event)
    {
        if (event.type == PropertyNotify && event.xproperty.window == DefaultRootWindow(dpy)) {
            listChangeSeen |= event.xproperty.atom == clientList;
            activeChangeSeen |= event.xproperty.atom == activeWindow;
        } else if (event.type == DestroyNotify && described.remove(event.xdestroywindow.window)) {
            destroyWatches.erase(event.xdestroywindow.window);
            listChangeSeen = true;
        }
    }

    // Whether the list changed or a described window went, by the events handed out so far.
    // Events still waiting have not been handed out (the connection's dispatch reads them once
    // this call is over): a destruction among them would leave a description under an id that
    // may be a new window's, so then every window is described afresh.
    bool takeDispatched() const
    {
        bool changed = std::exchange(listChangeSeen, false);
        if (XEventsQueued(dpy, QueuedAfterReading) > 0) {
            described.clear();
            destroyWatches.clear();
            changed = true;
        }
        return changed;
    }

    void watchDestruction(Window window) const
    {
        if (connection) {
            destroyWatches[window] = connection->selectInput(window, StructureNotifyMask);
            return;
        }
        XSelectInput(dpy, window, StructureNotifyMask);
        XFlush(dpy);
    }

    void watchRoot()
    {
        if (connection) {
            if (!rootSelection)
                rootSelection = connection->selectInput(DefaultRootWindow(dpy), PropertyChangeMask);
            return;
        }
        XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
        XFlush(dpy);
    }

    // The description of a listed window; while watching, read once while it lives. One without
    // its process or id is read again next time (its properties may still be on their way).
    Info describeListed(Window window, QSet<Window> &listed) const
    {
        listed.insert(window);
        if (const auto it = described.constFind(window); it != described.cend())
            return *it;
        Info info = describe(window);
        if (watchingList && info.pid && !info.applicationId.isEmpty()) {
            // Its destruction is told on this connection (a request without a reply, sent now).
            watchDestruction(window);
            described.insert(window, info);
        }
        return info;
    }

    // Forgets the windows no longer listed (their ids may be given to new windows).
    void keepOnly(const QSet<Window> &listed) const
    {
        for (auto it = described.begin(); it != described.end();) {
            if (listed.contains(it.key())) {
                ++it;
            } else {
                destroyWatches.erase(it.key());
                it = described.erase(it);
            }
        }
    }

    bool exists(Window w) const
    {
        XWindowAttributes attributes;
        return XGetWindowAttributes(dpy, w, &attributes) != 0;
    }

    std::optional<QByteArray> property(Window w, Atom name, Atom type) const
    {
        Atom actualType = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        if (XGetWindowProperty(dpy, w, name, 0, 1024, False, type, &actualType, &format, &items, &after, &data) != Success || !data)
            return std::nullopt;
        QByteArray bytes;
        if (actualType != None && items > 0)
        {
            // Xlib hands format-32 data back as longs, whatever their size.
            const size_t unit = format == 32 ? sizeof(long) : static_cast<size_t>(format / 8);
            bytes = QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(items * unit));
        }
        XFree(data);
        if (actualType == None)
            return std::nullopt;
        return bytes;
    }

    Info describe(Window window) const
    {
        Info info;
        info.windowId = window;
        if (const auto pid = property(window, wmPid, XA_CARDINAL); pid && pid->size() >= static_cast<qsizetype>(sizeof(long)))
            info.pid = static_cast<qint32>(*reinterpret_cast<const unsigned long *>(pid->constData()));
        XClassHint hint{};
        if (XGetClassHint(dpy, window, &hint)) {
            info.wmClassName = QString::fromLocal8Bit(hint.res_name);
            info.wmClassClass = QString::fromLocal8Bit(hint.res_class);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
        for (Atom atom : {gtkAppId, kdeDesktopFile}) {
            if (const auto id = property(window, atom, utf8); id && !id->isEmpty()) {
                info.desktopFileId = QString::fromUtf8(*id).remove(QLatin1String(".desktop"));
                break;
            }
        }
        if (!info.desktopFileId.isEmpty())
            info.applicationId = info.desktopFileId;
        else if (!info.wmClassClass.isEmpty())
            info.applicationId = info.wmClassClass;
        else if (info.pid)
            info.applicationId = QFileInfo(QStringLiteral("/proc/%1/exe").arg(*info.pid)).symLinkTarget().section(QLatin1Char('/'), -1);
        // Chromium gives an installed web app's windows the browser's class and "crx_<id>" as instance.
        if (info.wmClassName.startsWith(QLatin1String("crx_")))
            info.webAppId = info.wmClassName;
        return info;
    }
};

std::unique_ptr<ActiveWindow> ActiveWindow::open(const QString &displayName)
{
    Display *dpy = x11::openDisplay(displayName);
    if (!dpy)
        return nullptr;
    auto d = std::make_unique<Private>();
    d->dpy = dpy;
    d->internAtoms();
    return std::unique_ptr<ActiveWindow>(new ActiveWindow(std::move(d)));
}

std::unique_ptr<ActiveWindow> ActiveWindow::on(std::shared_ptr<x11::X11Connection> connection)
{
    if (!connection)
        return nullptr;
    auto d = std::make_unique<Private>();
    d->dpy = connection->display();
    d->connection = std::move(connection);
    d->internAtoms();
    Private *p = d.get();
    d->subscription = d->connection->subscribe([p](const XEvent &event) { p->handle(event); }, [p] {
        if (p->activeChangeSeen && p->noticed)
            p->noticed();
    });
    return std::unique_ptr<ActiveWindow>(new ActiveWindow(std::move(d)));
}

ActiveWindow::ActiveWindow(std::unique_ptr<Private> priv) : d(std::move(priv)) {}

ActiveWindow::~ActiveWindow()
{
    if (!d->connection)
        XCloseDisplay(d->dpy);
}

void ActiveWindow::watchClientList()
{
    std::lock_guard guard(d->lock);
    if (d->watchingList)
        return;
    d->watchingList = true;
    d->watchRoot();
}

void ActiveWindow::watchActiveWindow(std::function<void()> noticed)
{
    std::lock_guard guard(d->lock);
    d->noticed = std::move(noticed);
    d->watchRoot();
}

int ActiveWindow::connectionNumber() const { return d->connection ? -1 : ConnectionNumber(d->dpy); }

bool ActiveWindow::takeActiveWindowChange()
{
    std::lock_guard guard(d->lock);
    if (d->connection)
        return std::exchange(d->activeChangeSeen, false);
    bool changed = false;
    while (XPending(d->dpy) > 0) {
        XEvent event;
        XNextEvent(d->dpy, &event);
        if (event.type == PropertyNotify && event.xproperty.atom == d->activeWindow)
            changed = true;
    }
    return changed;
}

// On the shared connection a waiting event may be anyone's: it counts, as the notice may be among them.
bool ActiveWindow::hasQueuedEvents() const
{
    std::lock_guard guard(d->lock);
    return (d->connection && d->activeChangeSeen) || XQLength(d->dpy) > 0;
}

bool ActiveWindow::hasPendingEvents() const
{
    std::lock_guard guard(d->lock);
    return (d->connection && d->activeChangeSeen) || XEventsQueued(d->dpy, QueuedAfterReading) > 0;
}

std::optional<ActiveWindow::Info> ActiveWindow::query() const
{
    std::lock_guard guard(d->lock);
    const auto active = d->property(DefaultRootWindow(d->dpy), d->activeWindow, XA_WINDOW);
    if (!active || active->size() < static_cast<qsizetype>(sizeof(long)))
        return std::nullopt;
    // Format-32 properties come back as longs.
    const Window window = static_cast<Window>(*reinterpret_cast<const unsigned long *>(active->constData()));
    if (window == 0 || !d->exists(window))
        return std::nullopt;
    return d->describe(window);
}

QList<ActiveWindow::Info> ActiveWindow::clientWindows() const
{
    std::lock_guard guard(d->lock);
    if (d->watchingList && !d->readEvents() && d->lastList)
        return *d->lastList;
    QList<Info> out;
    QSet<Window> listed;
    const Window root = DefaultRootWindow(d->dpy);
    if (const auto list = d->property(root, d->clientList, XA_WINDOW)) {
        // The destructions told before the list was read: a listed id may be a new window's.
        if (d->watchingList)
            (void)d->readEvents();
        const auto *windows = reinterpret_cast<const unsigned long *>(list->constData());
        const qsizetype count = list->size() / qsizetype(sizeof(long));
        for (qsizetype i = 0; i < count; ++i) {
            const Window window = static_cast<Window>(windows[i]);
            if (window != 0 && (d->described.contains(window) || d->exists(window)))
                out << d->describeListed(window, listed);
        }
        d->keepOnly(listed);
        // Kept only when every window was fully described: one whose process was still missing
        // is read again at the next call.
        const bool complete = std::all_of(out.cbegin(), out.cend(), [&](const Info &i) { return d->described.contains(i.windowId); });
        if (d->watchingList && complete)
            d->lastList = out;
        else
            d->lastList.reset();
        return out;
    }
    d->lastList.reset();
    // Without a window manager there is no client list: the mapped children of the root are
    // the applications' own top-level windows.
    Window rootReturn = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d->dpy, root, &rootReturn, &parent, &children, &count))
        return out;
    if (d->watchingList)
        (void)d->readEvents();
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(d->dpy, children[i], &attributes) || attributes.map_state != IsViewable
            || attributes.override_redirect)
            continue;
        Info info = d->describeListed(children[i], listed);
        if (info.pid)
            out << info;
    }
    if (children)
        XFree(children);
    d->keepOnly(listed);
    return out;
}

std::optional<QString> ActiveWindow::frontmostApplicationId() const
{
    const auto info = query();
    if (!info || info->applicationId.isEmpty())
        return std::nullopt;
    return info->applicationId;
}

} // namespace qh
