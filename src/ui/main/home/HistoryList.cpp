/*
 * Paints and drives a scrolling transcript history in a single viewport, without a widget per row.
 * setSections replaces everything and lays it out anew, while insertRow and replaceRow patch the
 * flat m_items array in place; all three end in rowsChanged, which settles hover, menu, selection
 * and reader focus. Item indexes move with such changes, so menus, text swaps, fades and
 * accessible objects hold a row id or header title and look the index up again. Painting, hit
 * tests and tooltips share the same item and button rectangles. Actions leave through the
 * callbacks or the store, where these are set.
 */
#include "ui/main/home/HistoryList.h"

#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/overlays/QHOverlayHost.h"
#include "ui/design/overlays/QHPopoverCenter.h"
#include "ui/design/controls/CopyFeedback.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/controls/QHHoverTracker.h"
#include "ui/design/tokens/QHAnimator.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHIconButton.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/controls/QHTimeText.h"
#include "vocabulary/history/TranscriptHistoryStore.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimeZone>

#include <cmath>

namespace qh {

namespace {
constexpr double timeColumn = 92;
constexpr double headerHeight = 36; // a 20-point line and 16 below it
constexpr double sectionGap = 24;
constexpr double cornerRadius = 12;
const QHIconButtonStyle rowButton{QHIconButtonStyle::Variant::rowAction, QHIconButtonStyle::Size::md};

// The painted time, the place of the recovered badge and the accessible label all use this text,
// so the badge starts where the drawn time really ends.
QString timeText(const QDateTime &date)
{
    return shortTimeText(date, QLocale(), QTimeZone::systemTimeZone());
}
} // namespace

QPainterPath tableRowOutline(const QRectF &rect, bool isFirst, bool isLast, double radius)
{
    // Half a pixel inside the row, so that a line one pixel wide covers whole pixels instead of
    // blurring over two.
    const QRectF r = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double top = isFirst ? radius : 0;
    const double bottom = isLast ? radius : 0;
    if (isFirst)
        return QHShapeTokens::roundedRect(r, QHCornerRadii{top, top, bottom, bottom});
    QPainterPath path;
    // Rows after the first have no top edge: the bottom line of the row above serves as the
    // divider. The sides start at the row's very top to meet it, so a row at 88 has its inset top
    // at 88.5 and its path begins at 88.
    path.moveTo(r.left(), r.top() - 0.5);
    path.lineTo(r.left(), r.bottom() - bottom);
    if (isLast)
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 180, 90);
    // For a row in the middle, bottom is 0 and both arcs are skipped, which leaves three straight
    // edges with square corners.
    path.lineTo(r.right() - bottom, r.bottom());
    if (isLast)
        path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, 90);
    path.lineTo(r.right(), r.top() - 0.5);
    return path;
}

// --- accessibility: headers, rows and their actions ---

class HistoryItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    // Stands for the row or header `key` names (HistoryList::accessibleKey) wherever it is laid.
    HistoryItemAccessible(HistoryList *list, HistoryList::AccessibleKey key)
        : m_list(list)
        , m_key(std::move(key))
    {
    }
    // Looked up on each call, because a publish moves items: a row at item 3 is at item 4 once
    // another is inserted above it. None when the list is gone or no longer holds the key.
    std::optional<int> index() const { return m_list ? m_list->itemOfKey(m_key) : std::nullopt; }
    // The pointer leads into m_items and is good only until the next layout change, so it is used
    // at once and not stored.
    const HistoryList::Item *item() const
    {
        const std::optional<int> at = index();
        return at ? &m_list->m_items.at(*at) : nullptr;
    }
    // Null for a header as well as for a key that is gone; callers that treat the two differently
    // ask item() first.
    const HistoryList::Row *row() const
    {
        const std::optional<int> at = index();
        return at ? m_list->rowAt(*at) : nullptr;
    }
    bool isValid() const override { return item() != nullptr; }
    // No QObject stands behind a row, so accessibleItem registers the interface by hand and keeps
    // its id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface *parent() const override { return m_list ? QAccessible::queryAccessibleInterface(m_list) : nullptr; }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QAccessibleInterface *focusChild() const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const HistoryList::Item *it = item();
        if (!it)
            return {};
        if (it->type == HistoryList::Item::Type::header)
            return t == QAccessible::Name ? m_list->m_sections.at(it->section).title : QString();
        // A key leads to a header or a row and not to a spacer, so past the header test the row is
        // there.
        const HistoryList::Row *r = row();
        switch (r->type) {
        case HistoryList::Row::Type::transcript:
            if (t == QAccessible::Name)
                return m_list->accessibleLabel(r->transcript);
            if (t == QAccessible::Value)
                return HomePresentation::displayText(r->transcript, m_list->showsOriginal(r->transcript.id));
            // The bus carries no text value for a button: the words lead the description,
            // before what pressing does.
            if (t == QAccessible::Description) {
                // "Send it" reads as "Send it. Copies the transcript", while "Done!" keeps its own
                // mark and gets only a space. Words that are empty after trimming leave the hint
                // alone.
                const QString words = HomePresentation::displayText(r->transcript, m_list->showsOriginal(r->transcript.id)).trimmed();
                const QString hint = QObject::tr("Copies the transcript");
                if (words.isEmpty())
                    return hint;
                const bool ended = words.endsWith(u'.') || words.endsWith(u'?') || words.endsWith(u'!') || words.endsWith(u'\u2026');
                return words + (ended ? QStringLiteral(" ") : QStringLiteral(". ")) + hint;
            }
            return {};
        case HistoryList::Row::Type::hidden:
            return t == QAccessible::Name ? QObject::tr("Transcript hidden.") : QString();
        case HistoryList::Row::Type::kept:
            if (t != QAccessible::Name)
                return {};
            return r->recording.failed ? QObject::tr("This dictation couldn\u2019t be transcribed.")
                                       : QObject::tr("Recovering a dictation\u2026");
        }
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const std::optional<int> at = index();
        if (!at)
            return {};
        // Measured in the viewport with the scroll offset taken off, so a row scrolled out of
        // sight reports a place outside the list.
        const QRect local = m_list->itemRect(*at).toAlignedRect();
        return QRect(m_list->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override
    {
        const HistoryList::Item *it = item();
        if (it && it->type == HistoryList::Item::Type::header)
            return QAccessible::Heading;
        const HistoryList::Row *r = row();
        // Only a transcript can be pressed as a whole. Hidden and kept rows are text whose actions
        // are offered by name.
        return r && r->type == HistoryList::Row::Type::transcript ? QAccessible::Button : QAccessible::StaticText;
    }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        const HistoryList::Row *r = row();
        // Kept rows cannot be selected: rowsChanged leaves them out of the ids the keyboard walks
        // through.
        if (r && r->type != HistoryList::Row::Type::kept) {
            s.selectable = true;
            s.focusable = true;
            // Selected also counts under static rendering, as in the painted row; focused asks for
            // the real keyboard focus.
            s.selected = m_list->isListFocused() && m_list->selection() == r->id();
            s.focused = m_list->hasFocus() && m_list->selection() == r->id();
            // A transcript with no text copies nothing: its button is disabled, as for the mouse.
            s.disabled = r->type == HistoryList::Row::Type::transcript
                         && HomePresentation::displayText(r->transcript, m_list->showsOriginal(r->transcript.id)).trimmed().isEmpty();
        }
        return s;
    }
    void *interface_cast(QAccessible::InterfaceType type) override
    {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface *>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        const HistoryList::Row *r = row();
        if (!r)
            return {};
        switch (r->type) {
        case HistoryList::Row::Type::transcript: {
            // The press action comes first, followed by the titles of the row's own actions. These
            // strings are what doAction compares with.
            QStringList names{pressAction()};
            for (const auto action : HomePresentation::rowActions(r->transcript, m_list->showsOriginal(r->transcript.id))) {
                // Pinning past the limit is not offered.
                if (action == HomePresentation::RowAction::pin && m_list->m_pinnedCount >= HomePresentation::pinLimit)
                    continue;
                names << HomePresentation::title(action);
            }
            return names;
        }
        case HistoryList::Row::Type::hidden:
            return {QObject::tr("Show Again"), QObject::tr("Delete")};
        case HistoryList::Row::Type::kept:
            return r->recording.failed ? QStringList{QObject::tr("Try Again"), QObject::tr("Delete Recording")}
                                       : QStringList{QObject::tr("Delete Recording")};
        }
        return {};
    }
    // The names are already translated titles, so there is nothing further to localize. A wording
    // changed in actionNames has to change in doAction too, or the action is offered and then
    // matches nothing.
    QString localizedActionName(const QString &name) const override { return name; }
    void doAction(const QString &name) override
    {
        const HistoryList::Row *found = row();
        if (!found)
            return;
        // Copied before anything is called: a callback may publish new sections, and `found`
        // points into the old ones.
        const HistoryList::Row r = *found;
        switch (r.type) {
        case HistoryList::Row::Type::transcript:
            if (name == pressAction()) {
                // As a click on the row: it selects, and copies only a transcript with text.
                const QString text = HomePresentation::displayText(r.transcript, m_list->showsOriginal(r.transcript.id));
                if (!text.trimmed().isEmpty() && m_list->onCopy)
                    m_list->onCopy(r.transcript, text);
                m_list->select(r.transcript.id);
                return;
            }
            // The actions are worked out once, before the loop runs, so a perform that switches
            // the text shown does not change what is being walked.
            for (const auto action : HomePresentation::rowActions(r.transcript, m_list->showsOriginal(r.transcript.id)))
                if (HomePresentation::title(action) == name)
                    m_list->perform(r.transcript, action);
            return;
        case HistoryList::Row::Type::hidden:
            if (name == QObject::tr("Show Again") && m_list->onShowAgain)
                m_list->onShowAgain(r.transcript.id);
            else if (name == QObject::tr("Delete") && m_list->onDelete)
                m_list->onDelete(r.transcript);
            return;
        case HistoryList::Row::Type::kept:
            if (name == QObject::tr("Try Again") && m_list->onRetry)
                m_list->onRetry(r.recording.id);
            else if (name == QObject::tr("Delete Recording") && m_list->onDiscard)
                m_list->onDiscard(r.recording.id);
            return;
        }
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<HistoryList> m_list;
    HistoryList::AccessibleKey m_key;
};

