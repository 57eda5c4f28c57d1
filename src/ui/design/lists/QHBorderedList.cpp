/*
 * Draws a page's rows in one widget with hover and selection, and presents each row to assistive
 * technology as a list item. Row data comes from the delegate, while clicks, keys and row actions
 * go out through callbacks, so the list changes neither the rows nor the selection itself. Cached
 * row tops drive painting, hit testing and height, which is why rowsChanged must run after the
 * delegate's rows change. The pointer sets the hovered row, whose fill and two shared buttons fade
 * together. Hover is kept by index, while selection, current row and accessible rows are kept by
 * id.
 */
#include "ui/design/lists/QHBorderedList.h"

#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/lists/ListPage.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/overlays/TooltipPresenter.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qh {

namespace {
constexpr double rowInset = 16;
constexpr double trailingInset = 8;
constexpr double rowSpacing = 8;
// The hover actions lay out 8 px shorter than their 28-px buttons.
constexpr double actionsHeight = 20;
} // namespace

// One row for assistive technology: a list item named by its text (or as the page names it),
// selected while selected, pressable (a plain click) and offering the page's own actions.
class QHListRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    QHListRowAccessible(QHBorderedList *list, const QUuid &id)
        : m_list(list)
        , m_id(id)
    {
    }
    // Looks the index up afresh on each call, because only the id is kept: the item follows its
    // row through a reorder, and a removed row gives none and makes isValid false.
    std::optional<qsizetype> row() const
    {
        return m_list ? m_list->m_delegate->rowOf(m_id) : std::nullopt;
    }
    bool isValid() const override { return m_list && row().has_value(); }
    // A row is painted, not a widget, so there is no object; events about it are built from the
    // interface instead.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_list ? QAccessible::queryAccessibleInterface(m_list) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    bool isCurrent() const { return m_list && m_list->hasFocus() && m_list->m_current == m_id; }
    ListRowAccess access() const
    {
        // The page is asked only while the row exists; a removed row gets an empty record.
        return m_list && m_list->rowAccess && row() ? m_list->rowAccess(m_id) : ListRowAccess{};
    }
    QString text(QAccessible::Text t) const override
    {
        if (m_list && m_list->rowAccess) {
            if (t == QAccessible::Name)
                return access().name;
            if (t == QAccessible::Value)
                return access().value;
            if (t == QAccessible::Description)
                return access().heardDescription();
            return {};
        }
        const auto r = row();
        return t == QAccessible::Name && r ? m_list->m_delegate->accessibleText(*r) : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto r = row();
        if (!r)
            return {};
        // Taken from the list's geometry and mapped to the screen, so it follows scrolling; it is
        // not cut to the visible part.
        const QRect local = m_list->rowRect(*r).toAlignedRect();
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        s.focusable = true;
        const auto r = row();
        // Selected as drawn: a selection hidden because the list lacks focus is not reported here.
        s.selected = r && m_list->isRowSelected(*r);
        s.focused = r && isCurrent();
        s.invisible = !r;
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + access().actions; }
    void doAction(const QString &name) override
    {
        if (!m_list)
            return;
        if (name == pressAction()) {
            // Passes hadFocus as true whether or not the list has the focus, so the page handles
            // it as a click in a focused list.
            if (m_list->onClick)
                m_list->onClick(m_id, Qt::NoModifier, true);
        } else if (m_list->performRowAction) {
            m_list->performRowAction(m_id, name);
        }
    }
    QString localizedActionName(const QString &name) const override
    {
        // With rowAccess set, the page's action names are shown as given, and performRowAction
        // receives the same string.
        return m_list && m_list->rowAccess ? name : QAccessibleActionInterface::localizedActionName(name);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<QHBorderedList> m_list;
    QUuid m_id;
};

