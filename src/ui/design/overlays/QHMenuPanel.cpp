/*
 * Draws one level of a popup menu and turns pointer, keyboard and accessibility input into
 * highlights, open submenus and chosen actions. State that must outlast a change of rows is keyed
 * by row id, while hover and press are row indexes that setItems carries over. Row geometry is
 * computed on demand in unscrolled coordinates, and drawing, hit testing and accessibility each
 * apply m_scroll themselves. Submenus are not child objects here: the panel asks the popover
 * centre to open or close the level above its own, and panels learn of each other through the
 * centre's submenu list and hovered levels.
 */
#include "ui/design/overlays/QHMenuPanel.h"

#include "ui/design/controls/QHScrollBar.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/tokens/QHColor.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/tokens/QHIcon.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/tokens/QHTextStyle.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>

#include <cmath>

namespace qh {

namespace {

constexpr double rowPaddingX = 10;
constexpr double rowPaddingY = 8;
constexpr double partSpacing = 8;
// A double because it is compared with a computed line count; painting casts it to int.
constexpr double maxTitleLines = 2;

// Measuring and painting both take the style from here. A selected choice is semibold and so may
// be wider, and a different style in one of the two would wrap the title differently from the
// height reserved for it.
const QHTextStyle &titleStyle(const QHMenuItem &item)
{
    if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row); c && c->isSelected)
        return QHTextStyle::bodySemibold;
    return QHTextStyle::body;
}

QString titleOf(const QHMenuItem &item)
{
    struct Visitor {
        QString operator()(const QHMenuItem::Action &a) const { return a.title; }
        QString operator()(const QHMenuItem::Choice &c) const { return c.title; }
        QString operator()(const QHMenuItem::Submenu &s) const { return s.title; }
        QString operator()(const QHMenuItem::Header &h) const { return h.title; }
        QString operator()(const QHMenuItem::Divider &) const { return {}; }
    };
    return std::visit(Visitor{}, item.row);
}

// Tries the catalogue identifier first, then compares against the code names one by one. A name
// found in neither gives nullopt: no icon is drawn, but leadingWidth and trailingWidth still
// reserve its space because they look only at whether a name is set.
std::optional<QHIconName> iconNamed(const std::optional<QString> &name)
{
    if (!name)
        return std::nullopt;
    if (auto found = QHIcon::fromIdentifier(*name))
        return found;
    for (QHIconName n : QHIcon::allNames()) {
        if (QHIcon::codeName(n) == *name)
            return n;
    }
    return std::nullopt;
}

// The leading part's width (image 16, icon 14, each followed by the spacing), 0 without one.
double leadingWidth(const QHMenuItem &item)
{
    if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row)) {
        // An image wins over an icon, in the same order as paintEvent picks them.
        if (!a->image.isNull())
            return 16 + partSpacing;
        return a->icon ? 14 + partSpacing : 0;
    }
    if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row))
        return c->icon ? 14 + partSpacing : 0;
    if (const auto *s = std::get_if<QHMenuItem::Submenu>(&item.row))
        return s->icon ? 14 + partSpacing : 0;
    return 0;
}

// The mirror of leadingWidth, with the spacing in front of the icon: 8 + 16 = 24 for a selected
// choice's check mark, 8 + 14 = 22 for a submenu's chevron or an action's trailing icon. An
// unselected choice reserves nothing, so its title has more room.
double trailingWidth(const QHMenuItem &item)
{
    if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row))
        return c->isSelected ? partSpacing + 16 : 0;
    if (std::holds_alternative<QHMenuItem::Submenu>(item.row))
        return partSpacing + 14;
    if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row))
        return a->trailingIcon ? partSpacing + 14 : 0;
    return 0;
}

// Only actions and submenus carry an enabled flag; the other kinds are reported as not disabled,
// headers and dividers included. Whether a row reacts to a press at all is isPressable's question.
bool isDisabled(const QHMenuItem &item)
{
    if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row))
        return !a->isEnabled;
    if (const auto *s = std::get_if<QHMenuItem::Submenu>(&item.row))
        return !s->isEnabled;
    return false;
}

// Says what kind of row it is, not whether it is enabled: a disabled action is still pressable
// here, so it can be hovered, and callers test isDisabled separately before acting.
bool isPressable(const QHMenuItem &item)
{
    return std::holds_alternative<QHMenuItem::Action>(item.row) || std::holds_alternative<QHMenuItem::Choice>(item.row)
        || std::holds_alternative<QHMenuItem::Submenu>(item.row);
}

