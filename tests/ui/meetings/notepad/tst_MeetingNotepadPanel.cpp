/*
 * Checks the notepad's frame arithmetic first as free functions in notepad_dock, fed by tables of
 * rectangles, and then through real panels with real windows. The panels come from makePanel,
 * which swaps the screen lookups for fixed rectangles so that the expected frames don't depend on
 * the display the tests run on. Saved frames travel between panels through m_defaults, which is
 * renewed and cleared before each test. Window moves take effect through the event loop, so a test
 * that changes geometry lets events run, with settle or QTRY_COMPARE, before it relies on the
 * outcome.
 */
#include "ui/meetings/notepad/MeetingNotepadDock.h"
#include "ui/meetings/notepad/MeetingNotepadPanel.h"

#include "core/AppDefaults.h"

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace qh;

namespace {
// 30 % of 1440 is 432, under the 500 minimum, so the dock here is x 940, y 24, 500 wide and 876
// tall.
const QRect kArea(0, 24, 1440, 876); // below a 24-pixel top panel

// Handling one event can post another, hence several passes. None of them waits for a timer that
// is still running, so results that come after a delay need QTRY_COMPARE instead.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
} // namespace

class tst_MeetingNotepadPanel : public QObject {
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    // Panels hold a plain pointer to this, so it has to outlive them; each panel is local to its
    // test and is gone before init() replaces the object.
    std::unique_ptr<AppDefaults> m_defaults;

    // If built is given, it counts how often the content is constructed. The pointer is kept in
    // the builder, which runs later than this call, so the counter must live as long as the panel
    // may still build.
    std::unique_ptr<MeetingNotepadPanel> makePanel(bool pinned, bool docked, int *built = nullptr)
    {
        // The name doubles as the defaults key under which the panel saves its frame; init() and
        // the tests of saved frames spell out the same string.
        auto panel = std::make_unique<MeetingNotepadPanel>(pinned, docked, QStringLiteral("QuillhavenMeetingNotepad"), m_defaults.get(),
                                                           [built] {
                                                               if (built)
                                                                   ++*built;
                                                               return new QLabel(QStringLiteral("content"));
                                                           });
        // One hook gives the area for docking and for the default frame, the other lists the
        // screens a frame may be brought back to. A test that changes the screens has to keep the
        // two in step if it uses both.
        panel->setAvailableArea([](const QWidget *) { return std::optional<QRect>(kArea); });
        panel->setScreenAreas([] { return QList<QRect>{kArea}; });
        return panel;
    }

private Q_SLOTS:
    // Qt Test runs this before every test function and again for every data row.
    void init()
    {
        m_defaults = std::make_unique<AppDefaults>(m_dir.filePath(QStringLiteral("defaults.ini")), QStringLiteral("test"));
        // The file path is the same each time, so a frame saved by an earlier test would otherwise
        // be restored in this one.
        m_defaults->remove(QStringLiteral("QuillhavenMeetingNotepad"));
    }

    // The dock is 30 % of the width, at least 500 but no more than the area has, at full height
    // against the right edge.
    void dockFrame_data()
    {
        QTest::addColumn<QRect>("available");
        QTest::addColumn<QRect>("dock");
        QTest::newRow("30 % below the minimum") << QRect(0, 0, 1440, 900) << QRect(940, 0, 500, 900);
        QTest::newRow("30 % of a wide screen") << QRect(0, 0, 2000, 1100) << QRect(1400, 0, 600, 1100);
        QTest::newRow("never wider than the screen") << QRect(0, 0, 450, 800) << QRect(0, 0, 450, 800);
        // 30 % of 1705 is 511.5, so 512; truncating would give 511 and shift the left edge by one.
        QTest::newRow("a half rounds up") << QRect(0, 0, 1705, 900) << QRect(1705 - 512, 0, 512, 900);
        // The area's own origin has to be carried along: 30 % of 2560 is 768, so x is 1920 + 2560
        // - 768 = 3712, and y stays 30.
        QTest::newRow("a second screen below a panel") << QRect(1920, 30, 2560, 1410) << QRect(1920 + 2560 - 768, 30, 768, 1410);
    }
    void dockFrame()
    {
        QFETCH(QRect, available);
        QFETCH(QRect, dock);
        QCOMPARE(notepad_dock::dockFrame(available), dock);
    }

