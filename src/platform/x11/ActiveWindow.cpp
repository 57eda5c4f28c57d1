#include "platform/x11/ActiveWindow.h"

#include "platform/x11/X11Errors.h"

#include <QFileInfo>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qh {

struct ActiveWindow::Private {
    Display *dpy = nullptr;
    Atom activeWindow = 0;
    Atom wmPid = 0;
    Atom gtkAppId = 0;
    Atom kdeDesktopFile = 0;
    Atom utf8 = 0;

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
};

std::unique_ptr<ActiveWindow> ActiveWindow::open(const QString &displayName)
{
    Display *dpy = x11::openDisplay(displayName);
    if (!dpy)
        return nullptr;
    auto d = std::make_unique<Private>();
    d->dpy = dpy;
    d->activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    d->wmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    d->gtkAppId = XInternAtom(dpy, "_GTK_APPLICATION_ID", False);
    d->kdeDesktopFile = XInternAtom(dpy, "_KDE_NET_WM_DESKTOP_FILE", False);
    d->utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    return std::unique_ptr<ActiveWindow>(new ActiveWindow(std::move(d)));
}

ActiveWindow::ActiveWindow(std::unique_ptr<Private> priv) : d(std::move(priv)) {}

ActiveWindow::~ActiveWindow()
{
    XCloseDisplay(d->dpy);
}

std::optional<ActiveWindow::Info> ActiveWindow::query() const
{
    const auto active = d->property(DefaultRootWindow(d->dpy), d->activeWindow, XA_WINDOW);
    if (!active || active->size() < static_cast<qsizetype>(sizeof(long)))
        return std::nullopt;
    // Format-32 properties come back as longs.
    const Window window = static_cast<Window>(*reinterpret_cast<const unsigned long *>(active->constData()));
    if (window == 0 || !d->exists(window))
        return std::nullopt;
    Info info;
    info.windowId = window;
    if (const auto pid = d->property(window, d->wmPid, XA_CARDINAL); pid && pid->size() >= static_cast<qsizetype>(sizeof(long)))
        info.pid = static_cast<qint32>(*reinterpret_cast<const unsigned long *>(pid->constData()));
    XClassHint hint{};
    if (XGetClassHint(d->dpy, window, &hint)) {
        info.wmClassName = QString::fromLocal8Bit(hint.res_name);
        info.wmClassClass = QString::fromLocal8Bit(hint.res_class);
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    for (Atom atom : {d->gtkAppId, d->kdeDesktopFile}) {
        if (const auto id = d->property(window, atom, d->utf8); id && !id->isEmpty()) {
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
    return info;
}

std::optional<QString> ActiveWindow::frontmostApplicationId() const
{
    const auto info = query();
    if (!info || info->applicationId.isEmpty())
        return std::nullopt;
    return info->applicationId;
}

} // namespace qh
