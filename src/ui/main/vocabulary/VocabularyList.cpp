/*
 * Paints one-line vocabulary rows and runs the list page that shows them, from store entries to
 * undoable deletion. refresh() takes in a store change: it hands entries() to the model, then
 * settles the banner, the arrivals and their pulses. The model's order is the row order that
 * delegate, keyboard, clicks and menu share, and its rowsChanged signal carries changes on to the
 * widgets. m_selection is changed by both the page and m_keyboard, so code that alters it ends in
 * selectionChanged(), which hands it to the list and the toolbar. The first refresh() waits for
 * finishSetup(), because it needs the subclass's overrides.
 */
#include "ui/main/vocabulary/VocabularyList.h"

#include "ui/design/overlays/QHContextMenuRegistry.h"
#include "ui/design/tokens/Environment.h"
#include "ui/design/controls/QHButton.h"
#include "ui/design/tokens/QHDrawContext.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHPageFocus.h"
#include "ui/design/tokens/QHShapeTokens.h"
#include "ui/design/controls/SearchHighlight.h"
#include "ui/main/pagekit/PageUndo.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextLayout>
#include <QTextOption>
#include <QVBoxLayout>

namespace qh {

namespace vocabularypaint {

namespace {
// One line that never breaks: a line given no more than its measured width would put its last
// word on a second line, which a row does not draw.
QTextOption singleLine()
{
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    return option;
}

// The width of the text on one line as it is shaped and drawn (a glyph of a fallback font, the
// arrow of a rule, may be wider than the font's own metrics say).
double lineWidth(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setTextOption(singleLine());
    layout.beginLayout();
    // No line width is set, so the measure is not bounded by the space a row happens to have.
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line.isValid() ? line.naturalTextWidth() : 0;
}
} // namespace

double drawLine(QPainter &painter, const QString &text, const QHTextStyle &style, const QRectF &rect, const QColor &color,
                const QString &query, QHAppearance look)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const double width = std::max(0.0, rect.width());
    // The shaped width decides, not the metrics: text that the metrics think fits could still be
    // drawn wider than the rectangle.
    const bool fits = lineWidth(text, font) <= width;
    const QString shown = fits ? text : metrics.elidedText(text, Qt::ElideRight, width);
    QTextLayout layout(shown, font);
    layout.setTextOption(singleLine());
    // The matches are looked up in the string being drawn, because format ranges are offsets into
    // the layout's own text. A query of spaces alone marks nothing.
    if (!query.trimmed().isEmpty()) {
        // Matches past an elision are cut off with it.
        QList<QTextLayout::FormatRange> formats = highlightedMatches(
            shown, query, QHColor::searchMatch.resolve(look), QHColor::searchMatchText.resolve(look));
        layout.setFormats(formats);
    }
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    const double lineBox = style.lineBoxHeight();
    painter.setPen(color);
    // Centres the style's line box in the rectangle: in a rectangle 24 high, a line box of 20
    // starts 2 below the top, before the style's own shift is added.
    layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - lineBox) / 2 + style.textShift()));
    // Even an elided string can measure wider than the space, so the result is capped at the
    // rectangle's width.
    return std::min(width, line.naturalTextWidth());
}

void drawImportedMark(QPainter &painter, double x, double centreY, QHAppearance look)
{
    QHIcon::paint(painter, QRectF(x, centreY - 7, 14, 14), QHIconName::upload, QHColor::neutral500.resolve(look),
                  {14.0, std::nullopt, false});
}

// Pure geometry, so the same result can serve painting and hit testing. The marks claim their
// space first and the text gets the rest: in a row 200 wide with a badge 30 wide and the imported
// mark, the marks take 8 + 30 + 8 + 14 = 60 and the text at most 140.
RowLayout layoutRow(const QString &text, const QRectF &rect, const std::optional<QString> &badge, bool imported,
                    MarksOrder order)
{
    const double badgeSpace = badge ? QHBadge::sizeFor(*badge).width() : 0;
    double marks = 0;
    if (badge)
        marks += 8 + badgeSpace;
    if (imported)
        marks += 8 + 14;
    // A row narrower than its marks gives a text width of 0, not a negative one; the marks then
    // run past the right edge.
    const double textWidth = std::min(lineWidth(text, QHTextStyle::body.font()), std::max(0.0, rect.width() - marks));
    RowLayout out;
    out.order = order;
    out.text = QRectF(rect.left(), rect.top(), textWidth, rect.height());
    // The marks follow the end of the text, not the right edge of the row. With text 50 wide, a
    // badge 30 wide and badgeFirst, the badge starts 58 from the left and the mark at 50 + 38 + 8
    // = 96.
    double x = rect.left() + textWidth;
    const auto placeBadge = [&] {
        if (badge) {
            out.badge = QRectF(x + 8, rect.center().y() - QHBadge::badgeHeight / 2, badgeSpace, QHBadge::badgeHeight);
            x += 8 + badgeSpace;
        }
    };
    const auto placeMark = [&] {
        if (imported) {
            out.mark = QRectF(x + 8, rect.center().y() - 7, 14, 14);
            x += 8 + 14;
        }
    };
    if (order == MarksOrder::badgeFirst) {
        placeBadge();
        placeMark();
    } else {
        placeMark();
        placeBadge();
    }
    return out;
}