class HistoryListAccessible : public QAccessibleWidget {
public:
    explicit HistoryListAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::List)
    {
    }
    // The cast holds because the factory registered in the list's constructor is what creates this
    // class.
    HistoryList *list() const { return static_cast<HistoryList *>(widget()); }
    // Children are the headers and rows; the spacers are not.
    QList<int> shown() const
    {
        // Child numbers are not item numbers. With two rows in the first section its items are 0
        // to 3, the last a spacer, so the second section's header is item 4 but child 3.
        QList<int> out;
        for (int i = 0; i < list()->m_items.size(); ++i)
            if (list()->m_items.at(i).type != HistoryList::Item::Type::spacer)
                out << i;
        return out;
    }
    int childCount() const override { return int(shown().size()); }
    QAccessibleInterface *child(int index) const override
    {
        const QList<int> items = shown();
        if (index < 0 || index >= items.size())
            return nullptr;
        return list()->accessibleItem(items.at(index));
    }
    QAccessibleInterface *focusChild() const override
    {
        // The selected row is reported as the focused child although the keyboard focus belongs to
        // the list widget.
        if (QAccessibleInterface *row = list()->focusedAccessibleRow())
            return row;
        return QAccessibleWidget::focusChild();
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        // Comparing pointers works because accessibleItem hands out the same interface for the
        // same key. Asking for each child creates the interfaces that do not exist yet.
        for (int i = 0; i < childCount(); ++i)
            if (this->child(i) == child)
                return i;
        return -1;
    }
};

// --- the list ---

