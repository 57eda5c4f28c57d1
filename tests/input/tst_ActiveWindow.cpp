// The top-level windows as the meetings' call scans read them, on the test desktop's X server with
// this test as the window manager's client list.
#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"

#include <QTest>
#include <QThread>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace qh;

class tst_ActiveWindow : public QObject {
    Q_OBJECT

    Display *m_dpy = nullptr;

    Window makeWindow(std::optional<long> pid, const char *wmClass)
    {
        const Window w = XCreateSimpleWindow(m_dpy, DefaultRootWindow(m_dpy), 0, 0, 10, 10, 0, 0, 0);
        if (pid)
            setPid(w, *pid);
        XClassHint hint{const_cast<char *>("instance"), const_cast<char *>(wmClass)};
        XSetClassHint(m_dpy, w, &hint);
        XSync(m_dpy, False);
        return w;
    }
    void setPid(Window w, long pid)
    {
        XChangeProperty(m_dpy, w, XInternAtom(m_dpy, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&pid), 1);
        XSync(m_dpy, False);
    }
    void list(const std::vector<Window> &windows)
    {
        std::vector<long> ids(windows.begin(), windows.end());
        XChangeProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "_NET_CLIENT_LIST", False), XA_WINDOW, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(ids.data()), int(ids.size()));
        XSync(m_dpy, False);
    }
    // An instance on a connection of its own, or on the shared one as the main thread's
    // components use it; there, settle() hands out the events as the event loop would between scans.
    struct Reader {
        std::shared_ptr<x11::X11Connection> connection;
        std::unique_ptr<ActiveWindow> windows;
        void settle() const
        {
            if (!connection)
                return;
            XSync(connection->display(), False);
            connection->dispatchPending();
        }
    };
    static Reader reader(bool shared)
    {
        if (!shared)
            return {nullptr, ActiveWindow::open()};
        auto connection = x11::X11Connection::open();
        return {connection, ActiveWindow::on(connection)};
    }

    static QStringList ids(const QList<ActiveWindow::Info> &infos)
    {
        QStringList out;
        for (const auto &i : infos)
            out << QStringLiteral("%1:%2").arg(i.applicationId).arg(i.pid.value_or(0));
        return out;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_dpy = XOpenDisplay(nullptr);
        if (!m_dpy)
            QFAIL("This test needs the test desktop: run it through scripts/test-env.");
    }
    void cleanupTestCase()
    {
        XDeleteProperty(m_dpy, DefaultRootWindow(m_dpy), XInternAtom(m_dpy, "_NET_CLIENT_LIST", False));
        XCloseDisplay(m_dpy);
    }

    // Each scan follows the list, windows that came and went included, and a window read before
    // its process was published is read again (the others are read once while listed); also when
    // the list is read again only after the window manager changed it.
    void clientWindowsFollowTheList_data()
    {
        QTest::addColumn<bool>("watching");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("settled");
        QTest::newRow("read every time") << false << false << false;
        QTest::newRow("read after a change") << true << false << false;
        QTest::newRow("shared connection, read every time") << false << true << false;
        QTest::newRow("shared connection, events handed out") << true << true << true;
        // A scan while notices still wait on the connection (one made inside another component's
        // handler, say) cannot tell a change from none.
        QTest::newRow("shared connection, events waiting") << true << true << false;
    }
    void clientWindowsFollowTheList()
    {
        QFETCH(bool, watching);
        QFETCH(bool, shared);
        QFETCH(bool, settled);
        const Reader under = reader(shared);
        ActiveWindow *windows = under.windows.get();
        QVERIFY(windows);
        const auto settle = [&] {
            if (settled)
                under.settle();
        };
        if (watching)
            windows->watchClientList();
        const Window call = makeWindow(4100, "Zoom");
        const Window late = makeWindow(std::nullopt, "Slack");
        list({call, late});
        settle();
        QCOMPARE(ids(windows->clientWindows()), (QStringList{"Zoom:4100", "Slack:0"}));
        settle();
        QCOMPARE(ids(windows->clientWindows()), (QStringList{"Zoom:4100", "Slack:0"}));

        setPid(late, 4200);
        const Window browser = makeWindow(4300, "firefox");
        list({late, browser});
        XDestroyWindow(m_dpy, call);
        XSync(m_dpy, False);
        settle();
        QCOMPARE(ids(windows->clientWindows()), (QStringList{"Slack:4200", "firefox:4300"}));
        settle();
        QCOMPARE(ids(windows->clientWindows()), (QStringList{"Slack:4200", "firefox:4300"}));
        list({browser});
        settle();
        QCOMPARE(ids(windows->clientWindows()), (QStringList{"firefox:4300"}));
        XDestroyWindow(m_dpy, browser);
        XDestroyWindow(m_dpy, late);
    }

    // An application that quits frees its window ids and the next one to connect is given the
    // same: its windows are described afresh, not as the ones that went.
    void aReusedWindowIdIsDescribedAfresh_data()
    {
        QTest::addColumn<bool>("shared");
        QTest::newRow("own connection") << false;
        QTest::newRow("shared connection") << true;
    }
    void aReusedWindowIdIsDescribedAfresh()
    {
        QFETCH(bool, shared);
        const Reader under = reader(shared);
        ActiveWindow *windows = under.windows.get();
        QVERIFY(windows);
        windows->watchClientList();
        const auto client = [](long pid, const char *wmClass) {
            Display *other = XOpenDisplay(nullptr);
            const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
            XChangeProperty(other, w, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char *>(&pid), 1);
            XClassHint hint{const_cast<char *>("instance"), const_cast<char *>(wmClass)};
            XSetClassHint(other, w, &hint);
            XSync(other, False);
            return std::pair(other, w);
        };
        auto [first, firstWindow] = client(6100, "Zoom");
        list({firstWindow});
        QCOMPARE(ids(windows->clientWindows()), QStringList{"Zoom:6100"});
        XCloseDisplay(first);
        auto [second, secondWindow] = client(6200, "Webex");
        list({secondWindow});
        under.settle();
        QCOMPARE(ids(windows->clientWindows()), QStringList{"Webex:6200"});
        if (secondWindow != firstWindow)
            qInfo("the server gave the second application other ids this time");
        XCloseDisplay(second);
        list({});
    }

    // The call scans on the main thread and the microphone-holders monitor on its own thread list
    // the windows through one instance at the same time.
    void twoThreadsListAtOnce()
    {
        auto windows = ActiveWindow::open();
        QVERIFY(windows);
        std::vector<Window> listed;
        for (int i = 0; i < 8; ++i)
            listed.push_back(makeWindow(5000 + i, "Teams"));
        list(listed);
        const auto scan = [&] {
            int complete = 0;
            for (int i = 0; i < 300; ++i)
                complete += windows->clientWindows().size() == 8 && windows->query() == std::nullopt ? 1 : 0;
            return complete;
        };
        int other = 0;
        std::unique_ptr<QThread> thread(QThread::create([&] { other = scan(); }));
        thread->start();
        const int own = scan();
        QVERIFY(thread->wait(60'000));
        QCOMPARE(own, 300);
        QCOMPARE(other, 300);
        for (const Window w : listed)
            XDestroyWindow(m_dpy, w);
        list({});
    }
};

QTEST_GUILESS_MAIN(tst_ActiveWindow)
#include "tst_ActiveWindow.moc"