// Paints just the marks that the layout holds. The badge text has to be the one given to
// layoutRow(), since the space kept for it was measured from that text.
void drawMarks(QPainter &painter, const RowLayout &layout, const QString &badge, QHBadge::Variant variant,
               QHAppearance look)
{
    const auto paintBadge = [&] {
        if (layout.badge)
            QHBadge::paint(painter, layout.badge->topLeft(), badge, variant, std::nullopt, look);
    };
    const auto paintMark = [&] {
        if (layout.mark)
            drawImportedMark(painter, layout.mark->left(), layout.mark->center().y(), look);
    };
    if (layout.order == MarksOrder::badgeFirst) {
        paintBadge();
        paintMark();
    } else {
        paintMark();
        paintBadge();
    }
}

} // namespace vocabularypaint

// --- the page ---

class VocabularyListPage::RowDelegate final : public ListRowDelegate {
public:
    // The page owns the delegate, so the pointer back is a plain one. No row data is kept here:
    // each call reads the model or the page afresh.
    explicit RowDelegate(VocabularyListPage *page)
        : m_page(page)
    {
    }
    qsizetype rowCount() const override { return m_page->m_model->rowCount(); }
    // The row must lie within rowCount(): at() does not check for a bad index in a release build.
    QUuid rowId(qsizetype row) const override { return m_page->m_model->order().at(row); }
    std::optional<qsizetype> rowOf(const QUuid &id) const override { return m_page->m_model->rowOf(id); }
    // The text's line alone; a badge beside it makes the row's content the badge's height.
    double contentHeight() const override { return QHTextStyle::body.lineBoxHeight(); }
    double rowContentHeight(qsizetype row) const override
    {
        return m_page->rowHasBadge(rowId(row)) ? QHBadge::badgeHeight : contentHeight();
    }
    void paintContent(QPainter &painter, const QRectF &rect, qsizetype row, QHAppearance look) const override
    {
        const QUuid id = rowId(row);
        // value() gives null for a row that has not arrived, and the row is then painted without a
        // pulse. The pulse goes first so that the text lies over it.
        if (const QHArrivalPulse *pulse = m_page->m_pulses.value(id)) {
            // Behind the whole row (its 16-point inset, the 8-point trailing one and the actions).
            const QRectF whole = rect.adjusted(-16, -16, 8 + 8 + QHBorderedList::actionsWidth, 16);
            pulse->paint(painter, whole, look);
        }
        m_page->paintRow(painter, rect, id, look);
    }
    QString accessibleText(qsizetype row) const override { return m_page->rowAccess(rowId(row)).name; }

private:
    VocabularyListPage *m_page;
};

