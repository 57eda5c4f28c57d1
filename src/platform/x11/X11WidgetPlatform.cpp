/*
 * Joins what X11 and a Wayland compositor each know about the desktop into one answer for the
 * floating widget. Questions about pointer buttons, dock windows and compositing are gated on Qt's
 * own display, while change events come over the shared connection. The constructor picks the
 * window list source and wires the compositor's reasons; the two watch calls then store a callback
 * and subscribe at most once. Event handlers just note what happened in the private state, and the
 * callback at the end of a burst reports it. Pointer position goes to the compositor first, mapped
 * into Qt's coordinates, then to Qt's cursor.
 */
#include "platform/x11/X11WidgetPlatform.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11DockWindows.h"
#include "platform/x11/X11PanelWindow.h"
#include "platform/x11/X11WindowShapes.h"

#include <QCursor>
#include <QGuiApplication>
#include <QProcessEnvironment>
#include <QScreen>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace qh::x11 {

namespace {

// The X11 docks, and under sway the bands its bars keep (asked on every read: a bar comes and
// goes, or changes its side, with no event of its own).
class DocksAndCompositorBars final : public widget::FloatingWidgetWindowServerProvider {
public:
    // Keeps a reference to `docks`, not a copy, so the dock source must outlive this object.
    DocksAndCompositorBars(const widget::FloatingWidgetWindowServerProvider &docks, wayland::SwayWindows sway)
        : m_docks(docks), m_sway(std::move(sway))
    {
    }
    std::optional<std::vector<widget::FloatingWidgetWindowServerWindowSnapshot>> onScreenWindows() const override
    {
        auto windows = m_docks.onScreenWindows();
        auto bars = X11WidgetPlatform::compositorBars(m_sway.outputAreas());
        if (bars.empty())
            return windows;
        // An absent dock list becomes an empty one, so that the bars are still reported.
        if (!windows)
            windows.emplace();
        windows->insert(windows->end(), std::make_move_iterator(bars.begin()), std::make_move_iterator(bars.end()));
        return windows;
    }

private:
    const widget::FloatingWidgetWindowServerProvider &m_docks;
    wayland::SwayWindows m_sway;
};

} // namespace

struct X11WidgetPlatform::Private {
    // Declared before `docksAndBars`, which refers to it: members are destroyed in reverse order,
    // so the wrapper goes first.
    std::unique_ptr<X11DockWindows> docks;
    std::unique_ptr<DocksAndCompositorBars> docksAndBars;
    widget::NoWindowServerProvider none;
    std::shared_ptr<X11Connection> connection;
    std::shared_ptr<void> desktopEvents; // the root's property changes
    Atom activeWindow = None, currentDesktop = None, wmState = None;
    Window watchedActive = None;
    std::shared_ptr<void> rootSelection, activeSelection; // the root's and the active window's
    std::function<void(const QString &)> changed;
    std::shared_ptr<void> compositorEvents; // the compositor selection's owner
    int fixesEventBase = 0;
    bool compositorOwnerChanged = false; // in the burst of events being read
    QString desktopChange;               // the last reason in the burst being read
    std::function<void()> compositorChanged;
    std::function<bool()> reduceMotion;
    std::shared_ptr<wayland::CompositorDesktopWatch> compositor;
};

namespace {

// Null without a QGuiApplication or when Qt runs on another platform plugin; callers take null as
// "no X11 here".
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
    // Xlib hands out format 32 items as unsigned longs, even where a long has 64 bits, hence the
    // cast. A missing property or one of another type gives a count of 0, and the result stays
    // None.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), property, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data)
            == Success
        && data && format == 32 && count == 1)
        result = Window(*reinterpret_cast<unsigned long *>(data));
    // Xlib can allocate a buffer even for zero items, so it is freed whether or not the value was
    // used.
    if (data)
        XFree(data);
    return result;
}

// Stands in for Xlib's default error handler, which ends the process.
int ignoreErrors(Display *, XErrorEvent *) { return 0; }

} // namespace