HistoryList::HistoryList(TranscriptHistoryStore *store, CopyFeedback *copyFeedback, const Clock &clock, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_store(store)
    , m_copyFeedback(copyFeedback)
    , m_keyboard(m_selection)
    , m_clock(clock)
{
    registerControlAccessible("qh::HistoryList", [](QObject *o) -> QAccessibleInterface * {
        return new HistoryListAccessible(static_cast<QWidget *>(o));
    });
    setObjectName(QStringLiteral("TranscriptHistory"));
    setAccessibleName(tr("Transcript history"));
    setFrameShape(QFrame::NoFrame);
    // Both bars are hidden, but the vertical one still holds the scroll offset and range that
    // layout, painting and hit tests read.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and no row would light up
    // under the pointer.
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    TooltipRegions::attach(viewport(), [this](const QPoint &point) { return tooltipAt(point); });
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(20);
    // m_keyboard is built on m_selection and can change it during a call, so callers compare the
    // selection before and after to know whether to emit selectionChanged.
    m_keyboard.scrollTo = [this](const QUuid &id) { scrollToId(id); };
    // Return presses the selected row, as a click or a reader's press does: a transcript with no
    // text is a disabled button and asks for no copy.
    m_keyboard.onReturn = [this](const QUuid &id) {
        if (const auto item = itemOf(id))
            if (const Row *r = rowAt(*item); r && r->type == Row::Type::transcript && onCopy) {
                const QString text = HomePresentation::displayText(r->transcript, showsOriginal(id));
                if (!text.trimmed().isEmpty())
                    onCopy(r->transcript, text);
            }
    };
    // Space switches between original and enhanced text, and only where the two differ; on other
    // rows nothing changes.
    m_keyboard.onSpace = [this](const QUuid &id) {
        if (const auto item = itemOf(id))
            if (const Row *r = rowAt(*item); r && HomePresentation::hasDistinctEnhancement(r->transcript))
                setShowsOriginal(id, !showsOriginal(id));
    };
    m_keyboard.onDelete = [this](const QUuid &id) {
        if (const auto item = itemOf(id))
            if (const Row *r = rowAt(*item); r && onDelete)
                onDelete(r->transcript);
    };
    if (copyFeedback)
        connect(copyFeedback, &CopyFeedback::confirmedChanged, this, &HistoryList::copyConfirmationChanged);
    // Whoever changes the selection emits this signal, so the reader's focus follows from one
    // place for mouse, keyboard and publishes alike.
    connect(this, &HistoryList::selectionChanged, this, &HistoryList::sendRowFocus);
}

// Headers are named by title and rows by id, so section titles have to be distinct within one
// publish. Not for spacers, whose row is -1.
HistoryList::AccessibleKey HistoryList::accessibleKey(int item) const
{
    const Item &it = m_items.at(item);
    if (it.type == Item::Type::header)
        return {true, {}, m_sections.at(it.section).title};
    return {false, m_sections.at(it.section).rows.at(it.row).id(), {}};
}

std::optional<int> HistoryList::itemOfKey(const AccessibleKey &key) const
{
    if (!key.header)
        return itemOf(key.row);
    const auto it = m_itemOfHeader.constFind(key.title);
    return it == m_itemOfHeader.constEnd() ? std::nullopt : std::optional<int>(*it);
}

QAccessibleInterface *HistoryList::accessibleItem(int item)
{
    // One interface for a row or header as long as it is listed, wherever the list lays it: a
    // publish that keeps the row keeps what assistive technology holds of it.
    const AccessibleKey key = accessibleKey(item);
    // The hash keeps only the registered id. The interface belongs to the accessibility registry
    // until setSections or the destructor deletes it there.
    auto it = m_accessibleItems.constFind(key);
    if (it == m_accessibleItems.constEnd())
        it = m_accessibleItems.insert(key, QAccessible::registerAccessibleInterface(new HistoryItemAccessible(this, key)));
    return QAccessible::accessibleInterface(*it);
}

QAccessibleInterface *HistoryList::focusedAccessibleRow()
{
    // Without the keyboard focus there is no focused row, even while one stays selected.
    if (!hasFocus() || !m_selection)
        return nullptr;
    const auto item = itemOf(*m_selection);
    const Row *r = item ? rowAt(*item) : nullptr;
    return r && r->type != Row::Type::kept ? accessibleItem(*item) : nullptr;
}

void HistoryList::sendRowFocus()
{
    // Nothing is created or sent unless assistive technology is listening.
    if (!QAccessible::isActive())
        return;
    if (QAccessibleInterface *row = focusedAccessibleRow()) {
        QAccessibleEvent focus(row, QAccessible::Focus);
        QAccessible::updateAccessibility(&focus);
    }
}

void HistoryList::copyConfirmationChanged(const QVariant &confirmed)
{
    // A valid value is the id of the row just copied; an invalid one says the confirmation is
    // over.
    if (confirmed.isValid()) {
        // The check moves at once: the previous row's check goes and the new row's draws itself,
        // on the one glyph, which starts again from the copy icon.
        if (m_copyGlyph) {
            m_copyGlyph->resetUncopied();
        } else {
            m_copyGlyph = new QHCopyGlyph(false, rowButton.iconSize(), viewport());
            // The glyph lies over the copy button. Presses have to pass through it to the
            // viewport, which does all the hit testing.
            m_copyGlyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        m_copyGlyphRow = confirmed.toUuid();
        m_copyGlyph->setCopied(true);
    } else if (m_copyGlyph) {
        // The row id stays as it is, so the glyph can turn back to the copy icon over the same
        // button.
        m_copyGlyph->setCopied(false);
    }
    placeCopyGlyph();
    viewport()->update();
}

// Keeps the glyph over its row's copy button while that row shows its buttons. A glyph whose
// check has turned back goes once the buttons hide; one still checked only hides.
void HistoryList::placeCopyGlyph()
{
    if (!m_copyGlyph)
        return;
    const auto item = itemOf(m_copyGlyphRow);
    const QRect button = item ? buttonRect(*item, Part::copy).toAlignedRect() : QRect();
    // Under the sticky section header the row's buttons are painted over; so is the glyph.
    const bool underHeader = verticalScrollBar()->value() > 0 && button.top() < headerHeight;
    if (!item || !buttonsShown(*item) || underHeader) {
        if (m_copyGlyph->isCopied()) {
            m_copyGlyph->hide();
        } else {
            // Deleted later rather than at once, since this also runs from the viewport's paint
            // event. The cleared pointer makes the next confirmation create a fresh glyph.
            m_copyGlyph->deleteLater();
            m_copyGlyph = nullptr;
        }
        return;
    }
    // This runs on each paint, so the geometry is set only when the button has really moved.
    if (m_copyGlyph->geometry() != button)
        m_copyGlyph->setGeometry(button);
    m_copyGlyph->show();
}

HistoryList::~HistoryList()
{
    // The interfaces are registered by id and have no QObject whose end would remove them, so the
    // list takes them out itself.
    for (const unsigned id : std::as_const(m_accessibleItems))
        QAccessible::deleteAccessibleInterface(id);
}

std::optional<QUuid> HistoryList::hoveredRowId() const
{
    // Reads the row through its present index, so callers ask before they touch m_sections or
    // m_items.
    const Row *hoveredRow = m_hovered ? rowAt(*m_hovered) : nullptr;
    return hoveredRow ? std::optional(hoveredRow->id()) : std::nullopt;
}

std::optional<unsigned> HistoryList::readerRow()
{
    QAccessibleInterface *row = focusedAccessibleRow();
    // An id rather than a pointer: it can still be compared after the interface has been deleted.
    return row ? std::optional(QAccessible::uniqueId(row)) : std::nullopt;
}

void HistoryList::setSections(QList<Section> sections, bool searchMode)
{
    // The row under the pointer, or set hovered without one, stays hovered while it is listed;
    // and the row the reader is on, as laid out before.
    const std::optional<QUuid> hoveredId = hoveredRowId();
    // Both are taken before the sections are replaced, while m_hovered and the item maps still
    // describe the old layout.
    const std::optional<unsigned> readerOn = readerRow();
    m_sections = std::move(sections);
    m_searchMode = searchMode;
    m_laidOutWidth = -1;
    relayout();
    // Only what is no longer listed loses its interface.
    bool readerLost = false;
    // Runs after relayout, so itemOfKey answers for the new sections. erase already returns the
    // next entry; only a key that is kept steps forward.
    for (auto it = m_accessibleItems.begin(); it != m_accessibleItems.end();) {
        if (itemOfKey(it.key())) {
            ++it;
            continue;
        }
        // Remembers whether the reader's own row is among those removed, since its id means
        // nothing after the next line.
        readerLost = readerLost || readerOn == it.value();
        QAccessible::deleteAccessibleInterface(it.value());
        it = m_accessibleItems.erase(it);
    }
    rowsChanged(hoveredId, readerLost);
}

// Moves the items from `from` on by dy and, with a shift, the indexes that the two maps hold for
// them. Inserting a 52-point row at item 3 adds 52 to the tops from item 3 on and turns index 3
// into 4. The maps must still hold the old indexes when this is called.
void HistoryList::shiftItems(int from, double dy, int shift)
{
    for (qsizetype i = from; i < m_items.size(); ++i)
        m_items[i].top += dy;
    // A changed height moves tops but no indexes, so the maps can stay as they are.
    if (shift == 0)
        return;
    for (auto it = m_itemOfId.begin(); it != m_itemOfId.end(); ++it)
        if (*it >= from)
            *it += shift;
    for (auto it = m_itemOfHeader.begin(); it != m_itemOfHeader.end(); ++it)
        if (*it >= from)
            *it += shift;
}

void HistoryList::insertRow(int section, int position, Row row)
{
    Q_ASSERT(section >= 0 && section < m_sections.size() && position >= 0 && position <= m_sections[section].rows.size());
    const std::optional<QUuid> hoveredId = hoveredRowId();
    // Taken now, because the row is moved into the section on the next line.
    const QUuid id = row.id();
    m_sections[section].rows.insert(position, std::move(row));
    // Items laid out for another width have heights that do not fit a new row measured at this
    // one, so everything is laid out again.
    if (m_laidOutWidth != viewport()->width()) {
        relayout();
    } else {
        // The new item takes the place of the row at `position`, or of the section's spacer.
        int at = 0;
        // Each section's items end in a spacer, which is where a row added at the end stops. With
        // two rows at items 1 and 2 and the spacer at 3, position 2 is inserted at item 3.
        while (at < m_items.size()
               && !(m_items[at].section == section
                    && ((m_items[at].type == Item::Type::row && m_items[at].row == position)
                        || m_items[at].type == Item::Type::spacer)))
            ++at;
        const double top = m_items[at].top;
        const double height = rowHeight(m_sections[section].rows[position]);
        // m_sections already holds the new row, so the rows after it have moved up by one there.
        // Their items are corrected before the new item, which has its own position, goes in.
        for (qsizetype i = at; i < m_items.size() && m_items[i].section == section; ++i)
            if (m_items[i].type == Item::Type::row)
                ++m_items[i].row;
        // Ahead of both inserts: otherwise the new item would be moved down by its own height and
        // its fresh index raised by one.
        shiftItems(at, height, 1);
        m_items.insert(at, {Item::Type::row, section, position, top, height});
        m_itemOfId.insert(id, at);
        m_contentHeight += height;
        // Counts the rows measured by the latest layout change: one here, all of them after
        // relayout.
        m_laidOutRows = 1;
        updateScrollRange();
    }
    // An insertion takes no row away, so the reader cannot have lost its place.
    rowsChanged(hoveredId, false);
}

void HistoryList::replaceRow(int section, int position, Row row)
{
    Q_ASSERT(section >= 0 && section < m_sections.size() && position >= 0 && position < m_sections[section].rows.size()
             && m_sections[section].rows[position].id() == row.id());
    const std::optional<QUuid> hoveredId = hoveredRowId();
    // A reference into the section, so the assignment below changes the listed row itself. The old
    // text has to be worked out before that.
    Row &listed = m_sections[section].rows[position];
    const std::optional<QString> oldText = listed.type == Row::Type::transcript
                                               ? std::optional(HomePresentation::displayText(listed.transcript, showsOriginal(listed.id())))
                                               : std::nullopt;
    listed = std::move(row);
    const std::optional<int> at = itemOf(listed.id());
    // An id without an item cannot be patched, nor can a layout made for another width; both take
    // the full path.
    if (m_laidOutWidth != viewport()->width() || !at) {
        relayout();
    } else {
        // The text the row showed is measured no more (another row of the same text measures
        // it again when laid).
        if (oldText && !(listed.type == Row::Type::transcript
                         && *oldText == HomePresentation::displayText(listed.transcript, showsOriginal(listed.id()))))
            m_textHeights.remove({*oldText, int(textWidth())});
        // Measured with the new text. From 52 to 72 gives a dy of 20, and a shorter text gives a
        // negative one that pulls the rows below up.
        const double height = rowHeight(listed);
        const double dy = height - m_items[*at].height;
        m_items[*at].height = height;
        // Starts after the row, whose own top does not move, and with no index shift, since the
        // number of items stays the same.
        shiftItems(*at + 1, dy, 0);
        m_contentHeight += dy;
        m_laidOutRows = 1;
        updateScrollRange();
    }
    rowsChanged(hoveredId, false);
}

// The common end of every change to the rows. It expects m_sections, m_items and the maps to agree
// already, and hoveredId to have been read before the change.
void HistoryList::rowsChanged(const std::optional<QUuid> &hoveredId, bool readerLost)
{
    QList<QUuid> order;
    order.reserve(m_itemOfId.size());
    // The order the arrow keys follow, section by section. Kept rows are passed over, so they can
    // be neither reached nor selected by key.
    for (const Section &s : m_sections)
        for (const Row &r : s.rows)
            if (r.type != Row::Type::kept)
                order << r.transcript.id;
    if (m_pointer) {
        // Under a still pointer: the row that is there now.
        const auto item = itemAt(*m_pointer);
        m_hovered = item && rowAt(*item) ? item : std::nullopt;
        m_hoveredPart = m_hovered ? partAt(*m_hovered, *m_pointer) : Part::none;
    } else {
        // The pointer is not over the list, so the hover belongs to a row and not to a place: it
        // follows the row's id to its new index, or ends with it.
        m_hovered = hoveredId ? itemOf(*hoveredId) : std::nullopt;
        if (!m_hovered)
            m_hoveredPart = Part::none;
    }
    hoverChanged();
    // After the layout is final, since the menu is anchored to the row's new button rectangle.
    followMoreMenu();
    // setIds may change the selection, for which the keyboard helper has no signal of its own
    // here; the comparison decides whether to emit one.
    const auto before = m_selection;
    m_keyboard.setIds(order);
    if (before != m_selection)
        Q_EMIT selectionChanged();
    viewport()->update();
    if (QAccessible::isActive()) {
        // Tells assistive technology to ask for the children again, as their order or number may
        // have changed.
        QAccessibleEvent event(this, QAccessible::ObjectReorder);
        QAccessible::updateAccessibility(&event);
    }
    // A reader left on a row that went hears where the focus is now: the row selected in its
    // place (the selection's change told it), else the list.
    if (readerLost && hasFocus() && !(before != m_selection && focusedAccessibleRow())) {
        if (QAccessibleInterface *now = focusedAccessibleRow()) {
            QAccessibleEvent focus(now, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        } else {
            QAccessibleEvent focus(this, QAccessible::Focus);
            QAccessible::updateAccessibility(&focus);
        }
    }
}

// A viewport of 700 leaves 472 for the text. Below 268 the result stays at 40, so that narrow
// windows still get a positive width to wrap at. Measuring and painting both use it, which keeps
// the height in step with the lines drawn.
double HistoryList::textWidth() const
{
    // Leading 16, trailing 8, the time column and the clear space for the buttons, 6 apart,
    // and 8 after the text.
    return std::max(40.0, viewport()->width() - 16 - 8 - timeColumn - 6 - 6 - 92 - 8);
}

double HistoryList::rowHeight(const Row &row) const
{
    // One 20-point line with 16 above and 16 below, which makes 52.
    if (row.type != Row::Type::transcript)
        return 20 + 32;
    const QString text = HomePresentation::displayText(row.transcript, showsOriginal(row.transcript.id));
    const double width = textWidth();
    // Keyed by text and whole width, so rows with the same words share one measurement and another
    // width has its own.
    const std::pair<QString, int> key{text, int(width)};
    auto it = m_textHeights.constFind(key);
    if (it == m_textHeights.constEnd()) {
        // During relayout the heights of the previous layout are still at hand here, so only text
        // that is new or has a new width is measured. This matters because a text swap lays the
        // list out on each step.
        const auto before = m_measuredBefore.constFind(key);
        it = m_textHeights.insert(key, before != m_measuredBefore.constEnd()
                                           ? *before
                                           : std::max(20.0, QHTextLayout(text, QHTextStyle::body).size(width).height()));
    }
    // Three 20-point lines give 60 and a row of 92. An empty text still counts as one line,
    // through the minimum of 20.
    const double height = *it + 32;
    // While the text is being swapped the row grows or shrinks with it: from 52 to 92 it stands at
    // 72 halfway. The clamp keeps progress outside 0 to 1 from carrying the height past either
    // end.
    if (const auto swap = m_textSwaps.constFind(row.transcript.id); swap != m_textSwaps.constEnd())
        return swap->fromHeight + (height - swap->fromHeight) * std::clamp(swap->progress->value(), 0.0, 1.0);
    return height;
}

void HistoryList::relayout()
{
    // Each row listed now takes its measured height back; what no row uses any more (a row
    // deleted or expired, an edited text, a width left behind) is let go with the layout.
    m_measuredBefore = std::exchange(m_textHeights, {});
    m_items.clear();
    m_itemOfId.clear();
    m_itemOfHeader.clear();
    m_laidOutRows = 0;
    // Tops are running sums without gaps, which itemAt relies on. A section with two 52-point rows
    // has its header at 0, rows at 36 and 88 and the spacer at 140, so the next header starts at
    // 164.
    double y = 0;
    for (int s = 0; s < m_sections.size(); ++s) {
        m_itemOfHeader.insert(m_sections[s].title, int(m_items.size()));
        // Headers and spacers carry row -1, so the type is to be checked before the row is used as
        // an index.
        m_items.append({Item::Type::header, s, -1, y, headerHeight});
        y += headerHeight;
        for (int r = 0; r < m_sections[s].rows.size(); ++r) {
            const double h = rowHeight(m_sections[s].rows[r]);
            m_itemOfId.insert(m_sections[s].rows[r].id(), int(m_items.size()));
            m_items.append({Item::Type::row, s, r, y, h});
            ++m_laidOutRows;
            y += h;
        }
        m_items.append({Item::Type::spacer, s, -1, y, sectionGap});
        y += sectionGap;
    }
    // The end of the list keeps 40 below it.
    m_contentHeight = y + 40;
    // paintEvent, insertRow and replaceRow compare against this width to see whether the layout
    // still holds.
    m_laidOutWidth = viewport()->width();
    // Whatever was not taken over by now belongs to no listed row at this width.
    m_measuredBefore.clear();
    updateScrollRange();
}

void HistoryList::updateScrollRange()
{
    verticalScrollBar()->setPageStep(viewport()->height());
    // Rounded up so that a last part of a point can still be reached: content of 204.5 in a
    // viewport of 150 scrolls to 55. A smaller range can move the scroll value, which clears the
    // hover through scrollContentsBy; rowsChanged sets it again after a publish.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(m_contentHeight)) - viewport()->height()));
}

// Null for headers, spacers and indexes out of range, so callers can pass what itemAt found. The
// pointer leads into m_sections and is good only until the rows change.
const HistoryList::Row *HistoryList::rowAt(int item) const
{
    if (item < 0 || item >= m_items.size() || m_items[item].type != Item::Type::row)
        return nullptr;
    return &m_sections[m_items[item].section].rows[m_items[item].row];
}

std::optional<int> HistoryList::itemOf(const QUuid &id) const
{
    const auto it = m_itemOfId.constFind(id);
    return it == m_itemOfId.constEnd() ? std::nullopt : std::optional<int>(*it);
}

QRectF HistoryList::itemRect(int item) const
{
    const Item &it = m_items.at(item);
    // Items are stored in content coordinates; taking off the scroll offset gives the viewport
    // coordinates that painting and hit tests use.
    return QRectF(0, it.top - verticalScrollBar()->value(), viewport()->width(), it.height);
}

std::optional<int> HistoryList::itemAt(const QPointF &point) const
{
    const double y = point.y() + verticalScrollBar()->value();
    // Binary search over the item tops.
    qsizetype low = 0;
    qsizetype high = m_items.size();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        // The bottom edge belongs to the next item: with rows at 36 to 88 and 88 to 140, a y of 88
        // finds the second. The search ends on the first item that reaches below y.
        if (m_items[mid].top + m_items[mid].height <= y)
            low = mid + 1;
        else
            high = mid;
    }
    // None below the last item, in the clear space at the end, and above the first. The item found
    // can be a header or a spacer, so callers ask rowAt next.
    if (low >= m_items.size() || m_items[low].top > y)
        return std::nullopt;
    return int(low);
}

void HistoryList::scrollToId(const QUuid &id)
{
    const auto item = itemOf(id);
    if (!item)
        return;
    const Item &it = m_items[*item];
    QScrollBar *bar = verticalScrollBar();
    // Below the sticky header of its section.
    const double top = it.top - headerHeight;
    // A row at 136 needs an offset of 100 to clear the 36-point header. A row already in full view
    // moves nothing, and one below the viewport is brought up just until its bottom shows.
    if (top < bar->value())
        bar->setValue(int(std::floor(top)));
    else if (it.top + it.height > bar->value() + viewport()->height())
        bar->setValue(int(std::ceil(it.top + it.height - viewport()->height())));
}

void HistoryList::select(const std::optional<QUuid> &id)
{
    m_keyboard.select(id);
    viewport()->update();
    // Sent also when the same row is selected again, so a reader hears of a row that is pressed
    // twice.
    Q_EMIT selectionChanged();
}

void HistoryList::setShowsOriginal(const QUuid &id, bool original)
{
    if (showsOriginal(id) == original)
        return;
    const auto item = itemOf(id);
    const Row *r = item ? rowAt(*item) : nullptr;
    // Only a transcript in a visible list is animated; elsewhere the text and height change in one
    // step.
    const bool swaps = r && r->type == Row::Type::transcript && isVisible();
    // The old text and height have to be read before the flag changes, because displayText depends
    // on it. In the middle of a swap the height is the one reached so far, so the next swap starts
    // without a jump.
    const QString from = swaps ? HomePresentation::displayText(r->transcript, showsOriginal(id)) : QString();
    const double fromHeight = swaps ? m_items[*item].height : 0;
    if (original)
        m_showingOriginal.insert(id);
    else
        m_showingOriginal.remove(id);
    if (swaps)
        startTextSwap(id, from, fromHeight);
    // The swap is already registered, so rowHeight begins at the old height instead of jumping to
    // the new one.
    relayout();
    viewport()->update();
}

void HistoryList::startTextSwap(const QUuid &id, const QString &from, double fromHeight)
{
    // A swap turned back halfway starts again from where the row stands.
    if (TextSwap old = m_textSwaps.take(id); old.progress) {
        // Disconnected first, so that ending the old animation does not call textSwapMoved for
        // this row.
        old.progress->disconnect(this);
        old.progress->setValue(1);
        old.progress->deleteLater();
    }
    auto *progress = new QHAnimator(viewport(), 0, m_clock);
    connect(progress, &QHAnimator::valueChanged, this, [this, id] { textSwapMoved(id); });
    // Registered before the animation starts: textSwapMoved finds its swap by id and drops a step
    // that has none.
    m_textSwaps.insert(id, {progress, from, fromHeight});
    progress->animateTo(1, QHMotion::spring150(), QHReducedMotion::Fade);
}

void HistoryList::textSwapMoved(const QUuid &id)
{
    const auto it = m_textSwaps.find(id);
    if (it == m_textSwaps.end())
        return;
    // At the last step the swap is removed before the layout, so the row takes its full height and
    // is painted with the new text alone.
    if (!it->progress->isRunning()) {
        it->progress->deleteLater();
        m_textSwaps.erase(it);
    }
    relayout();
    viewport()->update();
}

bool HistoryList::isListFocused() const
{
    // Static rendering counts as focused, so a drawing of the list shows its selected row without
    // a window that has the keyboard.
    return hasFocus() || env::value(this, qhStaticRendering);
}

QString HistoryList::accessibleLabel(const HistoryTranscript &t) const
{
    QString label = (showsOriginal(t.id) ? tr("Original transcript") : tr("Transcript")) + QStringLiteral(", ")
                    + timeText(t.capturedAt);
    // Spoken here because the painted badge is a mark on the row and not an accessible child of
    // its own.
    if (HomePresentation::recoveredAt(t))
        label += QStringLiteral(", ") + tr("Recovered");
    return label;
}

namespace {

double fadeOf(const QHash<QUuid, QHAnimator *> &fades, const QUuid &id)
{
    // A row without an animation reads as 0, the same as one faded out, so retarget can drop
    // finished fades without a visible change.
    const QHAnimator *fade = fades.value(id);
    return fade ? std::clamp(fade->value(), 0.0, 1.0) : 0.0;
}

// Fades the row under the pointer in and every other one out; rows faded out are let go.
// The pointer's changes always move; a hover set for a drawing (screens) follows static rendering.
void retarget(QWidget *owner, const Clock &clock, QHash<QUuid, QHAnimator *> &fades, const std::optional<QUuid> &on,
              QHHoverMotion motion, bool byPointer)
{
    if (on && !fades.contains(*on)) {
        // Starts at 0 and is given its target by the loop below, like the fades already there.
        auto *fade = new QHAnimator(owner, 0, clock);
        QObject::connect(fade, &QHAnimator::valueChanged, owner, qOverload<>(&QWidget::update));
        fades.insert(*on, fade);
    }
    for (auto it = fades.begin(); it != fades.end();) {
        const double target = on && it.key() == *on ? 1.0 : 0.0;
        QHAnimator *fade = it.value();
        // Let go only when it is fully out and at rest. A row the pointer has just left stays in
        // the hash until its fade has run.
        if (target == 0 && fade->value() <= 0 && !fade->isRunning()) {
            fade->deleteLater();
            it = fades.erase(it);
            continue;
        }
        // Acts only when the target changes or a fade came to rest short of it. Otherwise each
        // call with the same row hovered would start the running animation again.
        if (fade->target() != target || (!fade->isRunning() && fade->value() != target)) {
            if (byPointer)
                fade->animate(target, hoverAnimation(motion), QHReducedMotion::Keep);
            else
                fade->animateTo(target, hoverAnimation(motion), QHReducedMotion::Keep);
        }
        ++it;
    }
}

QColor scaledAlpha(QColor color, double strength)
{
    // Multiplies the colour's own alpha: 0.5 at a strength of 0.5 gives 0.25.
    color.setAlphaF(color.alphaF() * strength);
    return color;
}

QColor mixed(const QColor &from, const QColor &to, double t)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * t, from.greenF() + (to.greenF() - from.greenF()) * t,
                            from.blueF() + (to.blueF() - from.blueF()) * t, from.alphaF() + (to.alphaF() - from.alphaF()) * t);
}

} // namespace

