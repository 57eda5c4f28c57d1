// The compositor's word of an activation (sway's or KWin's watch) next to X11's: X11 tells no
// switch between two Wayland-native windows, so while it names no active window the compositor's
// word is told as an activation; a switch to an X11 window is told once, from X11. Here the test
// stands in for the window manager on the root of the test desktop's X server.
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrontmostApplication.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace qh;

class tst_X11FrontmostApplication : public QObject {
    Q_OBJECT

    Display *m_dpy = nullptr;
    QList<Window> m_windows;

    Atom atom(const char *name) const { return XInternAtom(m_dpy, name, False); }
    Window root() const { return DefaultRootWindow(m_dpy); }
    Window makeWindow(const char *className)
    {
        const Window w = XCreateSimpleWindow(m_dpy, root(), 10, 10, 200, 100, 0, 0, 0);
        XClassHint hint{const_cast<char *>(className), const_cast<char *>(className)};
        XSetClassHint(m_dpy, w, &hint);
        XMapWindow(m_dpy, w);
        m_windows << w;
        return w;
    }
    void setActive(Window window)
    {
        const long v = long(window);
        XChangeProperty(m_dpy, root(), atom("_NET_ACTIVE_WINDOW"), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&v), 1);
        XSync(m_dpy, False);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_dpy = XOpenDisplay(nullptr);
        QVERIFY2(m_dpy, "no X server: run inside scripts/test-env");
    }
    void cleanupTestCase()
    {
        if (m_dpy)
            XCloseDisplay(m_dpy);
    }
    void cleanup()
    {
        XDeleteProperty(m_dpy, root(), atom("_NET_ACTIVE_WINDOW"));
        for (const Window w : std::as_const(m_windows))
            XDestroyWindow(m_dpy, w);
        m_windows.clear();
        XSync(m_dpy, False);
    }

    void compositorActivationIsToldWhereX11NamesNone_data()
    {
        QTest::addColumn<int>("x11Active");     // 0 none, 1 an X11 window (its notice read), 2 the same, unread,
                                                // 3 an X11 window then none (read), 4 an X11 window named just after
        QTest::addColumn<bool>("pauseLooks");   // an application is paused: the fallback is looked at each second
        QTest::addColumn<int>("told");          // activations after the compositor's word, X11's own included

        QTest::newRow("a native window after a native one") << 0 << false << 1;
        QTest::newRow("a native window while the pause looks, told once") << 0 << true << 1;
        QTest::newRow("an X11 window: X11 told it") << 1 << false << 0;
        // The compositor's word comes before our dispatch read X11's notice of the same switch.
        QTest::newRow("an X11 window whose notice waits: told once") << 2 << false << 1;
        // X11 tells the change to none; the compositor's word of the same switch tells nothing more.
        QTest::newRow("a native window after an X11 one: told once") << 3 << false << 1;
        // The compositor's word comes before XWayland names the window: X11 tells it, alone.
        QTest::newRow("an X11 window, the compositor first: told once") << 4 << false << 1;
    }
    void compositorActivationIsToldWhereX11NamesNone()
    {
        QFETCH(int, x11Active);
        QFETCH(bool, pauseLooks);
        QFETCH(int, told);

        setActive(None);
        auto connection = x11::X11Connection::open();
        QVERIFY(connection);
        X11FrontmostApplication frontmost(connection);
        frontmost.startObserving();
        QStringList compositorAnswer{QStringLiteral("org.example.Editor")};
        if (pauseLooks) {
            frontmost.setFallback([&] { return compositorAnswer; }, [] { return true; });
            QCOMPARE(frontmost.frontmostApplicationNames(), compositorAnswer);
        }
        QSignalSpy activated(&frontmost, &X11FrontmostApplication::applicationActivated);

        if (x11Active == 1) {
            setActive(makeWindow("xterm"));
            QTRY_COMPARE(activated.size(), 1);
            activated.clear();
        } else if (x11Active == 2) {
            setActive(makeWindow("xterm"));
            // The notice reaches our socket; the event loop that would read it does not run.
            QThread::msleep(100);
        } else if (x11Active == 3) {
            setActive(makeWindow("xterm"));
            QTRY_COMPARE(activated.size(), 1);
            activated.clear();
            setActive(None);
            QTRY_COMPARE(activated.size(), 1);
        }
        compositorAnswer = {QStringLiteral("org.example.Terminal")};
        frontmost.compositorActivated();
        if (x11Active == 4)
            setActive(makeWindow("xterm"));
        // Long enough for the pause's next look (each second) and any queued read.
        QTest::qWait(1300);
        QCOMPARE(activated.size(), told);
        if (x11Active == 0 || x11Active == 3)
            QCOMPARE(frontmost.frontmostApplicationNames(), pauseLooks ? compositorAnswer : QStringList{});
    }
};

QTEST_GUILESS_MAIN(tst_X11FrontmostApplication)
#include "tst_X11FrontmostApplication.moc"
