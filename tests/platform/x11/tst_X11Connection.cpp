#include "platform/x11/X11Connection.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <functional>
#include <memory>
#include <vector>

using namespace qh;

namespace {

// Another client of the same X server, changing a property of the root window.
struct OtherClient {
    Display *dpy = XOpenDisplay(nullptr);
    ~OtherClient()
    {
        if (dpy)
            XCloseDisplay(dpy);
    }
    void touchRoot(Atom property, unsigned long value)
    {
        XChangeProperty(dpy, DefaultRootWindow(dpy), property, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<unsigned char *>(&value), 1);
        XSync(dpy, False);
    }
};

// Runs the event loop as the application's runs, waiting for events between passes (which
// QTRY_* does not), until `done` holds or a bound passes.
bool runEventLoopUntil(const std::function<bool()> &done)
{
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(20);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return done();
}

} // namespace

class tst_X11Connection : public QObject {
    Q_OBJECT

    std::shared_ptr<x11::X11Connection> m_connection;
    Atom m_property = None;
    OtherClient m_other;

    // Property changes of the root seen by a subscriber, and the bursts it was told of.
    struct Seen {
        int events = 0;
        int bursts = 0;
    };
    std::shared_ptr<void> watch(Seen &seen)
    {
        return m_connection->subscribe(
            [this, &seen](const XEvent &event) {
                if (event.type == PropertyNotify && event.xproperty.atom == m_property)
                    ++seen.events;
            },
            [&seen] { ++seen.bursts; });
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_connection = x11::X11Connection::open();
        if (!m_connection)
            QSKIP("needs an X display (scripts/test-env)");
        QVERIFY(m_other.dpy);
        Display *dpy = m_connection->display();
        m_property = XInternAtom(dpy, "QUILLHAVEN_TEST_CONNECTION", False);
        XSelectInput(dpy, DefaultRootWindow(dpy), PropertyChangeMask);
        XSync(dpy, False);
    }

    // Every subscriber sees each event, and hears once of the burst it came in.
    void everySubscriberSeesEachEvent()
    {
        Seen first, second;
        auto a = watch(first);
        auto b = watch(second);
        m_other.touchRoot(m_property, 1);
        m_other.touchRoot(m_property, 2);
        QTRY_COMPARE(first.events, 2);
        QTRY_COMPARE(second.events, 2);
        QVERIFY(first.bursts >= 1 && first.bursts <= first.events);
        QCOMPARE(second.bursts, first.bursts);

        // Once its handle is gone, a subscriber hears nothing more.
        b.reset();
        m_other.touchRoot(m_property, 3);
        QTRY_COMPARE(first.events, 3);
        QCOMPARE(second.events, 2);
    }

    // An event that Xlib read off the socket while one component waited for a reply (here an
    // XSync on the shared connection) still reaches the subscribers: the socket has nothing left
    // to wake the notifier, so the connection looks at Xlib's queue before the loop waits.
    void anEventReadDuringARequestIsStillHandedOut()
    {
        Seen seen;
        auto handle = watch(seen);
        m_other.touchRoot(m_property, 4);
        XSync(m_connection->display(), False); // reads the event into Xlib's queue
        QVERIFY(XEventsQueued(m_connection->display(), QueuedAlready) > 0);
        QVERIFY(runEventLoopUntil([&] { return seen.events == 1; }));
    }

    // A handler may drop its own subscription, and subscribe another, while it runs.
    void aHandlerMayUnsubscribeItself()
    {
        int calls = 0;
        Seen later;
        std::shared_ptr<void> self, added;
        self = m_connection->subscribe([&](const XEvent &event) {
            if (event.type != PropertyNotify || event.xproperty.atom != m_property)
                return;
            ++calls;
            self.reset();
            added = watch(later);
        });
        m_other.touchRoot(m_property, 5);
        QTRY_COMPARE(calls, 1);
        m_other.touchRoot(m_property, 6);
        QTRY_COMPARE(later.events, 1);
        QCOMPARE(calls, 1);
    }

    // Two components select events on one window of another client: when one of them lets its
    // selection go, the other still hears its events, and once both went none arrive.
    void aSelectionEndsOnlyItsOwnEvents()
    {
        const Window window = XCreateSimpleWindow(m_other.dpy, DefaultRootWindow(m_other.dpy), 0, 0, 10, 10, 0, 0, 0);
        XSync(m_other.dpy, False);
        int properties = 0, destroyed = 0;
        auto handle = m_connection->subscribe([&](const XEvent &event) {
            properties += event.type == PropertyNotify && event.xproperty.window == window;
            destroyed += event.type == DestroyNotify && event.xdestroywindow.window == window;
        });
        const auto touch = [&](unsigned long value) {
            XChangeProperty(m_other.dpy, window, m_property, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&value), 1);
            XSync(m_other.dpy, False);
        };
        auto properties1 = m_connection->selectInput(window, PropertyChangeMask);
        auto destruction = m_connection->selectInput(window, StructureNotifyMask);
        auto properties2 = m_connection->selectInput(window, PropertyChangeMask);
        // The server takes each client's requests in its own order: only a round trip makes sure
        // the selection holds before the other client changes the property.
        XSync(m_connection->display(), False);
        touch(1);
        QTRY_COMPARE(properties, 1);

        properties1.reset();
        XSync(m_connection->display(), False);
        touch(2);
        QTRY_COMPARE(properties, 2);

        properties2.reset();
        XSync(m_connection->display(), False);
        touch(3);
        XSync(m_connection->display(), False);
        m_connection->dispatchPending();
        QCOMPARE(properties, 2);

        XDestroyWindow(m_other.dpy, window);
        XSync(m_other.dpy, False);
        QTRY_COMPARE(destroyed, 1);
        destruction.reset();
        XSync(m_connection->display(), False);
    }
};

QTEST_GUILESS_MAIN(tst_X11Connection)
#include "tst_X11Connection.moc"