VocabularyListPage::VocabularyListPage(const VocabularyPageContext &context, const Texts &texts, const Intro &intro,
                                       QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_model(new ListPageModel(this))
    , m_delegate(std::make_unique<RowDelegate>(this))
    , m_keyboard(m_selection)
    , m_layout(new ListPageLayout(this))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);

    // The banner, when there is one, is inserted into this column between header and toolbar.
    m_top = new QWidget;
    m_topLayout = new QVBoxLayout(m_top);
    m_topLayout->setContentsMargins(0, 0, 0, 0);
    m_topLayout->setSpacing(16);
    m_header = new ListPageHeader(
        texts.title, texts.addHelp, [this] { requestAdd({}); }, [this] { requestImport(); }, m_top);
    m_toolbar = new ListToolbar(QString(), std::nullopt, texts.searchPlaceholder, m_top);
    m_topLayout->addWidget(m_header);
    m_topLayout->addWidget(m_toolbar);
    m_layout->setHeader(m_top);

    m_column = new QWidget;
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    m_list = new QHBorderedList(m_delegate.get(), m_column);
    // A reader moving into the list hears whose rows these are.
    m_list->setAccessibleName(texts.title);
    m_list->setSelectionRequiresFocus(true);
    m_noResults = new ListNoResults(texts.noResults, m_column);
    m_intro = new ListIntroBanner(
        intro.title, intro.message, intro.examples, intro.actionTitle,
        [this](const ListIntroBanner::Example &example) { requestAdd(example); }, [this] { requestAdd({}); }, m_column);
    // All three stay in the column and updateContent() shows one at a time. The stretch below
    // keeps a short list at the top.
    column->addWidget(m_intro);
    column->addWidget(m_list);
    column->addWidget(m_noResults);
    column->addStretch(1);
    m_layout->setContent(m_column);

    m_toolbar->followModel(m_model);
    connect(m_model, &ListPageModel::rowsChanged, this, [this] {
        // The keyboard gets the new order before anything else here, so that its next step moves
        // through the rows now shown.
        m_keyboard.setOrder(m_model->order());
        m_list->rowsChanged();
        // The toolbar gives the search back before the content changes: it may take the keyboard.
        selectionChanged();
        updateContent();
        updateShownRows();
    });
    m_toolbar->onMoveDown = [this] { moveIntoList(); };
    m_toolbar->onDeleteSelection = [this] { deleteSelection(); };

    m_keyboard.scrollTo = [this](const QUuid &id) {
        // An identifier that the search hides has no row, and then nothing scrolls.
        if (const auto row = m_model->rowOf(id))
            m_list->scrollToRow(*row);
    };
    m_keyboard.onReturn = [this](const QUuid &id) { editRow(id); };
    m_keyboard.onDelete = [this](const QList<QUuid> &ids) { deleteRows(ids); };
    m_list->onKey = [this](QKeyEvent *event) {
        // Handling the key may change m_selection, or run an edit or a deletion, before it
        // returns; the widgets are brought up to date afterwards. The result tells the list
        // whether the key was used.
        const bool used = m_keyboard.handleKey(*event);
        if (used)
            selectionChanged();
        return used;
    };
    m_list->onClick = [this](const QUuid &id, Qt::KeyboardModifiers modifiers, bool hadFocus) {
        handleClick(id, modifiers, hadFocus);
    };
    m_list->onEdit = [this](const QUuid &id) { editRow(id); };
    m_list->onDelete = [this](const QUuid &id) { deleteRows({id}); };
    m_list->rowAccess = [this](const QUuid &id) { return rowAccess(id); };
    m_list->performRowAction = [this](const QUuid &id, const QString &action) { performRowAction(id, action); };
    // Focus, visibility, geometry and right clicks of the list reach the page through
    // eventFilter().
    m_list->installEventFilter(this);

    // Scrolling brings rows into view and takes them out: an arrived row pulses as it comes in.
    connect(m_layout->scrollArea()->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &VocabularyListPage::updateShownRows);
}

// Members are destroyed before QWidget deletes its children, so without this the delegate would be
// gone while the list still pointed to it. With the pulse table emptied first, events sent while
// the list goes down find no pulse to touch in updateShownRows().
VocabularyListPage::~VocabularyListPage()
{
    // The list reads the delegate until it goes; the pulses go with the list.
    m_pulses.clear();
    delete m_layout;
}

// Calls virtual methods that are pure in this class, so it cannot be part of the base constructor.
void VocabularyListPage::finishSetup()
{
    if (handlesSpace())
        m_keyboard.onSpace = [this](const QList<QUuid> &ids) { spaceOnRows(ids); };
    refresh();
}

void VocabularyListPage::refresh()
{
    m_model->setEntries(entries());
    m_toolbar->setSummary(summary(), std::nullopt);
    m_toolbar->setVisible(!storeIsEmpty());
    // Without a store, saving does not count as blocked.
    const bool blocked = m_context.store && m_context.store->savesBlocked();
    if (blocked && !m_banner) {
        m_banner = new ListSaveBlockedBanner(m_top);
        // Index 1 is the place right after the header, above the toolbar.
        m_topLayout->insertWidget(1, m_banner);
    } else if (!blocked && m_banner) {
        // The QPointer turns null with the deletion, so a later block makes a new banner.
        delete m_banner;
    }
    // Taken from the model's entries and not from its order, which holds the rows shown: a search
    // must not make hidden entries look gone. On a first refresh with an empty store both lists
    // are empty and equal, and the test of `known` still lets the update run.
    QList<QUuid> ids;
    ids.reserve(m_model->entries().size());
    for (const ListPageEntry &entry : m_model->entries())
        ids.append(entry.id);
    // Switching a rule changes no identifier: what arrived last stays arrived.
    if (ids != m_lastIds || !m_arrivals.known)
        m_arrivals.update(ids);
    m_lastIds = ids;
    // One pulse for each arrived row, for as long as it counts as arrived.
    for (auto it = m_pulses.begin(); it != m_pulses.end();) {
        // erase() already returns the next position, so the iterator is advanced by hand only when
        // the pulse is kept.
        if (m_arrivals.contains(it.key())) {
            ++it;
        } else {
            delete it.value();
            it = m_pulses.erase(it);
        }
    }
    for (const QUuid &id : std::as_const(m_arrivals.arrived)) {
        // A pulse that exists is left alone, so another refresh does not start its glow again.
        if (!m_pulses.contains(id)) {
            // The list is the parent and deletes the pulses left at the end. The clock is
            // dereferenced here, so the context must carry one.
            auto *pulse = new QHArrivalPulse(m_list, 8, QHArrivalPulse::PaintedRow{}, *m_context.clock);
            m_pulses.insert(id, pulse);
            pulse->setActive(true);
        }
    }
    updateContent();
    // The pulses made above have not yet been told whether their rows are in view.
    updateShownRows();
    m_list->update();
}