// The list for assistive technology: its rows, then the hover buttons while they show.
class QHBorderedListAccessible : public QAccessibleWidget {
public:
    explicit QHBorderedListAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::List)
    {
    }
    QHBorderedList *list() const { return static_cast<QHBorderedList *>(widget()); }
    int rowCount() const { return int(list()->m_delegate->rowCount()); }
    // Indexes run through the rows first and then the widget's own children: with 5 rows, index 5
    // is the first child widget. child and indexOfChild must keep the same offset.
    int childCount() const override { return rowCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= rowCount())
            return QAccessibleWidget::child(index - rowCount());
        return list()->accessibleRow(list()->m_delegate->rowId(index));
    }
    QAccessibleInterface *focusChild() const override
    {
        // The row comes before the widget's own answer, as the keyboard focus stays on the list
        // while its current row moves.
        if (QAccessibleInterface *row = list()->focusedAccessibleRow())
            return row;
        return QAccessibleWidget::focusChild();
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // A row item is told apart by type and located through its id; one whose row is gone gives
        // -1.
        if (auto *row = dynamic_cast<const QHListRowAccessible *>(child)) {
            const auto r = row->row();
            return r ? int(*r) : -1;
        }
        const int i = QAccessibleWidget::indexOfChild(child);
        return i < 0 ? -1 : i + rowCount();
    }
};

QHBorderedList::QHBorderedList(const ListRowDelegate *delegate, QWidget *parent)
    : QWidget(parent)
    , m_delegate(delegate)
    , m_hoverIn(new QHAnimator(this))
    , m_hoverOut(new QHAnimator(this))
    , m_edit(new QHIconButton(QHIconName::pencil, tr("Edit"),
                              {QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md}, this))
    , m_delete(new QHIconButton(QHIconName::trash, tr("Delete"),
                                {QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md}, this))
{
    registerControlAccessible("qh::QHBorderedList", [](QObject *o) -> QAccessibleInterface * {
        return new QHBorderedListAccessible(static_cast<QWidget *>(o));
    });
    // Without tracking, moves would arrive only with a button held down, and hover would not
    // start.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // One pair of buttons serves all rows and is moved to the hovered one by placeActions. They
    // take no focus, so a press leaves the keyboard with the list, and the filter sees that press
    // before the button does.
    for (QHIconButton *button : {m_edit, m_delete}) {
        button->hide();
        button->setFocusPolicy(Qt::NoFocus);
        button->setGraphicsEffect(new QGraphicsOpacityEffect(button));
        TooltipModifier::attach(button, {button->accessibleName(), std::nullopt});
        button->installEventFilter(this);
    }
    connect(m_edit, &QAbstractButton::clicked, this, [this] {
        if (!m_hovered)
            return;
        // The id is read before clickThroughAction, since onClick may publish new rows and shift
        // the hovered index. The click runs first, so the page sees it before the edit.
        const QUuid id = m_delegate->rowId(*m_hovered);
        if (!actionPressIsOn(id))
            return;
        clickThroughAction(id);
        if (onEdit)
            onEdit(id);
    });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        if (!m_hovered)
            return;
        const QUuid id = m_delegate->rowId(*m_hovered);
        if (!actionPressIsOn(id))
            return;
        clickThroughAction(id);
        if (onDelete)
            onDelete(id);
    });
    for (QHAnimator *a : {m_hoverIn, m_hoverOut}) {
        connect(a, &QHAnimator::valueChanged, this, qOverload<>(&QWidget::update));
        // The hover actions come and go with the row's hover fill.
        connect(a, &QHAnimator::valueChanged, this, &QHBorderedList::placeActions);
    }
}

QHBorderedList::~QHBorderedList()
{
    // The row items have no object whose destruction would remove them from the accessibility
    // cache, so they are deleted by hand here.
    for (const unsigned id : std::as_const(m_accessibleRows))
        QAccessible::deleteAccessibleInterface(id);
}

namespace {
double rowHeightFor(double contentHeight)
{
    // Rounded up so that row tops fall on whole pixels. A content height of 17.5 counts as the
    // actions' 20 and gives 52; one of 40.2 gives 72.2, so 73.
    return std::ceil(std::max(contentHeight, actionsHeight) + 2 * rowInset);
}
} // namespace

