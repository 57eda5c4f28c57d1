#pragma once

#include "ui/design/tokens/Environment.h"
#include "ui/design/overlays/QHMenuItem.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace qh {

// Which context-menu region owns a point.
struct QHContextMenuResolver {
    struct Region {
        QUuid id;
        QRectF frame; // window space
        int layer = 0;
        bool isOccluder = false;

        friend bool operator==(const Region &, const Region &) = default;
    };

    // The region of the topmost layer that contains the point, the smallest of them (the first
    // met among equal areas); none when that region is an occluder. A rectangle holds its
    // left and top edges, not its right and bottom ones; an empty rectangle holds nothing.
    static std::optional<QUuid> resolve(const QList<Region> &regions, const QPointF &point);
    static bool contains(const QRectF &frame, const QPointF &point);
};

// A top-level menu to put on screen at a point of the overlay host (its top-left is the origin).
struct QHMenuPresentation {
    QUuid id;
    QPointF point;
    QList<QHMenuItem> items;
    EnvironmentValues environment;
    std::function<void()> onDismiss; // run when the menu leaves the screen or is replaced
};

// What the registry needs of the window's popover centre: showing a menu replaces any popover or
// menu that is open, after running that one's onDismiss.
class QHMenuPresenter : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual void presentMenu(const QHMenuPresentation &menu) = 0;
    // Takes the menu of `id` off the screen, if it is still the one shown.
    virtual void dismissMenu(const QUuid &id) = 0;
};

// The context-menu regions of one window and the menus they open. Regions share their entry
// with the view that declared them, which refreshes it as it changes; items are asked for only
// when the menu opens. Main thread only; every failure is silent (the click goes on to the
// window).
class QHContextMenuRegistry final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QHContextMenuRegistry)
public:
    struct Entry {
        QRectF frame;   // window space; empty while scrolled out of view
        int layer = 0;
        bool isOccluder = false;
        std::function<QList<QHMenuItem>()> items = [] { return QList<QHMenuItem>(); };
        EnvironmentValues environment;
        std::function<void()> onPresent = [] {};
        std::function<void()> onDismiss = [] {};
    };

    explicit QHContextMenuRegistry(QObject *parent = nullptr);
    ~QHContextMenuRegistry() override;

    void addEntry(const QUuid &id, std::shared_ptr<Entry> entry);
    // A region that goes takes its open menu along. `viewStays`: its view lives on (hidden, or
    // moved to another window) and hears that the menu closed; a view being destroyed does not.
    void removeEntry(const QUuid &id, bool viewStays = false);
    std::shared_ptr<Entry> entry(const QUuid &id) const;
    int entryCount() const { return int(m_entries.size()); }

    // The overlay host's content in window space; window points become overlay points by
    // subtracting its origin.
    QRectF hostFrame() const { return m_hostFrame; }
    void setHostFrame(const QRectF &frame) { m_hostFrame = frame; }

    QHMenuPresenter *popovers() const { return m_popovers.data(); }
    void setPopovers(QHMenuPresenter *presenter) { m_popovers = presenter; }

    // One region per entry, in no defined order.
    QList<QHContextMenuResolver::Region> regions() const;

    // Opens the menu of the region that owns the window point; true when a menu went on screen.
    bool showMenuAt(const QPointF &windowPoint);
    // Opens a region's menu at its bottom-left corner, whatever covers it (the "Show Menu" action).
    void showMenuFor(const QUuid &id);
    // Shows the given rows at a window point, for views that take their own clicks; `onDismiss`
    // runs when that menu leaves the screen, so the view can keep its row marked until then.
    void showItemsAt(const QList<QHMenuItem> &items, const EnvironmentValues &environment, const QPointF &windowPoint,
                     std::function<void()> onDismiss = {});

private:
    QPointF toOverlay(const QPointF &windowPoint) const;
    bool present(const QUuid &entryID, const Entry &entry, const QList<QHMenuItem> &items, const QPointF &overlayPoint);

    QHash<QUuid, std::shared_ptr<Entry>> m_entries;
    // The menu a region opened last, taken down with the region: its rows and its dismiss act on
    // the view that declared them, which is going.
    struct Open {
        QUuid entry;
        QUuid menu;
        std::shared_ptr<bool> viewAlive;
    };
    std::optional<Open> m_open;
    QRectF m_hostFrame;
    QPointer<QHMenuPresenter> m_popovers;
};

} // namespace qh
