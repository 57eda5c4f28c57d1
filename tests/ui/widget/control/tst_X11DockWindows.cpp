/*
 * Plays a second X client that creates its own top-level windows and checks how X11DockWindows
 * reports them. The helpers give a window its type, strut and full-screen state as plain
 * properties. Each test pushes its requests through with XSync, then polls the provider for up to
 * ten seconds until the window list shows the expected state. One test checks which windows are
 * listed and with what bounds and strut, the other how the stacking of full-screen windows changes
 * a dock's on-screen flag.
 */
#include "platform/x11/X11DockWindows.h"

#include <QScopeGuard>
#include <QTest>

#include <optional>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qh;

namespace {

// A top-level window of the given type with an optional bottom strut, made by a client of its own.
Window makeWindow(Display *dpy, const char *type, QRect geometry, long bottomStrut)
{
    XSetWindowAttributes attributes{};
    attributes.override_redirect = False;
    const Window w = XCreateWindow(dpy, DefaultRootWindow(dpy), geometry.x(), geometry.y(), unsigned(geometry.width()),
                                   unsigned(geometry.height()), 0, CopyFromParent, InputOutput, CopyFromParent, 0, &attributes);
    // Xlib takes format 32 data as an array of C longs, whatever their size. Atom is an unsigned
    // long, so its address can be passed directly as a list of one.
    const Atom typeAtom = XInternAtom(dpy, type, False);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&typeAtom), 1);
    if (bottomStrut > 0) {
        // The order is fixed by the property: left, right, top, bottom, then a start and end pair
        // for each side. Only the bottom is reserved, so its depth is item 3 and its span items 10
        // and 11. The end is inclusive: x 0 and width 800 give 0 to 799.
        const long strut[12] = {0, 0, 0, bottomStrut, 0, 0, 0, 0, 0, 0, geometry.x(), geometry.x() + geometry.width() - 1};
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 12);
    }
    return w;
}

void setFullScreen(Display *dpy, Window w)
{
    // Writes the state straight onto the window, replacing the whole list. That suits a root
    // without a window manager; where one runs, a mapped window's state is changed by a request to
    // it.
    const Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&fullScreen), 1);
}

// Keeps three answers apart: true, false, and nullopt for a dock that is not listed. A list that
// could not be read counts as empty and gives nullopt too, so a comparison with false cannot pass
// merely because the dock is missing.
std::optional<bool> onScreen(const X11DockWindows &provider, Window dock)
{
    for (const auto &w : provider.onScreenWindows().value_or(std::vector<widget::FloatingWidgetWindowServerWindowSnapshot>{})) {
        if (w.windowNumber == qint64(dock))
            return w.isOnscreen;
    }
    return std::nullopt;
}

} // namespace

