#include "platform/x11/X11DockWindows.h"

#include <QTest>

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
    const Atom typeAtom = XInternAtom(dpy, type, False);
    XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&typeAtom), 1);
    if (bottomStrut > 0) {
        const long strut[12] = {0, 0, 0, bottomStrut, 0, 0, 0, 0, 0, 0, geometry.x(), geometry.x() + geometry.width() - 1};
        XChangeProperty(dpy, w, XInternAtom(dpy, "_NET_WM_STRUT_PARTIAL", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(strut), 12);
    }
    return w;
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
        const QRect panelGeometry(0, rootHeight - 40, 800, 40);
        const Window dock = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_DOCK", panelGeometry, 40);
        const Window normal = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_NORMAL", QRect(10, 10, 100, 100), 0);
        const Window unmappedDock = makeWindow(dpy, "_NET_WM_WINDOW_TYPE_DOCK", QRect(0, 0, 30, 30), 0);
        XMapWindow(dpy, dock);
        XMapWindow(dpy, normal);
        XSync(dpy, False);

        const auto provider = X11DockWindows::open();
        QVERIFY(provider);
        std::optional<widget::FloatingWidgetWindowServerWindowSnapshot> found, foundUnmapped;
        bool listedNormal = false;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const auto windows = provider->onScreenWindows();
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
};

QTEST_GUILESS_MAIN(tst_X11DockWindows)
#include "tst_X11DockWindows.moc"