double QHBorderedList::rowHeight() const
{
    return rowHeightFor(m_delegate->contentHeight());
}

double QHBorderedList::rowHeight(qsizetype row) const
{
    return rowHeightFor(m_delegate->rowContentHeight(row));
}

const std::vector<double> &QHBorderedList::rowTops() const
{
    // One entry more than there are rows: two rows of 52 give 0, 53 and 106, the extra 1 px being
    // the divider. A changed count rebuilds the cache, but a changed height with the same count is
    // seen only after rowsChanged.
    const qsizetype n = m_delegate->rowCount();
    if (!m_rowTopsValid || qsizetype(m_rowTops.size()) != n + 1) {
        m_rowTops.resize(size_t(n + 1));
        double y = 0;
        for (qsizetype row = 0; row < n; ++row) {
            m_rowTops[size_t(row)] = y;
            y += rowHeight(row) + 1;
        }
        m_rowTops[size_t(n)] = y;
        m_rowTopsValid = true;
    }
    return m_rowTops;
}

qsizetype QHBorderedList::rowIndexAt(double y) const
{
    const std::vector<double> &tops = rowTops();
    const qsizetype n = qsizetype(tops.size()) - 1;
    if (n <= 0)
        return 0;
    // Finds the last top at or above y. With tops 0, 53 and 106, y 52 gives row 0 and 53 gives row
    // 1; the closing entry is left out of the search, and the clamp takes a y outside the list to
    // the nearest end. An empty list gives 0, which callers must rule out themselves.
    const auto after = std::upper_bound(tops.begin(), tops.end() - 1, y);
    return std::clamp<qsizetype>(qsizetype(after - tops.begin()) - 1, 0, n - 1);
}

QRectF QHBorderedList::rowRect(qsizetype row) const
{
    const std::vector<double> &tops = rowTops();
    if (row < 0 || row + 1 >= qsizetype(tops.size()))
        return {};
    return QRectF(0, tops[size_t(row)], width(), tops[size_t(row + 1)] - tops[size_t(row)] - 1);
}

QRectF QHBorderedList::contentRect(qsizetype row) const
{
    const QRectF r = rowRect(row);
    const double h = m_delegate->rowContentHeight(row);
    // The width for the actions is kept free even while they are hidden, so the content does not
    // reflow on hover. The max stops a very narrow list from giving a negative width.
    return QRectF(rowInset, r.top() + (r.height() - h) / 2,
                  std::max(0.0, width() - rowInset - trailingInset - rowSpacing - actionsWidth), h);
}

std::optional<qsizetype> QHBorderedList::rowAt(const QPointF &point) const
{
    if (point.x() < 0 || point.x() >= width() || point.y() < 0)
        return std::nullopt;
    const std::vector<double> &tops = rowTops();
    // The divider under a row belongs to that row's hit area.
    if (point.y() >= tops.back())
        return std::nullopt;
    return rowIndexAt(point.y());
}

int QHBorderedList::heightForWidth(int) const
{
    const std::vector<double> &tops = rowTops();
    // The last row has no divider below it, so 1 px comes off: 106 becomes 105. The width plays no
    // part in the height.
    return tops.size() <= 1 ? 0 : int(tops.back() - 1);
}

QSize QHBorderedList::sizeHint() const
{
    return QSize(400, heightForWidth(400));
}

void QHBorderedList::rowsChanged()
{
    // A row's content may have changed its height (a rule switched off gains its badge).
    m_rowTopsValid = false;
    // The pointer has not moved: the row now under it is the hovered one, so a publish (a word
    // learned meanwhile, the same rows again) leaves the hover fill and its actions in place.
    hoverUnderPointer();
    // The fading row is kept by index, which may now mean another row. Clearing comes after
    // hoverUnderPointer because that call can set it.
    m_left.reset();
    placeActions();
    setMinimumHeight(heightForWidth(width()));
    setMaximumHeight(heightForWidth(width()));
    updateGeometry();
    syncAccessibleRows();
    update();
}