X11WidgetPlatform::X11WidgetPlatform(std::shared_ptr<X11Connection> connection, std::function<bool()> reduceMotion,
                                     std::shared_ptr<wayland::CompositorDesktopWatch> compositor, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>())
{
    d->connection = std::move(connection);
    d->reduceMotion = std::move(reduceMotion);
    d->compositor = std::move(compositor);
    if (d->compositor) {
        connect(d->compositor.get(), &wayland::CompositorDesktopWatch::desktopChanged, this, [this](const QString &reason) {
            if (d->changed)
                d->changed(reason);
        });
    }
    if (qtDisplay())
        d->docks = X11DockWindows::open();
    if (d->docks) {
        if (const auto socket = wayland::SwayWindows::socketPath(QProcessEnvironment::systemEnvironment()))
            d->docksAndBars = std::make_unique<DocksAndCompositorBars>(*d->docks, wayland::SwayWindows(*socket));
    }
}

std::vector<widget::FloatingWidgetWindowServerWindowSnapshot>
X11WidgetPlatform::compositorBars(const QList<wayland::SwayOutputArea> &outputs)
{
    // Struts count from the edges of the whole layout, as X11's do from the root's.
    QRect layout;
    // Uniting with the initial null rectangle gives the first output's area unchanged.
    for (const auto &output : outputs)
        layout = layout.united(output.rect);
    // Edges are x + width, one past the last pixel, because QRect::right() and bottom() give the
    // last pixel itself.
    const int rootRight = layout.x() + layout.width();
    const int rootBottom = layout.y() + layout.height();
    std::vector<widget::FloatingWidgetWindowServerWindowSnapshot> bars;
    bool covered = false;
    const auto add = [&bars, &covered](QRect band, widget::ReservedStrut strut) {
        // A side with nothing reserved has a band of zero thickness and is dropped here, so the
        // loop below can offer all four sides untested.
        if (band.isEmpty())
            return;
        widget::FloatingWidgetWindowServerWindowSnapshot bar;
        bar.ownerName = QStringLiteral("Dock");
        bar.bounds = QRectF(band);
        // Under a full-screen window the bar is not seen, though its zone stays kept.
        bar.isOnscreen = !covered;
        bar.strut = strut;
        bars.push_back(std::move(bar));
    };
    for (const auto &output : outputs) {
        covered = output.fullScreen;
        const QRect o = output.rect;
        const QRect u = output.usable;
        // An output without a usable area, or with all of it usable, adds no bars.
        if (u.isEmpty() || u == o)
            continue;
        const int oRight = o.x() + o.width(), oBottom = o.y() + o.height();
        const int uRight = u.x() + u.width(), uBottom = u.y() + u.height();
        widget::ReservedStrut s;
        s.top = u.y();
        s.topStartX = o.x();
        s.topEndX = oRight - 1;
        add(QRect(o.x(), o.y(), o.width(), u.y() - o.y()), s);
        // Cleared between sides, so that each snapshot carries the strut of one side.
        s = {};
        // Measured from the layout's bottom, not the output's. With outputs of 1920x1080 at 0,0
        // and 1280x1024 at 1920,0, the second usable down to 1000, the band is 24 high (1000 to
        // 1024) but the strut is 1080 - 1000 = 80, from x 1920 to 3199.
        s.bottom = rootBottom - uBottom;
        s.bottomStartX = o.x();
        s.bottomEndX = oRight - 1;
        add(QRect(o.x(), uBottom, o.width(), oBottom - uBottom), s);
        s = {};
        s.left = u.x();
        s.leftStartY = o.y();
        s.leftEndY = oBottom - 1;
        add(QRect(o.x(), o.y(), u.x() - o.x(), o.height()), s);
        s = {};
        s.right = rootRight - uRight;
        s.rightStartY = o.y();
        s.rightEndY = oBottom - 1;
        add(QRect(uRight, o.y(), oRight - uRight, o.height()), s);
    }
    return bars;
}

