#include "platform/x11/X11ScratchpadFocus.h"

#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Errors.h"
#include "platform/x11/X11WindowStates.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qh {

namespace {

Display *qtDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

void sendToRoot(Display *dpy, Window window, const char *type, const long (&data)[5])
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(dpy, type, False);
    event.xclient.format = 32;
    for (int i = 0; i < 5; ++i)
        event.xclient.data.l[i] = data[i];
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(dpy);
}

// Source 2: a pager or taskbar asks, on the user's behalf.
void requestActive(Display *dpy, Window window)
{
    sendToRoot(dpy, window, "_NET_ACTIVE_WINDOW", {2, CurrentTime, 0, 0, 0});
}

bool desktopComposites(Display *dpy)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    return XGetSelectionOwner(dpy, XInternAtom(dpy, name.constData(), False)) != None;
}

// Where no compositor runs, a translucent window's clear pixels show black: the panel is cut to
// its rounded shape instead, as the floating widget is, at each show and change of size.
class RoundedWithoutCompositor final : public QObject {
public:
    explicit RoundedWithoutCompositor(QWidget *panel) : QObject(panel), m_panel(panel) { panel->installEventFilter(this); }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            apply();
        return false;
    }

private:
    void apply()
    {
        Display *dpy = qtDisplay();
        if (!dpy || desktopComposites(dpy)) {
            if (!m_panel->mask().isEmpty())
                m_panel->clearMask();
            return;
        }
        QPainterPath shape;
        const qreal radius = ScratchpadWindowMetrics::windowCornerRadius;
        shape.addRoundedRect(QRectF(m_panel->rect()), radius, radius);
        m_panel->setMask(QRegion(shape.toFillPolygon().toPolygon()));
    }

    QWidget *m_panel;
};

} // namespace

struct X11ScratchpadFocus::Private {
    std::unique_ptr<ActiveWindow> activeWindow;
    std::optional<ActiveWindow::Info> remembered;
};

X11ScratchpadFocus::X11ScratchpadFocus(std::unique_ptr<Private> dd) : d(std::move(dd)) {}
X11ScratchpadFocus::~X11ScratchpadFocus() = default;

std::unique_ptr<X11ScratchpadFocus> X11ScratchpadFocus::create(std::shared_ptr<x11::X11Connection> connection)
{
    auto d = std::make_unique<Private>();
    d->activeWindow = ActiveWindow::on(std::move(connection));
    if (!d->activeWindow)
        return nullptr;
    return std::unique_ptr<X11ScratchpadFocus>(new X11ScratchpadFocus(std::move(d)));
}

void X11ScratchpadFocus::configurePanel(QWidget *panel, bool note)
{
    if (!panel)
        return;
    x11::keepStates(panel, x11::KeptStates{note, true, true});
    if (!panel->property("qhRoundedWithoutCompositor").toBool()) {
        panel->setProperty("qhRoundedWithoutCompositor", true);
        new RoundedWithoutCompositor(panel);
    }
}

void X11ScratchpadFocus::setPinned(QWidget *panel, bool pinned, bool normalWindow)
{
    Display *dpy = qtDisplay();
    if (!dpy || !panel)
        return;
    // Before a map the properties are the initial state; the states are kept for later maps.
    x11::keepStates(panel, x11::KeptStates{pinned, pinned, normalWindow});
    if (!panel->isVisible())
        return;
    const Window w = Window(panel->winId());
    const Atom above = XInternAtom(dpy, "_NET_WM_STATE_ABOVE", False);
    const Atom sticky = XInternAtom(dpy, "_NET_WM_STATE_STICKY", False);
    // Mapped: the window manager owns the state; ask it. 1 adds, 0 removes; source 2, a pager.
    const long action = pinned ? 1 : 0;
    sendToRoot(dpy, w, "_NET_WM_STATE", {action, long(above), long(sticky), 2, 0});
    if (pinned) {
        sendToRoot(dpy, w, "_NET_WM_DESKTOP", {long(0xFFFFFFFF), 2, 0, 0, 0});
    } else {
        // Back to the desktop the user is on.
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        long current = 0;
        if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False), 0, 1, False,
                               XA_CARDINAL, &type, &format, &items, &after, &data) == Success && data) {
            if (items == 1 && format == 32)
                current = *reinterpret_cast<long *>(data);
            XFree(data);
        }
        sendToRoot(dpy, w, "_NET_WM_DESKTOP", {current, 2, 0, 0, 0});
    }
}

void X11ScratchpadFocus::remember()
{
    d->remembered = d->activeWindow->query();
}

std::optional<quint64> X11ScratchpadFocus::rememberedWindow() const
{
    return d->remembered ? std::optional<quint64>(d->remembered->windowId) : std::nullopt;
}

std::optional<qint32> X11ScratchpadFocus::rememberedProcess() const
{
    return d->remembered ? d->remembered->pid : std::nullopt;
}

void X11ScratchpadFocus::present(QWidget *panel)
{
    panel->show();
    panel->raise();
    panel->activateWindow();
    if (Display *dpy = qtDisplay())
        requestActive(dpy, Window(panel->winId()));
}

bool X11ScratchpadFocus::handBack()
{
    return d->remembered && activate(d->remembered->windowId);
}

bool X11ScratchpadFocus::activate(quint64 windowId)
{
    Display *dpy = qtDisplay();
    if (!dpy || !windowId || !exists(windowId))
        return false;
    requestActive(dpy, Window(windowId));
    return true;
}

bool X11ScratchpadFocus::exists(quint64 windowId) const
{
    for (const ActiveWindow::Info &info : d->activeWindow->clientWindows()) {
        if (info.windowId == windowId)
            return true;
    }
    return false;
}

QList<quint64> X11ScratchpadFocus::stackingFrontToBack() const
{
    QList<quint64> out;
    Display *dpy = qtDisplay();
    if (!dpy)
        return out;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    const Atom property = XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False);
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after, &data) != Success
        || !data)
        return out;
    if (type == XA_WINDOW && format == 32) {
        // Bottom to top on the wire.
        const auto *windows = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = count; i > 0; --i)
            out.append(quint64(windows[i - 1]));
    }
    XFree(data);
    return out;
}

} // namespace qh
