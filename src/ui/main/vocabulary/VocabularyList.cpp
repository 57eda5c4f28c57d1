#include "ui/main/vocabulary/VocabularyList.h"

#include "ui/design/ContextMenuRegistry.h"
#include "ui/design/Environment.h"
#include "ui/design/QHButton.h"
#include "ui/design/QHDrawContext.h"
#include "ui/design/QHExpandingSearchField.h"
#include "ui/design/QHShapeTokens.h"
#include "ui/design/SearchHighlight.h"
#include "ui/design/TimingCurve.h"
#include "ui/main/pagekit/PageUndo.h"
#include "vocabulary/dictionary/PersonalDictionaryStore.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace qh {

namespace vocabularypaint {

double drawLine(QPainter &painter, const QString &text, const QHTextStyle &style, const QRectF &rect, const QColor &color,
                const QString &query, QHAppearance look)
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const double width = std::max(0.0, rect.width());
    const bool fits = metrics.horizontalAdvance(text) <= width;
    const QString shown = fits ? text : metrics.elidedText(text, Qt::ElideRight, width);
    QTextLayout layout(shown, font);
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
    layout.draw(&painter, QPointF(rect.left(), rect.top() + (rect.height() - lineBox) / 2 + style.textShift()));
    return std::min(width, line.naturalTextWidth());
}

double badgeWidth(const QString &text)
{
    return std::ceil(QFontMetricsF(QHTextStyle::captionMedium.font()).horizontalAdvance(text)) + 16;
}

double drawBadge(QPainter &painter, const QString &text, QHBadge::Variant variant, double x, double centreY,
                 QHAppearance look)
{
    const double w = badgeWidth(text);
    const QRectF box(x, centreY - 11, w, 22);
    painter.fillPath(QHShapeTokens::roundedRect(box, 6), QHBadge::fill(variant, look));
    painter.setPen(QHBadge::ink(variant, look));
    painter.setFont(QHTextStyle::captionMedium.font());
    painter.drawText(box, Qt::AlignCenter, text);
    return w;
}

void drawImportedMark(QPainter &painter, double x, double centreY, QHAppearance look)
{
    QHIcon::paint(painter, QRectF(x, centreY - 7, 14, 14), QHIconName::upload, QHColor::neutral500.resolve(look),
                  {14.0, std::nullopt, false});
}

} // namespace vocabularypaint

// --- accessibility ---

namespace {

class VocabularyRowAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    VocabularyRowAccessible(VocabularyBorderedList *list, const QUuid &id)
        : m_list(list)
        , m_id(id)
    {
    }
    std::optional<qsizetype> row() const { return m_list ? m_list->delegate()->rowOf(m_id) : std::nullopt; }
    VocabularyRowAccess access() const
    {
        return m_list && m_list->rowAccess && row() ? m_list->rowAccess(m_id) : VocabularyRowAccess{};
    }
    bool isValid() const override { return m_list && row().has_value(); }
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
        if (t == QAccessible::Name)
            return access().name;
        if (t == QAccessible::Value)
            return access().value;
        return {};
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto r = row();
        if (!r)
            return {};
        const QRect local = m_list->rowRect(*r).toAlignedRect();
        return QRect(m_list->mapToGlobal(local.topLeft()), local.size());
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.selectable = true;
        const auto r = row();
        s.selected = r && m_list->isRowSelected(*r);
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
            if (m_list->onClick)
                m_list->onClick(m_id, Qt::NoModifier, true);
        } else if (m_list->performRowAction) {
            m_list->performRowAction(m_id, name);
        }
    }
    QString localizedActionName(const QString &name) const override { return name; }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<VocabularyBorderedList> m_list;
    QUuid m_id;
};

class VocabularyListAccessible : public QAccessibleWidget {
public:
    explicit VocabularyListAccessible(QWidget *w)
        : QAccessibleWidget(w, QAccessible::List)
    {
    }
    VocabularyBorderedList *list() const { return static_cast<VocabularyBorderedList *>(widget()); }
    int rowCount() const { return int(list()->delegate()->rowCount()); }
    int childCount() const override { return rowCount() + QAccessibleWidget::childCount(); }
    QAccessibleInterface *child(int index) const override
    {
        if (index < 0)
            return nullptr;
        if (index >= rowCount())
            return QAccessibleWidget::child(index - rowCount());
        return list()->accessibleRow(list()->delegate()->rowId(index));
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (auto *row = dynamic_cast<const VocabularyRowAccessible *>(child)) {
            const auto r = row->row();
            return r ? int(*r) : -1;
        }
        const int i = QAccessibleWidget::indexOfChild(child);
        return i < 0 ? -1 : i + rowCount();
    }
};

} // namespace