void QHBorderedList::hoverUnderPointer()
{
    // The pointer is kept in screen coordinates, so mapping it now finds the right row even when
    // the list has moved beneath it.
    const std::optional<qsizetype> under = m_pointer ? rowAt(mapFromGlobal(QPointF(*m_pointer))) : std::nullopt;
    if (under != m_hovered)
        setHoveredRow(under);
}

void QHBorderedList::followScrolling()
{
    // Runs on each mouse move, so a list placed in another scroll area is noticed; the usual case
    // ends at the comparison.
    QAbstractScrollArea *area = nullptr;
    for (QWidget *w = parentWidget(); w && !area; w = w->parentWidget())
        area = qobject_cast<QAbstractScrollArea *>(w);
    if (area == m_scrollArea)
        return;
    if (m_scrollArea) {
        disconnect(m_scrollArea->verticalScrollBar(), nullptr, this, nullptr);
        disconnect(m_scrollArea->horizontalScrollBar(), nullptr, this, nullptr);
    }
    m_scrollArea = area;
    if (area) {
        // The area moves its content on the same signal, before this runs.
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &QHBorderedList::hoverUnderPointer);
        connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, &QHBorderedList::hoverUnderPointer);
    }
}

void QHBorderedList::syncAccessibleRows()
{
    // Removed rows go first, so that rowAccess below is asked only about ids the delegate still
    // knows.
    for (auto it = m_accessibleRows.begin(); it != m_accessibleRows.end();) {
        if (!m_delegate->rowOf(it.key())) {
            QAccessible::deleteAccessibleInterface(it.value());
            m_announcedValues.remove(it.key());
            it = m_accessibleRows.erase(it);
        } else {
            ++it;
        }
    }
    // A row's value changed under a reader (Space on a rule): it hears the new one, carried as
    // the description.
    if (rowAccess) {
        for (auto it = m_accessibleRows.cbegin(); it != m_accessibleRows.cend(); ++it) {
            const QString value = rowAccess(it.key()).heardDescription();
            QString &announced = m_announcedValues[it.key()];
            if (announced == value)
                continue;
            // Recorded even with no reader active, so that one started later is not told of old
            // changes.
            announced = value;
            if (QAccessible::isActive()) {
                QAccessibleEvent changed(QAccessible::accessibleInterface(it.value()), QAccessible::DescriptionChanged);
                QAccessible::updateAccessibility(&changed);
            }
        }
    }
    if (QAccessible::isActive()) {
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
}

QAccessibleInterface *QHBorderedList::accessibleRow(const QUuid &id)
{
    auto it = m_accessibleRows.constFind(id);
    if (it == m_accessibleRows.constEnd()) {
        // Registered once per id and reused until syncAccessibleRows or the destructor deletes it.
        // The description at this moment counts as already heard; without that, the next sync
        // could announce it as a change.
        it = m_accessibleRows.insert(id, QAccessible::registerAccessibleInterface(new QHListRowAccessible(this, id)));
        if (rowAccess)
            m_announcedValues.insert(id, rowAccess(id).heardDescription());
    }
    return QAccessible::accessibleInterface(*it);
}

QAccessibleInterface *QHBorderedList::focusedAccessibleRow()
{
    if (!hasFocus() || !m_current || !m_delegate->rowOf(*m_current))
        return nullptr;
    return accessibleRow(*m_current);
}

void QHBorderedList::sendRowFocus()
{
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *row = focusedAccessibleRow()) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void QHBorderedList::setCurrentRow(const std::optional<QUuid> &id)
{
    if (id == m_current)
        return;
    m_current = id;
    sendRowFocus();
}

void QHBorderedList::setSelectedIds(const QSet<QUuid> &ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    update();
    announceSelection();
}

void QHBorderedList::setSelectionRequiresFocus(bool required)
{
    // The setting can show or hide the selection without changing it, so both painting and
    // announcements are brought up to date.
    m_selectionRequiresFocus = required;
    update();
    announceSelection();
}

void QHBorderedList::announceSelection(bool tell)
{
    // Compares what is drawn, not what is stored. Going from A, B to B, C, only A and C can get an
    // event. The set is recorded even when nothing is told, so a silent focus change is not
    // announced later by an unrelated one.
    const QSet<QUuid> shown = showsSelection() ? m_selected : QSet<QUuid>();
    if (shown == m_announcedSelection)
        return;
    const QSet<QUuid> before = std::exchange(m_announcedSelection, shown);
    if (!tell || !QAccessible::isActive())
        return;
    // Only rows a reader has met: the others it reads afresh when it comes to them. The bus
    // hears an item's Selection event as its selected state changing (to what state() says).
    for (auto it = m_accessibleRows.cbegin(); it != m_accessibleRows.cend(); ++it) {
        if (before.contains(it.key()) == shown.contains(it.key()) || !m_delegate->rowOf(it.key()))
            continue;
        QAccessibleEvent event(QAccessible::accessibleInterface(it.value()), QAccessible::Selection);
        QAccessible::updateAccessibility(&event);
    }
}

bool QHBorderedList::showsSelection() const
{
    return !m_selectionRequiresFocus || hasFocus() || env::value(this, qhStaticRendering);
}

bool QHBorderedList::isRowSelected(qsizetype row) const
{
    return showsSelection() && m_selected.contains(m_delegate->rowId(row));
}

void QHBorderedList::setHoveredRow(std::optional<qsizetype> row)
{
    if (row && (*row < 0 || *row >= m_delegate->rowCount()))
        row.reset();
    if (row == m_hovered)
        return;
    const auto animation = hoverAnimation(QHHoverMotion::Spring150);
    if (m_hovered) {
        m_left = m_hovered;
        // The row left behind fades from the strength it had reached: left at 0.4, it starts from
        // 0.4 instead of jumping to full.
        m_hoverOut->setValue(m_hoverIn->value());
        m_hoverOut->animate(0, animation, QHReducedMotion::Fade);
    }
    m_hovered = row;
    m_hoverIn->setValue(0);
    if (row)
        m_hoverIn->animate(1, animation, QHReducedMotion::Fade);
    placeActions();
    update();
    Q_EMIT hoveredRowChanged();
}

void QHBorderedList::placeActions()
{
    // On the hovered row the pair fades in with the row's fill; once the pointer has left the
    // list it fades out on the row it left, taking no clicks meanwhile.
    const bool leaving = !m_hovered && m_left && *m_left < m_delegate->rowCount() && m_hoverOut->value() > 0;
    // The index of the row just left may outlast that row, hence the check against the count. Once
    // its fade reaches 0 and nothing is hovered, neither row holds and the buttons hide.
    const std::optional<qsizetype> on = leaving ? m_left : m_hovered;
    if (!on) {
        m_edit->hide();
        m_delete->hide();
        return;
    }
    const double opacity = std::clamp(leaving ? m_hoverOut->value() : m_hoverIn->value(), 0.0, 1.0);
    for (QHIconButton *button : {m_edit, m_delete}) {
        button->setAttribute(Qt::WA_TransparentForMouseEvents, leaving);
        if (auto *effect = qobject_cast<QGraphicsOpacityEffect *>(button->graphicsEffect())) {
            effect->setOpacity(opacity);
            // Fully shown, the buttons draw straight, without the effect's offscreen pass.
            effect->setEnabled(opacity < 1);
        }
    }
    const QRectF row = rowRect(*on);
    const QSize side = m_delete->sizeHint();
    const int y = int(std::round(row.center().y() - side.height() / 2.0));
    const int right = int(std::round(row.right() - trailingInset));
    // Both buttons use Delete's size. In a 400 px wide list with 28 px buttons, right is 392,
    // Delete starts at 364 and Edit at 330, with 6 px between them.
    m_delete->setGeometry(right - side.width(), y, side.width(), side.height());
    m_edit->setGeometry(right - side.width() - 6 - side.width(), y, side.width(), side.height());
    m_edit->show();
    m_delete->show();
}

void QHBorderedList::scrollToRow(qsizetype row)
{
    if (row < 0 || row >= m_delegate->rowCount())
        return;
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(w)) {
            const QRectF r = rowRect(row);
            const QPoint top = mapTo(area->widget(), r.topLeft().toPoint());
            const int h = int(r.height());
            // Aims at the row's middle with a margin of half its height plus 1: for a 52 px row
            // with its top at 106, y 132 and margin 27 bring 105 to 159 into view, so the whole
            // row shows when the area is tall enough.
            area->ensureVisible(top.x(), top.y() + h / 2, 0, h / 2 + 1);
            return;
        }
    }
}

