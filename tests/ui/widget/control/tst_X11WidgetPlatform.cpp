#include "doubles/FixedDictation.h"
#include "platform/x11/X11WidgetPlatform.h"
#include "platform/x11/X11Connection.h"

#include "shell/DictationActivity.h"
#include "core/Clock.h"
#include "ui/widget/control/FloatingWidgetManager.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

using namespace qh;

Q_DECLARE_METATYPE(QList<qh::wayland::SwayOutputArea>)

namespace {

// The window's bounding shape as another client sees it.
std::vector<QRect> boundingRects(Display *dpy, Window w)
{
    int count = 0, ordering = 0;
    XRectangle *rects = XShapeGetRectangles(dpy, w, ShapeBounding, &count, &ordering);
    std::vector<QRect> out;
    for (int i = 0; i < count; ++i)
        out.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    if (rects)
        XFree(rects);
    return out;
}

} // namespace

// The desktop changes the widget re-places itself on, as root property changes from another
// client (a window manager would make them).
class tst_X11WidgetPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rootPropertyChangesBecomeReasons()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display");
        x11::X11WidgetPlatform platform(x11::X11Connection::open(), [] { return false; });
        QStringList reasons;
        platform.watchDesktop([&](const QString &reason) { reasons << reason; });
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const Window root = DefaultRootWindow(dpy);
        const auto setCardinal = [&](const char *name, Atom type, unsigned long value) {
            XChangeProperty(dpy, root, XInternAtom(dpy, name, False), type, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&value), 1);
            XFlush(dpy);
        };
        setCardinal("_NET_CURRENT_DESKTOP", XA_CARDINAL, 1);
        QTRY_COMPARE(reasons.value(0), QStringLiteral("active space changed"));
        // A new active window, then that window going full screen.
        QWidget window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        setCardinal("_NET_ACTIVE_WINDOW", XA_WINDOW, window.winId());
        QTRY_COMPARE(reasons.value(1), QStringLiteral("app activation"));
        Atom fullScreen = XInternAtom(dpy, "_NET_WM_STATE_FULLSCREEN", False);
        XChangeProperty(dpy, Window(window.winId()), XInternAtom(dpy, "_NET_WM_STATE", False), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&fullScreen), 1);
        XFlush(dpy);
        QTRY_COMPARE(reasons.value(2), QStringLiteral("presentation options changed"));
        // No button is held; the mask is read from the server.
        QVERIFY(!platform.isMouseButtonHeld());
        XCloseDisplay(dpy);
    }

    // A desktop that draws its panels itself (GNOME Shell; Plasma's or a compositor's own bar
    // under XWayland) has no dock window to read a strut from: only the work area the window
    // manager publishes tells their room, and the widget keeps out of it.
    void workAreaKeepsTheWidgetOffPanelsWithoutWindows()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display");
        QScreen *screen = QGuiApplication::primaryScreen();
        const QRect whole = screen->geometry();
        const double dpr = screen->devicePixelRatio();
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const Window root = DefaultRootWindow(dpy);
        const Atom workArea = XInternAtom(dpy, "_NET_WORKAREA", False);
        // A 48-point panel along the bottom.
        const long area[4] = {0, 0, long(whole.width() * dpr), long((whole.height() - 48) * dpr)};
        XChangeProperty(dpy, root, workArea, XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(area), 4);
        XFlush(dpy);
        QTRY_COMPARE(screen->availableGeometry().bottom(), whole.bottom() - 48);

        auto platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; });
        FixedDictation controller; // idle throughout
        ManualClock clock;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.onboarding = widget::WidgetOnboardingPresence::completed;
        deps.platform = platform;
        widget::FloatingWidgetManager manager(std::move(deps));
        QTRY_VERIFY(manager.panel()->isVisible());
        QTRY_COMPARE(manager.panel()->geometry().bottom(), whole.bottom() - 48);

        XDeleteProperty(dpy, root, workArea);
        XCloseDisplay(dpy);
    }

    // A client taking _NET_WM_CM_S<screen> acts as the compositing manager: while it holds it
    // the translucent panel is whole; once it lets go the window is cut to what is drawn, and
    // it is whole again when a compositor comes back.
    // sway keeps zones for its bars and tells them only over its IPC: each reserved side
    // becomes a panel of the window list whose strut leaves the output its usable area, so the
    // widget stands above a bottom bar as it does above an X11 panel.
    void compositorBarsReserveTheirZones_data()
    {
        QTest::addColumn<QList<wayland::SwayOutputArea>>("outputs");
        QTest::addColumn<int>("output");
        QTest::addColumn<QList<QRect>>("bands");
        const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
        QTest::newRow("no bar")
            << QList<wayland::SwayOutputArea>{{QStringLiteral("A"), left, left}} << 0 << QList<QRect>{};
        QTest::newRow("bottom bar")
            << QList<wayland::SwayOutputArea>{{QStringLiteral("A"), left, QRect(0, 0, 1920, 1057)}} << 0
            << QList<QRect>{QRect(0, 1057, 1920, 23)};
        QTest::newRow("bottom bar on the shorter output beside")
            << QList<wayland::SwayOutputArea>{{QStringLiteral("A"), left, left}, {QStringLiteral("B"), right, QRect(1920, 0, 1280, 994)}}
            << 1 << QList<QRect>{QRect(1920, 994, 1280, 30)};
        QTest::newRow("left and top bars")
            << QList<wayland::SwayOutputArea>{{QStringLiteral("A"), left, left}, {QStringLiteral("B"), right, QRect(1960, 20, 1240, 1004)}}
            << 1 << QList<QRect>{QRect(1920, 0, 1280, 20), QRect(1920, 0, 40, 1024)};
    }
    void compositorBarsReserveTheirZones()
    {
        QFETCH(QList<wayland::SwayOutputArea>, outputs);
        QFETCH(int, output);
        QFETCH(QList<QRect>, bands);
        const auto bars = x11::X11WidgetPlatform::compositorBars(outputs);
        QList<QRect> seen;
        std::vector<widget::ReservedStrut> struts;
        for (const auto &bar : bars) {
            QCOMPARE(bar.ownerName, std::optional(QStringLiteral("Dock")));
            QVERIFY(bar.strut);
            seen << bar.bounds.toRect();
            struts.push_back(*bar.strut);
        }
        QCOMPARE(seen, bands);
        QRect layout;
        for (const auto &o : outputs)
            layout = layout.united(o.rect);
        const auto &o = outputs.at(output);
        QCOMPARE(widget::visibleAreaFromStruts(QRectF(o.rect), QSizeF(layout.size()), struts), QRectF(o.usable));
    }

    // A full-screen window covers the bar while its zone stays kept: the bar is no visible dock
    // there, so the widget goes down to the screen's edge over the video, as it does when a
    // full-screen window covers an X11 panel; the bar beside it, on another output, still shows.
    void compositorBarsUnderAFullScreenWindow()
    {
        const QRect left(0, 0, 1920, 1080), right(1920, 0, 1280, 1024);
        wayland::SwayOutputArea covered{QStringLiteral("A"), left, QRect(0, 0, 1920, 1057)};
        covered.fullScreen = true;
        const wayland::SwayOutputArea shown{QStringLiteral("B"), right, QRect(1920, 0, 1280, 994)};
        const auto bars = x11::X11WidgetPlatform::compositorBars({covered, shown});
        QCOMPARE(bars.size(), std::size_t(2));
        QCOMPARE(bars[0].bounds.toRect(), QRect(0, 1057, 1920, 23));
        QCOMPARE(bars[0].isOnscreen, std::optional(false));
        QCOMPARE(bars[1].bounds.toRect(), QRect(1920, 994, 1280, 30));
        QCOMPARE(bars[1].isOnscreen, std::optional(true));
    }

    void compositorOwnershipShapesThePanel()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display");
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(dpy));
        const Atom selection = XInternAtom(dpy, name.constData(), False);
        const Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        const auto own = [&](bool owned) {
            XSetSelectionOwner(dpy, selection, owned ? owner : None, CurrentTime);
            XSync(dpy, False);
        };
        own(true);

        auto platform = std::make_shared<x11::X11WidgetPlatform>(x11::X11Connection::open(), [] { return false; });
        QVERIFY(platform->hasCompositor());
        FixedDictation controller; // idle throughout
        ManualClock clock;
        widget::FloatingWidgetManager::Dependencies deps;
        deps.controller = &controller;
        deps.clock = &clock;
        deps.onboarding = widget::WidgetOnboardingPresence::completed;
        deps.platform = platform;
        widget::FloatingWidgetManager manager(std::move(deps));
        QWidget *panel = manager.panel();
        QVERIFY(panel->testAttribute(Qt::WA_TranslucentBackground));
        QTRY_VERIFY(panel->isVisible());
        const Window w = Window(panel->winId());
        const std::vector<QRect> whole{QRect(QPoint(), panel->size() * panel->devicePixelRatioF())};
        QCOMPARE(boundingRects(dpy, w), whole);

        own(false);
        QVERIFY(!platform->hasCompositor());
        const QRect pill = manager.state().hitRegions().front().toAlignedRect();
        QTRY_COMPARE(boundingRects(dpy, w), std::vector<QRect>{pill});

        own(true);
        QTRY_COMPARE(boundingRects(dpy, w), whole);
        XDestroyWindow(dpy, owner);
        XCloseDisplay(dpy);
    }
};

QTEST_MAIN(tst_X11WidgetPlatform)
#include "tst_X11WidgetPlatform.moc"
