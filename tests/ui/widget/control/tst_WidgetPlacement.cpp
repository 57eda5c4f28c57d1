/*
 * Checks the geometry that decides where the widget's panel goes: its origin on a screen, the
 * choice of screen, the reading of edge names, and the area that struts leave visible. Screens are
 * plain snapshot values built by hand, so no window system is needed and a guiless main is enough.
 * The placement and target-screen tests work in a desktop space where y grows upward and a frame's
 * minimum y is its bottom. The strut tests use root coordinates, where y grows downward.
 */
#include "ui/widget/control/WidgetGeometry.h"

#include <QTest>

using namespace qh::widget;

Q_DECLARE_METATYPE(WidgetEdge)
Q_DECLARE_METATYPE(FloatingWidgetPlacementMode)
Q_DECLARE_METATYPE(FloatingWidgetScreenSnapshot)
Q_DECLARE_METATYPE(ReservedStrut)

namespace {

// Builds a snapshot with identifier 1, so a test with two screens must give the second another
// identifier. Without a safe rectangle the safe area is the whole frame. The display bounds take
// the frame's size but start at (0, 0), wherever the frame lies.
FloatingWidgetScreenSnapshot screen(QRectF frame, QRectF visible, double scale, QRectF safe = {})
{
    FloatingWidgetScreenSnapshot s;
    s.displayID = 1;
    s.frame = frame;
    s.visibleFrame = visible;
    s.safeAreaFrame = safe.isNull() ? frame : safe;
    s.displayBounds = QRectF(0, 0, frame.width(), frame.height());
    s.backingScaleFactor = scale;
    return s;
}

} // namespace