// Defined here, where Private is a complete type, as the unique_ptr needs in order to delete it.
X11WidgetPlatform::~X11WidgetPlatform() = default;

void X11WidgetPlatform::configurePanel(QWidget *panel) { configurePanelWindow(panel); }
// The x11:: prefix is needed: the bare name would find this method and call it again without end.
void X11WidgetPlatform::setInputShape(QWidget *panel, const std::vector<QRect> &rects) { x11::setInputShape(panel, rects); }
void X11WidgetPlatform::setBoundingShape(QWidget *panel, const std::vector<QRect> &rects)
{
    x11::setBoundingShape(panel, rects);
}
bool X11WidgetPlatform::hasCompositor() const { return qtDisplay() ? x11::hasCompositor() : true; }

// The reference points into objects made in the constructor and not replaced later, so it holds as
// long as the platform does.
const widget::FloatingWidgetWindowServerProvider &X11WidgetPlatform::windowServer() const
{
    if (d->docksAndBars)
        return *d->docksAndBars;
    if (d->docks)
        return *d->docks;
    return d->none;
}

bool X11WidgetPlatform::reduceMotion() const
{
    return d->reduceMotion && d->reduceMotion();
}

QPointF X11WidgetPlatform::pointerPosition() const
{
    if (d->compositor) {
        if (const std::optional<wayland::UserOutput> output = d->compositor->userOutput()) {
            if (const std::optional<QPointF> point = toGlobal(*output))
                return *point;
        }
    }
    // Reached when there is no compositor watch, it names no output, or its output matches no Qt
    // screen.
    return QCursor::pos();
}

std::optional<QPointF> X11WidgetPlatform::toGlobal(const wayland::UserOutput &output)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    // Qt places a scaled screen at its native top-left and divides its size by the scale.
    const auto nativeArea = [](const QScreen *screen) {
        // A 2560x1440 screen at scale 2 placed at 1920,0 has the Qt geometry 1920,0 1280x720; this
        // gives back 1920,0 2560x1440.
        const QRectF g = screen->geometry();
        return QRectF(g.topLeft(), g.size() * screen->devicePixelRatio());
    };
    const QScreen *found = nullptr;
    if (output.name) {
        for (const QScreen *screen : screens) {
            if (screen->name() == *output.name)
                found = screen;
        }
    }
    // Tried when no name was given or none matched; the first screen that holds the point wins.
    for (const QScreen *screen : screens) {
        if (!found && nativeArea(screen).contains(QPointF(output.point)))
            found = screen;
    }
    if (!found)
        return std::nullopt;
    const QRectF native = nativeArea(found);
    const QRectF geometry = found->geometry();
    // On the output's screen whatever its position there (a scaled XWayland, an output named but
    // laid out elsewhere).
    const QPointF within(std::clamp(double(output.point.x()), native.left(), native.right() - 1),
                         std::clamp(double(output.point.y()), native.top(), native.bottom() - 1));
    // On that scale 2 screen, the point 3200,720 lies 1280,720 inside, is halved to 640,360, and
    // comes out as 2560,360.
    return geometry.topLeft() + (within - native.topLeft()) / found->devicePixelRatio();
}

bool X11WidgetPlatform::isMouseButtonHeld() const
{
    Display *dpy = qtDisplay();
    if (!dpy)
        return FloatingWidgetPlatform::isMouseButtonHeld();
    Window root = None, child = None;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    // The call fails when the pointer is on another X screen; that counts as no button held.
    if (!XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, &rx, &ry, &wx, &wy, &mask))
        return false;
    // The core protocol's mask has bits for buttons 1 to 5, so further side buttons do not count.
    return (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
}