VocabularyBorderedList::VocabularyBorderedList(const ListRowDelegate *delegate, QWidget *parent)
    : QHBorderedList(delegate, parent)
{
    registerControlAccessible("qh::VocabularyBorderedList", [](QObject *o) -> QAccessibleInterface * {
        return new VocabularyListAccessible(static_cast<QWidget *>(o));
    });
}

VocabularyBorderedList::~VocabularyBorderedList()
{
    for (const unsigned id : std::as_const(m_rows))
        QAccessible::deleteAccessibleInterface(id);
}

QAccessibleInterface *VocabularyBorderedList::accessibleRow(const QUuid &id)
{
    auto it = m_rows.constFind(id);
    if (it == m_rows.constEnd())
        it = m_rows.insert(id, QAccessible::registerAccessibleInterface(new VocabularyRowAccessible(this, id)));
    return QAccessible::accessibleInterface(*it);
}

void VocabularyBorderedList::forgetGoneRows()
{
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (!delegate()->rowOf(it.key())) {
            QAccessible::deleteAccessibleInterface(it.value());
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
}

// --- the page ---

class VocabularyListPage::RowDelegate final : public ListRowDelegate {
public:
    explicit RowDelegate(VocabularyListPage *page)
        : m_page(page)
    {
    }
    qsizetype rowCount() const override { return m_page->m_model->rowCount(); }
    QUuid rowId(qsizetype row) const override { return m_page->m_model->order().at(row); }
    std::optional<qsizetype> rowOf(const QUuid &id) const override { return m_page->m_model->rowOf(id); }
    double contentHeight() const override { return 22; }
    void paintContent(QPainter &painter, const QRectF &rect, qsizetype row, QHAppearance look) const override
    {
        const QUuid id = rowId(row);
        const double glow = m_page->arrivalGlow(id);
        if (glow > 0) {
            // Behind the whole row (its 16-point inset, the 8-point trailing one and the actions).
            const QRectF whole = rect.adjusted(-16, -16 + (rect.height() - 22) / 2, 8 + 8 + QHBorderedList::actionsWidth, 16);
            QColor fill = QHColor::mutedHover.resolve(look);
            fill.setAlphaF(float(fill.alphaF() * glow));
            painter.fillPath(QHShapeTokens::roundedRect(whole, 8), fill);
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
    , m_pulseTimer(new QTimer(this))
    , m_layout(new ListPageLayout(this))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);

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
    m_list = new VocabularyBorderedList(m_delegate.get(), m_column);
    m_list->setSelectionRequiresFocus(true);
    m_noResults = new ListNoResults(texts.noResults, m_column);
    m_intro = new ListIntroBanner(
        intro.title, intro.message, intro.examples, intro.actionTitle,
        [this](const ListIntroBanner::Example &example) { requestAdd(example); }, [this] { requestAdd({}); }, m_column);
    column->addWidget(m_intro);
    column->addWidget(m_list);
    column->addWidget(m_noResults);
    column->addStretch(1);
    m_layout->setContent(m_column);

    connect(m_toolbar, &ListToolbar::searchTextChanged, m_model, &ListPageModel::setSearchText);
    connect(m_toolbar, &ListToolbar::sortOrderChanged, m_model, &ListPageModel::setSortOrder);
    connect(m_model, &ListPageModel::searchTextChanged, m_toolbar, &ListToolbar::setSearchText);
    connect(m_model, &ListPageModel::sortOrderChanged, m_toolbar, &ListToolbar::setSortOrder);
    connect(m_model, &ListPageModel::rowsChanged, this, [this] {
        m_keyboard.setOrder(m_model->order());
        m_list->rowsChanged();
        m_list->forgetGoneRows();
        updateContent();
        selectionChanged();
    });
    m_toolbar->onMoveDown = [this] { moveIntoList(); };
    m_toolbar->onDeleteSelection = [this] { deleteSelection(); };

    m_keyboard.scrollTo = [this](const QUuid &id) {
        if (const auto row = m_model->rowOf(id))
            m_list->scrollToRow(*row);
    };
    m_keyboard.onReturn = [this](const QUuid &id) { editRow(id); };
    m_keyboard.onDelete = [this](const QList<QUuid> &ids) { deleteRows(ids); };
    m_list->onKey = [this](QKeyEvent *event) {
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
    m_list->installEventFilter(this);

    m_pulseTimer->setInterval(16);
    connect(m_pulseTimer, &QTimer::timeout, this, [this] {
        bool running = false;
        const Duration now = m_context.clock->now();
        for (auto it = m_pulseStarts.cbegin(); it != m_pulseStarts.cend(); ++it)
            running = running || now - it.value() < std::chrono::milliseconds(1500);
        m_list->update();
        if (!running)
            m_pulseTimer->stop();
    });
}

VocabularyListPage::~VocabularyListPage()
{
    // The list reads the delegate until it goes.
    delete m_layout;
}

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
    const bool blocked = m_context.store && m_context.store->savesBlocked();
    if (blocked && !m_banner) {
        m_banner = new ListSaveBlockedBanner(m_top);
        m_topLayout->insertWidget(1, m_banner);
    } else if (!blocked && m_banner) {
        delete m_banner;
    }
    QList<QUuid> ids;
    ids.reserve(m_model->entries().size());
    for (const ListPageEntry &entry : m_model->entries())
        ids.append(entry.id);
    // Switching a rule changes no identifier: what arrived last stays arrived.
    if (ids != m_lastIds || !m_arrivals.known)
        m_arrivals.update(ids);
    m_lastIds = ids;
    m_pulseStarts.removeIf([this](const auto &it) { return !m_arrivals.contains(it.key()); });
    if (!m_arrivals.arrived.isEmpty() && !env::value(this, qhStaticRendering))
        m_pulseTimer->start();
    updateContent();
    m_list->update();
}

double VocabularyListPage::arrivalGlow(const QUuid &id) const
{
    if (!m_arrivals.contains(id) || env::value(this, qhStaticRendering))
        return 0;
    const Duration now = m_context.clock->now();
    // A row pulses when it is first drawn while it counts as arrived.
    auto it = m_pulseStarts.find(id);
    if (it == m_pulseStarts.end())
        it = m_pulseStarts.insert(id, now);
    const double t = std::chrono::duration<double>(now - it.value()).count() / 1.5;
    if (t >= 1)
        return 0;
    return 1 - QHTimingCurve{0.25, 0.1, 0.25, 1}.valueAt(t);
}

void VocabularyListPage::removeWithUndo(
    const QSet<QUuid> &wordIDs, const QSet<QUuid> &replacementIDs,
    const std::function<QString(const PersonalDictionaryStore::RemovedEntries &)> &actionName,
    const std::function<QString(const PersonalDictionaryStore::RemovedEntries &)> &message)
{
    PersonalDictionaryStore *store = m_context.store;
    if (!store)
        return;
    const PersonalDictionaryStore::RemovedEntries removed = store->removeEntries(wordIDs, replacementIDs);
    if (removed.words.empty() && removed.replacements.empty())
        return;
    QPointer<PersonalDictionaryStore> held = store;
    auto step = PageUndoStep::push(m_context.undoStack, actionName(removed), [held, removed] {
        if (held)
            held->restoreEntries(removed.words, removed.replacements);
    });
    showUndoToast(m_context.toasts, message(removed), step);
}

QRectF VocabularyListPage::rowContentRect(qsizetype row) const
{
    const QRectF r = m_list->rowRect(row);
    return QRectF(16, r.top() + (r.height() - 22) / 2, r.width() - 16 - 8 - 8 - QHBorderedList::actionsWidth, 22);
}

void VocabularyListPage::updateContent()
{
    const ListContentState state = storeIsEmpty() ? ListContentState::intro : m_model->contentState();
    m_intro->setVisible(state == ListContentState::intro);
    // A hidden focused list would hand its focus along the chain; it just lets go.
    if (state != ListContentState::rows && m_list->hasFocus())
        m_list->clearFocus();
    m_list->setVisible(state == ListContentState::rows);
    m_noResults->setVisible(state == ListContentState::noResults);
}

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
    updateToolbarSelection();
}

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
            updateToolbarSelection();
            break;
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() == Qt::RightButton) {
                if (const auto row = m_list->rowAt(mouse->position())) {
                    showRowMenu(m_model->order().at(*row), mouse->position().toPoint());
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