void QHBorderedList::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    paintRows(painter, event->rect());
}

void QHBorderedList::paintRows(QPainter &painter, const QRect &area)
{
    const qsizetype n = m_delegate->rowCount();
    m_paintedRows = 0;
    if (n == 0)
        return;
    const QHAppearance look = QHDrawContext::of(this).appearance;
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(0, 0, width(), heightForWidth(width()));
    const QPainterPath shape = QHShapeTokens::roundedRect(bounds, cornerRadius);
    painter.save();
    painter.setClipPath(shape, Qt::IntersectClip);
    // Only rows touching the area to repaint are drawn, so a long list costs no more than its
    // visible part. rowIndexAt clamps, so both ends are valid rows.
    const qsizetype first = rowIndexAt(area.top());
    const qsizetype last = rowIndexAt(area.bottom());
    const QColor selected = QHColor::rowSelected.resolve(look);
    const QColor cursor = QHColor::rowCursor.resolve(look);
    const QColor divider = QHColor::border.resolve(look);
    const bool selectionShows = showsSelection();
    for (qsizetype row = first; row <= last; ++row) {
        const QRectF r = rowRect(row);
        // Selection takes the place of the hover fill; the two are not blended.
        if (selectionShows && m_selected.contains(m_delegate->rowId(row))) {
            painter.fillRect(r, selected);
        } else {
            // The hovered row is tested first: on a return to the row just left, both indexes
            // match and the rising value must win.
            double strength = 0;
            if (m_hovered == row)
                strength = m_hoverIn->value();
            else if (m_left == row)
                strength = m_hoverOut->value();
            if (strength > 0) {
                QColor fill = cursor;
                fill.setAlphaF(float(cursor.alphaF() * std::clamp(strength, 0.0, 1.0)));
                painter.fillRect(r, fill);
            }
        }
        m_delegate->paintContent(painter, contentRect(row), row, look);
        if (row < n - 1)
            painter.fillRect(QRectF(0, r.bottom(), width(), 1), divider);
        ++m_paintedRows;
    }
    painter.restore();
    // Drawn over the rows once the clip is lifted; the half-pixel inset puts the 1 px pen wholly
    // inside the widget.
    QPen pen(QHColor::border.resolve(look), 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(QHShapeTokens::roundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius - 0.5));
}