// A row of a menu panel for assistive technologies: a menu item with a press action.
class MenuRowAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Refers to a row by index, not by id: after setItems the same object describes whatever row
    // now stands at that index, and turns invalid when the list has become shorter or the panel is
    // gone. Each query therefore checks isValid() before it touches item().
    MenuRowAccessible(QHMenuPanel *panel, int index)
        : m_panel(panel)
        , m_index(index)
    {
    }

    bool isValid() const override { return m_panel && m_index < m_panel->items().size(); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_panel ? m_panel->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(m_panel.data()); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        if (!isValid() || t != QAccessible::Name)
            return {};
        return titleOf(item());
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        // Where the row is drawn: scrolled with the rows, as childAt finds it.
        const QRect local = m_panel->rowRect(m_index).translated(0, -m_panel->scrollOffset()).toAlignedRect();
        return QRect(m_panel->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        if (!isValid())
            return QAccessible::NoRole;
        if (std::holds_alternative<QHMenuItem::Divider>(item().row))
            return QAccessible::Separator;
        if (std::holds_alternative<QHMenuItem::Header>(item().row))
            return QAccessible::StaticText;
        return QAccessible::MenuItem;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        if (!isValid())
            return s;
        const QHMenuItem &it = item();
        s.disabled = isDisabled(it);
        s.focusable = it.isNavigable();
        // The highlight plays the part of keyboard focus among the rows, which are not widgets and
        // cannot hold it themselves.
        s.focused = m_panel->highlighted() == it.id();
        s.hasPopup = std::holds_alternative<QHMenuItem::Submenu>(it.row);
        if (const auto *c = std::get_if<QHMenuItem::Choice>(&it.row)) {
            s.checkable = true;
            s.checked = c->isSelected;
            s.selected = c->isSelected;
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid() || !isPressable(item()) || isDisabled(item()))
            return {};
        return {pressAction()};
    }
    void doAction(const QString &name) override
    {
        if (name != pressAction() || !isValid() || isDisabled(item()))
            return;
        // A copy, since choose() dismisses the menu and the panel's own list may go with it while
        // the row is still in use.
        const QHMenuItem it = item();
        if (const auto *s = std::get_if<QHMenuItem::Submenu>(&it.row)) {
            m_panel->openSubmenuRow(s->id);
        } else if (const auto *a = std::get_if<QHMenuItem::Action>(&it.row)) {
            m_panel->choose(a->perform);
        } else if (const auto *c = std::get_if<QHMenuItem::Choice>(&it.row)) {
            m_panel->choose(c->perform);
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    const QHMenuItem &item() const { return m_panel->items().at(m_index); }

    QPointer<QHMenuPanel> m_panel;
    int m_index;
};

// The panel: a popup menu holding its rows.
class MenuPanelAccessible final : public QAccessibleWidget {
public:
    explicit MenuPanelAccessible(QHMenuPanel *panel)
        : QAccessibleWidget(panel, QAccessible::PopupMenu)
    {
    }
    // The rows were registered with QAccessible by child(), which then keeps them until they are
    // deleted by id; without this loop they would outlive the panel's interface.
    ~MenuPanelAccessible() override
    {
        for (QAccessible::Id id : std::as_const(m_rows))
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return int(panel()->items().size()); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0 || index >= childCount())
            return nullptr;
        // One interface per index, made on first request and reused, so that a client asking twice
        // gets the same object and indexOfChild can recognise it.
        auto it = m_rows.constFind(index);
        if (it != m_rows.constEnd())
            return QAccessible::accessibleInterface(*it);
        auto *row = new MenuRowAccessible(panel(), index);
        m_rows.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        for (auto it = m_rows.constBegin(); it != m_rows.constEnd(); ++it) {
            if (QAccessible::accessibleInterface(it.value()) == child)
                return it.key();
        }
        return -1;
    }
    QAccessibleInterface *childAt(int x, int y) const override
    {
        // The point comes in screen coordinates; rowAt expects the panel's own and adds the scroll
        // offset. Gaps between rows and the outer padding give no child.
        const int index = panel()->rowAt(panel()->mapFromGlobal(QPoint(x, y)));
        return index >= 0 ? child(index) : nullptr;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.modal = true;
        return s;
    }

private:
    QHMenuPanel *panel() const { return static_cast<QHMenuPanel *>(widget()); }
    mutable QHash<int, QAccessible::Id> m_rows;
};

// Qt offers the factory class names with an object; returning null for other classes leaves them
// to the other factories and to Qt's own interfaces.
QAccessibleInterface *menuPanelAccessibleFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("qh::QHMenuPanel") && object && object->isWidgetType())
        return new MenuPanelAccessible(static_cast<QHMenuPanel *>(object));
    return nullptr;
}

} // namespace