double HistoryList::hoverStrength(const QUuid &id) const
{
    return fadeOf(m_rowFades, id);
}

double HistoryList::linkHoverStrength(const QUuid &id) const
{
    return fadeOf(m_linkFades, id);
}

void HistoryList::hoverChanged(bool byPointer)
{
    const Row *r = m_hovered ? rowAt(*m_hovered) : nullptr;
    std::optional<QUuid> row;
    std::optional<QUuid> link;
    // Transcripts fade their whole fill, while hidden and kept rows fade only their link, and only
    // with the pointer on it. A row is therefore in one of the two hashes' targets at most.
    if (r && r->type == Row::Type::transcript)
        row = r->id();
    else if (r && m_hoveredPart == Part::link)
        link = r->id();
    retarget(viewport(), m_clock, m_rowFades, row, QHHoverMotion::Spring150, byPointer);
    retarget(viewport(), m_clock, m_linkFades, link, QHHoverMotion::Ease150, byPointer);
}

bool HistoryList::isRowHighlighted(const QUuid &id) const
{
    const auto item = itemOf(id);
    const Row *r = item ? rowAt(*item) : nullptr;
    if (!r || r->type != Row::Type::transcript)
        return false;
    // A row stays marked while either of its menus is open, even after the pointer has left it.
    return m_hovered == item || m_menuRow == id || m_contextRow == id;
}