class tst_X11DockWindows : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void listsDocksWithTheirStruts()
    {
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY2(dpy, "no X display");
        const int rootHeight = DisplayHeight(dpy, DefaultScreen(dpy));
        // Sits flush with the root's bottom edge, because a strut is measured from there. With a
        // root 1080 high the dock covers y 1040 to 1079, which matches its strut of 40.
        const QRect panelGeometry(0, rootHeight - 40, 800, 40);
        const Window dock = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_DOCK", panelGeometry, 40);
        const Window normal = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", QRect(10, 10, 100, 100), 0);
        const Window unmappedDock = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_DOCK", QRect(0, 0, 30, 30), 0);
        XMapWindow(dpy, dock);
        XMapWindow(dpy, normal);
        // Waits until the server has handled the requests above, so that a query from another
        // connection finds the windows and their properties in place.
        XSync(dpy, False);

        const auto provider = X11DockWindows::open();
        QVERIFY(provider);
        std::optional<widget::FloatingWidgetWindowServerWindowSnapshot> found, foundUnmapped;
        bool listedNormal = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto windows = provider->onScreenWindows();
                // Both results start afresh on each poll, so a snapshot from an earlier pass
                // cannot satisfy this one. listedNormal is deliberately left alone: a single pass
                // that lists the normal window is enough to fail the test.
                found.reset();
                foundUnmapped.reset();
                for (const auto &w : windows.value_or(std::vector<widget::FloatingWidgetWindowServerWindowSnapshot>{})) {
                    listedNormal = listedNormal || w.windowNumber == qint64(normal);
                    if (w.windowNumber == qint64(dock))
                        found = w;
                    if (w.windowNumber == qint64(unmappedDock))
                        foundUnmapped = w;
                }
                return found && found->isOnscreen == true;
            }(),
            10000);
        QVERIFY2(!listedNormal, "a normal window is not a dock");
        QCOMPARE(found->ownerName, QStringLiteral("Dock"));
        QCOMPARE(found->bounds.size(), QSizeF(panelGeometry.size()));
        QVERIFY(found->strut);
        QCOMPARE(found->strut->bottom, 40.0);
        QCOMPARE(found->strut->bottomEndX, 799.0);
        // Under a window manager only managed (mapped) clients are listed; without one the
        // unmapped dock is a root child that counts as not on screen.
        if (foundUnmapped)
            QCOMPARE(foundUnmapped->isOnscreen, false);
        XCloseDisplay(dpy);
    }

    // A full-screen window stacked above a dock hides it, though its room stays reserved; one
    // that covers only part of it, or lies below it, does not. Without a window manager the
    // stacking is the root's own, which the test arranges.
    void aDockUnderAFullScreenWindowIsNotSeen()
    {
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY2(dpy, "no X display");
        // QVERIFY, QSKIP and QCOMPARE return from the function when they fail or skip, so the
        // guard closes the connection on those paths as well. The server then destroys the windows
        // made through it.
        const auto closeDisplay = qScopeGuard([dpy] { XCloseDisplay(dpy); });
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        // A length of one 32-bit unit is enough, as only the presence of an entry matters. Without
        // the property the call yields no items and the test goes on.
        XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_CLIENT_LIST_STACKING", False), 0, 1,
                           False, XA_WINDOW, &type, &format, &items, &after, &data);
        if (data)
            XFree(data);
        if (items > 0)
            QSKIP("a window manager decides the stacking here");
        const int rootWidth = DisplayWidth(dpy, DefaultScreen(dpy));
        const int rootHeight = DisplayHeight(dpy, DefaultScreen(dpy));
        const Window dock = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_DOCK", QRect(0, rootHeight - 40, 800, 40), 40);
        XMapWindow(dpy, dock);
        // A new window starts on top of its siblings, so this one is above the dock. It covers x 0
        // to 399 of the dock's 0 to 799, and the dock must still count as seen.
        const Window partial = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", QRect(0, 0, 400, rootHeight), 0);
        setFullScreen(dpy, partial);
        XMapWindow(dpy, partial);
        XSync(dpy, False);
        const auto provider = X11DockWindows::open();
        QVERIFY(provider);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(*provider, dock), std::optional<bool>(true), 10000);

        const Window video = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", QRect(0, 0, rootWidth, rootHeight), 0);
        setFullScreen(dpy, video);
        XMapWindow(dpy, video);
        XSync(dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(*provider, dock), std::optional<bool>(false), 10000);

        // Not full screen, it is an ordinary window, which a window manager keeps under docks.
        XDeleteProperty(dpy, video, XInternAtom(dpy, "_NET_WM_STATE", False));
        XSync(dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(*provider, dock), std::optional<bool>(true), 10000);

        setFullScreen(dpy, video);
        // The window is full screen again but now under the dock, so the state alone must not hide
        // the dock. Raising it afterwards changes nothing but the order, and that must be enough.
        XLowerWindow(dpy, video);
        XSync(dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(*provider, dock), std::optional<bool>(true), 10000);
        XRaiseWindow(dpy, video);
        XSync(dpy, False);
        QTRY_COMPARE_WITH_TIMEOUT(onScreen(*provider, dock), std::optional<bool>(false), 10000);
        XDestroyWindow(dpy, video);
        XDestroyWindow(dpy, partial);
        XDestroyWindow(dpy, dock);
        XSync(dpy, False);
    }
};

// The test speaks to X through Xlib alone, so it needs an event loop for the polling but no Qt GUI
// platform.
QTEST_GUILESS_MAIN(tst_X11DockWindows)
#include "tst_X11DockWindows.moc"
