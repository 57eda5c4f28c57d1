/*
 * Checks how the resolver decides from plain values whether the Dock is hidden. It first derives
 * the strips that a screen's visible frame leaves free at the bottom, left and right, and then
 * looks for a Dock-owned window that covers enough of a strip. Screen frames measure y up from the
 * bottom, while strips and window bounds measure it down from the top, so an inset of 70 on a
 * 900-point display is a strip at y 830. The helpers build one ordinary screen and one ordinary
 * Dock window, and the rows change one trait at a time.
 */
#include "ui/widget/control/WidgetGeometry.h"

#include <QTest>

using namespace qh::widget;
using Windows = std::vector<FloatingWidgetWindowServerWindowSnapshot>;

// Lets these types serve as test data columns. The macro has to stand at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(FloatingWidgetScreenSnapshot)
Q_DECLARE_METATYPE(std::optional<Windows>)

namespace {

// A 1440 × 900 display at the origin; the argument's y is the inset at the bottom.
FloatingWidgetScreenSnapshot screen(QRectF visible)
{
    FloatingWidgetScreenSnapshot s;
    s.frame = QRectF(0, 0, 1440, 900);
    s.visibleFrame = visible;
    s.safeAreaFrame = s.frame;
    s.displayBounds = QRectF(0, 0, 1440, 900);
    // The expected strips stay in points: an inset of 70 gives 70 and not 140.
    s.backingScaleFactor = 2;
    return s;
}

// Alpha, layer and on-screen state keep the struct's defaults, which the row "dock covers the
// strip" relies on to count as a visible Dock.
FloatingWidgetWindowServerWindowSnapshot window(QRectF bounds, QString owner = QStringLiteral("Dock"))
{
    FloatingWidgetWindowServerWindowSnapshot w;
    w.ownerName = owner;
    w.bounds = bounds;
    return w;
}

// Takes the window by value and returns the changed copy, so the shared dock of the rows stays as
// it was.
template <typename Change>
FloatingWidgetWindowServerWindowSnapshot with(FloatingWidgetWindowServerWindowSnapshot w, Change change)
{
    change(w);
    return w;
}

} // namespace