// Rows hidden by the search have no position, and a hidden list leaves the visible part empty; in
// both cases the pulse is told that it is not shown.
void VocabularyListPage::updateShownRows()
{
    if (m_pulses.isEmpty())
        return;
    // The part of the list inside the scroll area's viewport, in the list's coordinates.
    QRectF inView;
    if (m_list->isVisible()) {
        const QWidget *viewport = m_layout->scrollArea()->viewport();
        // With the list's top 300 above that of a viewport 400 high, the visible part runs from
        // 300 to 700 in list coordinates, then is cut to the list's own bounds.
        inView = QRectF(QRect(m_list->mapFrom(viewport, QPoint(0, 0)), viewport->size())) & QRectF(m_list->rect());
    }
    for (auto it = m_pulses.cbegin(); it != m_pulses.cend(); ++it) {
        const auto row = m_model->rowOf(it.key());
        it.value()->setShown(row && !inView.isEmpty() && m_list->rowRect(*row).intersects(inView));
    }
}

double VocabularyListPage::arrivalGlow(const QUuid &id) const
{
    const QHArrivalPulse *pulse = m_pulses.value(id);
    return pulse ? pulse->glow() : 0;
}

void VocabularyListPage::removeWithUndo(
    const QSet<QUuid> &wordIDs, const QSet<QUuid> &replacementIDs,
    const std::function<QString(const PersonalDictionaryStore::RemovedEntries &)> &actionName,
    const std::function<QString(const PersonalDictionaryStore::RemovedEntries &)> &message)
{
    PersonalDictionaryStore *store = m_context.store;
    if (!store)
        return;
    // The store reports what it really removed, and the step's name, the toast and the undo are
    // all built from that, not from the identifiers asked for.
    const PersonalDictionaryStore::RemovedEntries removed = store->removeEntries(wordIDs, replacementIDs);
    if (removed.words.empty() && removed.replacements.empty())
        return;
    // The undo step can outlive the store; undoing then does nothing. The removed entries are
    // captured by value, so they last as long as the step.
    QPointer<PersonalDictionaryStore> held = store;
    auto step = PageUndoStep::push(m_context.undoStack, actionName(removed), [held, removed] {
        if (held)
            held->restoreEntries(removed.words, removed.replacements);
    });
    showUndoToast(m_context.toasts, message(removed), step);
}

QList<QHMenuItem> VocabularyListPage::editAndDeleteItems(const QUuid &id)
{
    // The menu's actions may run after the page is gone, so they check it first.
    QPointer<VocabularyListPage> self = this;
    return {QHMenuItem{QHMenuItem::Action{QStringLiteral("edit"), tr("Edit\u2026"), QStringLiteral("pencil"), {}, {}, false,
                                          true, [self, id] {
                                              if (self)
                                                  self->editRow(id);
                                          }}},
            QHMenuItem{QHMenuItem::Divider{QStringLiteral("delete")}},
            QHMenuItem{QHMenuItem::Action{QStringLiteral("delete"), tr("Delete"), QStringLiteral("trash"), {}, {}, true, true,
                                          [self, id] {
                                              if (self)
                                                  self->deleteRows({id});
                                          }}}};
}

QRectF VocabularyListPage::rowContentRect(qsizetype row) const
{
    return m_list->contentRect(row);
}

