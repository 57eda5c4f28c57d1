/*
 * Converts between X11 root pixels, Qt's global coordinates and a desktop space whose y grows
 * upwards from the primary screen's bottom edge, and uses these to describe the screens and to
 * choose one for the widget. A WidgetScreenSpace holds the screen layout as it was when built, so
 * the functions that choose a screen take a new one on each call. Snapshots combine a screen's
 * frame with the area its docks leave free. Frames and pointer must go through the same space
 * before they are compared.
 */
#include "ui/widget/control/WidgetScreens.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace qh::widget {

namespace {

// Qt places a scaled screen at its native top-left and divides its size by the scale.
QRectF nativeArea(const QScreen *screen)
{
    const QRectF g = screen->geometry();
    return QRectF(g.topLeft(), g.size() * screen->devicePixelRatio());
}

} // namespace

WidgetScreenSpace WidgetScreenSpace::current()
{
    // With no primary screen the rectangle is empty, and the flips below then turn about y = 0.
    const QScreen *primary = QGuiApplication::primaryScreen();
    std::vector<ScreenScale> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.push_back({nativeArea(screen), screen->devicePixelRatio()});
    return WidgetScreenSpace(primary ? QRectF(primary->geometry()) : QRectF(), std::move(screens));
}

QRectF WidgetScreenSpace::fromRootPixels(const QRectF &root) const
{
    const ScreenScale *on = nullptr;
    double most = 0;
    for (const ScreenScale &screen : m_screens) {
        // The screen holding the centre wins at once, even over a larger overlap found earlier.
        // Otherwise the largest overlap decides; on a tie the earlier screen stays, and merely
        // touching counts for nothing.
        if (screen.native.contains(root.center())) {
            on = &screen;
            break;
        }
        const QRectF overlap = screen.native.intersected(root);
        if (overlap.width() * overlap.height() > most) {
            most = overlap.width() * overlap.height();
            on = &screen;
        }
    }
    // A rectangle that meets no screen is returned unscaled; the negated test also turns away a
    // ratio that is not a number, before the division.
    if (!on || !(on->devicePixelRatio > 0))
        return root;
    const QPointF corner = on->native.topLeft();
    const double dpr = on->devicePixelRatio;
    // Only the distance from the screen's corner is scaled, as the corner is the same in both
    // systems. On a screen at x = 1920 with ratio 2, root x 2120 becomes 1920 + 200 / 2 = 2020,
    // and a width of 400 becomes 200.
    return QRectF(corner + (root.topLeft() - corner) / dpr, root.size() / dpr);
}

QRectF WidgetScreenSpace::toDesktop(const QRectF &global) const
{
    // The rectangle's lower edge becomes its y. On a primary screen of height 1080 at the origin,
    // y = 100 with height 200 gives 1080 - 300 = 780.
    return QRectF(global.x() - m_primary.x(), m_primary.y() + m_primary.height() - (global.y() + global.height()),
                  global.width(), global.height());
}

QPointF WidgetScreenSpace::toDesktop(QPointF global) const
{
    return QPointF(global.x() - m_primary.x(), m_primary.y() + m_primary.height() - global.y());
}

QRectF WidgetScreenSpace::fromDesktop(const QRectF &desktop) const
{
    // The flip is its own inverse.
    return QRectF(desktop.x() + m_primary.x(), m_primary.y() + m_primary.height() - (desktop.y() + desktop.height()),
                  desktop.width(), desktop.height());
}

QPointF WidgetScreenSpace::fromDesktop(QPointF desktop) const
{
    return QPointF(desktop.x() + m_primary.x(), m_primary.y() + m_primary.height() - desktop.y());
}

QPointF WidgetScreenSpace::panelTopLeft(QPointF origin, const QSizeF &size) const
{
    // The origin is the lower left corner in desktop space, so the height is needed to find the
    // top edge.
    return fromDesktop(QRectF(origin, size)).topLeft();
}

std::optional<std::uint32_t> displayIdOf(const QScreen *screen)
{
    if (!screen || screen->name().isEmpty())
        return std::nullopt;
    // Derived from the name and not the object, so a new QScreen with the same name keeps the id.
    return std::uint32_t(qHash(screen->name(), 0x51u));
}

