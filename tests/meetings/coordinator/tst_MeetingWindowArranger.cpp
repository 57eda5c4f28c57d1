// The call window's arrangement beside the notepad and its restore: the rules over a scripted
// desktop, then one window of our own on the test display moved there and back.
#include "meetings/coordinator/MeetingWindowArranger.h"
#include "platform/x11/X11Connection.h"
#include "platform/x11/X11WindowMover.h"

#include <QTest>

#include <X11/Xlib.h>

using namespace qh;
using Outcome = MeetingWindowArranger::Outcome;

namespace {

// A desktop of one window whose frame is what the last move set, unless the script says
// otherwise.
struct ScriptedDesktop {
    std::optional<QRect> frame = QRect(300, 200, 900, 700);
    bool fullScreen = false;
    bool trusted = true;
    // Whether pid 42's window is on the X11 list at all (a Wayland client's is not).
    bool reachable = true;
    int moves = 0;

    MeetingWindowArranger make()
    {
        MeetingWindowArranger::Windows w;
        w.movableWindow = [this](qint32 pid) -> std::optional<std::pair<quint64, QRect>> {
            if (pid != 42 || !reachable || fullScreen || !frame)
                return std::nullopt;
            return std::make_pair(quint64(7), *frame);
        };
        w.hasReachableWindow = [this](qint32 pid) { return pid == 42 && reachable; };
        w.frame = [this](quint64) { return frame; };
        w.setFrame = [this](quint64, QRect to) {
            ++moves;
            if (frame)
                frame = to;
            return frame;
        };
        return MeetingWindowArranger(w, [this] { return trusted; });
    }
};

const QRect visible(0, 30, 1920, 1050);
const QRect notepad(1520, 30, 400, 1050);

} // namespace

class tst_MeetingWindowArranger : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void outcomes_data()
    {
        QTest::addColumn<qint32>("pid");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<bool>("fullScreen");
        QTest::addColumn<bool>("reachable");
        QTest::addColumn<QRect>("notepadFrame");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QRect>("placed");
        const QRect untouched(300, 200, 900, 700);
        QTest::newRow("left of the notepad, 1 pixel apart") << 42 << true << false << true << notepad << int(Outcome::Arranged)
                                                            << QRect(0, 30, 1519, 1050);
        QTest::newRow("not trusted") << 42 << false << false << true << notepad << int(Outcome::NotTrusted) << untouched;
        QTest::newRow("full screen") << 42 << true << true << true << notepad << int(Outcome::NotMovable) << untouched;
        // A Wayland client's window is no full-screen one: the outcome says it is out of reach.
        QTest::newRow("no X11 window (a Wayland client)") << 42 << true << false << false << notepad << int(Outcome::Unreachable)
                                                          << untouched;
        QTest::newRow("no window of the process") << 41 << true << false << true << notepad << int(Outcome::Unreachable) << untouched;
        // No room left: the window reports no width back.
        QTest::newRow("notepad at the left edge") << 42 << true << false << true << QRect(0, 30, 400, 1050) << int(Outcome::NotMovable)
                                                  << QRect(0, 30, 0, 1050);
    }
    void outcomes()
    {
        QFETCH(qint32, pid);
        QFETCH(bool, trusted);
        QFETCH(bool, fullScreen);
        QFETCH(bool, reachable);
        QFETCH(QRect, notepadFrame);
        QFETCH(int, outcome);
        QFETCH(QRect, placed);
        ScriptedDesktop desktop;
        desktop.trusted = trusted;
        desktop.fullScreen = fullScreen;
        desktop.reachable = reachable;
        MeetingWindowArranger arranger = desktop.make();
        // What the log says of an arrangement is the line someone reading it looks for.
        if (outcome == int(Outcome::Arranged))
            QTest::ignoreMessage(QtInfoMsg, "Arranged the call's window beside the notepad");
        QCOMPARE(int(arranger.arrange(pid, notepadFrame, visible)), outcome);
        QCOMPARE(*desktop.frame, placed);
        QCOMPARE(arranger.placement().has_value(), outcome == int(Outcome::Arranged));
    }

    // Arranged twice, the window goes back to where it stood before the first arrangement, unless
    // the user moved it more than 2 pixels since. On a scaled screen the gap and the slack are
    // device-independent pixels, so twice as many of the X server's.
    void restore_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QPoint>("userMove");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("restored");
        QTest::newRow("left where it was put") << 1.0 << QPoint() << false << true;
        QTest::newRow("dragged by 2 pixels") << 1.0 << QPoint(2, -2) << false << true;
        QTest::newRow("dragged by 3 pixels") << 1.0 << QPoint(3, 0) << false << false;
        QTest::newRow("closed") << 1.0 << QPoint() << true << false;
        QTest::newRow("doubled screen, dragged by 2 of its pixels") << 2.0 << QPoint(4, -4) << false << true;
        QTest::newRow("doubled screen, dragged by 3 of its pixels") << 2.0 << QPoint(6, 0) << false << false;
    }
    void restore()
    {
        QFETCH(double, scale);
        QFETCH(QPoint, userMove);
        QFETCH(bool, gone);
        QFETCH(bool, restored);
        ScriptedDesktop desktop;
        const QRect original = *desktop.frame;
        MeetingWindowArranger arranger = desktop.make();
        QCOMPARE(arranger.arrange(42, QRect(1000, 30, 400, 1050), visible, scale), Outcome::Arranged);
        QCOMPARE(arranger.arrange(42, notepad, visible, scale), Outcome::Arranged);
        QCOMPARE(arranger.placement()->original, original);
        const QRect arranged = *desktop.frame;
        QCOMPARE(arranged, QRect(0, 30, notepad.x() - int(scale), 1050));
        if (gone)
            desktop.frame.reset();
        else
            desktop.frame = arranged.translated(userMove);
        arranger.restore();
        QVERIFY(!arranger.placement());
        if (!gone)
            QCOMPARE(*desktop.frame, restored ? original : arranged.translated(userMove));
        const int moves = desktop.moves;
        arranger.restore(); // nothing left to restore
        QCOMPARE(desktop.moves, moves);
    }

    // A window of our own on the test display, moved beside a notepad and back.
    void movesAWindowOnTheDisplay()
    {
        Display *dpy = XOpenDisplay(nullptr);
        QVERIFY2(dpy, "no X display");
        const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 120, 90, 500, 400, 0, 0, 0);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        const auto mover = X11WindowMover::open(x11::X11Connection::open());
        QVERIFY(mover);
        QTRY_VERIFY(mover->frame(w).has_value());
        const QRect original = *mover->frame(w);
        MeetingWindowArranger::Windows windows;
        windows.movableWindow = [&](qint32) { return std::optional(std::make_pair(quint64(w), *mover->frame(w))); };
        windows.frame = [&](quint64 id) { return mover->frame(id); };
        windows.setFrame = [&](quint64 id, QRect frame) { return mover->setFrame(id, frame); };
        MeetingWindowArranger arranger(windows);
        QCOMPARE(arranger.arrange(1, QRect(801, 0, 400, 600), QRect(0, 0, 1200, 600)), Outcome::Arranged);
        QCOMPARE(*mover->frame(w), QRect(0, 0, 800, 600));
        arranger.restore();
        QTRY_COMPARE(*mover->frame(w), original);
        XDestroyWindow(dpy, w);
        XCloseDisplay(dpy);
    }
};

QTEST_GUILESS_MAIN(tst_MeetingWindowArranger)
#include "tst_MeetingWindowArranger.moc"
