// Runs on Qt's offscreen platform with two screens (see main below): "A" at the origin at
// scale 1 and the taller "B" to its right at scale 2.
#include "ui/widget/control/WidgetScreens.h"

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <QWindow>

using namespace qh::widget;

Q_DECLARE_METATYPE(ReservedStrut)

class tst_WidgetScreens : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QTest runs this before the other tests and skips them if it fails, so a screen setup that
    // did not take effect shows here and not as wrong coordinates later.
    void initTestCase()
    {
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QCOMPARE(QGuiApplication::screens().at(1)->geometry(), QRect(1280, 0, 1440, 900));
    }

    void snapshotsInDesktopSpace()
    {
        const auto snapshots = snapshotScreens(QGuiApplication::screens(), WidgetScreenSpace::current(), std::nullopt);
        QCOMPARE(snapshots.size(), std::size_t(2));
        // The primary screen keeps its rectangle, since desktop space is flipped about its own
        // height of 800.
        QCOMPARE(snapshots[0].frame, QRectF(0, 0, 1280, 800));
        // B is 100 points taller than the primary and level with its top: it reaches below y 0.
        QCOMPARE(snapshots[1].frame, QRectF(1280, -100, 1440, 900));
        // The display bounds are not flipped: they keep Qt's coordinates, with y growing downward
        // from the top.
        QCOMPARE(snapshots[1].displayBounds, QRectF(1280, 0, 1440, 900));
        QCOMPARE(snapshots[1].safeAreaFrame, snapshots[1].frame);
        QCOMPARE(snapshots[0].backingScaleFactor, 1.0);
        QCOMPARE(snapshots[1].backingScaleFactor, 2.0);
        QVERIFY(snapshots[0].displayID && snapshots[1].displayID);
        QVERIFY(snapshots[0].displayID != snapshots[1].displayID);
    }

    void placementConvertsBack()
    {
        const WidgetScreenSpace space = WidgetScreenSpace::current();
        const auto b = snapshotScreen(QGuiApplication::screens().at(1), space, std::nullopt);
        const auto placement = FloatingWidgetPlacementResolver{}.placement(b, FloatingWidgetPlacementMode::Desktop, WidgetEdge::Bottom);
        // x is 1280 + 720 - 230 = 1770, and y is the bottom of B's frame.
        QCOMPARE(placement.origin, QPointF(1770, -100));
        // The panel's bottom lies on B's bottom row in Qt's coordinates.
        QCOMPARE(space.panelTopLeft(placement.origin, QSizeF(460, 164)), QPointF(1770, 736));
        // The two conversions must undo each other: y 6 with height 8 becomes 800 - 14 = 786, then
        // 800 - 794 = 6 again.
        QCOMPARE(space.fromDesktop(space.toDesktop(QRectF(5, 6, 7, 8))), QRectF(5, 6, 7, 8));
    }

    void dockStrutNarrowsItsScreen()
    {
        // A bottom panel on B, 40 points (80 root pixels) tall, in root pixels as X11 reports it.
        FloatingWidgetWindowServerWindowSnapshot dock;
        dock.ownerName = QStringLiteral("Dock");
        // B's corner stays at x 1280 while its size doubles to 2880 by 1800 root pixels, so a
        // strip 80 high starts at 1720.
        dock.bounds = QRectF(1280, 1720, 2880, 80);
        ReservedStrut strut;
        strut.bottom = 80;
        strut.bottomStartX = 1280;
        // The last column is inclusive: 1280 + 2880 - 1 = 4159.
        strut.bottomEndX = 4159;
        dock.strut = strut;
        const WidgetScreenSpace space = WidgetScreenSpace::current();
        const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> windows{{dock}};
        const auto snapshots = snapshotScreens(QGuiApplication::screens(), space, windows);
        QCOMPARE(snapshots[0].visibleFrame, snapshots[0].frame);
        // The 80 pixels are 40 points at scale 2, so the bottom rises from -100 to -60 and the
        // height drops from 900 to 860. A is outside the strut's span and keeps its full frame.
        QCOMPARE(snapshots[1].visibleFrame, QRectF(1280, -60, 1440, 860));
        const auto placement = FloatingWidgetPlacementResolver{}.placement(snapshots[1], FloatingWidgetPlacementMode::Desktop,
                                                                           WidgetEdge::Bottom);
        QCOMPARE(placement.origin.y(), -60.0);
    }

    // A panel on B (scale 2, beside the primary) seen in the window list: its root pixels scale
    // about B's corner, so it lies over the strip its strut reserves and the dock counts as shown.
    void dockOnAScaledScreenCoversItsStrip_data()
    {
        QTest::addColumn<QRectF>("root");
        QTest::addColumn<ReservedStrut>("strut");
        QTest::addColumn<QRectF>("display");
        ReservedStrut bottom;
        bottom.bottom = 80;
        bottom.bottomStartX = 1280;
        bottom.bottomEndX = 4159;
        ReservedStrut right;
        right.right = 80;
        right.rightStartY = 0;
        right.rightEndY = 1799;
        QTest::newRow("bottom panel") << QRectF(1280, 1720, 2880, 80) << bottom << QRectF(1280, 860, 1440, 40);
        QTest::newRow("right panel") << QRectF(4080, 0, 80, 1800) << right << QRectF(2680, 0, 40, 900);
    }
    void dockOnAScaledScreenCoversItsStrip()
    {
        QFETCH(QRectF, root);
        QFETCH(ReservedStrut, strut);
        QFETCH(QRectF, display);
        FloatingWidgetWindowServerWindowSnapshot dock;
        dock.ownerName = QStringLiteral("Dock");
        dock.bounds = root;
        dock.strut = strut;
        const WidgetScreenSpace space = WidgetScreenSpace::current();
        const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> windows{{dock}};
        const auto b = snapshotScreen(QGuiApplication::screens().at(1), space, windows);
        // snapshotScreen takes the windows in root pixels, but isChromeHidden gets them converted.
        // Unconverted, the bottom panel would start at y 1720, far outside B's 900 points, and
        // would not cover its strip.
        const auto seen = toDisplaySpace(*windows, space);
        QCOMPARE(seen.front().bounds, display);
        const FloatingWidgetChromeVisibilityResolver resolver;
        QCOMPARE(resolver.reservedDockStrips(b).size(), std::size_t(1));
        QVERIFY(!resolver.isChromeHidden(b, seen));
    }

    // Pointers are in Qt's coordinates, with y growing downward. The panel's screen decides only
    // when the pointer is on neither screen.
    void targetScreenFollowsThePointer_data()
    {
        QTest::addColumn<QPointF>("pointer");
        QTest::addColumn<bool>("panelOnB");
        QTest::addColumn<int>("expected");
        QTest::newRow("on A") << QPointF(10, 10) << true << 0;
        QTest::newRow("on B") << QPointF(1300, 850) << false << 1;
        // Flipped, y 0 becomes 800, the upper bound that a half-open frame leaves out. The top row
        // must still count as part of A.
        QTest::newRow("top row of A") << QPointF(10, 0) << true << 0;
        // A ends at y 800 and B at 900, so this point is on no screen although it is level with B.
        QTest::newRow("below A, beside B: nowhere, the panel's screen") << QPointF(10, 850) << true << 1;
        QTest::newRow("nowhere, no panel screen: the primary") << QPointF(-50, -50) << false << 0;
    }
    void targetScreenFollowsThePointer()
    {
        QFETCH(QPointF, pointer);
        QFETCH(bool, panelOnB);
        QFETCH(int, expected);
        QWidget panel;
        panel.resize(460, 164);
        // Creates the native window. Until then windowHandle() is null, and there is nothing to
        // call setScreen on.
        panel.winId();
        panel.windowHandle()->setScreen(QGuiApplication::screens().at(panelOnB ? 1 : 0));
        QCOMPARE(targetScreen(&panel, pointer), QGuiApplication::screens().at(expected));
        QCOMPARE(bool(currentCursorScreenIdentity(pointer)), QRectF(0, 0, 1280, 800).contains(pointer)
                                                                 || QRectF(1280, 0, 1440, 900).contains(pointer));
    }
};