// An empty store wins over the model's state, so the introduction shows even while a search text
// is set. The focus is moved before the list is hidden, because Qt passes on the focus of a widget
// that hides.
void VocabularyListPage::updateContent()
{
    const ListContentState state = storeIsEmpty() ? ListContentState::intro : m_model->contentState();
    m_intro->setVisible(state == ListContentState::intro);
    m_noResults->setVisible(state == ListContentState::noResults);
    if (state != ListContentState::rows && m_list->hasFocus()) {
        // The keyboard, and a screen reader with it, go to what takes the list's place: the search
        // that hides every row, or the introduction's Add button once nothing is left.
        if (state == ListContentState::noResults && m_toolbar->isVisibleTo(this)) {
            m_toolbar->searchField()->setSearching(true);
            m_toolbar->searchField()->setFieldFocused(true);
        } else if (state == ListContentState::intro) {
            handFocusOver(m_list, m_intro);
        }
        // Otherwise a hidden focused list would hand its focus along the chain; it just lets go.
        if (m_list->hasFocus())
            m_list->clearFocus();
    }
    m_list->setVisible(state == ListContentState::rows);
}

// Under static rendering the list counts as focused, so a selection shows there without real
// keyboard focus.
bool VocabularyListPage::isListFocused() const
{
    return m_list->hasFocus() || env::value(m_list, qhStaticRendering);
}

void VocabularyListPage::setSelection(const ListSelection<QUuid> &selection)
{
    m_selection = selection;
    selectionChanged();
}

void VocabularyListPage::selectionChanged()
{
    m_list->setSelectedIds(m_selection.ids);
    m_list->setCurrentRow(m_selection.anchor);
    updateToolbarSelection();
}

// Counts the selected rows that are shown, the same ones deleteSelection() takes: with three
// selected and one hidden by the search, the toolbar says 2. An unfocused list counts as 0, so
// this runs again on each focus change.
void VocabularyListPage::updateToolbarSelection()
{
    m_toolbar->setSelectionCount(isListFocused() ? m_selection.orderedIDs(m_model->order()).size() : 0);
}

void VocabularyListPage::setSearchText(const QString &text)
{
    m_model->setSearchText(text);
}

void VocabularyListPage::setSortOrder(ListSortOrder order)
{
    m_model->setSortOrder(order);
}

void VocabularyListPage::moveIntoList()
{
    if (!m_model->order().isEmpty()) {
        m_selection.selectOnly(m_model->order().first());
        m_list->scrollToRow(0);
    }
    // An empty list keeps its selection but still asks for the focus. The focus comes before
    // selectionChanged(), since the toolbar's count depends on it.
    m_list->setFocus(Qt::OtherFocusReason);
    selectionChanged();
}

void VocabularyListPage::deleteSelection()
{
    const QList<QUuid> ids = m_selection.orderedIDs(m_model->order());
    if (!ids.isEmpty())
        deleteRows(ids);
}

void VocabularyListPage::handleClick(const QUuid &id, Qt::KeyboardModifiers modifiers, bool hadFocus)
{
    // Modifiers count only if the list already had the focus; a Ctrl or Shift click that brings
    // the focus in acts as a plain click.
    const ListClick kind = hadFocus ? classifyListClick(modifiers) : ListClick::Plain;
    m_keyboard.click(id, kind);
    // A first click into an unfocused list always selects the clicked row.
    if (!hadFocus && m_selection.isEmpty())
        m_selection.selectOnly(id);
    m_list->setFocus(Qt::OtherFocusReason);
    selectionChanged();
}

void VocabularyListPage::showRowMenu(const QUuid &id, const QPoint &listPoint)
{
    // Without a registry in the list's environment no menu opens. The registry takes window
    // coordinates, hence the mapping.
    QHContextMenuRegistry *registry = env::value(m_list, qhContextMenus);
    if (!registry)
        return;
    const QPointF windowPoint = m_list->mapTo(m_list->window(), listPoint);
    registry->showItemsAt(rowMenu(id), env::snapshot(m_list), windowPoint);
}

bool VocabularyListPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // The selection itself stays through a focus change; only the toolbar's count follows
            // it.
            updateToolbarSelection();
            break;
        // The page shown again, or the list laid out anew: what is in view changed.
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::Move:
        case QEvent::Resize:
            updateShownRows();
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                // The list's row numbers index the model's order, because the delegate serves rows
                // from that same order.
                if (const auto row = m_list->rowAt(mouse->position())) {
                    showRowMenu(m_model->order().at(*row), mouse->position().toPoint());
                    // The press is consumed, so the list never handles it as a click and the
                    // selection stays as it was. A right press outside the rows goes on to the
                    // list.
                    return true;
                }
            }
            break;
        }
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qh

#include "moc_VocabularyList.cpp"
