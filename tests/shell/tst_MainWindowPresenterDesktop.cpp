#include "shell/MainWindowPresenter.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QTest>
#include <QWidget>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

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
        MainWindowPresenter presenter;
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

        MainWindowPresenter presenter;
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
};

QTEST_MAIN(tst_MainWindowPresenterDesktop)
#include "tst_MainWindowPresenterDesktop.moc"