// Written by hand because the screen file and the platform variable must both be in place before
// QApplication is constructed, which is when Qt loads its platform plugin.
int main(int argc, char *argv[])
{
    // Removes the directory when main returns, so the file stays there for the whole run.
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    // Both screens have y 0, so their tops are level. The logical and base DPI are equal, which
    // leaves dpr as the only source of scaling.
    const auto screen = [](const char *name, int x, int width, int height, int dpr) {
        return QJsonObject{{QStringLiteral("name"), QLatin1String(name)}, {QStringLiteral("x"), x}, {QStringLiteral("y"), 0},
                           {QStringLiteral("width"), width}, {QStringLiteral("height"), height},
                           {QStringLiteral("logicalDpi"), 96}, {QStringLiteral("logicalBaseDpi"), 96}, {QStringLiteral("dpr"), dpr}};
    };
    const QJsonObject settings{{QStringLiteral("screens"), QJsonArray{screen("A", 0, 1280, 800, 1), screen("B", 1280, 1440, 900, 2)}}};
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(settings).toJson()) < 0)
        return 1;
    // Flushes the buffered JSON to disk before the plugin reads it.
    file.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.toLocal8Bit());
    QApplication app(argc, argv);
    tst_WidgetScreens test;
    // The result is the process's exit code, 0 when no test failed.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_WidgetScreens.moc"