    // Split Screen hands the window mover the notepad's frames in the X server's pixels: Qt scales
    // each screen from its own top-left corner, not from the root's origin.
    void rootPixelsScaleFromTheScreensCorner_data()
    {
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QRect>("pixels");
        QTest::newRow("unscaled") << QRect(940, 24, 500, 876) << QRect(0, 0, 1440, 900) << 1.0 << QRect(940, 24, 500, 876);
        QTest::newRow("doubled, the first screen") << QRect(940, 24, 500, 876) << QRect(0, 0, 1440, 900) << 2.0
                                                   << QRect(1880, 48, 1000, 1752);
        // The offset inside the screen is scaled and the corner added back: (2020 - 1920) * 2 +
        // 1920 = 2120. Scaling from the root would give 4040.
        QTest::newRow("doubled, a screen to the right") << QRect(2020, 100, 400, 300) << QRect(1920, 0, 1280, 720) << 2.0
                                                        << QRect(2120, 200, 800, 600);
        QTest::newRow("doubled, a screen below") << QRect(40, 1180, 400, 300) << QRect(0, 1080, 1280, 720) << 2.0
                                                 << QRect(80, 1280, 800, 600);
        QTest::newRow("one and a half, a screen to the right") << QRect(2020, 100, 400, 300) << QRect(1920, 0, 1280, 720) << 1.5
                                                               << QRect(2070, 150, 600, 450);
    }
    void rootPixelsScaleFromTheScreensCorner()
    {
        QFETCH(QRect, frame);
        QFETCH(QRect, screen);
        QFETCH(double, ratio);
        QTEST(notepad_dock::rootPixels(frame, screen, ratio), "pixels");
    }

    // The default frame is 500 by 640, set in 16 pixels from the top and the right. The 580-pixel
    // area leaves 580 - 2 * 16 = 548 for the height.
    void defaultFrameHangsFromTheTopRight()
    {
        QCOMPARE(notepad_dock::defaultFrame(kArea), QRect(1440 - 500 - 16, 24 + 16, 500, 640));
        // An area too short for 640: as tall as fits, never below the minimum.
        QCOMPARE(notepad_dock::defaultFrame(QRect(0, 0, 1024, 580)), QRect(1024 - 516, 16, 500, 548));
        // The margins would leave 368 here, and the minimum wins even though the frame then needs
        // more than that.
        QCOMPARE(notepad_dock::defaultFrame(QRect(0, 0, 1024, 400)).height(), notepad_dock::kMinimumHeight);
    }

    // The notepad keeps clear of the floating widget's panel: at the foot of the screen the
    // widget's cards would cover the notepad's own foot, its ended notice among them.
    void clearOfTheWidget_data()
    {
        QTest::addColumn<QRect>("widget");
        QTest::addColumn<QRect>("clear");
        // The bottom edge is 24 + 744 = 768, from which the rows at the foot are counted.
        const QRect area(0, 24, 1366, 744);
        // The widget starts at y 604, so the area is cut there and keeps 580 of its height.
        QTest::newRow("at the foot") << QRect(453, 768 - 164, 460, 164) << QRect(0, 24, 1366, 744 - 164);
        QTest::newRow("at the right edge") << QRect(1366 - 460, 300, 460, 164) << QRect(0, 24, 1366 - 460, 744);
        // Nothing is given up on this side; the dock and the default frame both sit at the right.
        QTest::newRow("at the left edge") << QRect(0, 300, 460, 164) << area;
        // At 0, 0 the widget starts above the area's top of 24, and the area is left whole.
        QTest::newRow("not placed yet") << QRect(0, 0, 460, 164) << area;
        QTest::newRow("on another screen") << QRect(1366 + 453, 604, 460, 164) << area;
        // Cutting at y 420 would leave a height of only 396, so the whole area is returned and the
        // overlap accepted.
        QTest::newRow("too little would be left") << QRect(0, 420, 1366, 348) << area;
    }
    void clearOfTheWidget()
    {
        QFETCH(QRect, widget);
        // The area is written out again and must match the one in the data function.
        QTEST(notepad_dock::clearOf(QRect(0, 24, 1366, 744), widget), "clear");
    }