bool HistoryList::rowShowsButtons(const QUuid &id) const
{
    const auto item = itemOf(id);
    return item && buttonsShown(*item);
}

double HistoryList::buttonsOpacity(int item) const
{
    const Row *r = rowAt(item);
    if (!r || r->type != Row::Type::transcript)
        return 0;
    const bool copied = m_copyFeedback && m_copyFeedback->isConfirmed(r->transcript.id);
    // A confirmed copy or an open More menu holds the buttons at full strength; otherwise they
    // come and go with the hover fade.
    if (copied || m_menuRow == r->transcript.id)
        return 1;
    return hoverStrength(r->transcript.id);
}

bool HistoryList::buttonsShown(int item) const
{
    const Row *r = rowAt(item);
    if (!r || r->type != Row::Type::transcript)
        return false;
    const bool copied = m_copyFeedback && m_copyFeedback->isConfirmed(r->transcript.id);
    // The yes or no for hit tests and the copy glyph. It follows the hover at once, so buttons
    // that are still fading out can no longer be pressed.
    return m_hovered == item || copied || m_menuRow == r->transcript.id;
}

QRectF HistoryList::buttonRect(int item, Part part) const
{
    const QRectF row = itemRect(item);
    const double side = rowButton.side();
    const double y = row.center().y() - side / 2;
    // Laid out from the trailing edge with gaps of 4. For a side of 28 and a row ending at 700,
    // more starts at 664, pin at 632 and copy at 600.
    const double right = row.right() - 8;
    switch (part) {
    case Part::more:
        return QRectF(right - side, y, side, side);
    case Part::pin:
        return QRectF(right - 2 * side - 4, y, side, side);
    case Part::copy:
        return QRectF(right - 3 * side - 8, y, side, side);
    case Part::link: {
        const Row *r = rowAt(item);
        if (!r)
            return {};
        const QFontMetricsF metrics(QHTextStyle::body.font());
        // The link is placed after the measured lead text, so these strings and the body font have
        // to stay the same as those paintRow draws. If they differ, the link is pressed beside
        // where it appears.
        const QString lead = r->type == Row::Type::hidden ? tr("Transcript hidden.") : tr("This dictation couldn\u2019t be transcribed.");
        const QString link = r->type == Row::Type::hidden ? tr("Show Again") : tr("Try Again");
        // A recording still being recovered has no link. The empty rectangle contains no point, so
        // partAt finds nothing there.
        if (r->type == Row::Type::kept && !r->recording.failed)
            return {};
        const double x = row.left() + 16 + timeColumn + 6 + metrics.horizontalAdvance(lead) + 6;
        return QRectF(x, row.top() + 16, metrics.horizontalAdvance(link), 20);
    }
    case Part::none:
        break;
    }
    return {};
}

// In a row of 92 the time starts 36 below the top, in one of 52 it starts at 16. The recovered
// badge uses the same value and so stays beside it.
double HistoryList::timeTopOf(const QRectF &rowRect)
{
    // A transcript's time stands level with the middle of its text; the other rows are one line.
    return rowRect.top() + 16 + std::max(0.0, (rowRect.height() - 32 - 20) / 2);
}

