#include "platform/x11/X11ScratchpadFocus.h"

#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowActivation.h"
#include "platform/x11/X11WindowShapes.h"
#include "platform/x11/X11WindowStates.h"
#include "scratchpad/session/ScratchpadWindowMetrics.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QPainterPath>
#include <QRegion>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <xcb/xcb.h>

#include <cmath>
#include <cstring>
#include <vector>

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

Atom compositorSelection(Display *dpy)
{
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    return XInternAtom(dpy, name.constData(), False);
}

bool desktopComposites(Display *dpy)
{
    return XGetSelectionOwner(dpy, compositorSelection(dpy)) != None;
}

// The panel draws its shadow in the room its contents margins leave around its outline. Where a
// compositor runs, presses in that room go to the windows under it; where none runs, a
// translucent window's clear pixels show black, so the panel is cut to its rounded outline, as
// the floating widget is. Done at each show and change of size, and again when a compositor
// starts or stops while it is shown.
class RoundedWithoutCompositor final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit RoundedWithoutCompositor(QWidget *panel) : QObject(panel), m_panel(panel)
    {
        panel->installEventFilter(this);
        Display *dpy = qtDisplay();
        int errorBase = 0;
        if (!dpy || !XFixesQueryExtension(dpy, &m_fixesEventBase, &errorBase))
            return;
        // The owner's changes reach the toolkit's connection, whose events pass the filter.
        m_selection = compositorSelection(dpy);
        XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), m_selection,
                                   XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                       | XFixesSelectionClientCloseNotifyMask);
        XFlush(dpy);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~RoundedWithoutCompositor() override
    {
        if (m_selection != None && QCoreApplication::instance())
            QCoreApplication::instance()->removeNativeEventFilter(this);
    }

    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Show || event->type() == QEvent::Resize)
            apply();
        return false;
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7f) != m_fixesEventBase + XFixesSelectionNotify)
            return false;
        // The selection notify's wire layout: type, subtype, sequence, window, owner, selection.
        quint32 selection = 0;
        std::memcpy(&selection, reinterpret_cast<const char *>(event) + 12, sizeof selection);
        // After the toolkit has read the event: the owner is asked again on the same connection.
        if (Atom(selection) == m_selection && m_panel->isVisible())
            QMetaObject::invokeMethod(this, [this] { apply(); }, Qt::QueuedConnection);
        return false;
    }

private:
    void apply()
    {
        Display *dpy = qtDisplay();
        if (!dpy)
            return;
        // The panel's outline is its contents rectangle; the room around it holds the shadow it
        // draws. A window manager that reads the frame extents places and snaps the outline.
        const QRect outline = m_panel->contentsRect();
        const QMargins room = m_panel->contentsMargins();
        const double dpr = m_panel->devicePixelRatioF();
        const long extents[4] = {long(std::lround(room.left() * dpr)), long(std::lround(room.right() * dpr)),
                                 long(std::lround(room.top() * dpr)), long(std::lround(room.bottom() * dpr))};
        const Window w = Window(m_panel->winId());
        if (room.isNull())
            XDeleteProperty(dpy, w, XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False));
        else
            XChangeProperty(dpy, w, XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(extents), 4);
        QPainterPath shape;
        const qreal radius = ScratchpadWindowMetrics::windowCornerRadius;
        shape.addRoundedRect(QRectF(outline), radius, radius);
        const QRegion rounded(shape.toFillPolygon().toPolygon());
        if (desktopComposites(dpy)) {
            if (!m_panel->mask().isEmpty())
                m_panel->clearMask();
            // Drawn, the shadow takes no press: a click there reaches the window under it.
            x11::setInputShape(m_panel, std::vector<QRect>(rounded.begin(), rounded.end()));
            return;
        }
        // No compositor: clear pixels would show black, so the window is cut to the outline
        // (the shadow goes with the cut).
        m_panel->setMask(rounded);
        XFlush(dpy);
    }

    QWidget *m_panel;
    int m_fixesEventBase = 0;
    Atom m_selection = None;
};

} // namespace

struct X11ScratchpadFocus::Private {
    std::shared_ptr<x11::X11Connection> connection;
    std::unique_ptr<ActiveWindow> activeWindow;
    std::optional<ActiveWindow::Info> remembered;
};

X11ScratchpadFocus::X11ScratchpadFocus(std::unique_ptr<Private> dd) : d(std::move(dd)) {}
X11ScratchpadFocus::~X11ScratchpadFocus() = default;

std::unique_ptr<X11ScratchpadFocus> X11ScratchpadFocus::create(std::shared_ptr<x11::X11Connection> connection)
{
    auto d = std::make_unique<Private>();
    d->connection = connection;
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
        x11::requestActivation(dpy, Window(panel->winId()), x11::lastUserInputTime(ownDisplay()));
}

Display *X11ScratchpadFocus::ownDisplay() const
{
    // The toolkit's connection reads its events through xcb: a reply by event is waited for on ours.
    return d->connection ? d->connection->display() : nullptr;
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
    x11::requestActivation(dpy, Window(windowId), x11::lastUserInputTime(ownDisplay()));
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