void QHBorderedList::mouseMoveEvent(QMouseEvent *event)
{
    m_pointer = event->globalPosition().toPoint();
    followScrolling();
    setHoveredRow(rowAt(event->position()));
}

void QHBorderedList::leaveEvent(QEvent *)
{
    // Forgetting the position keeps a later scroll or publish from hovering a row the pointer no
    // longer covers.
    m_pointer.reset();
    setHoveredRow(std::nullopt);
}

void QHBorderedList::mousePressEvent(QMouseEvent *event)
{
    // Qt gives the focus before it delivers the press, so a flag set in focusInEvent means this
    // very press brought the focus. It is cleared for any button, right clicks included, so it
    // cannot affect the next press.
    const bool hadFocus = !m_focusByClick;
    m_focusByClick = false;
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    const auto row = rowAt(event->position());
    if (row && onClick)
        onClick(m_delegate->rowId(*row), event->modifiers(), hadFocus);
}

bool QHBorderedList::eventFilter(QObject *watched, QEvent *event)
{
    // Modifiers and focus are noted at the press because the clicked signal carries neither and
    // comes at the release.
    if ((watched == m_edit || watched == m_delete) && event->type() == QEvent::MouseButtonPress) {
        // The press gave the list the focus already when it had none (the buttons take none).
        m_actionPress = ActionPress{static_cast<QMouseEvent *>(event)->modifiers(), !m_focusByClick,
                                    m_hovered ? std::optional<QUuid>(m_delegate->rowId(*m_hovered)) : std::nullopt};
        m_focusByClick = false;
    }
    return QWidget::eventFilter(watched, event);
}

