// The active X11 window as the paste routes and the frontmost application read it: the window
// manager's _NET_ACTIVE_WINDOW where it keeps one, the window holding the input focus where none
// runs. A manager that names no active window leaves the focus on a window of its own (KWin's
// under XWayland while a Wayland-native window is active): no X11 window is active then.
#include "core/Clock.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/XWindowSystem.h"

#include <QTest>

#include <optional>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <unistd.h>

using namespace qh;

class tst_XWindowSystem : public QObject {
    Q_OBJECT

    Atom atom(const char *name) const { return XInternAtom(m_dpy, name, False); }
    Window root() const { return DefaultRootWindow(m_dpy); }
    Window makeWindow(bool application)
    {
        const Window w = XCreateSimpleWindow(m_dpy, root(), 10, 10, application ? 200 : 1, application ? 100 : 1, 0, 0, 0);
        if (application) {
            const long pid = long(::getpid());
            XChangeProperty(m_dpy, w, atom("_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&pid), 1);
        }
        XMapWindow(m_dpy, w);
        m_windows << w;
        return w;
    }
    void setWindowProperty(Window on, const char *name, Window value)
    {
        const long v = long(value);
        XChangeProperty(m_dpy, on, atom(name), XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char *>(&v), 1);
    }
    // An EWMH window manager's marks on the root: its check window, and what it says it keeps.
    void standInManager(bool keepsActiveWindow)
    {
        const Window check = XCreateSimpleWindow(m_dpy, root(), -1, -1, 1, 1, 0, 0, 0);
        m_windows << check;
        setWindowProperty(check, "_NET_SUPPORTING_WM_CHECK", check);
        setWindowProperty(root(), "_NET_SUPPORTING_WM_CHECK", check);
        const long supported[] = {long(atom("_NET_SUPPORTING_WM_CHECK")), long(atom("_NET_WM_PID")),
                                  long(atom("_NET_ACTIVE_WINDOW"))};
        XChangeProperty(m_dpy, root(), atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(supported), keepsActiveWindow ? 3 : 2);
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
        for (const char *name : {"_NET_SUPPORTING_WM_CHECK", "_NET_SUPPORTED", "_NET_ACTIVE_WINDOW"})
            XDeleteProperty(m_dpy, root(), atom(name));
        for (const Window w : std::as_const(m_windows))
            XDestroyWindow(m_dpy, w);
        m_windows.clear();
        XSetInputFocus(m_dpy, PointerRoot, RevertToPointerRoot, CurrentTime);
        XSync(m_dpy, False);
    }

    void activeWindow_data()
    {
        QTest::addColumn<int>("manager"); // 0 none, 1 keeps _NET_ACTIVE_WINDOW, 2 a manager that does not
        QTest::addColumn<bool>("namesTheApplication");
        QTest::addColumn<bool>("focusOnTheApplication"); // else on a window of the manager's own
        QTest::addColumn<bool>("applicationActive");
        QTest::newRow("no manager: the focused window") << 0 << false << true << true;
        QTest::newRow("the manager names it") << 1 << true << false << true;
        QTest::newRow("the manager names none: a native window is active") << 1 << false << false << false;
        QTest::newRow("the manager names none, focus left on the window") << 1 << false << true << false;
        QTest::newRow("a manager without _NET_ACTIVE_WINDOW: the focus") << 2 << false << true << true;
    }
    void activeWindow()
    {
        QFETCH(int, manager);
        QFETCH(bool, namesTheApplication);
        QFETCH(bool, focusOnTheApplication);
        QFETCH(bool, applicationActive);
        const Window application = makeWindow(true);
        const Window parked = makeWindow(false);
        if (manager)
            standInManager(manager == 1);
        if (manager == 1)
            setWindowProperty(root(), "_NET_ACTIVE_WINDOW", namesTheApplication ? application : None);
        XSync(m_dpy, False);
        XSetInputFocus(m_dpy, focusOnTheApplication ? application : parked, RevertToPointerRoot, CurrentTime);
        XSync(m_dpy, False);
        XWindowSystem windows(x11::X11Connection::open(), SystemClock::monotonic());
        QVERIFY(windows.isAvailable());
        QCOMPARE(windows.activeWindow(), applicationActive ? quint64(application) : quint64(0));
    }

    // Bringing a process's window forward: the answer comes as soon as the window is in front,
    // at once for a process without a window, and the look at the deadline still counts.
    // Without a window manager the request changes nothing; the test moves the focus itself.
    void activateWaitsForTheWindowToComeForward_data()
    {
        QTest::addColumn<bool>("hasWindow");
        QTest::addColumn<int>("forwardAtMs"); // -1: never
        QTest::addColumn<bool>("activated");
        QTest::addColumn<int>("answeredAtMs");
        QTest::newRow("no window: false at once") << false << -1 << false << 0;
        QTest::newRow("in front after 120 ms") << true << 120 << true << 130;
        QTest::newRow("never in front: false at the deadline") << true << -1 << false << 300;
        QTest::newRow("in front only at the last look") << true << 290 << true << 300;
    }
    void activateWaitsForTheWindowToComeForward()
    {
        QFETCH(bool, hasWindow);
        QFETCH(int, forwardAtMs);
        QFETCH(bool, activated);
        QFETCH(int, answeredAtMs);
        const Window parked = makeWindow(false);
        const Window application = hasWindow ? makeWindow(true) : None;
        XSync(m_dpy, False);
        XSetInputFocus(m_dpy, parked, RevertToPointerRoot, CurrentTime);
        XSync(m_dpy, False);
        ManualClock clock;
        XWindowSystem windows(x11::X11Connection::open(), clock);
        QVERIFY(windows.isAvailable());

        int elapsedMs = 0;
        std::optional<bool> result;
        std::optional<int> answeredAt;
        auto run = [&]() -> QCoro::Task<void> {
            result = co_await windows.activate(qint32(::getpid()), std::chrono::milliseconds(300));
            answeredAt = elapsedMs;
        };
        auto task = run();
        while (!result && elapsedMs < 1000) {
            if (elapsedMs == forwardAtMs) {
                XSetInputFocus(m_dpy, application, RevertToPointerRoot, CurrentTime);
                XSync(m_dpy, False);
            }
            elapsedMs += 10;
            clock.advance(std::chrono::milliseconds(10));
        }
        QVERIFY(result.has_value());
        QCOMPARE(*result, activated);
        QCOMPARE(*answeredAt, answeredAtMs);
    }

private:
    Display *m_dpy = nullptr;
    QList<Window> m_windows;
};

QTEST_GUILESS_MAIN(tst_XWindowSystem)
#include "tst_XWindowSystem.moc"
