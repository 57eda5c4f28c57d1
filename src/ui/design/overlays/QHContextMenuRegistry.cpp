/*
 * Finds which registered region owns a window point and asks the window's menu presenter to show
 * that region's rows. A click runs through showMenuAt, which resolves the point against a snapshot
 * of the entries, fetches the rows and hands them to present; showMenuFor joins the same path with
 * a known id. The last menu opened for a region is remembered in m_open, so that removing the
 * entry can also take its menu down. Points are converted to overlay space just before presenting,
 * so the host frame must be current by then.
 */
#include "ui/design/overlays/QHContextMenuRegistry.h"

#include <cmath>
#include <utility>

namespace qh {

bool QHContextMenuResolver::contains(const QRectF &frame, const QPointF &point)
{
    // A frame with negative width or height is flipped first, so its edges compare in order. With
    // x 10 and width 20 the frame holds 10 up to but not including 30, so two rows sharing an edge
    // never both claim a point.
    const QRectF r = frame.normalized();
    if (r.isEmpty())
        return false;
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

std::optional<QUuid> QHContextMenuResolver::resolve(const QList<Region> &regions, const QPointF &point)
{
    const Region *winner = nullptr;
    for (const Region &region : regions) {
        if (!contains(region.frame, point))
            continue;
        // The layer outranks the size: a large region on layer 1 beats a tiny one on layer 0.
        if (!winner || region.layer > winner->layer) {
            winner = &region;
            continue;
        }
        if (region.layer == winner->layer) {
            const double area = region.frame.width() * region.frame.height();
            const double winnerArea = winner->frame.width() * winner->frame.height();
            // Frames are not normalized here, so a negative width would give a negative area; the
            // absolute value keeps the comparison by size.
            if (std::abs(area) < std::abs(winnerArea))
                winner = &region;
        }
    }
    // Occluders compete like other regions and are turned down only after winning; skipping them
    // in the loop would let a region below open its menu.
    if (!winner || winner->isOccluder)
        return std::nullopt;
    return winner->id;
}

QHContextMenuRegistry::QHContextMenuRegistry(QObject *parent)
    : QObject(parent)
{
}

QHContextMenuRegistry::~QHContextMenuRegistry() = default;

void QHContextMenuRegistry::addEntry(const QUuid &id, std::shared_ptr<Entry> entry)
{
    // regions() dereferences every stored pointer, so a null entry must not get in.
    if (entry)
        m_entries.insert(id, std::move(entry));
}

void QHContextMenuRegistry::removeEntry(const QUuid &id, bool viewStays)
{
    m_entries.remove(id);
    // A region that goes while its menu is open (its row left the list) takes the menu with it:
    // no row of it may act on the view afterwards. A view being destroyed is not told; one that
    // only hid (its window closed to the tray) is, or it stays lit as if its menu were open.
    if (m_open && m_open->entry == id) {
        // Cleared before the presenter is called, because dismissing can run callbacks that come
        // back into the registry.
        const Open open = *std::exchange(m_open, std::nullopt);
        if (!viewStays)
            *open.viewAlive = false;
        if (QHMenuPresenter *presenter = m_popovers.data())
            presenter->dismissMenu(open.menu);
    }
}

std::shared_ptr<QHContextMenuRegistry::Entry> QHContextMenuRegistry::entry(const QUuid &id) const
{
    return m_entries.value(id);
}

QList<QHContextMenuResolver::Region> QHContextMenuRegistry::regions() const
{
    QList<QHContextMenuResolver::Region> list;
    list.reserve(m_entries.size());
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        list.append({it.key(), it.value()->frame, it.value()->layer, it.value()->isOccluder});
    return list;
}

QPointF QHContextMenuRegistry::toOverlay(const QPointF &windowPoint) const
{
    return windowPoint - m_hostFrame.topLeft();
}

bool QHContextMenuRegistry::present(const QUuid &entryID, const Entry &entry, const QList<QHMenuItem> &items,
                                    const QPointF &overlayPoint)
{
    QHMenuPresenter *presenter = m_popovers.data();
    if (!presenter)
        return false;
    // Keep the entry's callbacks: presenting may dismiss another menu whose callback changes
    // the registry.
    const std::function<void()> onPresent = entry.onPresent;
    // Shared between the dismiss wrapper and m_open: removeEntry sets it to false to silence the
    // view's own callback.
    auto viewAlive = std::make_shared<bool>(true);
    std::function<void()> onDismiss = [viewAlive, inner = entry.onDismiss] {
        if (*viewAlive && inner)
            inner();
    };
    const QUuid menu = QUuid::createUuid();
    presenter->presentMenu({menu, overlayPoint, items, entry.environment, std::move(onDismiss)});
    m_open = Open{entryID, menu, std::move(viewAlive)};
    if (onPresent)
        onPresent();
    return true;
}

bool QHContextMenuRegistry::showMenuAt(const QPointF &windowPoint)
{
    const std::optional<QUuid> id = QHContextMenuResolver::resolve(regions(), windowPoint);
    if (!id)
        return false;
    // The shared pointer keeps the entry alive even if building the rows removes it from the
    // registry.
    const std::shared_ptr<Entry> found = m_entries.value(*id);
    if (!found || !found->items)
        return false;
    const QList<QHMenuItem> items = found->items();
    if (items.isEmpty())
        return false;
    return present(*id, *found, items, toOverlay(windowPoint));
}

void QHContextMenuRegistry::showMenuFor(const QUuid &id)
{
    const std::shared_ptr<Entry> found = m_entries.value(id);
    if (!found || !found->items)
        return;
    const QList<QHMenuItem> items = found->items();
    if (items.isEmpty())
        return;
    // For a QRectF, bottom() is top plus height: a frame at (10, 20) sized 200 by 30 gives (10,
    // 50).
    const QPointF bottomLeft(found->frame.left(), found->frame.bottom());
    present(id, *found, items, toOverlay(bottomLeft));
}

void QHContextMenuRegistry::showItemsAt(const QList<QHMenuItem> &items, const EnvironmentValues &environment,
                                        const QPointF &windowPoint, std::function<void()> onDismiss)
{
    QHMenuPresenter *presenter = m_popovers.data();
    if (!presenter)
        return;
    if (!onDismiss)
        onDismiss = [] {};
    // This menu is not recorded in m_open, so removing a region does not dismiss it.
    presenter->presentMenu({QUuid::createUuid(), toOverlay(windowPoint), items, environment, std::move(onDismiss)});
}

} // namespace qh

#include "moc_QHContextMenuRegistry.cpp"