QRectF HistoryList::recoveredBadgeRect(int item) const
{
    const Row *r = rowAt(item);
    // An empty rectangle means no badge; painting and the tooltip both test for that instead of
    // asking about the row again.
    if (!r || r->type != Row::Type::transcript || !HomePresentation::recoveredAt(r->transcript))
        return {};
    const QRectF row = itemRect(item);
    const double w = QFontMetricsF(QHTextStyle::captionNumericLight.font()).horizontalAdvance(timeText(r->transcript.capturedAt));
    // The mark is 14 high in a 20-point line, so it is set 3 down to sit in the middle.
    return QRectF(row.left() + 16 + w + 4, timeTopOf(row) + 3, 14, 14);
}

HistoryList::Part HistoryList::partAt(int item, const QPointF &point) const
{
    const Row *r = rowAt(item);
    if (!r)
        return Part::none;
    // Hidden and kept rows have only a link, and it can be hit whether or not the row is hovered.
    if (r->type != Row::Type::transcript)
        return buttonRect(item, Part::link).contains(point) ? Part::link : Part::none;
    // Buttons that are not shown cannot be hit, so a press in their place counts as one on the
    // row.
    if (!buttonsShown(item))
        return Part::none;
    for (Part part : {Part::copy, Part::pin, Part::more})
        if (buttonRect(item, part).contains(point))
            return part;
    return Part::none;
}

void HistoryList::paintHeader(QPainter &painter, const Section &section, const QRectF &rect)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    // Filled first because the sticky header is drawn over rows that have already been painted.
    painter.fillRect(rect, QHColor::background.resolve(look));
    const QColor ink = QHColor::neutral500.resolve(look);
    double x = rect.left();
    if (section.icon) {
        QHIcon::paint(painter, QRectF(x, rect.top() + 3, 14, 14), *section.icon, ink, {14.0, 2.25, false});
        // The title moves 20 to the right of an icon and starts at the edge without one.
        x += 14 + 6;
    }
    QHTextLayout(section.title, QHTextStyle::eyebrow).draw(painter, QPointF(x, rect.top()), rect.width() - x, ink);
}

