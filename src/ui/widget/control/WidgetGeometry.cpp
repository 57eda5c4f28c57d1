/*
 * Works out where the floating widget's panel goes and whether the dock is hidden, using plain
 * screen and window values. A caller can pick a screen with targetScreenIndex(), test it with
 * isChromeHidden(), and pass the matching mode to placement() for the panel's origin. Nothing is
 * remembered between calls: results follow from the arguments, the sizes and thresholds in the
 * resolver structs, and the window list a provider returns. visibleAreaFromStruts() works in root
 * pixels with y down, unlike the y-up desktop frames used by the placement code.
 */
#include "ui/widget/control/WidgetGeometry.h"

#include <algorithm>
#include <cmath>

namespace qh::widget {

QString rawValue(WidgetEdge edge)
{
    switch (edge) {
    case WidgetEdge::Bottom: return QStringLiteral("bottom");
    case WidgetEdge::Left: return QStringLiteral("left");
    case WidgetEdge::Right: return QStringLiteral("right");
    }
    return QStringLiteral("bottom");
}

// Searching through rawValue() keeps both directions in step; the match is exact, so "Left" gives
// no edge. A new edge must also be added to allWidgetEdges to be found.
std::optional<WidgetEdge> widgetEdgeFromRaw(const QString &raw)
{
    for (WidgetEdge edge : allWidgetEdges) {
        if (rawValue(edge) == raw)
            return edge;
    }
    return std::nullopt;
}

// The half-open test gives a shared border to one screen: with frames spanning 0 to 1920 and 1920
// to 3840, x = 1920 lies in the second alone. QRectF::contains() would accept it in both.
bool frameContains(const QRectF &frame, QPointF point)
{
    return point.x() >= minX(frame) && point.x() < maxX(frame) && point.y() >= minY(frame) && point.y() < maxY(frame);
}

// With y growing upwards the bottom inset moves the origin and the top inset just shortens the
// height: 1080 high with top 30 and bottom 40 starts 40 higher and is 1010 high.
QRectF FloatingWidgetScreenSnapshot::insetFrame(const QRectF &frame, double top, double left, double bottom, double right)
{
    return QRectF(minX(frame) + left, minY(frame) + bottom, std::max(0.0, frame.width() - left - right),
                  std::max(0.0, frame.height() - top - bottom));
}

QString modeName(FloatingWidgetPlacementMode mode)
{
    return mode == FloatingWidgetPlacementMode::ChromeHidden ? QStringLiteral("chromeHidden") : QStringLiteral("desktop");
}

QRectF visibleAreaFromStruts(const QRectF &screenArea, const QSizeF &rootSize, const std::vector<ReservedStrut> &struts)
{
    // Top-left origin, y down (root pixels). Each strut is a band along one root edge; it cuts
    // this screen only where the band overlaps it.
    double left = screenArea.left(), top = screenArea.top();
    double right = screenArea.right(), bottom = screenArea.bottom();
    // The ranges are half-open while strut ends are inclusive, hence the + 1 in the calls. A strut
    // over 0 to 1919 becomes 0 to 1920 and does not touch a screen starting at 1920.
    const auto overlaps = [](double a0, double a1, double b0, double b1) { return a0 < b1 && b0 < a1; };
    for (const ReservedStrut &s : struts) {
        // Strut widths count from the root window's edge, not the screen's. A left strut of 40
        // therefore leaves a screen starting at x = 1920 alone, and one reaching past the screen
        // is cut off at its far side.
        if (s.left > 0 && overlaps(s.leftStartY, s.leftEndY + 1, screenArea.top(), screenArea.bottom())
            && s.left > screenArea.left())
            left = std::max(left, std::min(s.left, screenArea.right()));
        // The strip's inner edge is the root width less the strut: 3840 - 60 = 3780 cuts a screen
        // ending at 3840 but not one ending at 1920.
        if (s.right > 0 && overlaps(s.rightStartY, s.rightEndY + 1, screenArea.top(), screenArea.bottom())
            && rootSize.width() - s.right < screenArea.right())
            right = std::min(right, std::max(rootSize.width() - s.right, screenArea.left()));
        if (s.top > 0 && overlaps(s.topStartX, s.topEndX + 1, screenArea.left(), screenArea.right())
            && s.top > screenArea.top())
            top = std::max(top, std::min(s.top, screenArea.bottom()));
        if (s.bottom > 0 && overlaps(s.bottomStartX, s.bottomEndX + 1, screenArea.left(), screenArea.right())
            && rootSize.height() - s.bottom < screenArea.bottom())
            bottom = std::min(bottom, std::max(rootSize.height() - s.bottom, screenArea.top()));
    }
    // Struts from opposite sides may cross; the size then becomes zero instead of negative.
    return QRectF(QPointF(left, top), QPointF(std::max(left, right), std::max(top, bottom)));
}

FloatingWidgetPlacementSnapshot FloatingWidgetPlacementResolver::placement(const FloatingWidgetScreenSnapshot &screen,
                                                                           FloatingWidgetPlacementMode mode, WidgetEdge edge) const
{
    const double w = panelWidth, h = panelHeight;
    // With the chrome hidden the panel may use the space reserved for the dock, so the safe area
    // replaces the visible frame.
    const QRectF f = mode == FloatingWidgetPlacementMode::ChromeHidden ? screen.safeAreaFrame : screen.visibleFrame;
    double x = 0, y = 0;
    switch (edge) {
    case WidgetEdge::Bottom:
        x = midX(f) - w / 2;
        y = minY(f);
        break;
    case WidgetEdge::Left:
        x = minX(f);
        y = midY(f) - h / 2;
        break;
    case WidgetEdge::Right:
        x = maxX(f) - w;
        y = midY(f) - h / 2;
        break;
    }
    // The inner max handles a frame smaller than the panel: at 400 wide against 460 the upper
    // limit would lie below minX, so the panel starts at minX and overflows on the far side.
    x = std::max(minX(f), std::min(std::max(minX(f), maxX(f) - w), x));
    y = std::max(minY(f), std::min(std::max(minY(f), maxY(f) - h), y));
    // Snaps the origin to whole device pixels: at scale 1.5, x = 730.5 becomes 1095.75, rounds to
    // 1096 and returns as about 730.67. A scale of zero or less skips this and avoids the
    // division.
    const double s = screen.backingScaleFactor;
    if (s > 0) {
        // std::round takes halves away from zero.
        x = std::round(x * s) / s;
        y = std::round(y * s) / s;
    }
    return {screen.displayID, screen.frame, screen.visibleFrame, f, mode, QPointF(x, y)};
}

// A display ID match wins even if the geometry has changed, and the current snapshot is returned,
// not the remembered one. Without an ID, or when that ID is gone, all four rectangles must be
// equal.
std::optional<FloatingWidgetScreenSnapshot>
FloatingWidgetPlacementResolver::matchingScreen(const std::optional<FloatingWidgetScreenSnapshot> &remembered,
                                                const std::vector<FloatingWidgetScreenSnapshot> &current)
{
    if (!remembered)
        return std::nullopt;
    if (remembered->displayID) {
        for (const auto &screen : current) {
            if (screen.displayID == remembered->displayID)
                return screen;
        }
    }
    for (const auto &screen : current) {
        if (screen.frame == remembered->frame && screen.visibleFrame == remembered->visibleFrame
            && screen.safeAreaFrame == remembered->safeAreaFrame && screen.displayBounds == remembered->displayBounds)
            return screen;
    }
    return std::nullopt;
}

std::optional<std::size_t> targetScreenIndex(const std::vector<FloatingWidgetScreenSnapshot> &screens, QPointF pointer,
                                             const std::optional<FloatingWidgetScreenSnapshot> &panelScreen,
                                             const std::optional<FloatingWidgetScreenSnapshot> &mainScreen)
{
    if (screens.empty())
        return std::nullopt;
    // matchingScreen() returns a copy, so its position has to be found again by equality.
    const auto indexOf = [&](const FloatingWidgetScreenSnapshot &snapshot) -> std::optional<std::size_t> {
        const auto it = std::find(screens.begin(), screens.end(), snapshot);
        if (it == screens.end())
            return std::nullopt;
        return std::size_t(it - screens.begin());
    };
    for (std::size_t i = 0; i < screens.size(); ++i) {
        if (frameContains(screens[i].frame, pointer))
            return i;
    }
    for (const auto &candidate : {panelScreen, mainScreen}) {
        if (const auto match = FloatingWidgetPlacementResolver::matchingScreen(candidate, screens)) {
            if (const auto index = indexOf(*match))
                return index;
        }
    }
    // Index 0 exists because an empty list has already returned above.
    return 0;
}

// Has no fallback, unlike targetScreenIndex(): a pointer in a gap between screens gives no
// identity.
std::optional<FloatingWidgetCursorScreenIdentity> cursorScreenIdentity(const std::vector<FloatingWidgetScreenSnapshot> &screens,
                                                                       QPointF pointer)
{
    for (const auto &screen : screens) {
        if (frameContains(screen.frame, pointer))
            return FloatingWidgetCursorScreenIdentity{screen.displayID, screen.frame};
    }
    return std::nullopt;
}

// Compares the full frame with the visible one at the bottom, left and right; space reserved at
// the top does not count as a dock. Gaps below the minimum thickness are ignored.
std::vector<FloatingWidgetChromeVisibilityResolver::ReservedDockStrip>
FloatingWidgetChromeVisibilityResolver::reservedDockStrips(const FloatingWidgetScreenSnapshot &screen) const
{
    const QRectF &f = screen.frame, &v = screen.visibleFrame, &d = screen.displayBounds;
    const double t = minimumReservedDockThickness;
    std::vector<ReservedDockStrip> strips;
    const auto add = [&](ReservedDockStrip::Edge edge, const QRectF &s) {
        // Converts from y-up desktop to y-down display space relative to this screen's own bounds.
        // On a 1080-high screen with bounds at y = 0, a bottom strip 48 high gets y = 1080 - 48 =
        // 1032.
        strips.push_back({edge, QRectF(minX(d) + (minX(s) - minX(f)), minY(d) + (maxY(f) - maxY(s)), s.width(), s.height())});
    };
    if (const double thickness = std::max(0.0, minY(v) - minY(f)); thickness >= t)
        add(ReservedDockStrip::Edge::Bottom, QRectF(minX(f), minY(f), f.width(), thickness));
    if (const double thickness = std::max(0.0, minX(v) - minX(f)); thickness >= t)
        add(ReservedDockStrip::Edge::Left, QRectF(minX(f), minY(f), thickness, f.height()));
    if (const double thickness = std::max(0.0, maxX(f) - maxX(v)); thickness >= t)
        add(ReservedDockStrip::Edge::Right, QRectF(maxX(v), minY(f), thickness, f.height()));
    return strips;
}

bool FloatingWidgetChromeVisibilityResolver::isChromeHidden(const FloatingWidgetScreenSnapshot &screen,
                                                            const FloatingWidgetWindowServerProvider &provider) const
{
    // Checked first so that the window list is not fetched for a screen without a reserved strip.
    if (reservedDockStrips(screen).empty())
        return false;
    return isChromeHidden(screen, provider.onScreenWindows());
}

// Missing evidence counts as chrome shown: no strip, no list or an empty list gives false. One
// sufficiently visible dock on one strip also gives false; true needs every strip to be searched
// without finding such a dock.
bool FloatingWidgetChromeVisibilityResolver::isChromeHidden(
    const FloatingWidgetScreenSnapshot &screen, const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows) const
{
    const auto strips = reservedDockStrips(screen);
    if (strips.empty() || !windows || windows->empty())
        return false;
    const auto isDock = [](const FloatingWidgetWindowServerWindowSnapshot &w) {
        // Case- and accent-blind: decompose and drop the marks before comparing.
        if (!w.ownerName)
            return false;
        QString folded = w.ownerName->normalized(QString::NormalizationForm_KD);
        folded.removeIf([](QChar c) { return c.category() == QChar::Mark_NonSpacing; });
        // Unknown values count in the window's favour: a missing on-screen flag means on screen
        // and a missing alpha means opaque.
        return folded.compare(QLatin1String("Dock"), Qt::CaseInsensitive) == 0 && w.layer >= 0
            && w.isOnscreen.value_or(true) && (!w.alpha || *w.alpha > 0.01) && !w.bounds.isEmpty();
    };
    for (const ReservedDockStrip &strip : strips) {
        const double stripArea = strip.displayRect.width() * strip.displayRect.height();
        for (const auto &window : *windows) {
            if (!isDock(window))
                continue;
            const QRectF overlap = window.bounds.intersected(strip.displayRect);
            if (overlap.width() <= 0 || overlap.height() <= 0)
                continue;
            const double area = overlap.width() * overlap.height();
            // Drops overlaps that are tiny in themselves or as a share of the strip. For a 1920 by
            // 48 strip, 2% of 92160 is 1843.2, so a full-width sliver 2 high (3840) passes here
            // but fails the thickness test below.
            if (area < minimumWindowIntersectionArea || stripArea <= 0 || area / stripArea < minimumReservedStripCoverage)
                continue;
            // Thickness is measured away from the screen edge: height for a bottom strip, width
            // for a side one.
            const double thickness = strip.edge == ReservedDockStrip::Edge::Bottom ? overlap.height() : overlap.width();
            if (thickness >= minimumVisibleDockThickness)
                return false;
        }
    }
    return true;
}

} // namespace qh::widget
