/*
 * Paints list rows from the model and assembles the page around them, holding the selection and
 * choosing which part the scrolling column shows. When the displayed rows change, the model's
 * rowsChanged signal runs one handler that renews the keyboard's order, the list, the visible part
 * and the selection display. User actions leave as signals, and the entries themselves are never
 * altered here. The introduction and the page message are replaced in a fixed order: insert the
 * new widget, let updateContent move the focus, then delete the old one.
 */
#include "ui/design/lists/ListPageView.h"

#include "ui/design/tokens/QHTextLayout.h"
#include "ui/design/controls/SearchHighlight.h"
#include "ui/design/controls/QHExpandingSearchField.h"
#include "ui/design/controls/QHPageFocus.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QVBoxLayout>

namespace qh {

namespace {

// One line of text with format ranges, drawn at the style's text shift; the rest is elided.
double drawLine(QPainter &painter, const QString &text, const QHTextStyle &style, const QPointF &topLeft, double width,
                const QColor &color, const QList<QTextLayout::FormatRange> &formats = {})
{
    const QFont font = style.font();
    const QFontMetricsF metrics(font);
    const QString shown = metrics.horizontalAdvance(text) > width ? metrics.elidedText(text, Qt::ElideRight, width) : text;
    QTextLayout layout(shown, font);
    // The ranges index the full text, so they are dropped when eliding changed its length: they
    // could mark the wrong characters or reach past the end.
    if (!formats.isEmpty() && shown.size() == text.size())
        layout.setFormats(formats);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    painter.setPen(color);
    layout.draw(&painter, QPointF(topLeft.x(), topLeft.y() + style.textShift()));
    // The width the text really took, not the width offered; paintContent starts the detail there.
    return line.naturalTextWidth();
}

} // namespace

double ListPageRowDelegate::contentHeight() const
{
    // One line box is enough because drawLine never wraps: it elides instead.
    return QHTextStyle::bodyMedium.lineBoxHeight();
}

void ListPageRowDelegate::paintContent(QPainter &painter, const QRectF &rect, qsizetype row, QHAppearance look) const
{
    const ListPageEntry &entry = m_model->row(row);
    const QColor ink = QHColor::foreground.resolve(look);
    QList<QTextLayout::FormatRange> formats;
    // Tested trimmed, as the model trims its query: a search of spaces filters nothing and so
    // marks nothing.
    if (!m_model->searchText().trimmed().isEmpty())
        formats = highlightedMatches(entry.text, m_model->searchText(), QHColor::searchMatch.resolve(look),
                                     QHColor::searchMatchText.resolve(look));
    const double used = drawLine(painter, entry.text, QHTextStyle::bodyMedium, rect.topLeft(), rect.width(), ink, formats);
    // The detail needs more than 24 units left after the text. In a row 300 wide, a text of 200
    // leaves 100 for the detail, while a text of 280 (280 + 24 = 304) leaves it out altogether.
    if (!entry.detail.isEmpty() && used + 24 < rect.width()) {
        const QString rest = QStringLiteral("  \u2192  ") + entry.detail;
        drawLine(painter, rest, QHTextStyle::bodyMedium, QPointF(rect.left() + used, rect.top()), rect.width() - used,
                 QHColor::foregroundTertiary.resolve(look));
    }
}

QString ListPageRowDelegate::accessibleText(qsizetype row) const
{
    const ListPageEntry &entry = m_model->row(row);
    return entry.detail.isEmpty() ? entry.text : entry.text + QStringLiteral(" \u2192 ") + entry.detail;
}

// The keyboard works on m_selection itself, which is why the handlers below read m_selection right
// after calling it. The member order matters: m_selection is declared, and so built, before
// m_keyboard.
ListPageView::ListPageView(ListPageModel *model, const Texts &texts, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_delegate(std::make_unique<ListPageRowDelegate>(model))
    , m_keyboard(m_selection)
    , m_layout(new ListPageLayout(this))
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(m_layout);

    auto *top = new QWidget;
    auto *topColumn = new QVBoxLayout(top);
    topColumn->setContentsMargins(0, 0, 0, 0);
    topColumn->setSpacing(16);
    // Without import the header gets an empty function instead of a callback.
    m_header = new ListPageHeader(
        texts.title, texts.addHelp, [this] { Q_EMIT addRequested(); },
        texts.offersImport ? std::function<void()>([this] { Q_EMIT importRequested(); }) : nullptr, top);
    m_toolbar = new ListToolbar(texts.summary, texts.summaryHelp, texts.searchPlaceholder, top);
    topColumn->addWidget(m_header);
    topColumn->addWidget(m_toolbar);
    m_layout->setHeader(top);

    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(16);
    m_list = new QHBorderedList(m_delegate.get(), m_column);
    // A reader moving into the list hears whose rows these are.
    m_list->setAccessibleName(texts.title);
    m_list->setSelectionRequiresFocus(true);
    m_noResults = new ListNoResults(texts.noResultsMessage, m_column);
    m_columnLayout->addWidget(m_list);
    m_columnLayout->addWidget(m_noResults);
    // The stretch stays the last item and keeps the parts at the top; setPageMessage counts on it
    // being there.
    m_columnLayout->addStretch(1);
    m_layout->setContent(m_column);

    m_toolbar->setSortOrder(model->sortOrder());
    m_toolbar->setSearchText(model->searchText());
    m_toolbar->followModel(model);
    // The keyboard gets the new order first, so that its next move follows the rows on screen. The
    // selection comes last because its count is taken against the same new order.
    connect(model, &ListPageModel::rowsChanged, this, [this] {
        m_keyboard.setOrder(m_model->order());
        m_list->rowsChanged();
        updateContent();
        selectionChanged();
    });
    m_toolbar->onMoveDown = [this] { m_list->setFocus(Qt::OtherFocusReason); };
    // The identifiers go out in displayed order, whatever order they were selected in; with
    // nothing to delete no signal is sent.
    m_toolbar->onDeleteSelection = [this] {
        const QList<QUuid> ids = m_selection.orderedIDs(m_model->order());
        if (!ids.isEmpty())
            Q_EMIT deleteRequested(ids);
    };

    // An identifier the current search has filtered out has no row, and then nothing scrolls.
    m_keyboard.scrollTo = [this](const QUuid &id) {
        if (const auto row = m_model->rowOf(id))
            m_list->scrollToRow(*row);
    };
    m_keyboard.onReturn = [this](const QUuid &id) { Q_EMIT openRequested(id); };
    m_keyboard.onDelete = [this](const QList<QUuid> &ids) { Q_EMIT deleteRequested(ids); };
    m_keyboard.setOrder(model->order());
    // The result tells the list whether the key was used; only a used key can have changed the
    // selection.
    m_list->onKey = [this](QKeyEvent *event) {
        const bool used = m_keyboard.handleKey(*event);
        if (used)
            selectionChanged();
        return used;
    };
    m_list->onClick = [this](const QUuid &id, Qt::KeyboardModifiers modifiers, bool hadFocus) {
        const ListClick kind = hadFocus ? classifyListClick(modifiers) : ListClick::Plain;
        m_keyboard.click(id, kind);
        // A first click on the only selected row would empty the selection: it selects the row.
        if (!hadFocus && m_selection.isEmpty())
            m_selection.selectOnly(id);
        // The list shows its selection only while focused, so the click has to bring the focus
        // too.
        m_list->setFocus(Qt::OtherFocusReason);
        selectionChanged();
    };
    m_list->onEdit = [this](const QUuid &id) { Q_EMIT editRequested(id); };
    m_list->onDelete = [this](const QUuid &id) { Q_EMIT deleteRequested({id}); };

    // The connection above reports only later changes, so a model that already holds entries is
    // shown by hand here. The selection is still empty and needs no update.
    m_list->rowsChanged();
    updateContent();
}

// Members are destroyed before QWidget deletes its children, so m_delegate would be gone while the
// list still pointed to it. Deleting the layout first takes the list away in time.
ListPageView::~ListPageView()
{
    // The list reads the delegate until it goes.
    delete m_layout;
}

void ListPageView::setSummary(const QString &summary, const std::optional<QString> &summaryHelp)
{
    m_toolbar->setSummary(summary, summaryHelp);
}

void ListPageView::setSavesBlocked(bool blocked)
{
    // Repeating the same value must stop here, or a second banner would be inserted above the
    // first.
    if (blocked == m_savesBlocked)
        return;
    m_savesBlocked = blocked;
    if (blocked) {
        m_banner = new ListSaveBlockedBanner(m_column);
        m_columnLayout->insertWidget(0, m_banner);
    } else {
        // The QPointer clears itself on deletion, so saveBlockedBanner() then returns null.
        delete m_banner;
    }
}

void ListPageView::setNoResultsMessage(const QString &message)
{
    m_noResults->setMessage(message);
}

void ListPageView::setSelection(const ListSelection<QUuid> &selection)
{
    m_selection = selection;
    selectionChanged();
}

void ListPageView::setHoveredRow(std::optional<qsizetype> row)
{
    m_list->setHoveredRow(row);
}

void ListPageView::setSearching(bool searching)
{
    m_toolbar->setSearching(searching);
}

void ListPageView::setIntro(const std::optional<Intro> &intro)
{
    // The old banner stays until the new content is shown, so its focus has somewhere to go.
    QPointer<ListIntroBanner> old = m_intro;
    // Cleared before updateContent runs, so that with no new introduction the old banner no longer
    // counts as a part to show.
    m_intro = nullptr;
    if (intro) {
        m_intro = new ListIntroBanner(
            intro->title, intro->message, intro->examples, intro->actionTitle,
            [this](const ListIntroBanner::Example &example) { Q_EMIT exampleChosen(example); },
            [this] { Q_EMIT introActionRequested(); }, m_column);
        // The position is looked up, not fixed, because the save-blocked banner shifts it: the
        // introduction goes in at 2 without that banner and at 3 with it.
        m_columnLayout->insertWidget(m_columnLayout->indexOf(m_noResults) + 1, m_intro);
    }
    // The old banner is no longer among the parts updateContent goes through, so it is passed
    // separately to hand on its focus.
    updateContent(old);
    delete old;
}

void ListPageView::setPageMessage(const std::optional<PageMessage> &message)
{
    QPointer<PageMessageView> old = m_message;
    m_message = nullptr;
    if (message) {
        m_message = new PageMessageView(message->icon, message->title, message->description, message->actionTitle,
                                        message->action, m_column);
        // Goes in just before the closing stretch: with the list, the no-results card and the
        // stretch, count() is 3 and the message lands at 2.
        m_columnLayout->insertWidget(m_columnLayout->count() - 1, m_message);
    }
    updateContent(old);
    delete old;
}

ListIntroBanner *ListPageView::introBanner() const
{
    // Depends on the entries alone: a page message covering the banner does not make this null.
    return m_intro && m_model->contentState() == ListContentState::intro ? m_intro.data() : nullptr;
}

void ListPageView::selectionChanged()
{
    m_list->setSelectedIds(m_selection.ids);
    m_toolbar->setSelectionCount(m_selection.orderedIDs(m_model->order()).size());
}

void ListPageView::updateContent(QWidget *leaving)
{
    const ListContentState state = m_model->contentState();
    const bool message = !m_message.isNull();
    // At most one part is on: a message overrides the content state, and otherwise the state picks
    // exactly one. The introduction and the message may be null, so an empty page without an
    // introduction leaves `shown` null.
    const std::pair<QWidget *, bool> parts[] = {{m_list, !message && state == ListContentState::rows},
                                                {m_noResults, !message && state == ListContentState::noResults},
                                                {m_intro, !message && state == ListContentState::intro},
                                                {m_message, message}};
    QWidget *shown = nullptr;
    // Showing and hiding are two passes, so the new part is already visible when a part being
    // hidden offers it the focus.
    for (const auto &[part, on] : parts) {
        if (part && on) {
            part->setVisible(true);
            shown = part;
        }
    }
    // What replaces a part takes its keyboard focus (the rows for the intro's button, the rows
    // for a message's Retry); a part with nothing to focus sends it to the search, so the
    // keyboard and the screen reader stay on the page instead of falling out of the window.
    const auto handOver = [&](QWidget *going) {
        // Tries the shown part, then the search field, then the toolbar as a whole, stopping at
        // the first that accepts.
        if (going && !handFocusOver(going, shown) && !handFocusOver(going, m_toolbar->searchField()))
            handFocusOver(going, m_toolbar);
    };
    handOver(leaving);
    for (const auto &[part, on] : parts) {
        if (part && !on) {
            handOver(part);
            part->setVisible(false);
        }
    }
}

} // namespace qh

#include "moc_ListPageView.cpp"