class tst_WidgetPlacement : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The expected origins follow from a panel of 460 by 164, so centring takes 230 off the middle
    // x or 82 off the middle y. Desktop mode places the panel in the visible frame, ChromeHidden
    // in the safe area.
    void placement_data()
    {
        QTest::addColumn<FloatingWidgetScreenSnapshot>("screen");
        QTest::addColumn<FloatingWidgetPlacementMode>("mode");
        QTest::addColumn<WidgetEdge>("edge");
        QTest::addColumn<QPointF>("origin");
        const QRectF mac(0, 0, 1440, 900);
        const QRectF docked(0, 70, 1440, 805);
        const auto desktop = FloatingWidgetPlacementMode::Desktop;
        const auto hidden = FloatingWidgetPlacementMode::ChromeHidden;
        // Centred in x: 720 - 230 = 490. The panel rests on the bottom of the visible frame, at
        // 70.
        QTest::newRow("bottom, visible frame, scale 2") << screen(mac, docked, 2) << desktop << WidgetEdge::Bottom << QPointF(490, 70);
        // The visible frame's middle is 70 + 402.5 = 472.5, less 82 gives 390.5. Scale 2 has a
        // pixel at each half point, so the half stays.
        QTest::newRow("left, visible frame") << screen(mac, docked, 2) << desktop << WidgetEdge::Left << QPointF(0, 390.5);
        // The right edge gives x = 1440 - 460 = 980. At scale 1 the same 390.5 has to land on a
        // whole point and becomes 391.
        QTest::newRow("right, visible frame") << screen(mac, docked, 1) << desktop << WidgetEdge::Right << QPointF(980, 391);
        // The safe area less a 32-point top inset: centred in 0..868, not in the visible frame.
        QTest::newRow("left, chrome hidden, top inset")
            << screen(mac, docked, 1, FloatingWidgetScreenSnapshot::insetFrame(mac, 32, 0, 0, 0)) << hidden << WidgetEdge::Left
            << QPointF(0, 352);
        QTest::newRow("bottom, chrome hidden ignores the dock strip") << screen(mac, docked, 2) << hidden << WidgetEdge::Bottom
                                                                     << QPointF(490, 0);
        // Centring would give 250 - 230 = 20, left of the frame. The minimum wins over the
        // maximum, so the panel starts at 100 and sticks out on the right.
        QTest::newRow("frame narrower than the panel pins x to minX")
            << screen(QRectF(100, 0, 300, 900), QRectF(100, 0, 300, 900), 1) << desktop << WidgetEdge::Bottom << QPointF(100, 0);
        // The same rule for y: 100 - 82 = 18 lies under the frame, so the origin is held at 50.
        QTest::newRow("frame lower than the panel pins y to minY")
            << screen(QRectF(0, 50, 1440, 100), QRectF(0, 50, 1440, 100), 1) << desktop << WidgetEdge::Right << QPointF(980, 50);
        // midX − 230 = 100.25 in a frame 660.5 wide.
        const QRectF odd(0, 0, 660.5, 900);
        // Snapping works in pixels: 100.25 * 2 = 200.5 rounds to 201, and 201 / 2 = 100.5.
        QTest::newRow("scale 2 snaps 100.25 to 100.5") << screen(odd, odd, 2) << desktop << WidgetEdge::Bottom << QPointF(100.5, 0);
        const QRectF negative(-200.5, 0, 660.5, 900);
        // The middle is 129.75, so the origin is -100.25, or -200.5 pixels. That must go to -201;
        // rounding halves upward would give -200 and an origin of -100.
        QTest::newRow("halves round away from zero") << screen(negative, negative, 2) << desktop << WidgetEdge::Bottom
                                                     << QPointF(-100.5, 0);
        // A scale of 0 cannot be used to snap, since the result would be divided by it.
        QTest::newRow("scale 0 keeps the clamped origin") << screen(odd, odd, 0) << desktop << WidgetEdge::Bottom << QPointF(100.25, 0);
        // The frame's own offset counts: 200 + 960 - 230 = 930, and y starts at the frame's 900.
        QTest::newRow("second screen above the primary")
            << screen(QRectF(200, 900, 1920, 1080), QRectF(200, 900, 1920, 1040), 1) << desktop << WidgetEdge::Bottom
            << QPointF(930, 900);
    }
    void placement()
    {
        QFETCH(FloatingWidgetScreenSnapshot, screen);
        QFETCH(FloatingWidgetPlacementMode, mode);
        QFETCH(WidgetEdge, edge);
        QFETCH(QPointF, origin);
        const FloatingWidgetPlacementSnapshot result = FloatingWidgetPlacementResolver{}.placement(screen, mode, edge);
        QCOMPARE(result.origin.x(), origin.x());
        QCOMPARE(result.origin.y(), origin.y());
        QCOMPARE(result.placementMode, mode);
        // The result must also report the frame it was placed in, which depends on the mode.
        QCOMPARE(result.placementFrame, mode == FloatingWidgetPlacementMode::ChromeHidden ? screen.safeAreaFrame : screen.visibleFrame);
        QCOMPARE(result.screenFrame, screen.frame);
        QCOMPARE(result.displayID, screen.displayID);
    }

    // Finds a remembered screen again in a new list: first by identifier, then by equal
    // rectangles, otherwise not at all.
    void matchingScreen()
    {
        auto a = screen(QRectF(0, 0, 1440, 900), QRectF(0, 70, 1440, 805), 2);
        auto b = screen(QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), 1);
        b.displayID = 2;
        QVERIFY(!FloatingWidgetPlacementResolver::matchingScreen(std::nullopt, {a, b}));
        auto movedA = a;
        // The frame no longer matches, so only the identifier can find this screen.
        movedA.frame.translate(10, 0);
        QCOMPARE(FloatingWidgetPlacementResolver::matchingScreen(a, {b, movedA}), movedA); // by identifier
        auto renamed = b;
        renamed.displayID = 99; // the identifier is gone, the rectangles still match
        QCOMPARE(FloatingWidgetPlacementResolver::matchingScreen(renamed, {a, b}), b);
        auto anonymous = a;
        // With no identifier to compare, the rectangles alone must find the screen, whatever its
        // position in the list.
        anonymous.displayID.reset();
        QCOMPARE(FloatingWidgetPlacementResolver::matchingScreen(anonymous, {b, a}), a);
        QVERIFY(!FloatingWidgetPlacementResolver::matchingScreen(a, {}));
        // Now both ways fail: identifier 99 is unknown and the frame is one point off.
        renamed.frame.translate(1, 0);
        QVERIFY(!FloatingWidgetPlacementResolver::matchingScreen(renamed, {a, b}));
    }

    // The pointer's screen comes first, then the panel's, then the main one. Here the panel, if
    // present, is on screen 1 and the main screen is 0, so the expected index shows which rule
    // applied.
    void targetScreen_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("withPanel");
        QTest::addColumn<int>("expected");
        // Screen 0 at the origin, screen 1 to its right.
        QTest::newRow("pointer on the second screen") << QPointF(1500, 10) << true << 1;
        // x 1440 is both the end of screen 0 and the start of screen 1. A frame includes its
        // minimum edges but not its maximum ones, so the point belongs to screen 1 alone.
        QTest::newRow("minimum edges belong to the screen") << QPointF(1440, 0) << false << 1;
        QTest::newRow("top boundary with nothing above: the panel's screen") << QPointF(100, 900) << true << 1;
        QTest::newRow("right boundary of the last screen: the panel's screen") << QPointF(3360, 10) << true << 1;
        QTest::newRow("nowhere and no panel: the main screen") << QPointF(-5, -5) << false << 0;
    }
    void targetScreen()
    {
        QFETCH(QPointF, pointer);
        QFETCH(bool, withPanel);
        QFETCH(int, expected);
        auto a = screen(QRectF(0, 0, 1440, 900), QRectF(0, 70, 1440, 805), 2);
        auto b = screen(QRectF(1440, 0, 1920, 1080), QRectF(1440, 0, 1920, 1080), 1);
        b.displayID = 2;
        const auto index = targetScreenIndex({a, b}, pointer, withPanel ? std::optional(b) : std::nullopt, a);
        QCOMPARE(index, std::optional<std::size_t>(std::size_t(expected)));
        // With no screens there is no index, even though a panel screen and a main screen are
        // given.
        QVERIFY(!targetScreenIndex({}, pointer, b, a));
        // Unlike the index, the identity has no fallback: it is empty when the pointer is on
        // neither frame.
        QCOMPARE(bool(cursorScreenIdentity({a, b}, pointer)), frameContains(a.frame, pointer) || frameContains(b.frame, pointer));
    }

    // Names are matched exactly, case included, and anything else gives no edge. The loop checks
    // that each listed edge survives being written and read back.
    void edgeRawValues()
    {
        QCOMPARE(widgetEdgeFromRaw(QStringLiteral("bottom")), WidgetEdge::Bottom);
        QCOMPARE(widgetEdgeFromRaw(QStringLiteral("left")), WidgetEdge::Left);
        QCOMPARE(widgetEdgeFromRaw(QStringLiteral("right")), WidgetEdge::Right);
        QVERIFY(!widgetEdgeFromRaw(QStringLiteral("top")));
        QVERIFY(!widgetEdgeFromRaw(QStringLiteral("Left")));
        QVERIFY(!widgetEdgeFromRaw(QString()));
        for (WidgetEdge edge : allWidgetEdges)
            QCOMPARE(widgetEdgeFromRaw(rawValue(edge)), edge);
    }

    // A strut's depth counts from the edge of the whole root, and its start and end are inclusive.
    // It narrows a screen only if it reaches into it and its span touches it.
    void struts_data()
    {
        QTest::addColumn<QRectF>("screen");
        QTest::addColumn<QSizeF>("root");
        QTest::addColumn<ReservedStrut>("strut");
        QTest::addColumn<QRectF>("visible");
        ReservedStrut bottomOfLeft;
        bottomOfLeft.bottom = 40;
        bottomOfLeft.bottomStartX = 0;
        // The span ends on the first screen's last column. The second screen starts at 1920, one
        // past it, and keeps its full height.
        bottomOfLeft.bottomEndX = 1919;
        const QSizeF wide(3840, 1080);
        QTest::newRow("bottom panel on its own screen") << QRectF(0, 0, 1920, 1080) << wide << bottomOfLeft << QRectF(0, 0, 1920, 1040);
        QTest::newRow("bottom panel on the other screen") << QRectF(1920, 0, 1920, 1080) << wide << bottomOfLeft
                                                          << QRectF(1920, 0, 1920, 1080);
        // A shorter screen beside a taller one: the strut counts from the root's bottom edge.
        ReservedStrut shortScreen;
        // The root is 1200 high and this screen 1080, so 120 of the 160 lie below the screen. The
        // other 40 come off it, leaving 1040.
        shortScreen.bottom = 160;
        shortScreen.bottomStartX = 1920;
        shortScreen.bottomEndX = 3839;
        QTest::newRow("bottom panel on a shorter screen") << QRectF(1920, 0, 1920, 1080) << QSizeF(3840, 1200) << shortScreen
                                                          << QRectF(1920, 0, 1920, 1040);
        ReservedStrut leftPanel;
        leftPanel.left = 64;
        leftPanel.leftStartY = 0;
        leftPanel.leftEndY = 1079;
        QTest::newRow("left panel") << QRectF(0, 0, 1920, 1080) << wide << leftPanel << QRectF(64, 0, 1856, 1080);
        // The strip covers x 3792 to 3840. Its y span touches both screens, so the left one is
        // spared only because the strip does not reach back to 1920.
        ReservedStrut rightPanel;
        rightPanel.right = 48;
        rightPanel.rightStartY = 0;
        rightPanel.rightEndY = 1079;
        QTest::newRow("right panel on the right screen") << QRectF(1920, 0, 1920, 1080) << wide << rightPanel
                                                         << QRectF(1920, 0, 1872, 1080);
        QTest::newRow("right panel leaves the left screen") << QRectF(0, 0, 1920, 1080) << wide << rightPanel
                                                            << QRectF(0, 0, 1920, 1080);
        ReservedStrut topBar;
        topBar.top = 30;
        topBar.topStartX = 0;
        topBar.topEndX = 3839;
        QTest::newRow("top bar across both") << QRectF(1920, 0, 1920, 1080) << wide << topBar << QRectF(1920, 30, 1920, 1050);
    }
    void struts()
    {
        QFETCH(QRectF, screen);
        QFETCH(QSizeF, root);
        QFETCH(ReservedStrut, strut);
        QFETCH(QRectF, visible);
        QCOMPARE(visibleAreaFromStruts(screen, root, {strut}), visible);
    }
};

QTEST_GUILESS_MAIN(tst_WidgetPlacement)
#include "tst_WidgetPlacement.moc"