void X11WidgetPlatform::watchDesktop(std::function<void(const QString &)> changed)
{
    // Stored before the early return: the compositor's reasons use it even without an X
    // connection, and a second call replaces the callback without subscribing again.
    d->changed = std::move(changed);
    if (d->desktopEvents || !d->connection || !qtDisplay())
        return;
    Display *dpy = d->connection->display();
    d->activeWindow = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    d->currentDesktop = XInternAtom(dpy, "_NET_CURRENT_DESKTOP", False);
    d->wmState = XInternAtom(dpy, "_NET_WM_STATE", False);
    d->rootSelection = d->connection->selectInput(DefaultRootWindow(dpy), PropertyChangeMask);
    // Read after the root selection is made, so that a later change of active window arrives as an
    // event.
    d->watchedActive = activeWindowOf(dpy, d->activeWindow);
    if (d->watchedActive != None) {
        // The window belongs to another client and may already be gone, which makes the selection
        // fail with BadWindow.
        auto *old = XSetErrorHandler(ignoreErrors);
        d->activeSelection = d->connection->selectInput(d->watchedActive, PropertyChangeMask);
        // Errors arrive asynchronously: the round trip brings them in while the ignoring handler
        // is still set.
        XSync(dpy, False);
        XSetErrorHandler(old);
    }
    XFlush(dpy);
    d->desktopEvents = d->connection->subscribe([this](const XEvent &event) { desktopEvent(event); }, [this] {
        // One pass per burst of events; the manager adds a settled pass.
        const QString reason = std::exchange(d->desktopChange, QString());
        if (!reason.isEmpty() && d->changed)
            d->changed(reason);
    });
}

void X11WidgetPlatform::watchCompositor(std::function<void()> changed)
{
    d->compositorChanged = std::move(changed);
    if (d->compositorEvents || !d->connection || !qtDisplay())
        return;
    Display *dpy = d->connection->display();
    int errorBase = 0;
    if (!XFixesQueryExtension(dpy, &d->fixesEventBase, &errorBase))
        return;
    // Each X screen has its own selection; screen 0 gives _NET_WM_CM_S0.
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
    XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, name.constData(), False),
                               XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
                                   | XFixesSelectionClientCloseNotifyMask);
    // Nothing after the selection request waits for a reply, so it could otherwise sit in Xlib's
    // output buffer.
    XFlush(dpy);
    // One call per burst of events, as for the desktop.
    d->compositorEvents = d->connection->subscribe(
        [this](const XEvent &event) { d->compositorOwnerChanged |= event.type == d->fixesEventBase + XFixesSelectionNotify; },
        [this] {
            // The exchange comes first, so the flag is cleared even when no callback is set.
            if (std::exchange(d->compositorOwnerChanged, false) && d->compositorChanged)
                d->compositorChanged();
        });
}

void X11WidgetPlatform::desktopEvent(const XEvent &event)
{
    if (event.type != PropertyNotify)
        return;
    Display *dpy = d->connection->display();
    const Atom atom = event.xproperty.atom;
    const Window window = event.xproperty.window;
    if (window == DefaultRootWindow(dpy) && atom == d->activeWindow) {
        // A later change in the same burst overwrites the reason: a desktop switch followed by an
        // activation is reported once, as the activation.
        d->desktopChange = QStringLiteral("app activation");
        // Follow the new active window's full-screen state.
        const Window next = activeWindowOf(dpy, d->activeWindow);
        // A property rewritten with the same window keeps its selection, though the reason above
        // is still reported.
        if (next != d->watchedActive) {
            auto *old = XSetErrorHandler(ignoreErrors);
            // Only this selection goes: another component may still watch the old window.
            d->activeSelection.reset();
            if (next != None)
                d->activeSelection = d->connection->selectInput(next, PropertyChangeMask);
            XSync(dpy, False);
            XSetErrorHandler(old);
            // From here on, late state events of the previous window no longer match and are
            // ignored.
            d->watchedActive = next;
        }
    } else if (window == DefaultRootWindow(dpy) && atom == d->currentDesktop) {
        d->desktopChange = QStringLiteral("active space changed");
    } else if (window == d->watchedActive && atom == d->wmState) {
        d->desktopChange = QStringLiteral("presentation options changed");
    }
}

} // namespace qh::x11

#include "moc_X11WidgetPlatform.cpp"