// A submenu panel, level 1 or above, drops the maximum height it is given, so scrolling, the
// scroll capsule and revealHighlighted apply to the root menu alone.
QHMenuPanel::QHMenuPanel(QHPopoverCenter *center, QList<QHMenuItem> items, int level, bool highlightsFirst,
                         std::optional<double> maxHeight, QWidget *parent)
    : QWidget(parent)
    , m_center(center)
    , m_items(std::move(items))
    , m_level(level)
    , m_highlightsFirst(highlightsFirst)
    , m_maxHeight(level > 0 ? std::nullopt : maxHeight)
{
    // A function-local static runs its initialiser once, so the factory is installed with the
    // first panel and not again for each further one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(menuPanelAccessibleFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_Hover);
    if (center) {
        // A child submenu closing gives this panel the keyboard back.
        connect(center, &QHPopoverCenter::submenusChanged, this, [this] {
            // The list holds one entry per open level above the root. With one submenu open its
            // size is 1: the level 1 panel passes the test and the root does not. When that
            // submenu closes the size is 0, and the root takes the keyboard.
            if (m_center && m_center->submenus().size() <= m_level && isVisible())
                setFocus(Qt::OtherFocusReason);
            update();
        });
    }
}

QHMenuPanel::~QHMenuPanel()
{
    // Takes this level out of the centre's hovered levels: a stale entry would make the parent
    // panel believe the pointer is still in its submenu and keep a later one open.
    setPanelHovered(false);
}

// Replaces the rows of a menu that may be open. Hovered and pressed rows are remembered by id
// before the swap and looked up again after it: a hovered row that moves from index 2 to 4 stays
// hovered, one that is gone becomes -1. Highlight, recorded frames and an open submenu are dropped
// when their row no longer exists.
void QHMenuPanel::setItems(QList<QHMenuItem> items)
{
    const auto idAt = [this](int row) { return row >= 0 && row < m_items.size() ? m_items.at(row).id() : QString(); };
    const QString hovered = idAt(m_hoveredRow);
    const QString pressed = idAt(m_pressedRow);
    m_items = std::move(items);
    const auto rowOf = [this](const QString &id) {
        if (id.isEmpty())
            return -1;
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id() == id)
                return i;
        }
        return -1;
    };
    m_hoveredRow = rowOf(hovered);
    m_pressedRow = rowOf(pressed);
    if (m_highlighted && rowOf(*m_highlighted) < 0) {
        // The waiting hover intent belongs to the row that has gone, so it is cancelled along with
        // the highlight.
        m_pending.reset();
        setHighlighted(std::nullopt);
    }
    for (auto it = m_rowFrames.begin(); it != m_rowFrames.end();)
        it = rowOf(it.key()) < 0 ? m_rowFrames.erase(it) : std::next(it);
    if (m_center) {
        // The open submenu carries the id of its row as key. With that row gone, nothing in this
        // panel leads to it any more.
        const QHPopoverPresentation *child = m_center->submenu(m_level + 1);
        if (child && (!child->key || rowOf(*child->key) < 0))
            m_center->closeSubmenus(m_level);
    }
    updateGeometry();
    // Fewer rows can leave the old offset past the new end.
    clampScroll();
    update();
    QAccessibleEvent changed(this, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&changed);
}

QStringList QHMenuPanel::navigableIDs() const
{
    QStringList ids;
    for (const QHMenuItem &item : m_items) {
        if (item.isNavigable())
            ids << item.id();
    }
    return ids;
}

// The pointer goes into m_items and is good only until the rows are replaced. Callers that run a
// choice copy the item first.
const QHMenuItem *QHMenuPanel::highlightedItem() const
{
    if (!m_highlighted)
        return nullptr;
    for (const QHMenuItem &item : m_items) {
        if (item.id() == *m_highlighted)
            return &item;
    }
    return nullptr;
}

// A row counts as active also while its submenu is open, so it stays filled when the pointer has
// moved into the child panel and the highlight here is cleared.
bool QHMenuPanel::isRowActive(const QString &id) const
{
    if (m_highlighted == id)
        return true;
    const QHPopoverPresentation *child = m_center ? m_center->submenu(m_level + 1) : nullptr;
    return child && child->key == id;
}

void QHMenuPanel::setHighlighted(std::optional<QString> id)
{
    if (m_highlighted == id)
        return;
    m_highlighted = std::move(id);
    update();
    // Assistive technologies are told of the move only while the panel has the keyboard; otherwise
    // a mere hover would announce a focus that lies elsewhere.
    if (m_highlighted && hasFocus()) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id() == *m_highlighted) {
                if (QAccessibleInterface *me = QAccessible::queryAccessibleInterface(this)) {
                    if (QAccessibleInterface *row = me->child(i)) {
                        QAccessibleEvent focus(row, QAccessible::Focus);
                        QAccessible::updateAccessibility(&focus);
                    }
                }
                break;
            }
        }
    }
}

