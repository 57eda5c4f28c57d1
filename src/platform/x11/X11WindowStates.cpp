#include "platform/x11/X11WindowStates.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace qh::x11 {

namespace {

Display *qtDisplay()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

Atom atom(Display *dpy, const char *name)
{
    return XInternAtom(dpy, name, False);
}

std::vector<Atom> currentStates(Display *dpy, Window w)
{
    std::vector<Atom> states;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, w, atom(dpy, "_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32) {
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        states.assign(atoms, atoms + count);
    }
    if (data)
        XFree(data);
    return states;
}

// Source 2: a pager asks on the user's behalf. 1 adds.
void askToAdd(Display *dpy, Window w, Atom first, Atom second)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = atom(dpy, "_NET_WM_STATE");
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1;
    event.xclient.data.l[1] = long(first);
    event.xclient.data.l[2] = long(second);
    event.xclient.data.l[3] = 2;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void apply(QWidget *window, KeptStates kept)
{
    Display *dpy = qtDisplay();
    if (!dpy)
        return;
    const Window w = Window(window->winId());
    const Atom skipTaskbar = atom(dpy, "_NET_WM_STATE_SKIP_TASKBAR");
    const Atom skipPager = atom(dpy, "_NET_WM_STATE_SKIP_PAGER");
    const Atom above = atom(dpy, "_NET_WM_STATE_ABOVE");
    const Atom sticky = atom(dpy, "_NET_WM_STATE_STICKY");
    XWindowAttributes attributes{};
    const bool mapped = XGetWindowAttributes(dpy, w, &attributes) && attributes.map_state != IsUnmapped;
    if (mapped) {
        askToAdd(dpy, w, skipTaskbar, skipPager);
        if (kept.above || kept.allDesktops)
            askToAdd(dpy, w, kept.above ? above : sticky, kept.allDesktops ? sticky : None);
        XFlush(dpy);
        return;
    }
    // Unmapped: what is there is Qt's or ours; Qt adds its own again at the map.
    std::vector<Atom> states = currentStates(dpy, w);
    const auto set = [&states](Atom state, bool on) {
        const auto found = std::find(states.begin(), states.end(), state);
        if (on && found == states.end())
            states.push_back(state);
        else if (!on && found != states.end())
            states.erase(found);
    };
    if (kept.normalWindow) {
        // KDE's override type first keeps KWin from framing a frameless window; others skip it.
        // Window managers take the first type they know; dialog, last, is for sway, which tiles
        // an XWayland window unless one of its types is a floating one (never utility: KWin hides
        // an inactive application's utility windows, and a window manager may pick it).
        const Atom types[] = {atom(dpy, "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE"), atom(dpy, "_NET_WM_WINDOW_TYPE_NORMAL"),
                              atom(dpy, "_NET_WM_WINDOW_TYPE_DIALOG")};
        XChangeProperty(dpy, w, atom(dpy, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(types), 3);
    }
    set(skipTaskbar, true);
    set(skipPager, true);
    set(above, kept.above);
    set(sticky, kept.allDesktops);
    XChangeProperty(dpy, w, atom(dpy, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(states.data()), int(states.size()));
    if (kept.allDesktops) {
        const long allDesktops = 0xFFFFFFFF;
        XChangeProperty(dpy, w, atom(dpy, "_NET_WM_DESKTOP"), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&allDesktops), 1);
    } else {
        XDeleteProperty(dpy, w, atom(dpy, "_NET_WM_DESKTOP"));
    }
    XFlush(dpy);
}

// Lives on the window it keeps. The show event comes before Qt maps the window.
class StateKeeper final : public QObject {
public:
    static inline const QString name = QStringLiteral("qh.x11.keptStates");

    explicit StateKeeper(QWidget *window)
        : QObject(window)
        , m_window(window)
    {
        setObjectName(name);
        window->installEventFilter(this);
    }

    KeptStates states;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            apply(m_window, states);
        return false;
    }

private:
    QWidget *m_window;
};

// Watches the application's show events for tool windows that nothing configured.
class ToolWindowWatch final : public QObject {
public:
    static inline const QString name = QStringLiteral("qh.x11.toolWindowWatch");

    explicit ToolWindowWatch(QObject *application)
        : QObject(application)
    {
        setObjectName(name);
        application->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *window = static_cast<QWidget *>(watched);
        // One without a parent (the permission guide beside the desktop's settings) stands beside
        // another application's window, which is then the active one: typed normal, as KWin
        // hides an inactive application's utility windows.
        if (window->isWindow() && window->windowType() == Qt::Tool
            && !window->findChild<QObject *>(StateKeeper::name, Qt::FindDirectChildrenOnly))
            keepStates(window, KeptStates{window->windowFlags().testFlag(Qt::WindowStaysOnTopHint), false,
                                          !window->parentWidget()});
        return false;
    }
};

} // namespace

void keepToolWindowsOffTaskbar()
{
    if (!qtDisplay() || qGuiApp->findChild<QObject *>(ToolWindowWatch::name, Qt::FindDirectChildrenOnly))
        return;
    new ToolWindowWatch(qGuiApp);
}

void keepStates(QWidget *window, KeptStates states)
{
    if (!window || !qtDisplay())
        return;
    auto *keeper =
        dynamic_cast<StateKeeper *>(window->findChild<QObject *>(StateKeeper::name, Qt::FindDirectChildrenOnly));
    if (!keeper)
        keeper = new StateKeeper(window);
    keeper->states = states;
    apply(window, states);
}

} // namespace qh::x11