FloatingWidgetScreenSnapshot snapshotScreen(QScreen *screen, const WidgetScreenSpace &space,
                                            const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows)
{
    FloatingWidgetScreenSnapshot snapshot;
    snapshot.displayID = displayIdOf(screen);
    const QRectF geometry = screen->geometry();
    QRectF visible = screen->availableGeometry();
    std::vector<ReservedStrut> struts;
    if (windows) {
        for (const auto &window : *windows) {
            // A window whose visibility is unknown counts as on screen, so its reserved room is
            // still kept free.
            if (window.strut && window.ownerName == QStringLiteral("Dock") && window.isOnscreen.value_or(true))
                struts.push_back(*window.strut);
        }
    }
    // Without a dock window that reserves room, the desktop draws its panels itself (GNOME
    // Shell; Plasma's and every Wayland compositor's panels under XWayland): the work area the
    // window manager publishes is then the only account of them.
    if (!struts.empty()) {
        // Struts are measured from the edges of the whole root window, not of one screen, so its
        // extent is rebuilt from all screens. right() and bottom() serve as its size because the
        // root begins at (0, 0).
        QRectF root;
        for (const QScreen *each : QGuiApplication::screens())
            root = root.united(nativeArea(each));
        const QRectF native = visibleAreaFromStruts(nativeArea(screen), QSizeF(root.right(), root.bottom()), struts);
        const double dpr = screen->devicePixelRatio();
        // Back from native pixels about the screen's own corner: with ratio 2, a bar 64 pixels
        // high at the top lowers the visible area by 32.
        visible = QRectF(geometry.topLeft() + (native.topLeft() - geometry.topLeft()) / dpr, native.size() / dpr);
    }
    snapshot.frame = space.toDesktop(geometry);
    snapshot.visibleFrame = space.toDesktop(visible);
    snapshot.safeAreaFrame = snapshot.frame;
    snapshot.displayBounds = space.toDisplay(geometry);
    snapshot.backingScaleFactor = screen->devicePixelRatio();
    return snapshot;
}

std::vector<FloatingWidgetScreenSnapshot> snapshotScreens(const QList<QScreen *> &screens, const WidgetScreenSpace &space,
                                                          const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows)
{
    std::vector<FloatingWidgetScreenSnapshot> snapshots;
    snapshots.reserve(std::size_t(screens.size()));
    // Keeps the order of the input; targetScreen relies on this to turn an index back into a
    // screen.
    for (QScreen *screen : screens)
        snapshots.push_back(snapshotScreen(screen, space, windows));
    return snapshots;
}

std::vector<FloatingWidgetWindowServerWindowSnapshot> toDisplaySpace(std::vector<FloatingWidgetWindowServerWindowSnapshot> windows,
                                                                     const WidgetScreenSpace &space)
{
    // Each window scales about the corner of its own screen: a panel on a scaled screen beside
    // the primary one is not where its root pixels divided by one scale would put it.
    for (auto &window : windows)
        window.bounds = space.toDisplay(space.fromRootPixels(window.bounds));
    return windows;
}

QScreen *targetScreen(const QWidget *panel, QPointF pointerGlobal,
                      const std::optional<std::vector<FloatingWidgetWindowServerWindowSnapshot>> &windows)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    QScreen *panelScreen = nullptr;
    // A panel has no window handle until its native window exists; its screen is then left
    // unknown.
    if (panel && panel->windowHandle())
        panelScreen = panel->windowHandle()->screen();
    QScreen *primary = QGuiApplication::primaryScreen();
    // The result can still be null here, when there is neither a panel screen nor a primary one.
    if (screens.isEmpty())
        return panelScreen ? panelScreen : primary;
    const WidgetScreenSpace space = WidgetScreenSpace::current();
    const auto snapshots = snapshotScreens(screens, space, windows);
    const auto snapshotOf = [&](QScreen *screen) -> std::optional<FloatingWidgetScreenSnapshot> {
        if (!screen)
            return std::nullopt;
        return snapshotScreen(screen, space, windows);
    };
    // All the arguments come from the same space and window list, so their frames can be compared.
    // If no index is found the first screen is used, which exists because an empty list returned
    // above.
    const auto index = targetScreenIndex(snapshots, space.pointerToDesktop(pointerGlobal), snapshotOf(panelScreen), snapshotOf(primary));
    return index ? screens.at(qsizetype(*index)) : screens.first();
}

std::optional<FloatingWidgetCursorScreenIdentity> currentCursorScreenIdentity(QPointF pointerGlobal)
{
    const WidgetScreenSpace space = WidgetScreenSpace::current();
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRectF frame = space.toDesktop(QRectF(screen->geometry()));
        // The first screen in Qt's order wins where mirrored screens overlap; a pointer outside
        // all of them gives no identity.
        if (frameContains(frame, space.pointerToDesktop(pointerGlobal)))
            return FloatingWidgetCursorScreenIdentity{displayIdOf(screen), frame};
    }
    return std::nullopt;
}

} // namespace qh::widget
