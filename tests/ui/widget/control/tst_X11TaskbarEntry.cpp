// Our windows' taskbar entries as X11 sees them, under the test environment's Xvfb. Xvfb runs
// no window manager, so for a mapped window the test takes that part and reads the request.
#include "platform/x11/X11TaskbarEntry.h"
#include "platform/x11/X11WindowStates.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool s_redirectRefused = false;

int recordError(Display *, XErrorEvent *)
{
    s_redirectRefused = true;
    return 0;
}

// The names of a window's _NET_WM_WINDOW_TYPE atoms, as the window manager reads them.
QStringList windowTypeNames(QWidget *window)
{
    QStringList names;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display *dpy = x11 ? x11->display() : nullptr;
    if (!dpy)
        return names;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(dpy, Window(window->winId()), XInternAtom(dpy, "_NET_WM_WINDOW_TYPE", False), 0, 16, False,
                           XA_ATOM, &type, &format, &count, &after, &data)
            == Success
        && data && format == 32) {
        const auto *atoms = reinterpret_cast<const unsigned long *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char *name = XGetAtomName(dpy, Atom(atoms[i]));
            names << QString::fromLatin1(name);
            XFree(name);
        }
    }
    if (data)
        XFree(data);
    return names;
}

} // namespace

class tst_X11TaskbarEntry : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Before the window is mapped the entry is its own state, and Qt's states at map time join it.
    void unmappedWindowCarriesTheState()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        QWidget window;
        window.resize(300, 200);
        qh::x11::setTaskbarEntry(&window, false);
        QVERIFY(qh::x11::windowStateNames(&window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(qh::x11::windowStateNames(&window).contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")));
        window.setWindowState(Qt::WindowMaximized);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList mapped = qh::x11::windowStateNames(&window);
        QVERIFY(mapped.contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        QVERIFY(mapped.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")));
        window.hide();
        qh::x11::setTaskbarEntry(&window, true);
        QVERIFY(!qh::x11::windowStateNames(&window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
    }

    // A tool window nothing configured stays off the taskbar. One without a parent (the
    // permission guide, shown beside the desktop's settings) is typed a normal window, also when
    // shown again: KWin hides an inactive application's utility windows, so the guide vanished as
    // the settings it points into came forward. One over our own window keeps Qt's utility type.
    void toolWindowsNothingConfiguredAreKept()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        qh::x11::keepToolWindowsOffTaskbar();
        QWidget owner;
        owner.resize(300, 200);
        QWidget standalone(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        QWidget child(&owner, Qt::Tool | Qt::FramelessWindowHint);
        for (QWidget *window : {&standalone, &child})
            window->resize(200, 80);
        for (int showing = 0; showing < 2; ++showing) {
            standalone.show();
            child.show();
            QVERIFY(QTest::qWaitForWindowExposed(&standalone));
            QVERIFY(QTest::qWaitForWindowExposed(&child));
            for (QWidget *window : {&standalone, &child})
                QVERIFY(qh::x11::windowStateNames(window).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
            const QStringList standaloneType = windowTypeNames(&standalone);
            QVERIFY2(standaloneType.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL"))
                         && !standaloneType.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")),
                     qPrintable(standaloneType.join(u' ')));
            const QStringList childType = windowTypeNames(&child);
            QVERIFY2(childType.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_UTILITY")), qPrintable(childType.join(u' ')));
            standalone.hide();
            child.hide();
        }
    }

    // Once mapped, the window manager owns the state: it is asked, removal and addition alike.
    void mappedWindowAsksTheWindowManager()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs the X11 platform");
        QWidget window;
        window.resize(300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        Display *wm = XOpenDisplay(nullptr);
        QVERIFY(wm);
        XErrorHandler previous = XSetErrorHandler(recordError);
        s_redirectRefused = false;
        XSelectInput(wm, DefaultRootWindow(wm), SubstructureRedirectMask);
        XSync(wm, False);
        XSetErrorHandler(previous);
        if (s_redirectRefused) {
            XCloseDisplay(wm);
            QSKIP("a window manager runs on this display");
        }
        const auto nextRequest = [wm]() -> std::optional<XClientMessageEvent> {
            for (int i = 0; i < 500; ++i) {
                while (XPending(wm) > 0) {
                    XEvent event;
                    XNextEvent(wm, &event);
                    if (event.type == ClientMessage)
                        return event.xclient;
                }
                QTest::qWait(10);
            }
            return std::nullopt;
        };
        const Atom state = XInternAtom(wm, "_NET_WM_STATE", False);
        const Atom skipTaskbar = XInternAtom(wm, "_NET_WM_STATE_SKIP_TASKBAR", False);
        const Atom skipPager = XInternAtom(wm, "_NET_WM_STATE_SKIP_PAGER", False);
        for (const bool shown : {false, true}) {
            qh::x11::setTaskbarEntry(&window, shown);
            const auto request = nextRequest();
            QVERIFY(request);
            QCOMPARE(request->message_type, state);
            QCOMPARE(request->window, Window(window.winId()));
            QCOMPARE(request->data.l[0], shown ? 0L : 1L); // remove / add
            QCOMPARE(Atom(request->data.l[1]), skipTaskbar);
            QCOMPARE(Atom(request->data.l[2]), skipPager);
        }
        XCloseDisplay(wm);
    }
};

QTEST_MAIN(tst_X11TaskbarEntry)
#include "tst_X11TaskbarEntry.moc"