bool QHBorderedList::actionPressIsOn(const QUuid &id)
{
    // Rows published between the press and the release slid another row under the buttons; the
    // pressed one has moved away from under the pointer, so the release acts on neither.
    if (m_actionPress && m_actionPress->row && *m_actionPress->row != id) {
        m_actionPress.reset();
        return false;
    }
    return true;
}

void QHBorderedList::clickThroughAction(const QUuid &id)
{
    // Pressed by assistive technology there was no press: a plain click, focus as it is.
    const ActionPress press = m_actionPress.value_or(ActionPress{Qt::NoModifier, hasFocus()});
    // Cleared before onClick runs, so a call back into the list cannot find a used press.
    m_actionPress.reset();
    if (onClick)
        onClick(id, press.modifiers, press.hadFocus);
}

void QHBorderedList::keyPressEvent(QKeyEvent *event)
{
    // The page has the first say; a key it declines goes to QWidget, which ignores it and lets it
    // travel to the parent.
    if (onKey && onKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QHBorderedList::focusInEvent(QFocusEvent *event)
{
    // True only for focus gained by mouse; after Tab or a window switch, the next press counts as
    // one in a focused list.
    m_focusByClick = event->reason() == Qt::MouseFocusReason;
    update();
    // The focus coming or going shows or hides the selection with it; the reader hears where
    // the focus is, not every row's selection said again on the way out.
    announceSelection(false);
    QWidget::focusInEvent(event);
    // The list's own focus event follows this handler; the row's comes after it, so that the
    // row is what a screen reader is left on.
    QMetaObject::invokeMethod(this, &QHBorderedList::sendRowFocus, Qt::QueuedConnection);
}

void QHBorderedList::focusOutEvent(QFocusEvent *event)
{
    // Focus lost before its press arrives must not mark a later press.
    m_focusByClick = false;
    update();
    announceSelection(false);
    QWidget::focusOutEvent(event);
}

void QHBorderedList::resizeEvent(QResizeEvent *)
{
    placeActions();
}

// --- ListNoResults ---

ListNoResults::ListNoResults(const QString &message, QWidget *parent)
    : QWidget(parent)
    , m_message(new ListText(message, QHTextStyle::body, QHColor::neutral600, this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(4);
    column->addWidget(new ListText(tr("No results found"), QHTextStyle::bodyLargeMedium, QHColor::foreground, this));
    column->addWidget(m_message);
}

QString ListNoResults::message() const
{
    return m_message->text();
}

void ListNoResults::setMessage(const QString &message)
{
    m_message->setText(message);
}

void ListNoResults::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The colour is resolved at each paint, so a repaint picks up a changed appearance.
    p.fillPath(QHShapeTokens::roundedRect(rect(), 16), QHColor::backgroundTertiary.resolve(QHDrawContext::of(this).appearance));
}

// --- ListSaveBlockedBanner ---

ListSaveBlockedBanner::ListSaveBlockedBanner(QWidget *parent)
    : QHBanner(QHBannerTone::error, QHIconName::triangleAlert, text(), std::nullopt, nullptr, parent)
{
}

// Serves as an argument to the base constructor, so it runs before the object is built and must
// use no member.
QString ListSaveBlockedBanner::text()
{
    return tr("Your Dictionary couldn\u2019t be read, so changes here aren\u2019t saved. Restart Quillhaven to try again.");
}

} // namespace qh

#include "moc_QHBorderedList.cpp"
