#pragma once

#include "core/Clock.h"
#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHMenuItem.h"
#include "ui/design/overlays/OverlayTransition.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QUuid>

#include <functional>
#include <optional>

class QWidget;

namespace qh {

// Which edge of its anchor an anchored popover lines up with.
enum class QHPopoverAlignment { Leading, Trailing };

// How a panel is placed against its anchor rectangle.
struct QHPopoverPlacementMode {
    enum class Kind { Anchored, Point, Submenu };
    Kind kind = Kind::Point;
    QHPopoverAlignment alignment = QHPopoverAlignment::Leading; // anchored only

    static QHPopoverPlacementMode anchored(QHPopoverAlignment alignment) { return {Kind::Anchored, alignment}; }
    static QHPopoverPlacementMode point() { return {Kind::Point, QHPopoverAlignment::Leading}; }
    static QHPopoverPlacementMode submenu() { return {Kind::Submenu, QHPopoverAlignment::Leading}; }

    friend bool operator==(const QHPopoverPlacementMode &a, const QHPopoverPlacementMode &b)
    {
        return a.kind == b.kind && (a.kind != Kind::Anchored || a.alignment == b.alignment);
    }
};

// One panel the popover layer shows: the root popover or menu, or one submenu level.
// Rectangles are in the host's overlay space (its content's top-left is the origin, y down).
struct QHPopoverPresentation {
    // Builds the panel's content inside the given parent (a popover's own view).
    using ContentBuilder = std::function<QWidget *(QWidget *parent)>;
    // A menu's rows: the layer draws them as a menu panel of this level.
    struct Menu {
        QList<QHMenuItem> items;
        int level = 0;
        bool highlightsFirst = false;
        std::optional<double> maxHeight;
    };

    QUuid id;
    QRectF anchor;
    QHPopoverPlacementMode placement;
    std::optional<double> width;
    ContentBuilder content;      // used when `menu` is absent
    std::optional<Menu> menu;
    EnvironmentValues environment;
    std::function<void()> onDismiss; // the root's only; replaced or dismissed, never for submenus
    bool allowsOutsideInteraction = false;
    std::optional<QHPopoverSide> side; // known once the panel's frame has been measured
    std::optional<QString> key;        // what a submenu shows: the id of the row that opened it
};

// The model of one overlay host's popovers and menus: at most one root and the chain of
// submenus opened from it, the measured frames of the shown panels and the submenu levels under
// the pointer. It draws nothing; the popover layer shows what it publishes. Main thread only;
// onDismiss closures run synchronously inside present() and dismiss().
class QHPopoverCenter final : public QHMenuPresenter {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHPopoverCenter)
public:
    // `clock` times the menus' hover intent.
    explicit QHPopoverCenter(Clock &clock = SystemClock::monotonic(), QObject *parent = nullptr);
    ~QHPopoverCenter() override;

    const std::optional<QHPopoverPresentation> &current() const { return m_current; }
    const QList<QHPopoverPresentation> &submenus() const { return m_submenus; }
    const QHash<QUuid, QRectF> &frames() const { return m_frames; }
    QSet<int> &hoveredLevels() { return m_hoveredLevels; }
    const QSet<int> &hoveredLevels() const { return m_hoveredLevels; }
    Clock &clock() const { return m_clock; }

    // Shows `p` as the root; a shown root with another id gets its onDismiss first.
    void present(QHPopoverPresentation p);
    // Closes the root and every submenu when `id` is none or the root's; then the root's onDismiss.
    void dismiss(const std::optional<QUuid> &id = std::nullopt);
    // Shows `p` as the submenu of `level` (1 and up), closing deeper ones; a submenu of that level
    // with the same key stays as it is.
    void openSubmenu(QHPopoverPresentation p, int level);
    // Keeps the first `n` submenus.
    void closeSubmenus(int n);
    const QHPopoverPresentation *submenu(int level) const;
    void updateAnchor(const QRectF &anchor, const QUuid &id);
    // New rows for the shown root menu `id`, drawn in its open panel; none left closes it.
    void updateMenu(QList<QHMenuItem> items, const QUuid &id);
    void setAllowsOutsideInteraction(bool allows, const QUuid &id);
    // Records a panel's measured frame and settles its side.
    void registerFrame(const QRectF &frame, const QUuid &id);
    std::optional<QRectF> anchorRect(const QUuid &id) const;
    // Whether the overlay point lies in the recorded frame of a shown panel.
    bool contains(const QPointF &point) const;

    // A context menu at a point: a level-0 menu panel placed at the point.
    void presentMenu(const QHMenuPresentation &menu) override;
    void dismissMenu(const QUuid &id) override { dismiss(id); }

Q_SIGNALS:
    // The root changed (presented, replaced, dismissed, or one of its fields).
    void currentChanged();
    void submenusChanged();
    // The rows of the root menu `id` changed while it is shown.
    void menuRowsChanged(const QUuid &id);

private:
    QHPopoverPresentation *presentation(const QUuid &id);

    Clock &m_clock;
    std::optional<QHPopoverPresentation> m_current;
    QList<QHPopoverPresentation> m_submenus;
    QHash<QUuid, QRectF> m_frames;
    QSet<int> m_hoveredLevels;
};

} // namespace qh