    // Two pixels off still counts as docked, three does not, for position and size alike. With the
    // dock at x 940, 938 stays and 937 leaves.
    void leaveDockTolerance_data()
    {
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<QSize>("grow");
        QTest::addColumn<bool>("stays");
        QTest::newRow("2 left") << QPoint(-2, 0) << QSize() << true;
        QTest::newRow("2 down") << QPoint(0, 2) << QSize() << true;
        QTest::newRow("2 narrower") << QPoint() << QSize(-2, 0) << true;
        QTest::newRow("3 left") << QPoint(-3, 0) << QSize() << false;
        QTest::newRow("3 shorter") << QPoint() << QSize(0, -3) << false;
    }
    void leaveDockTolerance()
    {
        QFETCH(QPoint, shift);
        QFETCH(QSize, grow);
        QFETCH(bool, stays);
        const QRect dock = notepad_dock::dockFrame(kArea);
        const QRect moved(dock.topLeft() + shift, dock.size() + grow);
        QCOMPARE(notepad_dock::isDocked(moved, dock), stays);
    }

    // onLeftDock reports the change from docked to free, not each move.
    void userMoveLeavesTheDockOnce()
    {
        auto panel = makePanel(false, true);
        int left = 0;
        panel->onLeftDock = [&left] { ++left; };
        panel->show(false);
        settle();
        QVERIFY(panel->isDocked()); // its own move into the dock is not the user's
        QCOMPARE(panel->window()->geometry(), notepad_dock::dockFrame(kArea));
        panel->window()->move(panel->window()->pos() + QPoint(-2, 0));
        settle();
        QVERIFY(panel->isDocked());
        // Now five pixels from the dock in all, past the tolerance.
        panel->window()->move(panel->window()->pos() + QPoint(-3, 0));
        settle();
        QVERIFY(!panel->isDocked());
        QCOMPARE(left, 1);
        panel->window()->move(panel->window()->pos() + QPoint(-40, 0));
        settle();
        QCOMPARE(left, 1);
    }

    // focusRequest is a counter rather than a flag, so asking again while the notepad is already
    // shown still emits a change. A show without focus leaves it alone.
    void showWithAndWithoutFocus()
    {
        auto panel = makePanel(false, false);
        QSignalSpy requests(panel.get(), &MeetingNotepadPanel::focusRequestChanged);
        panel->show(false);
        QCOMPARE(panel->focusRequest(), 0);
        panel->show(true);
        panel->show(true);
        QCOMPARE(panel->focusRequest(), 2);
        QCOMPARE(requests.count(), 2);
    }

    // Asking for the frame needs the window, so it is built on demand but stays hidden, and
    // currentFrames() has nothing to give until it shows.
    void expectedFrameBuildsWithoutShowing()
    {
        int built = 0;
        auto panel = makePanel(false, false, &built);
        QCOMPARE(panel->expectedFrame(), notepad_dock::defaultFrame(kArea));
        QCOMPARE(built, 1);
        QVERIFY(!panel->window()->isVisible());
        QVERIFY(!panel->currentFrames());
        // Switching the mode is enough to change the expected frame, without a show.
        panel->setDocked(true);
        QCOMPARE(panel->expectedFrame(), notepad_dock::dockFrame(kArea));
    }