class tst_ChromeVisibilityResolver : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void strips()
    {
        const FloatingWidgetChromeVisibilityResolver resolver;
        using Edge = FloatingWidgetChromeVisibilityResolver::ReservedDockStrip::Edge;
        auto s = screen(QRectF(64, 70, 1340, 805));
        s.displayBounds = QRectF(100, 200, 1440, 900); // a display that does not start at the origin
        const auto strips = resolver.reservedDockStrips(s);
        // Insets: bottom 70, left 64, right 1440 - (64 + 1340) = 36. The top's 900 - 70 - 805 = 25
        // gives no strip. The order bottom, left, right is part of what is checked.
        QCOMPARE(strips.size(), std::size_t(3));
        QCOMPARE(strips[0].edge, Edge::Bottom);
        QCOMPARE(strips[0].displayRect, QRectF(100, 200 + 830, 1440, 70));
        QCOMPARE(strips[1].edge, Edge::Left);
        QCOMPARE(strips[1].displayRect, QRectF(100, 200, 64, 900));
        QCOMPARE(strips[2].edge, Edge::Right);
        QCOMPARE(strips[2].displayRect, QRectF(100 + 1404, 200, 36, 900));
        // A bottom inset of 23 is too small to count as a Dock's strip.
        QVERIFY(resolver.reservedDockStrips(screen(QRectF(0, 23, 1440, 852))).empty());
    }

    void chromeHidden_data()
    {
        QTest::addColumn<FloatingWidgetScreenSnapshot>("screen");
        QTest::addColumn<std::optional<Windows>>("windows");
        QTest::addColumn<bool>("hidden");
        const auto bottom = screen(QRectF(0, 70, 1440, 805));
        const QRectF strip(0, 830, 1440, 70);
        const auto dock = window(strip);
        QTest::newRow("23-point inset reserves nothing") << screen(QRectF(0, 23, 1440, 852)) << std::optional(Windows{}) << false;
        QTest::newRow("dock covers the strip") << bottom << std::optional(Windows{dock}) << false;
        QTest::newRow("no window owned by the dock") << bottom << std::optional(Windows{window(strip, QStringLiteral("Finder"))})
                                                     << true;
        // A nearly transparent Dock counts as absent, a half transparent one as present.
        QTest::newRow("dock at alpha 0.01") << bottom << std::optional(Windows{with(dock, [](auto &w) { w.alpha = 0.01; })}) << true;
        QTest::newRow("dock at alpha 0.5") << bottom << std::optional(Windows{with(dock, [](auto &w) { w.alpha = 0.5; })}) << false;
        QTest::newRow("dock not on screen") << bottom << std::optional(Windows{with(dock, [](auto &w) { w.isOnscreen = false; })})
                                            << true;
        QTest::newRow("dock at a negative layer") << bottom << std::optional(Windows{with(dock, [](auto &w) { w.layer = -1; })})
                                                  << true;
        // From y 889 to 900 is 11 points, one short of the 12 needed. The next row shows that one
        // window of sufficient cover is enough, whatever the others do.
        QTest::newRow("overlap 11 tall") << bottom << std::optional(Windows{window(QRectF(0, 889, 1440, 11))}) << true;
        QTest::newRow("overlap 11 tall, another dock covers")
            << bottom << std::optional(Windows{window(QRectF(0, 889, 1440, 11)), dock}) << false;
        QTest::newRow("overlap 12 tall") << bottom << std::optional(Windows{window(QRectF(0, 888, 1440, 12))}) << false;
        // 100 × 12 = 1200 of the strip's 1440 × 70 = 100800 square points is about 1.2%, while the
        // full-width row above reaches about 17%.
        QTest::newRow("12 tall but under 2% of the strip") << bottom << std::optional(Windows{window(QRectF(0, 888, 100, 12))}) << true;
        // The window runs to y 903 but the strip ends at 900, so the overlap is 1 × 12 = 12 square
        // points.
        QTest::newRow("overlap under 16 square points") << bottom << std::optional(Windows{window(QRectF(0, 888, 1, 15))}) << true;
        QTest::newRow("owner in lower case") << bottom << std::optional(Windows{window(strip, QStringLiteral("dock"))}) << false;
        QTest::newRow("owner in capitals") << bottom << std::optional(Windows{window(strip, QStringLiteral("DOCK"))}) << false;
        // The owner's name is compared without regard to case or diacritics.
        QTest::newRow("owner with a diacritic") << bottom << std::optional(Windows{window(strip, QStringLiteral("Döck"))}) << false;
        QTest::newRow("empty bounds") << bottom << std::optional(Windows{window(QRectF(0, 830, 0, 70))}) << true;
        const auto left = screen(QRectF(70, 0, 1370, 900));
        // At a side strip the 12-point minimum applies to the width, because the depth of the
        // strip lies along x.
        QTest::newRow("left dock judged by width") << left << std::optional(Windows{window(QRectF(0, 0, 12, 900))}) << false;
        QTest::newRow("left dock too thin") << left << std::optional(Windows{window(QRectF(0, 0, 11, 900))}) << true;
        // Without a list nothing can be concluded, so the chrome counts as shown. An empty list is
        // treated alike, unlike a list that holds other owners' windows but no Dock.
        QTest::newRow("window list unavailable") << bottom << std::optional<Windows>() << false;
        QTest::newRow("window list empty") << bottom << std::optional(Windows{}) << false;
    }
    void chromeHidden()
    {
        QFETCH(FloatingWidgetScreenSnapshot, screen);
        QFETCH(std::optional<Windows>, windows);
        QFETCH(bool, hidden);
        QCOMPARE(FloatingWidgetChromeVisibilityResolver{}.isChromeHidden(screen, windows), hidden);
    }
};

// The resolver works on plain values, so no GUI application is created.
QTEST_GUILESS_MAIN(tst_ChromeVisibilityResolver)
#include "tst_ChromeVisibilityResolver.moc"
