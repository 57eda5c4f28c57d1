#include "platform/x11/X11WidgetPlatform.h"

#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace qh;

// The desktop changes the widget re-places itself on, as root property changes from another
// client (a window manager would make them).
class tst_X11WidgetPlatform : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void rootPropertyChangesBecomeReasons()
    {
        if (QGuiApplication::platformName() != QStringLiteral("xcb"))
            QSKIP("needs an X display");
        x11::X11WidgetPlatform platform;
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
};

QTEST_MAIN(tst_X11WidgetPlatform)
#include "tst_X11WidgetPlatform.moc"