void HistoryList::paintRow(QPainter &painter, int item, const QRectF &rect)
{
    const QHAppearance look = QHDrawContext::of(this).appearance;
    const Item &it = m_items[item];
    const Section &section = m_sections[it.section];
    const Row &row = section.rows[it.row];
    const bool first = it.row == 0;
    const bool last = it.row == section.rows.size() - 1;
    // Only the outer corners of a section are round. A section's single row is both first and last
    // and gets all four.
    QPainterPath shape = QHShapeTokens::roundedRect(rect, QHCornerRadii{first ? cornerRadius : 0, first ? cornerRadius : 0,
                                                                        last ? cornerRadius : 0, last ? cornerRadius : 0});
    const bool selected = row.type != Row::Type::kept && isListFocused() && m_selection == row.id();
    painter.fillPath(shape, (selected ? QHColor::rowCursor : QHColor::background).resolve(look));
    painter.save();
    // Keeps fills and text inside the rounded shape and the row's height. During a swap the taller
    // of the two texts would otherwise run into the next row.
    painter.setClipPath(shape);
    if (row.type == Row::Type::transcript && !selected) {
        // An open menu holds the fill; the pointer fades it in and out.
        const bool menu = m_menuRow == row.id() || m_contextRow == row.id();
        const double strength = menu ? 1.0 : hoverStrength(row.id());
        if (strength > 0)
            painter.fillPath(shape, scaledAlpha(QHColor::rowCursor.resolve(look), strength));
    }
    // Only the half of the row that its type names is read: kept rows have their time in the
    // recording, the others in the transcript.
    const QDateTime captured = row.type == Row::Type::kept ? row.recording.capturedAt : row.transcript.capturedAt;
    const double timeTop = timeTopOf(rect);
    QHTextLayout(timeText(captured), QHTextStyle::captionNumericLight)
        .draw(painter, QPointF(rect.left() + 16, timeTop), timeColumn, QHColor::foregroundTertiary.resolve(look));
    const double textLeft = rect.left() + 16 + timeColumn + 6;
    if (row.type == Row::Type::transcript) {
        if (const QRectF badge = recoveredBadgeRect(item); !badge.isEmpty())
            QHIcon::paintMark(painter, badge, QHIconName::rotateCcw, QHColor::foregroundTertiary.resolve(look), tr("Recovered"),
                              {14.0, std::nullopt, false});
        const QString text = HomePresentation::displayText(row.transcript, showsOriginal(row.transcript.id));
        const QColor ink = QHColor::foreground.resolve(look);
        const QPointF textAt(textLeft, rect.top() + 16);
        // Both texts are drawn from the same point, the old one fading out by as much as the new
        // one fades in. At 0.25 the old text has three quarters of its strength.
        if (const auto swap = m_textSwaps.constFind(row.transcript.id); swap != m_textSwaps.constEnd()) {
            const double shown = std::clamp(swap->progress->value(), 0.0, 1.0);
            QHTextLayout(swap->from, QHTextStyle::body).draw(painter, textAt, textWidth(), scaledAlpha(ink, 1 - shown));
            QHTextLayout(text, QHTextStyle::body).draw(painter, textAt, textWidth(), scaledAlpha(ink, shown));
        } else {
            QHTextLayout(text, QHTextStyle::body).draw(painter, textAt, textWidth(), ink);
        }
        const bool copied = m_copyFeedback && m_copyFeedback->isConfirmed(row.transcript.id);
        const double buttonsShownBy = buttonsOpacity(item);
        if (buttonsShownBy > 0) {
            // The limit stops new pins only. A row already pinned keeps a working button, or it
            // could not be unpinned once the limit is reached.
            const bool atLimit = !row.transcript.pinned && m_pinnedCount >= HomePresentation::pinLimit;
            const struct {
                Part part;
                QHIconName icon;
                bool filled;
                bool enabled;
            } buttons[] = {{Part::copy, copied ? QHIconName::check : QHIconName::copy, false, true},
                           {Part::pin, QHIconName::pin, row.transcript.pinned, !atLimit},
                           {Part::more, QHIconName::ellipsis, false, true}};
            for (const auto &b : buttons) {
                const QRectF r = buttonRect(item, b.part);
                // Both the part and the item are compared, since the same part exists on other
                // rows whose buttons may be showing too.
                const bool highlighted = b.enabled && (m_hoveredPart == b.part && m_hovered == item);
                painter.save();
                painter.setOpacity(buttonsShownBy * (b.enabled ? 1.0 : rowButton.disabledOpacity()));
                // The More button stays filled while its menu is open, when the pointer is usually
                // over the menu instead.
                painter.fillPath(rowButton.shapePath(r), rowButton.fillColor(look, highlighted || (b.part == Part::more && m_menuRow == row.id())));
                // The copy glyph draws this row's copy icon itself, over the button.
                const bool glyphDraws = b.part == Part::copy && m_copyGlyph && m_copyGlyphRow == row.transcript.id;
                if (!glyphDraws)
                    QHIcon::paint(painter, r, b.icon, rowButton.iconColor(look, highlighted), {rowButton.iconSize(), rowButton.iconStroke(), b.filled});
                painter.restore();
            }
        }
        // The pin mark gives way to the buttons in the same place, fading as they come.
        if (m_searchMode && row.transcript.pinned && buttonsShownBy < 1) {
            const QRectF r = buttonRect(item, Part::more);
            painter.save();
            painter.setOpacity(1 - buttonsShownBy);
            QHIcon::paint(painter, QRectF(r.center().x() - 14, r.center().y() - 14, 28, 28), QHIconName::pin,
                          QHColor::foregroundTertiary.resolve(look), {18.0, std::nullopt, false});
            painter.restore();
        }
    } else {
        const bool hidden = row.type == Row::Type::hidden;
        // True for each row that shows a link, which includes hidden ones. The recording is looked
        // at only for kept rows.
        const bool failed = hidden || row.recording.failed;
        const QString lead = hidden ? tr("Transcript hidden.")
                             : failed ? tr("This dictation couldn\u2019t be transcribed.")
                                      : tr("Recovering a dictation\u2026");
        const QColor neutral = QHColor::neutral600.resolve(look);
        // The kept and hidden rows are one line high, so the lead text is laid out at the full row
        // width and the row's clip ends it.
        QHTextLayout(lead, QHTextStyle::body).draw(painter, QPointF(textLeft, rect.top() + 16), rect.width(), neutral);
        if (failed) {
            const QRectF link = buttonRect(item, Part::link);
            QFont font = QHTextStyle::body.font();
            font.setUnderline(true);
            painter.setFont(font);
            painter.setPen(mixed(neutral, QHColor::foreground.resolve(look), linkHoverStrength(row.id())));
            // drawText takes the baseline, not the top. Adding the text shift and the ascent puts
            // the link on the same line as the lead text, which QHTextLayout draws.
            painter.drawText(QPointF(link.left(), link.top() + QHTextStyle::body.textShift() + QFontMetricsF(font).ascent()),
                             hidden ? tr("Show Again") : tr("Try Again"));
        }
    }
    // Ends the clip before the outline is drawn, whose line would otherwise be cut along the
    // rounded edge.
    painter.restore();
    painter.setPen(QPen(QHColor::border.resolve(look), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(tableRowOutline(rect, first, last, cornerRadius));
}

void HistoryList::paintEvent(QPaintEvent *event)
{
    // A width that changed without a layout is caught here, before any item rectangle is used.
    if (m_laidOutWidth != viewport()->width())
        relayout();
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    m_paintedRows = 0;
    const double offset = verticalScrollBar()->value();
    const QRectF area = QRectF(event->rect());
    // Starts at the item under the top of the area to be repainted and stops below its bottom, so
    // the cost depends on what is visible and not on the length of the history.
    const auto first = itemAt(QPointF(0, std::max(0.0, area.top())));
    if (!first)
        return;
    for (int i = *first; i < m_items.size(); ++i) {
        const QRectF r = itemRect(i);
        if (r.top() > area.bottom())
            break;
        if (m_items[i].type == Item::Type::row) {
            paintRow(painter, i, r);
            ++m_paintedRows;
        } else if (m_items[i].type == Item::Type::header) {
            paintHeader(painter, m_sections[m_items[i].section], r);
        }
    }
    // The header of the section at the top sticks there, over the rows scrolling under it.
    const auto top = itemAt(QPointF(0, 0));
    // At offset 0 the first header is in its own place and needs no second drawing.
    if (top && offset > 0) {
        const int section = m_items[*top].section;
        double y = 0;
        // The next section's header pushes it up.
        for (int i = *top + 1; i < m_items.size(); ++i) {
            if (m_items[i].type == Item::Type::header) {
                // With the next header at 200 and an offset of 180, y is 200 - 180 - 36, so the
                // sticky header is drawn 16 above the top. While the next header is further down,
                // y stays at 0.
                y = std::min(0.0, m_items[i].top - offset - headerHeight);
                break;
            }
        }
        paintHeader(painter, m_sections[section], QRectF(0, y, viewport()->width(), headerHeight));
    }
    // Hover, scrolling and layout all repaint: the glyph follows its row from here.
    placeCopyGlyph();
}

void HistoryList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // Row heights depend on the width and the scroll range on the height, so either one makes a
    // new layout necessary.
    relayout();
}

void HistoryList::scrollContentsBy(int, int)
{
    // The rows moved under the pointer, so the old index no longer says what is there. The next
    // pointer move or publish finds the row again.
    m_hovered.reset();
    hoverChanged();
    viewport()->update();
}

void HistoryList::setHoveredItem(std::optional<int> item)
{
    m_hovered = item;
    // Not from the pointer, which tells retarget to use the start that follows static rendering.
    hoverChanged(false);
    viewport()->update();
}

void HistoryList::mouseMoveEvent(QMouseEvent *event)
{
    // Kept for rowsChanged, which uses it to find the row that a publish has brought under a still
    // pointer.
    m_pointer = event->position();
    const auto item = itemAt(event->position());
    const Part part = item ? partAt(*item, event->position()) : Part::none;
    // Moves within the same part of the same item need neither new fades nor a repaint.
    if (item != m_hovered || part != m_hoveredPart) {
        m_hovered = item && rowAt(*item) ? item : std::nullopt;
        m_hoveredPart = part;
        hoverChanged();
        viewport()->update();
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void HistoryList::leaveEvent(QEvent *event)
{
    // With no pointer to go by, a later publish keeps the hover by row id instead of by place.
    m_pointer.reset();
    m_hovered.reset();
    m_hoveredPart = Part::none;
    hoverChanged();
    viewport()->update();
    QAbstractScrollArea::leaveEvent(event);
}

void HistoryList::mousePressEvent(QMouseEvent *event)
{
    const auto item = itemAt(event->position());
    const Row *found = item ? rowAt(*item) : nullptr;
    if (!found)
        return QAbstractScrollArea::mousePressEvent(event);
    // Copied, since selecting the row or running a callback may replace the sections it came from.
    const Row row = *found;
    if (event->button() == Qt::RightButton) {
        // The context menu opens without selecting the row or taking the keyboard focus.
        showMenu(row, event->position(), true);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    // Set ahead of partAt, which finds buttons only on a row that shows them. A press with no move
    // before it would otherwise miss the button under it.
    m_hovered = item;
    hoverChanged();
    const Part part = partAt(*item, event->position());
    // A kept row is not selected by a click; its retry link is the only thing on it that can be
    // pressed.
    if (row.type == Row::Type::kept) {
        if (part == Part::link && onRetry)
            onRetry(row.recording.id);
        return;
    }
    const HistoryTranscript t = row.transcript;
    // Read before select, whose signal may reach code that changes what the row shows.
    const QString text = HomePresentation::displayText(t, showsOriginal(t.id));
    // A click anywhere on a transcript or a hidden row selects it and gives the list the
    // keyboard, one on its buttons or its link as well as one on its text.
    setFocus(Qt::MouseFocusReason);
    select(t.id);
    switch (part) {
    case Part::copy:
        if (onCopy)
            onCopy(t, text);
        return;
    case Part::pin:
        perform(t, t.pinned ? HomePresentation::RowAction::unpin : HomePresentation::RowAction::pin);
        return;
    case Part::more: {
        showMoreMenu(row, buttonRect(*item, Part::more));
        return;
    }
    case Part::link:
        if (onShowAgain)
            onShowAgain(t.id);
        return;
    case Part::none:
        break;
    }
    // A click on a transcript's text copies it too (when there is text).
    if (row.type == Row::Type::transcript && !text.trimmed().isEmpty() && onCopy)
        onCopy(t, text);
}

void HistoryList::keyPressEvent(QKeyEvent *event)
{
    const auto before = m_selection;
    if (m_keyboard.handleKey(*event)) {
        event->accept();
        viewport()->update();
        // Keys move the selection inside m_keyboard, past select(), so the signal has to be sent
        // from here.
        if (before != m_selection)
            Q_EMIT selectionChanged();
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

void HistoryList::focusInEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusInEvent(event);
    // The list's own focus event follows this handler; the row's comes after it, so that the
    // row is what a screen reader is left on.
    QMetaObject::invokeMethod(this, &HistoryList::sendRowFocus, Qt::QueuedConnection);
}

void HistoryList::focusOutEvent(QFocusEvent *event)
{
    viewport()->update();
    QAbstractScrollArea::focusOutEvent(event);
}

std::optional<TooltipRegions::Region> HistoryList::tooltipAt(const QPointF &point) const
{
    const auto item = itemAt(point);
    const Row *r = item ? rowAt(*item) : nullptr;
    if (!r)
        return std::nullopt;
    using Region = TooltipRegions::Region;
    const QRect row = itemRect(*item).toAlignedRect();
    // The whole row explains itself, so moving along it stays within one tooltip region.
    if (r->type == Row::Type::kept)
        return Region{row, {tr("The recording stays on this computer for 24 hours."), std::nullopt}};
    const Part part = partAt(*item, point);
    if (r->type == Row::Type::hidden) {
        if (part != Part::link)
            return std::nullopt;
        return Region{buttonRect(*item, part).toAlignedRect(), {tr("Show this transcript in the history again"), std::nullopt}};
    }
    // The row's buttons explain themselves at once; the rest waits for the usual delay.
    const auto button = [&](const QString &text) {
        // The region is the button and not the row, so moving on to the next button brings up that
        // button's own text.
        return Region{buttonRect(*item, part).toAlignedRect(), {text, std::nullopt}, TooltipDelay::immediate};
    };
    switch (part) {
    case Part::copy: return button(tr("Copy transcript"));
    case Part::pin:
        // At the limit the tooltip of the disabled pin button gives the reason in place of its
        // title.
        return button(r->transcript.pinned ? tr("Unpin")
                      : m_pinnedCount >= HomePresentation::pinLimit ? HomePresentation::pinLimitMessage()
                                                                   : tr("Pin"));
    case Part::more: return button(tr("More options"));
    default:
        // The recovered badge beside the time explains itself; the time does not.
        if (const QRectF badge = recoveredBadgeRect(*item); badge.contains(point))
            return Region{badge.toAlignedRect(), {tr("Recovered after an interruption."), std::nullopt}};
    }
    return std::nullopt;
}

// The common way in for the pin button, both menus and assistive technology. Texts and deletions
// go to callbacks, pins and hiding to the store; with the callback or store not set, nothing
// happens.
void HistoryList::perform(const HistoryTranscript &t, HomePresentation::RowAction action)
{
    using RA = HomePresentation::RowAction;
    switch (action) {
    case RA::copyOriginal:
        if (onCopy)
            onCopy(t, t.rawText);
        return;
    case RA::copyEnhanced:
        // Falls back from the enhanced text to the locally cleaned one and then to the raw one, so
        // there is a text to copy in each case.
        if (onCopy)
            onCopy(t, t.enhancedText.value_or(t.localCleanText.value_or(t.rawText)));
        return;
    case RA::showOriginal:
    case RA::showEnhanced:
        // Either action flips the present state. Each is meant for a row that shows the other
        // text, as rowActions is asked with that state.
        setShowsOriginal(t.id, !showsOriginal(t.id));
        return;
    case RA::pin:
    case RA::unpin:
        // The transcript's own flag decides and not the action's name, so t has to be as current
        // as the row.
        if (m_store)
            t.pinned ? m_store->unpin(t.id) : m_store->pin(t.id);
        return;
    case RA::hide:
        if (m_store)
            m_store->dismiss(t.id);
        return;
    case RA::remove:
        if (onDelete)
            onDelete(t);
        return;
    }
}

QList<QHMenuItem> HistoryList::menuItems(const Row &row, bool includingCopy)
{
    // A menu can outlive the list. Each entry checks this pointer when it is chosen and does
    // nothing once the list is gone.
    QPointer<HistoryList> self = this;
    QList<QHMenuItem> items;
    const auto action = [](const QString &id, const QString &title, const QString &icon, bool destructive, bool enabled,
                           std::function<void()> perform) {
        return QHMenuItem{QHMenuItem::Action{id, title, icon, {}, {}, destructive, enabled, std::move(perform)}};
    };
    switch (row.type) {
    case Row::Type::transcript: {
        // The entries carry their own copy of the transcript, so they do not depend on the row
        // staying where it was. The text shown is asked for only when Copy is chosen.
        const HistoryTranscript t = row.transcript;
        if (includingCopy)
            items << action(QStringLiteral("copy"), tr("Copy"), QStringLiteral("copy"), false, true, [self, t] {
                if (self && self->onCopy)
                    self->onCopy(t, HomePresentation::displayText(t, self->showsOriginal(t.id)));
            });
        for (const auto a : HomePresentation::rowActions(t, showsOriginal(t.id))) {
            using RA = HomePresentation::RowAction;
            // The More menu leaves out Copy and the pin actions, which have their own buttons
            // beside the one it hangs from.
            if (!includingCopy && (a == RA::pin || a == RA::unpin))
                continue;
            if (a == RA::remove)
                items << QHMenuItem{QHMenuItem::Divider{QStringLiteral("delete")}};
            // Past the limit Pin stays in the menu but is disabled; unpinning is always enabled.
            items << action(HomePresentation::title(a), HomePresentation::title(a),
                            QHIcon::identifier(HomePresentation::icon(a)), a == RA::remove,
                            a != RA::pin || m_pinnedCount < HomePresentation::pinLimit, [self, t, a] {
                                if (self)
                                    self->perform(t, a);
                            });
        }
        break;
    }
    case Row::Type::hidden: {
        const HistoryTranscript t = row.transcript;
        items << action(QStringLiteral("show"), tr("Show Again"), QStringLiteral("eye"), false, true, [self, t] {
            if (self && self->onShowAgain)
                self->onShowAgain(t.id);
        });
        items << QHMenuItem{QHMenuItem::Divider{QStringLiteral("delete")}};
        items << action(QStringLiteral("delete"), tr("Delete"), QStringLiteral("trash"), true, true, [self, t] {
            if (self && self->onDelete)
                self->onDelete(t);
        });
        break;
    }
    case Row::Type::kept: {
        const QUuid id = row.recording.id;
        // Only a failed recording can be tried again. One still being recovered offers its
        // deletion alone, with no divider above it.
        if (row.recording.failed) {
            items << action(QStringLiteral("retry"), tr("Try Again"), QStringLiteral("rotateCw"), false, true, [self, id] {
                if (self && self->onRetry)
                    self->onRetry(id);
            });
            items << QHMenuItem{QHMenuItem::Divider{QStringLiteral("delete")}};
        }
        items << action(QStringLiteral("delete"), tr("Delete Recording"), QStringLiteral("trash"), true, true, [self, id] {
            if (self && self->onDiscard)
                self->onDiscard(id);
        });
        break;
    }
    }
    return items;
}

void HistoryList::showMenu(const Row &row, const QPointF &viewportPoint, bool includingCopy)
{
    QHContextMenuRegistry *registry = env::value(this, qhContextMenus);
    if (!registry)
        return;
    // The row stays marked while its menu is open, also once the pointer has left for the menu.
    const bool transcript = row.type == Row::Type::transcript;
    // The two marks differ: m_menuRow also holds the row's buttons in view, m_contextRow only its
    // fill. Setting one clears the other, so one row at a time is marked by a menu.
    m_menuRow = transcript && !includingCopy ? std::optional<QUuid>(row.id()) : std::nullopt;
    m_contextRow = transcript && includingCopy ? std::optional<QUuid>(row.id()) : std::nullopt;
    const QPointF windowPoint = viewport()->mapTo(window(), viewportPoint.toPoint());
    registry->showItemsAt(menuItems(row, includingCopy), env::snapshot(this), windowPoint, menuClosed(++m_menuToken));
    viewport()->update();
}

void HistoryList::showMoreMenu(const Row &row, const QRectF &button)
{
    QHOverlayHost *host = QHOverlayHost::of(this);
    if (!host || !host->popovers() || row.type != Row::Type::transcript)
        return;
    // Marks the row before the popover appears, so its buttons, and with them the anchor, stay in
    // view when the pointer leaves for the menu.
    m_menuRow = row.id();
    m_contextRow.reset();
    // Hangs from the button, its trailing edge on the button's.
    QHPopoverPresentation p;
    p.id = QUuid::createUuid();
    p.anchor = QRectF(viewport()->mapTo(host->content(), button.topLeft().toPoint()), button.size());
    p.placement = QHPopoverPlacementMode::anchored(QHPopoverAlignment::Trailing);
    p.width = 220;
    p.menu = QHPopoverPresentation::Menu{menuItems(row, false), 0, false, std::nullopt};
    p.environment = env::snapshot(this);
    p.onDismiss = menuClosed(++m_menuToken);
    // The id lets followMoreMenu address this popover later. It is read before p is moved into
    // present().
    m_morePopover = p.id;
    // The transcript the entries were built from; followMoreMenu compares against it to see
    // whether they are out of date.
    m_moreShown = row.transcript;
    host->popovers()->present(std::move(p));
    viewport()->update();
}

// A dictation laid in above moves the row down: its menu goes with its button, shows the
// row's actions as they are now (an enhancement brings Copy Original), and goes with the row.
void HistoryList::followMoreMenu()
{
    // Called on each publish, so it ends at once when no More menu is open.
    if (!m_morePopover || !m_menuRow)
        return;
    QHOverlayHost *host = QHOverlayHost::of(this);
    if (!host || !host->popovers())
        return;
    const QUuid popover = *m_morePopover;
    const std::optional<int> item = itemOf(*m_menuRow);
    const Row *row = item ? rowAt(*item) : nullptr;
    if (!row || row->type != Row::Type::transcript) {
        // The marks are not cleared here; that is left to the callback given as the popover's
        // onDismiss.
        host->popovers()->dismiss(popover);
        return;
    }
    const QRectF button = buttonRect(*item, Part::more);
    host->popovers()->updateAnchor(QRectF(viewport()->mapTo(host->content(), button.topLeft().toPoint()), button.size()),
                                   popover);
    const HistoryTranscript &t = row->transcript;
    // The anchor follows on every publish, but the entries are rebuilt only when a text or the pin
    // changed, the fields compared here.
    if (t.rawText != m_moreShown.rawText || t.enhancedText != m_moreShown.enhancedText
        || t.localCleanText != m_moreShown.localCleanText || t.pinned != m_moreShown.pinned) {
        m_moreShown = t;
        host->popovers()->updateMenu(menuItems(*row, false), popover);
    }
}

// Each menu gets its own number when it opens. If menu 1 reports its closing after menu 2 has
// opened, the numbers differ and the marks of menu 2 stay.
std::function<void()> HistoryList::menuClosed(quint64 token)
{
    QPointer<HistoryList> self = this;
    return [self, token] {
        if (!self || self->m_menuToken != token)
            return;
        self->m_menuRow.reset();
        self->m_contextRow.reset();
        self->m_morePopover.reset();
        // Without the menu the row may no longer show its buttons, and the copy glyph has to go
        // with them.
        self->placeCopyGlyph();
        self->viewport()->update();
    };
}

} // namespace qh

#include "moc_HistoryList.cpp"