// Steps through the navigable rows and stops at the ends without wrapping. With three rows and no
// highlight, Down starts from -1 and lands on 0, Up starts from 3 and lands on 2; Down on row 2
// gives 3, which is bounded back to 2. A highlight that is not navigable, such as a hovered
// disabled row, counts as none.
void QHMenuPanel::moveHighlight(int step)
{
    const QStringList ids = navigableIDs();
    if (ids.isEmpty())
        return;
    qsizetype start = m_highlighted ? ids.indexOf(*m_highlighted) : -1;
    if (start < 0)
        start = step > 0 ? -1 : ids.size();
    const qsizetype target = qBound<qsizetype>(0, start + step, ids.size() - 1);
    setHighlighted(ids.at(target));
    revealHighlighted();
    if (m_center) {
        const QHPopoverPresentation *child = m_center->submenu(m_level + 1);
        // A submenu left open beside another highlighted row would mislead; the keyboard closes it
        // at once, while the pointer gets the delay of scheduleHoverIntent.
        if (child && child->key && *child->key != m_highlighted)
            m_center->closeSubmenus(m_level);
    }
}

// Opens the submenu of the highlighted row through the centre, anchored to that row's rectangle in
// overlay coordinates. Does nothing when the highlight is not an enabled submenu, or when the row
// has no frame: neither measurable now nor recorded before.
void QHMenuPanel::openHighlightedSubmenu(bool viaKeyboard)
{
    const QHMenuItem *item = highlightedItem();
    const auto *sub = item ? std::get_if<QHMenuItem::Submenu>(&item->row) : nullptr;
    if (!sub || !sub->isEnabled || !m_center)
        return;
    // Rows are measured where they stand now, once the panel is on screen.
    if (isVisible() && width() > 0) {
        for (int i = 0; i < m_items.size(); ++i) {
            if (m_items.at(i).id() == sub->id) {
                // rowRect is unscrolled; the anchor must be where the row is seen.
                const QRectF local = rowRect(i).translated(0, -m_scroll);
                recordRowFrame(QRectF(toOverlay(local.topLeft()), local.size()), sub->id);
            }
        }
    }
    const auto frame = m_rowFrames.constFind(sub->id);
    if (frame == m_rowFrames.constEnd())
        return;
    QHPopoverPresentation p;
    p.id = QUuid::createUuid();
    p.anchor = *frame;
    p.placement = QHPopoverPlacementMode::submenu();
    p.menu = QHPopoverPresentation::Menu{sub->items, m_level + 1, viaKeyboard, std::nullopt};
    p.environment = env::snapshot(this);
    p.onDismiss = [] {};
    // The row's id as key is what isRowActive, moveHighlight and setItems compare to tell which
    // row the open submenu belongs to.
    p.key = sub->id;
    m_center->openSubmenu(std::move(p), m_level + 1);
}

void QHMenuPanel::choose(const std::function<void()> &perform)
{
    // Keep the closure: closing the menu deletes the rows that hold it.
    const std::function<void()> action = perform;
    // Dismissing comes first so that a popover the action itself opens is not closed by this call.
    // After it only the local copy is used, no member, since the panel may be on its way out.
    if (m_center)
        m_center->dismiss();
    if (action)
        action();
}

void QHMenuPanel::openSubmenuRow(const QString &id)
{
    // openHighlightedSubmenu works on the highlight, so that has to be set first.
    setHighlighted(id);
    openHighlightedSubmenu(false);
}

void QHMenuPanel::rowHoverChanged(bool inside, const QString &id)
{
    if (inside) {
        setHighlighted(id);
        scheduleHoverIntent(id);
    } else if (m_highlighted == id) {
        setHighlighted(std::nullopt);
    }
}

// Waits a moment before the pointer's row opens or closes a submenu, so that crossing other rows
// on the way to an open child does not close it. There is one pending intent at a time: entering
// another row cancels the one before.
void QHMenuPanel::scheduleHoverIntent(const QString &id)
{
    m_pending.reset();
    if (!m_center)
        return;
    const QHMenuItem *item = nullptr;
    for (const QHMenuItem &candidate : m_items) {
        if (candidate.id() == id) {
            item = &candidate;
            break;
        }
    }
    const bool open = item && std::holds_alternative<QHMenuItem::Submenu>(item->row);
    if (!open) {
        const QHPopoverPresentation *child = m_center->submenu(m_level + 1);
        // A plain row has something to wait for only if a submenu is open that may need closing.
        if (!child || !child->key)
            return;
    }
    m_pending = m_center->clock().callAfter(hoverIntent, this, [this, id, open] {
        m_pending.reset();
        // The situation is checked again when the delay ends: the pointer may have left for
        // another row, or the keyboard may have moved the highlight.
        if (m_highlighted != id || !m_center)
            return;
        if (open)
            openHighlightedSubmenu(false);
        else if (!m_center->hoveredLevels().contains(m_level + 1))
            m_center->closeSubmenus(m_level);
    });
}

