// The notepad's window on a real X11 desktop with a window manager: pinning keeps it above and
// on every desktop (_NET_WM_DESKTOP all; openbox lists no sticky state for it), and split screen moves another process's window beside the docked notepad.
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"

#include "meetings/coordinator/MeetingWindowArranger.h"
#include "platform/x11/X11ScratchpadFocus.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowMover.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWindow>

#include <X11/Xlib.h>

using namespace qh;

namespace {

QString run(const QString &program, const QStringList &arguments)
{
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(10000))
        return {};
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed();
}

QString xproperty(quint64 window, const char *name)
{
    return run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QString::fromLatin1(name)});
}

// Asks the window manager to maximise a window, as a user's double click on its title would.
void maximize(quint64 window)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = Window(window);
    event.xclient.message_type = XInternAtom(dpy, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 1; // add
    event.xclient.data.l[1] = long(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_VERT", False));
    event.xclient.data.l[2] = long(XInternAtom(dpy, "_NET_WM_STATE_MAXIMIZED_HORZ", False));
    event.xclient.data.l[3] = 1;
    XSendEvent(dpy, DefaultRootWindow(dpy), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XCloseDisplay(dpy);
}

// The client area of a window in root pixels, read straight from the server.
QRect clientArea(quint64 window)
{
    Display *dpy = XOpenDisplay(nullptr);
    if (!dpy)
        return {};
    QRect area;
    XWindowAttributes attributes;
    int x = 0, y = 0;
    Window child = 0;
    if (XGetWindowAttributes(dpy, Window(window), &attributes)
        && XTranslateCoordinates(dpy, Window(window), DefaultRootWindow(dpy), 0, 0, &x, &y, &child))
        area = QRect(x, y, attributes.width, attributes.height);
    XCloseDisplay(dpy);
    return area;
}

// The window manager's title bar and borders around a window: left, right, top, bottom.
QList<int> frameExtents(quint64 window)
{
    const QString line = xproperty(window, "_NET_FRAME_EXTENTS");
    const qsizetype equals = line.indexOf(QLatin1Char('='));
    QList<int> values;
    if (equals < 0)
        return values;
    for (const QString &part : line.mid(equals + 1).split(QLatin1Char(',')))
        values << part.trimmed().toInt();
    return values.size() == 4 ? values : QList<int>{};
}

} // namespace

class tst_MeetingNotepadDesktop : public QObject {
    Q_OBJECT
    QProcess m_call;

    std::unique_ptr<MeetingNotepadPanel> makePanel(bool pinned)
    {
        auto panel = std::make_unique<MeetingNotepadPanel>(pinned, false, std::nullopt, nullptr,
                                                           [] { return new QLabel(QStringLiteral("Notes")); });
        // As the application's wiring does.
        panel->setApplyPinning([](QWidget *window, bool on) { X11ScratchpadFocus::setPinned(window, on, true); });
        return panel;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QFAIL("needs the X11 display of scripts/test-env (QT_QPA_PLATFORM=xcb)");
        for (const char *tool : {"xprop", "xdotool", "xmessage"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QFAIL(qPrintable(QStringLiteral("%1 is not installed (run scripts/bootstrap)").arg(QString::fromLatin1(tool))));
        // A window manager's work (stacking, desktops, moving another window). It runs on a
        // private display of its own: a window manager started on the shared one would leave
        // its root properties (client list, focus) to the tests after it.
        if (qEnvironmentVariable("QUILLHAVEN_TEST_WM") != QLatin1String("openbox"))
            QSKIP("needs a window manager; runs as ui_meetings_notepad/tst_MeetingNotepadDesktop_openbox");
        QTRY_VERIFY_WITH_TIMEOUT(
            run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}).contains(QStringLiteral("window id")),
            10000);
    }
    void cleanupTestCase()
    {
        if (m_call.state() != QProcess::NotRunning) {
            m_call.kill();
            m_call.waitForFinished();
        }
    }

    void pinnedIsAboveAndOnEveryDesktop()
    {
        auto panel = makePanel(true);
        panel->show(false);
        const quint64 id = panel->window()->winId();
        QTRY_VERIFY_WITH_TIMEOUT(xproperty(id, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(xproperty(id, "_NET_WM_DESKTOP").contains(QStringLiteral("4294967295")), 5000);

        // Unpinned while shown: the state changes in place, the window stays.
        panel->setPinned(false);
        QTRY_VERIFY_WITH_TIMEOUT(!xproperty(id, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_ABOVE")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!xproperty(id, "_NET_WM_DESKTOP").contains(QStringLiteral("4294967295")), 5000);
        QCOMPARE(quint64(panel->window()->winId()), id);
        QVERIFY(panel->window()->isVisible());
    }

    // A utility window is hidden by KWin while another application is active (its default "hide
    // utility windows for inactive applications"): the notepad beside the call would vanish the
    // moment the user clicks into the call. It is typed a normal window, still off the taskbar,
    // also when shown again.
    void typedANormalWindowOffTheTaskbar()
    {
        auto panel = makePanel(false);
        for (int showing = 0; showing < 2; ++showing) {
            panel->show(false);
            const quint64 id = panel->window()->winId();
            QTRY_VERIFY_WITH_TIMEOUT(xproperty(id, "_NET_WM_STATE").contains(QStringLiteral("_NET_WM_STATE_SKIP_TASKBAR")), 5000);
            const QString type = xproperty(id, "_NET_WM_WINDOW_TYPE");
            QVERIFY2(type.contains(QStringLiteral("_NET_WM_WINDOW_TYPE_NORMAL")) && !type.contains(QStringLiteral("UTILITY")),
                     qPrintable(type));
            panel->orderOut();
        }
    }

    void splitScreenMovesTheCallsWindow()
    {
        // The "call": another process's window, maximised. xmessage sets no _NET_WM_PID, so the
        // window is found by its class and handed to the arranger for the process.
        m_call.start(QStringLiteral("xmessage"), {QStringLiteral("-geometry"), QStringLiteral("300x200+40+40"), QStringLiteral("call")});
        QVERIFY(m_call.waitForStarted());
        const qint32 pid = qint32(m_call.processId());
        quint64 callWindow = 0;
        QTRY_VERIFY_WITH_TIMEOUT((callWindow = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--class"),
                                                                                 QStringLiteral("xmessage")})
                                                   .split(QLatin1Char('\n'))
                                                   .last()
                                                   .toULongLong()) != 0,
                                 10000);
        maximize(callWindow);
        QTRY_VERIFY_WITH_TIMEOUT(xproperty(callWindow, "_NET_WM_STATE").contains(QStringLiteral("MAXIMIZED")), 5000);

        auto mover = X11WindowMover::open(x11::X11Connection::open());
        QVERIFY(mover);
        MeetingWindowArranger::Windows windows;
        windows.movableWindow = [&](qint32 p) -> std::optional<std::pair<quint64, QRect>> {
            if (p != pid)
                return std::nullopt;
            const auto frame = mover->frame(callWindow);
            return frame ? std::optional(std::pair{callWindow, *frame}) : std::nullopt;
        };
        windows.frame = [&](quint64 w) { return mover->frame(w); };
        windows.setFrame = [&](quint64 w, QRect f) { return mover->setFrame(w, f); };
        MeetingWindowArranger arranger(windows);

        auto panel = makePanel(false);
        panel->setDocked(true);
        panel->show(false);
        QTRY_VERIFY_WITH_TIMEOUT(panel->currentFrames().has_value(), 5000);
        const auto [notepad, area] = *panel->currentFrames();
        QCOMPARE(notepad, notepad_dock::dockFrame(area));
        QCOMPARE(arranger.arrange(pid, notepad, area), MeetingWindowArranger::Outcome::Arranged);
        const QRect expected(area.x(), area.y(), notepad.x() - area.x() - 1, area.height());
        QTRY_VERIFY_WITH_TIMEOUT(!xproperty(callWindow, "_NET_WM_STATE").contains(QStringLiteral("MAXIMIZED")), 5000);
        // The window as the user sees it, the manager's title bar and borders included, fills the
        // space: its title bar is not pushed above the work area, its right border does not reach
        // under the notepad.
        const QList<int> extents = frameExtents(callWindow);
        QVERIFY2(extents.size() == 4 && extents[2] > 0, "openbox frames the call's window with a title bar");
        const auto outer = [&] {
            return clientArea(callWindow).adjusted(-extents[0], -extents[2], extents[1], extents[3]);
        };
        QTRY_COMPARE_WITH_TIMEOUT(outer(), expected, 5000);
        QCOMPARE(mover->frame(callWindow), std::optional<QRect>(expected));
        QCOMPARE(arranger.placement()->placed, expected);
        // Put back as it stood, its frame read the same way.
        const QRect original = arranger.placement()->original;
        arranger.restore();
        QTRY_COMPARE_WITH_TIMEOUT(mover->frame(callWindow), std::optional<QRect>(original), 5000);
    }
};

QTEST_MAIN(tst_MeetingNotepadDesktop)
#include "tst_MeetingNotepadDesktop.moc"
