#include "shell/MainWindowPresenter.h"

#include "platform/x11/X11WindowActivation.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTest>
#include <QWidget>

#include <memory>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

using namespace qh;

namespace {

Window activeWindow(Display *dpy)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), 0, 1, False, XA_WINDOW,
                       &type, &format, &items, &after, &data);
    const Window window = data && items == 1 ? *reinterpret_cast<Window *>(data) : 0;
    if (data)
        XFree(data);
    return window;
}

bool hasWindowManager(Display *dpy)
{
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                       XA_WINDOW, &type, &format, &items, &after, &data);
    const bool found = data && items == 1;
    if (data)
        XFree(data);
    return found;
}

// As the user clicking it in the taskbar: the window manager activates another client's window.
void activateThroughPager(Display *dpy, Window window)
{
    XEvent request{};
    request.xclient.type = ClientMessage;
    request.xclient.window = window;
    request.xclient.message_type = XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False);
    request.xclient.format = 32;
    request.xclient.data.l[0] = 2;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
    XFlush(dpy);
}

// The server's time now, read from a property change on `window`.
Time serverTime(Display *dpy, Window window)
{
    XSelectInput(dpy, window, PropertyChangeMask);
    XChangeProperty(dpy, window, XInternAtom(dpy, "_QH_TEST_TIME", False), XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    XWindowEvent(dpy, window, PropertyChangeMask, &event);
    return event.xproperty.time;
}

// The user types in `window` and then clicks our tray icon. The click is input the server counts
// but reaches us over D-Bus, not as an X event; the desktop's shell, where the icon is, stamps
// it as the user's latest input. Here the window's toolkit stamps it (_NET_WM_USER_TIME, as GTK
// and Qt do at each press), later than any event our connection can have seen.
void typeThenClickTray(Display *dpy, Window window)
{
    const KeyCode key = XKeysymToKeycode(dpy, XK_a);
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    XTestFakeMotionEvent(dpy, -1, 5, 5, CurrentTime);
    XSync(dpy, False);
    const Time clicked = serverTime(dpy, window);
    Time stamp = serverTime(dpy, window);
    while (stamp <= clicked)
        stamp = serverTime(dpy, window);
    const long value = long(stamp);
    XChangeProperty(dpy, window, XInternAtom(dpy, "_NET_WM_USER_TIME", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(&value), 1);
    XSync(dpy, False);
}

// The window operations the application hands the presenter on X11; `own` is the connection
// the user's last input is read on.
MainWindowPresenter::WindowOps windowOpsOnX11(Display *own)
{
    return MainWindowPresenter::WindowOps::live([own](QWidget *window) { x11::activateOnUsersBehalf(window, own); });
}

QStringList s_messages;
QtMessageHandler s_previous = nullptr;

void keepMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (context.category && QLatin1String(context.category) == QLatin1String("quillhaven.shell.mainwindow"))
        s_messages << message;
    if (s_previous)
        s_previous(type, context, message);
}

} // namespace

// The presenter over the real application and a window manager, which answers an activation
// request some turns after it was made.
class tst_MainWindowPresenterDesktop : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void minimisedWindowComesBack()
    {
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const bool wm = hasWindowManager(dpy);
        XCloseDisplay(dpy);
        if (!wm)
            QSKIP("needs a window manager; runs as shell/tst_MainWindowPresenterDesktop_openbox");
        QWidget main;
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.showMinimized();
        QTRY_VERIFY(main.isMinimized());
        QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        const std::unique_ptr<Display, int (*)(Display *)> own(XOpenDisplay(nullptr), XCloseDisplay);
        QVERIFY(own);
        MainWindowPresenter presenter(MainWindowPresenter::System::live(), windowOpsOnX11(own.get()));
        presenter.setMainWindow(&main);
        presenter.show();
        QTRY_VERIFY(main.isActiveWindow());
        QVERIFY(!main.isMinimized());
    }

    void activationGrantedLaterIsNoRefusal()
    {
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        if (!hasWindowManager(other))
            QSKIP("needs a window manager; runs as shell/tst_MainWindowPresenterDesktop_openbox");
        QLoggingCategory::setFilterRules(QStringLiteral("quillhaven.shell.mainwindow.info=true"));

        QWidget main;
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        // Another application's window takes the focus.
        const Window editor = XCreateSimpleWindow(other, DefaultRootWindow(other), 500, 100, 300, 200, 0, 0, 0xffffff);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(other, editor, &hints);
        XMapWindow(other, editor);
        XSync(other, False);
        activateThroughPager(other, editor);
        QTRY_COMPARE(activeWindow(other), editor);
        QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);

        const std::unique_ptr<Display, int (*)(Display *)> own(XOpenDisplay(nullptr), XCloseDisplay);
        QVERIFY(own);
        MainWindowPresenter presenter(MainWindowPresenter::System::live(), windowOpsOnX11(own.get()));
        presenter.setMainWindow(&main);
        s_previous = qInstallMessageHandler(keepMessage);
        presenter.show();
        QTRY_VERIFY(main.isActiveWindow());
        QTRY_COMPARE(activeWindow(other), Window(main.winId()));
        QCoreApplication::processEvents();
        qInstallMessageHandler(s_previous);
        QCOMPARE(s_messages, QStringList());

        XDestroyWindow(other, editor);
        XCloseDisplay(other);
    }

    // The user typed in another application's window, then clicked our tray icon: the click
    // reaches us over D-Bus, so our connection holds no event as recent as that typing, and a
    // window manager that prevents focus stealing refuses an activation stamped with our time.
    void comesForwardOverTheWindowTheUserTypedIn()
    {
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        if (!hasWindowManager(other))
            QSKIP("needs a window manager; runs as shell/tst_MainWindowPresenterDesktop_openbox and _mutter");
        QWidget main;
        main.resize(400, 300);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));

        const Window editor = XCreateSimpleWindow(other, DefaultRootWindow(other), 500, 100, 300, 200, 0, 0, 0xffffff);
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(other, editor, &hints);
        XMapWindow(other, editor);
        XSync(other, False);
        activateThroughPager(other, editor);
        QTRY_COMPARE(activeWindow(other), editor);
        QTRY_VERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        QCoreApplication::processEvents();
        typeThenClickTray(other, editor);

        const std::unique_ptr<Display, int (*)(Display *)> own(XOpenDisplay(nullptr), XCloseDisplay);
        QVERIFY(own);
        MainWindowPresenter presenter(MainWindowPresenter::System::live(), windowOpsOnX11(own.get()));
        presenter.setMainWindow(&main);
        presenter.show();
        QTRY_COMPARE(activeWindow(other), Window(main.winId()));
        QTRY_VERIFY(main.isActiveWindow());

        XDestroyWindow(other, editor);
        XCloseDisplay(other);
    }
};

QTEST_MAIN(tst_MainWindowPresenterDesktop)
#include "tst_MainWindowPresenterDesktop.moc"