void QHMenuPanel::recordRowFrame(const QRectF &frame, const QString &id)
{
    m_rowFrames.insert(id, frame);
}

// Maps a point of the panel to the coordinates popovers are anchored in: by the function set in
// m_toOverlay if there is one, else relative to the nearest popover layer among the ancestors,
// else relative to the window.
QPointF QHMenuPanel::toOverlay(const QPointF &point) const
{
    if (m_toOverlay)
        return m_toOverlay(point);
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QHPopoverLayer *>(w))
            return QPointF(mapTo(w, QPoint(0, 0))) + point;
    }
    return QPointF(mapTo(window(), QPoint(0, 0))) + point;
}

// The width at which the title fits on one line. A selected choice with an icon needs 20 of
// padding, 22 for the icon and 24 for the check mark: 66 plus its title. Dividers stretch to any
// width and ask for none.
double QHMenuPanel::idealRowWidth(int index) const
{
    const QHMenuItem &item = m_items.at(index);
    if (std::holds_alternative<QHMenuItem::Divider>(item.row))
        return 0;
    if (const auto *h = std::get_if<QHMenuItem::Header>(&item.row))
        return 2 * rowPaddingX + QHTextLayout(h->title, QHTextStyle::captionSemibold).idealWidth();
    return 2 * rowPaddingX + leadingWidth(item) + QHTextLayout(titleOf(item), titleStyle(item)).idealWidth()
        + trailingWidth(item);
}

// The height of a row in a panel of the given full width. Dividers take 9 and headers 30; other
// rows depend on how their title wraps in what the icons leave over.
double QHMenuPanel::rowHeight(int index, double width) const
{
    const QHMenuItem &item = m_items.at(index);
    if (std::holds_alternative<QHMenuItem::Divider>(item.row))
        return 4 + 1 + 4;
    if (std::holds_alternative<QHMenuItem::Header>(item.row))
        return 8 + 20 + 2;
    const double titleWidth = width - 2 * padding - 2 * rowPaddingX - leadingWidth(item) - trailingWidth(item);
    const QHTextStyle &style = titleStyle(item);
    // Measured height over line height is rounded to whole lines and kept between 1 and 2. With a
    // line box of 20, a title that would need three lines gives 16 + 2 * 20 = 56. The width is at
    // least 1, as a very narrow panel could make it negative.
    const double lines = std::min(maxTitleLines, std::max(1.0, std::round(QHTextLayout(titleOf(item), style)
                                                                               .size(std::max(1.0, titleWidth))
                                                                               .height()
                                                                           / style.lineBoxHeight())));
    return 2 * rowPaddingY + lines * style.lineBoxHeight();
}

double QHMenuPanel::contentHeight(double width) const
{
    double h = 2 * padding;
    // Spacing goes between rows, so the first one adds none; rowRect places the rows by the same
    // sum.
    for (int i = 0; i < m_items.size(); ++i)
        h += rowHeight(i, width) + (i > 0 ? rowSpacing : 0);
    return h;
}

// In unscrolled panel coordinates: whoever compares it with the screen subtracts m_scroll. It adds
// up the heights of all rows before the index, which lays out their titles, so its cost grows with
// the index. An index outside the list gives an empty rectangle.
QRectF QHMenuPanel::rowRect(int index) const
{
    double y = padding;
    const double w = width();
    for (int i = 0; i < m_items.size(); ++i) {
        const double h = rowHeight(i, w);
        if (i == index)
            return QRectF(padding, y, w - 2 * padding, h);
        y += h + rowSpacing;
    }
    return {};
}

int QHMenuPanel::rowAt(const QPointF &point) const
{
    // The scroll offset is added to the point instead of being taken from each row. The gaps
    // between rows belong to none and give -1.
    const QPointF p = point + QPointF(0, m_scroll);
    for (int i = 0; i < m_items.size(); ++i) {
        if (rowRect(i).contains(p))
            return i;
    }
    return -1;
}

QSize QHMenuPanel::sizeHint() const
{
    double w = 0;
    for (int i = 0; i < m_items.size(); ++i)
        w = std::max(w, idealRowWidth(i));
    w += 2 * padding;
    // Rounded up, as a fraction less would leave the widest title short of its ideal width and
    // could wrap it. The height is taken for that same rounded width.
    return QSize(int(std::ceil(w)), heightForWidth(int(std::ceil(w))));
}

int QHMenuPanel::heightForWidth(int width) const
{
    double h = contentHeight(width);
    // The limit is for the rows alone, and the padding comes on top: a maximum of 300 gives a
    // panel of at most 300 + 2 * padding.
    if (m_maxHeight)
        h = std::min(h, *m_maxHeight + 2 * padding);
    return int(std::ceil(h));
}