    // Closing only hides: the same window, content and geometry come back at the next show. The
    // pointer in first is used after close(), which holds only while closing doesn't delete the
    // window.
    void closingKeepsTheWindowAndFrame()
    {
        int built = 0;
        auto panel = makePanel(false, false, &built);
        panel->show(false);
        QWidget *first = panel->window();
        first->setGeometry(QRect(100, 100, 520, 600));
        settle();
        first->close();
        QVERIFY(!first->isVisible());
        panel->show(false);
        QCOMPARE(panel->window(), first);
        QCOMPARE(built, 1);
        QCOMPARE(panel->window()->geometry(), QRect(100, 100, 520, 600));
    }

    // The inner scope destroys the first panel, so the second can know the frame only from the
    // defaults, where it is stored as x, y, width and height parted by spaces.
    void frameRestoredUnderItsName()
    {
        {
            auto panel = makePanel(false, false);
            panel->show(false);
            panel->window()->setGeometry(QRect(200, 150, 600, 700));
            settle();
        }
        QCOMPARE(m_defaults->stringValue(QStringLiteral("QuillhavenMeetingNotepad")), QStringLiteral("200 150 600 700"));
        auto again = makePanel(false, false);
        QCOMPARE(again->expectedFrame(), QRect(200, 150, 600, 700));
    }

    // A frame saved on other screens, or above the top, comes back on a screen there is with the
    // header in reach: the window has no title bar to pull it back by.
    void savedFrameComesBackInReach_data()
    {
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QList<QRect>>("screens");
        QTest::addColumn<QRect>("restored");
        const QRect second(1440, 0, 1920, 1080);
        // Only y changes, from -112 to the area's top at 24; the height of 831 still fits.
        QTest::newRow("above the top") << QStringLiteral("726 -112 500 831") << QList<QRect>{kArea} << QRect(726, 24, 500, 831);
        // Pulled left until the right edge meets the screen's: 1440 - 500 = 940.
        QTest::newRow("on a screen unplugged since") << QStringLiteral("2000 100 500 700") << QList<QRect>{kArea}
                                                     << QRect(940, 100, 500, 700);
        QTest::newRow("on the second screen, still there") << QStringLiteral("2000 100 500 700") << QList<QRect>{kArea, second}
                                                           << QRect(2000, 100, 500, 700);
        // Both corrections at once: y goes down to 24 and the height is cut from 1200 to 876.
        QTest::newRow("taller than the screen") << QStringLiteral("100 0 500 1200") << QList<QRect>{kArea} << QRect(100, 24, 500, 876);
    }
    void savedFrameComesBackInReach()
    {
        QFETCH(QString, saved);
        QFETCH(QList<QRect>, screens);
        QFETCH(QRect, restored);
        // Stored before the panel is made, so the value is there whenever the panel reads it.
        m_defaults->setValue(QStringLiteral("QuillhavenMeetingNotepad"), saved);
        auto panel = makePanel(false, false);
        panel->setScreenAreas([screens] { return screens; });
        QCOMPARE(panel->expectedFrame(), restored);
        panel->show(false);
        settle();
        QCOMPARE(panel->window()->geometry(), restored);
    }

