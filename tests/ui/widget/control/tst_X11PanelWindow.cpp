// The widget's window as X11 sees it, under the test environment's Xvfb.
#include "platform/x11/X11PanelWindow.h"
#include "platform/x11/X11WindowShapes.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

class tst_X11PanelWindow : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Configures a widget through the helpers under test, then reads the result back over a
    // separate connection. That proves the settings reached the server and are not just held by
    // Qt.
    void panelHintsAndInputShape()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.resize(460, 164);
        // Done before show(), since the server looks at override-redirect when a window is mapped:
        // if set, the map request goes past any window manager.
        qh::x11::configurePanelWindow(&panel);
        QVERIFY(qh::x11::setInputShape(&panel, {QRect(190, 120, 80, 30)}));
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));

        Display *dpy = XOpenDisplay(nullptr); // another client's view
        QVERIFY(dpy);
        const Window w = Window(panel.winId());
        // No window manager stacks it, so none puts a full-screen window over it.
        QVERIFY(!qh::x11::isXWaylandDisplay());
        XWindowAttributes attributes{};
        QVERIFY(XGetWindowAttributes(dpy, w, &attributes));
        QCOMPARE(attributes.override_redirect, True);
        XWMHints *hints = XGetWMHints(dpy, w);
        QVERIFY(hints);
        // The input field means something only when this flag is set. False there says that the
        // window does not want keyboard focus.
        QVERIFY(hints->flags & InputHint);
        QCOMPARE(hints->input, False);
        XFree(hints);

        // Reads a property holding a list of atoms and returns their names in order. A property
        // that is absent or of another type gives an empty list, so the checks below fail instead
        // of reading bad data.
        const auto atoms = [&](const char *property) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char *data = nullptr;
            QStringList names;
            if (XGetWindowProperty(dpy, w, XInternAtom(dpy, property, False), 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                                   &data) == Success && data) {
                for (unsigned long i = 0; i < count; ++i) {
                    char *name = XGetAtomName(dpy, reinterpret_cast<Atom *>(data)[i]);
                    names << QString::fromLatin1(name);
                    XFree(name);
                }
                XFree(data);
            }
            return names;
        };
        // The order counts: a window manager takes the first type it knows, so the notification
        // type must lead and utility is the fallback.
        QCOMPARE(atoms("_NET_WM_WINDOW_TYPE").value(0), QStringLiteral("_NET_WM_WINDOW_TYPE_NOTIFICATION"));
        QVERIFY(atoms("_NET_WM_WINDOW_TYPE").contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")));
        for (const char *state : {"_NET_WM_STATE_ABOVE", "_NET_WM_STATE_STICKY", "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"})
            QVERIFY2(atoms("_NET_WM_STATE").contains(QLatin1String(state)), state);

        // Rectangles come in device pixels relative to the window. A window whose input shape was
        // never set reports one rectangle over its whole area, so an empty result means a shape
        // that was set to nothing.
        const auto inputRects = [&] {
            int count = 0, ordering = 0;
            XRectangle *rects = XShapeGetRectangles(dpy, w, ShapeInput, &count, &ordering);
            std::vector<QRect> result;
            for (int i = 0; i < count; ++i)
                result.emplace_back(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
            if (rects)
                XFree(rects);
            return result;
        };
        // setInputShape takes Qt's logical units while the server counts device pixels. At a ratio
        // of 2 the expected rectangle is 380, 240 with size 160 by 60; fractional edges are
        // rounded outwards.
        const double dpr = panel.devicePixelRatioF();
        // The shape is set on Qt's connection and read on this one: the server may take the
        // query first, so wait for it.
        QTRY_COMPARE(inputRects(), (std::vector<QRect>{QRectF(190 * dpr, 120 * dpr, 80 * dpr, 30 * dpr).toAlignedRect()}));
        QVERIFY(qh::x11::setInputShape(&panel, {}));
        QTRY_VERIFY(inputRects().empty()); // every click passes through
        // Xvfb alone runs no compositing manager.
        QVERIFY(!qh::x11::hasCompositor());
        XCloseDisplay(dpy);
    }
};

QTEST_MAIN(tst_X11PanelWindow)
#include "tst_X11PanelWindow.moc"
