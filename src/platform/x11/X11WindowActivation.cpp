#include "platform/x11/X11WindowActivation.h"

#include "platform/x11/X11Errors.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>

namespace {
// Xlib's headers define Expose as a macro.
constexpr QEvent::Type exposeEvent = QEvent::Expose;
} // namespace

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <optional>

namespace qh::x11 {

namespace {

// The server's time now: an empty append to a property of a window of our own comes back
// stamped with it. The server sends that event before its answer to the round trip after it, so
// it is read without waiting on a connection that may have lost its server.
std::optional<Time> serverTime(Display *dpy)
{
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), -1, -1, 1, 1, 0, 0, 0);
    XSelectInput(dpy, probe, PropertyChangeMask);
    XChangeProperty(dpy, probe, XInternAtom(dpy, "_QUILLHAVEN_TIME", False), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XSync(dpy, False);
    XEvent event{};
    const bool stamped = XCheckWindowEvent(dpy, probe, PropertyChangeMask, &event);
    XDestroyWindow(dpy, probe);
    XFlush(dpy);
    return stamped ? std::optional<Time>(event.xproperty.time) : std::nullopt;
}

Display *qtDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

void requestNow(QWidget *window, Display *own)
{
    if (Display *dpy = qtDisplay())
        requestActivation(dpy, Window(window->winId()), lastUserInputTime(own));
}

// Sends the request once the window is exposed (mapped), then goes.
class ActivateWhenExposed final : public QObject {
public:
    ActivateWhenExposed(QWidget *window, Display *own) : QObject(window->windowHandle()), m_widget(window), m_own(own)
    {
        window->windowHandle()->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == exposeEvent && static_cast<QWindow *>(watched)->isExposed()) {
            if (m_widget)
                requestNow(m_widget, m_own);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> m_widget;
    Display *m_own;
};

} // namespace

unsigned long lastUserInputTime(Display *dpy)
{
    // A request stamped 0 is one that focus-stealing prevention may refuse (mutter logs it as a
    // buggy client), so the time now stands in where the idle time is unknown.
    if (!dpy || connectionFailed(dpy))
        return CurrentTime;
    const std::optional<Time> stamped = serverTime(dpy);
    if (!stamped)
        return CurrentTime;
    const Time now = *stamped;
    int eventBase = 0, errorBase = 0;
    if (!XScreenSaverQueryExtension(dpy, &eventBase, &errorBase))
        return now;
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    if (!info)
        return now;
    Time at = now;
    if (XScreenSaverQueryInfo(dpy, DefaultRootWindow(dpy), info) && info->idle < now)
        at = now - info->idle;
    XFree(info);
    return at;
}

void requestActivation(Display *dpy, unsigned long window, unsigned long userTime)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2; // a pager or taskbar: the user asked for it
    event.xclient.data.l[1] = long(userTime);
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(dpy);
}

void activateOnUsersBehalf(QWidget *window, Display *own)
{
    if (!window || !qtDisplay())
        return;
    window = window->window();
    window->winId();
    QWindow *handle = window->windowHandle();
    // A minimised window is asked for at once: the manager shows it again as it activates it.
    requestNow(window, own);
    if (handle && !handle->isExposed() && !handle->findChild<ActivateWhenExposed *>(QString(), Qt::FindDirectChildrenOnly))
        new ActivateWhenExposed(window, own);
}

} // namespace qh::x11