QRectF QHMenuPanel::scrollIndicatorRect() const
{
    if (!m_maxHeight)
        return {};
    const QRectF strip = QRectF(rect()).adjusted(0, padding, 0, -padding);
    // Both lengths leave out the top and bottom padding, so the capsule's proportions are those of
    // visible rows to all rows.
    return QHScrollBar::capsuleIn(strip, strip.height(), contentHeight(width()) - 2 * padding, m_scroll);
}

void QHMenuPanel::revealHighlighted()
{
    if (!m_maxHeight || !m_highlighted)
        return;
    for (int i = 0; i < m_items.size(); ++i) {
        if (m_items.at(i).id() != *m_highlighted)
            continue;
        // The rows show between the top and bottom padding: the row is brought just inside.
        const QRectF row = rowRect(i);
        // Scrolls by the least that shows the row. Say padding is 4, the panel 200 high and
        // unscrolled: a row from 200 to 236 ends below 196, so m_scroll becomes 236 - 200 + 4 = 40
        // and the row ends exactly at 196.
        if (row.top() < m_scroll + padding)
            m_scroll = row.top() - padding;
        else if (row.bottom() > m_scroll + height() - padding)
            m_scroll = row.bottom() - height() + padding;
        clampScroll();
        update();
        return;
    }
}

void QHMenuPanel::clampScroll()
{
    // Zero when everything fits, which also brings the offset back to 0 after the panel grew. To
    // be called after any change of the rows, the size or m_scroll.
    const double overflow = std::max(0.0, contentHeight(width()) - height());
    m_scroll = qBound(0.0, m_scroll, overflow);
}