    // The screens change while the notepad is hidden, and while it shows: it comes back in reach
    // each time, and a docked one stays docked, in the dock of the screen it is on now.
    void screensChangingUnderTheNotepad()
    {
        const QRect second(1440, 0, 1920, 1080);
        QList<QRect> screens{kArea, second};
        auto panel = makePanel(false, false);
        // Captured by reference, so assigning to screens changes what the panel sees without
        // telling it. The panel notices at the next show or on a screen signal.
        panel->setScreenAreas([&screens] { return screens; });
        panel->show(false);
        panel->window()->setGeometry(QRect(2000, 100, 500, 700));
        settle();
        panel->orderOut();
        screens = {kArea};
        panel->show(false);
        settle();
        QCOMPARE(panel->window()->geometry(), QRect(940, 100, 500, 700));
        // The corrected frame is saved too, replacing the one on the missing screen.
        QCOMPARE(m_defaults->stringValue(QStringLiteral("QuillhavenMeetingNotepad")), QStringLiteral("940 100 500 700"));

        screens = {kArea, second};
        panel->window()->setGeometry(QRect(2000, 100, 500, 700));
        settle();
        screens = {kArea};
        // The signal is only the trigger; no real screen goes away, and the new layout comes from
        // the hook.
        Q_EMIT qGuiApp->screenRemoved(QGuiApplication::primaryScreen());
        QTRY_COMPARE(panel->window()->geometry(), QRect(940, 100, 500, 700));

        QRect area = kArea;
        panel->setAvailableArea([&area](const QWidget *) { return std::optional<QRect>(area); });
        int left = 0;
        panel->onLeftDock = [&left] { ++left; };
        panel->setDocked(true);
        panel->dock();
        settle();
        // The dock moves from x 940 to 1280 - 500 = 780, far beyond the tolerance. The panel has
        // to treat this as its own move, or it would undock and call onLeftDock.
        area = QRect(0, 0, 1280, 1000);
        screens = {area};
        Q_EMIT QGuiApplication::primaryScreen()->availableGeometryChanged(area);
        QTRY_COMPARE(panel->window()->geometry(), notepad_dock::dockFrame(area));
        QVERIFY(panel->isDocked());
        QCOMPARE(left, 0);
    }

    // A shown notepad that the user leaves with its header off the screens comes back in reach
    // once the move rests, not at the next show.
    void aFrameMovedOutOfReachComesBack()
    {
        auto panel = makePanel(false, false);
        panel->show(false);
        panel->window()->setGeometry(QRect(300, 100, 500, 700));
        settle();
        // Only y is out of reach, so x and the size must survive the correction.
        panel->window()->move(300, -200);
        QTRY_COMPARE(panel->window()->geometry(), QRect(300, 24, 500, 700));
        // Waited for separately, as the save may follow the move.
        QTRY_COMPARE(m_defaults->stringValue(QStringLiteral("QuillhavenMeetingNotepad")), QStringLiteral("300 24 500 700"));
    }

    // A saved value that doesn't parse as four numbers is ignored as a whole, rather than used in
    // part.
    void unreadableFrameFallsBackToTheDefault()
    {
        m_defaults->setValue(QStringLiteral("QuillhavenMeetingNotepad"), QStringLiteral("12 x 500"));
        auto panel = makePanel(false, false);
        QCOMPARE(panel->expectedFrame(), notepad_dock::defaultFrame(kArea));
    }

    void pinningAppliesAtOnceWithoutRebuilding()
    {
        int built = 0;
        auto panel = makePanel(false, false, &built);
        std::vector<bool> applied;
        // Installed before the first show, while there is no window yet, so that the call made at
        // building is recorded as well.
        panel->setApplyPinning([&applied](QWidget *, bool pinned) { applied.push_back(pinned); });
        panel->show(false);
        panel->setPinned(true);
        // When built, again when first mapped, then at once on the change.
        QCOMPARE(applied, (std::vector<bool>{false, false, true}));
        QCOMPARE(built, 1);
        QVERIFY(panel->window()->isVisible());
    }

    // A property that was never set reads as false, so this fails if the window is not marked.
    void keyboardTakingMarker()
    {
        auto panel = makePanel(false, false);
        panel->show(true);
        QVERIFY(panel->window()->property(MeetingNotepadWindow::keyboardTakingProperty).toBool());
    }
};

// Widgets need a QApplication, which this macro creates. The moc file is included below because
// the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(tst_MeetingNotepadPanel)
#include "tst_MeetingNotepadPanel.moc"
