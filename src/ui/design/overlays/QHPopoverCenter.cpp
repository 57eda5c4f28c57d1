/*
 * Keeps the state of one root panel and the chain of submenus under it, and announces changes
 * through signals. present() and presentMenu() set the root, openSubmenu() and closeSubmenus()
 * grow and cut the chain, and registerFrame() takes in the measured rectangles that contains()
 * tests. Ids tie calls to panels, so an update carrying a stale id leaves the root as it is. State
 * is changed before the signals go out, so a slot reads the new model.
 */
#include "ui/design/overlays/QHPopoverCenter.h"

namespace qh {

QHPopoverCenter::QHPopoverCenter(Clock &clock, QObject *parent)
    : QHMenuPresenter(parent)
    , m_clock(clock)
{
}

QHPopoverCenter::~QHPopoverCenter() = default;

void QHPopoverCenter::present(QHPopoverPresentation p)
{
    // A root presented again under its own id counts as an update: its old onDismiss is dropped
    // without a call and the one in `p` takes over.
    if (m_current && m_current->id != p.id) {
        // The replaced root learns of it before anything changes; keep the closure alive while it
        // runs, since it may present again.
        const std::function<void()> onDismiss = m_current->onDismiss;
        if (onDismiss)
            onDismiss();
    }
    // Presented again while it shows (its owner's state changed): the layer keeps the open
    // panel, so its rows must be handed on, or the panel goes on offering the old ones.
    const bool rowsReplaced = m_current && m_current->id == p.id && m_current->menu && p.menu;
    const bool hadSubmenus = !m_submenus.isEmpty();
    m_submenus.clear();
    m_frames.clear();
    m_hoveredLevels.clear();
    // `p` is moved from here, so rowsReplaced has to be worked out above, while the old and the
    // new root can both still be read.
    m_current = std::move(p);
    if (hadSubmenus)
        Q_EMIT submenusChanged();
    Q_EMIT currentChanged();
    // A slot of the signals above may have dismissed the root, so it is checked again.
    if (rowsReplaced && m_current && m_current->menu)
        Q_EMIT menuRowsChanged(m_current->id);
}

void QHPopoverCenter::dismiss(const std::optional<QUuid> &id)
{
    if (!m_current)
        return;
    if (id && *id != m_current->id)
        return;
    // Copied out first, because reset() destroys the closure together with the root.
    const std::function<void()> onDismiss = m_current->onDismiss;
    const bool hadSubmenus = !m_submenus.isEmpty();
    m_submenus.clear();
    m_frames.clear();
    m_hoveredLevels.clear();
    m_current.reset();
    if (hadSubmenus)
        Q_EMIT submenusChanged();
    Q_EMIT currentChanged();
    // Only now, so that an onDismiss that presents something else leaves that shown.
    if (onDismiss)
        onDismiss();
}

void QHPopoverCenter::openSubmenu(QHPopoverPresentation p, int level)
{
    if (!m_current || level < 1)
        return;
    // Level 1 sits at index 0. This test comes before the close, so asking again for the key
    // already open keeps the deeper levels too.
    if (m_submenus.size() >= level && m_submenus.at(level - 1).key == p.key)
        return;
    closeSubmenus(level - 1);
    // The caller opens the level below one that is shown; a gap would make the index lie.
    if (m_submenus.size() != level - 1)
        return;
    m_submenus.append(std::move(p));
    Q_EMIT submenusChanged();
}

void QHPopoverCenter::closeSubmenus(int n)
{
    n = qMax(0, n);
    if (m_submenus.size() < n + 1)
        return;
    // Index i holds level i + 1, the root being level 0. With three submenus and n = 1, the frames
    // of indices 1 and 2 go, then hovered levels 2 and 3, while 0 and 1 stay. The ids are read
    // from the list, so this must precede the resize.
    for (qsizetype i = n; i < m_submenus.size(); ++i)
        m_frames.remove(m_submenus.at(i).id);
    for (auto it = m_hoveredLevels.begin(); it != m_hoveredLevels.end();) {
        if (*it > n)
            it = m_hoveredLevels.erase(it);
        else
            ++it;
    }
    m_submenus.resize(n);
    Q_EMIT submenusChanged();
}

const QHPopoverPresentation *QHPopoverCenter::submenu(int level) const
{
    const int index = level - 1;
    if (index < 0 || index >= m_submenus.size())
        return nullptr;
    // Points into the list, so use it only until the submenus next change.
    return &m_submenus.at(index);
}

void QHPopoverCenter::updateAnchor(const QRectF &anchor, const QUuid &id)
{
    if (!m_current || m_current->id != id || m_current->anchor == anchor)
        return;
    m_current->anchor = anchor;
    Q_EMIT currentChanged();
}

void QHPopoverCenter::updateMenu(QList<QHMenuItem> items, const QUuid &id)
{
    if (!m_current || m_current->id != id || !m_current->menu)
        return;
    // Going through dismiss() also closes the submenus and runs the root's onDismiss.
    if (items.isEmpty()) {
        dismiss(id);
        return;
    }
    m_current->menu->items = std::move(items);
    Q_EMIT menuRowsChanged(id);
}

void QHPopoverCenter::setAllowsOutsideInteraction(bool allows, const QUuid &id)
{
    if (!m_current || m_current->id != id || m_current->allowsOutsideInteraction == allows)
        return;
    m_current->allowsOutsideInteraction = allows;
    Q_EMIT currentChanged();
}

QHPopoverPresentation *QHPopoverCenter::presentation(const QUuid &id)
{
    if (m_current && m_current->id == id)
        return &*m_current;
    for (QHPopoverPresentation &s : m_submenus) {
        if (s.id == id)
            return &s;
    }
    return nullptr;
}

void QHPopoverCenter::registerFrame(const QRectF &frame, const QUuid &id)
{
    m_frames.insert(id, frame);
    const QRectF anchor = anchorRect(id).value_or(frame);
    // Half a point of slack absorbs rounding. With the anchor's top at 100, a frame from 20 with
    // height 76 ends at 96 and is Above; one starting at 134 is Below.
    const QHPopoverSide side = frame.y() + frame.height() <= anchor.y() + 0.5 ? QHPopoverSide::Above
                                                                              : QHPopoverSide::Below;
    QHPopoverPresentation *p = presentation(id);
    // The side is empty until the first measurement, so that one emits; later ones emit only when
    // the panel changes sides.
    if (!p || p->side == side)
        return;
    p->side = side;
    if (m_current && p == &*m_current)
        Q_EMIT currentChanged();
    else
        Q_EMIT submenusChanged();
}

std::optional<QRectF> QHPopoverCenter::anchorRect(const QUuid &id) const
{
    if (m_current && m_current->id == id)
        return m_current->anchor;
    for (const QHPopoverPresentation &s : m_submenus) {
        if (s.id == id)
            return s.anchor;
    }
    return std::nullopt;
}

bool QHPopoverCenter::contains(const QPointF &point) const
{
    for (const QRectF &r : m_frames) {
        // Left and top edges count as inside, right and bottom do not: a frame from 10 to 170
        // takes x = 10 but not x = 170.
        if (point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom())
            return true;
    }
    return false;
}

void QHPopoverCenter::presentMenu(const QHMenuPresentation &menu)
{
    QHPopoverPresentation p;
    p.id = menu.id;
    p.anchor = QRectF(menu.point, QSizeF(0, 0));
    p.placement = QHPopoverPlacementMode::point();
    p.menu = QHPopoverPresentation::Menu{menu.items, 0, false, std::nullopt};
    p.environment = menu.environment;
    p.onDismiss = menu.onDismiss;
    present(std::move(p));
}

} // namespace qh

#include "moc_QHPopoverCenter.cpp"
