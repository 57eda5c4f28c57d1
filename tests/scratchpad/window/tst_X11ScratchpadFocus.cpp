#include "platform/x11/ActiveWindow.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ScratchpadFocus.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <X11/extensions/shape.h>

using namespace qh;

namespace {

bool hasWindowManager()
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False, XA_WINDOW,
                       &type, &format, &items, &after, &data);
    const bool found = data && items == 1;
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return found;
}

std::optional<quint64> activeWindow(const ActiveWindow &active)
{
    const auto info = active.query();
    return info ? std::optional<quint64>(info->windowId) : std::nullopt;
}

QStringList statesOf(QWidget *window)
{
    Display *dpy = XOpenDisplay(nullptr);
    QStringList names;
    if (!dpy)
        return names;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    XGetWindowProperty(dpy, Window(window->winId()), XInternAtom(dpy, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                       &type, &format, &items, &after, &data);
    for (unsigned long i = 0; data && format == 32 && i < items; ++i) {
        char *name = XGetAtomName(dpy, reinterpret_cast<Atom *>(data)[i]);
        names.append(QString::fromLatin1(name));
        XFree(name);
    }
    if (data)
        XFree(data);
    XCloseDisplay(dpy);
    return names;
}

// Whether the X server's bounding (or input) shape of `window` holds the window's pixel `point`.
bool shapeHolds(QWidget *window, QPoint point, int kind = ShapeBounding)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return false;
    int count = 0, ordering = 0;
    XRectangle *rects = XShapeGetRectangles(dpy, Window(window->winId()), kind, &count, &ordering);
    bool holds = false;
    for (int i = 0; i < count; ++i)
        holds = holds || QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height).contains(point);
    if (rects)
        XFree(rects);
    XCloseDisplay(dpy);
    return holds;
}

// The server's time now, from a property change on a window of `dpy`'s own.
Time serverTime(Display *dpy)
{
    const Window probe = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(dpy, probe, PropertyChangeMask);
    XChangeProperty(dpy, probe, XA_WM_NAME, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent event{};
    XWindowEvent(dpy, probe, PropertyChangeMask, &event);
    XDestroyWindow(dpy, probe);
    XSync(dpy, False);
    return event.xproperty.time;
}

} // namespace

