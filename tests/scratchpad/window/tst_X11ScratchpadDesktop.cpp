/*
 * Exercises the X11 side of the scratchpad against a running X server: who receives a click, which
 * application is active, and whether a paste was the user's or our own. One connection, observer,
 * desktop and test input are set up once and shared by the tests, so a test that changes server
 * state puts it back or publishes a fresh one. Input is observed on another thread, so expected
 * changes are polled for, while expected silence is checked after a sync or a fixed wait.
 */
#include "X11TestInput.h"

#include "core/Clock.h"
#include "input/OwnKeystrokeLedger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11FrontmostApplication.h"
#include "platform/x11/X11InputObserver.h"
#include "platform/x11/X11ScratchpadDesktop.h"
#include "scratchpad/session/ScratchpadCopyWatch.h"
#include "scratchpad/session/ScratchpadInputFocus.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/shape.h>

using namespace qh;
using namespace qh::test;

// The focus claim and the copy watch on a real X server, "the other application" being a window
// of the test input's own client.
class tst_X11ScratchpadDesktop : public QObject {
    Q_OBJECT

private:
    // Destroyed in reverse order: the desktop goes before the observer it was given by reference.
    std::shared_ptr<x11::X11Connection> m_connection;
    std::unique_ptr<X11InputObserver> m_observer;
    std::unique_ptr<X11ScratchpadDesktop> m_desktop;
    std::unique_ptr<X11TestInput> m_input;

    // Sends the same four key events either way; what differs is the announcement in the ledger
    // and the device they come from. The announced list has to match the posted keys in code,
    // direction and order.
    void pressCtrlV(bool own)
    {
        if (own) {
            // As the paste engine does: announced, then posted through the core XTEST device.
            Display *dpy = XOpenDisplay(nullptr);
            const int ctrl = XKeysymToKeycode(dpy, XStringToKeysym("Control_L"));
            const int v = XKeysymToKeycode(dpy, XStringToKeysym("v"));
            XCloseDisplay(dpy);
            // Announced before the first key is posted, since the observer runs on its own thread
            // and could otherwise meet a key the ledger does not know yet.
            const quint64 ticket = OwnKeystrokeLedger::shared().announce({{ctrl, true}, {v, true}, {v, false}, {ctrl, false}});
            m_input->xtestKey("Control_L", true);
            m_input->xtestKey("v", true);
            m_input->xtestKey("v", false);
            m_input->xtestKey("Control_L", false);
            OwnKeystrokeLedger::shared().finished(ticket);
            return;
        }
        m_input->key("Control_L", true);
        m_input->key("v", true);
        m_input->key("v", false);
        m_input->key("Control_L", false);
    }

private Q_SLOTS:
    // QtTest runs none of the tests if a check fails here, so they use these members without
    // testing them again.
    void initTestCase()
    {
        auto observer = X11InputObserver::create();
        // The message may be evaluated even when the check passes, so error() is asked for only
        // when there is one.
        QVERIFY2(observer.ok(), qPrintable(observer.ok() ? QString() : observer.error().message));
        m_observer = std::move(*observer);
        m_connection = x11::X11Connection::open();
        QVERIFY(m_connection);
        m_desktop = X11ScratchpadDesktop::create(*m_observer, m_connection);
        QVERIFY(m_desktop);
        m_input = std::make_unique<X11TestInput>();
        QVERIFY(m_input->isValid());
        QVERIFY(m_input->createFocusWindow());
        m_observer->sync();
    }

    // No window of ours is shown during this test, so the click belongs to another client wherever
    // it lands.
    void clickInTheOtherApplicationEndsTheClaim()
    {
        ScratchpadInputFocus focus(*m_desktop);
        focus.claim();
        m_input->movePointer(5, 5);
        m_input->click(1);
        QTRY_VERIFY_WITH_TIMEOUT(!focus.claimed(), 10000);
        QCOMPARE(focus.observedExternalInputs(), 1);
    }