void QHMenuPanel::paintEvent(QPaintEvent *)
{
    const QHDrawContext ctx = QHDrawContext::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const QPainterPath shape = QHShapeTokens::roundedRect(bounds, cornerRadius);
    painter.fillPath(shape, QHColor::background.resolve(ctx.appearance));
    painter.save();
    // Scrolled rows are cut at the padding, so they do not run over the rounded corners and the
    // border.
    painter.setClipRect(bounds.adjusted(0, padding, 0, -padding));
    painter.translate(0, -m_scroll);
    for (int i = 0; i < m_items.size(); ++i) {
        const QHMenuItem &item = m_items.at(i);
        const QRectF row = rowRect(i);
        if (const auto *h = std::get_if<QHMenuItem::Header>(&item.row)) {
            QHTextLayout(h->title, QHTextStyle::captionSemibold)
                .draw(painter, QPointF(row.left() + rowPaddingX, row.top() + 8), row.width() - 2 * rowPaddingX,
                      QHColor::foregroundTertiary.resolve(ctx.appearance));
            continue;
        }
        if (std::holds_alternative<QHMenuItem::Divider>(item.row)) {
            painter.fillRect(QRectF(row.left() + 6, row.top() + 4, row.width() - 12, 1),
                             QHColor::border.resolve(ctx.appearance));
            continue;
        }
        const auto *action = std::get_if<QHMenuItem::Action>(&item.row);
        const bool destructive = action && action->isDestructive;
        painter.save();
        painter.setOpacity(isDisabled(item) ? 0.5 : 1);
        if (isRowActive(item.id())) {
            QColor fill = destructive ? QHColor::destructive.resolve(ctx.appearance)
                                      : QHColor::backgroundTertiary.resolve(ctx.appearance);
            // A destructive row is filled with a tenth of its colour's own opacity, so that its
            // text stays readable on it.
            if (destructive)
                fill.setAlphaF(fill.alphaF() * 0.1f);
            painter.fillPath(QHShapeTokens::roundedRect(row, 6), fill);
        }
        const QColor ink = (destructive ? QHColor::destructiveText : QHColor::foreground).resolve(ctx.appearance);
        const QColor tertiary = QHColor::foregroundTertiary.resolve(ctx.appearance);
        const QHTextStyle &style = titleStyle(item);
        double x = row.left() + rowPaddingX;
        const double lineTop = row.top() + rowPaddingY;
        // The leading and trailing parts stand on the row's middle, also beside a two-line title.
        const double centreY = row.center().y();
        if (action && !action->image.isNull()) {
            painter.drawImage(QRectF(x, centreY - 8, 16, 16), action->image);
            x += 16 + partSpacing;
        } else if (const double lead = leadingWidth(item); lead > 0) {
            std::optional<QString> name;
            if (action)
                name = action->icon;
            else if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row))
                name = c->icon;
            else if (const auto *s = std::get_if<QHMenuItem::Submenu>(&item.row))
                name = s->icon;
            if (auto icon = iconNamed(name))
                QHIcon::paint(painter, QRectF(x, centreY - 7, 14, 14), *icon, ink, {14.0, std::nullopt, false},
                              ctx.iconSize, ctx.iconStroke);
            x += lead;
        }
        const double trailing = trailingWidth(item);
        // Comes to the same width as in rowHeight, since the row is already narrower than the
        // panel by twice the padding. The two must stay equal, or the title wraps into more lines
        // than the row has room for.
        const double titleWidth = row.right() - rowPaddingX - trailing - x;
        painter.save();
        painter.setClipRect(QRectF(x, lineTop, titleWidth, row.height() - 2 * rowPaddingY));
        // A longer title ends its second line in an ellipsis.
        QHTextLayout(titleOf(item), style).draw(painter, QPointF(x, lineTop), titleWidth, int(maxTitleLines), ink);
        painter.restore();
        if (trailing > 0) {
            // trailingWidth includes the spacing before the icon; without it the icon's own width
            // remains (24 - 8 = 16 for the check mark), which puts its right edge at the row's
            // inner padding.
            const double tx = row.right() - rowPaddingX - (trailing - partSpacing);
            if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row); c && c->isSelected) {
                QHIcon::paint(painter, QRectF(tx, centreY - 8, 16, 16), QHIconName::check, ink, {16.0, 2.25, false});
            } else if (std::holds_alternative<QHMenuItem::Submenu>(item.row)) {
                QHIcon::paint(painter, QRectF(tx, centreY - 7, 14, 14), QHIconName::chevronRight, tertiary,
                              {14.0, std::nullopt, false}, ctx.iconSize, ctx.iconStroke);
            } else if (action) {
                if (auto icon = iconNamed(action->trailingIcon))
                    QHIcon::paint(painter, QRectF(tx, centreY - 7, 14, 14), *icon, tertiary,
                                  {14.0, std::nullopt, false}, ctx.iconSize, ctx.iconStroke);
            }
        }
        painter.restore();
    }
    // Ends the clip and the scroll translation: the capsule and the border drawn next stay in
    // place while the rows move.
    painter.restore();
    // Rows that scroll show where they stand, as the kit's scroll areas do.
    QHScrollBar::paintCapsule(painter, scrollIndicatorRect(), ctx.appearance);
    QPen pen(QHColor::border.resolve(ctx.appearance), 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A line one unit wide is centred on its path, so half a unit of inset keeps it inside the
    // panel; the radius shrinks by the same half to follow the filled shape's corner.
    painter.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

void QHMenuPanel::activateRow(int index)
{
    if (index < 0 || index >= m_items.size())
        return;
    // Copied because opening or choosing may change or delete the list it stands in. Headers and
    // dividers match none of the cases below and do nothing.
    const QHMenuItem item = m_items.at(index);
    if (isDisabled(item))
        return;
    if (const auto *s = std::get_if<QHMenuItem::Submenu>(&item.row))
        openSubmenuRow(s->id);
    else if (const auto *a = std::get_if<QHMenuItem::Action>(&item.row))
        choose(a->perform);
    else if (const auto *c = std::get_if<QHMenuItem::Choice>(&item.row))
        choose(c->perform);
}

void QHMenuPanel::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Down:
        moveHighlight(1);
        break;
    case Qt::Key_Up:
        moveHighlight(-1);
        break;
    case Qt::Key_Right: {
        const QHMenuItem *item = highlightedItem();
        // Right without a submenu to enter is left to the parent widget, as is Left in the root
        // menu.
        if (!item || !std::holds_alternative<QHMenuItem::Submenu>(item->row)) {
            event->ignore();
            return;
        }
        openHighlightedSubmenu(true);
        break;
    }
    case Qt::Key_Left:
        if (m_level == 0) {
            event->ignore();
            return;
        }
        if (m_center)
            m_center->closeSubmenus(m_level - 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Return with nothing highlighted is still accepted, so it does not reach a default action
        // behind the menu.
        if (const QHMenuItem *item = highlightedItem()) {
            const QHMenuItem chosen = *item;
            if (std::holds_alternative<QHMenuItem::Submenu>(chosen.row))
                openHighlightedSubmenu(true);
            else if (const auto *c = std::get_if<QHMenuItem::Choice>(&chosen.row))
                choose(c->perform);
            else if (const auto *a = std::get_if<QHMenuItem::Action>(&chosen.row); a && a->isEnabled)
                choose(a->perform);
        }
        break;
    case Qt::Key_Escape:
        if (m_center) {
            // Escape goes back one level at a time; in the root menu it dismisses the whole
            // popover.
            if (m_level == 0)
                m_center->dismiss();
            else
                m_center->closeSubmenus(m_level - 1);
        }
        break;
    default:
        event->ignore();
        return;
    }
    event->accept();
}