// The panel takes the focus from "the editor" (a window of another client) and gives it back.
class tst_X11ScratchpadFocus : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A panel shown, hidden and shown again keeps out of the taskbar and the pager: the window
    // manager clears a hidden window's states, and Qt writes back only its own at the next map.
    // Pinned it also stays above the others; unpinned it does not.
    void statesOutliveHidingAndShowingAgain_data()
    {
        QTest::addColumn<bool>("pinned");
        QTest::newRow("pinned") << true;
        QTest::newRow("unpinned") << false;
    }
    void statesOutliveHidingAndShowingAgain()
    {
        if (!hasWindowManager())
            QSKIP("needs a window manager; runs as scratchpad/tst_X11ScratchpadFocus_openbox");
        QFETCH(bool, pinned);
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.resize(300, 200);
        X11ScratchpadFocus::setPinned(&panel, pinned);
        for (int round = 0; round < 2; ++round) {
            panel.show();
            X11ScratchpadFocus::setPinned(&panel, pinned); // as the notepad does after each map
            QTRY_VERIFY2(
                statesOf(&panel).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")),
                qPrintable(QStringLiteral("round %1: %2").arg(round).arg(statesOf(&panel).join(QLatin1Char(' ')))));
            QVERIFY(statesOf(&panel).contains(QStringLiteral("_NET_WM_STATE_SKIP_PAGER")));
            QTRY_COMPARE(statesOf(&panel).contains(QStringLiteral("_NET_WM_STATE_ABOVE")), pinned);
            panel.hide();
            QTRY_VERIFY(!statesOf(&panel).contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")));
        }
    }

    // Without a compositor (openbox here) the translucent panel's clear corners would show black:
    // it is cut to its rounded shape, and the cut follows its size (the note's two sizes).
    void panelIsCutToItsCornersWithoutACompositor()
    {
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        const bool composited = XGetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S0", False)) != None;
        XCloseDisplay(dpy);
        QVERIFY2(!composited, "the test desktop runs a compositor");
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.resize(500, 420);
        X11ScratchpadFocus::configurePanel(&panel, true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        for (const QSize size : {QSize(500, 420), QSize(920, 660)}) {
            panel.resize(size);
            const int w = size.width(), h = size.height();
            const QString at = QStringLiteral("%1x%2").arg(w).arg(h);
            // Once the server has the new size's shape.
            QTRY_VERIFY2(shapeHolds(&panel, QPoint(w - 1, h / 2)), qPrintable(at));
            for (const QPoint corner : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
                QVERIFY2(!shapeHolds(&panel, corner), qPrintable(at));
            for (const QPoint inside : {QPoint(w / 2, 0), QPoint(0, h / 2), QPoint(w / 2, h - 1), QPoint(w / 2, h / 2)})
                QVERIFY2(shapeHolds(&panel, inside), qPrintable(at));
        }
    }

    // A panel that draws its shadow in a room around its outline (its contents margins): the
    // window manager is told the room as the frame extents; with a compositor the room shows but
    // takes no press, without one it is cut away with the corners.
    void theShadowsRoomShowsWithoutTakingPresses()
    {
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        const QMargins room(24, 14, 25, 34);
        panel.setContentsMargins(room);
        panel.resize(QSize(500, 420).grownBy(room));
        X11ScratchpadFocus::configurePanel(&panel, true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The room's middle below the outline, the outline's own bottom edge and its middle.
        const QPoint inRoom(24 + 250, 14 + 420 + 17), onEdge(24 + 250, 14 + 419), middle(24 + 250, 14 + 210);
        QTRY_VERIFY(shapeHolds(&panel, onEdge));
        QVERIFY(!shapeHolds(&panel, inRoom));
        QVERIFY(!shapeHolds(&panel, QPoint(24, 14)));

        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY(dpy);
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char *data = nullptr;
        XGetWindowProperty(dpy, Window(panel.winId()), XInternAtom(dpy, "_GTK_FRAME_EXTENTS", False), 0, 4, False,
                           XA_CARDINAL, &type, &format, &items, &after, &data);
        QList<long> extents;
        for (unsigned long i = 0; data && format == 32 && i < items; ++i)
            extents.append(reinterpret_cast<long *>(data)[i]);
        if (data)
            XFree(data);
        const double dpr = panel.devicePixelRatioF();
        QCOMPARE(extents, (QList<long>{long(24 * dpr), long(25 * dpr), long(14 * dpr), long(34 * dpr)}));

        const Window owner = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
        XSetSelectionOwner(dpy, XInternAtom(dpy, "_NET_WM_CM_S0", False), owner, CurrentTime);
        XSync(dpy, False);
        QTRY_VERIFY2(shapeHolds(&panel, inRoom), "a compositor started: the shadow shows");
        QVERIFY(!shapeHolds(&panel, inRoom, ShapeInput));
        QVERIFY(!shapeHolds(&panel, QPoint(2, 2), ShapeInput));
        QVERIFY(shapeHolds(&panel, middle, ShapeInput));
        QVERIFY(shapeHolds(&panel, onEdge, ShapeInput));
        XCloseDisplay(dpy);
        QTRY_VERIFY2(!shapeHolds(&panel, inRoom), "the compositor stopped");
    }

    // A compositor that starts while the panel is shown gets it whole; one that stops leaves it
    // cut again, without waiting for the next show or resize. The stand-in takes and drops the
    // compositor's selection as a compositor does.
    void panelFollowsACompositorThatStartsOrStops()
    {
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.setAttribute(Qt::WA_TranslucentBackground);
        panel.setAttribute(Qt::WA_ShowWithoutActivating);
        panel.resize(500, 420);
        X11ScratchpadFocus::configurePanel(&panel, true);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        QTRY_VERIFY(!shapeHolds(&panel, QPoint(0, 0)));
        for (int round = 0; round < 2; ++round) {
            Display *compositor = XOpenDisplay(nullptr);
            QVERIFY(compositor);
            const Window owner = XCreateSimpleWindow(compositor, DefaultRootWindow(compositor), 0, 0, 1, 1, 0, 0, 0);
            XSetSelectionOwner(compositor, XInternAtom(compositor, "_NET_WM_CM_S0", False), owner, CurrentTime);
            XSync(compositor, False);
            QTRY_VERIFY2(shapeHolds(&panel, QPoint(0, 0)), "a compositor started");
            XCloseDisplay(compositor);
            QTRY_VERIFY2(!shapeHolds(&panel, QPoint(0, 0)), "the compositor stopped");
            QVERIFY(shapeHolds(&panel, QPoint(250, 0)));
        }
    }

    // The request for the panel is stamped with the user's last input (the shortcut's press), not
    // 0, which focus-stealing prevention may refuse, nor the time of the request itself.
    void activationIsStampedWithTheUsersLastInput()
    {
        Display *watcher = XOpenDisplay(nullptr);
        QVERIFY(watcher);
        XSelectInput(watcher, DefaultRootWindow(watcher), SubstructureNotifyMask);
        const Time before = serverTime(watcher);
        QTest::qWait(20);
        // The user's press, as the shortcut's would be.
        const KeyCode shift = XKeysymToKeycode(watcher, XK_Shift_L);
        XTestFakeKeyEvent(watcher, shift, True, CurrentTime);
        XTestFakeKeyEvent(watcher, shift, False, CurrentTime);
        XSync(watcher, False);
        const Time input = serverTime(watcher);
        // Time goes on before the request, as it does while the panel is made.
        QTest::qWait(300);

        auto focus = X11ScratchpadFocus::create(x11::X11Connection::open());
        QVERIFY(focus);
        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        panel.resize(300, 200);
        focus->present(&panel);
        const Atom activeAtom = XInternAtom(watcher, "_NET_ACTIVE_WINDOW", False);
        std::optional<long> stamp;
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                while (XPending(watcher) > 0) {
                    XEvent event;
                    XNextEvent(watcher, &event);
                    // Ours, as a pager's (the toolkit asks too, as the application).
                    if (event.type == ClientMessage && event.xclient.message_type == activeAtom
                        && event.xclient.window == Window(panel.winId()) && event.xclient.data.l[0] == 2)
                        stamp = event.xclient.data.l[1];
                }
                return stamp.has_value();
            }(),
            10000);
        XCloseDisplay(watcher);
        QVERIFY2(*stamp != CurrentTime, "the request is stamped 0");
        QVERIFY2(Time(*stamp) >= before && Time(*stamp) <= input,
                 qPrintable(QStringLiteral("stamped %1; the press came between %2 and %3").arg(*stamp).arg(before).arg(input)));
    }

    void presentTakesTheFocusAndHidingGivesItBack()
    {
        if (!hasWindowManager())
            QSKIP("needs a window manager; runs as scratchpad/tst_X11ScratchpadFocus_openbox");
        Display *editorClient = XOpenDisplay(nullptr);
        QVERIFY(editorClient);
        const Window editor = XCreateSimpleWindow(editorClient, DefaultRootWindow(editorClient), 100, 100, 300, 200, 0, 0, 0);
        XMapWindow(editorClient, editor);
        XSync(editorClient, False);
        auto active = ActiveWindow::open();
        QVERIFY(active);
        // As the user would click it: activated through the window manager.
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = editor;
        request.xclient.message_type = XInternAtom(editorClient, "_NET_ACTIVE_WINDOW", False);
        request.xclient.format = 32;
        request.xclient.data.l[0] = 2;
        XSendEvent(editorClient, DefaultRootWindow(editorClient), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XSync(editorClient, False);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(*active), std::optional<quint64>(editor), 10000);

        auto focus = X11ScratchpadFocus::create(x11::X11Connection::open());
        QVERIFY(focus);
        focus->remember();
        QCOMPARE(focus->rememberedWindow(), std::optional<quint64>(editor));

        QWidget panel(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        auto *layout = new QVBoxLayout(&panel);
        auto *field = new QLineEdit(&panel);
        layout->addWidget(field);
        panel.resize(500, 420);
        X11ScratchpadFocus::configurePanel(&panel, true);
        focus->present(&panel);
        QTRY_VERIFY_WITH_TIMEOUT(panel.isActiveWindow(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(*active), std::optional<quint64>(panel.winId()), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(field->hasFocus(), 10000);

        panel.hide();
        QVERIFY(focus->handBack());
        QTRY_COMPARE_WITH_TIMEOUT(activeWindow(*active), std::optional<quint64>(editor), 10000);

        // A window that is gone is not asked for.
        XDestroyWindow(editorClient, editor);
        XSync(editorClient, False);
        QTRY_VERIFY_WITH_TIMEOUT(!focus->handBack(), 10000);
        XCloseDisplay(editorClient);
    }
};

QTEST_MAIN(tst_X11ScratchpadFocus)
#include "tst_X11ScratchpadFocus.moc"