    // A click is ours only when the server sends it to a window of ours: where another
    // application's window covers ours, or ours lets clicks through, it is the other application's.
    void clickGoesWhereTheServerSendsIt_data()
    {
        QTest::addColumn<bool>("otherOnTop");
        QTest::addColumn<bool>("oursLetsClicksThrough");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("claimStays");
        QTest::newRow("on our window") << false << false << 1 << true;
        QTest::newRow("on another application's window over ours") << true << false << 1 << false;
        QTest::newRow("on our see-through window over another application's") << false << true << 1 << false;
        // X reports the wheel as buttons too: 3 is the right button, 4 a turn upwards. Only the
        // wheel row keeps the claim over a foreign window.
        QTest::newRow("right button on another application's window") << true << false << 3 << false;
        // Scrolling another application's window while typing here is no click into it.
        QTest::newRow("wheel turn on another application's window") << true << false << 4 << true;
    }
    void clickGoesWhereTheServerSendsIt()
    {
        QFETCH(bool, otherOnTop);
        QFETCH(bool, oursLetsClicksThrough);
        QFETCH(int, button);
        QFETCH(bool, claimStays);
        const QRect area(300, 300, 120, 120);
        // Windows made through this second connection belong to another client as far as the
        // server is concerned.
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        const auto closeOther = qScopeGuard([other] { XCloseDisplay(other); });
        auto mapOther = [&] {
            const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), area.x(), area.y(), area.width(),
                                                 area.height(), 0, 0, 0);
            XSetWindowAttributes attributes;
            // Override-redirect has to be set before mapping: a window manager then neither moves,
            // frames nor restacks the window, and the stacking these rows depend on holds.
            attributes.override_redirect = True;
            XChangeWindowAttributes(other, w, CWOverrideRedirect, &attributes);
            XMapRaised(other, w);
            // The server keeps requests in order only within one connection. Waiting here makes
            // sure this window is in place before Qt's connection goes on.
            XSync(other, False);
        };
        // Stacking follows the order of mapping: mapped now, the other window ends up beneath
        // ours; mapped further down, it covers ours.
        if (oursLetsClicksThrough)
            mapOther();
        QWindow ours;
        ours.setFlags(Qt::ToolTip);
        ours.setGeometry(area);
        ours.show();
        QVERIFY(QTest::qWaitForWindowExposed(&ours));
        if (oursLetsClicksThrough) {
            // As the floating widget lets clicks through its see-through area: an empty input shape.
            XShapeCombineRectangles(other, Window(ours.winId()), ShapeInput, 0, 0, nullptr, 0, ShapeSet, Unsorted);
            XSync(other, False);
        }
        if (otherOnTop)
            mapOther();
        ScratchpadInputFocus focus(*m_desktop);
        focus.claim();
        // The core pointer, which the XTEST click below presses (the test input's own pointer
        // is another one).
        XWarpPointer(other, None, DefaultRootWindow(other), 0, 0, 0, 0, area.center().x(), area.center().y());
        XSync(other, False);
        m_input->click(button);
        m_observer->sync(); // the press is handled there and handed over to this thread
        // For a claim that stays there is no change to wait for. The sync and processEvents
        // deliver the press first; without them the check could pass before the press had arrived.
        if (claimStays) {
            QCoreApplication::processEvents();
            QVERIFY(focus.claimed());
            QCOMPARE(focus.observedExternalInputs(), 0);
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(!focus.claimed(), 10000);
            QCOMPARE(focus.observedExternalInputs(), 1);
        }
    }

    void activationOfAnotherProcessEndsTheClaim()
    {
        m_input->publishActiveWindow("editor", "Editor", 4242, nullptr);
        // The desktop has to know 4242 before the claim is made, because the claim takes its
        // original front process from it.
        QTRY_COMPARE_WITH_TIMEOUT(m_desktop->frontmostProcess(), std::optional<qint32>(4242), 10000);
        ScratchpadInputFocus focus(*m_desktop);
        focus.claim();
        QCOMPARE(focus.originalFront(), std::optional<qint32>(4242));
        m_input->publishActiveWindow("editor", "Editor", 4242, nullptr); // the same one again
        // Nothing should happen, so there is nothing to poll for; the wait gives a wrong reaction
        // time to show.
        QTest::qWait(200);
        QVERIFY(focus.claimed());
        m_input->publishActiveWindow("other", "Other", 4343, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(!focus.claimed(), 10000);
    }

    // The paused apps' frontmost application reads the same connection: each hears every
    // activation, neither takes the other's notices off the connection.
    void everyComponentOnTheConnectionHearsEachActivation()
    {
        // Handed the same connection object as m_desktop, so both read from one event queue.
        X11FrontmostApplication frontmost(m_connection);
        frontmost.startObserving();
        int frontmostHeard = 0;
        connect(&frontmost, &X11FrontmostApplication::applicationActivated, this, [&] { ++frontmostHeard; });
        std::vector<std::optional<qint32>> desktopHeard;
        const auto watch = m_desktop->watchActivations([&](std::optional<qint32> pid) { desktopHeard.push_back(pid); });

        // Two windows of another client, made active in turn as a window manager would.
        Display *other = XOpenDisplay(nullptr);
        QVERIFY(other);
        // Class and process id are written before the root's active window property, because that
        // change is what makes listeners look at the window, and both must be readable by then.
        const auto activate = [other](const char *windowClass, long pid) {
            const Window w = XCreateSimpleWindow(other, DefaultRootWindow(other), 0, 0, 10, 10, 0, 0, 0);
            XClassHint hint{const_cast<char *>("instance"), const_cast<char *>(windowClass)};
            XSetClassHint(other, w, &hint);
            // With format 32 Xlib reads an array of long, even where long has 64 bits; hence the
            // long parameter and the long id below.
            XChangeProperty(other, w, XInternAtom(other, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<unsigned char *>(&pid), 1);
            long id = long(w);
            XChangeProperty(other, DefaultRootWindow(other), XInternAtom(other, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                            32, PropModeReplace, reinterpret_cast<unsigned char *>(&id), 1);
            XSync(other, False);
        };
        activate("First", 4501);
        QTRY_COMPARE_WITH_TIMEOUT(frontmostHeard, 1, 10000);
        // A separate wait, since the two listeners need not be served together, and back() must
        // not be called on an empty vector.
        QTRY_VERIFY_WITH_TIMEOUT(!desktopHeard.empty(), 10000);
        QCOMPARE(desktopHeard.back(), std::optional<qint32>(4501));
        // The id is the class part of the hint; the name part, "instance", is the same for both
        // windows.
        QCOMPARE(frontmost.frontmostApplicationId(), std::optional<QString>(QStringLiteral("First")));

        activate("Second", 4502);
        QTRY_COMPARE_WITH_TIMEOUT(frontmostHeard, 2, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(desktopHeard.back(), std::optional<qint32>(4502), 10000);
        QCOMPARE(frontmost.frontmostApplicationId(), std::optional<QString>(QStringLiteral("Second")));
        XCloseDisplay(other); // its windows go with it
        // The active window property sits on the root and outlives the client that set it, so it
        // would go on naming a destroyed window. Later tests start from a live one.
        m_input->publishActiveWindow("editor", "Editor", 4242, nullptr);
    }

    void userPasteIsSeenOurOwnIsNot()
    {
        ManualClock clock;
        qint64 changeCount = 3;
        ScratchpadCopyWatch watch(*m_desktop, [&] { return changeCount; }, clock);
        int pasted = 0;
        watch.onPasted = [&](const QUuid &, const QUuid &) { ++pasted; };
        const QUuid session = QUuid::createUuid();
        // Armed with the current change count, 3: a paste closes the session only while the
        // clipboard still holds that copy.
        watch.arm(3, session, QUuid::createUuid());

        pressCtrlV(true);
        m_observer->sync();
        // Gives our own keys time to be mistaken for the user's before checking that the watch is
        // still armed.
        QTest::qWait(300);
        QCOMPARE(pasted, 0);
        QVERIFY(watch.armed());

        // Has to be registered before the paste, and the test fails if the message never comes.
        QTest::ignoreMessage(QtInfoMsg, "Scratchpad closed after paste");
        pressCtrlV(false);
        QTRY_COMPARE_WITH_TIMEOUT(pasted, 1, 10000);
        QVERIFY(!watch.armed());

        // A paste after another copy closes nothing.
        watch.arm(3, session, QUuid::createUuid());
        // The watch was armed for 3 and now reads 4, so the paste disarms it without calling
        // onPasted, and the total stays 1.
        changeCount = 4;
        pressCtrlV(false);
        QTRY_VERIFY_WITH_TIMEOUT(!watch.armed(), 10000);
        QCOMPARE(pasted, 1);
    }

    // The paste is told by the key that types "v" in the layout in use at the press: with two
    // layouts that key is not always the first "v" of the keymap.
    void pasteKeyFollowsTheLayoutInUse_data()
    {
        QTest::addColumn<QString>("layouts");
        QTest::addColumn<QString>("variants");
        QTest::addColumn<int>("group");
        QTest::addColumn<QString>("physical"); // the US key that types "v" there
        // Variants pair with layouts by position: ",dvorak" leaves the first plain and makes the
        // second Dvorak. The group counts from 0, so group 1 selects Dvorak, where "v" sits on the
        // US period key.
        QTest::newRow("us, first") << "us,us" << ",dvorak" << 0 << "v";
        QTest::newRow("dvorak, second") << "us,us" << ",dvorak" << 1 << "period";
        QTest::newRow("dvorak, first") << "us,us" << "dvorak," << 0 << "period";
        QTest::newRow("us, second") << "us,us" << "dvorak," << 1 << "v";
        // The active Russian layout types no Latin "v", so the key is taken from the US layout
        // beside it.
        QTest::newRow("cyrillic: the latin layout's") << "ru,us" << "," << 0 << "v";
    }
    void pasteKeyFollowsTheLayoutInUse()
    {
        QFETCH(QString, layouts);
        QFETCH(QString, variants);
        QFETCH(int, group);
        QFETCH(QString, physical);
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        // Runs on an early return as well, so a failed row does not leave its layout to the next
        // one. The display is closed last because the group is reset through it.
        const auto restore = qScopeGuard([dpy] {
            QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")});
            XkbLockGroup(dpy, XkbUseCoreKbd, 0);
            XSync(dpy, False);
            XCloseDisplay(dpy);
        });
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), QStringLiteral("us")}), 0);
        // Looked up while plain US is loaded, because physical names a US key. A keycode stands
        // for a place on the keyboard and keeps its meaning when the layout changes below.
        const quint32 expected = XKeysymToKeycode(dpy, XStringToKeysym(qPrintable(physical)));
        // Zero means that no key in the keymap types this symbol.
        QVERIFY(expected);
        QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"),
                                   {QStringLiteral("-layout"), layouts, QStringLiteral("-variant"), variants}),
                 0);
        QVERIFY(XkbLockGroup(dpy, XkbUseCoreKbd, unsigned(group)));
        XSync(dpy, False);
        // Polled, because the layout is changed by another process and another connection, and the
        // desktop may catch up a little later.
        QTRY_COMPARE(m_desktop->pasteKeycode(), std::optional<quint32>(expected));
    }
};

// A full application object is needed here: one test shows a QWindow, and input is handed to this
// thread through its event loop.
QTEST_MAIN(tst_X11ScratchpadDesktop)
#include "tst_X11ScratchpadDesktop.moc"
