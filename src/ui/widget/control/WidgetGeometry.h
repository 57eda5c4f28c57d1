#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The floating widget's geometry as plain values.
//
// Two coordinate spaces occur, as in the widget's design: "desktop" space (screen frames, visible
// frames, the pointer and panel origins) has its origin at the primary screen's bottom-left corner
// with y growing upwards; "display" space (display bounds, window bounds from the window list)
// has its origin at the primary screen's top-left corner with y growing downwards. Qt's global
// coordinates convert to both through WidgetScreenSpace, the one place where y flips.
namespace qh::widget {

enum class WidgetEdge { Bottom, Left, Right };

inline constexpr WidgetEdge allWidgetEdges[] = {WidgetEdge::Bottom, WidgetEdge::Left, WidgetEdge::Right};

QString rawValue(WidgetEdge edge);
// "bottom", "left" or "right"; any other text gives no edge.
std::optional<WidgetEdge> widgetEdgeFromRaw(const QString &raw);
// The pill lies across the screen's edge on the left and right edges.
inline bool isVertical(WidgetEdge edge) { return edge != WidgetEdge::Bottom; }

// Rectangle helpers in the y-up desktop space: QRectF's y() is the minimum y there.
inline double minX(const QRectF &r) { return r.x(); }
inline double maxX(const QRectF &r) { return r.x() + r.width(); }
inline double minY(const QRectF &r) { return r.y(); }
inline double maxY(const QRectF &r) { return r.y() + r.height(); }
inline double midX(const QRectF &r) { return r.x() + r.width() / 2; }
inline double midY(const QRectF &r) { return r.y() + r.height() / 2; }
// Minimum edges inside, maximum edges outside.
bool frameContains(const QRectF &frame, QPointF point);

struct FloatingWidgetScreenSnapshot {
    std::optional<std::uint32_t> displayID;
    QRectF frame;          // desktop space
    QRectF visibleFrame;   // desktop space: the frame less reserved panel strips
    QRectF safeAreaFrame;  // desktop space: the frame less its safe-area insets (none on Linux)
    QRectF displayBounds;  // display space
    double backingScaleFactor = 1;

    // The frame inset by (top, left, bottom, right), never negative in size.
    static QRectF insetFrame(const QRectF &frame, double top, double left, double bottom, double right);
    friend bool operator==(const FloatingWidgetScreenSnapshot &, const FloatingWidgetScreenSnapshot &) = default;
};

enum class FloatingWidgetPlacementMode { Desktop, ChromeHidden };
QString modeName(FloatingWidgetPlacementMode mode);

struct FloatingWidgetPlacementSnapshot {
    std::optional<std::uint32_t> displayID;
    QRectF screenFrame;
    QRectF visibleFrame;
    QRectF placementFrame;
    FloatingWidgetPlacementMode placementMode = FloatingWidgetPlacementMode::Desktop;
    QPointF origin; // the panel's bottom-left corner, desktop space
    friend bool operator==(const FloatingWidgetPlacementSnapshot &, const FloatingWidgetPlacementSnapshot &) = default;
};

struct FloatingWidgetCursorScreenIdentity {
    std::optional<std::uint32_t> displayID;
    QRectF frame;
    friend bool operator==(const FloatingWidgetCursorScreenIdentity &, const FloatingWidgetCursorScreenIdentity &) = default;
};

// A panel's reserved strips as _NET_WM_STRUT_PARTIAL gives them: widths from the root window's
// edges, each with the range along that edge it covers (root pixels).
struct ReservedStrut {
    double left = 0, right = 0, top = 0, bottom = 0;
    double leftStartY = 0, leftEndY = 0, rightStartY = 0, rightEndY = 0;
    double topStartX = 0, topEndX = 0, bottomStartX = 0, bottomEndX = 0;
    friend bool operator==(const ReservedStrut &, const ReservedStrut &) = default;
};

// One on-screen window of the window list. On X11 the list holds the panels and docks
// (_NET_WM_WINDOW_TYPE_DOCK), named "Dock", with their struts.
struct FloatingWidgetWindowServerWindowSnapshot {
    std::optional<qint64> windowNumber;
    std::optional<qint32> ownerPID;
    std::optional<QString> ownerName;
    qint64 layer = 0;
    QRectF bounds; // display space
    std::optional<double> alpha;
    std::optional<bool> isOnscreen;
    std::optional<ReservedStrut> strut; // root pixels
    friend bool operator==(const FloatingWidgetWindowServerWindowSnapshot &,
                           const FloatingWidgetWindowServerWindowSnapshot &) = default;
};

// The current window list, front to back; none when it cannot be read. May be called off the
// main thread.
class FloatingWidgetWindowServerProvider {
public:
    virtual ~FloatingWidgetWindowServerProvider() = default;
    virtual std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> onScreenWindows() const = 0;
};

// A provider without a window server: no list, so the chrome always counts as shown.
class NoWindowServerProvider final : public FloatingWidgetWindowServerProvider {
public:
    std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> onScreenWindows() const override { return {}; }
};

// The visible part of a screen (root pixels) once the struts of the docks on it are taken off;
// _NET_WORKAREA would merge every monitor into one rectangle.
QRectF visibleAreaFromStruts(const QRectF &screenArea, const QSizeF &rootSize, const std::vector<ReservedStrut> &struts);

struct FloatingWidgetPlacementResolver {
    double panelWidth = 460;
    double panelHeight = 164;

    FloatingWidgetPlacementSnapshot placement(const FloatingWidgetScreenSnapshot &screen, FloatingWidgetPlacementMode mode,
                                              WidgetEdge edge) const;
    static std::optional<FloatingWidgetScreenSnapshot> matchingScreen(const std::optional<FloatingWidgetScreenSnapshot> &remembered,
                                                                      const std::vector<FloatingWidgetScreenSnapshot> &current);
};

// Which of the screens the widget belongs on: the one under the pointer, else the panel's,
// else the main one, else the first. Returns an index into `screens`, none when it is empty
// (the caller then skips the placement pass).
std::optional<std::size_t> targetScreenIndex(const std::vector<FloatingWidgetScreenSnapshot> &screens, QPointF pointer,
                                             const std::optional<FloatingWidgetScreenSnapshot> &panelScreen,
                                             const std::optional<FloatingWidgetScreenSnapshot> &mainScreen);
std::optional<FloatingWidgetCursorScreenIdentity> cursorScreenIdentity(const std::vector<FloatingWidgetScreenSnapshot> &screens,
                                                                       QPointF pointer);

struct FloatingWidgetChromeVisibilityResolver {
    double minimumReservedDockThickness = 24;
    double minimumVisibleDockThickness = 12;
    double minimumWindowIntersectionArea = 16;
    double minimumReservedStripCoverage = 0.02;

    struct ReservedDockStrip {
        enum class Edge { Bottom, Left, Right };
        Edge edge = Edge::Bottom;
        QRectF displayRect; // display space
        friend bool operator==(const ReservedDockStrip &, const ReservedDockStrip &) = default;
    };

    std::vector<ReservedDockStrip> reservedDockStrips(const FloatingWidgetScreenSnapshot &screen) const;
    // Whether the screen reserves a dock strip that no visible dock covers.
    bool isChromeHidden(const FloatingWidgetScreenSnapshot &screen, const FloatingWidgetWindowServerProvider &provider) const;
    bool isChromeHidden(const FloatingWidgetScreenSnapshot &screen,
                        const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows) const;
};

} // namespace qh::widget
