// On the X server: a dock window with a bottom strut keeps the widget above it.

#include "doubles/FixedDictation.h"
#include "shell/DictationActivity.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WidgetPlatform.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QApplication>
#include <QScreen>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qh;
using namespace qh::widget;

namespace {

} // namespace

// The test plays two X clients: the manager under test on its own connection, and dpy, which puts
// up the dock. It needs a running display and fails at once without one.
class tst_WidgetDockStrut : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dockStrutKeepsTheWidgetAbove()
    {
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY2(dpy, "no X display");
        const int rootWidth = DisplayWidth(dpy, DefaultScreen(dpy));
        const int rootHeight = DisplayHeight(dpy, DefaultScreen(dpy));
        constexpr long strut = 60;

        // The manager gets the addresses of controller and clock, so both are declared before it
        // and outlive it.
        FixedDictation controller; // idle throughout
        ManualClock clock;
        FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; });
        FloatingWidgetManager manager(std::move(deps));
        QWidget *panel = manager.panel();
        QTRY_VERIFY(panel->isVisible());
        const int bottomWithoutDock = panel->geometry().bottom();
        // Without this check the later one could pass with nothing moved: on a root 1080 high the
        // panel must first reach below 1020.
        QVERIFY(bottomWithoutDock > rootHeight - strut);

        // A taskbar along the bottom, by a client of its own.
        const Window dock = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, rootHeight - int(strut), unsigned(rootWidth),
                                                unsigned(strut), 0, 0, 0);
        const Atom dockType = XInternAtom(dpy, "_NET_WM_WINDOW_TYPE_DOCK", False);
        XChangeProperty(dpy, dock, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&dockType), 1);
        // Format 32 makes Xlib read an array of C long, whatever its width. Entry 3 is the bottom
        // depth, entries 10 and 11 its first and last x, both inclusive, hence rootWidth - 1.
        const long partial[12] = {0, 0, 0, strut, 0, 0, 0, 0, 0, 0, 0, rootWidth - 1};
        XChangeProperty(dpy, dock, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(partial), 12);
        XMapWindow(dpy, dock);
        // Waits until the server has handled the buffered requests, so the manager's separate
        // connection can find the dock.
        XSync(dpy, False);

        // The next placement pass (a change of the desktop brings one) reads the strut.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The lambda runs again on each try, so a pass that comes too early for the strut
                // is simply repeated.
                manager.refreshPlacement(QStringLiteral("test"));
                return panel->geometry().bottom() <= rootHeight - strut;
            }(),
            10000);
        // With a root 1080 high the bottom must lie in 1004 to 1020.
        QVERIFY(panel->geometry().bottom() >= rootHeight - strut - 16); // just above, not far off
        QVERIFY(std::abs(panel->geometry().center().x() - rootWidth / 2) <= 1); // still centred
        XDestroyWindow(dpy, dock);
        XCloseDisplay(dpy);
    }
};

QTEST_MAIN(tst_WidgetDockStrut)
#include "tst_WidgetDockStrut.moc"