void QHMenuPanel::updateHoveredRow(const QPointF &point)
{
    // Disabled rows follow the pointer too (drawn faint); only their press does nothing.
    int row = rect().contains(point.toPoint()) ? rowAt(point) : -1;
    // Headers and dividers count as no row, so moving onto one ends the hover of the row before.
    if (row >= 0 && !isPressable(m_items.at(row)))
        row = -1;
    // The pointing hand over a row a click acts on, where the user's setting allows it.
    if (row >= 0 && !isDisabled(m_items.at(row)) && env::value(this, qhPointerCursor))
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // Moving within one row must not restart the hover delay, or a submenu would not open until
    // the pointer stood still. The cursor is set before this test because the row's enabled state
    // can change under a resting pointer.
    if (row == m_hoveredRow)
        return;
    if (m_hoveredRow >= 0 && m_hoveredRow < m_items.size())
        rowHoverChanged(false, m_items.at(m_hoveredRow).id());
    m_hoveredRow = row;
    if (row >= 0)
        rowHoverChanged(true, m_items.at(row).id());
}

void QHMenuPanel::setPanelHovered(bool hovered)
{
    // The root is not recorded: the set answers a parent's question whether the pointer is in its
    // child, and the root is nobody's child.
    if (hovered == m_panelHovered || m_level < 1)
        return;
    m_panelHovered = hovered;
    if (!m_center)
        return;
    if (hovered)
        m_center->hoveredLevels().insert(m_level);
    else
        m_center->hoveredLevels().remove(m_level);
}

void QHMenuPanel::mouseMoveEvent(QMouseEvent *event)
{
    // While a button is held Qt keeps sending moves from outside the widget, so receiving one does
    // not prove that the pointer is inside.
    const bool inside = rect().contains(event->position().toPoint());
    setPanelHovered(inside);
    updateHoveredRow(event->position());
    event->accept();
}

void QHMenuPanel::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    m_pressedRow = event->button() == Qt::LeftButton ? rowAt(event->position()) : -1;
}

void QHMenuPanel::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    const int row = event->button() == Qt::LeftButton ? rowAt(event->position()) : -1;
    // Press and release must fall on the same row, so dragging off a row cancels the click. The
    // pressed row is cleared before activating, which may close the menu.
    const int pressed = std::exchange(m_pressedRow, -1);
    if (row >= 0 && row == pressed && rect().contains(event->position().toPoint()))
        activateRow(row);
}

void QHMenuPanel::wheelEvent(QWheelEvent *event)
{
    if (!m_maxHeight) {
        event->ignore();
        return;
    }
    // One wheel notch is 120 and moves the rows by 40; turning it away from the user is positive
    // and goes towards the top, from 100 to 60 for example.
    m_scroll -= event->angleDelta().y() / 120.0 * 40;
    clampScroll();
    update();
    event->accept();
}

void QHMenuPanel::enterEvent(QEnterEvent *event)
{
    setPanelHovered(true);
    updateHoveredRow(event->position());
    QWidget::enterEvent(event);
}

void QHMenuPanel::leaveEvent(QEvent *event)
{
    setPanelHovered(false);
    // A point outside the panel stands for no row, which ends the hover and resets the cursor.
    updateHoveredRow(QPointF(-1, -1));
    QWidget::leaveEvent(event);
}

void QHMenuPanel::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Its window coming back from minimised opens no menu anew.
    if (event->spontaneous())
        return;
    // Focus comes before the highlight: setHighlighted announces the row only when the panel
    // already has the keyboard.
    setFocus(Qt::PopupFocusReason);
    if (m_highlightsFirst && !m_highlighted) {
        const QStringList ids = navigableIDs();
        setHighlighted(ids.isEmpty() ? std::nullopt : std::optional<QString>(ids.first()));
    }
    QAccessibleEvent start(this, QAccessible::PopupMenuStart);
    QAccessible::updateAccessibility(&start);
}

void QHMenuPanel::hideEvent(QHideEvent *event)
{
    // A hover intent still waiting must not open a submenu from a panel that is no longer on
    // screen.
    m_pending.reset();
    setPanelHovered(false);
    // Its window minimised takes the menu away only for a while: it is open again when the
    // window is back (and says nothing then), so a reader is not told it closed.
    if (!event->spontaneous()) {
        QAccessibleEvent end(this, QAccessible::PopupMenuEnd);
        QAccessible::updateAccessibility(&end);
    }
    QWidget::hideEvent(event);
}

void QHMenuPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A new size changes the visible height and, through the wrapping of titles, the height of the
    // rows as well.
    clampScroll();
}

} // namespace qh

#include "moc_QHMenuPanel.cpp"
